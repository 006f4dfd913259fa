// Time-code mode, time-code conversion and video state of the caption document (see CQuilloDoc.h).
#include "document/CQuilloDoc.h"

#include "document/ConvertTimeCodeRate.h"

#include "platform/Reporter.h"


// Only the mode labels of the document and its programs change; the rows' start-time texts stay as
// written. A mode outside 0 to 3 or a cancelled question returns false with nothing changed.
// Setting the mode already in force returns true without telling the host.
bool CQuilloDoc::SetTimeCodeMode(int nMode, bool bConfirm, bool bRefresh) {
  if (nMode < 0 || nMode > 3) return false;
  if (nMode == m_nTimeCodeMode) return true;
  // The question comes only when a row in some program has a start time. Without a reporter the
  // change goes ahead unasked.
  if (bConfirm && m_pReporter) {
    bool anyStart = false;
    for (const CGridData& g : m_programs) {
      for (int i = 1; i <= g.GetRowCount() && !anyStart; ++i) anyStart = g.GetRow(i)->HasStartTime();
    }
    if (anyStart) {
      ReportAnswer a = m_pReporter->Ask(
          "WARNING!!\n\nThis operation will change the database time code mode\n"
          "of every time code in the document.\n\nDo you want to continue?",
          ReportButtons::OkCancel, ReportAnswer::Ok, ReportIcon::Warning);
      if (a == ReportAnswer::Cancel) return false;
    }
  }
  m_nTimeCodeMode = nMode;
  for (CGridData& g : m_programs) g.m_nTimeCodeMode = nMode;
  if (m_pHost) {
    m_pHost->TimeCodeModeChanged(nMode, GetVideoFramesPerMs());
    if (bRefresh && !(m_pReporter && m_pReporter->IsBatchMode())) m_pHost->RefreshViews();
  }
  return true;
}

// Rewrites the start times of the current program's rows and skips rows without one. For example
// 24 splits into from 2 and to 4, 25 to 29.97 NDF.
bool CQuilloDoc::ConvertTimeCodes(int nConversion, int nFlags, const std::string& strAnchor) {
  // The conversion code is the source rate code times 10 plus the target rate code (0 23.976, 1 24, 2 25,
  // 3 29.97 DF, 4 29.97 NDF, 5 50, 6 59.94 DF, 7 59.94 NDF); the flag asks for clock time to be kept.
  const int from = nConversion / 10, to = nConversion % 10;
  // The sign is tested on nConversion itself because division truncates toward zero: -5 / 10 is 0
  // and would pass as a source code.
  if (nConversion < 0 || from > 7 || to > 7) return false;
  const int nTargetMode = TimeCodeModeOfRateCode(to);
  CGridData* g = Prog(-1);
  std::string converted;
  for (int i = 1; i <= g->GetRowCount(); ++i) {
    CGridRow* r = g->GetRow(i);
    if (!r->HasStartTime()) continue;
    ConvertTimeCodeRate(r->m_strStartTime, strAnchor, from, to, nFlags != 0, converted);
    r->m_strStartTime = converted;
  }
  // The other programs keep their labels; the document's mode follows the converted program.
  g->m_nTimeCodeMode = nTargetMode;
  m_nTimeCodeMode = nTargetMode;
  for (CGridData& p : m_programs) p.m_nTimeCodeMode = nTargetMode;
  // Drop and non-drop codes of one rate share an index: codes 3 and 4 both give 1.
  static constexpr int kIndexOfRateCode[] = {4, 3, 2, 1, 1, 5, 6, 6};
  m_nTimesFrameRate = kIndexOfRateCode[to];
  if (m_pHost) m_pHost->TimeCodeModeChanged(nTargetMode, GetVideoFramesPerMs());
  return true;
}

// Returns 0 on every path, a refused mode included, so only m_nVideoMode shows whether the change
// was made.
int CQuilloDoc::SetVideoMode(int nMode, int) {
  if (nMode == m_nVideoMode) return 0;
  if (nMode >= 3 && nMode <= 5 && m_pHost && !m_pHost->CaptionDeviceSupportsHd()) {
    m_pHost->ShowError("The selected device does not support HD video modes.");
    return 0;
  }
  m_nVideoMode = nMode;
  return 0;
}

// An index outside 0 to 7 is stored back as 1, so this getter can change m_video. Index 2 gives
// 0.025, one frame every 40 ms.
double CQuilloDoc::GetVideoFramesPerMs() {
  static const double kFramesPerMs[] = {0.03, 0.02997, 0.025, 0.024, 0.023976, 0.05, 0.05994, 0.06};
  if (m_video.m_nVideoFrameRate < 0 || m_video.m_nVideoFrameRate > 7) m_video.m_nVideoFrameRate = 1;
  return kFramesPerMs[m_video.m_nVideoFrameRate];
}
