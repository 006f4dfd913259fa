// Teletext coding: Hamming protection, parity and the Latin character sets (ETS 300 706 8, 15).
#include "codec/TeletextCoding.h"

#include "platform/Parity.h"

#include <array>

namespace {

// Bit k (0-based) of a Hamming 8/4 byte: P1 D1 P2 D2 P3 D3 P4 D4, first transmitted first.
constexpr uint8_t Encode84(int v) {
  // Data bits sit at the odd bit positions and each of P1 to P3 makes its own group of bits odd.
  // P4 is worked out last because it covers the other seven. Value 0 gives P1 = P2 = P3 = 1 and P4
  // = 0, the byte 0x15.
  const int d1 = v & 1, d2 = (v >> 1) & 1, d3 = (v >> 2) & 1, d4 = (v >> 3) & 1;
  const int p1 = 1 ^ d1 ^ d3 ^ d4, p2 = 1 ^ d1 ^ d2 ^ d4, p3 = 1 ^ d1 ^ d2 ^ d3;
  const int p4 = 1 ^ p1 ^ d1 ^ p2 ^ d2 ^ p3 ^ d3 ^ d4;
  return static_cast<uint8_t>(p1 | d1 << 1 | p2 << 2 | d2 << 3 | p3 << 4 | d3 << 5 | p4 << 6 | d4 << 7);
}

// Tries all 16 code bytes against each possible input. Code bytes differ from each other in at
// least four bits, so at most one value lies within one bit of an input and the loop order cannot
// change the result. A byte two bits away from its nearest code bytes keeps -1.
constexpr std::array<int8_t, 256> MakeDecode84() {
  std::array<int8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    t[b] = -1;
    for (int v = 0; v < 16; ++v) {
      const int x = b ^ Encode84(v);
      // Clearing the lowest set bit leaves zero when x has one bit set, and also when x is 0, so
      // an exact match passes the same test.
      if ((x & (x - 1)) == 0) t[b] = static_cast<int8_t>(v);  // distance 0 or 1
    }
  }
  return t;
}

constexpr std::array<int8_t, 256> kDecode84 = MakeDecode84();

// Data bit positions (1-based) of a Hamming 24/18 word: all but 1, 2, 4, 8, 16 and 24.
constexpr int kDataPos[18] = {3, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22, 23};

// Positions count from 1, as in kDataPos, hence the shift by nPos - 1.
int Bit(uint32_t w, int nPos) { return (w >> (nPos - 1)) & 1; }

}  // namespace

uint8_t TeletextHamming84Encode(int nValue) { return Encode84(nValue & 0x0F); }

int TeletextHamming84Decode(uint8_t b) { return kDecode84[b]; }

// Places the data bits first, then the five group parities, then the overall parity, since each
// stage counts bits set by the ones before. Bits of nValue above the lowest 18 are ignored.
void TeletextHamming2418Encode(uint32_t nValue, uint8_t* pOut) {
  uint32_t w = 0;
  for (int i = 0; i < 18; ++i)
    if ((nValue >> i) & 1) w |= 1u << (kDataPos[i] - 1);
  // P1..P5 give odd parity over the positions whose index has that bit; P6 over the whole word.
  for (int k = 0; k < 5; ++k) {
    // Counts the group without its own parity bit, which is then set if the count is even. Value 1
    // sets position 3 only: groups 1 and 2 are already odd, while groups 4, 8 and 16 are empty and
    // get their parity bits. That makes four ones, so P6 is set too.
    int ones = 0;
    for (int pos = 1; pos <= 23; ++pos)
      if ((pos & (1 << k)) && pos != (1 << k)) ones += Bit(w, pos);
    if ((ones & 1) == 0) w |= 1u << ((1 << k) - 1);
  }
  int ones = 0;
  for (int pos = 1; pos <= 23; ++pos) ones += Bit(w, pos);
  if ((ones & 1) == 0) w |= 1u << 23;
  pOut[0] = static_cast<uint8_t>(w);
  pOut[1] = static_cast<uint8_t>(w >> 8);
  pOut[2] = static_cast<uint8_t>(w >> 16);
}

// Recomputes the parities, repairs at most one flipped bit and gathers the 18 data bits in the
// order the encoder spread them.
int32_t TeletextHamming2418Decode(const uint8_t* p) {
  uint32_t w = p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
  // Each group that fails adds its own weight, so a single flipped bit spells out its position: a
  // flip at position 5 fails groups 1 and 4, giving 5. Unlike in the encoder, the parity bit
  // itself is counted here.
  int nSyndrome = 0;
  for (int k = 0; k < 5; ++k) {
    int ones = 0;
    for (int pos = 1; pos <= 23; ++pos)
      if (pos & (1 << k)) ones += Bit(w, pos);
    if ((ones & 1) == 0) nSyndrome |= 1 << k;
  }
  int ones = 0;
  for (int pos = 1; pos <= 24; ++pos) ones += Bit(w, pos);
  const bool bOverallOk = (ones & 1) == 1;
  if (nSyndrome) {
    // One flip also upsets the overall parity. Failed groups with a good overall parity therefore
    // mean an even number of flips, and a syndrome above 23 points at no position the groups
    // cover; correcting either would damage the data.
    if (bOverallOk || nSyndrome > 23) return -1;  // two errors
    w ^= 1u << (nSyndrome - 1);
  }
  // A zero syndrome with bad overall parity also arrives here: it is taken as a flip of P6 alone,
  // which leaves the data bits intact.
  int32_t v = 0;
  for (int i = 0; i < 18; ++i) v |= Bit(w, kDataPos[i]) << i;
  return v;
}

uint8_t TeletextOddParity(uint8_t nChar) { return OddParity(nChar); }

bool TeletextParityOk(uint8_t b) { return HasOddParity(b); }

char16_t TeletextG0ToUnicode(uint8_t nCode, int nNationalOption) {
  // Dropping bit 7 lets a byte be passed with its parity bit still on.
  nCode &= 0x7F;
  if (nCode < 0x20) return u' ';
  // The thirteen national positions.
  static constexpr uint8_t kPos[13] = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};
  static constexpr char16_t kEnglish[13] = {u'\u00A3', u'$', u'@', u'\u2190', u'\u00BD', u'\u2192', u'\u2191',
                                            u'#', u'\u2015', u'\u00BC', u'\u2016', u'\u00BE', u'\u00F7'};
  static constexpr char16_t kSpanish[13] = {u'\u00E7', u'$', u'\u00A1', u'\u00E1', u'\u00E9', u'\u00ED', u'\u00F3',
                                            u'\u00FA', u'\u00BF', u'\u00FC', u'\u00F1', u'\u00E8', u'\u00E0'};
  // The national positions are looked up before the plain fallback, because they replace ASCII
  // codes: 0x23 gives the pound sign in English and a c with cedilla under option 5.
  for (int i = 0; i < 13; ++i)
    if (kPos[i] == nCode) return nNationalOption == 5 ? kSpanish[i] : kEnglish[i];
  if (nCode == 0x7F) return u'\u25A0';
  // The remaining codes coincide with ASCII, so the code is already the character.
  return nCode;
}

char16_t TeletextG2ToUnicode(uint8_t nCode) {
  // The Latin G2 set: the upper half of ISO 6937 without its diacritical marks (0x40 to 0x4F).
  static constexpr char16_t kG2[96] = {
      u' ',      u'\u00A1', u'\u00A2', u'\u00A3', u'$',      u'\u00A5', u'#',      u'\u00A7',  // 0x20
      u'\u00A4', u'\u2018', u'\u201C', u'\u00AB', u'\u2190', u'\u2191', u'\u2192', u'\u2193',  // 0x28
      u'\u00B0', u'\u00B1', u'\u00B2', u'\u00B3', u'\u00D7', u'\u00B5', u'\u00B6', u'\u00B7',  // 0x30
      u'\u00F7', u'\u2019', u'\u201D', u'\u00BB', u'\u00BC', u'\u00BD', u'\u00BE', u'\u00BF',  // 0x38
      0,         u'`',      u'\u00B4', u'^',      u'~',      u'\u00AF', u'\u02D8', u'\u02D9',  // 0x40
      u'\u00A8', 0,         u'\u02DA', u'\u00B8', 0,         u'\u02DD', u'\u02DB', u'\u02C7',  // 0x48
      u'\u2015', u'\u00B9', u'\u00AE', u'\u00A9', u'\u2122', u'\u266A', u'\u20A0', u'\u2030',  // 0x50
      u'\u03B1', 0,         0,         0,         u'\u215B', u'\u215C', u'\u215D', u'\u215E',  // 0x58
      u'\u03A9', u'\u00C6', u'\u0110', u'\u00AA', u'\u0126', 0,         u'\u0132', u'\u013F',  // 0x60
      u'\u0141', u'\u00D8', u'\u0152', u'\u00BA', u'\u00DE', u'\u0166', u'\u014A', u'\u0149',  // 0x68
      u'\u0138', u'\u00E6', u'\u0111', u'\u00F0', u'\u0127', u'\u0131', u'\u0133', u'\u0140',  // 0x70
      u'\u0142', u'\u00F8', u'\u0153', u'\u00DF', u'\u00FE', u'\u0167', u'\u014B', u'\u00AD',  // 0x78
  };
  nCode &= 0x7F;
  // Table entries of 0 and codes below 0x20 give the same "none" result, so callers need one test
  // only.
  return nCode < 0x20 ? char16_t(0) : kG2[nCode - 0x20];
}

char16_t TeletextComposeDiacritic(char16_t chBase, int nMark) {
  struct Row {
    int nMark;
    const char16_t* szBase;
    const char16_t* szComposed;
  };
  // The two strings of a row run in parallel and must stay equal in length: mark 2 with E finds
  // index 1 and returns U+00C9. A mark without a row, or a letter missing from its row, ends in 0.
  static constexpr Row kRows[] = {
      {1, u"AEIOUaeiou", u"\u00C0\u00C8\u00CC\u00D2\u00D9\u00E0\u00E8\u00EC\u00F2\u00F9"},
      {2, u"AEIOUYaeiouyCcNnSsZz",
       u"\u00C1\u00C9\u00CD\u00D3\u00DA\u00DD\u00E1\u00E9\u00ED\u00F3\u00FA\u00FD\u0106\u0107\u0143\u0144\u015A\u015B"
       u"\u0179\u017A"},
      {3, u"AEIOUaeiou", u"\u00C2\u00CA\u00CE\u00D4\u00DB\u00E2\u00EA\u00EE\u00F4\u00FB"},
      {4, u"ANOano", u"\u00C3\u00D1\u00D5\u00E3\u00F1\u00F5"},
      {6, u"AaGg", u"\u0102\u0103\u011E\u011F"},
      {7, u"ZzIE", u"\u017B\u017C\u0130\u0116"},
      {8, u"AEIOUaeiouy", u"\u00C4\u00CB\u00CF\u00D6\u00DC\u00E4\u00EB\u00EF\u00F6\u00FC\u00FF"},
      {10, u"AaUu", u"\u00C5\u00E5\u016E\u016F"},
      {11, u"CcSsTt", u"\u00C7\u00E7\u015E\u015F\u0162\u0163"},
      {13, u"OoUu", u"\u0150\u0151\u0170\u0171"},
      {14, u"AaEe", u"\u0104\u0105\u0118\u0119"},
      {15, u"CcDdEeNnRrSsTtZz",
       u"\u010C\u010D\u010E\u010F\u011A\u011B\u0147\u0148\u0158\u0159\u0160\u0161\u0164\u0165\u017D\u017E"},
  };
  for (const Row& r : kRows) {
    if (r.nMark != nMark) continue;
    for (int i = 0; r.szBase[i]; ++i)
      if (r.szBase[i] == chBase) return r.szComposed[i];
  }
  return 0;
}
