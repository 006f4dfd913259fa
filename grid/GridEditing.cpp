// The grid's row and text block editing: merging rows, splitting a row at the caret, the caption symbols and
// squaring up text blocks. Every change goes through the cell store and the undoable row operations inside
// one transaction.
#include <algorithm>

#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGridCore.h"
#include "grid/GridMessages.h"

namespace {

constexpr char16_t kMusicSymbol = 0xA7;
constexpr char16_t kTransparentSpace = 0xB6;
constexpr char16_t kBlackBox = 0xAC;
constexpr char16_t kEllipsis = 0x2026;

// Symbol kinds of InsertSymbol.
enum { kPlainSymbol = 0, kSingleMusic = 1, kSurroundMusic = 2 };

// The format goes to the whole text through a selection from 0 to -1, which replaces the selection
// the control had. The mask names the alignment alone, so the other paragraph settings are not
// part of the change.
void CentreParagraphs(CCaptionEditCtrl& c) {
  PARAFORMAT2 pf;
  pf.dwMask = PFM_ALIGNMENT;
  pf.wAlignment = PFA_CENTER;
  c.SetSel(0, -1);
  c.SetParaFormat(pf);
}

// Inserts text at a position in the format of the character there (the typing format in an empty text).
void InsertAt(CCaptionEditCtrl& c, long nPos, const std::u16string& text) {
  const long len = c.GetTextLengthEx();
  // An insertion at the end has no character at its position, so the last one lends its format: in
  // a text of 5 characters, position 5 reads the format at index 4.
  CHARFORMAT2W cf = c.GetCharFormatAt(len == 0 ? 0 : std::min(nPos, len - 1));
  c.ReplaceRange(nPos, nPos, text, cf);
}

// The symbol treatment of one text: kind 0 prefixes "symbol space", kind 1 first trims the start of blanks and
// music symbols, kind 2 trims both ends and surrounds the text.
void ApplySymbol(CCaptionEditCtrl& c, char16_t ch, int nKind) {
  const std::u16string music(1, kMusicSymbol);
  if (nKind == kSingleMusic) c.TrimLeading(music);
  if (nKind == kSurroundMusic) {
    c.TrimLeading(music);
    c.TrimTrailing(music);
  }
  // Trimming has to come before this insertion, or it would take the new symbol away again. It
  // also keeps a repeated command from piling up music symbols. With kind 2, "abc" becomes symbol,
  // blank, "abc", blank, symbol.
  InsertAt(c, 0, std::u16string(1, ch) + u" ");
  // The length is read again here because the prefix has made the text two characters longer.
  if (nKind == kSurroundMusic) InsertAt(c, c.GetTextLengthEx(), u" " + std::u16string(1, ch));
}

}  // namespace

// ---- Merge ----------------------------------------------------------------------------------------------

bool CFormGridCore::MergeRows() {
  if (!m_pDoc || IsReadOnly()) return false;
  TransferCurrentCell(true, true);
  const std::vector<int> rows = GetSelectedRows();
  if (rows.size() < 2) return false;
  // Just the ends of the selection count: rows between them are merged even when they are not
  // selected themselves. A selection that starts at row 0 is taken from row 1.
  const int first = std::max(1, rows.front()), last = std::min(rows.back(), GetRowCount());
  if (first >= last) return false;
  size_t total = 0;
  for (int r = first; r <= last; ++r) {
    std::string rtf;
    if (!m_pDoc->GetRowText(r, rtf) || m_pDoc->IsRichTextEmpty(rtf)) continue;
    std::u16string t;
    m_pDoc->GetRowPlainText(r, t);
    total += t.size();
    // Reaching the limit is already too much. The refusal comes before the transaction starts, so
    // no row has been merged yet. Empty rows were skipped above and add nothing to the total.
    if (total >= static_cast<size_t>(kMergeLimit)) {
      Message(GridStringText(9040), ReportButtons::Ok, ReportIcon::Information);
      return false;
    }
  }
  std::string joined;
  if (!m_pDoc->JoinRowsText(first, last, joined)) return false;
  ToDisplayColors(joined);
  const int col = m_nCurCol;
  // The selection and the editor are dropped before the rows go, since both may refer to rows that
  // are about to be removed.
  m_selection.clear();
  m_editor.bActive = false;
  BeginTrans("Merge Rows");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  SetCellValue(first, COL_TEXT, joined);
  // Rows below move up after each removal, so the same index is removed again and again. Merging
  // rows 3 to 6 removes row 4 three times.
  for (int r = first + 1; r <= last; ++r) RemoveRowWithUndo(first + 1);
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  ClearRowHeights();
  MoveCurrentCell(first, col > 0 ? col : COL_TEXT);
  RefreshGrid(2);
  NotifyRowChanged(first);
  return true;
}

// ---- Split at the caret ---------------------------------------------------------------------------------

bool CFormGridCore::SplitRow() {
  if (!m_pDoc || IsReadOnly()) return false;
  if (m_nCurCol != COL_TEXT || m_nCurRow <= 0 || !m_editor.bActive || m_editor.nCol != COL_TEXT) return false;
  const int row = m_nCurRow;
  // With a text selection the split is at its lower end. The position is copied before the cell
  // transfer, so the later steps do not depend on the editor's state after it.
  const long p = std::min(m_editor.nSelStart, m_editor.nSelEnd);
  TransferCurrentCell(true, false);
  if (p <= 0) return false;
  BeginTrans("Split Row");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  const bool ok = SplitTextAt(row, COL_TEXT, p);
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  ClearRowHeights();
  MoveCurrentCell(row, COL_TEXT);
  ActivateEditor(p);
  RefreshGrid(2);
  NotifyRowChanged(row);
  return ok;
}

bool CFormGridCore::SplitTextAt(int nRow, int nCol, long nPos) {
  std::string rtf;
  if (!m_pDoc || nCol != COL_TEXT || !m_pDoc->GetRowText(nRow, rtf)) return false;
  CCaptionEditCtrl a, b;
  a.SetRtf(rtf);
  const std::u16string text = a.GetTextEx();
  if (text.empty()) return false;
  // A caret at or behind the end leaves nothing for a second row. That counts as success, with no
  // row inserted.
  if (nPos >= static_cast<long>(text.size())) return true;
  // The split moves to the start of the word holding the caret. In "one two three" with the caret
  // at 5, s steps back to the blank at 3 and then forward to 4, so the parts are "one " and "two
  // three".
  long s = std::max(0L, nPos);
  while (s > 0 && text[s] > 0x20) --s;
  while (s < static_cast<long>(text.size()) && text[s] <= 0x20) ++s;
  // The copy must be taken while a still holds the full text. Afterwards a keeps the characters
  // before s, and b those from s on, each with its formatting.
  b.SetContent(a.Content());
  a.SetSel(s, -1);
  a.Clear();
  b.SetSel(0, s);
  b.Clear();
  a.CleanUpSpaces(0x17);
  b.CleanUpSpaces(0x17);
  CentreParagraphs(a);
  std::string ra = a.GetRtf(), rb = b.GetRtf();
  ToDisplayColors(ra);
  ToDisplayColors(rb);
  SetCellValue(nRow, COL_TEXT, ra);
  // The new row has to exist before the second part is written, or that part would overwrite the
  // caption that follows.
  InsertRowsAt(nRow + 1, 1);
  SetCellValue(nRow + 1, COL_TEXT, rb);
  return true;
}

// ---- Symbols --------------------------------------------------------------------------------------------

void CFormGridCore::InsertMusicSymbol(bool bSurround) { InsertSymbol(kMusicSymbol, bSurround ? kSurroundMusic : kSingleMusic); }
void CFormGridCore::InsertTransparentSpace() { InsertSymbol(kTransparentSpace, kPlainSymbol); }
void CFormGridCore::InsertBlackBoxSpace() { InsertSymbol(kBlackBox, kPlainSymbol); }
void CFormGridCore::InsertEllipsis() { InsertSymbol(kEllipsis, kPlainSymbol); }

void CFormGridCore::InsertSymbol(char16_t ch, int nKind) {
  if (!m_pDoc || GetRowCount() == 0) return;
  std::vector<int> rows = GetSelectedRows();
  if (rows.empty()) return;
  if (rows.front() == 0) rows.front() = 1;
  const bool bMany = rows.size() > 1;
  CCaptionEditCtrl& work = *m_pWork;
  BeginTrans("Insert Symbol");
  const bool bLock = m_param.m_bLockUpdate;
  if (bMany) m_param.m_bLockUpdate = true;
  bool bEditorTookPart = false;
  for (int r : rows) {
    if (r > GetRowCount()) continue;
    const bool bEditing = m_editor.bActive && m_editor.nCol == COL_TEXT && m_editor.nRow == r;
    std::string rtf;
    m_pDoc->GetRowText(r, rtf);
    const bool bEmpty = m_pDoc->IsRichTextEmpty(rtf);
    // A plain symbol is not put into empty rows, except into the one being edited.
    if (!bEditing && bEmpty && nKind == kPlainSymbol) continue;
    if (!bEditing && bEmpty && nKind == kSingleMusic && !bMany) {
      // One empty row: the symbol is typed at the start of the cell's editor.
      MoveCurrentCell(r, COL_TEXT);
      ActivateEditor(0);
    }
    // The editor is tested again instead of using bEditing, because the step above may just have
    // opened it for this row.
    if (m_editor.bActive && m_editor.nCol == COL_TEXT && m_editor.nRow == r) {
      // The editor's own value is the source here, as it can differ from the row text read from
      // the document.
      work.SetRtf(m_editor.value);
      long caret = std::min(m_editor.nSelStart, m_editor.nSelEnd);
      if (nKind == kSurroundMusic) {
        ApplySymbol(work, ch, kSurroundMusic);
        caret = work.GetTextLengthEx();
      } else {
        work.SetSel(caret, caret);
        // At the caret just the symbol goes in, without the blank and the trimming of ApplySymbol.
        // Surrounding is the exception: it treats the whole text and leaves the caret at the end.
        InsertAt(work, caret, std::u16string(1, ch));
        ++caret;
      }
      SetCellValue(r, COL_TEXT, work.GetRtf());
      ReloadEditor();
      SetEditorSelection(caret, caret);
      NotifyRowChanged(r);
      bEditorTookPart = true;
      continue;
    }
    work.SetRtf(rtf);
    ApplySymbol(work, ch, nKind);
    std::string out = work.GetRtf();
    ToDisplayColors(out);
    SetCellValue(r, COL_TEXT, out);
  }
  CommitTrans();
  if (bMany) {
    m_param.m_bLockUpdate = bLock;
    RefreshGrid(2);
  }
  ClearRowHeights();
  if (!bEditorTookPart) NotifyRowChanged(GetCurrentRow());
}
