// The grid's keys, clicks and context menus, the text block operations of its button columns, and find and
// replace over its cells.
#include <algorithm>

#include "devices/CCaptionControl.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/DeviceAttribsBlock.h"
#include "document/RichTextHelpers.h"
#include "document/TextMatch.h"
#include "grid/CFormGridCore.h"
#include "grid/GridMessages.h"
#include "platform/TextEncoding.h"

// ---- Visible columns ------------------------------------------------------------------------------------

int CFormGridCore::FirstVisibleCol(int nFrom) const {
  // The search starts no lower than column 1, so column 0 is not returned, and -1 means no column
  // qualifies. A column of zero width is skipped just like a hidden one.
  for (int c = std::max(1, nFrom); c < kGridColumns; ++c)
    if (!IsColHidden(c) && GetColumnWidth(c) > 0) return c;
  return -1;
}
int CFormGridCore::LastVisibleCol() const {
  for (int c = kGridColumns - 1; c >= 1; --c)
    if (!IsColHidden(c) && GetColumnWidth(c) > 0) return c;
  return -1;
}
// Passes on the -1 of FirstVisibleCol when nCol is the last visible column. ProcessGridKey tests
// for a result above 0 and then wraps to another row or stays put.
int CFormGridCore::NextVisibleCol(int nCol) const { return FirstVisibleCol(nCol + 1); }
int CFormGridCore::PrevVisibleCol(int nCol) const {
  for (int c = nCol - 1; c >= 1; --c)
    if (!IsColHidden(c) && GetColumnWidth(c) > 0) return c;
  return -1;
}

// ---- Keys -----------------------------------------------------------------------------------------------

bool CFormGridCore::MoveRowBy(int nDelta) {
  const int count = GetRowCount();
  // An empty grid has to leave here, because std::clamp needs its lower bound of 1 to be no
  // greater than count. Otherwise a move past either end stops at the edge: from row 3 with a
  // delta of -10 the target is row 1.
  if (count == 0) return false;
  int target = std::clamp(GetCurrentRow() + nDelta, 1, count);
  return MoveCurrentCell(target, m_nCurCol);
}

// The same letter stores different values by column: C gives -1 in the two position columns but 2
// in the justification column. For positions, 0 stands for left or top, -1 for center and -2 for
// right or bottom; justification uses 1, 2 and 4. The value goes to each selected row in one
// transaction.
void CFormGridCore::ApplyPositionKey(char16_t ch) {
  const int col = m_nCurCol;
  float f = 0;
  int16_t j = 0;
  bool bFloat = false, bShort = false;
  switch (ch) {
    case u'L':
      if (col == COL_HPOS) f = 0.0f, bFloat = true;
      if (col == COL_JUSTIFY) j = 1, bShort = true;
      break;
    case u'C':
      if (col == COL_HPOS || col == COL_VPOS) f = -1.0f, bFloat = true;
      if (col == COL_JUSTIFY) j = 2, bShort = true;
      break;
    case u'R':
      if (col == COL_HPOS) f = -2.0f, bFloat = true;
      if (col == COL_JUSTIFY) j = 4, bShort = true;
      break;
    case u'T':
      if (col == COL_VPOS) f = 0.0f, bFloat = true;
      break;
    case u'B':
      if (col == COL_VPOS) f = -2.0f, bFloat = true;
      break;
    case u'O':
      // The "Other..." dialog of the formatting commands, for the selected rows.
      if (col == COL_HPOS) SetHorizontalPositionOther();
      if (col == COL_VPOS) SetVerticalPositionOther();
      if (col != COL_JUSTIFY) NotifyRowChanged(GetCurrentRow());
      // Leaves before the transaction below, since the dialog commands do their own work and there
      // is no letter value to store.
      return;
    default: break;
  }
  // A letter without a meaning in this column, such as T in the horizontal position, ends here, so
  // no empty transaction is opened.
  if (!bFloat && !bShort) return;
  const std::vector<int> rows = GetSelectedRows();
  BeginTrans("Position");
  // The former flag is kept and put back rather than simply cleared, so a caller that had already
  // set it still finds it set afterwards.
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  for (int r : rows) {
    if (bFloat) SetCellFloat(r, col, f);
    if (bShort) SetCellShort(r, col, static_cast<uint16_t>(j));
  }
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  RefreshGrid(2);
  NotifyRowChanged(GetCurrentRow());
}

// Returns true when the key is used up and false when it is left to the caller or the open editor.
// Keys that can change the row finish with notify, which reports the row only if it differs from
// the last one rendered.
bool CFormGridCore::ProcessGridKey(const KeyStroke& key, bool bKeyUp) {
  const bool bLive = IsLive();
  const uint16_t mods = key.nModifiers;
  // Tested before the key-up check, so in live mode both the press and the release of Return are
  // used up here and neither reaches the cases below.
  if (key.nKey == VK_RETURN && bLive) return true;  // the live send key: the send comes with live captioning
  if (bKeyUp) return false;
  const int count = GetRowCount();
  const bool bAppend = m_pCfg && m_pCfg->m_AutoAppend && !IsReadOnly();
  // The row is read before an edit is stored or a row inserted, so the moves below count from
  // where the key was pressed.
  const int before = GetCurrentRow();
  auto notify = [&] {
    const int row = GetCurrentRow();
    if (row != m_nLastRenderedRow) NotifyRowChanged(row);
  };
  switch (key.nKey) {
    case VK_ESCAPE:
      if (m_editor.bActive) {
        // The edit of a one-line cell is dropped; the caption cell is stored as it is typed.
        TransferCurrentCell(m_editor.nCol == COL_TEXT, true);
        return true;
      }
      return false;
    case VK_TAB: {
      if (mods & (KEYMOD_CTRL | KEYMOD_ALT)) return false;
      // The typed text is stored before the current cell moves. Tab then looks for the next
      // visible column in this row and, failing that, for the first visible column of the row
      // below.
      TransferCurrentCell(true, true);
      if (!(mods & KEYMOD_SHIFT)) {
        const int next = NextVisibleCol(m_nCurCol);
        // A move within the row returns without notify, as the row stays the same.
        if (next > 0) return MoveCurrentCell(before, next);
        if (before >= count) {
          // On the last cell of the last row, without automatic appending, the key is still used
          // up, so the current cell stays where it is.
          if (!bAppend) return true;
          InsertRowsAt(count + 1, 1);
        }
        // The row count is read again because a row may just have been added: from row 5 of 5 the
        // insertion makes it 6, and min(6, 6) opens the new row.
        MoveCurrentCell(std::min(before + 1, GetRowCount()), FirstVisibleCol(1));
      } else {
        const int prev = PrevVisibleCol(m_nCurCol);
        if (prev > 0) return MoveCurrentCell(before, prev);
        if (before > 1) MoveCurrentCell(before - 1, LastVisibleCol());
      }
      notify();
      return true;
    }
    case VK_UP: MoveRowBy(-1); notify(); return true;
    case VK_PRIOR: MoveRowBy(-m_nVisibleRows); notify(); return true;
    case VK_NEXT: MoveRowBy(m_nVisibleRows); notify(); return true;
    case VK_DOWN:
      if (before >= count && bAppend) {
        // The column is noted before the insertion, so Down continues in the same column of the
        // appended row.
        const int col = m_nCurCol;
        InsertRowsAt(count + 1, 1);
        MoveCurrentCell(GetRowCount(), col);
      } else {
        MoveRowBy(1);
      }
      notify();
      return true;
    case VK_LEFT:
      // While a cell is being edited, the arrows are left to the editor to move the caret;
      // otherwise they step over hidden columns and stop at the row's ends.
      if (m_editor.bActive) return false;
      if (int c = PrevVisibleCol(m_nCurCol); c > 0) MoveCurrentCell(before, c);
      return true;
    case VK_RIGHT:
      if (m_editor.bActive) return false;
      if (int c = NextVisibleCol(m_nCurCol); c > 0) MoveCurrentCell(before, c);
      return true;
    case VK_HOME:
      if (m_editor.bActive || !(mods & KEYMOD_CTRL)) return false;
      return MoveCurrentCell(count > 0 ? 1 : 0, m_nCurCol);
    case VK_END:
      if (m_editor.bActive || !(mods & KEYMOD_CTRL)) return false;
      return MoveCurrentCell(count, m_nCurCol);
    case VK_DELETE:
      if (m_editor.bActive || IsReadOnly()) return false;
      ClearCells();
      return true;
    case VK_RETURN:
      if (m_editor.bActive) {
        if (m_editor.nCol == COL_TEXT) return false;  // a line break in the caption
        TransferCurrentCell(true, true);
        return true;
      }
      return ActivateEditor(-1);
    default: break;
  }
  // The letter key codes equal the capital letters in ASCII, which lets the code be handed on as a
  // character. A letter that means nothing in the column is still used up. Ctrl and Alt
  // combinations fall through to the caller.
  if (key.nKey >= VK_A && key.nKey <= VK_Z && !(mods & (KEYMOD_CTRL | KEYMOD_ALT)) && !m_editor.bActive &&
      (m_nCurCol == COL_HPOS || m_nCurCol == COL_VPOS || m_nCurCol == COL_JUSTIFY) && !IsReadOnly()) {
    ApplyPositionKey(static_cast<char16_t>(key.nKey));
    return true;
  }
  return false;
}

// ---- Clicks and menus -----------------------------------------------------------------------------------

bool CFormGridCore::OnCellClick(int nRow, int nCol) {
  // In a read-only grid the click counts as handled before the row is even checked, so neither the
  // confidence nor a caption can change below.
  if (IsReadOnly()) return true;
  if (nRow <= 0 || nRow > GetRowCount()) return false;
  if (nCol == COL_START && m_pDoc) m_pDoc->SetConfidence(nRow, 100);
  // The clicked cell must become current before the button runs, because PullFirstWord and
  // PushLastWord take their row from GetCurrentRow.
  MoveCurrentCell(nRow, nCol);
  switch (nCol) {
    case COL_PULL: PullFirstWord(); return true;
    case COL_PUSH: PushLastWord(); return true;
    case COL_COMPRESS: CompressText(); return true;
    case COL_EXPAND: ExpandText(); return true;
    case COL_ALT_BREAK:
      if (m_pDoc) {
        // The document's flag is flipped first and its new value used for the re-wrap.
        // CompressText, ExpandText and SquareUpText read the same flag later as their style.
        m_pDoc->m_bAlternateBreak = !m_pDoc->m_bAlternateBreak;
        AlternateBreak(m_pDoc->m_bAlternateBreak);
      }
      return true;
    default: return false;
  }
}

int CFormGridCore::OnCellContextMenu(int nRow, int nCol) {
  // The result is the id of the menu to open, or -1 for none. The clicked row is reported before
  // the menu is chosen, and several columns have a different menu in live mode.
  if (nRow <= 0 || nRow > GetRowCount()) return -1;
  if (nRow != m_nLastRenderedRow) NotifyRowChanged(nRow);
  const bool bLive = IsLive();
  switch (nCol) {
    case COL_START:
    case COL_STOP:
    case COL_DURATION: return 108;
    case COL_HPOS: return bLive ? 196 : 160;
    case COL_VPOS: return bLive ? 197 : 159;
    case COL_JUSTIFY: return bLive ? -1 : 158;
    case COL_DISPLAY: return bLive ? 198 : 157;
    // The font column opens no menu; it posts the font command to the view and returns -1.
    case COL_FONT: Post(WM_SET_CODI_FONT, 0, 0); return -1;
    case COL_BACKGROUND: return 199;
    case COL_TEXT: return 150;
    case COL_WEBTV: return 194;
    case COL_WINK: return 193;
    case COL_VCHIP: return 195;
    default: return -1;
  }
}

// ---- Text block operations ------------------------------------------------------------------------------

int CFormGridCore::GetMaxLineLength() const {
  // Live mode subtracts only the left indent from 32, while a caption device subtracts the margins
  // at index 0 and 2: margins of 2 and 3 leave 27 characters. The result is held at 0 or above.
  // Without a caption device the limit is 50.
  if (IsLive() && m_pFacade) return std::max(0, 32 - static_cast<int>(m_pFacade->GetBlock().LeftIndent));
  if (IsCaptionDevice()) {
    DeviceAttribsBlock a;
    if (m_pDoc && m_pDoc->GetDeviceAttribs(a)) return std::max(0, 32 - (a.Margins[0] + a.Margins[2]));
    return 32;
  }
  return 50;
}

// The common frame of the block operations: each selected caption is loaded into the shared work
// control, changed there by fn and stored again, within one transaction. The open edit is stored
// first so that fn sees the typed text. Since m_pWork is shared, fn must not use it for another
// row.
template <typename Fn>
void CFormGridCore::TransformSelectedTexts(const char* pszName, Fn fn) {
  if (!m_pDoc || IsReadOnly()) return;
  TransferCurrentCell(true, true);
  const std::vector<int> rows = GetSelectedRows();
  BeginTrans(pszName);
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  CCaptionEditCtrl& work = *m_pWork;
  for (int r : rows) {
    std::string rtf;
    // Rows without caption text are skipped, so fn can count on some content. For the others the
    // result is stored even if fn decides to do nothing, which means the space cleanup still takes
    // effect.
    if (r <= 0 || !m_pDoc->GetRowText(r, rtf) || m_pDoc->IsRichTextEmpty(rtf)) continue;
    work.SetRtf(rtf);
    work.CleanUpSpaces(0x1F);
    fn(work);
    SetCellValue(r, COL_TEXT, work.GetRtf());
  }
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  ClearRowHeights();
  RefreshGrid(2);
  NotifyRowChanged(GetCurrentRow());
}

void CFormGridCore::CompressText() {
  const int w = GetMaxLineLength();
  const int style = m_pDoc && m_pDoc->m_bAlternateBreak ? 1 : 0;
  TransformSelectedTexts("Compress", [&](CCaptionEditCtrl& c) {
    bool bSpace = false;
    c.GetLongestLine(&bSpace);
    // The line width and the style were worked out once before the loop, so the selected rows are
    // all compressed by the same measure.
    if (bSpace) c.Compress(w, style);
  });
}

void CFormGridCore::ExpandText() {
  const int w = GetMaxLineLength();
  const int style = m_pDoc && m_pDoc->m_bAlternateBreak ? 1 : 0;
  TransformSelectedTexts("Expand", [&](CCaptionEditCtrl& c) {
    // A caption of a single line is left unexpanded.
    if (c.GetLineCount() >= 2) c.Expand(w, style);
  });
}

void CFormGridCore::AlternateBreak(bool bTopDown) {
  const int w = GetMaxLineLength();
  TransformSelectedTexts("Alternate Break", [&](CCaptionEditCtrl& c) { c.WrapToWidth(w, bTopDown ? 1 : 0, true); });
}

void CFormGridCore::SquareUpText() {
  const int style = m_pDoc && m_pDoc->m_bAlternateBreak ? 1 : 0;
  TransformSelectedTexts("Square Up", [&](CCaptionEditCtrl& c) {
    bool bSpace = false;
    c.GetLongestLine(&bSpace);
    if (c.GetLineCount() >= 2 && bSpace) c.SquareUp(style);
  });
  if (m_nCurCol == COL_TEXT) ReloadEditor();
}

bool CFormGridCore::PullFirstWord() { return MoveWordBetweenRows(GetCurrentRow(), true); }
bool CFormGridCore::PushLastWord() { return MoveWordBetweenRows(GetCurrentRow(), false); }

// The row r is the upper one of the pair. Pulling takes the first word of r + 1 to the end of r;
// pushing takes the last word of r to the front of r + 1. Both leave r as the current row with its
// caption open for editing.
bool CFormGridCore::MoveWordBetweenRows(int r, bool bPull) {
  if (!m_pDoc || IsReadOnly()) return false;
  TransferCurrentCell(true, true);
  // The last row has no row below to trade words with, so both directions fail there.
  if (r <= 0 || r >= GetRowCount()) return false;
  const int src = bPull ? r + 1 : r, dst = bPull ? r : r + 1;
  std::string rtf;
  m_pDoc->GetRowText(src, rtf);
  CCaptionEditCtrl a, b;
  a.SetRtf(rtf);
  a.CleanUpSpaces(0x1F);
  if (a.GetTextLengthEx() == 0) return false;
  // Both controls start with the whole source text: b is cut down to the moving word and a to what
  // remains. This way the word keeps its own formatting.
  b.SetContent(a.Content());
  long s = 0, e = 0;
  if (bPull) {
    if (!FindNextWord(a, s, e, false)) return false;
    // Here e is the index of the last character to move. With "THE CAT" and e = 2, b keeps "THE"
    // and a keeps " CAT", whose spaces are cleaned up below.
    b.SetSel(e + 1, -1);
    b.Clear();
    a.SetSel(0, e + 1);
    a.Clear();
  } else {
    // The backward search begins at the end of the text. For "THE CAT" with first = 4, b keeps
    // "CAT" and a is cut from position 3, which takes the blank before the word too. If the word
    // is the whole text, the max keeps the cut at 0.
    s = a.GetTextLengthEx();
    if (!FindNextWord(a, s, e, true)) return false;
    const long first = s - 1;  // the word's first character
    b.SetSel(0, first);
    b.Clear();
    a.SetSel(std::max(0L, first - 1), -1);
    a.Clear();
  }
  a.CleanUpSpaces(0x13);
  std::string other;
  m_pDoc->GetRowText(dst, other);
  CCaptionEditCtrl n;
  n.SetRtf(other);
  n.MergeText(b, bPull);
  // Both rows are written in one transaction, because a single write alone would leave the word in
  // both captions or in neither.
  BeginTrans(bPull ? "Pull First Word" : "Push Last Word");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  SetCellValue(src, COL_TEXT, a.GetRtf());
  SetCellValue(dst, COL_TEXT, n.GetRtf());
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  ClearRowHeights();
  RefreshGrid(2);
  MoveCurrentCell(r, COL_TEXT);
  ActivateEditor(0);
  NotifyRowChanged(r);
  return true;
}

// ---- Find and replace -----------------------------------------------------------------------------------

bool CFormGridCore::SearchableColumn(int nCol, const GridFindOptions& opt) const {
  // The text-only option decides before the hidden test, so the caption column is searched even
  // when it is hidden.
  if (opt.bTextColumnOnly) return nCol == COL_TEXT;
  if (IsColHidden(nCol) || IsButtonOrGapColumn(nCol) || nCol == COL_NUMBER || nCol == COL_BGCOLOR) return false;
  return true;
}

std::u16string CFormGridCore::CellSearchText(int nRow, int nCol) const {
  // Captions are searched as plain text, not RTF. ReplaceCurrent passes an offset from this text
  // to ReplaceInCell, which applies it to the text of the work control, so the two must count
  // characters alike.
  if (nCol == COL_TEXT) {
    std::string rtf;
    m_pDoc->GetRowText(nRow, rtf);
    return RtfToPlainText(rtf);
  }
  GridCell cell;
  ReadCell(nRow, nCol, cell);
  return Utf8ToUtf16(cell.text);
}

bool CFormGridCore::MatchAt(const std::u16string& t, size_t pos, const GridFindOptions& opt) const {
  return TextMatchesAt(t, pos, opt.strFind, TextMatchOptions{opt.bMatchCase, opt.bWholeWord});
}

size_t CFormGridCore::FindIn(const std::u16string& t, size_t from, const GridFindOptions& opt) const {
  return FindTextFrom(t, from, opt.strFind, TextMatchOptions{opt.bMatchCase, opt.bWholeWord});
}

// Searches cell by cell from the current one, left to right and then down, and wraps from the last
// row to row 1. A hit becomes the current cell, and if it can be edited the match is selected.
bool CFormGridCore::FindNext(const GridFindOptions& opt, bool bFromCurrent) {
  const int count = GetRowCount();
  if (!m_pDoc || opt.strFind.empty() || count == 0) return false;
  int row = std::max(1, GetCurrentRow()), col = std::max(1, m_nCurCol);
  size_t from = 0;
  // With the current cell in edit, the search goes on after the selection, so a match just found
  // is not found again. Otherwise npos serves as a mark to pass over the first cell when the
  // search should begin with the next one.
  if (m_editor.bActive && m_editor.nRow == row && m_editor.nCol == col)
    from = static_cast<size_t>(std::max(m_editor.nSelStart, m_editor.nSelEnd));
  else if (!bFromCurrent)
    from = std::u16string::npos;  // start with the next cell
  // A full round takes count * (kGridColumns - 1) steps, as column 0 is left out. The larger limit
  // lets the loop come back to the starting cell and search the part before the selection.
  const long total = static_cast<long>(count) * kGridColumns;
  for (long step = 0; step <= total; ++step) {
    if (from != std::u16string::npos && SearchableColumn(col, opt)) {
      const std::u16string t = CellSearchText(row, col);
      const size_t at = FindIn(t, from, opt);
      if (at != std::u16string::npos) {
        MoveCurrentCell(row, col);
        if (CellEditable(col)) {
          ActivateEditor(static_cast<long>(at));
          // ReplaceCurrent relies on this selection: it replaces only if the selected length and
          // text fit the search text.
          SetEditorSelection(static_cast<long>(at), static_cast<long>(at + opt.strFind.size()));
        }
        return true;
      }
    }
    from = 0;
    if (++col >= kGridColumns) {
      col = 1;
      if (++row > count) row = 1;
    }
  }
  return false;
}

// A null pCount asks for one replacement at pos, which the caller must have checked as a match.
// Otherwise pos is ignored, the cell is replaced from its start, and the number is added to
// *pCount.
bool CFormGridCore::ReplaceInCell(int nRow, int nCol, const GridFindOptions& opt, size_t pos, int* pCount) {
  if (nCol == COL_TEXT) {
    std::string rtf;
    m_pDoc->GetRowText(nRow, rtf);
    CCaptionEditCtrl& w = *m_pWork;
    w.SetRtf(rtf);
    std::u16string t = w.GetTextEx();
    int n = 0;
    size_t at = pCount ? FindIn(t, 0, opt) : pos;
    while (at != std::u16string::npos) {
      w.SetSel(static_cast<long>(at), static_cast<long>(at + opt.strFind.size()));
      // The replacement takes the look of the text it replaces.
      CHARFORMAT2W cf = w.GetCharFormatAt(static_cast<long>(at));
      w.ReplaceRange(static_cast<long>(at), static_cast<long>(at + opt.strFind.size()), opt.strReplace, cf);
      ++n;
      if (!pCount) break;
      t = w.GetTextEx();
      // The search resumes behind the inserted text. When "A" is replaced by "AA", starting again
      // at the same place would find the new letters and never end.
      at = FindIn(t, at + opt.strReplace.size(), opt);
    }
    if (pCount) *pCount += n;
    return n > 0 && SetCellValue(nRow, COL_TEXT, w.GetRtf());
  }
  if (!CellEditable(nCol) && nCol != COL_WINK) return false;
  std::u16string t = CellSearchText(nRow, nCol);
  int n = 0;
  size_t at = pCount ? FindIn(t, 0, opt) : pos;
  while (at != std::u16string::npos) {
    t.replace(at, opt.strFind.size(), opt.strReplace);
    ++n;
    if (!pCount) break;
    at = FindIn(t, at + opt.strReplace.size(), opt);
  }
  if (pCount) *pCount += n;
  return n > 0 && SetCellValue(nRow, nCol, Utf16ToUtf8(t));
}

bool CFormGridCore::ReplaceCurrent(const GridFindOptions& opt) {
  if (!m_pDoc || IsReadOnly()) return false;
  // The first call usually just finds and selects a match; the next call sees that selection,
  // replaces it and moves on. Anything else selected leads to a plain search.
  if (m_editor.bActive && m_editor.nRow == m_nCurRow && m_editor.nCol == m_nCurCol) {
    const size_t a = static_cast<size_t>(std::min(m_editor.nSelStart, m_editor.nSelEnd));
    const std::u16string t = CellSearchText(m_nCurRow, m_nCurCol);
    if (m_editor.nSelEnd - m_editor.nSelStart == static_cast<long>(opt.strFind.size()) && MatchAt(t, a, opt)) {
      // The cell is noted before the edit is stored and closed, then opened again behind the
      // replacement so that FindNext continues from there.
      const int row = m_nCurRow, col = m_nCurCol;
      TransferCurrentCell(true, true);
      ReplaceInCell(row, col, opt, a, nullptr);
      MoveCurrentCell(row, col);
      ActivateEditor(static_cast<long>(a + opt.strReplace.size()));
      // The result is true whether or not another match follows.
      return FindNext(opt, true) || true;
    }
  }
  return FindNext(opt, true);
}

int CFormGridCore::ReplaceAll(const GridFindOptions& opt) {
  if (!m_pDoc || IsReadOnly() || opt.strFind.empty()) return 0;
  TransferCurrentCell(true, true);
  int count = 0;
  BeginTrans("Replace All");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  // The cells are gone through once from the top without wrapping, and ReplaceInCell adds its
  // number to count for each cell that holds a match.
  for (int r = 1; r <= GetRowCount(); ++r)
    for (int c = 1; c < kGridColumns; ++c)
      if (SearchableColumn(c, opt) && FindIn(CellSearchText(r, c), 0, opt) != std::u16string::npos)
        ReplaceInCell(r, c, opt, 0, &count);
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  ClearRowHeights();
  RefreshGrid(2);
  return count;
}
