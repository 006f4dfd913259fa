// Time-code mode, time-code conversion and video state of the caption document (see CQuilloDoc.h).
#include "document/CQuilloDoc.h"

#include "platform/Reporter.h"

namespace {

// Real frame rate of a frame-rate code (the same numbers as the time-code modes) as num / den.
bool RateOfCode(int nCode, int64_t& num, int64_t& den) {
  if (nCode < 0 || nCode > 3) return false;
  CTimecode::RealRateOf(nCode, num, den);
  return true;
}

}  // namespace

bool CQuilloDoc::SetTimeCodeMode(int nMode, bool bConfirm, bool bRefresh) {
  if (nMode < 0 || nMode > 3) return false;
  if (nMode == m_nTimeCodeMode) return true;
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

bool CQuilloDoc::ConvertTimeCodes(int nConversion, int, const std::string& strAnchor) {
  const int from = nConversion / 10, to = nConversion % 10;
  int64_t fn, fd, tn, td;
  if (!RateOfCode(from, fn, fd) || !RateOfCode(to, tn, td)) return false;
  CGridData* g = Prog(-1);
  const int64_t anchorFrom = CTimecode(strAnchor, from).GetFrames();
  const int64_t anchorTo = CTimecode(strAnchor, to).GetFrames();
  g->m_nTimeCodeMode = to;
  for (int i = 1; i <= g->GetRowCount(); ++i) {
    CGridRow* r = g->GetRow(i);
    if (!r->HasStartTime()) continue;
    // The real time since the anchor stays the same: frames scale by the ratio of the two rates, exactly.
    const int64_t f = CTimecode(r->m_strStartTime, from).GetFrames() - anchorFrom;
    const int64_t num = f * tn * fd, den = td * fn;
    int64_t scaled = num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
    int64_t out = anchorTo + scaled;
    if (out < 0) out = 0;
    r->m_strStartTime = CTimecode(static_cast<int>(out), to).GetText();
  }
  // The other programs keep their labels; the document's mode follows the converted program.
  m_nTimeCodeMode = to;
  for (CGridData& p : m_programs) p.m_nTimeCodeMode = to;
  if (m_pHost) m_pHost->TimeCodeModeChanged(to, GetVideoFramesPerMs());
  return true;
}

int CQuilloDoc::SetVideoMode(int nMode, int) {
  if (nMode == m_nVideoMode) return 0;
  if (nMode >= 3 && nMode <= 5 && m_pHost && !m_pHost->CaptionDeviceSupportsHd()) {
    m_pHost->ShowError("The selected device does not support HD video modes.");
    return 0;
  }
  m_nVideoMode = nMode;
  return 0;
}

double CQuilloDoc::GetVideoFramesPerMs() {
  static const double kFramesPerMs[] = {0.03, 0.02997, 0.025, 0.024, 0.023976, 0.05, 0.05994, 0.06};
  if (m_video.m_nVideoFrameRate < 0 || m_video.m_nVideoFrameRate > 7) m_video.m_nVideoFrameRate = 1;
  return kFramesPerMs[m_video.m_nVideoFrameRate];
}
