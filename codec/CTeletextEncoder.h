// Teletext subtitle encoder: turns the pages of a teletext cache into OP-47 subtitle distribution packets
// (SMPTE RDD 8) carrying WST teletext packets (ETS 300 706), one or two per video frame, paced in the
// quarter-slot units of the caption encoder.
#pragma once

#include "codec/CTeletextCache.h"
#include "codec/CaptionPacing.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// The twelve-word page settings record.
struct CTeletextPageSettings {
  int m_nDoubleRate = 0;      // 1 at 50, 59.94 and 60 frames a second: packets on every second frame
  int m_nVancLineF1 = 12;     // where the caller puts packet 1
  int m_nVancLineF2 = 0;      // where the caller puts packet 2
  int m_nMagazine = 0;        // 1 to 7, 0 for magazine 8
  int m_nPage = 0x88;         // page number as two BCD digits
  int m_nVbiLine1 = 21;       // field-1 VBI line 7 to 22 named in packet 1 (0: none)
  int m_nVbiLine2 = 0;        // field-2 VBI line 320 to 335 named in packet 2 (0: none)
  int m_nReserved[3] = {};
  int m_nFillerType = 0;      // 0 packet 31 test data, 1 null page headers, 2 no filler
  int m_nNationalOption = 0;  // 0 English, 5 Portuguese/Spanish

  // The record as twelve words in their order.
  static CTeletextPageSettings FromWords(const int* pWords);
};

class CTeletextEncoder {
public:
  static constexpr size_t kPacketBytes = 42;       // magazine and row address and 40 bytes
  static constexpr size_t kMaxSdpBytes = 3 + 58;   // DID, SDID, DC and a one-packet subtitle distribution packet

  void SetPageSettings(const CTeletextPageSettings& settings) { m_settings = settings; }
  void SetPageSettings(const int* pWords) { m_settings = CTeletextPageSettings::FromWords(pWords); }
  // Frame pacing: the units of a video frame and a document frame for the rate and mode; the first frame.
  void Configure(int nVideoFrameRate, int nTimeCodeMode, uint32_t nStartFrame);
  // Builds the packets of the current frame into the two buffers (at least kMaxSdpBytes each), each from
  // DID 0x43 SDID 0x02 and its data count on, without the ANC checksum; returns how many (0 to 2) and
  // advances one frame.
  int EncodeFrame(const CTeletextCache& cache, uint8_t* pPacket1, size_t* pLength1, uint8_t* pPacket2,
                  size_t* pLength2);

  // Document frame the next EncodeFrame stands at.
  uint32_t CurrentDocumentFrame() const { return m_pacing.CurrentDocumentFrame(); }

private:
  void QueuePage(const CTeletextCacheItem& item);
  void BuildHeader(uint8_t* pPacket, bool bNull) const;
  void BuildFiller(uint8_t* pPacket) const;
  size_t BuildSdp(const uint8_t* pPacket, int nLine, bool bField1, uint8_t* pOut);

  CTeletextPageSettings m_settings;
  CCaptionPacing m_pacing;
  uint64_t m_nFrameCount = 0;
  size_t m_nNextItem = 0;
  uint16_t m_wSequence = 0;
  std::deque<std::vector<uint8_t>> m_queue;  // 42-byte packets waiting to go
};
