// Reformatting between roll-up and pop-on, and the removal of blank rows: roll-up turns pop-on and paint-on
// captions into one row per device line, re-timed by their words; pop-on gathers roll-up rows into captions
// of up to the chosen number of lines. Each command is one undoable step.
#include <algorithm>

#include "devices/CCaptionControl.h"
#include "devices/CaptionStreamBuilder.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/RichTextHelpers.h"
#include "document/RollUpToPopOn.h"
#include "grid/CFormGridCore.h"
#include "grid/GridMessages.h"
#include "grid/GridWordTiming.h"

// Lays the text out as a pop-on caption and cuts it where the device breaks its rows. With a
// single row it returns TRUE and leaves lines untouched, so a caller must test nCount before
// reading them.
bool CFormGridCore::SplitIntoDeviceLines(const std::string& rtf, std::string lines[kMaxDeviceLines], int& nCount) {
  nCount = 0;
  if (!m_pDoc || m_pDoc->IsRichTextEmpty(rtf) || !m_pFacade) return false;
  CCaptionEditCtrl whole;
  whole.SetRtf(rtf);
  CaptionLayoutInfo info{};
  info.Mode = kCapModePopOn;
  info.BaseRow = 15;
  info.Justify = kCapJustCentre;
  std::u16string text;
  std::vector<uint16_t> attribs;
  if (m_pFacade->LayoutCaptionCell(whole, info, text, attribs) != 0 || info.RowCount <= 0) return false;
  nCount = std::min(info.RowCount, kMaxDeviceLines);
  if (nCount == 1) return true;
  const long len = whole.GetTextLengthEx();
  for (int k = 0; k < nCount; ++k) {
    const CaptionLayoutRow& row = info.Rows[k];
    const long first = std::clamp<long>(row.Start, 0, len);
    // row.End names the last unit of the row, hence the + 1. With Start 4, End 7 and a length of
    // 10, units [4, 8) are kept.
    const long last = std::clamp<long>(row.End + 1, first, len);
    CCaptionEditCtrl line;
    line.SetRtf(rtf);
    // Each line starts from the full text, so formats survive. The tail goes before the head,
    // because cutting the head first would shift the positions that last and len refer to.
    line.ReplaceRange(last, len, u"", line.GetCharFormatAt(last > 0 ? last - 1 : 0));
    line.ReplaceRange(0, first, u"", line.GetCharFormatAt(first));
    line.TrimLeading();
    line.TrimTrailing();
    lines[k] = line.GetRtf();
  }
  return true;
}

bool CFormGridCore::BeginRollPopRun(int& first, int& last) {
  TransferCurrentCell(true, true);
  const std::vector<int> rows = GetSelectedRows();
  if (rows.empty() || GetRowCount() == 0) return false;
  // Row 0 is not a caption row: a selection of 0 to 5 becomes 1 to 5, and row 0 alone gives an
  // empty range and FALSE.
  first = std::max(1, rows.front());
  last = std::min(rows.back(), GetRowCount());
  return first <= last;
}

// The loop's frame: progress over 0..1000, the Escape question, one transaction, the changed rows selected.
struct CFormGridCore::RollPopRun {
  CFormGridCore& g;
  int first;
  // A reference to the command's own variable: the commands change it as rows are added or
  // removed, and Step and the destructor use the current value.
  int& last;
  bool bLock;
  RollPopRun(CFormGridCore& grid, int nFirst, int& nLast, const std::string& progress)
      : g(grid), first(nFirst), last(nLast), bLock(grid.m_param.m_bLockUpdate) {
    if (g.m_pHost) {
      g.m_pHost->EscapePressed();  // a press from before the command does not count
      g.m_pHost->ProgressStart(progress, 1000);
    }
    g.BeginTrans(progress);
    g.m_param.m_bLockUpdate = true;
  }
  // FALSE when the operator chose to stop.
  bool Step(int j) {
    if (!g.m_pHost) return true;
    // With first 3, last 7 and j 5 this gives 500. The long long constant keeps the product from
    // overflowing, and a single row avoids the division by zero.
    g.m_pHost->ProgressStep(last == first ? 0 : static_cast<int>(1000LL * (j - first) / (last - first)));
    return !(g.m_pHost->EscapePressed() &&
             g.Message("Are you sure you want to abort the operation?", ReportButtons::YesNo, ReportIcon::Question) ==
                 ReportAnswer::Yes);
  }
  // Runs on every way out of the loop, so a stopped command is still committed and the rows done
  // so far form one undoable step.
  ~RollPopRun() {
    g.CommitTrans();
    g.m_param.m_bLockUpdate = bLock;
    g.m_pDoc->ClearTimingFlags();
    g.SelectRows(first, std::min(last, g.GetRowCount()));
    if (g.m_pHost) g.m_pHost->ProgressEnd();
    g.ClearRowHeights();
    g.RefreshGrid(2);
    g.Send(WM_GRID_ROW_CHANGED, g.GetCurrentRow(), 0);
  }
};

bool CFormGridCore::ReformatToRollUp() {
  if (!m_pDoc || !m_pHost) return false;
  int first = 0, last = 0;
  if (!BeginRollPopRun(first, last)) return false;
  int depth = m_pCfg ? m_pCfg->m_ConvertToRollUpRows : 2;
  bool bMinimum = m_pCfg && m_pCfg->m_EnaMinFillTCDur;
  int nMinFrames = m_pCfg ? m_pCfg->m_MinFillTCDurFrames : 30;
  // Asked before the run opens its transaction, so a refusal leaves the settings and the captions'
  // modes as they were.
  if (!m_pHost->EditRollUp(depth, bMinimum, nMinFrames)) return false;
  if (m_pCfg) {
    m_pCfg->m_ConvertToRollUpRows = depth;
    m_pCfg->m_EnaMinFillTCDur = bMinimum ? 1 : 0;
    m_pCfg->m_MinFillTCDurFrames = nMinFrames;
  }
  const uint16_t R = depth <= 2 ? 2 : depth == 3 ? 3 : 4;
  RollPopRun run(*this, first, last, GridStringText(231));
  std::string lines[kMaxDeviceLines];
  for (int j = first; j <= last; ++j) {
    if (!run.Step(j)) break;
    // Preset to R, which is at least 2, so a row for which no mode is written is skipped like one
    // that is already roll-up.
    uint16_t mode = R;
    m_pDoc->GetDisplayMode(j, mode);
    if (mode != 0 && mode != 1) continue;
    CTimecode start;
    const bool hasStart = m_pDoc->GetStartTime(j, start);
    int c = hasStart ? std::max(j, m_pDoc->GetCaptionLastRow(j)) : j;
    // The caption's end: where the next caption starts (the caption's first row knows it).
    CTimecode stop;
    // Read before the caption is split, while its rows are still as the document had them.
    // Re-timing below needs both times.
    const bool hasStop = hasStart && m_pDoc->GetStopTime(j, stop);
    SetCellShort(j, COL_DISPLAY, R);
    for (int i = j; i <= c; ++i) {
      std::string rtf;
      int n = 0;
      if (!m_pDoc->GetRowText(i, rtf) || !SplitIntoDeviceLines(rtf, lines, n) || n <= 1) continue;
      float h = -1.0f, v = -2.0f;
      int16_t just = 2;
      m_pDoc->GetHorzPos(i, h);
      m_pDoc->GetVertPos(i, v);
      m_pDoc->GetJustify(i, just);
      std::string out = lines[0];
      ToDisplayColors(out);
      SetCellValue(i, COL_TEXT, out);
      for (int k = 1; k < n; ++k) {
        if (!InsertRowsWithUndo(i + 1, 1)) break;
        // i steps onto the new row so that it is not laid out again, while c and last grow to keep
        // the caption and the run complete. A three-line caption in row 5 ends with i and c at 7
        // and last two higher.
        ++i;
        ++c;
        ++last;
        SetCellShort(i, COL_DISPLAY, R);
        SetCellFloat(i, COL_HPOS, h);
        SetCellFloat(i, COL_VPOS, v);
        SetCellShort(i, COL_JUSTIFY, static_cast<uint16_t>(just));
        out = lines[k];
        ToDisplayColors(out);
        SetCellValue(i, COL_TEXT, out);
      }
    }
    if (hasStart && hasStop && FillInTimeCodes(*this, j, c) != 0) break;
  }
  return true;
}

bool CFormGridCore::ReformatToPopOn() {
  if (!m_pDoc || !m_pHost) return false;
  int first = 0, last = 0;
  if (!BeginRollPopRun(first, last)) return false;
  int n = std::clamp(m_pCfg ? m_pCfg->m_ConvertToPopOnRows : 2, 1, 4);
  if (!m_pHost->EditPopOnLines(n)) return false;
  // The host may have changed n, so it is clamped again before it is stored and used.
  n = std::clamp(n, 1, 4);
  if (m_pCfg) m_pCfg->m_ConvertToPopOnRows = n;
  RollPopRun run(*this, first, last, "Reformatting to Pop-on");
  // The rows change through the cells, so that the command is one undoable step.
  struct GridEdits final : IRowReformatEdits {
    // GatherRollUpIntoPopOn decides what changes and calls back here to do it, which sends each
    // edit through the grid's undoable cell and row operations. Continue passes on Step's answer.
    CFormGridCore& g;
    RollPopRun& r;
    GridEdits(CFormGridCore& grid, RollPopRun& run) : g(grid), r(run) {}
    void SetDisplayMode(int nRow, uint16_t nMode) override { g.SetCellShort(nRow, COL_DISPLAY, nMode); }
    void SetText(int nRow, std::string strRtf) override {
      g.ToDisplayColors(strRtf);
      g.SetCellValue(nRow, COL_TEXT, strRtf);
    }
    void RemoveRow(int nRow) override { g.RemoveRowWithUndo(nRow); }
    bool Continue(int nRow) override { return r.Step(nRow); }
  } edits(*this, run);
  // run refers to last, so its destructor selects the range that remains after rows were gathered.
  last = GatherRollUpIntoPopOn(*m_pDoc, first, last, n, edits);
  return true;
}

bool CFormGridCore::EraseBlankRows() {
  if (!m_pDoc) return false;
  TransferCurrentCell(true, true);
  if (Message(GridStringText(605), ReportButtons::YesNo, ReportIcon::Question) != ReportAnswer::Yes) return false;
  BeginTrans("Erase Blank Rows");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  m_selection.clear();
  // After a removal the next row has moved up to the same number, so r advances just past rows
  // that are kept. A row with a start time is kept even without text.
  for (int r = 1; r <= GetRowCount();) {
    CTimecode start;
    std::string rtf;
    if (!m_pDoc->GetStartTime(r, start) && (!m_pDoc->GetRowText(r, rtf) || m_pDoc->IsRichTextEmpty(rtf)))
      RemoveRowWithUndo(r);
    else
      ++r;
  }
  // The grid is not left without rows, and the replacement belongs to the same transaction as the
  // removals.
  if (GetRowCount() == 0) InsertRowsWithUndo(1, 1);
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  ClearRowHeights();
  RefreshGrid(2);
  return true;
}
