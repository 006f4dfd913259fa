// Caption character table: conversions between UTF-16, Windows-1252, the OEM code page and CEA-608, checked
// at their edge cases and over whole domains against the table's own rules.
#include <gtest/gtest.h>

#include "devices/capdev/CapDevCharTable.h"
#include "platform/TextEncoding.h"

namespace {

TEST(CapDevCharTable, EdgeCases) {
  // Row 47 (section sign) comes before the music note's row.
  EXPECT_EQ(CapDev608SpecialToUnicode(0x37), u'\u00A7');
  EXPECT_EQ(CapDev608SpecialToUnicode(0x39), u'\u00B6');
  EXPECT_EQ(CapDev608SpecialToUnicode(0x31), u'\u00B0');
  EXPECT_EQ(CapDevUnicodeToAnsi(u'\u266A'), 0x20);
  EXPECT_EQ(CapDevUnicodeToAnsi(u'\u00E9'), 0xE9);
  EXPECT_EQ(CapDevUnicodeToAnsi(u'\u4E00'), 0x20);
  EXPECT_EQ(CapDevUnicodeToAnsi(u'\u20AC'), 0x80);
  EXPECT_EQ(CapDevUnicodeTo608(u'\u20AC'), u'e');
  EXPECT_EQ(CapDevUnicodeTo608(u'\u00C4'), u'\u00C4');
  EXPECT_EQ(CapDevUnicodeTo608(u'*'), u'*');
  EXPECT_EQ(CapDevUnicodeTo608(u'\u4E00'), 0);
  EXPECT_EQ(CapDevUnicodeTo608(0), 0);
  EXPECT_EQ(CapDevUnicodeToOem(u'\u0152'), 'R');   // only the low byte 0x52 is looked up
  EXPECT_EQ(CapDevUnicodeToOem(u'\u00E9'), 0x82);
  EXPECT_EQ(CapDevUnicodeToOem(u'\u00AA'), '?');
  EXPECT_EQ(CapDevAnsiToUnicode(0x81), 0x81);
  EXPECT_EQ(CapDevAnsiToUnicode(0x80), u'\u20AC');
  EXPECT_EQ(CapDevOemToAnsi(0x0E), 0xA7);
  EXPECT_EQ(CapDevOemToAnsi(0xB0), 0xB0);
  EXPECT_EQ(CapDevOemToAnsi(0xED), 0xD8);
  EXPECT_EQ(CapDevAnsiToOem(0xC7), 0x80);
  EXPECT_EQ(CapDev608BasicToUnicode(0x2A), u'\u00E1');
  EXPECT_EQ(CapDev608BasicToUnicode(0x7F), u'\u2588');
  EXPECT_EQ(CapDev608BasicToUnicode(0x41), 0);
  EXPECT_EQ(CapDev608PairToUnicode(0x13, 0x30), u'\u00C4');
  EXPECT_EQ(CapDev608PairToUnicode(0x12, 0x29), u'\'');
  // The broken bar of the German extended set is CEA-608's 0x13 0x37, ahead of the box-drawing bar.
  EXPECT_EQ(CapDev608PairToUnicode(0x13, 0x37), u'\u00A6');
  EXPECT_EQ(CapDevUnicodeTo608(u'\u00A6'), u'\u00A6');
}

// Zero means "none" in every column, so zero never matches a row.
TEST(CapDevCharTable, ZeroMatchesNothing) {
  EXPECT_EQ(CapDevFindUnicode(0), -1);
  EXPECT_EQ(CapDevFindAnsi(0), -1);
  EXPECT_EQ(CapDevAnsiToUnicode(0), 0);
  EXPECT_EQ(CapDevUnicodeToAnsi(0), 0);
  EXPECT_EQ(CapDevOemToUnicode(0), 0);
  EXPECT_EQ(CapDevUnicodeToOem(0), 0);
  EXPECT_EQ(CapDev608PairToUnicode(0, 0), 0);
}

TEST(CapDevCharTable, WindowsCodePageAgreesWithThePlatformTable) {
  // Every defined Windows-1252 byte goes to the character the platform's code page table gives, and back.
  for (int b = 1; b < 256; ++b) {
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    const char16_t u = CapDevAnsiToUnicode(static_cast<uint8_t>(b));
    if (b == 0xAD) continue;   // the soft hyphen row reserves its code only
    EXPECT_EQ(u, Cp1252ByteToUtf16(static_cast<uint8_t>(b))) << b;
    EXPECT_EQ(CapDevUnicodeToAnsi(u), b) << b;
  }
}

TEST(CapDevCharTable, OemPairsRoundTrip) {
  for (int i = 0; i < kCapDevOemPairCount; ++i) {
    const uint8_t oem = CapDevOemAnsiPairs[i][0], ansi = CapDevOemAnsiPairs[i][1];
    EXPECT_EQ(CapDevOemToAnsi(oem), ansi) << i;
    EXPECT_EQ(CapDevAnsiToOem(ansi), oem) << i;
  }
}

TEST(CapDevCharTable, EveryPairDecodesToTheFirstRowThatHoldsIt) {
  for (int i = 0; i < kCapDevCharCount; ++i) {
    const CapDevCharEntry& e = CapDevCharTable[i];
    if (e.Pair1 == 0 || e.Pair2 == 0) continue;
    int first = i;
    for (int k = 0; k < i; ++k)
      if (CapDevCharTable[k].Pair1 == e.Pair1 && CapDevCharTable[k].Pair2 == e.Pair2) first = k;
    EXPECT_EQ(CapDev608PairToUnicode(e.Pair1, e.Pair2), CapDevCharTable[first].Unicode) << i;
    // Pairs follow the CEA-608 sets: special 0x11 0x30-0x3F, extended 0x12/0x13 0x20-0x3F.
    if (e.Pair1 == 0x11)
      EXPECT_TRUE(e.Pair2 >= 0x30 && e.Pair2 <= 0x3F) << i;
    else
      EXPECT_TRUE((e.Pair1 == 0x12 || e.Pair1 == 0x13) && e.Pair2 >= 0x20 && e.Pair2 <= 0x3F) << i;
  }
  // The ten basic-set codes where CEA-608 differs from ASCII each decode to their character.
  int basic = 0;
  for (const CapDevCharEntry& e : CapDevCharTable)
    if (e.Pair1 == 0x11 && e.Pair2 == 0) {
      ++basic;
      EXPECT_EQ(CapDev608BasicToUnicode(e.Fallback), e.Unicode);
    }
  EXPECT_EQ(basic, 10);
}

TEST(CapDevCharTable, What608ShowsIsStableUnderASecondPass) {
  for (char32_t c = 1; c < 0x3000; ++c) {
    const char16_t shown = CapDevUnicodeTo608(static_cast<char16_t>(c));
    EXPECT_EQ(CapDevUnicodeTo608(shown), shown) << static_cast<unsigned>(c);
  }
}

}  // namespace
