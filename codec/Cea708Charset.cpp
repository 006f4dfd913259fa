// CEA-708 G0/G1/G2/G3 character sets.
#include "codec/Cea708Charset.h"

namespace {

// Maps caption codes to UTF-16 units and back. The basic sets are computed, as their codes equal
// the Latin-1 values except for the music note at 0x7F, while the extended sets share one table
// searched in both directions. Writing tries the shortest form first: one byte, then 0x10 with a
// table code, then the raw unit.
struct ExtendedChar {
  uint8_t nCode;
  char16_t ch;
};

// G2 and G3 codes with a character of their own; the others are unassigned.
constexpr ExtendedChar kExtended[] = {
    {0x20, u' '},    {0x21, u'\u00A0'}, {0x25, u'\u2026'}, {0x2A, u'\u0160'}, {0x2C, u'\u0152'},
    {0x30, u'\u2588'}, {0x31, u'\u2018'}, {0x32, u'\u2019'}, {0x33, u'\u201C'}, {0x34, u'\u201D'},
    {0x35, u'\u2022'}, {0x39, u'\u2122'}, {0x3A, u'\u0161'}, {0x3C, u'\u0153'}, {0x3D, u'\u2120'},
    {0x3F, u'\u0178'}, {0x76, u'\u215B'}, {0x77, u'\u215C'}, {0x78, u'\u215D'}, {0x79, u'\u215E'},
    {0x7A, u'\u2502'}, {0x7B, u'\u2510'}, {0x7C, u'\u2514'}, {0x7D, u'\u2500'}, {0x7E, u'\u2518'},
    {0x7F, u'\u250C'}, {0xA0, u'\u33C4'},  // the [CC] icon
};

}  // namespace

char16_t Cea708BasicToUnicode(uint8_t nCode) {
  if (nCode == 0x7F) return u'\u266A';
  if ((nCode >= 0x20 && nCode < 0x7F) || nCode >= 0xA0) return static_cast<char16_t>(nCode);
  return 0;
}

char16_t Cea708ExtendedToUnicode(uint8_t nCode) {
  for (const ExtendedChar& e : kExtended)
    if (e.nCode == nCode) return e.ch;
  return 0;
}

size_t UnicodeToCea708(char16_t ch, uint8_t* pOut) {
  if (ch == u'\u266A') {
    pOut[0] = 0x7F;
    return 1;
  }
  if ((ch >= 0x20 && ch < 0x7F) || (ch >= 0xA0 && ch <= 0xFF)) {
    pOut[0] = static_cast<uint8_t>(ch);
    return 1;
  }
  // The table's space and U+00A0 never get this far, as both were written as one byte above.
  for (const ExtendedChar& e : kExtended) {
    if (e.ch == ch && e.nCode != 0x20) {
      pOut[0] = 0x10;
      pOut[1] = e.nCode;
      return 2;
    }
  }
  // U+4E2D becomes 18 4E 2D, so pOut needs room for three bytes.
  pOut[0] = 0x18;  // P16
  pOut[1] = static_cast<uint8_t>(ch >> 8);
  pOut[2] = static_cast<uint8_t>(ch & 0xFF);
  return 3;
}
