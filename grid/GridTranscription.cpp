// Transcription typing (Enter goes on to the next row, a roll-up line past 32 characters carries its
// unfinished word into the next row) and snapping start times to shot changes.
#include <algorithm>

#include "devices/CCaptionControl.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/RichTextHelpers.h"
#include "grid/CFormGridCore.h"

namespace {

constexpr size_t kRollUpLineLimit = 32;

bool IsBlankOrBreak(char16_t c) { return c == u' ' || c == u'\r' || c == u'\n' || c == 0x0B || c == u'\t'; }

}  // namespace

// The target is the row after the last selected one, or after the current row when nothing is
// selected: with rows 3 to 5 selected it is 6. nRow is set on success. With bNoMove the selection,
// the current cell and the redraw are left to the caller.
bool CFormGridCore::AdvanceToNextRow(int& nRow, bool bNoMove) {
  if (!m_pFacade || !m_pDoc) return false;
  const std::vector<int> rows = GetSelectedRows();
  const int target = (rows.empty() ? GetCurrentRow() : rows.back()) + 1;
  m_bSendingRow = false;
  // The former lock state is kept and put back, not simply cleared, because TranscriptionTypeChar
  // calls this while it holds the lock itself.
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  bool changed = false;
  if (target > GetRowCount()) {
    InsertRowsAt(target, 1);
    changed = true;
  }
  CTimecode tc;
  if (m_pFacade->GetBlock().MarkTimecode && m_pHost && m_pHost->ReadReaderTimecode(tc)) {
    m_pDoc->SetTimeCodeMode(tc.GetMode());
    m_pDoc->SetStartTimeText(target, tc.GetText());
    changed = true;
  }
  m_param.m_bLockUpdate = bLock;
  nRow = target;
  if (!bNoMove) {
    m_selection.clear();
    MoveCurrentCell(target, m_nCurCol > 0 ? m_nCurCol : COL_TEXT);
    if (changed) RefreshGrid(2);
  }
  return true;
}

// ch is tested but not inserted here. The length counts it in, so a text of 31 characters passes
// and one of 32 is carried on. A typed blank ends the word and carries nothing.
void CFormGridCore::TranscriptionTypeChar(char16_t ch) {
  if (!m_pDoc || !m_editor.bActive || m_editor.nCol != COL_TEXT || m_nCurCol != COL_TEXT) return;
  const int row = m_editor.nRow;
  uint16_t mode = 0;
  if (!m_pDoc->GetDisplayMode(row, mode) || mode < 2 || mode > 4) return;
  std::string next;
  // A next row that already has text stops the carry, because the carried word would be written
  // over that text.
  if (row < GetRowCount() && m_pDoc->GetRowText(row + 1, next) && !m_pDoc->IsRichTextEmpty(next)) return;
  CCaptionEditCtrl cell;
  cell.SetRtf(m_editor.value);
  const std::u16string text = cell.GetTextEx();
  if (text.size() + 1 <= kRollUpLineLimit || IsBlankOrBreak(ch)) return;
  // The cell keeps its text up to its last blank or line end; the rest goes on in the next row.
  size_t keep = text.size();
  while (keep > 0 && !IsBlankOrBreak(text[keep - 1])) --keep;
  // If the last blank of 32 characters is at index 26, keep is 27: the cell keeps 0 to 26 and the
  // last five characters go on. Without a blank keep is 0 and the whole text goes on.
  const long len = static_cast<long>(text.size());
  CCaptionEditCtrl carried;
  carried.SetRtf(m_editor.value);
  carried.ReplaceRange(0, static_cast<long>(keep), u"", carried.GetCharFormatAt(static_cast<long>(keep)));
  cell.ReplaceRange(static_cast<long>(keep), len, u"", cell.GetCharFormatAt(keep > 0 ? static_cast<long>(keep) - 1 : 0));
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  // The open edit is handed over before the shortened text is written, so that the uncut text does
  // not land on top of it.
  TransferCurrentCell(true, true);
  SetCellValue(row, COL_TEXT, cell.GetRtf());
  int target = 0;
  AdvanceToNextRow(target, true);
  m_selection.clear();
  MoveCurrentCell(target, COL_TEXT);
  if (carried.GetTextLengthEx() > 0) SetCellValue(target, COL_TEXT, carried.GetRtf());
  ActivateEditor(-1);
  m_param.m_bLockUpdate = bLock;
  RefreshGrid(2);
}

// The column counts from the last line end before the caret: in "AB\rCDE" with the caret at 5 the
// line starts at 3 and the column is 2. Without an open text editor it is 0.
bool CFormGridCore::GetCaretColumn(int& nColumn) const {
  if (m_nCurRow <= 0 || m_nCurCol != COL_TEXT) return false;
  long caret = 0;
  std::u16string text;
  if (m_editor.bActive && m_editor.nCol == COL_TEXT) {
    text = RtfToPlainText(m_editor.value);
    caret = std::clamp<long>(m_editor.nSelEnd, 0, static_cast<long>(text.size()));
  }
  long start = caret;
  while (start > 0 && text[static_cast<size_t>(start) - 1] != u'\r' && text[static_cast<size_t>(start) - 1] != u'\n') --start;
  nColumn = static_cast<int>(caret - start);
  return true;
}

void CFormGridCore::SnapTimeCodesToShotChanges() {
  if (!m_pDoc) return;
  TransferCurrentCell(true, false);
  const int n = GetRowCount();
  const int mode = m_pDoc->GetTimeCodeMode();
  BeginTrans("Snap Time Codes");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  auto toTimecode = [this](int32_t frame, CTimecode& tc) {
    return m_pHost && m_pHost->ShotChangeFrameToTimecode(frame, tc);
  };
  for (int r = 1; r <= n; ++r) {
    CTimecode t, s;
    t.Init(mode);
    s.Init(mode);
    // A row without a start time, or one for which the document reports no snap, is passed over
    // and keeps its value.
    if (!m_pDoc->GetStartTime(r, t) || !m_pDoc->SnapToShotChange(t, s, toTimecode)) continue;
    SetCellValue(r, COL_START, s.GetText());
    RefreshGridRange(r, 1, r, kGridColumns, 1);
  }
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  RefreshGrid(2);
  Message("The time code values have been snapped successfully.", ReportButtons::Ok, ReportIcon::Information);
}
