// Caption distribution packet (CDP): SMPTE ST 334-2 build and parse. A packet carries one video frame's
// cc_data triplets (CEA-608 pairs of both fields and DTVCC data) and, now and then, the caption service
// descriptors. The raw bytes are kept beside the parsed fields so a packet can be passed on unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One cc_data triplet: marker byte (0xF8 | cc_valid << 2 | cc_type) and the two data bytes.
struct CCdpTriplet {
  uint8_t m_nMarker = 0xFA;
  uint8_t m_nData1 = 0;
  uint8_t m_nData2 = 0;
  int CcType() const { return m_nMarker & 0x03; }
  bool IsValid() const { return (m_nMarker & 0x04) != 0; }
  bool operator==(const CCdpTriplet&) const = default;
};

// One caption service entry of the service information section (7 bytes on the wire): the service number
// byte and the six service data bytes of an ATSC caption service descriptor (language, digital_cc, number,
// easy_reader, wide_aspect_ratio).
struct CCdpServiceEntry {
  uint8_t m_bytes[7] = {};
  bool operator==(const CCdpServiceEntry&) const = default;
};

// The service information section: its start, change and complete flags and up to 15 entries.
struct CCdpServiceInfo {
  static constexpr int kMaxEntries = 15;
  bool m_bPresent = false;
  bool m_bStart = false;
  bool m_bChange = false;
  bool m_bComplete = false;
  int m_nCount = 0;
  CCdpServiceEntry m_entries[kMaxEntries];

  // Appends a DTVCC service entry (language "eng" etc., service 1 to 63); FALSE when full.
  bool AddDigitalService(int nService, const char* szLanguage, bool bWide = false);
  // Appends a CEA-608 service entry (field 1 or 2); FALSE when full.
  bool AddLine21Service(int nField, const char* szLanguage);
  bool operator==(const CCdpServiceInfo& o) const;
};

// Parse results. 0 is a well-formed packet; kCdpServiceInfoMissing a packet whose cc_data stands although
// the service information it flags is not there; the others name the section found malformed.
enum CdpParseResult : int {
  kCdpOk = 0,
  kCdpBadIdentifier = 1,   // fewer than 2 bytes, or not 0x96 0x69
  kCdpBadLength = 2,       // header cut short, or cdp_length not matching the bytes held
  kCdpBadTimecode = 3,     // time-code section cut short, flagged but missing, or out of order
  kCdpBadCcData = 4,       // cc_data section: bad marker bits, cc_count past the footer, flagged but missing
  kCdpBadServiceInfo = 5,  // service information: count past the footer
  kCdpBadFooter = 6,       // footer missing, misplaced, an unknown section, or a sequence counter mismatch
  kCdpBadChecksum = 7,     // the bytes do not sum to zero
  kCdpServiceInfoMissing = 8,  // flagged but missing; everything else is well formed, the cc_data is taken
};

// TRUE when the parsed packet's cc_data may be used: a well-formed packet, or one that only lacks the
// service information its header flags.
inline bool CdpCcDataUsable(int nResult) { return nResult == kCdpOk || nResult == kCdpServiceInfoMissing; }

class CCdp {
public:
  static constexpr size_t kMaxBytes = 254;
  static constexpr int kMaxTriplets = 31;

  CCdp() = default;

  // Builds the raw packet from the listed triplets and the service information, with the given frame-rate
  // byte (cdp_frame_rate in the high four bits). The cc_data section is filled up with DTVCC padding
  // (FA 00 00) to the cc_count of the frame rate. Writes the sequence counter in header and footer and then
  // advances it, so a packet object reused frame after frame counts on. Returns the byte count.
  size_t Build(uint8_t nFrameRateByte);

  // Parses m_data: 0 when well formed, else a CdpParseResult. Fills the triplets, the service information,
  // the frame-rate byte, the flags and the sequence counter; never reads past m_nLength bytes. A packet
  // that lacks only the service information its header flags gives kCdpServiceInfoMissing, its cc_data
  // and the rest parsed (other readers take such packets).
  int Parse();

  // Takes the packet out of an ANC packet given from its DID (DID, SDID, DC, DC bytes, checksum): 0 when
  // DID 0x61 SDID 0x01 carries a payload that fits the bytes given and is now held; 1 when it is not a CDP,
  // 2 when the data count runs past the bytes given or beyond kMaxBytes.
  int FindInAnc(const uint8_t* pAnc, size_t nCount);

  // Sets the raw bytes (at most kMaxBytes; FALSE and nothing held when longer).
  bool SetBytes(const uint8_t* p, size_t n);

  int GetFrameRateCode() const { return m_nFrameRateByte >> 4; }

  // cc_count a packet carries at a cdp_frame_rate code (1 23.976 .. 8 60); 0 for an unknown code.
  static int CcCountForFrameRateCode(int nCode);
  // The frame-rate byte and cc_count for a VideoFrameRate index (0 30, 1 29.97, 2 25, 3 24, 4 23.976,
  // 5 50, 6 59.94, 7 60; any other index as 29.97).
  static uint8_t FrameRateByteForVideoRate(int nVideoFrameRate);
  static int CcCountForVideoRate(int nVideoFrameRate);

  // Raw packet.
  uint8_t m_data[kMaxBytes] = {};
  size_t m_nLength = 0;
  // Time code text ("hh:mm:ss:ff") of the line the packet came from or goes to.
  std::string m_strTimecode;

  // Header fields (set by Parse; Build writes m_wSequenceCounter and advances it).
  uint8_t m_nFrameRateByte = 0x4F;
  uint8_t m_nFlags = 0;
  uint16_t m_wSequenceCounter = 0;

  // Time-code section as parsed: present flag and the four bytes as they stand.
  bool m_bHasTimecodeSection = false;
  uint8_t m_timecodeSection[4] = {};

  // cc_data triplets.
  CCdpTriplet m_triplets[kMaxTriplets];
  int m_nTriplets = 0;
  bool AddTriplet(uint8_t nMarker, uint8_t b1, uint8_t b2);

  CCdpServiceInfo m_serviceInfo;

  // Header flag bits.
  static constexpr uint8_t kFlagTimecodePresent = 0x80;
  static constexpr uint8_t kFlagCcDataPresent = 0x40;
  static constexpr uint8_t kFlagSvcInfoPresent = 0x20;
  static constexpr uint8_t kFlagSvcInfoStart = 0x10;
  static constexpr uint8_t kFlagSvcInfoChange = 0x08;
  static constexpr uint8_t kFlagSvcInfoComplete = 0x04;
  static constexpr uint8_t kFlagCaptionServiceActive = 0x02;
};

// Short name of a parse result for messages and the probe ("ok", "identifier", "length", ...).
const char* CdpParseResultName(int nResult);
