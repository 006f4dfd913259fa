// The caption character table: one row per character joining UTF-16, Windows-1252, an 8-bit OEM code page
// of a caption file format, the subtitle card's glyph codes and the CEA-608 pair (channel 1 codes: 0x11
// special, 0x12/0x13 extended, (0x11, 0x00) a basic-set character at another code), with a plain fallback.
// Every search takes the first matching row, so the order matters.
#pragma once

#include <cstdint>

struct CapDevCharEntry {
  uint16_t Unicode;     // 0 in rows that only reserve a Windows-1252 code
  uint8_t OemCode;      // 0 = none
  uint8_t AnsiCode;     // Windows-1252 byte; 0 = none
  uint8_t CardBase;     // subtitle card: base letter of a composed character
  uint8_t CardAccent;   // subtitle card: accent sent after CardBase
  uint8_t CardAlt;      // subtitle card: single code in fonts with precomposed glyphs
  uint8_t Pair1, Pair2; // CEA-608 pair for channel 1; (0, 0) none
  uint8_t Fallback;     // ASCII byte sent or shown instead; for (0x11, 0x00) rows the 608 basic-set code
};

constexpr int kCapDevCharCount = 145;
extern const CapDevCharEntry CapDevCharTable[kCapDevCharCount];

// OEM code page byte -> Windows-1252 byte pairs, searched in order.
constexpr int kCapDevOemPairCount = 52;
extern const uint8_t CapDevOemAnsiPairs[kCapDevOemPairCount][2];

int CapDevFindUnicode(char16_t ch);           // row index, -1 when none
int CapDevFindAnsi(uint8_t code);             // row index, -1 when none
char16_t CapDevAnsiToUnicode(uint8_t code);
uint8_t CapDevUnicodeToAnsi(char16_t ch);
char16_t CapDevUnicodeTo608(char16_t ch);     // what a line-21 decoder shows; 0 when nothing
char16_t CapDevOemToUnicode(uint8_t code);
uint8_t CapDevUnicodeToOem(char16_t ch);
uint8_t CapDevOemToAnsi(uint8_t code);
uint8_t CapDevAnsiToOem(uint8_t code);
char16_t CapDev608PairToUnicode(uint8_t byte1, uint8_t byte2);
char16_t CapDev608BasicToUnicode(uint8_t code);
char16_t CapDev608SpecialToUnicode(uint8_t byte2);
