// In-cell editing of the caption cell in Transcription Edit Mode: cell, word and character moves, word
// selection, capitalisation, clause marks, paired marks, whole-word deletion, moving words between rows,
// splitting the cell at the caret, and the keypad placement of the current row.
#include <algorithm>
#include <cmath>
#include <string>

#include "devices/CCaptionControl.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "grid/CFormGridCore.h"
#include "grid/GridColumns.h"
#include "grid/GridMessages.h"

namespace {

// Edits the caption text of the current cell and moves text between it and its neighbours.
// Handlers that work at the caret first make the caption cell current, open its editor and get an
// ordered selection, whose negative end stands for the end of the text. They edit detached
// controls, so a failed check returns before a cell is written. StoreEdit passes a change within
// the cell through the editor, while moves across rows are written in one transaction closed by
// EndRowEdit. Where row times are known, the following row's start moves in proportion to the
// characters moved.
constexpr char16_t kMusicNoteChar = 0xA7;
constexpr int kCleanEnds = 0x13;  // leading, trailing and double spaces

// Punctuation is not a separator and belongs to its word, which is why the mark tests below look
// at the character just before the next separator. The carriage return is the line break in the
// control's text.
bool IsSep(char16_t c) { return c == u' ' || c == u'\r'; }

// Positions in a text: the start of the word holding p, the next separator at or after p.
long WordStart(const std::u16string& t, long p) {
  while (p > 0 && !IsSep(t[p - 1])) --p;
  return p;
}
// Gives the text length when no separator follows, so callers compare with the length before
// reading t[p].
long NextSep(const std::u16string& t, long p) {
  const long L = static_cast<long>(t.size());
  while (p < L && !IsSep(t[p])) ++p;
  return p;
}

char16_t ToggleAsciiCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - u'a' + u'A');
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c - u'A' + u'a');
  // Characters outside ASCII letters come back unchanged, and OnToggleCapitalization uses that to
  // tell that there is nothing to toggle.
  return c;
}

// The opening and closing mark of a typed bracket, quote or music note; FALSE for any other character.
bool PairOf(char16_t ch, char16_t& open, char16_t& close) {
  // Either bracket yields the whole pair, so typing ) around a selection does the same as typing
  // (.
  switch (ch) {
    case u'(': case u')': open = u'(', close = u')'; return true;
    case u'[': case u']': open = u'[', close = u']'; return true;
    case u'{': case u'}': open = u'{', close = u'}'; return true;
    case u'\'': open = close = u'\''; return true;
    case u'"': open = close = u'"'; return true;
    case kMusicNoteChar: open = close = kMusicNoteChar; return true;
    default: return false;
  }
}

// The start time at the share p / L of a row's duration, at least one frame after its start: FALSE when
// the row has no start or stop time or does not run forward.
bool TimeAtShare(const CQuilloDoc& doc, int nRow, long p, long L, bool bAtLeastOne, CTimecode& out) {
  CTimecode in, stop;
  bool bIn = false, bOut = false;
  if (L <= 0 || !doc.GetRowTimes(nRow, in, stop, bIn, bOut) || !bIn || !bOut || stop <= in) return false;
  const int64_t d = stop.GetFrames() - in.GetFrames();
  // Rounds to the nearest frame: with 100 frames and 40 characters, position 10 gives 25 frames
  // after the start.
  int64_t k = static_cast<int64_t>(std::floor(static_cast<double>(d) / L * p + 0.5));
  if (bAtLeastOne) k = std::max<int64_t>(1, k);
  // Applied last, so the result stays before the row's stop time; at p == L the 100 frames of such
  // a row become 99.
  k = std::min<int64_t>(k, d - 1);
  out = in + k;
  return true;
}

// The caret state of the caption cell with its text loaded.
struct CellCaret {
  int row = 0;
  // s and e are the ordered selection, with e negative for the end of the text; L is the text
  // length. After w is edited, t still holds the text as loaded, so positions found in t are those
  // before the edit.
  long s = 0, e = 0, L = 0;
  CCaptionEditCtrl w;
  std::u16string t;
};
bool LoadCaret(CFormGridCore& g, CellCaret& c) {
  // This may move the current cell and open the editor, so callers test IsReadOnly before they get
  // here.
  if (!g.GetCaretInTextCell(c.row, c.s, c.e, c.L)) return false;
  c.w.SetRtf(g.GetEditor().value);
  c.t = c.w.GetTextEx();
  return true;
}
// Closes a row edit begun with the redraw lock: the transaction, the cell's editor reloaded with the
// selection it had (within the new text end), the redraw.
void EndRowEdit(CFormGridCore& g, bool bLock, long s, long e, long newEnd) {
  g.CommitTrans();
  g.ReloadEditor();
  // The edit may have shortened the text, so both ends are limited to its new length; a negative
  // end becomes that length.
  g.SetEditorSelection(std::min(s, newEnd), std::min(e < 0 ? newEnd : e, newEnd));
  g.Param().m_bLockUpdate = bLock;
  g.ClearRowHeights();
  g.RefreshGrid(2);
}
// The changed text of the cell's control stored as one undoable step, the selection a..b after it.
void StoreEdit(CFormGridCore& g, const CellCaret& c, long a, long b) {
  g.OnEditorSelection(c.s, c.e);
  g.OnEditorChanged(c.w.GetRtf(), a, b);
  g.SetEditorSelection(a, b);
  g.RefreshGrid(2);
}

}  // namespace

// On TRUE the caption cell is current with its editor open, s lies in 0..L, and e is negative or
// at most L. Without a current body row the first selected row is taken, or row 1 when nothing is
// selected.
bool CFormGridCore::GetCaretInTextCell(int& nRow, long& s, long& e, long& L) {
  nRow = 1;
  s = e = L = 0;
  const int count = GetRowCount();
  if (!m_pDoc || count == 0) return false;
  if (HasCurrentCell() && m_nCurRow > 0) {
    nRow = m_nCurRow;
    if (m_nCurCol != COL_TEXT && !MoveCurrentCell(nRow, COL_TEXT)) return false;
  } else {
    const std::vector<int> rows = GetSelectedRows();
    nRow = rows.empty() ? 1 : std::max(1, rows.front());
    if (nRow > count || !MoveCurrentCell(nRow, COL_TEXT)) return false;
  }
  if (!(m_editor.bActive && m_editor.nRow == nRow && m_editor.nCol == COL_TEXT) && !ActivateEditor(0)) return false;
  s = m_editor.nSelStart;
  e = m_editor.nSelEnd;
  // A negative end means the end of the text and must not be swapped to the front. It is passed on
  // as it is, so each caller has to deal with it.
  if (s > e && e >= 0) std::swap(s, e);
  CCaptionEditCtrl w;
  w.SetRtf(m_editor.value);
  L = w.GetTextEnd();
  s = std::clamp(s, 0L, L);
  if (e > L) e = L;
  return true;
}

// ---- Cell and character moves ---------------------------------------------------------------------------

void CFormGridCore::OnNextCell() {
  // The editor opens only after a successful move; on the last row the cell stays where it is.
  if (HasCurrentCell() && m_nCurRow > 0 && m_nCurRow < GetRowCount() && MoveCurrentCell(m_nCurRow + 1, COL_TEXT))
    ActivateEditor(0);
  RefreshGrid(2);
}

void CFormGridCore::OnPreviousCell() {
  if (HasCurrentCell() && m_nCurRow > 1 && m_nCurRow <= GetRowCount() && MoveCurrentCell(m_nCurRow - 1, COL_TEXT))
    ActivateEditor(0);
  RefreshGrid(2);
}

void CFormGridCore::OnNextCharacter() {
  int r = 0;
  long s = 0, e = 0, L = 0;
  if (!GetCaretInTextCell(r, s, e, L)) return;
  // A selection is collapsed as well as moved: the caret goes one past its end, or stays at the
  // end of the text. OnPreviousCharacter counts from the start of the selection instead.
  const long p = e < 0 ? L : (e >= L ? L : e + 1);
  SetEditorSelection(p, p);
}

void CFormGridCore::OnPreviousCharacter() {
  int r = 0;
  long s = 0, e = 0, L = 0;
  if (!GetCaretInTextCell(r, s, e, L)) return;
  const long p = s > 0 ? s - 1 : 0;
  SetEditorSelection(p, p);
}

// ---- Word moves and selections --------------------------------------------------------------------------

namespace {
std::u16string EditorText(const std::string& rtf) {
  CCaptionEditCtrl w;
  w.SetRtf(rtf);
  return w.GetTextEx();
}
}  // namespace

void CFormGridCore::OnNextWord() {
  int r = 0;
  long s = 0, e = 0, L = 0;
  if (!GetCaretInTextCell(r, s, e, L)) return;
  const std::u16string t = EditorText(m_editor.value);
  // Leaves the present word and then the separators after it. In "one two" a caret at 1 goes to 3
  // and on to 4; a caret at 5 reaches the length 7, and the search goes on in the rows below.
  long p = NextSep(t, e < 0 ? L : e);
  while (p < L && IsSep(t[p])) ++p;
  if (p < L) {
    SetEditorSelection(p, p);
    return;
  }
  // The caret's place if no later row has a word. A successful move to another row replaces it.
  SetEditorSelection(L, L);
  for (int row = r + 1; row <= GetRowCount(); ++row) {
    std::string rtf;
    if (!m_pDoc->GetRowText(row, rtf)) break;
    const std::u16string u = EditorText(rtf);
    const auto it = std::find_if(u.begin(), u.end(), [](char16_t c) { return !IsSep(c); });
    if (it == u.end()) continue;
    if (MoveCurrentCell(row, COL_TEXT)) ActivateEditor(static_cast<long>(it - u.begin()));
    break;
  }
}

void CFormGridCore::OnPreviousWord() {
  int r = 0;
  long s = 0, e = 0, L = 0;
  if (!GetCaretInTextCell(r, s, e, L)) return;
  const std::u16string t = EditorText(m_editor.value);
  long p = std::max(0L, s);
  if (p > 0) {
    const long q = p;
    p = WordStart(t, p);
    // In "one two" with the caret at 4, the first search stays at 4, and searching from 3 finds 0.
    if (p == q && p > 0) p = WordStart(t, p - 1);  // already at a word start: the word before
    SetEditorSelection(p, p);
    return;
  }
  SetEditorSelection(0, 0);
  for (int row = r - 1; row >= 1; --row) {
    std::string rtf;
    if (!m_pDoc->GetRowText(row, rtf)) break;
    const std::u16string u = EditorText(rtf);
    if (u.empty()) continue;
    // Coming from the row below, the caret lands at the start of the last word and not at the end
    // of the text.
    const long a = WordStart(u, static_cast<long>(u.size()));
    if (MoveCurrentCell(row, COL_TEXT)) ActivateEditor(a);
    break;
  }
}

void CFormGridCore::OnSelectNextWord() {
  int r = 0;
  long s = 0, e = 0, L = 0;
  if (!GetCaretInTextCell(r, s, e, L) || e < 0 || L <= 0 || e >= L) return;
  const std::u16string t = EditorText(m_editor.value);
  if (s == e) {
    // The first call selects the word around the caret, the following ones extend it. In "one two"
    // a caret at 1 gives 0..3, and the next call steps over the space and gives 0..7.
    s = WordStart(t, s);
    e = NextSep(t, e);
  } else {
    e = NextSep(t, e);
    if (e < L) ++e;
    e = NextSep(t, e);
  }
  SetEditorSelection(s, e);
}

void CFormGridCore::OnSelectPreviousWord() {
  int r = 0;
  long s = 0, e = 0, L = 0;
  if (!GetCaretInTextCell(r, s, e, L) || L <= 0 || s == 0) return;
  if (e < 0) e = L;
  const std::u16string t = EditorText(m_editor.value);
  if (s == e) {
    const long a = WordStart(t, s);
    // The caret is in the first word, so there is no word before it to select.
    if (a == 0) return;
    const long q = a - 1;
    // Selects the word before the caret's word, without the separator: in "one two" a caret at 5
    // gives a = 4, q = 3 and the selection 0..3.
    SetEditorSelection(WordStart(t, q), q);
    return;
  }
  long a = WordStart(t, s);
  if (a > 0) a = WordStart(t, a - 1);
  SetEditorSelection(a, e);
}

// ---- Text operations ------------------------------------------------------------------------------------

void CFormGridCore::OnToggleCapitalization() {
  CellCaret c;
  if (IsReadOnly() || !LoadCaret(*this, c)) return;
  const long p = WordStart(c.t, std::max(0L, c.s));
  // Without an ASCII letter at the word's start nothing is stored and the caret just goes there.
  if (p < c.L && ToggleAsciiCase(c.t[p]) != c.t[p]) {
    c.w.ReplaceRange(p, p + 1, std::u16string(1, ToggleAsciiCase(c.t[p])), c.w.GetCharFormatAt(p));
    StoreEdit(*this, c, p, p);
  }
  SetEditorSelection(p, p);
}

void CFormGridCore::PlaceClauseMark(char16_t ch) {
  CellCaret c;
  if (IsReadOnly() || (ch != u',' && ch != u';' && ch != u':') || !LoadCaret(*this, c)) return;
  const std::u16string& t = c.t;
  const long p = NextSep(t, c.e < 0 ? c.L : c.e);
  // A word carries one clause mark: an existing one is replaced and not followed by a second.
  // "Hello" becomes "Hello," and then "Hello;". Typing the same mark again changes no text and
  // merely collapses the selection.
  const bool bMark = p > 0 && (t[p - 1] == u',' || t[p - 1] == u';' || t[p - 1] == u':');
  const long first = bMark ? p - 1 : p;
  if (bMark && t[first] == ch) {
    SetEditorSelection(c.s, c.s);
    return;
  }
  // Without a mark first equals p, so the empty range makes this an insertion. The format comes
  // from the character before p, so the mark looks like its word.
  c.w.ReplaceRange(first, p, std::u16string(1, ch), c.w.GetCharFormatAt(p > 0 ? p - 1 : 0));
  StoreEdit(*this, c, c.s, c.s);
}

// Deletes a selection made of whole words together with one neighbouring space, so that no double
// space remains. In "one two three" selecting "two" removes 3..7 and leaves "one three"; selecting
// "one" removes 0..4. Other selections, such as part of a word, give FALSE and leave the text
// alone.
bool CFormGridCore::DeleteSelectedWords() {
  CellCaret c;
  if (IsReadOnly() || m_nCurRow <= 0 || !LoadCaret(*this, c)) return false;
  const long s = c.s, e = c.e < 0 ? c.L : c.e;
  if (s == e) return false;
  const char16_t before = s == 0 ? 0 : c.t[s - 1];
  const bool bEnd = e >= c.L;
  const char16_t after = bEnd ? 0 : c.t[e];
  long first = 0, last = 0;
  if (before == u' ' && (bEnd || after == u' ' || after == u'\r')) {
    first = s - 1, last = e;
  } else if ((s == 0 || before == u'\r') && after == u' ') {
    first = s, last = e + 1;
  } else {
    return false;
  }
  c.w.ReplaceRange(first, last, u"", c.w.GetCharFormatAt(first));
  StoreEdit(*this, c, first, first);
  return true;
}

void CFormGridCore::OnMusicNote(char16_t ch) {
  char16_t open = 0, close = 0;
  CellCaret c;
  if (IsReadOnly() || !PairOf(ch, open, close) || !LoadCaret(*this, c)) return;
  const int r = c.row;
  const long s = c.s, e = c.e, L = c.L;
  CCaptionEditCtrl& w = c.w;
  if (s == e) {
    // No selection: the character is simply typed.
    w.ReplaceRange(s, s, std::u16string(1, ch), w.GetCharFormatAt(s > 0 ? s - 1 : 0));
    StoreEdit(*this, c, s + 1, s + 1);
    return;
  }
  const std::u16string& t = c.t;
  // The selection is widened to whole words, so the marks do not end up inside one.
  const long k = WordStart(t, s);
  const long m = e < 0 ? L : NextSep(t, e);
  long selEnd = m;
  bool bPaired = false;
  // An existing pair needs both marks and at least one character between them.
  if (m - k >= 3) {
    for (char16_t mark : {u'(', u'[', u'{', u'\'', u'"', kMusicNoteChar}) {
      char16_t o = 0, cl = 0;
      PairOf(mark, o, cl);
      if (t[k] == o && t[m - 1] == cl) bPaired = true;
      if (bPaired) {
        // Nothing is stored here, so repeating the same mark does not nest it. A different pair is
        // exchanged in place and the length stays the same: (hello) becomes [hello].
        if (o == open) return;  // already in the typed pair
        w.ReplaceRange(m - 1, m, std::u16string(1, close), w.GetCharFormatAt(m - 1));
        w.ReplaceRange(k, k + 1, std::u16string(1, open), w.GetCharFormatAt(k));
        break;
      }
    }
  }
  if (!bPaired) {
    // The closing mark goes in first; inserting at k first would shift m by one. For "say hello
    // now" with 4..9 selected, the result is "say (hello) now" with 4..11 selected, marks
    // included.
    w.ReplaceRange(m, m, std::u16string(1, close), w.GetCharFormatAt(m > 0 ? m - 1 : 0));
    w.ReplaceRange(k, k, std::u16string(1, open), w.GetCharFormatAt(k));
    selEnd = m + 2;
  }
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  SetCellValue(r, COL_TEXT, w.GetRtf());
  SelectSingleRow(static_cast<unsigned>(r), true);
  ReloadEditor();
  SetEditorSelection(k, selEnd);
  m_param.m_bLockUpdate = bLock;
  RefreshGrid(2);
}

// ---- Words between rows ---------------------------------------------------------------------------------

void CFormGridCore::OnPushWord() {
  if (IsReadOnly()) return;
  int r = 0;
  long s = 0, e = 0, L = 0;
  if (!GetCaretInTextCell(r, s, e, L) || L <= 0 || r >= GetRowCount()) return;
  CCaptionEditCtrl a;
  a.SetRtf(m_editor.value);
  const std::u16string t = a.GetTextEx();
  long end = L;
  while (end > 0 && IsSep(t[end - 1])) --end;  // trailing blanks belong to no word
  // A text of one word gives p = 0, and the whole cell moves down. In "one two" p goes from 4 to
  // 3, so "one" stays and " two" moves, losing its space in the clean-up.
  long p = WordStart(t, end);
  if (p > 0) --p;  // the separator before the last word goes along
  CTimecode newTime;
  // Worked out from the times before the edit. With p = 3, L = 7 and a row of 70 frames, the next
  // row starts 30 frames after this one.
  const bool bTime = TimeAtShare(*m_pDoc, r, p, L, true, newTime);
  CCaptionEditCtrl b;
  b.SetContent(a.Content());
  b.ReplaceRange(0, p, u"", b.GetCharFormatAt(0));
  b.CleanUpSpaces(kCleanEnds);
  // A cell of blanks has no word to push; nothing has been written yet.
  if (b.GetTextEnd() == 0) return;
  a.ReplaceRange(p, L, u"", a.GetCharFormatAt(p));
  std::string next;
  m_pDoc->GetRowText(r + 1, next);
  ToDisplayColors(next);
  CCaptionEditCtrl n;
  n.SetRtf(next);
  n.MergeText(b, false);
  const long newEnd = a.GetTextEnd();
  BeginTrans("Push Word");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  SetCellValue(r + 1, COL_TEXT, n.GetRtf());
  // Without usable times the next row keeps its start, and the words move all the same.
  if (bTime) SetCellValue(r + 1, COL_START, newTime.GetText());
  SetCellValue(r, COL_TEXT, a.GetRtf());
  SelectRows(r, r + 1);
  EndRowEdit(*this, bLock, s, e, newEnd);
}

void CFormGridCore::OnPullWord() {
  if (IsReadOnly()) return;
  int r = 0;
  long s = 0, e = 0, L = 0;
  if (!GetCaretInTextCell(r, s, e, L) || r >= GetRowCount()) return;
  std::string next;
  if (!m_pDoc->GetRowText(r + 1, next)) return;
  ToDisplayColors(next);
  CCaptionEditCtrl n;
  n.SetRtf(next);
  const std::u16string t = n.GetTextEx();
  const long len = n.GetTextEnd();
  if (len <= 0) return;
  long c = NextSep(t, 0);
  while (c < len && IsSep(t[c])) ++c;
  CTimecode newTime;
  // When the pulled word is the last one, c equals len and the emptied row keeps its start.
  // Otherwise pulling "two " from "two three" gives 4 of 9 characters, or 40 frames into a row of
  // 90.
  const bool bTime = c < len && TimeAtShare(*m_pDoc, r + 1, c, len, false, newTime);
  CCaptionEditCtrl b;
  // b takes its copy before n loses the word, since both halves come from the same content with
  // its formats.
  b.SetContent(n.Content());
  b.ReplaceRange(c, len, u"", b.GetCharFormatAt(c));
  b.CleanUpSpaces(kCleanEnds);
  if (b.GetTextEnd() == 0) return;
  n.ReplaceRange(0, c, u"", n.GetCharFormatAt(0));
  CCaptionEditCtrl a;
  a.SetRtf(m_editor.value);
  a.MergeText(b, true);
  const long newEnd = a.GetTextEnd();
  BeginTrans("Pull Word");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  SetCellValue(r + 1, COL_TEXT, n.GetRtf());
  if (bTime) SetCellValue(r + 1, COL_START, newTime.GetText());
  SetCellValue(r, COL_TEXT, a.GetRtf());
  SelectRows(r, r + 1);
  EndRowEdit(*this, bLock, s, e, newEnd);
}

void CFormGridCore::OnSplitCellAtCursor() {
  if (IsReadOnly()) return;
  int r = 0;
  long s = 0, e = 0, L = 0;
  if (!GetCaretInTextCell(r, s, e, L) || s == 0 || s >= L || r >= GetRowCount()) return;
  CCaptionEditCtrl a;
  a.SetRtf(m_editor.value);
  const std::u16string t = a.GetTextEx();
  // A word is not cut in two. In "one two three" a caret at 4 splits at the space at 3, and a
  // caret at 5, inside "two", splits after it at 7. In the last word p reaches L, and there is
  // nothing to split off.
  const long p = IsSep(t[s - 1]) ? s - 1 : NextSep(t, s);
  if (p == 0 || p >= L) return;
  CTimecode newTime;
  // Unlike the push and pull of a word, a split is refused without times, because the new row
  // needs a start.
  if (!TimeAtShare(*m_pDoc, r, p, L, true, newTime)) return;
  CCaptionEditCtrl b;
  b.SetContent(a.Content());
  b.ReplaceRange(0, p, u"", b.GetCharFormatAt(0));
  b.CleanUpSpaces(kCleanEnds);
  if (b.GetTextEnd() == 0) return;
  a.ReplaceRange(p, L, u"", a.GetCharFormatAt(p));
  const long newEnd = a.GetTextEnd();
  BeginTrans("Split Cell at Cursor");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  SetCellValue(r, COL_TEXT, a.GetRtf());
  if (InsertRowsWithUndo(r + 1, 1)) {
    SetCellValue(r + 1, COL_TEXT, b.GetRtf());
    SetCellValue(r + 1, COL_START, newTime.GetText());
  }
  EndRowEdit(*this, bLock, s, e, newEnd);
}

// ---- Keypad placement -----------------------------------------------------------------------------------

void CFormGridCore::SetRowPlacement(float fHorz, float fVert, int16_t nJustify) {
  if (!m_pDoc || IsReadOnly() || GetRowCount() == 0) return;
  int r = 0;
  if (HasCurrentCell() && m_nCurRow > 0) {
    r = m_nCurRow;
    if (m_nCurCol != COL_TEXT) MoveCurrentCell(r, COL_TEXT);
  } else {
    const std::vector<int> rows = GetSelectedRows();
    r = rows.empty() ? 0 : rows.front();
  }
  if (r <= 0 || r > GetRowCount()) return;
  float h = 0, v = 0;
  int16_t j = 0;
  // A value that cannot be read counts as different and is written. The tolerance absorbs float
  // rounding and is far below one column step of 1/32.
  const bool bH = !m_pDoc->GetHorzPos(r, h) || std::fabs(h - fHorz) > 1e-4f;
  const bool bJ = !m_pDoc->GetJustify(r, j) || j != nJustify;
  const bool bV = !m_pDoc->GetVertPos(r, v) || std::fabs(v - fVert) > 1e-4f;
  const int nChanges = bH + bJ + bV;
  if (nChanges == 0) return;
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  // Several changes are grouped into one undo step; a single write needs no transaction around it.
  if (nChanges > 1) BeginTrans("Placement");
  if (bH) SetCellFloat(r, COL_HPOS, fHorz);
  if (bJ) SetCellShort(r, COL_JUSTIFY, static_cast<uint16_t>(nJustify));
  if (bV) SetCellFloat(r, COL_VPOS, fVert);
  if (nChanges > 1) CommitTrans();
  m_param.m_bLockUpdate = bLock;
  NotifyRowChanged(r);
  RefreshGrid(2);
}

// ---- Sentence ends --------------------------------------------------------------------------------------

namespace {
// The first character at or after p that is neither blank nor a line break; -1 when none.
long FirstTextAt(const std::u16string& t, long p) {
  for (long i = std::max(0L, p); i < static_cast<long>(t.size()); ++i)
    if (t[i] != u' ' && t[i] != u'\r' && t[i] != u'\t') return i;
  return -1;
}
// TRUE only when a lower-case ASCII letter was changed, which lets the caller leave other rows
// unwritten. An i that is not negative must lie inside the text.
bool CapitaliseAt(CCaptionEditCtrl& c, long i) {
  const std::u16string t = c.GetTextEx();
  if (i < 0 || t[i] < u'a' || t[i] > u'z') return false;
  c.ReplaceRange(i, i + 1, std::u16string(1, ToggleAsciiCase(t[i])), c.GetCharFormatAt(i));
  return true;
}
}  // namespace

// The outcome is first worked out in the controls a, b, n and later, and cells are written only
// after the last check that can return. "yes we can go" with a full stop typed in the first word
// leaves "yes." and moves "We can go" on. The last row is excluded because the code works with row
// r + 1.
void CFormGridCore::SplitAtSentenceEnd(char16_t ch) {
  if (IsReadOnly() || (ch != u'.' && ch != u'!' && ch != u'?')) return;
  int r = 0;
  long s = 0, e = 0, L = 0;
  if (!GetCaretInTextCell(r, s, e, L) || r >= GetRowCount()) return;
  const int count = GetRowCount();
  CCaptionEditCtrl a;
  a.SetRtf(m_editor.value);
  std::u16string t = a.GetTextEx();
  long p = NextSep(t, e < 0 ? L : e);
  if (p > 0 && (t[p - 1] == u'.' || t[p - 1] == u'!' || t[p - 1] == u'?')) {
    if (t[p - 1] != ch) a.ReplaceRange(p - 1, p, std::u16string(1, ch), a.GetCharFormatAt(p - 1));
  } else {
    a.ReplaceRange(p, p, std::u16string(1, ch), a.GetCharFormatAt(p > 0 ? p - 1 : 0));
    ++p;
  }
  // An inserted mark has lengthened the text, so L is read again before it serves as the share for
  // the start time: 4 of 14 characters in the example, or 20 frames of 70.
  L = a.GetTextEnd();
  const long next = FirstTextAt(a.GetTextEx(), p);
  const bool bNextInCell = next >= 0;
  // Done before b is copied, so the moved text already has its capital.
  if (bNextInCell) CapitaliseAt(a, next);
  // The rest of the cell and its start time at its share of the characters.
  CCaptionEditCtrl b;
  long m = 0;
  CTimecode splitTime;
  bool bTime = false;
  if (p < L) {
    bTime = TimeAtShare(*m_pDoc, r, p, L, true, splitTime);
    b.SetContent(a.Content());
    b.ReplaceRange(0, p, u"", b.GetCharFormatAt(0));
    b.CleanUpSpaces(kCleanEnds);
    m = b.GetTextEnd();
    a.ReplaceRange(p, L, u"", a.GetCharFormatAt(p));
  }
  std::string nextRtf;
  m_pDoc->GetRowText(r + 1, nextRtf);
  ToDisplayColors(nextRtf);
  CCaptionEditCtrl n;
  n.SetRtf(nextRtf);
  // Taken back from the control rather than from nextRtf, so the later comparison sees real edits
  // and not differences in how the RTF is written.
  const std::string nextBefore = n.GetRtf();
  // A moved text too long for one speech line, or one that would land in the last row, gets a row of its
  // own; that row needs a start time.
  const int maxChars = m_pCfg ? m_pCfg->m_SpeechToTextEngineMaxCharsPerLine : 32;
  const bool bAuto = m_pHost && m_pHost->IsAutoTranscriptionRunning();
  // With a limit of 32, a moved text of 33 characters gets its own row and one of 32 does not for
  // its length alone.
  bool bInsert = m > 0 && (m > maxChars || (r + 1 == count && !bAuto));
  if (bInsert && !bTime) return;
  bool bNextTime = false;
  if (m > 0 && !bInsert) {
    CCaptionEditCtrl joined;
    // The merge is tried on a copy, so n is untouched if the joined text turns out too tall and
    // the moved text gets its own row after all.
    joined.SetContent(n.Content());
    joined.MergeText(b, false);
    int nRows = 1;
    if (m_pFacade) {
      float x = -1;
      // x keeps -1, the centre, when the row gives no position. Free positions become a column on
      // a 32-column grid: 0.25 gives an indent of 8.
      m_pDoc->GetHorzPos(r + 1, x);
      CaptionLayoutInfo info{};
      info.Mode = kCapModePopOn;
      info.BaseRow = 15;
      info.Justify = kCapJustCentre;
      if (x == 0.0f) info.BlockPos = kCapJustLeft;
      else if (x == -1.0f) info.BlockPos = kCapJustCentre;
      else if (x == -2.0f) info.BlockPos = kCapJustRight;
      else info.Indent = static_cast<int32_t>(std::floor(x * 32 + 0.5));
      info.BlockPos |= 0x40;
      std::u16string laid;
      std::vector<uint16_t> attribs;
      const int rc = m_pFacade->LayoutCaptionCell(joined, info, laid, attribs);
      // A failed layout counts as four rows, which is over the limit below and so leads to a row
      // of its own.
      nRows = rc == 0 ? std::max(1, static_cast<int>(info.RowCount)) : 4;
    }
    if (nRows > 3) {
      bInsert = true;
      if (!bTime) return;
    } else {
      n.SetContent(joined.Content());
      bNextTime = bTime;
    }
  }
  // The next sentence starts with a capital: in the next row, or the first later row with text.
  int nLater = 0;
  CCaptionEditCtrl later;
  // If the cell has text after the mark, its capital is already set. Otherwise the first text
  // found below gets it, and the search stops there even if it needs no change.
  if (!bNextInCell) {
    const long i = FirstTextAt(n.GetTextEx(), 0);
    if (i >= 0) {
      CapitaliseAt(n, i);
    } else {
      for (int row = r + 2; row <= count; ++row) {
        std::string rtf;
        if (!m_pDoc->GetRowText(row, rtf)) break;
        ToDisplayColors(rtf);
        later.SetRtf(rtf);
        const long k = FirstTextAt(later.GetTextEx(), 0);
        if (k < 0) continue;
        if (CapitaliseAt(later, k)) nLater = row;
        break;
      }
    }
  }
  const long newEnd = a.GetTextEnd();
  BeginTrans("Sentence End");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  SetCellValue(r, COL_TEXT, a.GetRtf());
  if (n.GetRtf() != nextBefore) SetCellValue(r + 1, COL_TEXT, n.GetRtf());
  if (bNextTime) SetCellValue(r + 1, COL_START, splitTime.GetText());
  // Later rows are written under their present numbers before the insertion, which moves the rows
  // from r + 1 on down by one.
  if (nLater > 0) SetCellValue(nLater, COL_TEXT, later.GetRtf());
  if (bInsert && InsertRowsWithUndo(r + 1, 1)) {
    SetCellValue(r + 1, COL_TEXT, b.GetRtf());
    SetCellValue(r + 1, COL_START, splitTime.GetText());
  }
  EndRowEdit(*this, bLock, s, e, newEnd);
}
