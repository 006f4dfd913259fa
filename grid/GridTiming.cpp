// The grid's time-code operations: marking in and out times from the time-code reader, one start time for
// several rows, ripple, stretch and shrink, one-frame nudges of a caption's start and stop, and the send
// time of a row. Each change of rows is one undo step.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "grid/CFormGridCore.h"
#include "grid/GridMessages.h"

namespace {

const char* TimeCodeModeName(int nMode) {
  switch (nMode) {
    case 0: return "30 fps non-drop";
    case 1: return "29.97 fps drop frame";
    case 2: return "25 fps";
    case 3: return "24 fps";
    default: return "an unknown mode";
  }
}

// A selection whose first entry is the header row stands for row 1.
std::vector<int> RowsOrFirst(std::vector<int> rows) {
  if (!rows.empty() && rows.front() == 0) rows.front() = 1;
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

}  // namespace

// ---- Mark in and out ------------------------------------------------------------------------------------

void CFormGridCore::MarkRows(const CTimecode& tc, const std::vector<int>& rows) {
  // A reading in another time-code mode than the document's asks to change the document's mode first. A
  // mark stored under a mode the document does not count in would be a label of the other clock and put the
  // rows out of order, so Cancel stores none and the status bar says why.
  if (m_pDoc->GetTimeCodeMode() != tc.GetMode() && !m_pDoc->SetTimeCodeMode(tc.GetMode(), true)) {
    if (m_pHost)
      m_pHost->ShowStatusText("No time code marked: the reader counts " + std::string(TimeCodeModeName(tc.GetMode())) +
                              " and the document " + TimeCodeModeName(m_pDoc->GetTimeCodeMode()) + ".");
    return;
  }
  BeginTrans("Mark In");
  const bool bLock = m_param.m_bLockUpdate;
  if (rows.size() > 1) m_param.m_bLockUpdate = true;
  int marked = 0, lastMarked = 0;
  for (int r : rows) {
    if (r < 1 || r > GetRowCount()) continue;
    SetCellValue(r, COL_START, tc.GetText());
    ++marked;
    lastMarked = r;
  }
  CommitTrans();
  if (rows.size() > 1) {
    m_param.m_bLockUpdate = bLock;
    RefreshGrid(2);
  }
  if (!m_bSendingRow && marked > 0 && m_pHost && m_pHost->IsAutoAdvanceIn()) {
    // The marked rows are done with: the next mark stamps the row that is current now, not them again.
    ClearSelection();
    if (m_pWindow) m_pWindow->InvalidateAll();
    if (lastMarked < GetRowCount()) MoveCurrentCell(lastMarked + 1, m_nCurCol);
    NotifyRowChanged(lastMarked + 1);
  }
}

void CFormGridCore::MarkInTime() {
  if (!m_pDoc || !HasCurrentCell() || !m_pHost) return;
  if (m_nCurCol == COL_START || m_nCurCol == COL_STOP) TransferCurrentCell(true, true);
  CTimecode tc;
  if (!m_pHost->ReadReaderTimecode(tc)) return;
  MarkRows(tc, RowsOrFirst(GetSelectedRows()));
}

// The caption before the current row ends here: a blank current row takes the reading as its start; before a
// row with text a blank row carrying the reading and the row's display mode is inserted, in one undo step.
void CFormGridCore::MarkOutTime() {
  if (!m_pDoc || !HasCurrentCell() || !m_pHost) return;
  // Whatever cell is being edited is committed and closed before the rows are read and moved: an editor
  // left open on the current row would otherwise be stored into the row inserted in its place.
  TransferCurrentCell(true, true);
  const int cur = GetCurrentRow();
  std::u16string text;
  if (!m_pDoc->GetRowPlainText(cur, text)) return;
  CTimecode tc;
  bool bBlank = true;
  for (char16_t c : text)
    if (c > 0x20) bBlank = false;
  if (bBlank) {
    if (!m_pHost->ReadReaderTimecode(tc)) return;
    MarkRows(tc, RowsOrFirst(GetSelectedRows()));
    return;
  }
  if (!m_pHost->ReadReaderTimecode(tc)) return;
  uint16_t mode = 0;
  m_pDoc->GetDisplayMode(cur, mode);
  // The reading is converted to the document's mode: this path leaves the mode alone.
  const CTimecode at(tc.GetText(), m_pDoc->GetTimeCodeMode());
  const int col = m_nCurCol;
  BeginTrans("Mark Out");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  if (InsertRowsWithUndo(cur, 1)) {
    SetCellValue(cur, COL_START, at.GetText());
    SetCellShort(cur, COL_DISPLAY, mode);
  }
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  ClearRowHeights();
  // A selection named rows by number, and the rows below the insertion moved: the highlighted row would now
  // be the erase row, which the next mark would stamp.
  ClearSelection();
  m_nCurRow = cur + 1;  // the text row moved down with the insertion
  m_nCurCol = col;
  RefreshGrid(2);
  if (!m_bSendingRow && m_pHost->IsAutoAdvanceIn()) {
    if (cur + 1 < GetRowCount()) MoveCurrentCell(cur + 1, col);
    NotifyRowChanged(cur + 1);
  }
}

// ---- Same start time ------------------------------------------------------------------------------------

bool CFormGridCore::CanSameStartTime() const {
  if (!m_pDoc || m_pDoc->m_bBusy) return false;
  CTimecode tc;
  for (int r : SelectedBodyRows())
    if (m_pDoc->GetStartTime(r, tc)) return true;
  return false;
}

void CFormGridCore::SameStartTime() {
  if (!m_pDoc) return;
  TransferCurrentCell(true, true);
  const std::vector<int> rows = SelectedBodyRows();
  std::string t;
  CTimecode tc;
  for (int r : rows)
    if (m_pDoc->GetStartTime(r, tc)) {
      t = tc.GetText();
      break;
    }
  if (t.empty()) return;
  BeginTrans("Same Start Time");
  const bool bLock = m_param.m_bLockUpdate;
  if (rows.size() > 1) m_param.m_bLockUpdate = true;
  for (int r : rows) SetCellValue(r, COL_START, t);
  CommitTrans();
  if (rows.size() > 1) {
    m_param.m_bLockUpdate = bLock;
    RefreshGrid(2);
  }
}

// ---- Ripple ---------------------------------------------------------------------------------------------

void CFormGridCore::RippleTimeCodes() {
  if (!m_pDoc) return;
  auto cmd = std::make_unique<CGXRippleCmd>();
  TransferCurrentCell(true, true);
  const std::vector<int> sel = GetSelectedRows();
  if (sel.empty() || (sel.size() == 1 && sel.front() == 0) || GetRowCount() == 0) {
    Message(GridStringText(9020), ReportButtons::Ok, ReportIcon::Information);
    return;
  }
  const int first = std::max(1, sel.front());
  int last = std::min(sel.back(), GetRowCount());
  if (first >= last) last = GetRowCount();
  const int M = m_pDoc->GetTimeCodeMode();
  CTimecode F;
  F.Init(M);
  m_pDoc->GetStartTime(first, F);
  RippleValues v;
  v.nFirst = first;
  v.nLast = last;
  v.strStart = F.GetText();
  v.nMode = M;
  if (m_pHost && m_pHost->IsMovieOpen()) {
    CTimecode mt;
    if (m_pHost->GetLastReaderTimecode(mt)) v.strMovieTime = mt.GetText();
    if (m_pDoc->m_video.m_bMovieOffsetSet) v.strMovieOffset = m_pDoc->m_video.m_strMovieOffset;
  }
  if (!m_pHost || !m_pHost->EditRipple(v) || v.strStart == F.GetText()) return;
  const CTimecode N(v.strStart, M);
  const int64_t delta = static_cast<int64_t>(N.GetFrames()) - F.GetFrames();
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  cmd->m_rows.reserve(static_cast<size_t>(last - first + 1));
  for (int r = first; r <= last; ++r) {
    CTimecode S;
    if (!m_pDoc->GetStartTime(r, S)) continue;
    const std::string old = S.GetText();
    S.AddSignedFrames(delta);
    if (m_pDoc->SetStartTime(r, S)) {
      cmd->m_rows.push_back(r);
      cmd->m_oldStarts.push_back(old);
      cmd->m_newStarts.push_back(S.GetText());
    }
  }
  m_param.m_bLockUpdate = bLock;
  if (!cmd->m_rows.empty()) {
    m_pDoc->SetModifiedFlag(true);
    AddCommand(std::move(cmd), kCmdDo);
  }
  ClearRowHeights();
  RefreshGrid(2);
  Message(GridStringText(900), ReportButtons::Ok, ReportIcon::Information);
}

// ---- Stretch and shrink ---------------------------------------------------------------------------------

void CFormGridCore::StretchShrinkTimeCodes() {
  if (!m_pDoc || !m_pHost) return;
  TransferCurrentCell(true, true);
  const int M = m_pDoc->GetTimeCodeMode();
  const int n = GetRowCount();
  int fRow = 0;
  CTimecode F, L;
  for (int r = 1; r <= n && !fRow; ++r)
    if (m_pDoc->GetStartTime(r, F)) fRow = r;
  if (!fRow) return;
  int lRow = 0;
  for (int r = n; r >= fRow && !lRow; --r)
    if (m_pDoc->GetStartTime(r, L)) lRow = r;
  if (!lRow || L.GetFrames() == F.GetFrames()) return;
  const double span = static_cast<double>(L.GetFrames()) - F.GetFrames();
  StretchShrinkValues v;
  v.strLast = L.GetText();
  v.nMode = M;
  v.strIncrease = CTimecode(F.GetFrames() + static_cast<int64_t>(std::trunc(span * 1.001 + 0.5)), M).GetText();
  v.strDecrease = CTimecode(F.GetFrames() + static_cast<int64_t>(std::trunc(span / 1.001 + 0.5)), M).GetText();
  if (!m_pHost->EditStretchShrink(v) || v.strLast == L.GetText()) return;
  ApplyStretch(CTimecode(v.strLast, M));
}

bool CFormGridCore::ApplyStretch(const CTimecode& N) {
  const int n = GetRowCount();
  CTimecode F, L;
  int fRow = 0, lRow = 0;
  for (int r = 1; r <= n && !fRow; ++r)
    if (m_pDoc->GetStartTime(r, F)) fRow = r;
  for (int r = n; r >= fRow && fRow && !lRow; --r)
    if (m_pDoc->GetStartTime(r, L)) lRow = r;
  if (!fRow || !lRow || L.GetFrames() == F.GetFrames()) return false;
  if (N.GetFrames() <= F.GetFrames()) {
    char buf[400];
    std::snprintf(buf, sizeof buf,
                  "ERROR!\nThe new value for last time code in file that you entered (%s)\nmust be larger than the "
                  "value of the first time code in the file (%s).",
                  N.GetText().c_str(), F.GetText().c_str());
    Message(buf, ReportButtons::Ok, ReportIcon::Information);
    return false;
  }
  const double span = static_cast<double>(L.GetFrames()) - F.GetFrames();
  const double newSpan = static_cast<double>(N.GetFrames()) - F.GetFrames();
  const int M = m_pDoc->GetTimeCodeMode();
  if (m_pHost) m_pHost->ProgressStart(GridStringText(185), n);
  BeginTrans("Stretch/Shrink");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  for (int r = fRow; r <= n; ++r) {
    if (m_pHost && (r & 255) == 0) m_pHost->ProgressStep(r);
    CTimecode S;
    // Rows earlier than the first timed row's start are left as they are.
    if (!m_pDoc->GetStartTime(r, S) || S.GetFrames() < F.GetFrames()) continue;
    const double off = (static_cast<double>(S.GetFrames()) - F.GetFrames()) * newSpan / span;
    SetCellValue(r, COL_START, CTimecode(F.GetFrames() + static_cast<int64_t>(std::trunc(off)), M).GetText());
  }
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  if (m_pHost) m_pHost->ProgressEnd();
  ClearRowHeights();
  RefreshGrid(2);
  Message(GridStringText(901), ReportButtons::Ok, ReportIcon::Information);
  return true;
}

// ---- One-frame nudges -----------------------------------------------------------------------------------

void CFormGridCore::NudgeCaption(int nFirst, int nLast, const CTimecode& tc) {
  BeginTrans("Nudge");
  for (int r = nFirst; r <= nLast; ++r) SetCellValue(r, COL_START, tc.GetText());
  CommitTrans();
}

void CFormGridCore::AfterNudge() {
  if (!m_pCfg || !m_pCfg->m_TranscriptionMode2) return;
  const int cur = GetCurrentRow();
  if (m_pHost) m_pHost->ShuttleVideoToRow(cur);
  SelectSingleRow(static_cast<unsigned>(cur), true);
}

void CFormGridCore::IncrementStartTime() {
  if (!m_pDoc || !HasCurrentCell()) return;
  if (m_nCurCol == COL_START) TransferCurrentCell(true, true);
  const int cur = GetCurrentRow();
  CTimecode S, stop;
  if (!m_pDoc->GetStartTime(cur, S)) return;
  CTimecode nw = S + 1;
  if (m_pDoc->GetStopTime(cur, stop) && nw >= stop) return;
  NudgeCaption(m_pDoc->GetCaptionFirstRow(cur), m_pDoc->GetCaptionLastRow(cur), nw);
  AfterNudge();
}

void CFormGridCore::DecrementStartTime() {
  if (!m_pDoc || !HasCurrentCell()) return;
  if (m_nCurCol == COL_START) TransferCurrentCell(true, true);
  const int cur = GetCurrentRow();
  CTimecode S, P;
  if (!m_pDoc->GetStartTime(cur, S)) return;
  CTimecode nw = S;
  nw.AddSignedFrames(-1);
  const int first = m_pDoc->GetCaptionFirstRow(cur);
  if (first > 1 && m_pDoc->GetStartTime(first - 1, P) && nw <= P) return;
  if (nw == S) return;
  NudgeCaption(first, m_pDoc->GetCaptionLastRow(cur), nw);
  AfterNudge();
}

void CFormGridCore::IncrementStopTime() {
  if (!m_pDoc || !HasCurrentCell()) return;
  if (m_nCurCol == COL_STOP) TransferCurrentCell(true, true);
  const int cur = GetCurrentRow();
  CTimecode S, N, stop;
  if (!m_pDoc->GetStartTime(cur, S)) return;
  const int n = m_pDoc->GetCaptionLastRow(cur) + 1;
  if (n > GetRowCount() || !m_pDoc->GetStartTime(n, N)) return;
  CTimecode nw = N + 1;
  if (m_pDoc->GetStopTime(n, stop) && nw >= stop) return;
  NudgeCaption(m_pDoc->GetCaptionFirstRow(n), m_pDoc->GetCaptionLastRow(n), nw);
  AfterNudge();
}

void CFormGridCore::DecrementStopTime() {
  if (!m_pDoc || !HasCurrentCell()) return;
  if (m_nCurCol == COL_STOP) TransferCurrentCell(true, true);
  const int cur = GetCurrentRow();
  CTimecode S, N;
  if (!m_pDoc->GetStartTime(cur, S)) return;
  const int n = m_pDoc->GetCaptionLastRow(cur) + 1;
  if (n > GetRowCount() || !m_pDoc->GetStartTime(n, N)) return;
  CTimecode nw = N;
  nw.AddSignedFrames(-1);
  if (nw <= S || nw == N) return;
  NudgeCaption(n, m_pDoc->GetCaptionLastRow(n), nw);
  AfterNudge();
}

// ---- Send time ------------------------------------------------------------------------------------------

void CFormGridCore::CalculateSendTime() {
  if (!m_pDoc) return;
  TransferCurrentCell(true, true);
  const int r = GetCurrentRow();
  CTimecode send;
  bool bHave = false;
  uint16_t flags = 0;
  if (m_errors.bEnabled && m_errors.bTimingEnabled && m_pDoc->GetTimingFlags(r, flags) &&
      (flags & kTimingSendTimesValid))
    bHave = m_pDoc->GetSendStartTime(r, send);
  if (!bHave) {
    CTimecode S;
    if (!m_pDoc->GetStartTime(r, S) || S.GetFrames() == 0) {
      Message("Error: Invalid Start Time.\nCannot calculate Send Time.", ReportButtons::Ok, ReportIcon::Error);
      return;
    }
    uint16_t mode = 0;
    m_pDoc->GetDisplayMode(r, mode);
    send = S;
    if (IsCaptionDevice() && mode == kDisplayPopOn) {
      CTimecode ss, se;
      bool bEmpty = false;
      int pairs = 0;
      if (ComputeSendWindow(r, m_pDoc->GetCaptionLastRow(r), S, ss, se, bEmpty, pairs)) send = ss;
    }
  }
  Message("Send Time = " + send.GetText(), ReportButtons::Ok, ReportIcon::Information);
}
