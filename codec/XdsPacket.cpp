// XDS packets: build, parse, checksum and the content advisory of CEA-608-E 9.5.1.5.
#include "codec/XdsPacket.h"

#include <algorithm>

// Turns ratings, program lengths and text into packets and reads them back. The From functions
// fill class, type and data; Build adds the padding, the end byte 0x0F and the checksum, and Parse
// checks and strips these before ToVChip interprets the data. The checksum brings the 7-bit sum of
// the packet to a multiple of 128, ignoring bit 7, so parity bits do not affect it.
uint8_t CXdsPacket::Checksum(const uint8_t* p, size_t n) {
  unsigned sum = 0;
  for (size_t i = 0; i < n; ++i) sum += p[i] & 0x7F;
  // A sum of 0x10 gives 0x70. The outer mask matters for a sum of 0, where 128 has to become 0.
  return static_cast<uint8_t>((128 - (sum & 0x7F)) & 0x7F);
}

std::vector<uint8_t> CXdsPacket::Build() const {
  std::vector<uint8_t> v{m_nClass, m_nType};
  for (uint8_t c : m_data) v.push_back(c & 0x7F);
  // Class and type make two bytes, so the pad is needed just for an odd data count; it keeps the
  // finished packet in whole pairs.
  if (v.size() & 1) v.push_back(0);
  v.push_back(0x0F);
  // The end byte is already in v, so the checksum covers it, as Parse expects.
  v.push_back(Checksum(v.data(), v.size()));
  return v;
}

bool CXdsPacket::Parse(const uint8_t* p, size_t n, CXdsPacket& out) {
  if (!p || n < 4 || (n & 1) || n > 40) return false;
  uint8_t cls = p[0] & 0x7F;
  // Only odd classes pass, which makes 0x0D the highest accepted.
  if (cls < 0x01 || cls > 0x0E || !(cls & 1)) return false;
  if ((p[n - 2] & 0x7F) != 0x0F) return false;
  if (Checksum(p, n - 1) != (p[n - 1] & 0x7F)) return false;
  out = CXdsPacket();
  out.m_nClass = cls;
  out.m_nType = p[1] & 0x7F;
  // Zeros are skipped to remove the pad, so a zero inside the data would vanish too.
  for (size_t i = 2; i + 2 < n; ++i)
    if (p[i] & 0x7F) out.m_data.push_back(p[i] & 0x7F);
  return true;
}

CXdsPacket CXdsPacket::FromVChip(const CaptionVChipRating& r) {
  CXdsPacket x;
  x.m_nClass = kXdsCurrent;
  x.m_nType = kXdsTypeContentAdvisory;
  // Bit 6 keeps both characters non-zero, so a rating of 0 survives the zero skipping in Parse.
  uint8_t c1 = 0x40, c2 = 0x40;
  switch (r.m_nSystem) {
    case 1:  // US TV parental guidelines: a1 a0 = 0 1, D in character 1, (F)V S L in character 2
      c1 |= 0x08 | ((r.m_nContentFlags & 8) ? 0x20 : 0);
      // Flags 2 and 4 swap order on the wire. TV rating 4 with flag 1 gives 0x48, 0x64.
      c2 |= ((r.m_nContentFlags & 1) ? 0x20 : 0) | ((r.m_nContentFlags & 4) ? 0x10 : 0) |
            ((r.m_nContentFlags & 2) ? 0x08 : 0) | (r.m_nTvRating & 7);
      break;
    case 2:  // Canadian English: a3 a2 a1 a0 = 0 0 1 1
      c1 |= 0x18;
      c2 |= r.m_nCanEngRating & 7;
      break;
    case 3:  // Canadian French: a3 a2 a1 a0 = 0 1 1 1
      c1 |= 0x20 | 0x18;
      c2 |= r.m_nCanFreRating & 7;
      break;
    default:  // MPAA: a1 a0 = 0 0
      c1 |= r.m_nMpaaRating & 7;
      break;
  }
  x.m_data = {c1, c2};
  return x;
}

bool CXdsPacket::ToVChip(CaptionVChipRating& r) const {
  if (m_nClass != kXdsCurrent || m_nType != kXdsTypeContentAdvisory || m_data.size() != 2) return false;
  uint8_t c1 = m_data[0], c2 = m_data[1];
  // A packet of another kind leaves r untouched, but a reserved system returns FALSE with r
  // already reset.
  r = CaptionVChipRating();
  // Both Canadian systems share the value 3 and are told apart by bit 0x20 of the first character;
  // 0 and 2 are read as MPAA.
  switch ((c1 >> 3) & 3) {
    case 1:
      r.m_nSystem = 1;
      r.m_nTvRating = c2 & 7;
      r.m_nContentFlags = ((c2 & 0x20) ? 1 : 0) | ((c2 & 0x08) ? 2 : 0) | ((c2 & 0x10) ? 4 : 0) | ((c1 & 0x20) ? 8 : 0);
      return true;
    case 3:
      if (c2 & 0x20) return false;  // a3 set: reserved systems
      if (c1 & 0x20) {
        r.m_nSystem = 3;
        r.m_nCanFreRating = c2 & 7;
      } else {
        r.m_nSystem = 2;
        r.m_nCanEngRating = c2 & 7;
      }
      return true;
    default:
      r.m_nSystem = 0;
      r.m_nMpaaRating = c1 & 7;
      return true;
  }
}

CXdsPacket CXdsPacket::FromVChip(const CVChipTrigger& t) {
  CaptionVChipRating r;
  r.m_nSystem = t.m_nRatingSystem;
  r.m_nTvRating = t.m_nTVRating;
  r.m_nMpaaRating = t.m_nMpaaRating;
  r.m_nContentFlags = t.m_wContentFlags;
  r.m_nCanEngRating = t.m_nCanEngRating;
  r.m_nCanFreRating = t.m_nCanFreRating;
  return FromVChip(r);
}

CXdsPacket CXdsPacket::FromProgramLength(int nLengthSeconds, int nElapsedSeconds) {
  CXdsPacket x;
  x.m_nClass = kXdsCurrent;
  x.m_nType = kXdsTypeProgramLength;
  // Each value travels in six bits under 0x40: 5400 seconds becomes 0x5E (30 minutes), then 0x41
  // (1 hour).
  auto push = [&x](int v) { x.m_data.push_back(static_cast<uint8_t>(0x40 | (v & 0x3F))); };
  const int length = nLengthSeconds < 0 ? 0 : nLengthSeconds, elapsed = nElapsedSeconds < 0 ? 0 : nElapsedSeconds;
  push(length / 60 % 60);
  // Without the cap, 64 hours would wrap to 0 in six bits.
  push(std::min(length / 3600, 63));
  push(elapsed / 60 % 60);
  push(std::min(elapsed / 3600, 63));
  push(elapsed % 60);
  return x;
}

CXdsPacket CXdsPacket::FromText(uint8_t nClass, uint8_t nType, const std::string& text) {
  CXdsPacket x;
  x.m_nClass = nClass;
  x.m_nType = nType;
  for (char c : text) {
    // The limit counts bytes kept, so dropped control characters use up none of the 32.
    if (x.m_data.size() >= 32) break;
    uint8_t b = static_cast<uint8_t>(c) & 0x7F;
    if (b >= 0x20) x.m_data.push_back(b);
  }
  return x;
}
