// Caption data encoder: turns the caption bytes of the caption cache (frame-keyed per channel) and pairs taken
// from a source into the 608 output pairs of line 21, one pair per field and frame: field 1 from CC1, CC2,
// T1, T2 and field 2 from CC3, CC4, T3, T4 and XDS (CEA-608-E 8.6, 9.3).
// A channel that began sending keeps the field until its queued bytes are out, so characters never follow
// another channel's control code; then the next channel with bytes takes over in channel order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

class CCaptionCache;

class CCdp;
struct CCdpServiceInfo;
class CCea708Encoder;
struct CaptionEmbedSettings;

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

  // --- CEA-708: transcoders, DTVCC packets and CDP framing hook in here (codec708; Cea708CapEncoder.cpp). ---
  // Configure, then the services of the settings (when given) for the transcoders and the descriptors.
  int Configure(int nVideoFrameRate, int nTimeCodeMode, uint32_t nStartFrame, const CaptionEmbedSettings* pSettings,
                bool bReset);
  // Which program feeds CC1 to CC4 and the 708 service and language of each 608-to-708 transcoder.
  void SetupServices(const CaptionEmbedSettings* pSettings);
  // One output pair of a field (parity allowed) to the transcoders.
  void FeedTranscoders(int nField, uint8_t b1, uint8_t b2);
  // Fills n triplets (Cea708TripleWord: bytes 1 to 3 marker, data 1, data 2) with one DTVCC packet of
  // services 1 to 6 or the source's DTVCC data, padded with FA 00 00; returns the triplets that carry data.
  int BuildDtvccPacket(int nTriplets, uint32_t* pTriples);
  // The caption service descriptors of the packet.
  void BuildServiceInfo(CCdpServiceInfo& info);
  // A DTVCC triplet already present in the source (cc_type 3 starts a packet, 2 continues it).
  void AddDtvccData(uint8_t nMarker, uint8_t b1, uint8_t b2);
  // An input packet's 608 pairs (QueuePair) and DTVCC data (AddDtvccData) re-queued; its service
  // information is kept for the descriptors of the services the encoder does not write itself.
  void PassThroughCdp(const CCdp& cdp, const CCaptionCache* pCache);
  // The packet of the next video frame: the cache data due by the frame, the frame's 608 field slots
  // (alternating fields, odd parity, fed to the transcoders), DTVCC data and service information; then one
  // frame on. pCache may be null.
  void EncodeFrame(CCdp& cdp, const CCaptionCache* pCache);
  // The next packet from the channel rings alone (live output); TRUE when it carried no caption bytes.
  bool EncodeLiveFrame(CCdp& cdp);
  CCea708Encoder& Get708();

private:
  // codec708: the CEA-708 side, made on first use.
  struct Cea708Deleter {
    void operator()(CCea708Encoder* p) const;
  };
  std::unique_ptr<CCea708Encoder, Cea708Deleter> m_p708;
  void Configure708(int nVideoFrameRate, int nTimeCodeMode, uint32_t nStartFrame, bool bReset);
  bool EncodeFrame708(CCdp& cdp, const CCaptionCache* pCache);

  std::deque<uint8_t> m_rings[9];
  int m_nActive[2] = {-1, -1};      // channel that holds each field
  int m_nSourceChannel[2] = {-1, -1};  // QueuePair: the source's current channel per field
  size_t m_nNextEntry = 0;          // first cache entry not yet queued
  const CCaptionCache* m_pLastCache = nullptr;
  int m_nTimeCodeMode = 0;
  uint32_t m_nStartFrame = 0;
};
