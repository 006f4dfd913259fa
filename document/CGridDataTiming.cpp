// Derived timing of a caption program: start times, stop times, caption extents, roll-up lines and the
// caption on air at a time. Only start times are stored; everything else follows from the start times and
// display modes of the rows (see CGridData.h).
#include "document/CGridData.h"

#include <algorithm>
#include <cmath>

bool CGridData::SameCaption(size_t a, size_t b) const {
  const CGridRow& ra = *m_rows.v[a];
  const CGridRow& rb = *m_rows.v[b];
  return ra.HasStartTime() && rb.HasStartTime() && ra.m_strStartTime == rb.m_strStartTime &&
         ra.GetDisplayMode() == rb.GetDisplayMode();
}

bool CGridData::GetStartTime(int nRow, CTimecode& tc, int nMode) const {
  const CGridRow* r = GetRow(nRow);
  if (!r) {
    tc.Init(nMode);
    return false;
  }
  return r->GetStartTime(tc, nMode);
}

bool CGridData::SetStartTime(int nRow, const CTimecode& tc) {
  CGridRow* r = GetRow(nRow);
  if (!r) return false;
  r->SetStartTimeText(tc.GetText());
  // The derived timing around the row is recomputed on the next check.
  for (int i = std::max(1, nRow - 1); i <= std::min(GetRowCount(), nRow + 1); ++i) m_rows.v[i - 1]->m_wTimingFlags = 0;
  return true;
}

bool CGridData::SetStartTimeText(int nRow, const std::string& strText) {
  CGridRow* r = GetRow(nRow);
  if (!r) return false;
  if (strText.empty()) {
    r->SetStartTimeText(std::string());
  } else {
    // Stored normalised, so that equal times have equal texts.
    r->SetStartTimeText(CTimecode(strText, m_nTimeCodeMode).GetText());
  }
  for (int i = std::max(1, nRow - 1); i <= std::min(GetRowCount(), nRow + 1); ++i) m_rows.v[i - 1]->m_wTimingFlags = 0;
  return true;
}

bool CGridData::GetStopTime(int nRow, CTimecode& tc, int nMode) const {
  const CGridRow* r = GetRow(nRow);
  if (!r || !r->HasStartTime()) return false;
  const size_t i = static_cast<size_t>(nRow - 1);
  if (IsRollUpMode(r->GetDisplayMode())) {
    if (i + 1 >= m_rows.v.size()) return false;
    return m_rows.v[i + 1]->GetStartTime(tc, nMode);
  }
  const size_t end = std::min(m_rows.v.size(), i + 1 + kMaxCaptionRows);
  for (size_t j = i + 1; j < end; ++j) {
    if (!SameCaption(i, j)) {
      CTimecode t;
      if (!m_rows.v[j]->GetStartTime(t, nMode)) return false;
      tc = t;
      return true;
    }
  }
  return false;
}

bool CGridData::GetDuration(int nRow, CTimecode& tc, int nMode) const {
  CTimecode start, stop;
  if (!GetStartTime(nRow, start, nMode) || !GetStopTime(nRow, stop, nMode)) return false;
  int a = start.GetFrames(), b = stop.GetFrames();
  tc = CTimecode(b > a ? b - a : 0, nMode);
  return true;
}

int CGridData::GetCaptionLastRow(int nRow) const {
  const CGridRow* r = GetRow(nRow);
  if (!r || !r->HasStartTime() || IsRollUpMode(r->GetDisplayMode())) return nRow;
  const size_t i = static_cast<size_t>(nRow - 1);
  size_t last = i;
  for (size_t j = i + 1; j < m_rows.v.size() && j - i < kMaxCaptionRows && SameCaption(i, j); ++j) last = j;
  return static_cast<int>(last + 1);
}

int CGridData::GetCaptionFirstRow(int nRow) const {
  const CGridRow* r = GetRow(nRow);
  if (!r || !r->HasStartTime() || IsRollUpMode(r->GetDisplayMode())) return nRow;
  const size_t i = static_cast<size_t>(nRow - 1);
  size_t first = i;
  while (first > 0 && i - (first - 1) < kMaxCaptionRows && SameCaption(i, first - 1)) --first;
  return static_cast<int>(first + 1);
}

bool CGridData::GetRollUpCaptionLines(int nRow, int& nFirst, int& nLast, std::vector<int>& lines) const {
  const CGridRow* r = GetRow(nRow);
  if (!r || !r->HasStartTime() || !IsRollUpMode(r->GetDisplayMode())) return false;
  const int depth = r->GetDisplayMode();  // roll-up 2 to 4 lines
  int first = nRow;
  while (first > 1 && nRow - (first - 1) < depth) {
    const CGridRow& p = *m_rows.v[first - 2];
    if (!p.HasStartTime() || p.GetDisplayMode() != r->GetDisplayMode()) break;
    --first;
  }
  // The row arrives on the base line of its vertical position; the rows before it have rolled up.
  float v = r->m_fVertPos;
  int base;
  if (v == kPosTopLeft) base = 1;
  else if (v == kPosCentre) base = 8;
  else if (v == kPosBottomRight) base = 15;
  else base = static_cast<int>(std::lround(v * 15.0f)) + 1;
  base = std::clamp(base, depth, 15);
  nFirst = first;
  nLast = nRow;
  lines.clear();
  for (int j = first; j <= nRow; ++j) lines.push_back(base - (nRow - j));
  return true;
}

bool CGridData::FindRowAtTime(const CTimecode& tc, int& nFirst, int& nLast, CTimecode& start, CTimecode& stop,
                              int nMode) const {
  bool found = false;
  const int t = tc.GetFrames();
  for (int i = 1; i <= GetRowCount();) {
    CTimecode s;
    if (!GetStartTime(i, s, nMode)) {
      ++i;
      continue;
    }
    const int last = GetCaptionLastRow(i);
    CTimecode e;
    const bool hasStop = GetStopTime(last, e, nMode);
    if (s.GetFrames() <= t && (!hasStop || t < e.GetFrames())) {
      // The latest caption that started by then and has not ended is the one on air.
      nFirst = i;
      nLast = last;
      start = s;
      if (hasStop) stop = e;
      else stop.Init(nMode);
      found = true;
    }
    i = last + 1;
  }
  return found;
}
