// XDS content advisory packets of the four rating systems: the bytes of the standard with their checksum,
// and back through the decoder to the same row trigger.
#include "codec/XdsPacket.h"

#include <gtest/gtest.h>

#include "codec/CCapDecoder.h"
#include "tests/codec/Cea608Notation.h"

namespace {

struct VChipCase {
  const char* name;
  CaptionVChipRating rating;
  std::vector<uint8_t> bytes;
};

CaptionVChipRating Rating(int system, int tv, int mpaa, int flags, int caneng, int canfre) {
  CaptionVChipRating r;
  r.m_nSystem = system;
  r.m_nTvRating = tv;
  r.m_nMpaaRating = mpaa;
  r.m_nContentFlags = flags;
  r.m_nCanEngRating = caneng;
  r.m_nCanFreRating = canfre;
  return r;
}

const VChipCase kCases[] = {
    // TV-14 with suggestive dialogue and language: a1 a0 = 01, D in character 1, L in character 2.
    {"US TV-14 D L", Rating(1, 5, 0, 0x0A, 0, 0), {0x01, 0x05, 0x68, 0x4D, 0x0F, 0x36}},
    {"US TV-Y7 FV", Rating(1, 2, 0, 0x01, 0, 0), {0x01, 0x05, 0x48, 0x62, 0x0F, 0x41}},
    {"MPAA PG-13", Rating(0, 0, 3, 0, 0, 0), {0x01, 0x05, 0x43, 0x40, 0x0F, 0x68}},
    {"Canadian English 14+", Rating(2, 0, 0, 0, 5, 0), {0x01, 0x05, 0x58, 0x45, 0x0F, 0x4E}},
    {"Canadian French 13 ans+", Rating(3, 0, 0, 0, 0, 3), {0x01, 0x05, 0x78, 0x43, 0x0F, 0x30}},
};

TEST(XdsPacket, ContentAdvisoryBytesOfTheStandard) {
  for (const VChipCase& c : kCases) {
    EXPECT_EQ(CXdsPacket::FromVChip(c.rating).Build(), c.bytes) << c.name;
    unsigned sum = 0;
    for (uint8_t b : c.bytes) sum += b;
    EXPECT_EQ(sum % 128, 0u) << c.name;  // the checksum rule, checked independently
    CXdsPacket p;
    ASSERT_TRUE(CXdsPacket::Parse(c.bytes.data(), c.bytes.size(), p)) << c.name;
    CaptionVChipRating back;
    ASSERT_TRUE(p.ToVChip(back));
    EXPECT_EQ(back, c.rating) << c.name;
  }
}

TEST(XdsPacket, BadChecksumOrShapeIsRefused) {
  std::vector<uint8_t> b = kCases[0].bytes;
  CXdsPacket p;
  b.back() ^= 1;
  EXPECT_FALSE(CXdsPacket::Parse(b.data(), b.size(), p));
  EXPECT_FALSE(CXdsPacket::Parse(b.data(), 3, p));
  std::vector<uint8_t> cont = {0x02, 0x05, 0x68, 0x4D, 0x0F, 0x35};  // a continue code cannot start a packet
  EXPECT_FALSE(CXdsPacket::Parse(cont.data(), cont.size(), p));
}

TEST(XdsPacket, DecoderGivesTheRatingToTheNextRow) {
  for (const VChipCase& c : kCases) {
    CCaptionRowCollector sink;
    CCapDecoder dec;
    dec.Init(nullptr, &sink, 1);
    dec.SetOptions(0x001, false, false, false, true, false);
    dec.BeginDecoding();
    ASSERT_TRUE(dec.DecodeCaptionFileData(10, c.bytes.data(), c.bytes.size(), 1));
    std::vector<uint8_t> cap = Compile608("{RCL}{1500}RATED{EOC}");
    ASSERT_TRUE(dec.DecodeCaptionFileData(10, cap.data(), cap.size(), 0));
    dec.EndDecoding();
    ASSERT_EQ(sink.m_rows.size(), 1u);
    EXPECT_TRUE(sink.m_rows[0].m_bHasVChip) << c.name;
    EXPECT_EQ(sink.m_rows[0].m_vchip, c.rating) << c.name;
  }
}

}  // namespace
