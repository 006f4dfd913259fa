// The rate windows of the media exports (see MediaRateWindow.h).
#include "formats/common/MediaRateWindow.h"

#include <algorithm>
#include <string>

#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"

// Maps a probed rate, taken as numerator over denominator, to export settings by testing it
// against a table of open intervals, and scans a document's rows for the latest start that carries
// text. The three outputs are written only on a match, so they hold nothing new after FALSE.
bool MediaRateWindow(const MediaFileInfo& info, int& nVideoFrameRate, int& nTimecodeMode, bool& bHalved) {
  if (info.nRateDenominator <= 0) return false;
  const double rate = static_cast<double>(info.nRateNumerator) / info.nRateDenominator;
  struct Window {
    double lo, hi;
    int nRate, nMode;
    bool bDropFromVideo, bHalved;
  };
  static constexpr Window kWindows[] = {
      {23.964, 23.988, 4, 3, false, false}, {23.988, 24.012, 3, 3, false, false},
      {24.9875, 25.0125, 2, 2, false, false}, {29.955, 29.985, 1, 0, true, false},
      {29.985, 30.015, 0, 0, false, false},  {49.975, 50.025, 5, 2, false, true},
      {59.91, 59.97, 6, 0, true, true},      {59.97, 60.03, 7, 0, false, true},
  };
  for (const Window& w : kWindows) {
    if (rate > w.lo && rate < w.hi) {
      nVideoFrameRate = w.nRate;
      // 30000/1001 is about 29.970 and falls in the window with index 1: mode 1 if the video's
      // time code is drop frame, else mode 0.
      nTimecodeMode = w.bDropFromVideo && info.bDropFrame ? 1 : w.nMode;
      bHalved = w.bHalved;
      return true;
    }
  }
  return false;
}

int64_t LastCaptionStartFrame(const CQuilloDoc& doc) {
  int64_t last = -1;
  for (int r = 1; r <= doc.GetRowCount(); ++r) {
    std::u16string text;
    CTimecode tc;
    if (!doc.GetRowPlainText(r, text) || text.empty() || !doc.GetStartTime(r, tc)) continue;
    // The maximum is kept because a later row may start earlier.
    last = std::max<int64_t>(last, tc.GetFrames());
  }
  return last;
}
