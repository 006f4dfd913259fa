// In-cell editing of the caption cell: caret and word moves across rows, word selection, the text
// operations with their one-step undo, words moved between rows with the start time following, the split
// at the caret, and the keypad placement.
#include <gtest/gtest.h>

#include <functional>

#include "document/CTimecode.h"
#include "tests/grid/GridTestUtil.h"

namespace {

// Runs the grid core's caret, word, mark, split and placement commands and checks row text,
// selection, start times and undo count. Edit comes before a caption command, because it makes the
// caption cell current, opens the editor and sets the selection that the command works from.
// Results are then read from two sides: Plain and Start ask the document, SelStart and SelEnd ask
// the editor. The caret and text tables build a new fixture for each case, so no case sees the
// rows or undo steps of another.
struct CellFixture : GridFixture {
  // Row nRow's caption cell current and editing, the selection s..e.
  void Edit(int nRow, const std::string& text, long s, long e) {
    // An empty text keeps what the row already holds, such as "Caption row 1" from the fixture. To
    // make a row blank, a test has to call SetRowText itself.
    if (!text.empty()) doc.SetRowText(nRow, text);
    grid.MoveCurrentCell(nRow, COL_TEXT);
    ASSERT_TRUE(grid.ActivateEditor(s));
    // The editor has to be open before a selection is reported to it. Equal ends mean a plain
    // caret.
    grid.OnEditorSelection(s, e);
  }
  long SelStart() const { return grid.GetEditor().nSelStart; }
  long SelEnd() const { return grid.GetEditor().nSelEnd; }
  // A row without a start time gives an empty string, so comparing with "" tests that no time is
  // set.
  std::string Start(int row) const {
    CTimecode tc;
    return doc.GetStartTime(row, tc) ? tc.GetText() : std::string();
  }
  // Uses the document's own time code mode, so an expected frame number and a stored time are
  // written the same way and can be compared as text.
  std::string Frames(int n) const { return CTimecode(n, doc.GetTimeCodeMode()).GetText(); }
};

using Op = std::function<void(CFormGridCore&)>;

// Each case starts in row 1. In "one two three" the words start at 0, 4 and 8: the next word from
// 5 is at 8, and from 9 there is none left, so the caret goes to offset 0 of row 2.
TEST(GridInCell, CaretAndWordMovesTable) {
  struct {
    const char* name;
    const char* text;
    long s, e;
    // The operation takes the grid as its argument because the fixture is made only later, once
    // per case in the loop.
    Op op;
    int row;
    // The expected selection, with equal ends for a caret. Growing 4..7 ("two") by a word keeps
    // the start and moves the end to 13, behind "three"; growing it backwards keeps the end at 7
    // and moves the start to 0.
    long s2, e2;
  } cases[] = {
      {"next word", "one two three", 0, 0, [](CFormGridCore& g) { g.OnNextWord(); }, 1, 4, 4},
      {"next word inside a word", "one two three", 5, 5, [](CFormGridCore& g) { g.OnNextWord(); }, 1, 8, 8},
      {"next word over double blanks", "one  two", 1, 1, [](CFormGridCore& g) { g.OnNextWord(); }, 1, 5, 5},
      {"next word goes on to the next row", "one two three", 9, 9, [](CFormGridCore& g) { g.OnNextWord(); }, 2, 0, 0},
      {"previous word to the word's start", "one two three", 6, 6, [](CFormGridCore& g) { g.OnPreviousWord(); }, 1, 4, 4},
      {"previous word from a word start", "one two three", 8, 8, [](CFormGridCore& g) { g.OnPreviousWord(); }, 1, 4, 4},
      {"previous word at the start stays", "one two", 0, 0, [](CFormGridCore& g) { g.OnPreviousWord(); }, 1, 0, 0},
      {"select the word at the caret", "one two three", 5, 5, [](CFormGridCore& g) { g.OnSelectNextWord(); }, 1, 4, 7},
      {"the selection grows by a word", "one two three", 4, 7, [](CFormGridCore& g) { g.OnSelectNextWord(); }, 1, 4, 13},
      {"select the previous word", "one two three", 9, 9, [](CFormGridCore& g) { g.OnSelectPreviousWord(); }, 1, 4, 7},
      {"the selection grows back", "one two three", 8, 13, [](CFormGridCore& g) { g.OnSelectPreviousWord(); }, 1, 4, 13},
      {"the selection grows to the start", "one two three", 4, 7, [](CFormGridCore& g) { g.OnSelectPreviousWord(); }, 1, 0, 7},
      {"no previous word in the first word", "one two", 2, 2, [](CFormGridCore& g) { g.OnSelectPreviousWord(); }, 1, 2, 2},
      {"next character", "one", 1, 1, [](CFormGridCore& g) { g.OnNextCharacter(); }, 1, 2, 2},
      {"next character collapses a selection", "one two", 0, 3, [](CFormGridCore& g) { g.OnNextCharacter(); }, 1, 4, 4},
      {"next character at the end", "one", 3, 3, [](CFormGridCore& g) { g.OnNextCharacter(); }, 1, 3, 3},
      {"previous character at the start", "one", 0, 0, [](CFormGridCore& g) { g.OnPreviousCharacter(); }, 1, 0, 0},
      {"previous character", "one", 2, 3, [](CFormGridCore& g) { g.OnPreviousCharacter(); }, 1, 1, 1},
      {"next cell", "one", 2, 2, [](CFormGridCore& g) { g.OnNextCell(); }, 2, 0, 0},
  };
  for (const auto& c : cases) {
    CellFixture f;
    f.Edit(1, c.text, c.s, c.e);
    c.op(f.grid);
    EXPECT_EQ(f.grid.GetCurrentRow(), c.row) << c.name;
    EXPECT_EQ(f.SelStart(), c.s2) << c.name;
    EXPECT_EQ(f.SelEnd(), c.e2) << c.name;
    EXPECT_EQ(f.Plain(1), c.text) << c.name;  // moves change no text
  }
}

// Word moves pass over rows without text, while cell moves stop at the first and last row.
TEST(GridInCell, MovesAcrossRowsSkipBlankRowsAndStopAtTheEnds) {
  CellFixture f;
  f.doc.SetRowText(2, "");
  f.doc.SetRowText(3, "  next");
  f.Edit(1, "only", 4, 4);
  f.grid.OnNextWord();
  EXPECT_EQ(f.grid.GetCurrentRow(), 3);
  // The two leading blanks of "  next" are passed, so the caret lands on the first letter and not
  // at offset 0.
  EXPECT_EQ(f.SelStart(), 2);
  // Two single steps take the caret from 2 to 0, the place from which a move to the previous word
  // can leave the row.
  f.grid.OnPreviousCharacter();
  f.grid.OnPreviousCharacter();
  f.grid.OnPreviousWord();  // at the start: the last word of the row above with text
  EXPECT_EQ(f.grid.GetCurrentRow(), 1);
  // The row above holds one word, so its last word is also its first and starts at 0.
  EXPECT_EQ(f.SelStart(), 0);
  // Row 10 is the last one, so the move to the next cell has nowhere to go and the current row
  // stays.
  f.Edit(10, "", 0, 0);
  f.grid.OnNextCell();
  EXPECT_EQ(f.grid.GetCurrentRow(), 10);
  f.Edit(1, "", 0, 0);
  f.grid.OnPreviousCell();
  EXPECT_EQ(f.grid.GetCurrentRow(), 1);
  // Row 2 was blanked above and stays so, since Edit writes no empty text. The move therefore
  // starts from an empty cell.
  f.Edit(2, "", 0, 0);
  f.grid.OnPreviousCell();
  EXPECT_EQ(f.grid.GetCurrentRow(), 1);
  EXPECT_EQ(f.SelStart(), 0);
}

// Each operation has to make exactly one undo entry, whatever number of characters it changes.
TEST(GridInCell, TextOperationsUndoInOneStepTable) {
  struct {
    const char* name;
    const char* text;
    // The selection may cover only parts of words. With 5..9 in "one two three" the brackets go
    // around the whole words at 4..13, and the two added marks make the new selection 4..15.
    long s, e;
    Op op;
    // Deleting a word takes one neighbouring blank with it: removing 4..7 from "one two three"
    // leaves "one three" with the caret at 3, and no double blank.
    const char* result;
    // Offsets count characters, not the UTF-8 bytes of the expected text. "la la" between two 0xA7
    // marks is 7 characters long, although the string has 9 bytes.
    long s2, e2;
  } cases[] = {
      {"capital", "one two", 5, 5, [](CFormGridCore& g) { g.OnToggleCapitalization(); }, "one Two", 4, 4},
      {"small", "One two", 2, 2, [](CFormGridCore& g) { g.OnToggleCapitalization(); }, "one two", 0, 0},
      {"comma after the word", "one two", 1, 1, [](CFormGridCore& g) { g.PlaceClauseMark(u','); }, "one, two", 1, 1},
      {"colon in place of a semicolon", "one; two", 2, 2, [](CFormGridCore& g) { g.PlaceClauseMark(u':'); }, "one: two", 2, 2},
      {"comma at the end", "one two", 5, 5, [](CFormGridCore& g) { g.PlaceClauseMark(u','); }, "one two,", 5, 5},
      {"delete a middle word", "one two three", 4, 7, [](CFormGridCore& g) { g.DeleteSelectedWords(); }, "one three", 3, 3},
      {"delete the first word", "one two three", 0, 3, [](CFormGridCore& g) { g.DeleteSelectedWords(); }, "two three", 0, 0},
      {"delete the last word", "one two", 4, 7, [](CFormGridCore& g) { g.DeleteSelectedWords(); }, "one", 3, 3},
      {"brackets around a word", "one two three", 4, 7, [](CFormGridCore& g) { g.OnMusicNote(u'('); }, "one (two) three", 4, 9},
      {"brackets around part of words", "one two three", 5, 9, [](CFormGridCore& g) { g.OnMusicNote(u']'); }, "one [two three]", 4, 15},
      {"other marks in place", "one (two) three", 5, 6, [](CFormGridCore& g) { g.OnMusicNote(u'"'); }, "one \"two\" three", 4, 9},
      {"music notes", "la la", 0, 5, [](CFormGridCore& g) { g.OnMusicNote(0xA7); }, "\xC2\xA7la la\xC2\xA7", 0, 7},
      {"typed without a selection", "one", 3, 3, [](CFormGridCore& g) { g.OnMusicNote(u'\''); }, "one'", 4, 4},
  };
  for (const auto& c : cases) {
    CellFixture f;
    f.Edit(1, c.text, c.s, c.e);
    // Counted after Edit, so that setting the row's text is not taken for a part of the operation.
    const size_t undo = f.UndoCount();
    c.op(f.grid);
    EXPECT_EQ(f.Plain(1), c.result) << c.name;
    EXPECT_EQ(f.SelStart(), c.s2) << c.name;
    EXPECT_EQ(f.SelEnd(), c.e2) << c.name;
    EXPECT_EQ(f.UndoCount(), undo + 1) << c.name;
    // Going back and forward again shows that the single step holds the whole change in both
    // directions.
    ASSERT_TRUE(f.grid.Undo()) << c.name;
    EXPECT_EQ(f.Plain(1), c.text) << c.name;
    ASSERT_TRUE(f.grid.Redo()) << c.name;
    EXPECT_EQ(f.Plain(1), c.result) << c.name;
  }
}

// An operation with nothing to change must also leave no undo entry, or the user would have to
// undo a step that shows no effect. The closing bracket stands for the same pair as the opening
// one, so typing it on "(two)" changes nothing.
TEST(GridInCell, OperationsThatLeaveTheTextAlone) {
  struct {
    const char* name;
    const char* text;
    long s, e;
    Op op;
  } cases[] = {
      {"no letter to toggle", "1 two", 0, 0, [](CFormGridCore& g) { g.OnToggleCapitalization(); }},
      {"already in the typed pair", "one (two) three", 4, 9, [](CFormGridCore& g) { g.OnMusicNote(u')'); }},
      {"not a pair mark", "one", 0, 3, [](CFormGridCore& g) { g.OnMusicNote(u'x'); }},
      {"not a clause mark", "one", 0, 0, [](CFormGridCore& g) { g.PlaceClauseMark(u'.'); }},
      {"the same clause mark", "one, two", 0, 0, [](CFormGridCore& g) { g.PlaceClauseMark(u','); }},
  };
  for (const auto& c : cases) {
    CellFixture f;
    f.Edit(1, c.text, c.s, c.e);
    const size_t undo = f.UndoCount();
    c.op(f.grid);
    EXPECT_EQ(f.Plain(1), c.text) << c.name;
    EXPECT_EQ(f.UndoCount(), undo) << c.name;
  }
  // Delete without a whole-word selection works as the usual key.
  struct {
    const char* text;
    // None of these ranges covers whole words only: 3..3 is a caret, 4..6 ends inside "two", 1..3
    // starts inside "one" and 5..7 starts inside "two".
    long s, e;
  } keys[] = {{"one two", 3, 3}, {"one two", 4, 6}, {"one two", 1, 3}, {"one two three", 5, 7}};
  for (const auto& k : keys) {
    CellFixture f;
    f.Edit(1, k.text, k.s, k.e);
    // False tells the caller that nothing was deleted here, so it can let the key do its usual
    // work.
    EXPECT_FALSE(f.grid.DeleteSelectedWords()) << k.s << "-" << k.e;
    EXPECT_EQ(f.Plain(1), k.text);
  }
}

TEST(GridInCell, PushAndPullWordMoveTheStartTimeInOneStep) {
  CellFixture f;
  CTimecode in, out;
  bool bIn = false, bOut = false;
  // The expected start times below are worked out from this span of 60 frames. If the fixture's
  // times change, the test stops here and not at a derived number.
  ASSERT_TRUE(f.doc.GetRowTimes(1, in, out, bIn, bOut));
  ASSERT_EQ(in.GetFrames(), 60);
  ASSERT_EQ(out.GetFrames(), 120);
  // "Caption row 1": 13 characters, the pushed " 1" starts at 11: 60 + round(60 / 13 x 11) = 111.
  f.Edit(1, "", 2, 2);
  const size_t undo = f.UndoCount();
  f.grid.OnPushWord();
  EXPECT_EQ(f.Plain(1), "Caption row");
  EXPECT_EQ(f.Plain(2), "1 Caption row 2");
  // The start of row 2 moves back from 120 to 111, because the pushed word is now part of that row
  // and was spoken at the end of row 1.
  EXPECT_EQ(f.Start(2), f.Frames(111));
  EXPECT_EQ(f.UndoCount(), undo + 1);
  // The caret stood before the pushed word, so its offset in row 1 still holds.
  EXPECT_EQ(f.SelStart(), 2);
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.Plain(1), "Caption row 1");
  EXPECT_EQ(f.Plain(2), "Caption row 2");
  // The start time has to return together with both texts. A separate step for it would leave row
  // 2 at 111 here.
  EXPECT_EQ(f.Start(2), f.Frames(120));
  ASSERT_TRUE(f.grid.Redo());
  EXPECT_EQ(f.Plain(2), "1 Caption row 2");
  EXPECT_EQ(f.Start(2), f.Frames(111));

  // Row 2 "Caption row 2" gives "Caption " (8 of 13): 120 + round(60 / 13 x 8) = 157.
  CellFixture g;
  // A pull takes the first word of the row below and puts it at the end of the current row,
  // whatever the caret position. The new start is measured on row 2's own span, since that is
  // where the word came from.
  g.Edit(1, "", 0, 0);
  g.grid.OnPullWord();
  EXPECT_EQ(g.Plain(1), "Caption row 1 Caption");
  EXPECT_EQ(g.Plain(2), "row 2");
  EXPECT_EQ(g.Start(2), g.Frames(157));
  ASSERT_TRUE(g.grid.Undo());
  EXPECT_EQ(g.Plain(1), "Caption row 1");
  EXPECT_EQ(g.Plain(2), "Caption row 2");
  EXPECT_EQ(g.Start(2), g.Frames(120));
}

TEST(GridInCell, PushWordIntoTheLastRowButNotFromIt) {
  CellFixture f;
  f.Edit(9, "last words", 0, 0);
  f.grid.OnPushWord();  // into row 10, the last row, without an automatic transcription
  EXPECT_EQ(f.Plain(9), "last");
  // Row 10 gets the word with no blank before it, as there is no text there to join it to.
  EXPECT_EQ(f.Plain(10), "words");
  EXPECT_EQ(f.Start(10), "");  // row 9 has no times: no start time follows
  // Covers both commands that follow. Edit is called with an empty text and so writes nothing that
  // would count.
  const size_t undo = f.UndoCount();
  f.Edit(10, "", 0, 0);
  f.grid.OnPushWord();
  f.grid.OnPullWord();
  EXPECT_EQ(f.Plain(10), "words");
  EXPECT_EQ(f.UndoCount(), undo);
  // Pulling the only word of a row leaves it empty and sets no start time.
  f.Edit(9, "", 0, 0);
  f.grid.OnPullWord();
  EXPECT_EQ(f.Plain(9), "last words");
  // The emptied row stays in the program; only its text is gone.
  EXPECT_EQ(f.Plain(10), "");
}

TEST(GridInCell, SplitCellAtCursorTable) {
  struct {
    // A caret inside a word splits behind that word, so 3 gives the same rows as 6, and 7 lies
    // behind the blank of the same gap. At 0 or 10 one of the two rows would be empty, so no split
    // is made.
    long caret;
    bool split;
  } cases[] = {{3, true}, {6, true}, {7, true}, {0, false}, {10, false}};
  for (const auto& c : cases) {
    CellFixture f;
    f.Edit(1, "abcdef ghi", c.caret, c.caret);
    const int rows = f.grid.GetRowCount();
    f.grid.OnSplitCellAtCursor();
    if (!c.split) {
      EXPECT_EQ(f.grid.GetRowCount(), rows) << c.caret;
      EXPECT_EQ(f.Plain(1), "abcdef ghi") << c.caret;
      continue;
    }
    // The row count must be right before rows 2 and 3 are compared, as they hold other texts when
    // no row was inserted.
    ASSERT_EQ(f.grid.GetRowCount(), rows + 1) << c.caret;
    EXPECT_EQ(f.Plain(1), "abcdef") << c.caret;
    EXPECT_EQ(f.Plain(2), "ghi") << c.caret;
    EXPECT_EQ(f.Start(2), f.Frames(60 + 36)) << c.caret;  // 6 of 10 characters of 60 frames
    // The old row 2 moves down unchanged; the split text is not merged into it.
    EXPECT_EQ(f.Plain(3), "Caption row 2") << c.caret;
    ASSERT_TRUE(f.grid.Undo());
    EXPECT_EQ(f.grid.GetRowCount(), rows) << c.caret;
    EXPECT_EQ(f.Plain(1), "abcdef ghi") << c.caret;
    EXPECT_EQ(f.Plain(2), "Caption row 2") << c.caret;
  }
  // A row without times is not split (no start time for the new row); nor is the last row.
  CellFixture f;
  f.Edit(9, "abc def", 2, 2);
  f.grid.OnSplitCellAtCursor();
  EXPECT_EQ(f.Plain(9), "abc def");
  f.Edit(10, "abc def", 2, 2);
  f.grid.OnSplitCellAtCursor();
  EXPECT_EQ(f.Plain(10), "abc def");
}

TEST(GridInCell, KeypadPlacementTable) {
  struct {
    // Each horizontal value goes with one justification: 0 with 1, -1 with 2 and -2 with 4. The
    // three vertical values are combined with each of them, which gives nine keys.
    float h, v;
    int16_t j;
  } keys[] = {{0, 0, 1}, {-1, 0, 2}, {-2, 0, 4}, {0, 0.7333f, 1}, {-1, 0.7333f, 2},
              {-2, 0.7333f, 4}, {0, -2, 1}, {-1, -2, 2}, {-2, -2, 4}};
  for (int row : {1, 10}) {  // the last row too
    CellFixture f;
    // Starts outside the caption column, so that the check after the loop can show that a
    // placement moves to it.
    f.grid.MoveCurrentCell(row, COL_START);
    for (const auto& k : keys) {
      f.grid.SetRowPlacement(k.h, k.v, k.j);
      // Start values that no key uses, so a getter that leaves its argument untouched is noticed.
      float h = 9, v = 9;
      int16_t j = 0;
      ASSERT_TRUE(f.doc.GetHorzPos(row, h));
      ASSERT_TRUE(f.doc.GetVertPos(row, v));
      ASSERT_TRUE(f.doc.GetJustify(row, j));
      EXPECT_FLOAT_EQ(h, k.h);
      EXPECT_NEAR(v, k.v, 1e-4);
      EXPECT_EQ(j, k.j);
    }
    EXPECT_EQ(f.grid.CurrentCol(), COL_TEXT);
    // The same placement again records nothing; a change of all three undoes in one step.
    const size_t undo = f.UndoCount();
    // Repeats the last entry of the table, which the loop has just set.
    f.grid.SetRowPlacement(-2, -2, 4);
    EXPECT_EQ(f.UndoCount(), undo);
    f.grid.SetRowPlacement(0, 0, 1);
    EXPECT_EQ(f.UndoCount(), undo + 1);
    ASSERT_TRUE(f.grid.Undo());
    int16_t j = 0;
    f.doc.GetJustify(row, j);
    // The 4 comes from the placement before the last one, so undo went back exactly one change.
    EXPECT_EQ(j, 4);
  }
}

TEST(GridInCell, EmptyProgramAndLongTextsDoNothingHarmful) {
  CQuilloDoc doc;
  CConfiguration cfg;
  CFormGridCore grid;
  grid.Attach(&doc, &cfg, nullptr);
  // The rows are removed after Attach, so the grid has to follow the document down to no rows at
  // all.
  doc.RemoveRows(1, doc.GetRowCount());
  ASSERT_EQ(grid.GetRowCount(), 0);
  // These calls have no result to compare. The test passes when they return without touching a row
  // that does not exist.
  grid.OnNextWord();
  grid.OnPushWord();
  grid.OnSplitCellAtCursor();
  grid.SetRowPlacement(0, 0, 1);
  EXPECT_FALSE(grid.DeleteSelectedWords());
  // Thousands of characters: the moves stay linear and bounded.
  CellFixture f;
  std::string big;
  for (int i = 0; i < 3000; ++i) big += "word ";
  f.Edit(1, big, 0, 0);
  for (int i = 0; i < 10; ++i) f.grid.OnNextWord();
  // Each "word " is 5 characters long, so ten moves end at 50.
  EXPECT_EQ(f.SelStart(), 50);
  f.grid.OnPushWord();
  // The long text ends with a blank, which is not taken for an empty last word: "word" itself is
  // pushed.
  EXPECT_EQ(f.Plain(2), "word Caption row 2");
}

TEST(GridInCell, SentenceEndSplitsIntoTheNextRowTable) {
  struct {
    const char* text;
    long caret;
    // A mark already standing behind the word is replaced or kept, not doubled: "hello. world"
    // with an exclamation mark becomes "hello!".
    char16_t ch;
    const char* row1;
    const char* row2;
    // The share is taken from the text with its mark. "say it now" at 5 splits behind "it"; "say
    // it? now" has 11 characters, 7 of them up to the mark, and 60 / 11 x 7 rounds to 38.
    int start2;  // frames, -1: unchanged
  } cases[] = {
      // 12 characters after the mark, the split at 6: 60 + round(60 / 12 x 6) = 90.
      {"hello world", 5, u'.', "hello.", "World Caption row 2", 90},
      {"hello. world", 3, u'!', "hello!", "World Caption row 2", 90},
      {"hello. world", 5, u'.', "hello.", "World Caption row 2", 90},
      {"say it now", 5, u'?', "say it?", "Now Caption row 2", 60 + 38},
  };
  for (const auto& c : cases) {
    CellFixture f;
    f.Edit(1, c.text, c.caret, c.caret);
    const int rows = f.grid.GetRowCount();
    f.grid.SplitAtSentenceEnd(c.ch);
    // Unlike the split at the cursor, a short rest goes in front of the next row's text and no row
    // is added.
    EXPECT_EQ(f.grid.GetRowCount(), rows) << c.text;
    EXPECT_EQ(f.Plain(1), c.row1) << c.text;
    EXPECT_EQ(f.Plain(2), c.row2) << c.text;
    EXPECT_EQ(f.Start(2), f.Frames(c.start2)) << c.text;
    ASSERT_TRUE(f.grid.Undo()) << c.text;
    EXPECT_EQ(f.Plain(1), c.text) << c.text;
    EXPECT_EQ(f.Plain(2), "Caption row 2") << c.text;
    // Row 2 started at frame 120 before the split, and the same single undo has to bring that
    // back.
    EXPECT_EQ(f.Start(2), f.Frames(120)) << c.text;
  }
}

TEST(GridInCell, SentenceEndCapitalisesOrGivesTheRestARowOfItsOwn) {
  // At the end of the cell: only the mark, and the next row with text starts with a capital.
  CellFixture f;
  // With row 2 blank, the capital letter has to be set two rows further down.
  f.doc.SetRowText(2, "");
  f.doc.SetRowText(3, "next one");
  f.Edit(1, "the end", 7, 7);
  f.grid.SplitAtSentenceEnd(u'.');
  EXPECT_EQ(f.Plain(1), "the end.");
  EXPECT_EQ(f.Plain(3), "Next one");
  // One step takes back both the mark in row 1 and the capital in row 3.
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.Plain(1), "the end");
  EXPECT_EQ(f.Plain(3), "next one");
  // A moved text longer than a speech line gets a row of its own with the split time.
  CellFixture g;
  // The limit is one below the 33 characters of the rest, so the text is just too long to join the
  // next row.
  g.cfg.m_SpeechToTextEngineMaxCharsPerLine = 32;
  const std::string rest = "abcdefghij abcdefghij abcdefghijk";  // 33 characters
  g.Edit(1, "Go " + rest, 2, 2);
  const int rows = g.grid.GetRowCount();
  g.grid.SplitAtSentenceEnd(u'.');
  ASSERT_EQ(g.grid.GetRowCount(), rows + 1);
  EXPECT_EQ(g.Plain(1), "Go.");
  EXPECT_EQ(g.Plain(2), "A" + rest.substr(1));
  // The following caption is moved down whole, with nothing put in front of it.
  EXPECT_EQ(g.Plain(3), "Caption row 2");
  ASSERT_TRUE(g.grid.Undo());
  EXPECT_EQ(g.grid.GetRowCount(), rows);
  EXPECT_EQ(g.Plain(1), "Go " + rest);
  // Without times the same key does nothing at all; nor does it on the last row.
  CellFixture h;
  h.Edit(9, "Go " + rest, 2, 2);
  h.grid.SplitAtSentenceEnd(u'.');
  EXPECT_EQ(h.Plain(9), "Go " + rest);
  // The count comes from the other fixture, which can be used because both start with the same
  // number of rows.
  EXPECT_EQ(h.grid.GetRowCount(), rows);
  h.Edit(10, "last one", 4, 4);
  h.grid.SplitAtSentenceEnd(u'.');
  EXPECT_EQ(h.Plain(10), "last one");
}

}  // namespace
