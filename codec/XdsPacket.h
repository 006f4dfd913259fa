// XDS (extended data services) packets of line-21 field 2: build and parse with the checksum, and the
// content advisory (V-chip) packet of every rating system. CEA-608-E section 9 (9.5.1.5 content advisory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/ICaptionRowSink.h"
#include "document/CVChipTrigger.h"

// XDS classes (start codes; the continue code is one more).
enum XdsClass : uint8_t {
  kXdsCurrent = 0x01,
  kXdsFuture = 0x03,
  kXdsChannel = 0x05,
  kXdsMisc = 0x07,
  kXdsPublicService = 0x09,
  kXdsReserved = 0x0B,
  kXdsPrivate = 0x0D,
};

// Packet types used here.
enum XdsType : uint8_t {
  kXdsTypeProgramLength = 0x02,    // current class, length and time in show
  kXdsTypeProgramName = 0x03,      // current class
  kXdsTypeContentAdvisory = 0x05,  // current class
  kXdsTypeNetworkName = 0x01,      // channel class
  kXdsTypeCallLetters = 0x02,      // channel class
};

class CXdsPacket {
public:
  uint8_t m_nClass = kXdsCurrent;
  uint8_t m_nType = 0;
  std::vector<uint8_t> m_data;  // informational characters, 0x20-0x7F

  // Bytes of the packet: start code, type, characters (padded with 0x00 to whole pairs), 0x0F and the
  // checksum that makes the sum of all bytes from the start code on a multiple of 128.
  std::vector<uint8_t> Build() const;
  // Parses start code .. checksum; FALSE for a bad length, class or checksum.
  static bool Parse(const uint8_t* p, size_t n, CXdsPacket& out);
  static uint8_t Checksum(const uint8_t* p, size_t n);  // of the bytes before the checksum

  // Content advisory: one of the four rating systems (MPAA, US TV, Canadian English, Canadian French).
  static CXdsPacket FromVChip(const CaptionVChipRating& r);
  static CXdsPacket FromVChip(const CVChipTrigger& t);
  bool ToVChip(CaptionVChipRating& r) const;
  // Length and time in show (9.5.1.2): the programme's length and the time elapsed, in whole seconds (hours
  // at most 63), with the elapsed seconds.
  static CXdsPacket FromProgramLength(int nLengthSeconds, int nElapsedSeconds);
  // Channel class name packets of the V-chip properties (network name, call letters); at most 32 characters.
  static CXdsPacket FromText(uint8_t nClass, uint8_t nType, const std::string& text);
};
