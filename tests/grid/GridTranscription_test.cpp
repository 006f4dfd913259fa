// Transcription typing (Enter goes on to the next row; a roll-up line past 32 characters carries its last
// word on) and snapping start times to shot changes.
#include <gtest/gtest.h>

#include "document/CTimecode.h"
#include "GridTestUtil.h"

namespace {

// Checks typing and snapping through a host that supplies what a real reader and shot change
// source would. A test sets the reading or the mode on the host, runs a grid command, then checks
// the document, the current row and the caret. The fixture puts this host in place of the base
// one, so messages must be looked up in reader, not in host.
struct ReaderHost : RecordingHost {
  bool bReading = false;
  CTimecode reading;
  bool ReadReaderTimecode(CTimecode& tc) override {
    // With no reading the caller's time code is left untouched and false is returned.
    if (bReading) tc = reading;
    return bReading;
  }
  int nMode = 2;
  bool ShotChangeFrameToTimecode(int32_t nFrame, CTimecode& tc) override {
    tc = CTimecode(nFrame, nMode);
    return true;
  }
};

struct TranscriptionFixture : GridFixture {
  ReaderHost reader;
  // The base constructor has already attached its own host, and reader exists only once the base
  // is built, so the swap belongs in this body.
  TranscriptionFixture() : GridFixture(3) { grid.SetHost(&reader); }
};

TEST(GridTranscription, EnterAppendsARowStampedFromTheReader) {
  TranscriptionFixture f;
  const int rows = f.doc.GetRowCount();
  ASSERT_TRUE(f.grid.MoveCurrentCell(rows, COL_TEXT));
  int target = 0;
  ASSERT_TRUE(f.grid.AdvanceToNextRow(target));
  EXPECT_EQ(target, rows + 1);
  EXPECT_EQ(f.doc.GetRowCount(), rows + 1);
  EXPECT_EQ(f.grid.GetCurrentRow(), rows + 1);
  CTimecode tc;
  EXPECT_FALSE(f.doc.GetStartTime(rows + 1, tc));  // MarkTimecode is off
  // With the device marking time codes, the reader's reading becomes the new row's start.
  f.facade.GetBlock().MarkTimecode = 1;
  f.reader.bReading = true;
  f.reader.reading = CTimecode("00:10:00:00", f.doc.GetTimeCodeMode());
  // The row appended above is now current and last, so Enter appends once more.
  ASSERT_TRUE(f.grid.AdvanceToNextRow(target));
  EXPECT_EQ(target, rows + 2);
  ASSERT_TRUE(f.doc.GetStartTime(rows + 2, tc));
  EXPECT_EQ(tc.GetText(), "00:10:00:00");
  // A row that is not the last is not duplicated.
  ASSERT_TRUE(f.grid.MoveCurrentCell(1, COL_TEXT));
  const int count = f.doc.GetRowCount();
  ASSERT_TRUE(f.grid.AdvanceToNextRow(target));
  EXPECT_EQ(target, 2);
  EXPECT_EQ(f.doc.GetRowCount(), count);
}

TEST(GridTranscription, RollUpLinePast32CharactersCarriesItsLastWord) {
  const std::string line = "The quick brown fox jumps over t";  // 32 characters
  // Guards the table: the line must fill exactly 32 characters so that the typed one is the 33rd.
  ASSERT_EQ(line.size(), 32u);
  struct Case {
    const char* name;
    uint16_t mode;
    char16_t typed;
    const char* nextText;
    std::string keep, carried;
  } cases[] = {
      // The row store drops the blank at the end of the kept line.
      {"carries the unfinished word", 2, u'h', "", "The quick brown fox jumps over", "t"},
      {"a blank carries nothing", 3, u' ', "", line, ""},
      {"pop-on rows are never split", 0, u'h', "", line, ""},
      {"a next row with text keeps it", 2, u'h', "Next row", line, ""},
  };
  for (const Case& c : cases) {
    TranscriptionFixture f;
    f.doc.SetRowText(1, line);
    f.doc.SetDisplayMode(1, c.mode);
    // Replaces the fixture's own caption in row 2, because a next row with text stops the carry.
    f.doc.SetRowText(2, c.nextText);
    ASSERT_TRUE(f.grid.MoveCurrentCell(1, COL_TEXT));
    ASSERT_TRUE(f.grid.ActivateEditor(-1));
    // The expected texts lack the typed character: this call only makes room for it.
    f.grid.TranscriptionTypeChar(c.typed);
    EXPECT_EQ(f.Plain(1), c.keep) << c.name;
    const bool moved = !c.carried.empty();
    EXPECT_EQ(f.grid.GetCurrentRow(), moved ? 2 : 1) << c.name;
    if (moved) {
      EXPECT_EQ(f.Plain(2), c.carried) << c.name;
      EXPECT_TRUE(f.grid.GetEditor().bActive);
      EXPECT_EQ(f.grid.GetEditor().nRow, 2);
      int col = -1;
      ASSERT_TRUE(f.grid.GetCaretColumn(col));
      EXPECT_EQ(col, static_cast<int>(c.carried.size())) << c.name;  // the typed character lands after it
    }
  }
}

TEST(GridShotChanges, StartTimesSnapToTheFirstShotChangeWithinASecond) {
  struct Case {
    const char* name;
    int mode;
    std::vector<const char*> cuts;
    const char* want;
  } cases[] = {
      {"the nearer of two at 25 fps", 2, {"00:00:08:24", "00:00:09:01"}, "00:00:09:01"},
      {"the first in the window wins", 2, {"00:00:09:05", "00:00:10:02"}, "00:00:09:05"},
      {"a second away at 30 fps counts", 0, {"00:00:11:00"}, "00:00:11:00"},
      {"no shot changes", 2, {}, "00:00:10:00"},
  };
  for (const Case& c : cases) {
    TranscriptionFixture f;
    // The mode is set before any time code text is stored or converted, and the host gets the same
    // one; otherwise frames and texts would not agree.
    f.doc.SetTimeCodeMode(c.mode);
    f.reader.nMode = c.mode;
    f.doc.SetStartTimeText(2, "00:00:10:00");
    std::vector<ShotChangeItem> items;
    for (const char* cut : c.cuts) {
      const int32_t frame = CTimecode(cut, c.mode).GetFrames();
      items.push_back({1, frame, frame});
    }
    f.doc.GetShotChanges().SetItems(items);
    f.grid.SnapTimeCodesToShotChanges();
    CTimecode tc;
    ASSERT_TRUE(f.doc.GetStartTime(2, tc));
    EXPECT_EQ(tc.GetText(), c.want) << c.name;
    ASSERT_FALSE(f.reader.boxes.empty());
    EXPECT_EQ(f.reader.boxes.back(), "The time code values have been snapped successfully.") << c.name;
    // One undo must bring the old start back; without cuts no start has moved, so there is nothing
    // to take back.
    if (!c.cuts.empty()) {
      ASSERT_TRUE(f.grid.Undo()) << c.name;
      ASSERT_TRUE(f.doc.GetStartTime(2, tc));
      EXPECT_EQ(tc.GetText(), "00:00:10:00") << c.name;
    }
  }
}

}  // namespace
