// What the main view hands the waveform window: the view's time range, the caption spans in it, the shot
// changes as ticks, and the document time of the movie's first frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CAudioWaveformWinRowItem {
  int32_t m_nRow = 0;
  int32_t m_nStart = 0;   // ms of document time
  int32_t m_nEnd = 0;
  std::string m_strText;  // the row's lines joined with "\n"
  int32_t m_nSpeedLevel = 0;  // reading speed 0 none, 1 to 4
  bool operator==(const CAudioWaveformWinRowItem&) const = default;
};

struct CAudioWaveformWinParameterList {
  int32_t m_nViewStart = 0;
  int32_t m_nViewEnd = 16000;
  int32_t m_nCurrentRow = 0;
  std::vector<CAudioWaveformWinRowItem> m_spans;
  bool m_bSpanBand = false;
  bool m_bTickBand = false;
  std::vector<int32_t> m_ticks;  // ms of movie time
  int32_t m_nTimeOffset = 0;     // document time = movie time + offset
  void Reset() { *this = CAudioWaveformWinParameterList{}; }
  bool operator==(const CAudioWaveformWinParameterList&) const = default;
};

// The zoom table: the combo's text and the seconds shown across the window.
struct WaveformZoomRow {
  const char* pText;
  double dSeconds;
};
inline constexpr WaveformZoomRow kWaveformZoom[25] = {
    {"10%", 90},  {"20%", 55},   {"30%", 32.7}, {"40%", 22.7}, {"50%", 19},  {"60%", 16},   {"70%", 13.5},
    {"80%", 11.5}, {"90%", 10},  {"100%", 9},   {"110%", 8.25}, {"120%", 7.5}, {"130%", 6.9}, {"140%", 6.4},
    {"150%", 6},  {"160%", 5.65}, {"170%", 5.3}, {"180%", 5},   {"190%", 4.75}, {"200%", 4.5}, {"210%", 4.3},
    {"220%", 4.1}, {"230%", 3.9}, {"240%", 3.75}, {"250%", 3.6}};
