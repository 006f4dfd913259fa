// The grid's editing and timing operations on small documents: formatting, moves, effects and case, merge
// and split, symbols, mark in and out, ripple, stretch and shrink, nudges and the send time. Each operation
// undoes in one step to the exact rows before it and redoes to the same result.
#include <gtest/gtest.h>

#include <functional>

#include "document/CTimecode.h"
#include "platform/Reporter.h"
#include "GridTestUtil.h"
#include "grid/GridFinalCheck.h"
#include "grid/GridWordTiming.h"

namespace {

// A host with a scripted time-code reader and scripted dialog answers.
struct EditingHost : RecordingHost {
  std::vector<std::string> readings;  // one per ReadReaderTimecode call; empty: nothing read
  // The mode is handed to CTimecode for each scripted reading. 1 equals the mode the fixture's
  // document starts in, so a test meets the mode question only after it sets another value here.
  int nReaderMode = 1;
  bool bAutoAdvance = false;
  // A dialog whose function is left empty counts as cancelled: the override tests the function
  // first and returns false without calling it. Tests therefore cancel by assigning nullptr or by
  // setting nothing, and accept by returning true from a function that may first change the
  // values.
  std::function<bool(RippleValues&)> ripple;
  std::function<bool(StretchShrinkValues&)> stretch;
  std::function<bool(FillTimeValues&)> fill;
  std::function<bool(int&)> speed, limit;
  // The last... fields are filled before the scripted function runs, so they hold what the grid
  // offered in the dialog, not what the answer wrote over it. Ripple shows this: the answer stores
  // 00:00:16:00 while lastRipple.strStart still reads 00:00:06:00.
  RippleValues lastRipple;
  StretchShrinkValues lastStretch;
  FillTimeValues lastFill;
  int nLastLimitShown = 0;
  ReportAnswer answer = ReportAnswer::Ok;  // the answer to questions
  std::vector<ReportAnswer> answers;        // answers taken first, one per question
  std::function<bool(int&, int&)> checkRange;
  int nReformatB = 4, nReformatM = 26, nReformatN = 2;
  bool bReformatOk = true;
  bool EditReformatOptions(int& b, int& m, int& n) override {
    if (!bReformatOk) return false;
    b = nReformatB, m = nReformatM, n = nReformatN;
    return true;
  }
  ReportAnswer ShowMessage(const std::string& t, ReportButtons b, ReportIcon i) override {
    RecordingHost::ShowMessage(t, b, i);
    // A box with just an OK button is answered here, ahead of the queue, so plain notices use up
    // no scripted answer. The entries in answers then line up one to one with the real questions a
    // test expects.
    if (b == ReportButtons::Ok) return ReportAnswer::Ok;
    // With the queue used up the fixed answer applies again. A test can script the first few
    // questions and let the rest fall back, but a forgotten entry shows up as this default and not
    // as an error.
    if (answers.empty()) return answer;
    const ReportAnswer a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  bool EditCheckRange(int& first, int& last, const std::string&) override {
    return checkRange && checkRange(first, last);
  }
  bool EditFillTime(FillTimeValues& v) override {
    lastFill = v;
    return fill && fill(v);
  }
  bool EditReadingSpeed(int, int, int& wpm) override { return speed && speed(wpm); }
  bool EditDurationLimit(int, int, int& seconds) override {
    // Stored before the callback can overwrite seconds, which lets a test see the value the grid
    // proposed after fitting the stored setting into its range.
    nLastLimitShown = seconds;
    return limit && limit(seconds);
  }
  bool ReadReaderTimecode(CTimecode& tc) override {
    // An empty queue plays a reader that delivers nothing, and tc is left as the caller passed it.
    // Each mark command uses up one entry, so a test must queue as many readings as it has marks
    // that should succeed.
    if (readings.empty()) return false;
    tc = CTimecode(readings.front(), nReaderMode);
    readings.erase(readings.begin());
    return true;
  }
  bool IsAutoAdvanceIn() const override { return bAutoAdvance; }
  std::vector<std::string> status;  // the status-bar lines
  void ShowStatusText(const std::string& t) override { status.push_back(t); }
  bool EditRipple(RippleValues& v) override {
    lastRipple = v;
    return ripple && ripple(v);
  }
  bool EditStretchShrink(StretchShrinkValues& v) override {
    lastStretch = v;
    return stretch && stretch(v);
  }
};

struct EditFixture : GridFixture {
  EditingHost ehost;
  // The host is set in the body because the base is built before ehost exists. As the tests read
  // the default fixture, it has ten rows: rows 1 to 8 carry \"Caption row r\" and start at 2 x r
  // seconds (row 3 at 00:00:06:00), and rows 9 and 10 are blank.
  explicit EditFixture(int nTimed = 8) : GridFixture(nTimed) { grid.SetHost(&ehost); }
  // Every row of the program without the flags the timing check keeps.
  std::vector<CGridRow> Rows() const {
    // Rows are copied by value, so a snapshot stays fixed while the document changes under it. The
    // flags and send frames are zeroed because they are results of the timing check; left in, they
    // could make two snapshots with equal content compare as different.
    std::vector<CGridRow> v;
    for (int r = 1; r <= doc.GetRowCount(); ++r) {
      CGridRow row = *doc.GetRow(r);
      row.m_wTimingFlags = 0;
      row.m_nSendStartFrames = row.m_nSendEndFrames = 0;
      v.push_back(row);
    }
    return v;
  }
  std::string Start(int r) const {
    CTimecode tc;
    // A row without a start time reads as an empty string, so one comparison covers both a wrong
    // time and a missing one.
    return doc.GetStartTime(r, tc) ? tc.GetText() : std::string();
  }
  float VPos(int r) const {
    float f = 0;
    doc.GetVertPos(r, f);
    return f;
  }
  float HPos(int r) const {
    float f = 0;
    doc.GetHorzPos(r, f);
    return f;
  }
  // Runs an operation; checks that it made one undo step, that undo gives the rows before it back and redo
  // the rows after it.
  void ExpectOneUndoStep(const std::function<void()>& op, const std::function<void()>& check = {}) {
    // Snapshot and step count are taken right before the operation, so edits made while preparing
    // the document do not enter the comparison. Everything that belongs to the operation has to
    // run inside op.
    const std::vector<CGridRow> before = Rows();
    const size_t n = UndoCount();
    op();
    // The extra check runs between the operation and the undo. It is the place for state that the
    // row snapshots do not hold, such as the current row, which undo and redo may move.
    if (check) check();
    const std::vector<CGridRow> after = Rows();
    // A failed ASSERT leaves this helper but not the calling test, so the test goes on with its
    // later expectations. Several failures in a row should be read from the first one.
    ASSERT_EQ(UndoCount(), n + 1) << "one undo step";
    ASSERT_TRUE(grid.Undo());
    EXPECT_EQ(Rows(), before) << "undo restores the rows";
    // The helper ends on the redone state, so expectations placed after the call look at the
    // operation's result and also prove that redo produced it.
    ASSERT_TRUE(grid.Redo());
    EXPECT_EQ(Rows(), after) << "redo gives the same result";
  }
};

}  // namespace

// ---- Formatting -----------------------------------------------------------------------------------------

TEST(GridFormatting, VerticalMovesWrapAndHorizontalMovesStopAtTheEdges) {
  EditFixture f;
  f.grid.MoveCurrentCell(1, COL_TEXT);
  f.doc.SetVertPos(1, 0.0f);
  // Down from the top: the middle at the seventh step, the bottom at the fourteenth, the top again after.
  for (int step = 1; step <= 15; ++step) {
    f.grid.MoveDownOneLine();
    // Top is stored as 0, while the middle and the bottom have values of their own, -1 and -2,
    // which is why they can be compared exactly. Lines between are fractions, such as 13/15 =
    // 0.866667 one line above the bottom, and need a tolerance.
    if (step == 7) {
      EXPECT_EQ(f.VPos(1), -1.0f);
    }
    if (step == 14) {
      EXPECT_EQ(f.VPos(1), -2.0f);
    }
  }
  EXPECT_EQ(f.VPos(1), 0.0f);
  f.grid.MoveUpOneLine();
  EXPECT_EQ(f.VPos(1), -2.0f) << "up from the top wraps to the bottom";
  f.grid.MoveUpOneLine();
  EXPECT_NEAR(f.VPos(1), 0.866667f, 1e-5);

  struct Case {
    // Positions are fractions in steps of 1/32 = 0.03125, again with -1 for the middle and -2 for
    // the right edge. The middle takes the place of 15/32: from 14/32 = 0.4375 one step right
    // gives -1, and the next gives 16/32 = 0.5. The right edge takes the place of 31/32, so one
    // step left of it is 30/32 = 0.9375.
    float from;
    bool bRight;
    float to;
  } cases[] = {{0.0f, false, 0.0f}, {-2.0f, true, -2.0f}, {-1.0f, true, 0.5f},     {-1.0f, false, 0.4375f},
               {0.0625f, false, 0.03125f}, {0.03125f, false, 0.0f}, {-2.0f, false, 0.9375f}, {0.9375f, true, -2.0f}, {0.4375f, true, -1.0f}};
  for (const Case& c : cases) {
    f.doc.SetHorzPos(2, c.from);
    f.grid.MoveCurrentCell(2, COL_TEXT);
    // Counted after the start position is set and the cell is moved, so the difference below
    // belongs to the single move under test.
    const size_t n = f.UndoCount();
    c.bRight ? f.grid.MoveRightOneCharacter() : f.grid.MoveLeftOneCharacter();
    EXPECT_FLOAT_EQ(f.HPos(2), c.to) << c.from << (c.bRight ? " right" : " left");
    EXPECT_EQ(f.UndoCount(), n + (c.from == c.to ? 0 : 1)) << "an unchanged row records no step";
  }
}

// The cases share one fixture and run in order, so each starts from the formatting the earlier
// ones left. Row 3, in the middle of the selection, gets its own background first, to show that a
// command changes one part of a stored value and keeps the rest.
TEST(GridFormatting, RowPatternCommandsChangeEverySelectedRowInOneStep) {
  EditFixture f;
  f.doc.SetBackground(3, 0x00045001);  // translucency 0x45, box
  f.cfg.m_JustifyPos0 = 2;
  struct Case {
    const char* name;
    std::function<void()> op;
    std::function<void()> check;
  } cases[] = {
      {"roll-up 3", [&] { f.grid.SetCaptionMode(3); },
       [&] {
         uint16_t m = 0;
         for (int r = 2; r <= 4; ++r) EXPECT_TRUE(f.doc.GetDisplayMode(r, m) && m == 3) << r;
       }},
      {"transparent keeps translucency", [&] { f.grid.SetBackgroundMode(3); },
       [&] {
         uint32_t w = 0;
         f.doc.GetBackground(3, w);
         // Just the lowest digit changes, from box 1 to transparent 3; the 0x45 of translucency
         // survives. Writing the bare mode over the whole value would give 0x00000003 and lose it.
         EXPECT_EQ(w, 0x00045003u);
       }},
      {"justify+position from the setting", [&] { f.grid.SetJustifyPosition(f.cfg.m_JustifyPos0); },
       [&] {
         int16_t j = 0;
         f.doc.GetJustify(2, j);
         // One setting value drives two stored fields: 2 gives justification 1 together with
         // horizontal position -2, the right edge. MatchJustifyPosition is then asked about row 4
         // to confirm the reverse mapping on another row of the selection.
         EXPECT_EQ(j, 1);
         EXPECT_EQ(f.HPos(2), -2.0f);
         EXPECT_TRUE(f.grid.MatchJustifyPosition(4, 2));
       }},
      {"top", [&] { f.grid.SetVerticalPosition(0.0f); }, [&] { EXPECT_EQ(f.VPos(4), 0.0f); }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.grid.SelectRows(2, 4);
    // The selection is made anew for each case, and check runs after the helper, on the redone
    // rows, not on the first result.
    f.ExpectOneUndoStep(c.op);
    c.check();
  }
}

TEST(GridFormatting, BoldDecidedByTheFirstRowAndCaseConversion) {
  EditFixture f;
  f.doc.SetRowText(1, "{\\rtf1 {\\b Caption row 1}}");
  f.grid.SelectRows(1, 3);
  // Row 1 is bold and rows 2 and 3 are not. A mixed selection reports the effect as not set, so
  // this answer alone does not tell which way the toggle will go; the first row decides that.
  EXPECT_FALSE(f.grid.IsCharEffectSet(CFM_BOLD));
  f.ExpectOneUndoStep([&] { f.grid.OnBoldFlash(); });
  // Row 1 was bold throughout: bold is removed from all three.
  f.grid.SelectRows(1, 1);
  // Asked of row 1 alone on purpose: a selection of three would also report false if row 1 had
  // stayed bold and the others had not, so it could not prove the removal.
  EXPECT_FALSE(f.grid.IsCharEffectSet(CFM_BOLD));
  f.grid.SelectRows(1, 3);
  // The opposite direction: the first row is not italic, so italic is added to all three rows, and
  // the query over the whole selection turns true.
  f.grid.OnItalic();
  EXPECT_TRUE(f.grid.IsCharEffectSet(CFM_ITALIC));

  struct Case {
    // 1 gives upper case, 2 lower case and 3 sentence case. Sentence case also raises a lone i and
    // the one in i'm, and the full stop of \"MR.\" does not make the name after it lose its
    // capital.
    int choice;
    const char* in;
    const char* out;
  } cases[] = {
      {3, "hello. world i'm here", "Hello. World I'm here"},
      {3, "MR. SMITH SAID HI. i AGREE", "Mr. Smith said hi. I agree"},
      {1, "shout it", "SHOUT IT"},
      {2, "Quiet NOW", "quiet now"},
  };
  for (const Case& c : cases) {
    f.doc.SetRowText(5, c.in);
    // Sentence case depends on the row above. With a full stop at the end of row 4, row 5 begins a
    // sentence and its first letter is raised.
    f.doc.SetRowText(4, "Ends a sentence.");
    f.grid.SelectRows(5, 5);
    f.ExpectOneUndoStep([&] { f.grid.ChangeCase(c.choice); });
    EXPECT_EQ(f.Plain(5), c.out);
  }
  f.doc.SetRowText(4, "goes on");
  // Without closing punctuation in row 4 the sentence runs on into row 5. Row 1 has no row above
  // and counts as a sentence start.
  EXPECT_FALSE(f.grid.IsSentenceStart(5));
  EXPECT_TRUE(f.grid.IsSentenceStart(1));
}

// ---- Merge, split, symbols ------------------------------------------------------------------------------

TEST(GridEditing, MergeUnderAndOverTheLimit) {
  EditFixture f;
  // Merged rows are joined by single spaces, so the lengths are 60 + 1 + 60 + 1 + 40 = 162, which
  // is refused, and 60 + 1 + 60 + 1 + 20 = 142, which is accepted. The limit lies between the two;
  // the test does not pin its exact value.
  const std::string s60(60, 'a'), s40(40, 'b'), s20(20, 'c');
  f.doc.SetRowText(3, s60);
  f.doc.SetRowText(4, s60);
  f.doc.SetRowText(5, s40);
  f.grid.SelectRows(3, 5);
  const auto before = f.Rows();
  // The refusal has to come before any row is touched, because the rows are compared with the
  // snapshot taken just ahead of the call.
  EXPECT_FALSE(f.grid.MergeRows());
  ASSERT_EQ(f.ehost.boxes.size(), 1u);
  EXPECT_NE(f.ehost.boxes[0].find("too many characters"), std::string::npos);
  EXPECT_EQ(f.Rows(), before);
  f.doc.SetRowText(5, s20);
  f.grid.SelectRows(3, 5);
  f.ExpectOneUndoStep([&] { EXPECT_TRUE(f.grid.MergeRows()); });
  EXPECT_EQ(f.Plain(3), s60 + " " + s60 + " " + s20);
  // Ten rows less the two that were merged away leave eight, and the former row 6 moves up to row
  // 4.
  EXPECT_EQ(f.doc.GetRowCount(), 8);
  EXPECT_EQ(f.Plain(4), "Caption row 6");
}

// The split falls at a word boundary, not inside a word. In \"hello big world\" the last word
// begins at 10, so caret 12 goes back to its start and caret 9, on the space before it, gives the
// same result with the space dropped. Caret 2 goes back to 0 and leaves an empty first row; caret
// 15 is the end of the text, where nothing is left to split off.
TEST(GridEditing, SplitAtTheCaret) {
  struct Case {
    long caret;
    const char* a;
    const char* b;  // nullptr: nothing split
  } cases[] = {
      {12, "hello big", "world"}, {9, "hello big", "world"}, {2, "", "hello big world"}, {15, "hello big world", nullptr},
  };
  for (const Case& c : cases) {
    EditFixture f;
    f.doc.SetRowText(2, "hello big world");
    f.grid.MoveCurrentCell(2, COL_TEXT);
    f.grid.ActivateEditor(c.caret);
    // The selection is reported explicitly after the editor opens, as a control would do, with
    // both ends equal to stand for a bare caret.
    f.grid.OnEditorSelection(c.caret, c.caret);
    const int rows = f.doc.GetRowCount();
    if (!c.b) {
      const size_t n = f.UndoCount();
      f.grid.SplitRow();
      EXPECT_EQ(f.doc.GetRowCount(), rows);
      EXPECT_EQ(f.UndoCount(), n);
      continue;
    }
    f.ExpectOneUndoStep([&] { f.grid.SplitRow(); });
    EXPECT_EQ(f.Plain(2), c.a) << c.caret;
    EXPECT_EQ(f.Plain(3), c.b) << c.caret;
    EXPECT_EQ(f.doc.GetRowCount(), rows + 1);
    // The row after the split pair moves down by one with its text unchanged, so the new row was
    // inserted and did not replace a neighbour.
    EXPECT_EQ(f.Plain(4), "Caption row 3");
  }
}

TEST(GridEditing, SymbolsOnSelectedRows) {
  EditFixture f;
  // Row 2 already starts with the symbol, stored as the single byte A7; Plain returns it as the
  // UTF-8 pair C2 A7. The command must leave it with one symbol while rows 1 and 3 gain theirs.
  f.doc.SetRowText(2, std::string("\xA7 Caption row 2"));
  f.grid.SelectRows(1, 3);
  f.ExpectOneUndoStep([&] { f.grid.InsertMusicSymbol(false); });
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(f.Plain(r), "\xC2\xA7 Caption row " + std::to_string(r)) << r;
  f.grid.SelectRows(4, 4);
  // With true the symbol goes on both ends of the text; with false, as above, just in front.
  f.ExpectOneUndoStep([&] { f.grid.InsertMusicSymbol(true); });
  EXPECT_EQ(f.Plain(4), "\xC2\xA7 Caption row 4 \xC2\xA7");
  // The range reaches past the captions into blank row 9, to cover a selection of mixed rows in
  // one command.
  f.grid.SelectRows(5, 9);
  f.grid.InsertEllipsis();
  EXPECT_EQ(f.Plain(5), "\xE2\x80\xA6 Caption row 5");
  EXPECT_EQ(f.Plain(9), "") << "an empty row takes no ellipsis";
  // One empty row: the editor opens with the music symbol typed.
  f.grid.ClearSelection();
  f.grid.MoveCurrentCell(10, COL_TEXT);
  f.grid.InsertMusicSymbol(false);
  EXPECT_TRUE(f.grid.GetEditor().bActive);
  EXPECT_EQ(f.Plain(10), "\xC2\xA7");
}

// ---- Time codes -----------------------------------------------------------------------------------------

TEST(GridTimeCodes, MarkInAndOut) {
  EditFixture f;
  f.ehost.bAutoAdvance = true;
  f.grid.SelectRows(2, 4);
  f.grid.MoveCurrentCell(2, COL_TEXT);
  // A single reading is queued for three selected rows. The command reads the clock once and
  // stamps that value on all of them; a second read would find the queue empty.
  f.ehost.readings = {"00:10:00:00"};
  f.ExpectOneUndoStep([&] { f.grid.MarkInTime(); },
                      [&] { EXPECT_EQ(f.grid.GetCurrentRow(), 5) << "auto-advance after the last marked row"; });
  for (int r = 2; r <= 4; ++r) EXPECT_EQ(f.Start(r), "00:10:00:00");
  // The last row marked: the current row stays.
  f.grid.ClearSelection();
  f.grid.MoveCurrentCell(10, COL_TEXT);
  f.ehost.readings = {"00:20:00:00"};
  f.grid.MarkInTime();
  EXPECT_EQ(f.grid.GetCurrentRow(), 10);
  // Mark Out on a row with text: a blank row with the reading and the row's display mode goes before it.
  f.doc.SetDisplayMode(6, 2);
  f.grid.MoveCurrentCell(6, COL_TEXT);
  f.ehost.readings = {"00:30:00:10"};
  f.ExpectOneUndoStep([&] { f.grid.MarkOutTime(); }, [&] { EXPECT_EQ(f.grid.GetCurrentRow(), 7); });
  // The inserted row makes eleven. The caption that was row 6 is now row 7, and the current row
  // moves along with it, so a following Mark In would time the caption and not the blank row.
  EXPECT_EQ(f.doc.GetRowCount(), 11);
  EXPECT_EQ(f.Plain(6), "");
  EXPECT_EQ(f.Start(6), "00:30:00:10");
  uint16_t m = 0;
  EXPECT_TRUE(f.doc.GetDisplayMode(6, m) && m == 2);
  EXPECT_EQ(f.Plain(7), "Caption row 6");
  // Mark Out on a blank row only sets its start; without a reading nothing happens.
  f.grid.MoveCurrentCell(10, COL_TEXT);
  f.ehost.readings = {"00:40:00:10"};
  f.grid.MarkOutTime();
  EXPECT_EQ(f.Start(10), "00:40:00:10");
  EXPECT_EQ(f.doc.GetRowCount(), 11);
  // The queue is empty here, so the reader returns false. The snapshot shows that a failed read
  // neither inserts a row nor changes a start.
  const auto before = f.Rows();
  f.grid.MarkOutTime();
  EXPECT_EQ(f.Rows(), before);
}

// A pass over highlighted rows: each mark with AutoAdvance leaves the selection behind, so the next mark stamps
// the row made current, not the highlighted row again. Three rows selected are all marked, the fourth made current.
TEST(GridTimeCodes, AMarkThatAdvancesLeavesTheSelectionBehind) {
  EditFixture f(12);
  // Kept to compare at the end: row 4 becomes current after the first pass but is skipped by the
  // new selection, so its start must still be the one it was built with.
  const std::string row4 = f.Start(4);
  f.ehost.bAutoAdvance = true;
  f.grid.SelectRows(1, 1);  // a click on row 1's # cell
  f.grid.MoveCurrentCell(1, COL_TEXT);
  f.ehost.readings = {"00:00:01:00", "00:00:02:00", "00:00:03:00"};
  // Three marks from one selected row. If the selection stayed on row 1, all three readings would
  // land there, the last one winning, and rows 2 and 3 would keep their old starts.
  for (int i = 0; i < 3; ++i) f.grid.MarkInTime();
  EXPECT_EQ(f.Start(1), "00:00:01:00");
  EXPECT_EQ(f.Start(2), "00:00:02:00");
  EXPECT_EQ(f.Start(3), "00:00:03:00");
  EXPECT_EQ(f.grid.GetCurrentRow(), 4);
  EXPECT_EQ(f.grid.GetSelectedRows(), std::vector<int>{4});
  f.grid.SelectRows(5, 7);
  f.grid.MoveCurrentCell(5, COL_TEXT);
  f.ehost.readings = {"00:00:04:00", "00:00:05:00"};
  f.grid.MarkInTime();
  // All three selected rows take the one reading 00:00:04:00, then the selection moves to row 8,
  // where the next mark writes 00:00:05:00 and leaves rows 5 to 7 alone.
  for (int r = 5; r <= 7; ++r) EXPECT_EQ(f.Start(r), "00:00:04:00") << r;
  EXPECT_EQ(f.grid.GetCurrentRow(), 8);
  f.grid.MarkInTime();
  EXPECT_EQ(f.Start(8), "00:00:05:00");
  EXPECT_EQ(f.Start(4), row4) << "the row made current after the first pass was not marked";
  // Without AutoAdvance the selection stays and is marked again, as before.
  f.ehost.bAutoAdvance = false;
  f.grid.SelectRows(2, 2);
  f.grid.MoveCurrentCell(2, COL_TEXT);
  f.ehost.readings = {"00:00:06:00"};
  f.grid.MarkInTime();
  EXPECT_EQ(f.grid.GetSelectedRows(), std::vector<int>{2});
}

// Mark Out with the caption's editor open (the advance opened it): the editor is closed before the rows move,
// the inserted erase row is blank and the caption keeps its text in the row below; a highlight of the row
// does not move onto the erase row.
TEST(GridTimeCodes, MarkOutWithTheCaptionsEditorOpenInsertsABlankEraseRow) {
  // The two passes cover an editor that was just opened and one with typed text. In both the
  // caption has to arrive complete in the row below.
  for (bool bTyped : {false, true}) {
    EditFixture f;
    f.ehost.bAutoAdvance = true;
    f.grid.SelectRows(3, 3);
    f.grid.MoveCurrentCell(3, COL_TEXT);
    ASSERT_TRUE(f.grid.ActivateEditor(-1, !bTyped));
    if (bTyped) {
      // The typed text reaches the row at once, as the next line asserts, before any mark is made.
      // The mark then has to carry the new text down and leave none of it in the inserted row.
      f.grid.OnEditorChanged("{\\rtf1 Caption row 3 more}", 20, 20);
      ASSERT_EQ(f.Plain(3), "Caption row 3 more");
    }
    f.ehost.readings = {"00:00:09:00"};
    f.grid.MarkOutTime();
    // An open editor is allowed here, provided it is not on row 3, which by now is the blank row;
    // an editor still bound to that row could write the caption's text back into it.
    EXPECT_FALSE(f.grid.GetEditor().bActive && f.grid.GetEditor().nRow == 3);
    EXPECT_EQ(f.Plain(3), "") << "the erase row is blank";
    EXPECT_EQ(f.Start(3), "00:00:09:00");
    EXPECT_EQ(f.Plain(4), bTyped ? "Caption row 3 more" : "Caption row 3");
    EXPECT_EQ(f.grid.GetCurrentRow(), 4);
    EXPECT_EQ(f.grid.GetSelectedRows(), std::vector<int>{4});
  }
}

// A reading in another mode than the document's asks first; Cancel stores no mark, and the status bar says why.
TEST(GridTimeCodes, CancelOnTheTimeCodeModeQuestionStoresNoMark) {
  // The mode question is put through the document's reporter and not through the grid's host, so
  // it needs an answer object of its own. It is declared ahead of the fixture and so outlives the
  // document that uses it, and changing its answer later takes effect without setting the reporter
  // again.
  struct Answer : CSilentReporter {
    ReportAnswer a = ReportAnswer::Cancel;
    int asked = 0;
    ReportAnswer Ask(const std::string&, ReportButtons, ReportAnswer, ReportIcon) override {
      ++asked;
      return a;
    }
  } answer;
  EditFixture f;
  f.doc.SetReporter(&answer);
  f.ehost.bAutoAdvance = true;
  f.ehost.nReaderMode = 2;  // the reader counts 25 frames a second, the document 29.97 drop frame
  f.grid.MoveCurrentCell(2, COL_TEXT);
  const std::string before = f.Start(2);
  f.ehost.readings = {"00:00:09:10"};
  f.grid.MarkInTime();
  EXPECT_EQ(answer.asked, 1);
  EXPECT_EQ(f.Start(2), before);
  EXPECT_EQ(f.doc.GetTimeCodeMode(), 1);
  EXPECT_EQ(f.grid.GetCurrentRow(), 2) << "no advance without a mark";
  // Asserted before the first element is read, since indexing an empty vector is undefined.
  ASSERT_EQ(f.ehost.status.size(), 1u);
  EXPECT_EQ(f.ehost.status[0], "No time code marked: the reader counts 25 fps and the document 29.97 fps drop frame.");
  // OK changes the document's mode and marks.
  answer.a = ReportAnswer::Ok;
  // The cancelled mark had already taken its reading from the queue, so a new one is needed for
  // the second attempt.
  f.ehost.readings = {"00:00:09:10"};
  f.grid.MarkInTime();
  EXPECT_EQ(f.doc.GetTimeCodeMode(), 2);
  EXPECT_EQ(f.Start(2), "00:00:09:10");
}

TEST(GridTimeCodes, SameStartTimeRippleForwardAndBack) {
  EditFixture f;
  // Row 4, the first of the selection, loses its start on purpose. The common time then has to
  // come from row 5, the one selected row that still has a start, 00:00:10:00.
  f.doc.SetStartTimeText(4, "");
  f.doc.SetStartTimeText(6, "");
  f.grid.SelectRows(4, 6);
  f.ExpectOneUndoStep([&] { f.grid.SameStartTime(); });
  for (int r = 4; r <= 6; ++r) EXPECT_EQ(f.Start(r), "00:00:10:00") << r;

  struct Case {
    const char* to;
    // The shift is the new first start minus the old 00:00:06:00 and is added to each timed row of
    // the range. To 00:00:16:00 it is +10 s, so row 4 goes from 8 s to 18 s; to 00:00:01:00 it is
    // -5 s, so row 4 goes to 3 s. Row 5 has no start and stays without one.
    std::vector<std::string> starts;  // rows 3 to 8 afterwards
  } cases[] = {
      {"00:00:16:00", {"00:00:16:00", "00:00:18:00", "", "00:00:22:00", "00:00:24:00", "00:00:26:00"}},
      {"00:00:01:00", {"00:00:01:00", "00:00:03:00", "", "00:00:07:00", "00:00:09:00", "00:00:11:00"}},
  };
  for (const Case& c : cases) {
    EditFixture h;
    h.doc.SetStartTimeText(5, "");
    h.grid.SelectRows(3, 3);  // one row: everything below it ripples
    h.ehost.ripple = [&](RippleValues& v) {
      v.strStart = c.to;
      return true;
    };
    h.ExpectOneUndoStep([&] { h.grid.RippleTimeCodes(); });
    // One selected row stands for the range from there to the last row, so 3 to 10 is offered, the
    // blank rows at the end included.
    EXPECT_EQ(h.ehost.lastRipple.nFirst, 3);
    EXPECT_EQ(h.ehost.lastRipple.nLast, 10);
    EXPECT_EQ(h.ehost.lastRipple.strStart, "00:00:06:00");
    for (int r = 3; r <= 8; ++r) EXPECT_EQ(h.Start(r), c.starts[r - 3]) << c.to << " row " << r;
    // Row 2 stays at 4 s even in the second case, where row 3 moves to 1 s. The ripple does not
    // hold the range behind the row above it.
    EXPECT_EQ(h.Start(2), "00:00:04:00");
    EXPECT_EQ(h.ehost.boxes.back(), "The time code values have been rippled successfully.");
  }
  // A shift below zero stops at 00:00:00:00; Cancel changes nothing.
  EditFixture z;
  // The explicit selection limits the ripple. Moving row 2 from 4 s to zero is a shift of -4 s,
  // which takes row 3 from 6 s to 2 s, while row 1 keeps its own 2 s.
  z.grid.SelectRows(2, 8);
  z.ehost.ripple = [](RippleValues& v) {
    v.strStart = "00:00:00:00";
    return true;
  };
  z.grid.RippleTimeCodes();
  EXPECT_EQ(z.Start(1), "00:00:02:00") << "row 1 lies outside the range";
  EXPECT_EQ(z.Start(2), "00:00:00:00");
  EXPECT_EQ(z.Start(3), "00:00:02:00");
  z.ehost.ripple = nullptr;
  const auto before = z.Rows();
  const size_t n = z.UndoCount();
  z.grid.RippleTimeCodes();
  EXPECT_EQ(z.Rows(), before);
  EXPECT_EQ(z.UndoCount(), n);
}

TEST(GridTimeCodes, StretchShrinkOffersAndResults) {
  EditFixture f;
  f.doc.SetTimeCodeMode(0);
  f.doc.SetStartTimeText(1, "01:00:00:00");
  f.doc.SetStartTimeText(4, "01:30:00:00");
  f.doc.SetStartTimeText(8, "02:00:00:00");
  // These starts are cleared so that the three known times are the sole ones in order; the
  // fixture's own starts of a few seconds would lie before the first.
  for (int r : {2, 3, 5, 6, 7}) f.doc.SetStartTimeText(r, "");
  f.ehost.stretch = [](StretchShrinkValues& v) {
    v.strLast = v.strIncrease;
    return true;
  };
  f.ExpectOneUndoStep([&] { f.grid.StretchShrinkTimeCodes(); });
  EXPECT_EQ(f.ehost.lastStretch.strLast, "02:00:00:00");
  EXPECT_EQ(f.ehost.lastStretch.strIncrease, "02:00:03:18");
  EXPECT_EQ(f.ehost.lastStretch.strDecrease, "01:59:56:12");
  EXPECT_EQ(f.Start(1), "01:00:00:00");
  EXPECT_EQ(f.Start(4), "01:30:01:24");
  EXPECT_EQ(f.Start(8), "02:00:03:18");
  EXPECT_EQ(f.ehost.boxes.back(), "The time code values have been converted successfully.");
  // A new last time code not after the first is refused with the message; nothing changes.
  for (const char* bad : {"01:00:00:00", "00:59:00:00"}) {
    // The two bad values are one equal to the first start and one before it. Equal is refused too,
    // because the whole span would shrink to nothing.
    const auto before = f.Rows();
    f.ehost.stretch = [bad](StretchShrinkValues& v) {
      v.strLast = bad;
      return true;
    };
    f.grid.StretchShrinkTimeCodes();
    EXPECT_EQ(f.Rows(), before);
    // Searching backwards from position 0 can match just at the start of the text, so this tests a
    // prefix and leaves the rest of the message open.
    EXPECT_EQ(f.ehost.boxes.back().rfind("ERROR!\nThe new value for last time code", 0), 0u);
  }
  // One timed row or none: no dialog.
  EditFixture one(1);
  one.ehost.stretch = [](StretchShrinkValues&) {
    ADD_FAILURE() << "no dialog";
    return false;
  };
  one.grid.StretchShrinkTimeCodes();
  EditFixture none(0);
  // The function that fails the test when called is shared, so the document without timed rows
  // must also return before any dialog.
  none.ehost.stretch = one.ehost.stretch;
  none.grid.StretchShrinkTimeCodes();
}

// A caption's stop is the start of the row below it, so the stop commands issued on row 3 change
// row 4. With row 3 at 06:00 and row 4 at 06:02, one step to 06:01 fits; the next would make the
// two equal and is refused, as is pulling the stop back to 06:01. At least one frame remains
// between neighbours.
TEST(GridTimeCodes, NudgesStopAtTheNeighbours) {
  EditFixture f;
  f.doc.SetTimeCodeMode(2);
  f.doc.SetStartTimeText(3, "00:00:06:00");
  f.doc.SetStartTimeText(4, "00:00:06:02");
  f.grid.MoveCurrentCell(3, COL_TEXT);
  f.ExpectOneUndoStep([&] { f.grid.IncrementStartTime(); });
  EXPECT_EQ(f.Start(3), "00:00:06:01");
  f.grid.IncrementStartTime();  // would reach its own stop
  EXPECT_EQ(f.Start(3), "00:00:06:01");
  f.grid.DecrementStopTime();  // would reach its own start
  EXPECT_EQ(f.Start(4), "00:00:06:02");
  f.grid.IncrementStopTime();
  EXPECT_EQ(f.Start(4), "00:00:06:03");
  // Row 2 is placed one frame before row 3, so a step back would give both the same start; the
  // caption before is a limit just as the stop is.
  f.doc.SetStartTimeText(2, "00:00:06:00");
  f.grid.DecrementStartTime();  // would reach the caption before
  EXPECT_EQ(f.Start(3), "00:00:06:01");
}

TEST(GridTimeCodes, SendTimeOfRows) {
  EditFixture f;
  // Row 10 is blank and has no start, so the command reports an error and computes nothing.
  f.grid.MoveCurrentCell(10, COL_TEXT);
  f.grid.CalculateSendTime();
  EXPECT_EQ(f.ehost.boxes.back(), "Error: Invalid Start Time.\nCannot calculate Send Time.");
  f.doc.SetDisplayMode(2, 2);
  f.grid.MoveCurrentCell(2, COL_TEXT);
  f.grid.CalculateSendTime();
  EXPECT_EQ(f.ehost.boxes.back(), "Send Time = 00:00:04:00") << "a roll-up row is sent at its start";
  f.grid.MoveCurrentCell(3, COL_TEXT);
  f.grid.CalculateSendTime();
  const std::string& s = f.ehost.boxes.back();
  ASSERT_EQ(s.rfind("Send Time = ", 0), 0u);
  // The first 12 characters are the label \"Send Time = \", and the rest is parsed as a time code.
  // Frame counts are compared and not a fixed time, because the lead depends on how much there is
  // to send.
  EXPECT_LT(CTimecode(s.substr(12), 1).GetFrames(), CTimecode("00:00:06:00", 1).GetFrames())
      << "a pop-on row is sent before its start";
}

TEST(GridEditing, EmptyAndSingleRowProgramsDoNothing) {
  // The program is cut down to one blank row, so there is no neighbour to merge with, stop at, or
  // take a word from. The commands below must all come back with the row unchanged, including the
  // mark, which has no reading queued.
  EditFixture f(0);
  while (f.doc.GetRowCount() > 1) f.doc.RemoveRows(2, 2);
  f.grid.MoveCurrentCell(1, COL_TEXT);
  const auto before = f.Rows();
  f.grid.MergeRows();
  f.grid.SameStartTime();
  f.grid.IncrementStartTime();
  f.grid.IncrementStopTime();
  f.grid.DecrementStopTime();
  f.grid.MarkInTime();
  f.grid.InsertEllipsis();
  f.grid.ChangeCase(3);
  f.grid.PullFirstWord();
  f.grid.PushLastWord();
  EXPECT_EQ(f.Rows(), before);
  // Thousands of characters in one row: case conversion and symbols finish.
  f.doc.SetRowText(1, std::string(5000, 'x'));
  f.grid.ChangeCase(1);
  f.grid.InsertMusicSymbol(true);
  // Each end gains the symbol, two bytes in UTF-8, and a space: 5000 + 2 x 3 bytes.
  EXPECT_EQ(f.Plain(1).size(), 5000u + 2 * 3);
}

// ---- Word-count timing ----------------------------------------------------------------------------------

namespace {
// Rows 1..n of the fixture given texts and start times (mode 0, 30 fps); "" clears a start.
void SetRows(EditFixture& f, const std::vector<std::pair<std::string, std::string>>& rows) {
  // The mode is set before the starts, so their texts are read at 30 frames a second and the frame
  // arithmetic in the tests holds.
  f.doc.SetTimeCodeMode(0);
  while (f.doc.GetRowCount() < static_cast<int>(rows.size()) + 1) f.doc.InsertRows(f.doc.GetRowCount() + 1, 1);
  // Rows beyond the given ones keep the fixture's text and start. After a table of six rows, for
  // example, row 7 still starts at 14 s, which some tests rely on as the next start after their
  // range.
  for (size_t i = 0; i < rows.size(); ++i) {
    f.doc.SetRowText(static_cast<int>(i) + 1, rows[i].first);
    f.doc.SetStartTimeText(static_cast<int>(i) + 1, rows[i].second);
  }
  f.grid.Param().ClearAll();
}
}  // namespace

TEST(GridWordTiming, FillInByWordsWithTheWorkedDurations) {
  EditFixture f;
  SetRows(f, {{"x", "00:00:01:00"}, {"x", "00:00:02:00"}, {"x", "00:00:03:00"}, {"x", "00:00:04:00"},
              {"x", "00:00:05:00"}, {"x", "00:00:06:00"}, {"x", "00:00:07:00"}, {"x", "00:00:08:00"},
              {"x", "00:00:09:00"}, {"one two", "00:00:10:00"}, {"a b c d", "00:00:12:00"},
              {"e f g h", "00:00:14:00"}, {"i j k l m n", "00:00:16:00"}, {"", "00:00:18:00"},
              {"end", "00:00:20:00"}});
  f.grid.SelectRows(10, 15);
  f.ehost.fill = [](FillTimeValues&) { return true; };
  f.ExpectOneUndoStep([&] { f.grid.FillInTimeCode(); });
  EXPECT_EQ(f.ehost.lastFill.nFirst, 10);
  EXPECT_EQ(f.ehost.lastFill.nLast, 15);
  EXPECT_EQ(f.ehost.lastFill.strFirstStart, "00:00:10:00");
  EXPECT_EQ(f.ehost.lastFill.strLastStart, "00:00:20:00");
  // The 300 frames from 10 s to 20 s are shared by words: 2 + 4 + 4 + 6, plus 1 for the blank row,
  // make 17 shares of about 17.65. Starts are rounded from the running total, so errors do not add
  // up: 2 shares are 35.3, giving 11:05; 6 are 105.9, giving 13:16; 10 are 176.5, giving 15:26; 16
  // are 282.4, giving 19:12.
  const char* want[] = {"00:00:10:00", "00:00:11:05", "00:00:13:16", "00:00:15:26", "00:00:19:12", "00:00:20:00"};
  for (int r = 10; r <= 15; ++r) EXPECT_EQ(f.Start(r), want[r - 10]) << r;
  EXPECT_EQ(f.Start(9), "00:00:09:00");
  // Cancel changes nothing.
  const auto before = f.Rows();
  f.ehost.fill = [](FillTimeValues&) { return false; };
  f.grid.FillInTimeCode();
  EXPECT_EQ(f.Rows(), before);
}

TEST(GridWordTiming, FillInMinimumDurationLoweredOnlyWhenTheOperatorAgrees) {
  EditFixture f;
  f.cfg.m_EnaMinFillTCDur = 1;
  // Five one-word rows share the 100 frames up to 00:00:03:10, so 20 is the most each can get. The
  // 30 asked for cannot be met, and the operator has to agree to the lower value before anything
  // is written.
  f.cfg.m_MinFillTCDurFrames = 30;
  SetRows(f, {{"w", "00:00:00:00"}, {"w", "00:00:00:10"}, {"w", "00:00:00:20"}, {"w", "00:00:01:00"},
              {"w", "00:00:01:10"}, {"next", "00:00:03:10"}});
  f.grid.SelectRows(1, 6);
  f.ehost.fill = [](FillTimeValues& v) {
    EXPECT_TRUE(v.bMinDuration);
    EXPECT_EQ(v.nMinFrames, 30);
    return true;
  };
  const auto before = f.Rows();
  const size_t n = f.UndoCount();
  f.ehost.answer = ReportAnswer::No;
  f.grid.FillInTimeCode();
  EXPECT_EQ(f.Rows(), before) << "declined: nothing written";
  EXPECT_EQ(f.UndoCount(), n);
  EXPECT_NE(f.ehost.boxes.back().find("captions is reduced to 20 frames."), std::string::npos);
  EXPECT_NE(f.ehost.boxes.back().find("Minimum Cell Duration = 30 frames"), std::string::npos);
  f.ehost.answer = ReportAnswer::Yes;
  f.ExpectOneUndoStep([&] { f.grid.FillInTimeCode(); });
  // After Yes the reduced minimum of 20 frames spaces the rows evenly: 0, 20, 40, 60 and 80, with
  // the last row keeping its start at 100.
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(CTimecode(f.Start(r), 0).GetFrames(), (r - 1) * 20) << r;
  // With room enough, short rows are raised to the minimum from the longer ones.
  EditFixture g;
  g.cfg.m_EnaMinFillTCDur = 1;
  g.cfg.m_MinFillTCDurFrames = 30;
  // 1 + 19 = 20 words share 120 frames, 6 for each word. Raising row 1 from 6 to 30 leaves 90 for
  // row 2, still well above the minimum, so no question is needed.
  SetRows(g, {{"w", "00:00:00:00"}, {"a b c d e f g h i j k l m n o p q r s", "00:00:00:10"},
              {"next", "00:00:04:00"}});
  g.grid.SelectRows(1, 3);
  g.ehost.fill = f.ehost.fill;
  g.grid.FillInTimeCode();
  EXPECT_EQ(g.Start(2), "00:00:01:00") << "one word of 120 frames would get 6; it is raised to 30";
}

TEST(GridWordTiming, FillInClearedGapsAndRefusals) {
  EditFixture f;
  SetRows(f, {{"a", "00:00:01:00"}, {"b c", ""}, {"d", ""}, {"e", ""}, {"f", "00:00:03:00"}, {"g", "00:00:09:00"}});
  f.grid.SelectRows(1, 5);
  f.ehost.fill = [](FillTimeValues& v) {
    v.nMode = 1;
    return true;
  };
  f.ExpectOneUndoStep([&] { f.grid.FillInTimeCode(); });
  EXPECT_EQ(f.Start(1), "00:00:01:00");
  EXPECT_EQ(f.Start(2), "00:00:01:12") << "60 frames over 5 words: 12 for row 1";
  // Row 2 has two words and takes 24 frames, from 01:12 to 02:06; rows 3 and 4 take 12 each and
  // end exactly at 03:00. Row 1 opens the gap and shares in its words, but keeps its own start.
  EXPECT_EQ(f.Start(3), "00:00:02:06");
  EXPECT_EQ(f.Start(4), "00:00:02:18");
  EXPECT_EQ(f.Start(5), "00:00:03:00") << "the timed row after the gap keeps its start";
  EXPECT_EQ(f.Start(6), "00:00:09:00");

  // The command refuses ranges without a start at either end, before any dialog.
  f.ehost.fill = [](FillTimeValues&) {
    ADD_FAILURE() << "no dialog";
    return false;
  };
  f.doc.SetStartTimeText(3, "");
  f.grid.SelectRows(2, 3);
  f.grid.FillInTimeCode();
  EXPECT_EQ(f.ehost.boxes.back(), "Invalid Start Time in the last row of the selected range.");
  // The refused command also makes the faulty row current, so the operator lands where the start
  // is missing.
  EXPECT_EQ(f.grid.GetCurrentRow(), 3);
  f.grid.SelectRows(3, 5);
  f.grid.FillInTimeCode();
  EXPECT_EQ(f.ehost.boxes.back(), "Invalid Start Time in the first row of the selected range.");
  EditFixture empty(0);
  while (empty.doc.GetRowCount() > 0) empty.doc.RemoveRows(1, 1);
  empty.grid.FillInTimeCode();
  empty.grid.LimitDurations();
  empty.grid.SetReadingSpeed();
  // With no rows at all the three commands each answer with one message and return. The count is
  // asserted first because the messages are read by index.
  ASSERT_EQ(empty.ehost.boxes.size(), 3u);
  EXPECT_EQ(empty.ehost.boxes[0], "At least 2 rows must be selected to perform the operation.");
  EXPECT_EQ(empty.ehost.boxes[1], "At least 2 rows must be selected to perform the operation.");
  EXPECT_EQ(empty.ehost.boxes[2], "No range selected for the current operation");

  // The core's own refusals name the case and write nothing.
  const auto before = f.Rows();
  f.doc.SetStartTimeText(6, "00:00:00:10");
  // The core takes the end of the span from the row after the last one given. For range 5 to 5
  // that is row 6, now at 10 frames and so before row 5 at 3 s, which gives -3.
  EXPECT_EQ(FillInTimeCodes(f.grid, 5, 5), -3);
  EXPECT_NE(f.ehost.boxes.back().find("Starting Time Code value is Greater than Ending Time Code value."),
            std::string::npos);
  EXPECT_EQ(f.ehost.boxes.back().rfind("Error Filling in Time Code Values.\n\nStart Row = 5\nEnd Row = 5\n", 0), 0u);
  // Row 3 lost its start earlier in this test, so the span has no beginning and the result is -1.
  EXPECT_EQ(FillInTimeCodes(f.grid, 3, 4), -1);
  f.doc.SetStartTimeText(6, "00:00:09:00");
  f.doc.SetStartTimeText(7, "");
  EXPECT_EQ(FillInTimeCodes(f.grid, 6, 6), -2) << "the row after the last has no start";
  // Rows 6 and 7 are back at the starts they had in the snapshot, 7 x 60 frames being 14 s. Any
  // difference found below would then have been written by the refused calls.
  f.doc.SetStartTimeText(7, CTimecode(7 * 60, 0).GetText());
  EXPECT_EQ(f.Rows(), before);
}

TEST(GridWordTiming, ReadingSpeedInDropFrame) {
  EditFixture f;
  f.doc.SetTimeCodeMode(1);
  f.doc.SetRowText(2, "one two three four five six seven eight nine");
  f.doc.SetRowText(3, "one two three four five six seven eight nine");
  f.grid.SelectRows(2, 4);
  f.ehost.speed = [](int& wpm) {
    wpm = 180;
    return true;
  };
  const int64_t s2 = CTimecode(f.Start(2), 1).GetFrames();
  f.ExpectOneUndoStep([&] { f.grid.SetReadingSpeed(); });
  EXPECT_EQ(CTimecode(f.Start(2), 1).GetFrames(), s2);
  EXPECT_EQ(CTimecode(f.Start(3), 1).GetFrames(), s2 + 89) << "trunc(29.97 x 9 / 180 x 60)";
  // The duration is cut to whole frames for each row before it is added: 29.97 x 3 s is 89.91, so
  // 89, and twice that is 178. Cutting the total once would give 179.
  EXPECT_EQ(CTimecode(f.Start(4), 1).GetFrames(), s2 + 178);
  EXPECT_EQ(f.Start(5), CTimecode(300, 1).GetText()) << "the row after the range is untouched";
  // A rate of zero, Cancel, and a first row without a start change nothing.
  const auto before = f.Rows();
  f.ehost.speed = [](int& wpm) {
    wpm = 0;
    return true;
  };
  f.grid.SetReadingSpeed();
  f.ehost.speed = [](int&) { return false; };
  f.grid.SetReadingSpeed();
  f.doc.SetStartTimeText(9, "");
  f.grid.SelectRows(9, 10);
  f.grid.SetReadingSpeed();
  EXPECT_EQ(f.ehost.boxes.back(), "No start time has been entered for first row in the selected range.");
  f.doc.SetStartTimeText(9, "");
  EXPECT_EQ(f.Rows(), before);
}

// Row 1 lasts 5 s against a limit of 3 s, so a blank start is due at 00:00:03:00. If the next row
// has text, a blank row is inserted and B keeps its 5 s; if it is blank already, its start moves
// from 5 s to 3 s. B then lasts exactly 3 s up to C, which is within the limit and adds no row.
TEST(GridWordTiming, LimitDurationsInsertsOrMovesTheBlankRow) {
  struct Case {
    const char* name;
    const char* second;  // text of row 2 (at 00:00:05:00)
    int rowsAdded;
  } cases[] = {{"text after: a blank row is inserted", "B", 1}, {"blank after: it moves", "", 0}};
  for (const Case& c : cases) {
    EditFixture f;
    SetRows(f, {{"A", "00:00:00:00"}, {c.second, "00:00:05:00"}, {"C", "00:00:08:00"}, {"D", "00:00:20:00"}});
    const int rows = f.doc.GetRowCount();
    f.grid.SelectRows(1, 2);
    f.cfg.m_DurationLimit = 25;
    f.ehost.limit = [](int& s) {
      s = 3;
      return true;
    };
    f.ExpectOneUndoStep([&] { f.grid.LimitDurations(); });
    EXPECT_EQ(f.ehost.nLastLimitShown, 10) << c.name << ": the limit is offered within 1..10";
    // The accepted value replaces the stored 25, so the next use of the command offers 3.
    EXPECT_EQ(f.cfg.m_DurationLimit, 3);
    EXPECT_EQ(f.doc.GetRowCount(), rows + c.rowsAdded) << c.name;
    EXPECT_EQ(f.Start(2), "00:00:03:00") << c.name;
    EXPECT_EQ(f.Plain(2), "") << c.name;
    if (c.rowsAdded) {
      EXPECT_EQ(f.Plain(3), "B");
      EXPECT_EQ(f.Start(3), "00:00:05:00");
    }
    // C (8 s to 20 s) lies outside the selected range.
    EXPECT_EQ(f.Start(3 + c.rowsAdded), "00:00:08:00") << c.name;
    EXPECT_EQ(f.doc.GetRowCount(), rows + c.rowsAdded);
  }
  // One selected row runs to the end of the program; Cancel changes nothing.
  EditFixture g;
  SetRows(g, {{"A", "00:00:00:00"}, {"B", "00:00:05:00"}, {"C", "00:00:20:00"}, {"", "00:00:30:00"}});
  const auto before = g.Rows();
  g.grid.SelectRows(1, 1);
  g.ehost.limit = [](int&) { return false; };
  g.grid.LimitDurations();
  EXPECT_EQ(g.Rows(), before);
  g.ehost.limit = [](int& s) { return s = 3, true; };
  g.ExpectOneUndoStep([&] { g.grid.LimitDurations(); });
  // A runs 5 s, B 15 s and C 10 s, all over the limit, so a blank start stands 3 s after each: at
  // 3, 8 and 23 s. The captions themselves stay at 0, 5 and 20 s.
  const char* want[] = {"00:00:00:00", "00:00:03:00", "00:00:05:00", "00:00:08:00", "00:00:20:00", "00:00:23:00"};
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(g.Start(r), want[r - 1]) << r;
}

// ---- Final check ----------------------------------------------------------------------------------------

namespace {
// The questions of a check, each cut to its first line.
std::vector<std::string> FirstLines(const std::vector<std::string>& boxes) {
  std::vector<std::string> v;
  // A text without a line feed is kept whole, because find then returns npos and substr takes
  // everything up to the end.
  for (const std::string& b : boxes) v.push_back(b.substr(0, b.find('\n')));
  return v;
}
}  // namespace

// Each row of the table carries at most one planted fault, and Yes to every question lets the
// check repair what it can and go on. The expected list gives the questions in row order, so a
// change in the order of the checks shows up here too.
TEST(GridFinalCheck, FindsEachFaultAndFixesTheMissingStart) {
  EditFixture f;
  SetRows(f, {{"One", "00:00:10:00"},
              {"Two", "00:00:14:00"},
              {"Three", ""},             // missing start
              {"Four", "00:00:22:00"},
              {"Five", "00:00:20:00"},   // earlier than the row before
              {"A line far longer than twenty", "00:00:26:00"},
              {"Braces {here}", "00:00:30:00"},
              {"a b c d e f g h i", "00:00:34:00"},
              {"End", "00:00:35:00"},
              {"", "00:00:40:00"}});
  f.cfg.m_VerifyDBMaxChars = 20;
  f.ehost.answer = ReportAnswer::Yes;
  const auto before = f.Rows();
  EXPECT_TRUE(FinalCheckRange(f.grid, 1, 10));
  // The estimate (where the previous caption's sending ended) leaves a pop-on caption no time to be sent,
  // so the increase is offered next; so it is for the caption that starts before the one above it.
  const std::vector<std::string> want = {
      "A row with no Start Time was found.",
      "The caption for row 3 does not have",
      "An invalid Stop Time was found.",
      "The caption for row 5 does not have",
      "The number of characters/line exceeds the amount specified.",
      "An invalid caption character was found in the text block.",
  };
  EXPECT_EQ(FirstLines(f.ehost.boxes), want) << "the reading speed (bit 2) is off by default";
  ASSERT_EQ(f.ehost.boxes.size(), want.size());
  EXPECT_NE(f.ehost.boxes[0].find("Row#: 3\n\nFinal check cannot continue"), std::string::npos);
  EXPECT_NE(f.ehost.boxes[2].find("\n\nRow#: 5\n\n"), std::string::npos) << "reported at the following row";
  CTimecode prevStart(f.Start(2), 0), ss, se, ss3, se3;
  bool bEmpty = false;
  int pairs = 0;
  ASSERT_TRUE(f.grid.ComputeSendWindow(2, 2, prevStart, ss, se, bEmpty, pairs));
  EXPECT_GT(CTimecode(f.Start(3), 0).GetFrames(), se.GetFrames()) << "estimated, then moved later";
  ASSERT_TRUE(f.grid.ComputeSendWindow(3, 3, CTimecode(f.Start(3), 0), ss3, se3, bEmpty, pairs));
  // The repair does not remove the overlap with the previous caption's sending completely: 9
  // frames remain, one less than the 10 that are tolerated.
  EXPECT_EQ(se.GetFrames() - ss3.GetFrames(), 10 - 1) << "left within the tolerance";
  // The fixes of one check are one undo step.
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.Rows(), before);

  // With the reading speed on, the fast caption is reported; a stop ends the check at once.
  f.cfg.m_VerifyDBOpts = 0x7B | 4;
  f.ehost.boxes.clear();
  // The undo brought all the faults back, so the same six questions come first and are answered
  // Yes. The seventh is the reading speed of row 8, nine words in one second or 540 a minute, and
  // its No ends the check.
  f.ehost.answers = std::vector<ReportAnswer>(6, ReportAnswer::Yes);
  f.ehost.answers.push_back(ReportAnswer::No);
  EXPECT_FALSE(FinalCheckRange(f.grid, 1, 10));
  ASSERT_EQ(f.ehost.boxes.size(), 7u);
  EXPECT_EQ(FirstLines(f.ehost.boxes).back(), "The number of words per minute (WPM) exceeds the specified  amount.");
  EXPECT_EQ(f.grid.GetCurrentRow(), 8) << "a stop leaves the offending row current";
}

TEST(GridFinalCheck, SendOverlapOffersTheMissingFrames) {
  EditFixture f;
  SetRows(f, {{"First caption", "00:00:10:00"}, {"Second caption text", "00:00:20:00"}, {"", "00:00:30:00"}});
  // Place the second caption so that its send window overlaps the first one's by 15 frames.
  CTimecode a(f.Start(1), 0), b(f.Start(2), 0), ss, se, ss2, se2;
  bool bEmpty = false;
  int pairs = 0;
  ASSERT_TRUE(f.grid.ComputeSendWindow(1, 1, a, ss, se, bEmpty, pairs));
  ASSERT_TRUE(f.grid.ComputeSendWindow(2, 2, b, ss2, se2, bEmpty, pairs));
  // The lead is how long before its start a caption begins to be sent. Starting it at se - 15 +
  // lead puts the beginning of its sending 15 frames before the first caption's sending ends; this
  // relies on the lead staying the same when the row is moved.
  const int lead = b.GetFrames() - ss2.GetFrames();
  const CTimecode placed(se.GetFrames() - 15 + lead, 0);
  f.doc.SetStartTimeText(2, placed.GetText());
  f.grid.Param().ClearAll();
  // Declined: the continue question padded with line feeds; Yes to it goes on.
  f.ehost.answers = {ReportAnswer::No, ReportAnswer::Yes};
  EXPECT_TRUE(FinalCheckRange(f.grid, 1, 3));
  ASSERT_EQ(f.ehost.boxes.size(), 2u);
  // Of the 15 frames of overlap 9 may remain, so the offer is 15 - 9 = 6 and not the full 15.
  EXPECT_NE(f.ehost.boxes[0].find("Increase the time for row 2 by 6 frames and try again."), std::string::npos)
      << f.ehost.boxes[0];
  EXPECT_EQ(f.ehost.boxes[1], "Do you want to continue checking the database?" + std::string(8, '\n'));
  EXPECT_EQ(f.Start(2), placed.GetText());
  // Accepted: the caption starts 6 frames later, in one undo step.
  f.ehost.boxes.clear();
  f.ehost.answers = {ReportAnswer::Yes};
  f.ExpectOneUndoStep([&] { EXPECT_TRUE(FinalCheckRange(f.grid, 1, 3)); });
  EXPECT_EQ(f.Start(2), (placed + 6).GetText());
  // Within the tolerance nothing is reported.
  f.doc.SetStartTimeText(2, CTimecode(se.GetFrames() - 10 + lead, 0).GetText());
  f.ehost.boxes.clear();
  EXPECT_TRUE(FinalCheckRange(f.grid, 1, 3));
  // An overlap of exactly 10 frames still passes, so the tolerance includes its limit. This agrees
  // with the offer above, which leaves one frame less than that.
  EXPECT_TRUE(f.ehost.boxes.empty());
}

// The rows stand 90 frames apart, and rows 8, 9 and 12 hold a character the check objects to. The
// range starts at row 10, so the two before it must stay unreported although the check reads
// earlier captions for timing.
TEST(GridFinalCheck, EarlierCaptionsAreLookedAtButNotReported) {
  EditFixture f;
  std::vector<std::pair<std::string, std::string>> rows;
  for (int r = 1; r <= 20; ++r)
    rows.push_back({r == 8 || r == 9 || r == 12 ? "Bad | bar" : "Row", CTimecode(r * 90, 0).GetText()});
  SetRows(f, rows);
  f.cfg.m_VerifyDBOpts = 0x7B | 128;
  f.cfg.m_VerifyDBMinDuration = 60;
  f.ehost.answer = ReportAnswer::Yes;
  EXPECT_TRUE(FinalCheckRange(f.grid, 10, 20));
  ASSERT_EQ(f.ehost.boxes.size(), 1u) << "rows 8 and 9 lie before the range; row 20 has no next start";
  EXPECT_NE(f.ehost.boxes[0].find("Row#: 12"), std::string::npos);
  // The minimum duration applies once the durations are known: 90 frames pass, 30 do not.
  f.doc.SetStartTimeText(15, CTimecode(14 * 90 + 30, 0).GetText());
  f.ehost.boxes.clear();
  EXPECT_TRUE(FinalCheckRange(f.grid, 10, 20));
  EXPECT_EQ(FirstLines(f.ehost.boxes),
            (std::vector<std::string>{"An invalid caption character was found in the text block.",
                                      "The caption/subtitle duration is less than the specified minimum number of frames."}));
  ASSERT_EQ(f.ehost.boxes.size(), 2u);
  // Moving row 15 shortens the caption above it: row 14 now runs from 1260 to 1290, 30 frames, and
  // is the one reported, while row 15 itself grows to 150.
  EXPECT_NE(f.ehost.boxes[1].find("Row#: 14"), std::string::npos);
}

TEST(GridFinalCheck, CommandAsksForTheRowsAndOffersTheRest) {
  EditFixture f;
  SetRows(f, {{"A", "00:00:01:00"}, {"B", "00:00:03:00"}, {"C", "00:00:05:00"}, {"D", "00:00:07:00"}});
  while (f.doc.GetRowCount() > 4) f.doc.RemoveRows(5, 5);
  f.cfg.m_EnableVideoFileAutoShuttling = 1;
  f.ehost.checkRange = [&](int& first, int& last) {
    // The setting must still be on while the rows are being asked for; the line after the command
    // confirms that it ends up on as well.
    EXPECT_EQ(f.cfg.m_EnableVideoFileAutoShuttling, 1);
    first = 2;
    last = 3;
    return true;
  };
  f.ehost.answer = ReportAnswer::Yes;
  EXPECT_TRUE(f.grid.FinalCheck());
  // Rows 2 and 3 leave part of the program unchecked, so a question offers the rest and Yes
  // carries on to the final message. When the range 1 to 4 covers the four rows, that question is
  // left out.
  EXPECT_EQ(FirstLines(f.ehost.boxes),
            (std::vector<std::string>{"Final Check has completed checking the selected rows.",
                                      "Database has been verified successfully."}));
  EXPECT_EQ(f.cfg.m_EnableVideoFileAutoShuttling, 1) << "restored";
  f.ehost.boxes.clear();
  f.ehost.checkRange = [](int& first, int& last) { return first = 1, last = 4, true; };
  EXPECT_TRUE(f.grid.FinalCheck());
  EXPECT_EQ(f.ehost.boxes, std::vector<std::string>{"Database has been verified successfully."});
  f.ehost.boxes.clear();
  f.ehost.checkRange = [](int&, int&) { return false; };
  // A cancelled range dialog returns false with no message, so the caller can tell it from a
  // finished check.
  EXPECT_FALSE(f.grid.FinalCheck());
  EXPECT_TRUE(f.ehost.boxes.empty());
}

// ---- Row reformatting -----------------------------------------------------------------------------------

namespace {
// The plain texts of rows 1..n, line ends as "/".
std::vector<std::string> Texts(EditFixture& f, int n) {
  std::vector<std::string> v;
  for (int r = 1; r <= n; ++r) {
    std::string t = f.Plain(r);
    for (char& c : t)
      if (c == '\r' || c == '\n') c = '/';
    v.push_back(t);
  }
  return v;
}
}  // namespace

// The selected rows are read as one stream of words and cut into new rows. \"One. Two words\" and
// \"here. Three\" become three rows, because \"Two words here.\" crosses the old boundary and
// sentence ends start a row. In the filling case \"aaa bbb ccc\" has 11 characters and a fourth
// word would make 15, so the line breaks there; after two lines \"ggg\" starts the next row.
TEST(GridReformat, RecordsFromTheStreamOfWords) {
  struct Case {
    const char* name;
    int B, M, N;
    std::vector<std::string> rows;  // rows 1.. selected
    std::vector<std::string> want;  // rows 1.. afterwards
  } cases[] = {
      {"end of sentence starts a new row", 2, 26, 2, {"One. Two words", "here. Three"}, {"One.", "Two words here.", "Three"}},
      {"a title stays with its name", 2, 26, 2, {"mr. Smith went home. Next"}, {"mr. Smith went home.", "Next"}},
      {"all punctuation: the comma of the last line ends the record", 3, 20, 1,
       {"alpha beta, gamma delta epsilon"}, {"alpha beta,", "gamma delta epsilon"}},
      {"a long word is cut at the line's end", 4, 20, 2, {"abcdefghijklmnopqrstuvwxy"}, {"abcdefghijklmnopqrst/uvwxy"}},
      {"lines fill before records", 4, 12, 2, {"aaa bbb", "ccc ddd eee fff ggg"}, {"aaa bbb ccc/ddd eee fff", "ggg"}},
      {"never with square-up merges the rows", 8, 26, 2, {"one", "two"}, {"one two"}},
  };
  for (const Case& c : cases) {
    EditFixture f;
    std::vector<std::pair<std::string, std::string>> rows;
    for (const std::string& t : c.rows) rows.push_back({t, ""});
    // A timed row behind the selection shows that rewriting a different number of rows neither
    // takes in nor overwrites what follows.
    rows.push_back({"after", "00:00:30:00"});
    SetRows(f, rows);
    const int before = f.doc.GetRowCount();
    f.ehost.nReformatB = c.B, f.ehost.nReformatM = c.M, f.ehost.nReformatN = c.N;
    f.grid.SelectRows(1, static_cast<int>(c.rows.size()));
    f.ExpectOneUndoStep([&] { EXPECT_TRUE(f.grid.ReformatRows()) << c.name; });
    std::vector<std::string> want = c.want;
    want.push_back("after");
    EXPECT_EQ(Texts(f, static_cast<int>(want.size())), want) << c.name;
    // The selected rows are replaced by the new ones, so the total shifts by the difference: two
    // rows that become three add one, two that become one remove one.
    EXPECT_EQ(f.doc.GetRowCount(), before - static_cast<int>(c.rows.size()) + static_cast<int>(c.want.size()))
        << c.name;
    // The accepted choice is kept in the document.
    EXPECT_EQ(f.doc.m_nReformatBreakOptions, c.B);
  }
}

TEST(GridReformat, NeverRewrapsEachRowAndStartTimesFollowTheWords) {
  EditFixture f;
  SetRows(f, {{"aaaa bbbb cccc dddd eeee ffff gggg hhhh", "00:00:10:00"}, {"x", "00:00:20:00"}});
  const int rows = f.doc.GetRowCount();
  // With 0 the row boundaries stay as they are and just the lines inside a row are broken again,
  // which is why the row count must not change.
  f.ehost.nReformatB = 0;
  f.grid.SelectRows(1, 1);
  f.ExpectOneUndoStep([&] { EXPECT_TRUE(f.grid.ReformatRows()); });
  EXPECT_EQ(f.doc.GetRowCount(), rows);
  const std::string t = Texts(f, 1)[0];
  // The text has 39 characters and no break of its own, so the first slash must come from the
  // rewrap, at index 32 or before.
  ASSERT_NE(t.find('/'), std::string::npos) << t;
  EXPECT_LE(t.find('/'), 32u);
  // Cancel changes nothing.
  f.ehost.bReformatOk = false;
  const auto before = f.Rows();
  EXPECT_FALSE(f.grid.ReformatRows());
  EXPECT_EQ(f.Rows(), before);

  // The record holding a former row's first word takes that row's start time.
  EditFixture g;
  SetRows(g, {{"aaaa bbbb cccc", "00:00:10:00"}, {"dddd eeee", "00:00:20:00"}, {"end", "00:00:30:00"}});
  g.ehost.nReformatB = 4, g.ehost.nReformatM = 12, g.ehost.nReformatN = 1;
  g.grid.SelectRows(1, 2);
  g.ExpectOneUndoStep([&] { EXPECT_TRUE(g.grid.ReformatRows()); });
  // \"aaaa bbbb\" has 9 characters and a third word would make 14, more than fits, so cccc moves
  // on and joins dddd from the second row. eeee was not the first word of a former row, so its new
  // row has no start to take over.
  EXPECT_EQ(Texts(g, 4), (std::vector<std::string>{"aaaa bbbb", "cccc dddd", "eeee", "end"}));
  EXPECT_EQ(g.Start(1), "00:00:10:00");
  EXPECT_EQ(g.Start(2), "00:00:20:00") << "holds dddd, the first word of the former second row";
  EXPECT_EQ(g.Start(3), "");
  EXPECT_EQ(g.Start(4), "00:00:30:00");
  // The last two rows of the program, one word each, become one row.
  EditFixture h;
  // The selection ends on the program's last row, so the replacement has to work with no row after
  // it. Neither row has a start, and the two words fit one line.
  SetRows(h, {{"first", "00:00:01:00"}, {"one", ""}, {"two", ""}});
  while (h.doc.GetRowCount() > 3) h.doc.RemoveRows(4, 4);
  h.ehost.nReformatB = 4;
  h.grid.SelectRows(2, 3);
  h.ExpectOneUndoStep([&] { EXPECT_TRUE(h.grid.ReformatRows()); });
  EXPECT_EQ(h.doc.GetRowCount(), 2);
  EXPECT_EQ(Texts(h, 2), (std::vector<std::string>{"first", "one two"}));
}
