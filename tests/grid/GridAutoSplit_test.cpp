// Automatic row splitting: the word count, the share of a row's frames by weight with the minimum
// durations, and Auto Split Row(s) over a small program with its one-step undo.
#include <gtest/gtest.h>

#include "document/CTimecode.h"
#include "tests/grid/GridTestUtil.h"

namespace {

TEST(GridAutoSplit, CountsCaptionWords) {
  struct {
    const char16_t* text;
    int words;
  } cases[] = {{u"wait...what", 2}, {u"wait...", 1}, {u"a b\rc", 3}, {u"", 0}, {u"  a  ", 1}, {u"x... y", 2},
               {u"a...b...c", 3}};
  for (const auto& c : cases) EXPECT_EQ(CFormGridCore::CountCaptionWords(c.text), c.words);
}

TEST(GridAutoSplit, PieceLengthsTable) {
  struct {
    int frames;
    std::vector<int> weights;
    int min, lastMin;
    bool nextEmpty;
    std::vector<int> lengths;
  } cases[] = {
      {100, {6, 2, 2}, 0, 0, false, {60, 20, 20}},
      {100, {6, 2, 2}, 30, 30, false, {40, 30, 30}},
      {100, {6, 2, 2}, 30, 0, true, {55, 30, 15}},   // the last piece gives frames down to its own minimum of 0
      {100, {0, 0, 0}, 0, 0, false, {33, 34, 33}},   // no weight: equal shares
      {90, {1, 1, 1}, 40, 40, false, {30, 30, 30}},  // the minimums come down until the frames cover them
      {10, {1}, 25, 50, true, {10}},                 // the minimums come down to the frames there are
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CFormGridCore::AutoSplitLengths(c.frames, c.weights, c.min, c.lastMin, c.nextEmpty), c.lengths)
        << c.frames << " " << c.min;
  }
}

struct SplitFixture : GridFixture {
  SplitFixture() {
    cfg.m_AutoSplitRowsBreakOptions = 0;
    cfg.m_AutoSplitRowsCharsPerLine = 10;
    cfg.m_AutoSplitRowsLinesPerCell = 1;
    cfg.m_AutoSplitRowsMinDuration1 = 0;
    cfg.m_AutoSplitRowsMinDuration2 = 0;
  }
  std::string Start(int row) const {
    CTimecode tc;
    return doc.GetStartTime(row, tc) ? tc.GetText() : std::string();
  }
  std::string Frames(int n) const { return CTimecode(n, doc.GetTimeCodeMode()).GetText(); }
};

TEST(GridAutoSplit, SplitsSelectedRowsWithInterpolatedStartsAndUndoesInOneStep) {
  SplitFixture f;
  f.doc.SetRowText(1, "aaaa bbbb cccc dddd eeee ffff");
  const int rows = f.grid.GetRowCount();
  const int32_t reformat = f.doc.m_nReformatCharsPerLine;
  f.grid.SelectRows(1, 2);
  ASSERT_TRUE(f.grid.AutoSplitRows());
  ASSERT_EQ(f.grid.GetRowCount(), rows + 3);
  const char* texts[] = {"aaaa bbbb", "cccc dddd", "eeee ffff", "Caption", "row 2", "Caption row 3"};
  // Row 1 (60 to 120): three pieces of two words, 20 frames each; row 2 (120 to 180): one word and two.
  const int starts[] = {60, 80, 100, 120, 140, 180};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(f.Plain(i + 1), texts[i]) << i;
    EXPECT_EQ(f.Start(i + 1), f.Frames(starts[i])) << i;
  }
  EXPECT_EQ(f.doc.m_nReformatCharsPerLine, reformat);  // the reformat parameters are given back
  EXPECT_EQ(f.UndoCount(), 1u);
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.grid.GetRowCount(), rows);
  EXPECT_EQ(f.Plain(1), "aaaa bbbb cccc dddd eeee ffff");
  EXPECT_EQ(f.Plain(2), "Caption row 2");
  EXPECT_EQ(f.Start(2), f.Frames(120));
  ASSERT_TRUE(f.grid.Redo());
  ASSERT_EQ(f.grid.GetRowCount(), rows + 3);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f.Plain(i + 1), texts[i]) << i;
}

TEST(GridAutoSplit, RowsThatFitWithoutTimesOrEmpty) {
  SplitFixture f;
  const int rows = f.grid.GetRowCount();
  // Fits in one cell: rewritten, no new row, still one undo step.
  f.doc.SetRowText(1, "short");
  f.grid.SelectRows(1, 1);
  ASSERT_TRUE(f.grid.AutoSplitRows());
  EXPECT_EQ(f.grid.GetRowCount(), rows);
  EXPECT_EQ(f.Plain(1), "short");
  EXPECT_EQ(f.UndoCount(), 1u);
  // Without times: split, the new rows without start times.
  f.doc.SetRowText(9, "aaaa bbbb cccc");
  f.grid.SelectRows(9, 9);
  ASSERT_TRUE(f.grid.AutoSplitRows());
  EXPECT_EQ(f.Plain(9), "aaaa bbbb");
  EXPECT_EQ(f.Plain(10), "cccc");
  EXPECT_EQ(f.Start(10), "");
  // An empty row is left alone; nothing selected in an empty program does nothing.
  const size_t undo = f.UndoCount();
  f.grid.SelectRows(11, 11);
  f.grid.AutoSplitRows();
  EXPECT_EQ(f.UndoCount(), undo);
  // A word longer than a line, and a text of thousands of characters, end.
  std::string big;
  for (int i = 0; i < 2000; ++i) big += "abcdefghijklmno ";
  f.doc.SetRowText(2, big);
  f.grid.SelectRows(2, 2);
  const int before = f.grid.GetRowCount();
  ASSERT_TRUE(f.grid.AutoSplitRows());
  EXPECT_GT(f.grid.GetRowCount(), before + 1000);
  // Every inserted start is after the one before it and before the next row's.
  CTimecode prev, tc;
  f.doc.GetStartTime(2, prev);
  for (int r = 3; r <= f.grid.GetRowCount() - 3; ++r) {
    ASSERT_TRUE(f.doc.GetStartTime(r, tc)) << r;
    EXPECT_GE(tc.GetFrames(), prev.GetFrames()) << r;
    prev = tc;
  }
}

}  // namespace
