// CEA-708 side of the caption encoder: the four 608-to-708 transcoders, the DTVCC service queues, source
// DTVCC data passed through, DTVCC packets laid into cc_data triplets, the caption service descriptors and
// the frame pacing in quarter 608 field slots (CEA-708 5 and 6, SMPTE 334-2 cc_count per frame rate).
#pragma once

#include "codec/CCdp.h"
#include "codec/CaptionPacing.h"
#include "codec/CTranscoder.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct CaptionEmbedSettings;

// A cc_data triplet as a 32-bit word: byte 1 the marker, byte 2 data 1, byte 3 data 2 (byte 0 unused).
inline uint32_t Cea708TripleWord(uint8_t nMarker, uint8_t b1, uint8_t b2) {
  return uint32_t(nMarker) << 8 | uint32_t(b1) << 16 | uint32_t(b2) << 24;
}
inline uint8_t Cea708TripleMarker(uint32_t w) { return static_cast<uint8_t>(w >> 8); }
inline uint8_t Cea708TripleData1(uint32_t w) { return static_cast<uint8_t>(w >> 16); }
inline uint8_t Cea708TripleData2(uint32_t w) { return static_cast<uint8_t>(w >> 24); }

// The three-letter code of an encoder language index ("(none)" 0, "English" 1 "eng", ... "Swedish" 9 "swe").
const char* Cea708LanguageCode(int nIndex);

class CCea708Encoder {
public:
  static constexpr int kServices = 6;

  CCea708Encoder();

  // Frame pacing for a VideoFrameRate index and time-code mode from the start frame (document frames).
  void Configure(int nVideoFrameRate, int nTimeCodeMode, uint32_t nStartFrame);
  // The 708 service and language of the transcoders of CC1 to CC4 from the program feeding each channel.
  void SetupServices(const CaptionEmbedSettings* pSettings);
  // One output pair of a field, to every transcoder.
  void FeedTranscoders(int nField, uint8_t b1, uint8_t b2);
  // A DTVCC triplet of the source (cc_type 3 starts a packet, 2 continues it); others are ignored.
  void AddDtvccData(uint8_t nMarker, uint8_t b1, uint8_t b2);
  // Commands for a service written directly (1 to 6).
  void QueueServiceCommand(int nService, const std::vector<uint8_t>& command);
  // Fills n triplets: source DTVCC data first, else one packet of the queued service commands, padded with
  // FA 00 00. Returns how many triplets carry data.
  int BuildDtvccPacket(int nTriplets, uint32_t* pTriples);
  // The caption service descriptors: the line-21 fields the programs feed, the enabled transcoders'
  // services, and those kept from the source.
  void BuildServiceInfo(CCdpServiceInfo& info) const;
  void KeepSourceServiceInfo(const CCdpServiceInfo& info);
  bool HasQueuedData() const;

  // Pacing: the document frame the current video frame starts in, the 608 field slots it holds, the field
  // of the next slot (alternating from field 1 across frames), and one frame on.
  uint32_t CurrentDocumentFrame() const { return m_pacing.CurrentDocumentFrame(); }
  int SlotsThisFrame() const { return m_pacing.SlotsThisFrame(); }
  int NextSlotField() { return static_cast<int>(m_nSlot++ & 1); }
  void AdvanceFrame() { m_pacing.AdvanceFrame(); }
  uint8_t FrameRateByte() const { return m_nFrameRateByte; }
  int CcCount() const { return CCdp::CcCountForFrameRateCode(m_nFrameRateByte >> 4); }
  uint16_t NextCdpSequence() { return m_wCdpSequence++; }

  CTranscoder m_transcoders[4];

private:
  std::deque<std::vector<uint8_t>> m_queues[kServices];
  std::deque<uint32_t> m_passThrough;  // source triplets waiting
  size_t m_nSourcePacketLeft = 0;      // bytes of the source packet being sent that are still to come
  int m_nPacketSequence = 0;
  CCaptionPacing m_pacing;
  uint64_t m_nSlot = 0;
  uint8_t m_nFrameRateByte = 0x4F;
  uint16_t m_wCdpSequence = 0;
  CCdpServiceInfo m_sourceInfo;
  // The line-21 fields a program feeds, with the language of their first channel ("" none).
  bool m_bFieldUsed[2] = {};
  std::string m_strFieldLanguage[2];
};
