// Teletext coding (ETS 300 706): Hamming 8/4 and 24/18 protection, odd parity, the Latin G0 set with its
// national option subsets, the Latin G2 supplementary set and the diacritical marks of X/26 enhancement.
#pragma once

#include <cstdint>

// Hamming 8/4 byte of a 4-bit value (ETS 300 706 8.2).
uint8_t TeletextHamming84Encode(int nValue);
// The 4-bit value of a Hamming 8/4 byte, a single bit error corrected; -1 when it cannot be corrected.
int TeletextHamming84Decode(uint8_t b);
// The three bytes (first transmitted first) of an 18-bit Hamming 24/18 triplet (ETS 300 706 8.3).
void TeletextHamming2418Encode(uint32_t nValue, uint8_t* pOut);
// The 18-bit value of three Hamming 24/18 bytes, a single bit error corrected; -1 when it cannot be.
int32_t TeletextHamming2418Decode(const uint8_t* p);
// A 7-bit character with bit 7 set when needed for an odd number of ones.
uint8_t TeletextOddParity(uint8_t nChar);
// TRUE when the byte holds an odd number of ones.
bool TeletextParityOk(uint8_t b);

// The character a G0 code (0x20 to 0x7F) shows under a national option subset (0 English, 5
// Portuguese/Spanish; others as English).
char16_t TeletextG0ToUnicode(uint8_t nCode, int nNationalOption);
// The character of a G2 supplementary code (0x20 to 0x7F); 0 when none.
char16_t TeletextG2ToUnicode(uint8_t nCode);
// A letter with a diacritical mark 1 to 15 (1 grave, 2 acute, 3 circumflex, 4 tilde, 5 macron, 6 breve,
// 7 dot, 8 umlaut, 10 ring, 11 cedilla, 13 double acute, 14 ogonek, 15 caron) as one precomposed
// character; 0 when there is none (the caller then keeps the letter).
char16_t TeletextComposeDiacritic(char16_t chBase, int nMark);
