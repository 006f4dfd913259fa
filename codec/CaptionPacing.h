// Pacing of the encoders that send one packet set per video frame while the document counts frames at its
// time-code rate. Time runs in quarters of a line-21 field slot: 8 a video frame at 30 and 29.97 (and
// 25) fps, 10 at 24 and 23.976, 4 at 50, 59.94 and 60; a document frame is 10 in film mode and 8 otherwise.
#pragma once

#include <cstdint>

class CCaptionPacing {
public:
  // A VideoFrameRate index (0 30, 1 29.97, 2 25, 3 24, 4 23.976, 5 50, 6 59.94, 7 60), a time-code mode and
  // the document frame to start at.
  void Configure(int nVideoFrameRate, int nTimeCodeMode, uint32_t nStartFrame) {
    m_nUnitsPerVideoFrame = UnitsPerVideoFrame(nVideoFrameRate);
    m_nUnitsPerDocFrame = nTimeCodeMode == 3 ? 10 : 8;
    m_nTime = uint64_t(nStartFrame) * m_nUnitsPerDocFrame;
  }
  // The document frame the current video frame starts in.
  uint32_t CurrentDocumentFrame() const { return static_cast<uint32_t>(m_nTime / m_nUnitsPerDocFrame); }
  // The line-21 field slots the current video frame holds.
  int SlotsThisFrame() const { return static_cast<int>((m_nTime + m_nUnitsPerVideoFrame) / 4 - m_nTime / 4); }
  void AdvanceFrame() { m_nTime += m_nUnitsPerVideoFrame; }

  static int UnitsPerVideoFrame(int nVideoFrameRate) {
    switch (nVideoFrameRate) {
      case 3:
      case 4: return 10;
      case 5:
      case 6:
      case 7: return 4;
      default: return 8;
    }
  }

private:
  uint64_t m_nTime = 0;
  int m_nUnitsPerVideoFrame = 8;
  int m_nUnitsPerDocFrame = 8;
};
