// Vertical alignment by line count: the selected rows laid out for the device, each block of up to the line
// limit taking the position given for its number of lines, in one undo step with a "Formatting" progress.
#include <gtest/gtest.h>

#include "GridTestUtil.h"
#include "document/CTimecode.h"

namespace {

std::string Rtf(const std::string& text) {
  std::string out = "{\\rtf1\\ansi\\pard ";
  for (char c : text) out += c == '\n' ? std::string("\\par ") : std::string(1, c);
  return out + "}";
}

struct ProgressHost : RecordingHost {
  std::string text;
  int nRange = -1, nLast = -1, nEnds = 0;
  void ProgressStart(const std::string& t, int range) override {
    text = t;
    nRange = range;
  }
  void ProgressStep(int position) override { nLast = position; }
  void ProgressEnd() override { ++nEnds; }
};

struct AlignFixture : GridFixture {
  ProgressHost progress;
  explicit AlignFixture(const std::vector<std::string>& texts) : GridFixture(0) {
    grid.SetHost(&progress);
    int r = 0;
    for (const std::string& t : texts) {
      ++r;
      if (r > doc.GetRowCount()) doc.InsertRows(r, 1);
      doc.SetStartTimeText(r, CTimecode(static_cast<int64_t>(r) * 90, doc.GetTimeCodeMode()).GetText());
      doc.SetRowText(r, Rtf(t));
      doc.SetVertPos(r, 0.5f);
    }
    if (doc.GetRowCount() > r) doc.RemoveRows(r + 1, doc.GetRowCount());
    grid.Param().ClearAll();
  }
  float Vert(int row) const {
    float v = 99;
    doc.GetVertPos(row, v);
    return v;
  }
};

TEST(GridAlignVertically, BlocksUpToTheLimitTakeThePositionOfTheirLineCount) {
  const std::vector<float> values = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.95f};
  struct Case {
    const char* name;
    int limit;
    std::vector<float> expected;  // rows of 1, 2 and 3 lines, an empty row, a row of 1 line
  };
  const Case cases[] = {
      {"limit 2: the three-line block keeps its place", 2, {0.1f, 0.2f, 0.5f, 0.5f, 0.1f}},
      {"limit 3", 3, {0.1f, 0.2f, 0.3f, 0.5f, 0.1f}},
      {"limit 1", 1, {0.1f, 0.5f, 0.5f, 0.5f, 0.1f}},
      {"no limit: nothing changes", 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlignFixture f({"One line", "Two\nlines", "Three\nlines\nhere", "", "Single"});
    EXPECT_EQ(f.grid.DeviceLineCount(1), 1);
    EXPECT_EQ(f.grid.DeviceLineCount(2), 2);
    EXPECT_EQ(f.grid.DeviceLineCount(3), 3);
    EXPECT_EQ(f.grid.DeviceLineCount(4), 0);
    f.grid.SelectRows(1, 5);
    const size_t undo = f.UndoCount();
    f.grid.AlignVertically(values, c.limit);
    for (int r = 1; r <= 5; ++r) EXPECT_FLOAT_EQ(f.Vert(r), c.expected[static_cast<size_t>(r - 1)]) << r;
    if (c.limit == 0) {
      EXPECT_EQ(f.UndoCount(), undo);
      continue;
    }
    EXPECT_EQ(f.progress.text, "Formatting");
    EXPECT_EQ(f.progress.nRange, 5);
    EXPECT_EQ(f.progress.nLast, 5);
    EXPECT_EQ(f.progress.nEnds, 1);
    // One undo step puts every row back.
    EXPECT_EQ(f.UndoCount(), undo + 1);
    ASSERT_TRUE(f.grid.Undo());
    for (int r = 1; r <= 5; ++r) EXPECT_FLOAT_EQ(f.Vert(r), 0.5f) << r;
  }
}

TEST(GridAlignVertically, OnlyTheSelectedRowsAndTheDevicesLines) {
  // A long line the device breaks in two counts as two lines; the unselected row stays.
  AlignFixture f({"This caption is far too long for one line of the device", "Short", "Short too"});
  EXPECT_EQ(f.grid.DeviceLineCount(1), 2);
  f.grid.SelectRows(1, 2);
  f.grid.AlignVertically({0.0f, -2.0f}, 2);
  EXPECT_FLOAT_EQ(f.Vert(1), -2.0f);
  EXPECT_FLOAT_EQ(f.Vert(2), 0.0f);
  EXPECT_FLOAT_EQ(f.Vert(3), 0.5f);
}

}  // namespace
