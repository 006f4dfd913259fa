// Odd parity of 7-bit characters, as line-21 caption bytes and teletext characters carry it.
#pragma once

#include <bit>
#include <cstdint>

// The 7-bit value of b (bit 7 ignored) with bit 7 set when needed for an odd number of ones.
inline uint8_t OddParity(uint8_t b) {
  b &= 0x7F;
  return (std::popcount(b) & 1) ? b : static_cast<uint8_t>(b | 0x80);
}
// TRUE when the byte holds an odd number of ones.
inline bool HasOddParity(uint8_t b) { return (std::popcount(b) & 1) == 1; }
