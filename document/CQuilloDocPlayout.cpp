// Playout and AutoSync services of the caption document: the span of timed rows, stepping through the
// captions, the caption on air at a time, and the view-backed services (shot-change snap, selection,
// video time codes, transcription follow-up) (see CQuilloDoc.h).
#include "document/CQuilloDoc.h"

#include <cstdlib>

// Rows count from 1, so 0 in first means that no timed row has been found. In that case span is
// left untouched.
bool CQuilloDoc::GetTimedRowSpan(TimedRowSpan& span) const {
  const CGridData* g = Prog(-1);
  int first = 0, last = 0;
  for (int i = 1; i <= g->GetRowCount(); ++i) {
    if (g->GetRow(i)->HasStartTime()) {
      if (!first) first = i;
      last = i;
    }
  }
  if (!first) return false;
  CTimecode start, stop;
  g->GetStartTime(first, start, m_nTimeCodeMode);
  // A last row without a stop time ends the span at its own start time.
  if (!g->GetStopTime(last, stop, m_nTimeCodeMode)) g->GetStartTime(last, stop, m_nTimeCodeMode);
  span.m_nFirstRow = first;
  span.m_nLastRow = last;
  span.m_nStartFrame = start.GetFrames();
  span.m_nStopFrame = stop.GetFrames();
  return true;
}

// Steps by caption, not by row: a value below 1 starts at row 1, any other continues after the
// last row of the caption holding nRow. Rows without a start time are passed over. At the end nRow
// keeps its value.
bool CQuilloDoc::AdvanceAutoSyncRow(int& nRow, CTimecode& in, CTimecode& out) const {
  const CGridData* g = Prog(-1);
  int next = nRow < 1 ? 1 : g->GetCaptionLastRow(nRow) + 1;
  for (; next <= g->GetRowCount(); ++next) {
    if (g->GetStartTime(next, in, m_nTimeCodeMode)) {
      // The stop time is read from the caption's last row; without one, out is just initialised in
      // the document's mode.
      if (!g->GetStopTime(g->GetCaptionLastRow(next), out, m_nTimeCodeMode)) out.Init(m_nTimeCodeMode);
      nRow = next;
      return true;
    }
  }
  return false;
}

// Starts from m_nAutoSyncRow when that is a valid row, which spares a scan from the top, and goes
// back to row 1 when tc lies before that row's start. Returns 0 when no caption matches.
int CQuilloDoc::FindAutoSyncRowAtTime(const CTimecode& tc) const {
  const CGridData* g = Prog(-1);
  int from = m_nAutoSyncRow >= 1 && m_nAutoSyncRow <= g->GetRowCount() ? m_nAutoSyncRow : 1;
  CTimecode s;
  if (g->GetStartTime(from, s, m_nTimeCodeMode) && tc < s) from = 1;
  int found = 0;
  for (int i = from; i <= g->GetRowCount();) {
    CTimecode start, stop;
    if (!g->GetStartTime(i, start, m_nTimeCodeMode)) {
      ++i;
      continue;
    }
    // Relies on start times rising with the row number, since nothing after this row is looked at.
    if (tc < start) break;
    const int last = g->GetCaptionLastRow(i);
    // The stop time is exclusive: a caption from 100 to 150 matches 149 but not 150. One without a
    // stop time matches from its start on, and a later match replaces an earlier one.
    if (!g->GetStopTime(last, stop, m_nTimeCodeMode) || tc < stop) found = i;
    i = last + 1;
  }
  return found;
}

bool CQuilloDoc::SnapToShotChange(CTimecode tc, CTimecode& out) const {
  if (m_shotChanges.IsEmpty() || !m_pHost) return false;
  // The snapping window is one second of frames on either side of tc.
  const int w = tc.FramesPerSecond();
  const int rate = m_video.m_nVideoFrameRate;
  const bool doubleRate = rate >= 5 && rate <= 7;
  for (const ShotChangeItem& item : m_shotChanges.GetItems()) {
    CTimecode c;
    // A change whose time code cannot be looked up ends the whole search.
    if (!m_pHost->LookupScannedTimecode(item.m_nFirstFrame, doubleRate, c)) return false;
    const int d = tc.GetFrames() - c.GetFrames();
    // The first change inside the window is taken, in list order.
    if (std::abs(d) <= w) {
      out = c;
      return true;
    }
    // d is negative when the change comes after tc, so the search stops at the first change more
    // than a second later. This needs the list in time order.
    if (d < -w) return false;
  }
  return false;
}

bool CQuilloDoc::GetSelectedRowRange(int& nFirst, int& nLast) const {
  return m_pHost && m_pHost->GetSelectedRowRange(nFirst, nLast);
}

bool CQuilloDoc::GetUseFileTimeCode() const { return m_pHost && m_pHost->GetUseFileTimeCode(); }

void CQuilloDoc::SetUseFileTimeCode(bool b) {
  if (m_pHost) m_pHost->SetUseFileTimeCode(b);
}

void CQuilloDoc::GetVideoEndTimeCode(std::string& strText) const {
  strText = m_pHost ? m_pHost->GetVideoEndTimeCode() : std::string();
}

// Passes a time on only when it differs from the previous one. Leaving the mode drops the
// remembered time, so the first call after it is switched on again goes through even with the same
// time.
void CQuilloDoc::FollowTranscriptionTime(const CTimecode& tc) {
  if (!m_bTranscriptionMode2) {
    m_bFollowValid = false;
    return;
  }
  if (m_bFollowValid && m_tcFollow == tc) return;
  m_tcFollow = tc;
  m_bFollowValid = true;
  if (m_pHost) m_pHost->FollowTranscriptionTime(tc);
}
