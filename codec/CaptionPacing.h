// Caption pacing. The line-21 pairs of one field: one pair a document frame, and in film time code (24 fps)
// five every four frames, the frame whose number is a multiple of 4 carrying two. The 608 decoder, the
// caption stream builder, the caption encoder and the per-video-frame pacing below all count by this rule.
//
// The pacing of the encoders that send one packet set per video frame while the document counts frames at
// its time-code rate: time runs in quarters of a line-21 field slot, 8 a video frame at 30 and 29.97 (and
// 25) fps, 10 at 24 and 23.976, 4 at 50, 59.94 and 60; a document frame is 10 in film mode and 8 otherwise.
#pragma once

#include <cstdint>

#include "document/CTimecode.h"

inline bool IsFilmPairPacing(int nTimeCodeMode) { return nTimeCodeMode == TC_MODE_FILM; }

// The pair slot of a field that a document frame's first pair takes, and the frame of a slot.
inline uint64_t FrameToPairSlot(uint64_t nFrame, bool bFilm) {
  if (!bFilm) return nFrame;
  const uint64_t r = nFrame % 4;
  return 5 * (nFrame / 4) + (r ? r + 1 : 0);
}
inline uint64_t PairSlotToFrame(uint64_t nSlot, bool bFilm) {
  if (!bFilm) return nSlot;
  const uint64_t r = nSlot % 5;
  return 4 * (nSlot / 5) + (r ? r - 1 : 0);
}

class CCaptionPacing {
public:
  // A VideoFrameRate index (0 30, 1 29.97, 2 25, 3 24, 4 23.976, 5 50, 6 59.94, 7 60), a time-code mode and
  // the document frame to start at.
  void Configure(int nVideoFrameRate, int nTimeCodeMode, uint32_t nStartFrame) {
    m_nUnitsPerVideoFrame = UnitsPerVideoFrame(nVideoFrameRate);
    // Two field slots of four quarters per pair a field carries in a frame: four frames hold
    // FrameToPairSlot(4) pairs.
    m_nUnitsPerDocFrame = static_cast<int>(2 * FrameToPairSlot(4, IsFilmPairPacing(nTimeCodeMode)));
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
