// Caption distribution packet: SMPTE ST 334-2 build and parse (header, time-code, cc_data, service
// information and footer sections; 8-bit checksum over the whole packet).
#include "codec/CCdp.h"

#include <cstring>

namespace {

constexpr uint8_t kIdTimecode = 0x71;
constexpr uint8_t kIdCcData = 0x72;
constexpr uint8_t kIdSvcInfo = 0x73;
constexpr uint8_t kIdFooter = 0x74;
constexpr size_t kHeaderSize = 7;  // identifier 2, length, frame rate, flags, sequence counter 2
constexpr size_t kFooterSize = 4;  // 0x74, sequence counter 2, checksum

// Writes exactly three bytes: "en" becomes 'e', 'n', space, and a null or empty string three
// spaces. The pointer stops at the terminator, so nothing past it is read.
void CopyLanguage(uint8_t* p, const char* sz) {
  for (int i = 0; i < 3; ++i) {
    char c = (sz && *sz) ? *sz++ : ' ';
    p[i] = static_cast<uint8_t>(c);
  }
}

}  // namespace

// Also FALSE for a service number outside 1 to 63, which would spill out of its six bits into the
// flags above. Service 1, "eng", not wide gives 81 'e' 'n' 'g' C1 3F FF.
bool CCdpServiceInfo::AddDigitalService(int nService, const char* szLanguage, bool bWide) {
  if (m_nCount >= kMaxEntries || nService < 1 || nService > 63) return false;
  uint8_t* p = m_entries[m_nCount].m_bytes;
  p[0] = static_cast<uint8_t>(0x80 | nService);  // reserved 1, csn_size 0, caption_service_number
  CopyLanguage(p + 1, szLanguage);
  p[4] = static_cast<uint8_t>(0x80 | 0x40 | nService);  // digital_cc 1, reserved 1, caption_service_number
  p[5] = static_cast<uint8_t>((bWide ? 0x40 : 0x00) | 0x3F);  // easy_reader 0, wide_aspect_ratio, reserved
  p[6] = 0xFF;
  ++m_nCount;
  m_bPresent = true;
  return true;
}

bool CCdpServiceInfo::AddLine21Service(int nField, const char* szLanguage) {
  if (m_nCount >= kMaxEntries) return false;
  uint8_t* p = m_entries[m_nCount].m_bytes;
  p[0] = 0x80;  // reserved 1, csn_size 0, service number 0
  CopyLanguage(p + 1, szLanguage);
  // Gives 7F for field 2 and 7E for any other nField.
  p[4] = static_cast<uint8_t>(0x40 | 0x3E | (nField == 2 ? 1 : 0));  // digital_cc 0, reserved, line21_field
  p[5] = 0x3F;
  p[6] = 0xFF;
  ++m_nCount;
  m_bPresent = true;
  return true;
}

// Only the first m_nCount entries are compared, so leftovers behind the count do not make two
// sections differ.
bool CCdpServiceInfo::operator==(const CCdpServiceInfo& o) const {
  if (m_bPresent != o.m_bPresent || m_nCount != o.m_nCount || m_bStart != o.m_bStart || m_bChange != o.m_bChange ||
      m_bComplete != o.m_bComplete)
    return false;
  for (int i = 0; i < m_nCount; ++i)
    if (!(m_entries[i] == o.m_entries[i])) return false;
  return true;
}

int CCdp::CcCountForFrameRateCode(int nCode) {
  // 23.976 and 24 carry 25 triplets; 25 fps 24; 29.97 and 30 20; 50 12; 59.94 and 60 10.
  static constexpr int kCounts[9] = {0, 25, 25, 24, 20, 20, 12, 10, 10};
  if (nCode < 0 || nCode > 8) return 0;
  return kCounts[nCode];
}

uint8_t CCdp::FrameRateByteForVideoRate(int nVideoFrameRate) {
  switch (nVideoFrameRate) {
    case 0: return 0x5F;
    case 2: return 0x3F;
    case 3: return 0x2F;
    case 4: return 0x1F;
    case 5: return 0x6F;
    case 6: return 0x7F;
    case 7: return 0x8F;
    default: return 0x4F;  // 29.97 and any other index
  }
}

int CCdp::CcCountForVideoRate(int nVideoFrameRate) {
  // The rate code is the high half of the byte: index 2 gives 0x3F, code 3 and so 24 triplets.
  return CcCountForFrameRateCode(FrameRateByteForVideoRate(nVideoFrameRate) >> 4);
}

bool CCdp::AddTriplet(uint8_t nMarker, uint8_t b1, uint8_t b2) {
  if (m_nTriplets >= kMaxTriplets) return false;
  m_triplets[m_nTriplets++] = CCdpTriplet{nMarker, b1, b2};
  return true;
}

// Changes only the raw bytes and their length; triplets, flags and service information keep their
// old values until Parse runs.
bool CCdp::SetBytes(const uint8_t* p, size_t n) {
  if (n > kMaxBytes) {
    m_nLength = 0;
    return false;
  }
  if (n) std::memcpy(m_data, p, n);
  m_nLength = n;
  return true;
}

// The largest result, 31 triplets and 15 service entries, takes 7 + 95 + 107 + 4 = 213 bytes, so
// the writes below stay within m_data and the length fits its single byte.
size_t CCdp::Build(uint8_t nFrameRateByte) {
  int nCount = CcCountForFrameRateCode(nFrameRateByte >> 4);
  // Listed triplets beyond the count of the rate are still sent rather than cut off; an unknown
  // rate code counts 0 and so sends just the listed ones.
  if (nCount < m_nTriplets) nCount = m_nTriplets;
  if (nCount > kMaxTriplets) nCount = kMaxTriplets;
  const bool bSvc = m_serviceInfo.m_bPresent;
  int nSvc = m_serviceInfo.m_nCount;
  if (nSvc > CCdpServiceInfo::kMaxEntries) nSvc = CCdpServiceInfo::kMaxEntries;
  if (nSvc < 0) nSvc = 0;

  m_nFrameRateByte = static_cast<uint8_t>(nFrameRateByte | 0x0F);
  // Gives 0x43 without service information. The time-code flag stays clear because no such section
  // is written, and Parse rejects a packet that flags one without carrying it.
  m_nFlags = kFlagCcDataPresent | kFlagCaptionServiceActive | 0x01;
  if (bSvc) {
    m_nFlags |= kFlagSvcInfoPresent;
    if (m_serviceInfo.m_bStart) m_nFlags |= kFlagSvcInfoStart;
    if (m_serviceInfo.m_bChange) m_nFlags |= kFlagSvcInfoChange;
    if (m_serviceInfo.m_bComplete) m_nFlags |= kFlagSvcInfoComplete;
  }
  m_bHasTimecodeSection = false;

  size_t n = 0;
  uint8_t* p = m_data;
  p[n++] = 0x96;
  p[n++] = 0x69;
  p[n++] = 0;  // length, below
  p[n++] = m_nFrameRateByte;
  p[n++] = m_nFlags;
  p[n++] = static_cast<uint8_t>(m_wSequenceCounter >> 8);
  p[n++] = static_cast<uint8_t>(m_wSequenceCounter);
  p[n++] = kIdCcData;
  // The count has the low five bits, the upper three are set: 20 triplets give 0xF4.
  p[n++] = static_cast<uint8_t>(0xE0 | nCount);
  for (int i = 0; i < nCount; ++i) {
    CCdpTriplet t = i < m_nTriplets ? m_triplets[i] : CCdpTriplet{0xFA, 0x00, 0x00};
    // Forces the five reserved bits on and keeps cc_valid and cc_type, so a marker given as 0x04
    // goes out as 0xFC.
    p[n++] = static_cast<uint8_t>(t.m_nMarker | 0xF8);
    p[n++] = t.m_nData1;
    p[n++] = t.m_nData2;
  }
  m_nTriplets = nCount;
  for (int i = 0; i < nCount; ++i) m_triplets[i].m_nMarker |= 0xF8;
  if (bSvc) {
    p[n++] = kIdSvcInfo;
    p[n++] = static_cast<uint8_t>(0x80 | (m_serviceInfo.m_bStart ? 0x40 : 0) | (m_serviceInfo.m_bChange ? 0x20 : 0) |
                                  (m_serviceInfo.m_bComplete ? 0x10 : 0) | nSvc);
    for (int i = 0; i < nSvc; ++i)
      for (int k = 0; k < 7; ++k) p[n++] = m_serviceInfo.m_entries[i].m_bytes[k];
  }
  p[n++] = kIdFooter;
  p[n++] = static_cast<uint8_t>(m_wSequenceCounter >> 8);
  p[n++] = static_cast<uint8_t>(m_wSequenceCounter);
  // The length counts the checksum byte still to come, hence n + 1: 20 triplets without service
  // information give 7 + 62 + 4 = 73. It must be in place before the sum is taken.
  p[2] = static_cast<uint8_t>(n + 1);
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + p[i]);
  // Makes all bytes add up to 0 modulo 256: a sum of 0x3A gives 0xC6, and a sum of 0 gives 0x100,
  // which the cast turns into 0.
  p[n++] = static_cast<uint8_t>(0x100 - sum);
  m_nLength = n;
  // Advanced only after header and footer were written, as Parse demands the same value in both.
  // It wraps from 65535 to 0.
  ++m_wSequenceCounter;
  return n;
}

// Old results are cleared first, but fields are filled as sections are read, so after an error
// they may hold part of the packet. Callers must go by the result, as CdpCcDataUsable does.
int CCdp::Parse() {
  m_nTriplets = 0;
  m_serviceInfo = CCdpServiceInfo{};
  m_bHasTimecodeSection = false;
  const uint8_t* p = m_data;
  // m_nLength is a public member, so a value beyond the buffer is treated as no bytes held and
  // ends in kCdpBadIdentifier.
  const size_t nHeld = m_nLength <= kMaxBytes ? m_nLength : 0;
  if (nHeld < 2 || p[0] != 0x96 || p[1] != 0x69) return kCdpBadIdentifier;
  if (nHeld < kHeaderSize + kFooterSize) return kCdpBadLength;
  const size_t nLen = p[2];
  // The packet may be followed by padding of its carrier, but never be cut short.
  if (nLen < kHeaderSize + kFooterSize || nLen > nHeld) return kCdpBadLength;
  m_nFrameRateByte = p[3];
  m_nFlags = p[4];
  m_wSequenceCounter = static_cast<uint16_t>((p[5] << 8) | p[6]);

  const size_t nFooter = nLen - kFooterSize;  // where the footer must start
  size_t pos = kHeaderSize;
  bool bSeenCc = false, bSeenSvc = false;
  // Each branch checks that its section ends at or before nFooter before moving pos past it. That
  // keeps the unsigned differences nFooter - pos from wrapping, and since pos always grows the
  // loop ends.
  while (pos < nFooter) {
    const uint8_t id = p[pos];
    if (id == kIdTimecode) {
      // Only directly after the header, and only once.
      if (pos != kHeaderSize || nFooter - pos < 5) return kCdpBadTimecode;
      std::memcpy(m_timecodeSection, p + pos + 1, 4);
      m_bHasTimecodeSection = true;
      pos += 5;
    } else if (id == kIdCcData) {
      // One cc_data section at most, and it must come before the service information.
      if (bSeenCc || bSeenSvc || nFooter - pos < 2) return kCdpBadCcData;
      const uint8_t b = p[pos + 1];
      if ((b & 0xE0) != 0xE0) return kCdpBadCcData;
      // Five bits hold at most 31, which is kMaxTriplets, so the copy below cannot overrun
      // m_triplets.
      const size_t nCount = b & 0x1F;
      if (nCount * 3 > nFooter - pos - 2) return kCdpBadCcData;
      const uint8_t* t = p + pos + 2;
      for (size_t i = 0; i < nCount; ++i)
        m_triplets[i] = CCdpTriplet{t[3 * i], t[3 * i + 1], t[3 * i + 2]};
      m_nTriplets = static_cast<int>(nCount);
      bSeenCc = true;
      pos += 2 + nCount * 3;
    } else if (id == kIdSvcInfo) {
      if (bSeenSvc || nFooter - pos < 2) return kCdpBadServiceInfo;
      const uint8_t b = p[pos + 1];
      // Four bits hold at most 15, which is kMaxEntries, so the entries fit.
      const size_t nCount = b & 0x0F;
      if (nCount * 7 > nFooter - pos - 2) return kCdpBadServiceInfo;
      m_serviceInfo.m_bPresent = true;
      m_serviceInfo.m_bStart = (b & 0x40) != 0;
      m_serviceInfo.m_bChange = (b & 0x20) != 0;
      m_serviceInfo.m_bComplete = (b & 0x10) != 0;
      m_serviceInfo.m_nCount = static_cast<int>(nCount);
      for (size_t i = 0; i < nCount; ++i) std::memcpy(m_serviceInfo.m_entries[i].m_bytes, p + pos + 2 + 7 * i, 7);
      bSeenSvc = true;
      pos += 2 + nCount * 7;
    } else if (id >= 0x75 && id <= 0xEF) {
      // A future section: id, length, that many bytes.
      if (nFooter - pos < 2 || p[pos + 1] > nFooter - pos - 2) return kCdpBadFooter;
      // Skipped unread, so packets with such sections still parse: a length byte of 3 moves pos on
      // by 5.
      pos += 2 + p[pos + 1];
    } else {
      return kCdpBadFooter;  // the footer too early, or a section id that cannot stand here
    }
  }
  if (pos != nFooter) return kCdpBadFooter;
  // Flags are checked in one direction only: a flagged section must be there, while a section
  // present without its flag is accepted.
  if ((m_nFlags & kFlagTimecodePresent) && !m_bHasTimecodeSection) return kCdpBadTimecode;
  if ((m_nFlags & kFlagCcDataPresent) && !bSeenCc) return kCdpBadCcData;
  if (p[nFooter] != kIdFooter) return kCdpBadFooter;
  if (static_cast<uint16_t>((p[nFooter + 1] << 8) | p[nFooter + 2]) != m_wSequenceCounter) return kCdpBadFooter;
  uint8_t sum = 0;
  // Sums nLen bytes, not nHeld, so carrier padding after the packet does not count.
  for (size_t i = 0; i < nLen; ++i) sum = static_cast<uint8_t>(sum + p[i]);
  if (sum != 0) return kCdpBadChecksum;
  // Tested last, so this result tells the caller that every other check has passed and the cc_data
  // can be used.
  if ((m_nFlags & kFlagSvcInfoPresent) && !bSeenSvc) return kCdpServiceInfoMissing;
  return kCdpOk;
}

// Only stores the packet; Parse must follow to fill the fields. With a result of 1 or 2 the packet
// held before is left as it was.
int CCdp::FindInAnc(const uint8_t* pAnc, size_t nCount) {
  if (!pAnc || nCount < 3 || pAnc[0] != 0x61 || pAnc[1] != 0x01) return 1;
  const size_t nDc = pAnc[2];
  // The three bytes DID, SDID and DC come before the payload: with a data count of 73, nCount must
  // be at least 76.
  if (nDc > nCount - 3 || nDc > kMaxBytes) return 2;
  SetBytes(pAnc + 3, nDc);
  return 0;
}

// Returns string literals, so the caller must not free them; any value outside the enum gives
// "unknown".
const char* CdpParseResultName(int nResult) {
  switch (nResult) {
    case kCdpOk: return "ok";
    case kCdpBadIdentifier: return "identifier";
    case kCdpBadLength: return "length";
    case kCdpBadTimecode: return "time-code section";
    case kCdpBadCcData: return "cc_data section";
    case kCdpBadServiceInfo: return "service information";
    case kCdpBadFooter: return "footer";
    case kCdpBadChecksum: return "checksum";
    case kCdpServiceInfoMissing: return "service information missing";
    default: return "unknown";
  }
}
