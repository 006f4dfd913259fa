// The batch job's time-code steps on the whole current program: ripple and stretch/shrink, exactly in
// frames of the document's mode.
#include "app/CCommandLineJob.h"

#include <cstdint>

#include "document/CQuilloDoc.h"

int CCommandLineJob::RippleTimeCodes(CQuilloDoc& doc, const std::string& strNewStart, int* pFirstWrapped) {
  if (pFirstWrapped) *pFirstWrapped = 0;
  const int mode = doc.GetTimeCodeMode();
  CTimecode first;
  first.Init(mode);
  CTimecode start;
  if (doc.GetStartTime(1, start)) first = start;  // a first row without a start time counts as 00:00:00:00
  const CTimecode target(strNewStart, mode);
  const int64_t delta = static_cast<int64_t>(target.GetFrames()) - first.GetFrames();
  if (delta == 0) return 0;
  for (int row = 1; row <= doc.GetRowCount(); ++row) {
    CTimecode s;
    if (!doc.GetStartTime(row, s)) continue;
    const int64_t moved = static_cast<int64_t>(s.GetFrames()) + delta;
    if (pFirstWrapped && !*pFirstWrapped && (moved < 0 || moved >= CTimecode::FramesPerDay(s.GetMode())))
      *pFirstWrapped = row;
    s.AddSignedFrames(delta);
    doc.SetStartTime(row, s);
  }
  return 0;
}

bool CCommandLineJob::StretchShrinkTimeCodes(CQuilloDoc& doc, int nChoice, int* pFirstWrapped) {
  if (pFirstWrapped) *pFirstWrapped = 0;
  if (nChoice != 1 && nChoice != 2) return false;
  const int count = doc.GetRowCount();
  int firstRow = 0;
  CTimecode first, last, t;
  for (int row = 1; row <= count && !firstRow; ++row)
    if (doc.GetStartTime(row, t)) {
      firstRow = row;
      first = t;
    }
  if (!firstRow) return false;
  bool bLast = false;
  for (int row = count; row >= firstRow && !bLast; --row)
    if (doc.GetStartTime(row, t)) {
      bLast = true;
      last = t;
    }
  const int64_t f = first.GetFrames();
  const int64_t span = static_cast<int64_t>(last.GetFrames()) - f;
  if (!bLast || span <= 0) return false;
  // The new span, rounded to the nearest frame: x 1.001 or / 1.001.
  const int64_t newSpan = nChoice == 1 ? (span * 1001 + 500) / 1000 : (span * 2000 + 1001) / 2002;
  for (int row = firstRow; row <= count; ++row) {
    CTimecode s;
    if (!doc.GetStartTime(row, s)) continue;
    const int64_t offset = static_cast<int64_t>(s.GetFrames()) - f;
    // Truncated toward zero, as the interactive operation does.
    const int64_t moved = f + offset * newSpan / span;
    if (pFirstWrapped && !*pFirstWrapped && moved >= CTimecode::FramesPerDay(s.GetMode())) *pFirstWrapped = row;
    doc.SetStartTime(row, CTimecode(moved < 0 ? 0 : moved, s.GetMode()));
  }
  return true;
}
