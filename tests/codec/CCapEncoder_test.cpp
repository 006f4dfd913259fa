// The caption data encoder's channel rings: fields, channel hand-over, source pairs merged with the cache.
#include "codec/CCapEncoder.h"

#include <gtest/gtest.h>

#include "codec/Cea608Codes.h"
#include "document/CCaptionCache.h"
#include "tests/codec/Cea608Notation.h"

namespace {

std::string Drain(CCapEncoder& enc, int field, int pairs) {
  std::string out;
  for (int i = 0; i < pairs; ++i) {
    uint8_t b1, b2;
    enc.GetNextPair(field, &b1, &b2);
    out += Cea608Disassemble(b1, b2);
  }
  return out;
}

TEST(CCapEncoder, EachFieldTakesItsChannelsAndAChannelKeepsTheFieldUntilDone) {
  CCaptionCache cache;
  std::vector<uint8_t> cc1 = Compile608("{RCL}AB{EOC}", 0), cc2 = Compile608("{RCL}CD{EOC}", 1),
                       cc3 = Compile608("{RCL}EF{EOC}", 2);
  cache.AddBytes(10, 1, cc2.data(), cc2.size());
  cache.AddBytes(10, 0, cc1.data(), cc1.size());
  cache.AddBytes(10, 2, cc3.data(), cc3.size());
  CCapEncoder enc;
  enc.Configure(1, 1, 0, true);
  enc.QueueCachedData(9, cache);
  EXPECT_EQ(Drain(enc, 0, 1), "{NUL}");  // nothing due yet
  enc.QueueCachedData(10, cache);
  // CC1 first, all of it, then CC2; CC3 on field 2.
  EXPECT_EQ(Drain(enc, 0, 7), "{RCL}AB{EOC}{RCL}CD{EOC}{NUL}");
  EXPECT_EQ(Drain(enc, 1, 4), "{RCL}EF{EOC}{NUL}");
  EXPECT_TRUE(enc.IsIdle());
}

TEST(CCapEncoder, SourcePairsMergeWithTheCache) {
  CCaptionCache cache;
  std::vector<uint8_t> cc1 = Compile608("{EDM}", 0);
  cache.AddBytes(5, 0, cc1.data(), cc1.size());
  CCapEncoder enc;
  enc.Configure(1, 1, 0, true);
  // Source CC1 pairs are dropped (the cache supplies CC1); source CC2 pairs pass with odd parity.
  std::vector<uint8_t> src1 = Compile608("{RCL}", 0), src2 = Compile608("{RCL}", 1);
  uint8_t b1 = src1[0], b2 = src1[1];
  enc.MergePair(0, 0, &b1, &b2, cache);
  EXPECT_EQ(b1, 0x80);
  EXPECT_EQ(b2, 0x80);
  b1 = src2[0];
  b2 = src2[1];
  enc.MergePair(1, 0, &b1, &b2, cache);
  EXPECT_EQ(b1, Cea608OddParity(0x1C));
  EXPECT_EQ(b2, Cea608OddParity(0x20));
  b1 = b2 = 0;
  enc.MergePair(5, 0, &b1, &b2, cache);
  EXPECT_EQ(Cea608Disassemble(b1, b2), "{EDM}");
}

TEST(CCapEncoder, FilmStartPairIndex) {
  CCapEncoder enc;
  EXPECT_EQ(enc.Configure(3, 3, 8, true), 10);  // five pairs per four frames
  EXPECT_EQ(enc.Configure(3, 3, 9, true), 12);
  EXPECT_EQ(enc.Configure(1, 1, 9, true), 9);
}

}  // namespace
