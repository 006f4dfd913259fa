// Caption data encoder: turns the caption bytes of the caption cache (frame-keyed per channel) and pairs taken
// from a source into the 608 output pairs of line 21, one pair per field and frame: field 1 from CC1, CC2,
// T1, T2 and field 2 from CC3, CC4, T3, T4 and XDS (CEA-608-E 8.6, 9.3).
// A channel that began sending keeps the field until its queued bytes are out, so characters never follow
// another channel's control code; then the next channel with bytes takes over in channel order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

class CCaptionCache;

class CCapEncoder {
public:
  CCapEncoder();

  // Prepares an export whose first frame is nStartFrame: pairs per frame (film time code sends five pairs
  // every four frames); returns the start pair index. The 708 side (frame-rate byte, services) hooks in here.
  int Configure(int nVideoFrameRate, int nTimeCodeMode, uint32_t nStartFrame, bool bReset);

  // Moves every cache entry due by nFrame (not yet taken) into the channel rings.
  void QueueCachedData(uint32_t nFrame, const CCaptionCache& cache);
  // The next pair of a field (0: CC1, CC2, T1, T2; 1: CC3, CC4, T3, T4, XDS) without parity; 0, 0 when idle.
  void GetNextPair(int nField, uint8_t* pB1, uint8_t* pB2);
  // A pair already present in the source, its channel tracked from its control codes; zero bytes are not
  // queued and pairs of channels that the cache supplies are dropped.
  void QueuePair(int nField, uint8_t b1, uint8_t b2, const CCaptionCache* pCache);
  // QueuePair of the source pair, QueueCachedData for the frame, then GetNextPair with odd parity.
  void MergePair(uint32_t nFrame, int nField, uint8_t* pB1, uint8_t* pB2, const CCaptionCache& cache);
  // Appends bytes to a channel ring (0-7, and 8 XDS) for live output; an odd count is padded with 0.
  void QueueChannelBytes(int nChannel, const uint8_t* pBytes, size_t nLength);
  // TRUE when no ring holds bytes.
  bool IsIdle() const;

  // --- CEA-708: transcoders, DTVCC packets and CDP framing hook in here (codec708). ---

private:
  std::deque<uint8_t> m_rings[9];
  int m_nActive[2] = {-1, -1};      // channel that holds each field
  int m_nSourceChannel[2] = {-1, -1};  // QueuePair: the source's current channel per field
  size_t m_nNextEntry = 0;          // first cache entry not yet queued
  const CCaptionCache* m_pLastCache = nullptr;
  int m_nTimeCodeMode = 0;
  uint32_t m_nStartFrame = 0;
};
