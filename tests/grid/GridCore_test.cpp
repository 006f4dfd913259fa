// The caption grid core without painting: cell read and store per column with undo, the per-program undo
// lists, row operations, the clipboard block and text paste, keys, context menus, the display colours, the
// timing check with its colours, find and replace, and the error settings file.
#include <gtest/gtest.h>

#include <cstring>

#include "document/CVChipTriggerList.h"
#include "grid/ErrorSettingsFile.h"
#include "grid/GridColors.h"
#include "grid/GridDialogs.h"
#include "grid/GridRichText.h"
#include "platform/ByteIO.h"
#include "platform/CArchive.h"
#include "GridTestUtil.h"

namespace {

// Builds a clipboard block by hand: three header numbers (rows, columns and F), then whatever the
// body writes. The header is not checked against the body, which lets the tests make blocks that
// promise more than they hold.
std::string BlockOf(int32_t R, int32_t K, int32_t F, const std::function<void(CArchive&)>& body) {
  CByteSink s;
  CArchive ar(s);
  ar.WriteLong(R);
  ar.WriteLong(K);
  ar.WriteLong(F);
  body(ar);
  return s.Bytes();
}

}  // namespace

// ---- Cell read ------------------------------------------------------------------------------------------

TEST(GridCells, ReadShowsEachColumnAsTheGridDoes) {
  // The fixture's rows start two seconds apart, row 1 at 00:00:02:00, and rows 9 and 10 have no
  // start until they are given one here.
  GridFixture f;
  CQuilloDoc& d = f.doc;
  d.SetStartTimeText(9, "00:00:30:00");
  // From 00:00:30:00 to 01:30:00:00 is 1:29:30, too long for minutes, seconds and frames, so the
  // duration is shown as its highest value, 59:59:29.
  d.SetStartTimeText(10, "01:30:00:00");  // row 9 lasts more than an hour
  d.SetHorzPos(2, 0.0f);
  d.SetVertPos(2, 0.0f);
  d.SetJustify(2, 1);
  d.SetJustify(3, 4);
  d.SetHorzPos(3, -2.0f);
  d.SetDisplayMode(2, 2);
  d.SetDisplayMode(3, 11);
  d.SetCodiFont(4, 3);
  d.SetRowNotes(5, u"check spelling");
  d.SetBackground(6, 1);
  // Written straight into the row, past the document's setter, to get a value out of range into
  // it.
  d.GetRow(1)->m_nDisplayMode = 40;  // out of range reads as pop-on
  // The stop time is not stored: it is the start of the next row, so row 1 stops at 00:00:04:00
  // and the last row shows neither stop nor duration. Positions 0 and -2 show as the two edges.
  // Row 0 is the header and gives the column title.
  struct Case {
    int row, col;
    const char* text;
  } cases[] = {
      {1, COL_START, "00:00:02:00"}, {1, COL_STOP, "00:00:04:00"}, {1, COL_DURATION, "00:02:00"},
      {9, COL_DURATION, "59:59:29"},  {10, COL_STOP, ""},          {10, COL_DURATION, ""},
      {2, COL_HPOS, "L"},             {2, COL_VPOS, "T"},          {2, COL_JUSTIFY, "L"},
      {3, COL_JUSTIFY, "R"},          {3, COL_HPOS, "R"},          {1, COL_VPOS, "B"},
      {1, COL_JUSTIFY, "C"},          {2, COL_DISPLAY, "Roll-Up 2"}, {3, COL_DISPLAY, "Mode 11"},
      {1, COL_DISPLAY, "Pop-On"},     {5, COL_NOTES, "check spelling"}, {4, COL_FONT, "Font 3"},
      {6, COL_BACKGROUND, "Black Box"}, {7, COL_BACKGROUND, "Normal"}, {1, COL_BGCOLOR, ""},
      {1, COL_TEXT, "Caption row 1"}, {10, COL_TEXT, ""},          {0, COL_TEXT, "Caption/Subtitle"},
  };
  for (const Case& c : cases) EXPECT_EQ(f.Cell(c.row, c.col), c.text) << "row " << c.row << " col " << c.col;
  // Words per minute of a two-second caption of three words: 90 (the document counts).
  EXPECT_EQ(f.Cell(1, COL_WPM), std::to_string(d.CalcWordsPerMinute(1, 2)));
  // The last row has neither text nor a duration, and its speed must read 0 and not fail on the
  // missing time.
  EXPECT_EQ(f.Cell(10, COL_WPM), "0");
  // The own font is red, the default font near-white.
  GridCell own, def;
  f.grid.ReadCell(4, COL_FONT, own);
  f.grid.ReadCell(5, COL_FONT, def);
  EXPECT_TRUE(own.bHasTextColor);
  // Colours are stored with red in the lowest byte, so 0x0000FF is red.
  EXPECT_EQ(own.crText, 0x0000FFu);
  // A cell in the default font still reports its near-white colour, but the flag says that the
  // colour is not one of its own.
  EXPECT_FALSE(def.bHasTextColor);
  EXPECT_EQ(def.crText, 0xFEFEFEu);
  EXPECT_EQ(def.crInterior, 0x141414u);
}

TEST(GridCells, StoringEachColumnWritesTheRowAndRecordsOneStep) {
  GridFixture f;
  // Stop and duration both end up in the start of row 2. Row 1 starts at 2 seconds, so a stop of
  // 00:00:05:00 and a duration of 03:00 give the same value there.
  struct Case {
    int col;
    const char* value;
    std::function<bool(const CQuilloDoc&)> check;
  } cases[] = {
      {COL_START, "00:00:03:00", [](const CQuilloDoc& d) { return d.GetRow(1)->m_strStartTime == "00:00:03:00"; }},
      {COL_STOP, "00:00:05:00", [](const CQuilloDoc& d) { return d.GetRow(2)->m_strStartTime == "00:00:05:00"; }},
      {COL_DURATION, "03:00", [](const CQuilloDoc& d) { return d.GetRow(2)->m_strStartTime == "00:00:05:00"; }},
      {COL_HPOS, "0.250000", [](const CQuilloDoc& d) { return d.GetRow(1)->m_fHorzPos == 0.25f; }},
      {COL_VPOS, "0.000000", [](const CQuilloDoc& d) { return d.GetRow(1)->m_fVertPos == 0.0f; }},
      {COL_JUSTIFY, "4", [](const CQuilloDoc& d) { return d.GetRow(1)->m_nJustify == 4; }},
      {COL_NOTES, "n\xc3\xa9", [](const CQuilloDoc& d) { return d.GetRow(1)->m_strNotes == u"n\u00e9"; }},
      {COL_DISPLAY, "3", [](const CQuilloDoc& d) { return d.GetRow(1)->m_nDisplayMode == 3; }},
      {COL_MODE_DATA, "x", [](const CQuilloDoc& d) { return d.GetRow(1)->m_strModeData == u"x"; }},
      {COL_FONT, "5", [](const CQuilloDoc& d) { return d.GetRow(1)->m_wCodiFont == 5; }},
      {COL_BACKGROUND, "2", [](const CQuilloDoc& d) { return d.GetRow(1)->m_dwBackground == 2; }},
      {COL_TEXT, "New text", [](const CQuilloDoc& d) { return RtfToPlainText(d.GetRow(1)->m_strText) == u"New text"; }},
  };
  for (const Case& c : cases) {
    // A new fixture for each column, so the single undo step counted below belongs to this store.
    GridFixture g;
    ASSERT_TRUE(g.grid.SetCellValue(1, c.col, c.value)) << c.col;
    EXPECT_TRUE(c.check(g.doc)) << "column " << c.col;
    EXPECT_EQ(g.UndoCount(), 1u) << c.col;
    // The same value again records nothing.
    GridCell cell;
    // GetStoreValue gives the text that SetCellValue takes, so writing it back must be seen as no
    // change. Empty values are skipped, and so are stop and duration, which belong to the next
    // row.
    const std::string again = g.grid.GetStoreValue(1, c.col);
    if (!again.empty() && c.col != COL_STOP && c.col != COL_DURATION) {
      ASSERT_TRUE(g.grid.SetCellValue(1, c.col, again));
      EXPECT_EQ(g.UndoCount(), 1u) << "same value, column " << c.col;
    }
    EXPECT_TRUE(g.grid.Undo());
    EXPECT_TRUE(g.grid.CanRedo());
  }
  (void)f;
}

TEST(GridCells, StopCellOfTheLastRowStoresNothingAndOfAThreeRowCaptionMovesTheNextStart) {
  GridFixture f(10);
  const std::string before = f.doc.GetRow(10)->m_strStartTime;
  // The last row has no next row whose start could hold the stop time, so the value is dropped and
  // the row keeps its own start.
  f.grid.SetCellValue(10, COL_STOP, "00:01:00:00");
  EXPECT_EQ(f.doc.GetRow(10)->m_strStartTime, before);
  // Rows 3 to 5 one caption (same start).
  f.doc.SetStartTimeText(4, f.doc.GetRow(3)->m_strStartTime);
  // Rows with the same start form one caption. Its stop time must therefore go to row 6, the first
  // row after the group, and not to row 4, which would tear the caption apart.
  f.doc.SetStartTimeText(5, f.doc.GetRow(3)->m_strStartTime);
  f.grid.SetCellValue(3, COL_STOP, "00:00:19:00");
  EXPECT_EQ(f.doc.GetRow(6)->m_strStartTime, "00:00:19:00");
  EXPECT_NE(f.doc.GetRow(4)->m_strStartTime, "00:00:19:00");
}

TEST(GridCells, VChipValueSlotsStoreThroughTheTriggerAndUndo) {
  GridFixture f;
  // These two slots are addressed like columns, but their values are kept in a trigger that the
  // row refers to by its id. After the stores the row must have an id other than 0.
  ASSERT_TRUE(f.grid.SetCellValue(2, VALUE_VCHIP_SYSTEM, "1"));
  ASSERT_TRUE(f.grid.SetCellValue(2, VALUE_VCHIP_TV, "5"));
  uint16_t id = 0;
  ASSERT_TRUE(f.doc.GetVChipTrigger(2, id));
  ASSERT_NE(id, 0);
  EXPECT_EQ(f.grid.GetStoreValue(2, VALUE_VCHIP_TV), "5");
  EXPECT_FALSE(f.Cell(2, COL_VCHIP).empty());
  // Each store is a step of its own, so one undo takes back the TV value set last.
  EXPECT_TRUE(f.grid.Undo());
  EXPECT_NE(f.grid.GetStoreValue(2, VALUE_VCHIP_TV), "5");
}

// ---- Undo and redo --------------------------------------------------------------------------------------

TEST(GridUndo, TheListKeeps250StepsPerProgramAndProgramsStayApart) {
  GridFixture f;
  // One edit more than the list holds. The oldest step is dropped, so after 250 undos the note
  // reads "edit 0", the result of the dropped step, and not the empty text from before it.
  for (int i = 0; i < 251; ++i) f.grid.SetCellValue(1, COL_NOTES, "edit " + std::to_string(i));
  EXPECT_EQ(f.UndoCount(), 250u);
  int undone = 0;
  while (f.grid.Undo()) ++undone;
  EXPECT_EQ(undone, 250);
  EXPECT_EQ(f.doc.GetRow(1)->m_strNotes, u"edit 0");  // the first edit fell off the list
  EXPECT_FALSE(f.grid.Undo());

  // Program B has its own list; undo there never touches program A.
  f.grid.SetCellValue(2, COL_NOTES, "in A");
  f.doc.SetCurrentProgram(1);
  // The test announces the switch itself after changing the program, so that the grid takes up the
  // undo list of the new one.
  f.doc.NotifyChange({DocumentChange::Kind::ProgramSwitched, 1});
  EXPECT_FALSE(f.grid.CanUndo());
  // Rows inserted directly in the document leave no undo step, which is why a single undo empties
  // this list below.
  f.doc.InsertRows(1, 3);
  f.grid.SetCellValue(2, COL_NOTES, "in B");
  EXPECT_TRUE(f.grid.Undo());
  EXPECT_FALSE(f.grid.Undo());
  f.doc.SetCurrentProgram(0);
  f.doc.NotifyChange({DocumentChange::Kind::ProgramSwitched, 0});
  EXPECT_EQ(f.doc.GetRow(2)->m_strNotes, u"in A");
  // The list of the first program is still there after the work in the other one, with the note as
  // its last step.
  EXPECT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.doc.GetRow(2)->m_strNotes, u"");
}

TEST(GridUndo, RowOperationsAndRippleUndoInOneStepAndRedoTheSameRows) {
  GridFixture f;
  const int before = f.doc.GetRowCount();
  // Three inserted rows go in one step; redo puts the same row objects back.
  f.grid.SelectRows(2, 4);
  f.grid.InsertRows();
  EXPECT_EQ(f.doc.GetRowCount(), before + 3);
  // Keeps the address and not a copy: undo must set the row object aside and redo must put the
  // same one back, so that other steps that refer to it still fit.
  const CGridRow* inserted = f.doc.GetRow(3);
  EXPECT_EQ(f.UndoCount(), 1u);
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.doc.GetRowCount(), before);
  EXPECT_EQ(f.Plain(2), "Caption row 2");
  ASSERT_TRUE(f.grid.Redo());
  EXPECT_EQ(f.doc.GetRowCount(), before + 3);
  EXPECT_EQ(f.doc.GetRow(3), inserted);
  ASSERT_TRUE(f.grid.Undo());

  // A deleted row comes back as the same object with all its fields.
  f.doc.SetRowNotes(3, u"keep me");
  const CGridRow* row3 = f.doc.GetRow(3);
  // A copy by value, so that the fields are compared with their state before the deletion and not
  // with the object itself.
  const CGridRow copy = *row3;
  // With nothing selected, DeleteRows takes the row of the current cell.
  f.grid.ClearSelection();
  f.grid.MoveCurrentCell(3, COL_TEXT);
  f.grid.DeleteRows(true, true);
  EXPECT_EQ(f.Plain(3), "Caption row 4");
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.doc.GetRow(3), row3);
  EXPECT_EQ(*f.doc.GetRow(3), copy);
  ASSERT_TRUE(f.grid.Redo());
  EXPECT_EQ(f.Plain(3), "Caption row 4");
  ASSERT_TRUE(f.grid.Undo());

  // Deleting rows 3, 5 and 7 removes those rows.
  f.grid.SelectRows(3, 3);
  f.grid.SelectRows(5, 5, true);
  f.grid.SelectRows(7, 7, true);
  // The row numbers are those from before the deletion. Removing 3 first and then the row now
  // numbered 5 would hit the old row 6; the three checks below make sure that 4, 6 and 8 move
  // together.
  f.grid.DeleteRows(true, true);
  EXPECT_EQ(f.Plain(3), "Caption row 4");
  EXPECT_EQ(f.Plain(4), "Caption row 6");
  EXPECT_EQ(f.Plain(5), "Caption row 8");
  ASSERT_TRUE(f.grid.Undo());
  for (int r = 1; r <= 8; ++r) EXPECT_EQ(f.Plain(r), "Caption row " + std::to_string(r));

  // A recorded ripple undoes in one step.
  auto ripple = std::make_unique<CGXRippleCmd>();
  for (int r = 1; r <= 8; ++r) {
    ripple->m_rows.push_back(r);
    ripple->m_oldStarts.push_back(f.doc.GetRow(r)->m_strStartTime);
    ripple->m_newStarts.push_back(CTimecode(r * 60 + 30, 1).GetText());
  }
  const std::string old1 = f.doc.GetRow(1)->m_strStartTime;
  // Running the command with kCmdDo both applies it and puts it on the undo list, where the Undo
  // below finds it.
  ASSERT_TRUE(ripple->Execute(f.grid, kCmdDo));
  EXPECT_EQ(f.doc.GetRow(1)->m_strStartTime, CTimecode(90, 1).GetText());
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.doc.GetRow(1)->m_strStartTime, old1);
  ASSERT_TRUE(f.grid.Redo());
  EXPECT_EQ(f.doc.GetRow(8)->m_strStartTime, CTimecode(8 * 60 + 30, 1).GetText());
}

TEST(GridUndo, DeletingEveryRowLeavesOneEmptyRowAndUndoRestoresThem) {
  GridFixture f;
  f.grid.SelectRows(1, f.doc.GetRowCount());
  f.grid.DeleteRows(true, true);
  // A program keeps at least one row, so deleting all ten leaves an empty one to edit in.
  EXPECT_EQ(f.doc.GetRowCount(), 1);
  EXPECT_EQ(f.Plain(1), "");
  // Undoes until the list is empty, so the test does not depend on how many steps the deletion
  // takes.
  while (f.grid.Undo()) {
  }
  EXPECT_EQ(f.doc.GetRowCount(), 10);
  EXPECT_EQ(f.Plain(8), "Caption row 8");
}

TEST(GridUndo, ATypedTextRestoresTextAndCaret) {
  GridFixture f;
  f.grid.MoveCurrentCell(1, COL_TEXT);
  // The editor opens on the current cell, so the move has to come first.
  ASSERT_TRUE(f.grid.ActivateEditor(0));
  std::string v1 = "Hello", v2 = "Hello there";
  // The two numbers are the selection after the change; equal numbers mean a caret, here at the
  // end of the 5 and then the 11 characters. Each call becomes an undo step of its own, and undo
  // brings back the caret of the text it restores with the editor still open.
  f.grid.OnEditorChanged(v1, 5, 5);
  f.grid.OnEditorChanged(v2, 11, 11);
  EXPECT_EQ(f.Plain(1), "Hello there");
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.Plain(1), "Hello");
  EXPECT_TRUE(f.grid.GetEditor().bActive);
  EXPECT_EQ(f.grid.GetEditor().nSelStart, 5);
  ASSERT_TRUE(f.grid.Redo());
  EXPECT_EQ(f.Plain(1), "Hello there");
  EXPECT_EQ(f.grid.GetEditor().nSelStart, 11);
}

TEST(GridUndo, AFailingStepOfABlockChangesNothing) {
  GridFixture f;
  // The two stores between BeginTrans and CommitTrans become one block that undo takes back as a
  // whole or not at all.
  f.grid.BeginTrans("two");
  f.grid.SetCellValue(1, COL_NOTES, "a");
  f.grid.SetCellValue(2, COL_NOTES, "b");
  f.grid.CommitTrans();
  // The rows the block names are gone: the second step cannot run, so the first is taken back.
  f.doc.RemoveRows(1, 1);
  // The old row 2 is row 1 now. With the other rows removed below, the block's store in row 1 can
  // still be undone, but row 2 no longer exists.
  f.doc.GetRow(1)->m_strNotes = u"b";
  const int count = f.doc.GetRowCount();
  f.doc.RemoveRows(2, count);
  EXPECT_FALSE(f.grid.Undo());
  EXPECT_EQ(f.doc.GetRow(1)->m_strNotes, u"b");
  // A failed undo leaves the block on the list.
  EXPECT_TRUE(f.grid.CanUndo());
}

// ---- Clipboard ------------------------------------------------------------------------------------------

TEST(GridClipboard, CopyWritesTheBlockLayout) {
  GridFixture f;
  f.grid.SelectRange({2, 1, 4, 1});
  // The second range is added to the first, so two separate columns, start and text, are copied
  // for the same three rows.
  f.grid.SelectRange({2, 25, 4, 25}, true);
  ASSERT_TRUE(f.grid.Copy());
  const std::string& b = f.clip.items[kGridClipboardMime];
  CByteSource src(b);
  CArchive ar(src);
  int32_t R, K, F;
  // The block begins with the number of rows, the number of columns and F. For each row follow its
  // number and then, per column, the column number and the value as a string.
  ASSERT_TRUE(ar.ReadLong(R) && ar.ReadLong(K) && ar.ReadLong(F));
  EXPECT_EQ(R, 3);
  EXPECT_EQ(K, 2);
  EXPECT_EQ(F, 1);
  for (int r = 2; r <= 4; ++r) {
    int32_t row, c1, c2;
    std::u16string start, text;
    ASSERT_TRUE(ar.ReadLong(row) && ar.ReadLong(c1) && ar.ReadStringW(start) && ar.ReadLong(c2) && ar.ReadStringW(text));
    // The rows carry their numbers in the source program, not numbers counted from the start of
    // the block.
    EXPECT_EQ(row, r);
    EXPECT_EQ(c1, COL_START);
    EXPECT_EQ(c2, COL_TEXT);
    EXPECT_EQ(Utf16ToUtf8(start), f.doc.GetRow(r)->m_strStartTime);
    // The stored text is RTF in single bytes, widened to 16 bits for the block, so it must come
    // back the same when narrowed.
    EXPECT_EQ(Utf16ToLatin1(text), f.doc.GetRow(r)->m_strText);
  }
  // Nothing may follow the last value.
  EXPECT_EQ(ar.Remaining(), 0u);
  // Plain text and RTF are put on the clipboard next to the grid's own format, for programs that
  // do not know it.
  EXPECT_NE(f.clip.items[kMimeText].find("Caption row 3"), std::string::npos);
  EXPECT_TRUE(f.clip.HasFormat(kMimeRtf));

  // Column 0 is never counted; F is 1 when the selection starts there.
  f.grid.SelectRows(1, 1);
  ASSERT_TRUE(f.grid.Copy());
  CByteSource s2(f.clip.items[kGridClipboardMime]);
  CArchive a2(s2);
  ASSERT_TRUE(a2.ReadLong(R) && a2.ReadLong(K) && a2.ReadLong(F));
  EXPECT_EQ(R, 1);
  // A whole row has columns 0 to 28; without the row header that makes 28.
  EXPECT_EQ(K, 28);
  EXPECT_EQ(F, 1);
}

TEST(GridClipboard, WholeRowsPasteIntoAnotherProgramAndUndoInOneStep) {
  GridFixture f;
  f.doc.SetRowNotes(3, u"note three");
  f.grid.SelectRows(2, 3);
  ASSERT_TRUE(f.grid.Copy());
  f.doc.SetCurrentProgram(2);
  f.doc.NotifyChange({DocumentChange::Kind::ProgramSwitched, 2});
  ASSERT_EQ(f.doc.GetRowCount(), 10);
  f.grid.MoveCurrentCell(1, COL_TEXT);
  ASSERT_TRUE(f.grid.Paste());
  // Whole rows are inserted before the current row instead of overwriting it, so the ten rows
  // become twelve.
  EXPECT_EQ(f.doc.GetRowCount(), 12);
  EXPECT_EQ(f.Plain(1), "Caption row 2");
  EXPECT_EQ(f.Plain(2), "Caption row 3");
  EXPECT_EQ(f.doc.GetRow(2)->m_strNotes, u"note three");
  // Compared with the first program's row, which shows that the times came over with the text.
  EXPECT_EQ(f.doc.GetRow(1)->m_strStartTime, f.doc.GetProgram(0)->GetRow(2)->m_strStartTime);
  EXPECT_EQ(f.UndoCount(), 1u);
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.doc.GetRowCount(), 10);
  EXPECT_EQ(f.Plain(1), "");
  // Two selected whole rows take a block of five: three inserted, two overwritten.
  f.doc.SetCurrentProgram(0);
  f.doc.NotifyChange({DocumentChange::Kind::ProgramSwitched, 0});
  f.grid.SelectRows(1, 5);
  ASSERT_TRUE(f.grid.Copy());
  f.grid.SelectRows(9, 10);
  ASSERT_TRUE(f.grid.Paste());
  // Five rows on a target of two make three new ones: 10 + 3 = 13, with the block in rows 9 to 13.
  EXPECT_EQ(f.doc.GetRowCount(), 13);
  EXPECT_EQ(f.Plain(9), "Caption row 1");
  EXPECT_EQ(f.Plain(13), "Caption row 5");
}

TEST(GridClipboard, MismatchedTargetsAreRefusedWithTheShapeMessage) {
  GridFixture f;
  // One row, three columns.
  f.grid.SelectRange({2, 5, 2, 7});
  ASSERT_TRUE(f.grid.Copy());
  const std::string shape = "The Paste command failed because the copy and paste areas are different shapes.";
  f.grid.SelectRange({4, 5, 6, 7});  // 3 x 3
  // Paste returns true here although it refuses the block: the shape message has already been
  // shown. The check for several areas at the end of this test gives false instead.
  ASSERT_TRUE(f.grid.Paste());
  ASSERT_EQ(f.host.boxes.size(), 1u);
  EXPECT_EQ(f.host.boxes[0], shape);
  f.grid.ClearSelection();
  // With one target cell the block keeps its own columns, so the cell must stand in the block's
  // first column. That is the horizontal position here, and this cell is not in it.
  f.grid.MoveCurrentCell(6, COL_JUSTIFY);  // first column differs
  ASSERT_TRUE(f.grid.Paste());
  ASSERT_EQ(f.host.boxes.size(), 2u);
  EXPECT_EQ(f.host.boxes[1], shape);
  // A single cell on the block's first column takes the values at their own columns.
  f.doc.SetJustify(2, 4);
  f.grid.SelectRange({2, 5, 2, 7});
  ASSERT_TRUE(f.grid.Copy());
  f.grid.ClearSelection();
  f.grid.MoveCurrentCell(6, COL_HPOS);
  ASSERT_TRUE(f.grid.Paste());
  EXPECT_EQ(f.host.boxes.size(), 2u);
  EXPECT_EQ(f.doc.GetRow(6)->m_nJustify, 4);
  // Two areas at once cannot take a paste.
  f.grid.SelectRange({1, 5, 1, 5});
  f.grid.SelectRange({3, 5, 3, 5}, true);
  EXPECT_FALSE(f.grid.Paste());
  EXPECT_EQ(f.host.boxes.back(), "Pasting is not possible for multi-area selections.");
}

TEST(GridClipboard, BadBlocksAreRefusedAndChangeNothing) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // A correct block with one note. The truncated cases are cut from it, and it is pasted unchanged
  // at the end.
  const std::string good = BlockOf(1, 1, 8, [](CArchive& ar) {
    ar.WriteLong(1);
    ar.WriteLong(COL_NOTES);
    ar.WriteStringW(u"pasted");
  });
  // Each case breaks one rule: a cut of the data, a count that the data cannot fill, a column one
  // past the last (29), a string one character longer than 2^20, or a length with nothing behind
  // it. The counts come from outside, so they must be checked before they are used.
  std::vector<Case> cases = {
      {"truncated header", good.substr(0, 6)},
      {"truncated value", good.substr(0, good.size() - 3)},
      {"absurd row count", BlockOf(0x7FFFFFFF, 1, 8, [](CArchive&) {})},
      {"negative column count", BlockOf(1, -5, 8, [](CArchive&) {})},
      {"unknown column", BlockOf(1, 1, 8, [](CArchive& ar) {
         ar.WriteLong(1);
         ar.WriteLong(29);
         ar.WriteStringW(u"x");
       })},
      {"over-long string", BlockOf(1, 1, 8, [](CArchive& ar) {
         ar.WriteLong(1);
         ar.WriteLong(COL_NOTES);
         ar.WriteStringW(std::u16string((1u << 20) + 1, u'a'));
       })},
      {"string length beyond the data", BlockOf(1, 1, 8, [](CArchive& ar) {
         ar.WriteLong(1);
         ar.WriteLong(COL_NOTES);
         // The start of a string written by hand: 0xFF with 0xFFFE marks 16-bit characters, and
         // 0xFF with 0xFFFF says that the length follows in 32 bits. That length is huge and no
         // characters come after it.
         ar.WriteByte(0xFF);
         ar.WriteWord(0xFFFE);
         ar.WriteByte(0xFF);
         ar.WriteWord(0xFFFF);
         ar.WriteDWord(0x7FFFFFF0);
       })},
  };
  for (const Case& c : cases) {
    GridFixture f;
    const CQuilloDoc before = f.doc;
    // The clipboard holds the grid format alone, so there is no plain text that Paste could take
    // in its place.
    f.clip.items = {{kGridClipboardMime, c.bytes}};
    f.grid.MoveCurrentCell(1, COL_NOTES);
    f.grid.Paste();
    ASSERT_EQ(f.host.boxes.size(), 1u) << c.name;
    EXPECT_NE(f.host.boxes[0].find("The Paste command failed"), std::string::npos) << c.name;
    EXPECT_EQ(f.doc.GetRowCount(), before.GetRowCount()) << c.name;
    EXPECT_EQ(*f.doc.GetRow(1), *before.GetRow(1)) << c.name;
    // A refused block must not leave an empty undo step either.
    EXPECT_FALSE(f.grid.CanUndo()) << c.name;
  }
  // The counterpart: the undamaged block pastes without a message, so the cases above fail because
  // of their damage and not because of the setup.
  GridFixture ok;
  ok.clip.items = {{kGridClipboardMime, good}};
  ok.grid.MoveCurrentCell(1, COL_NOTES);
  ok.grid.Paste();
  EXPECT_TRUE(ok.host.boxes.empty());
  EXPECT_EQ(ok.doc.GetRow(1)->m_strNotes, u"pasted");
}

TEST(GridClipboard, CutAndClear) {
  GridFixture f;
  f.grid.SelectRows(2, 3);
  // Cutting whole rows removes them instead of emptying them, so ten rows become eight and row 4
  // moves up to 2.
  ASSERT_TRUE(f.grid.Cut());
  EXPECT_EQ(f.Plain(2), "Caption row 4");
  EXPECT_EQ(f.doc.GetRowCount(), 8);
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.Plain(2), "Caption row 2");
  // Clearing resets positions to centre and bottom and the justification to centre; the stop cell clears
  // the next row's start.
  f.doc.SetVertPos(5, 0.0f);
  f.doc.SetJustify(5, 1);
  // The range begins at the stop column, so row 5 keeps its own start while row 6 loses the start
  // that is row 5's stop.
  f.grid.SelectRange({5, COL_STOP, 5, COL_TEXT});
  ASSERT_TRUE(f.grid.Clear());
  EXPECT_EQ(f.doc.GetRow(5)->m_fVertPos, -2.0f);
  EXPECT_EQ(f.doc.GetRow(5)->m_nJustify, 2);
  EXPECT_FALSE(f.doc.GetRow(5)->m_strStartTime.empty());
  EXPECT_EQ(f.doc.GetRow(6)->m_strStartTime, "");
  EXPECT_EQ(f.Plain(5), "");
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.Plain(5), "Caption row 5");
  EXPECT_EQ(f.doc.GetRow(5)->m_fVertPos, 0.0f);
  // The reverse case: clearing the start alone must leave the start of row 6, and with it the stop
  // of row 5, in place.
  f.grid.SelectRange({5, COL_START, 5, COL_START});
  ASSERT_TRUE(f.grid.Clear());
  EXPECT_EQ(f.doc.GetRow(5)->m_strStartTime, "");
  EXPECT_FALSE(f.doc.GetRow(6)->m_strStartTime.empty());
}

TEST(GridClipboard, TextPasteIsBrokenIntoRowsAndJoinsAtTheEnd) {
  GridFixture f;
  // Short text at the end of a caption: one space between.
  f.clip.items = {{kMimeText, "added"}};
  f.grid.MoveCurrentCell(1, COL_TEXT);
  // 13 is the length of "Caption row 1", so the caret stands after its last character. The short
  // text goes in without the paste options being asked for.
  f.grid.OnPasteText(13, 13);
  EXPECT_EQ(f.Plain(1), "Caption row 1 added");
  EXPECT_EQ(f.host.nPasteOptionCalls, 0);
  // Five lines ask for the paste options and become rows, the first into the current row.
  f.cfg.m_ImportOptions.BreakOptions = 4;
  f.cfg.m_ImportOptions.LinesPerCell = 2;
  f.cfg.m_ImportOptions.StripCRLF = 0;
  f.clip.items = {{kMimeText, "one\ntwo\nthree\nfour\nfive"}};
  f.grid.MoveCurrentCell(3, COL_TEXT);
  // 0 and -1 select the whole text, so the paste replaces it. With two lines per cell the five
  // lines give 2, 2 and 1: row 3 is overwritten, two rows are inserted, and the old row 4 becomes
  // row 6.
  f.grid.OnPasteText(0, -1);
  EXPECT_EQ(f.host.nPasteOptionCalls, 1);
  EXPECT_EQ(f.Plain(3), "one\rtwo");
  EXPECT_EQ(f.Plain(4), "three\rfour");
  EXPECT_EQ(f.Plain(5), "five");
  EXPECT_EQ(f.Plain(6), "Caption row 4");
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.Plain(3), "Caption row 3");
  EXPECT_EQ(f.Plain(4), "Caption row 4");
  // Cancel in the options changes nothing.
  f.host.bPasteOk = false;
  f.grid.OnPasteText(0, -1);
  EXPECT_EQ(f.Plain(3), "Caption row 3");
  // A held clipboard pastes nothing.
  f.clip.bHeld = true;
  f.host.bPasteOk = true;
  // The answer to the options is OK again, so the held clipboard is the one reason left for
  // nothing being pasted.
  f.grid.OnPasteText(0, -1);
  EXPECT_EQ(f.Plain(3), "Caption row 3");
}

TEST(GridClipboard, AMillionCharactersArePastedAsRowsWithoutHanging) {
  GridFixture f;
  std::string big;
  // 100000 times 10 characters, 200000 words. Six words of four letters take 29 of the 32 places
  // in a line, so a row of two lines holds 12 words and about 16,700 rows are made.
  for (int i = 0; i < 100000; ++i) big += "word word ";
  f.clip.items = {{kMimeText, big}};
  f.cfg.m_ImportOptions.BreakOptions = 16 | 4;
  f.cfg.m_ImportOptions.CharsPerLine = 32;
  f.cfg.m_ImportOptions.LinesPerCell = 2;
  f.grid.MoveCurrentCell(1, COL_TEXT);
  f.grid.OnPasteText(0, -1);
  EXPECT_GT(f.doc.GetRowCount(), 10000);
  // Two lines of up to 32 characters and the break between them make 65, within the limit of 66.
  EXPECT_LE(f.Plain(1).size(), 66u);
  // However many rows the paste makes, it is one undo step.
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.doc.GetRowCount(), 10);
}

// ---- Keys and menus -------------------------------------------------------------------------------------

TEST(GridKeys, TabWrapsAppendsAndPositionKeysApplyToTheSelection) {
  GridFixture f;
  f.cfg.m_VisibleColumns[COL_VCHIP] = 1;
  // A change in the visible columns takes effect in the grid when this is called, so it follows
  // each change of the setting.
  f.grid.ApplyVisibleColumns();
  KeyStroke tab{VK_TAB, 0, false, false};
  f.grid.MoveCurrentCell(2, COL_WINK);
  f.grid.ProcessGridKey(tab, false);
  // Tab first goes to the V-Chip column, which stands after Wink while it is shown, and then wraps
  // to the first column of the next row.
  int col = 0;
  EXPECT_EQ(f.grid.GetCurrentRow(&col), 2);
  EXPECT_EQ(col, COL_VCHIP);
  f.grid.ProcessGridKey(tab, false);
  EXPECT_EQ(f.grid.GetCurrentRow(&col), 3);
  EXPECT_EQ(col, COL_START);
  // With V-Chip hidden Tab wraps from Wink.
  f.cfg.m_VisibleColumns[COL_VCHIP] = 0;
  f.grid.ApplyVisibleColumns();
  f.grid.MoveCurrentCell(10, COL_WINK);
  // There is no row after the tenth, so Tab at its end appends one and moves there.
  f.grid.ProcessGridKey(tab, false);
  EXPECT_EQ(f.doc.GetRowCount(), 11);
  EXPECT_EQ(f.grid.GetCurrentRow(&col), 11);
  EXPECT_EQ(col, COL_START);
  // Busy: no row appended.
  f.doc.m_bBusy = true;
  f.grid.MoveCurrentCell(11, COL_WINK);
  f.grid.ProcessGridKey(tab, false);
  EXPECT_EQ(f.doc.GetRowCount(), 11);
  f.doc.m_bBusy = false;
  // Shift+Tab from the first column goes to the last visible column of the row above.
  f.grid.MoveCurrentCell(5, COL_START);
  // The V-Chip column is hidden again here, so the last visible column of the row above is Wink.
  f.grid.ProcessGridKey({VK_TAB, KEYMOD_SHIFT, false, false}, false);
  EXPECT_EQ(f.grid.GetCurrentRow(&col), 4);
  EXPECT_EQ(col, COL_WINK);

  // "c" in the V column of three selected rows centres them; the view hears of it once.
  f.grid.SelectRows(2, 4);
  f.grid.MoveCurrentCell(2, COL_VPOS);
  // Messages and undo steps from the setup are cleared, so the counts below belong to the one key.
  f.host.messages.clear();
  f.grid.Param().ClearAll();
  EXPECT_TRUE(f.grid.ProcessGridKey({static_cast<uint16_t>('C'), 0, false, false}, false));
  // -1 is the centre. The key changes three rows, yet gives one message and one undo step.
  for (int r = 2; r <= 4; ++r) EXPECT_EQ(f.doc.GetRow(r)->m_fVertPos, -1.0f);
  EXPECT_EQ(f.host.Count(WM_GRID_ROW_CHANGED), 1);
  EXPECT_EQ(f.UndoCount(), 1u);
  f.grid.ClearSelection();
  f.grid.MoveCurrentCell(2, COL_JUSTIFY);
  f.grid.ProcessGridKey({static_cast<uint16_t>('R'), 0, false, false}, false);
  EXPECT_EQ(f.doc.GetRow(2)->m_nJustify, 4);
  f.grid.MoveCurrentCell(2, COL_HPOS);
  f.grid.ProcessGridKey({static_cast<uint16_t>('L'), 0, false, false}, false);
  EXPECT_EQ(f.doc.GetRow(2)->m_fHorzPos, 0.0f);
}

// "O" in a position column opens that column's "Other..." dialog for the selected rows; its value goes to
// every one of them, Cancel changes nothing, and the justification column has no such dialog.
TEST(GridKeys, OInAPositionColumnOpensItsOtherDialog) {
  // Stands in for the two position dialogs: it notes which one was asked for and writes the answer
  // only when it plays OK, so that a cancelled dialog leaves the value alone.
  struct PositionHost : RecordingHost {
    std::vector<std::string> opened;
    bool bOk = true;
    float fAnswer = 0.5f;
    bool EditHorzPosition(float& f, int) override { return Answer("horizontal", f); }
    bool EditVertPosition(float& f, int) override { return Answer("vertical", f); }
    bool Answer(const char* what, float& f) {
      opened.push_back(what);
      if (bOk) f = fAnswer;
      return bOk;
    }
  };
  const struct {
    int col;
    bool bOk;
    const char* opened;  // the dialog, or "" for none
    float fRow2, fRow3;  // the column's value in rows 2 and 3 afterwards
  } cases[] = {
      {COL_HPOS, true, "horizontal", 0.5f, 0.5f},
      {COL_VPOS, true, "vertical", 0.5f, 0.5f},
      {COL_HPOS, false, "horizontal", -1.0f, -1.0f},
      {COL_JUSTIFY, true, "", -1.0f, -1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.col);
    GridFixture f;
    PositionHost host;
    f.grid.SetHost(&host);
    host.bOk = c.bOk;
    // The rows start at the centre in both directions, so a change to 0.5 shows in either. Row 4
    // is outside the selection and must stay at -1.
    for (int r = 1; r <= 4; ++r) f.doc.SetHorzPos(r, -1.0f), f.doc.SetVertPos(r, -1.0f);
    f.grid.SelectRows(2, 3);
    f.grid.MoveCurrentCell(2, c.col);
    f.grid.Param().ClearAll();
    EXPECT_TRUE(f.grid.ProcessGridKey({static_cast<uint16_t>('O'), 0, false, false}, false));
    ASSERT_EQ(host.opened.size(), std::string(c.opened).empty() ? 0u : 1u);
    if (!host.opened.empty()) {
      EXPECT_EQ(host.opened[0], c.opened);
    }
    // Justification has no position of its own, so for that case the horizontal one is checked as
    // unchanged.
    const int col = c.col == COL_JUSTIFY ? COL_HPOS : c.col;
    auto value = [&](int r) { return col == COL_HPOS ? f.doc.GetRow(r)->m_fHorzPos : f.doc.GetRow(r)->m_fVertPos; };
    EXPECT_EQ(value(2), c.fRow2);
    EXPECT_EQ(value(3), c.fRow3);
    EXPECT_EQ(value(4), -1.0f);
    // One step for both rows, and none when the dialog was cancelled or did not open.
    EXPECT_EQ(f.UndoCount(), c.bOk && c.col != COL_JUSTIFY ? 1u : 0u);
    // The local host is destroyed before the fixture, so the grid is given back its own host
    // before that.
    f.grid.SetHost(&f.host);
  }
}

TEST(GridKeys, ContextMenusPerColumnAndInLiveMode) {
  GridFixture f;
  // Column and expected menu number, with -1 where no menu opens.
  const int off[][2] = {{COL_START, 108}, {COL_DURATION, 108}, {COL_HPOS, 160}, {COL_VPOS, 159}, {COL_JUSTIFY, 158},
                        {COL_DISPLAY, 157}, {COL_BACKGROUND, 199}, {COL_TEXT, 150}, {COL_WEBTV, 194},
                        {COL_WINK, 193}, {COL_VCHIP, 195}, {COL_NOTES, -1}, {COL_FONT, -1}};
  for (auto& c : off) EXPECT_EQ(f.grid.OnCellContextMenu(2, c[0]), c[1]) << c[0];
  // The font column opens no menu but sends this message instead, once for its single entry in the
  // table.
  EXPECT_EQ(f.host.Count(WM_SET_CODI_FONT), 1);
  // In live mode the positions and the display column get other menus and justification gets none,
  // while the text menu stays the same.
  f.facade.SetLiveMode(true);
  const int live[][2] = {{COL_HPOS, 196}, {COL_VPOS, 197}, {COL_JUSTIFY, -1}, {COL_DISPLAY, 198}, {COL_TEXT, 150}};
  for (auto& c : live) EXPECT_EQ(f.grid.OnCellContextMenu(2, c[0]), c[1]) << c[0];
}

TEST(GridKeys, ButtonColumnsWorkOnTheClickedRow) {
  GridFixture f;
  f.doc.SetRowText(2, "one two three four five six seven eight nine ten eleven");
  f.doc.SetRowText(3, "next row");
  // Compress wraps the line to the caption width of 32.
  f.grid.OnCellClick(2, COL_COMPRESS);
  // The break falls before "seven": the first six words take 27 characters, and with a space and
  // "seven" the line would have 33, one over the width.
  EXPECT_EQ(f.Plain(2), "one two three four five six\rseven eight nine ten eleven");
  // Push moves the last word of the row to the front of the next one, and Pull fetches it back, so
  // the two together restore both texts.
  f.grid.OnCellClick(2, COL_PUSH);
  EXPECT_EQ(f.Plain(2), "one two three four five six\rseven eight nine ten");
  EXPECT_EQ(f.Plain(3), "eleven next row");
  f.grid.OnCellClick(2, COL_PULL);
  EXPECT_EQ(f.Plain(2), "one two three four five six\rseven eight nine ten eleven");
  EXPECT_EQ(f.Plain(3), "next row");
  f.doc.SetRowText(4, "a b c d e f g h i j k l m n o p q r s t u v w x y z aa bb cc");
  f.grid.OnCellClick(4, COL_ALT_BREAK);
  EXPECT_NE(f.Plain(4).find('\r'), std::string::npos);
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.Plain(4).find('\r'), std::string::npos);
  // Busy: clicks do nothing.
  f.doc.m_bBusy = true;
  f.grid.OnCellClick(2, COL_PUSH);
  EXPECT_EQ(f.Plain(3), "next row");
}

// ---- Display colours ------------------------------------------------------------------------------------

TEST(GridColors, NearWhiteRoundTripWithAndWithoutAColourTable) {
  // Automatic colour shows as near-white and is stored back automatic.
  CCaptionEditCtrl c;
  // A text without a colour of its own. It is shown with 254 in each part instead of 255, so that
  // on the way back it can be told from text the user made really white.
  c.SetTextEx(u"auto text");
  std::string stored = c.GetRtf();
  std::string shown = stored;
  GridToDisplayColors(shown, false);
  EXPECT_NE(shown.find("\\red254\\green254\\blue254"), std::string::npos);
  std::string back = shown;
  GridToStoredColors(back, false, false);
  EXPECT_EQ(NormalizeRtf(back), NormalizeRtf(stored));
  // Text coloured 255,255,255 stays so.
  CCaptionEditCtrl w;
  w.SetTextEx(u"white");
  CHARFORMAT2W cf;
  cf.dwMask = CFM_COLOR;
  cf.crTextColor = 0xFFFFFF;
  // 0 and -1 select the whole text, so the colour applies to all of it.
  w.SetSel(0, -1);
  w.SetSelectionCharFormat(cf);
  std::string white = w.GetRtf();
  std::string ws = white;
  GridToDisplayColors(ws, false);
  GridToStoredColors(ws, false, false);
  EXPECT_EQ(NormalizeRtf(ws), NormalizeRtf(white));
  // Had the way back treated pure white as automatic, this entry would be gone.
  EXPECT_NE(ws.find("\\red255\\green255\\blue255"), std::string::npos);
  // A text whose colour table has no near-white entry is stored unchanged; so is one without a table.
  EXPECT_TRUE(RtfLacksNearWhite(white));
  std::string same = white;
  GridToStoredColors(same, true, false);
  EXPECT_EQ(same, white);
  const std::string noTable = "{\\rtf1\\ansi plain}";
  std::string nt = noTable;
  GridToStoredColors(nt, true, false);
  EXPECT_EQ(nt, noTable);
  // The colour table is found even though the text breaks off before the closing braces.
  EXPECT_FALSE(RtfLacksNearWhite("{\\rtf1{\\colortbl;\\red254\\green254\\blue254;"));
  // Black on white: neither conversion does anything.
  std::string b = stored;
  GridToDisplayColors(b, true);
  EXPECT_EQ(b, stored);
}

TEST(GridColors, RowHeightUnitsAndSelectedSpan) {
  GridFixture f;
  f.grid.SetLineHeight(15);
  EXPECT_EQ(f.grid.PixelsToHeightUnits(20), 1320);
  int a = 0, b = 0;
  f.grid.SelectRows(3, 3);
  // A single row does not count as a span, and both ends are then set to -1 in place of the row's
  // number.
  EXPECT_FALSE(f.grid.GetSelectedRowSpan(a, b));
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -1);
  f.grid.SelectRows(3, 6);
  EXPECT_TRUE(f.grid.GetSelectedRowSpan(a, b));
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 6);
}

// ---- Timing errors --------------------------------------------------------------------------------------

TEST(GridTiming, OverlapsBeyondTheToleranceColourTheStartIncludingTheLastRow) {
  GridFixture f(0);
  f.cfg.m_ErrorColorEnabled = 1;
  f.cfg.m_ErrorColorCaptionTimingEnabled = 1;
  // The grid works with its own copy of the error settings, so a changed configuration has to be
  // loaded before it counts.
  f.grid.ReloadErrorSettings();
  ASSERT_TRUE(f.facade.IsCaptionDevice());
  // Rows 1 and 2 of a three-row program; row 3 is the last row.
  const int mode = f.doc.GetTimeCodeMode();
  f.doc.SetRowText(1, "FIRST CAPTION");
  f.doc.SetRowText(2, "SECOND CAPTION");
  f.doc.SetRowText(3, "LAST CAPTION HERE");
  // Leaves three rows, so that row 3 is the last one for the check further down.
  f.doc.RemoveRows(4, f.doc.GetRowCount());
  CTimecode s1(300, mode);
  f.doc.SetStartTime(1, s1);
  // The send windows do not depend on where they stand: measure them at a far time.
  CTimecode ss, se, probe(3000, mode);
  bool empty = false;
  int pairs = 0;
  // A caption is sent ahead of its start. This gives the frames where sending begins and ends:
  // end1 is where caption 1 is through, and lead2 is how far before its start caption 2 begins to
  // be sent.
  ASSERT_TRUE(f.grid.ComputeSendWindow(1, 1, s1, ss, se, empty, pairs));
  const int end1 = se.GetFrames();
  ASSERT_TRUE(f.grid.ComputeSendWindow(2, 2, probe, ss, se, empty, pairs));
  const int lead2 = probe.GetFrames() - ss.GetFrames();
  // Gives caption 2 the start at which its sending begins the wanted number of frames before
  // caption 1 is through. With end1 at 310, a lead of 20 and an overlap of 11 the start is 319,
  // and sending begins at 299, which is 11 before 310.
  auto startFor = [&](int overlap) { return CTimecode(end1 - overlap + lead2, mode); };
  struct Case {
    int overlap;
    bool error;
  } cases[] = {{10, false}, {11, true}};
  for (const Case& c : cases) {
    f.doc.SetStartTime(2, startFor(c.overlap));
    // Row 3 is put far away, so that it plays no part in the result for row 2.
    f.doc.SetStartTime(3, CTimecode(20000, mode));
    // The results are kept in the rows as flags, so the old ones must be cleared for the refresh
    // to check the new times.
    f.doc.ClearTimingFlags();
    f.grid.RefreshGrid(2);
    GridCell cell;
    f.grid.ReadCell(2, COL_START, cell);
    EXPECT_EQ(cell.bHasTextColor, c.error) << c.overlap;
    if (c.error) {
      EXPECT_EQ(cell.crText, 0x0000FFu);
    }
  }
  // The last row is checked too: three frames after the caption before it, its send window starts well
  // before that caption's send end.
  f.doc.SetStartTime(2, startFor(0));
  CTimecode s2;
  f.doc.GetStartTime(2, s2);
  f.doc.SetStartTime(3, CTimecode(s2.GetFrames() + 3, mode));
  f.doc.ClearTimingFlags();
  f.grid.RefreshGrid(2);
  uint16_t flags = 0;
  f.doc.GetTimingFlags(3, flags);
  // All three bits together: the row was checked, it has an error, and its send times are valid.
  EXPECT_EQ(flags, kTimingChecked | kTimingError | kTimingSendTimesValid);
  GridCell last;
  f.grid.ReadCell(3, COL_START, last);
  EXPECT_TRUE(last.bHasTextColor);
  // With colouring off the colours go, the numbers stay.
  f.cfg.m_ErrorColorEnabled = 0;
  f.grid.ReloadErrorSettings();
  f.grid.ReadCell(3, COL_START, last);
  EXPECT_FALSE(last.bHasTextColor);
  // A row at 00:00:00:00 is checked without send times.
  f.doc.SetStartTimeText(1, "00:00:00:00");
  f.cfg.m_ErrorColorEnabled = 1;
  f.grid.ReloadErrorSettings();
  f.doc.ClearTimingFlags();
  f.grid.RefreshGrid(2);
  f.doc.GetTimingFlags(1, flags);
  // The checked bit alone, so the row is not worked out again and again although it has no send
  // times.
  EXPECT_EQ(flags, kTimingChecked);
}

TEST(GridTiming, ReadingSpeedColoursTakeTheFirstLevelAbove) {
  GridFixture f;
  // The caption's 90 words per minute are above both limits, 10 and 5. The levels are tried from
  // the highest limit down, so the colour is that of the second level and not of the third.
  f.cfg.m_ErrorColorEnabled = 1;
  f.cfg.m_ErrorColorWpmEnabled2 = 1;
  f.cfg.m_ErrorColorWpmThreshold2 = 10;
  f.cfg.m_ErrorColorWpmEnabled3 = 1;
  f.cfg.m_ErrorColorWpmThreshold3 = 5;
  f.grid.ReloadErrorSettings();
  GridCell cell;
  f.grid.ReadCell(1, COL_WPM, cell);
  EXPECT_TRUE(cell.bHasTextColor);
  EXPECT_EQ(cell.crText, 0xFF4040u);
}

// ---- Find and replace -----------------------------------------------------------------------------------

TEST(GridFind, CaseAndWholeWordAndReplaceAllInOneStep) {
  GridFixture f;
  f.doc.SetRowText(3, "The cat sat on the Cattle");
  f.doc.SetRowNotes(5, u"cat note");
  f.grid.MoveCurrentCell(1, COL_START);
  GridFindOptions o;
  o.strFind = u"cat";
  o.bWholeWord = true;
  // The search goes on from the current cell. "Cattle" does not count as a whole word, so the hit
  // is "cat" at characters 4 to 7.
  ASSERT_TRUE(f.grid.FindNext(o));
  int col = 0;
  EXPECT_EQ(f.grid.GetCurrentRow(&col), 3);
  EXPECT_EQ(col, COL_TEXT);
  EXPECT_EQ(f.grid.GetEditor().nSelStart, 4);
  EXPECT_EQ(f.grid.GetEditor().nSelEnd, 7);
  ASSERT_TRUE(f.grid.FindNext(o));
  EXPECT_EQ(f.grid.GetCurrentRow(&col), 5);
  EXPECT_EQ(col, COL_NOTES);
  o.bWholeWord = false;
  o.bMatchCase = true;
  o.strFind = u"Cat";
  // The cursor is in row 5, below the only hit, so the search has to run past the end and start
  // again at the top. "The cat sat on the " has 19 characters, which is where "Cattle" begins.
  ASSERT_TRUE(f.grid.FindNext(o));
  EXPECT_EQ(f.grid.GetCurrentRow(&col), 3);
  EXPECT_EQ(f.grid.GetEditor().nSelStart, 19);
  o.strFind = u"dog";
  EXPECT_FALSE(f.grid.FindNext(o));
  o.strFind = u"cat";
  o.strReplace = u"dog";
  o.bMatchCase = false;
  o.bWholeWord = true;
  f.grid.Param().ClearAll();
  // One hit in the text of row 3 and one in the notes of row 5. "Cattle" stays because whole words
  // are asked for, and both changes share one undo step.
  EXPECT_EQ(f.grid.ReplaceAll(o), 2);
  EXPECT_EQ(f.Plain(3), "The dog sat on the Cattle");
  EXPECT_EQ(f.doc.GetRow(5)->m_strNotes, u"dog note");
  EXPECT_EQ(f.UndoCount(), 1u);
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.Plain(3), "The cat sat on the Cattle");
}

// ---- Error settings file and dialog rules ---------------------------------------------------------------

TEST(GridErrorSettings, TheFileIsWrittenAndReadByteForByte) {
  ErrorColorSettings s;
  s.bEnabled = true;
  // The four speed levels are counted from 0 in the settings but have the ids 1 to 4 in the file,
  // so this one ends up in record 2.
  s.wpmEnabled[1] = true;
  s.wpmThreshold[1] = 160;
  s.bTimingEnabled = true;
  s.nToleranceFrames = 12;
  s.crConfidence = 0x123456;
  const ErrorSettingsRecords r = RecordsFromSettings(s);
  const std::string bytes = BuildErrorSettingsFile(r);
  std::string expected = kErrorSettingsSignature;
  // Numbers are written with the lowest byte first, whatever the byte order of the machine.
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) expected.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put(9);
  // One line per record: id, on or off, value and colour. The groups not set above are written
  // too, switched off and with their default values.
  const uint32_t rows[9][4] = {{0, 1, 0, 0},          {1, 0, 300, 0x0000FF}, {2, 1, 160, 0xFF4040},
                               {3, 0, 100, 0x00FFFF}, {4, 0, 80, 0x00FF00},  {5, 1, 12, 0x0000FF},
                               {6, 0, 0, 0x0000FF},   {7, 0, 50, 0x123456},  {8, 0, 0, 0x0000FF}};
  for (auto& row : rows)
    for (uint32_t v : row) put(v);
  EXPECT_EQ(bytes, expected);
  // Signature, a count of 4 bytes and 9 records of 4 numbers with 4 bytes each, which is 144.
  EXPECT_EQ(bytes.size(), std::strlen(kErrorSettingsSignature) + 4 + 144);
  const std::string path = std::string(QUILLO_BINARY_DIR) + "/test-grid-errors.dat";
  std::string msg;
  ASSERT_TRUE(WriteErrorSettingsFile(path, r, msg)) << msg;
  ErrorSettingsRecords back;
  ASSERT_TRUE(ReadErrorSettingsFile(path, back, msg)) << msg;
  ErrorColorSettings s2;
  SettingsFromRecords(back, s2);
  // The settings are compared by building the file from them again, which covers each stored field
  // at once.
  EXPECT_EQ(BuildErrorSettingsFile(RecordsFromSettings(s2)), bytes);
  EXPECT_FALSE(ReadErrorSettingsFile(path + ".missing", back, msg));
  // Only the start of the message is compared, because the reason after it can differ from system
  // to system.
  EXPECT_EQ(msg.rfind("Error opening Quillora Error Settings File.\n\nError message = ", 0), 0u);
}

TEST(GridErrorSettings, BadFilesAreRefusedWithTheirMessageAndChangeNothing) {
  // Builds a file whose count need not match its records. The last argument cuts that many bytes
  // off the end, which leaves the last record incomplete.
  auto file = [](uint32_t count, std::vector<std::array<uint32_t, 4>> recs, size_t cut = 0) {
    std::string b = kErrorSettingsSignature;
    auto put = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(count);
    for (auto& r : recs)
      for (uint32_t v : r) put(v);
    if (cut) b.resize(b.size() - cut);
    return b;
  };
  const std::string pre = "Error reading Quillora Error Settings File.\n\n";
  // Entries are numbered from 0 in the messages. Valid ids are 0 to 8, so 9 is refused. The
  // records are read one at a time: a count of 0xFFFFFFFF with two records fails at entry 2, when
  // the data ends.
  struct Case {
    std::string bytes, message;
  } cases[] = {
      {"Quillora Error", pre + "Error reading file signature."},
      {std::string("quillora Error Settings File V1.0") + std::string(4, '\0'),
       pre + "Invalid file signature.\nThe file is not a valid Quillora Error Settings File."},
      {std::string(kErrorSettingsSignature) + "\x09\x00", pre + "Error reading file header."},
      {file(3, {{0, 1, 0, 0}, {9, 1, 0, 0}}), pre + "ID for entry 1 is invalid"},
      {file(1, {{0xFFFFFFFF, 1, 0, 0}}), pre + "ID for entry 0 is invalid"},  // a negative id
      {file(3, {{0, 1, 0, 0}, {5, 1, 3, 0}, {7, 1, 40, 0}}, 5), pre + "Error reading entry 2."},
      {file(0xFFFFFFFF, {{0, 1, 0, 0}, {1, 1, 5, 0}}), pre + "Error reading entry 2."},
  };
  for (const Case& c : cases) {
    // Filled with real values beforehand, so that a record overwritten before the error was found
    // would show in the comparison below.
    ErrorSettingsRecords r = RecordsFromSettings(ErrorColorSettings{});
    const ErrorSettingsRecords before = r;
    std::string msg;
    EXPECT_FALSE(ParseErrorSettingsFile(c.bytes, r, msg));
    EXPECT_EQ(msg, c.message);
    EXPECT_EQ(BuildErrorSettingsFile(r), BuildErrorSettingsFile(before));
  }
  // Ids 7, 0, 5 in that order switch every other group off.
  ErrorSettingsRecords r;
  std::string msg;
  // The records may come in any order and need not be complete.
  ASSERT_TRUE(ParseErrorSettingsFile(file(3, {{7, 1, 40, 0xAA}, {0, 1, 0, 0}, {5, 1, 7, 0xBB}}), r, msg));
  ErrorColorSettings s;
  // Two groups that the file does not mention are switched on first. Loading must switch them off,
  // and the missing speed level loses its limit and colour as well.
  s.wpmEnabled[0] = s.bShotChangeEnabled = true;
  SettingsFromRecords(r, s);
  EXPECT_TRUE(s.bEnabled && s.bConfidenceEnabled && s.bTimingEnabled);
  EXPECT_EQ(s.nConfidenceLimit, 40);
  EXPECT_EQ(s.nToleranceFrames, 7);
  EXPECT_FALSE(s.wpmEnabled[0] || s.bShotChangeEnabled || s.bNexidiaEnabled);
  EXPECT_EQ(s.wpmThreshold[0], 0);
  EXPECT_EQ(s.wpmColor[0], 0u);
}

TEST(GridErrorSettings, ReadingSpeedLimitsMustDescendOverTheLevelsThatAreOn) {
  struct Case {
    bool on[4];
    int th[4];
    bool ok;
  } cases[] = {
      {{true, true, true, true}, {300, 150, 200, 80}, false},
      {{true, false, true, true}, {300, 150, 200, 80}, true},
      {{false, true, false, true}, {300, 150, 200, 80}, true},
      {{false, true, false, true}, {300, 150, 200, 150}, false},
      {{false, false, false, false}, {5, 5, 5, 5}, true},
  };
  // Only levels that are on are compared with each other. With 300, 150, 200 and 80 the third is
  // above the second and fails, but without the second it passes. Equal limits, 150 and 150, are
  // refused, and with all levels off there is nothing to compare.
  for (const Case& c : cases) {
    ErrorColorSettings s;
    for (int i = 0; i < 4; ++i) {
      s.wpmEnabled[i] = c.on[i];
      s.wpmThreshold[i] = c.th[i];
    }
    std::string msg;
    EXPECT_EQ(ValidateErrorColorSettings(s, msg), c.ok);
    if (!c.ok) {
      EXPECT_EQ(msg.rfind("Error! The WPM limit values must be decending.", 0), 0u);
    }
  }
  ErrorColorSettings s;
  s.bTimingEnabled = true;
  ErrorColorEnables e = ErrorColorEnableRules(s);
  // While the main switch is off, the group boxes and their fields are disabled, although timing
  // itself is on.
  EXPECT_FALSE(e.groupCheck);
  EXPECT_FALSE(e.fields[5]);
  s.bEnabled = true;
  e = ErrorColorEnableRules(s);
  EXPECT_TRUE(e.groupCheck);
  EXPECT_TRUE(e.fields[5]);
  // The main switch frees the group boxes, but a field also needs its own group to be on. Timing
  // (5) is, and the first speed level (1) is not.
  EXPECT_FALSE(e.fields[1]);
}
