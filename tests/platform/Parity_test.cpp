// Odd parity of 7-bit characters.
#include "platform/Parity.h"

#include <gtest/gtest.h>

namespace {

// Parity by folding: the nibble parity lookup 0x6996 (bit n is the parity of n).
int ParityByFolding(unsigned v) {
  v ^= v >> 4;
  return (0x6996 >> (v & 0x0F)) & 1;
}

TEST(OddParity, EveryByteGetsOddParityAndKeepsItsLowSevenBits) {
  for (unsigned b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    uint8_t r = OddParity(static_cast<uint8_t>(b));
    EXPECT_EQ(ParityByFolding(r), 1);
    EXPECT_EQ(r & 0x7F, b & 0x7F);
    EXPECT_EQ(r, OddParity(static_cast<uint8_t>(b ^ 0x80)));  // bit 7 of the input never matters
  }
  EXPECT_EQ(OddParity(0x00), 0x80);
  EXPECT_EQ(OddParity(0x14), 0x94);
  EXPECT_EQ(OddParity(0x20), 0x20);
  EXPECT_EQ(OddParity(0x2C), 0x2C);
  EXPECT_EQ(OddParity(0x7F), 0x7F);
}

TEST(OddParity, CheckAcceptsExactlyTheBytesWithAnOddNumberOfOnes) {
  for (unsigned b = 0; b < 256; ++b) EXPECT_EQ(HasOddParity(static_cast<uint8_t>(b)), ParityByFolding(b) == 1) << b;
}

}  // namespace
