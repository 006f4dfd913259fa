// CEA-608 line-21 code tables: the control codes (miscellaneous, tab offsets, mid-row, background and
// preamble address codes) as typed commands, the basic, special and extended character sets, and the
// disassembler that turns byte pairs into the readable notation {RCL}{1504}HEY{EOC}.
// Follows CEA-608-E sections 6 and 7 (codes of data channel 1 and 2, field 1 and 2).
#pragma once

#include "platform/Parity.h"

#include <cstdint>
#include <string>

// Miscellaneous control codes (first byte 0x14/0x1C, field 2 0x15/0x1D) and the tab offsets and
// attribute codes of the 0x17/0x1F group, named as the standard names them.
enum class Cea608Cmd : uint8_t {
  None = 0,
  RCL,   // Resume Caption Loading (pop-on)
  BS,    // Backspace
  AOF,   // reserved (Alarm Off)
  AON,   // reserved (Alarm On)
  DER,   // Delete to End of Row
  RU2,   // Roll-Up Captions, 2 rows
  RU3,   // Roll-Up Captions, 3 rows
  RU4,   // Roll-Up Captions, 4 rows
  FON,   // Flash On
  RDC,   // Resume Direct Captioning (paint-on)
  TR,    // Text Restart
  RTD,   // Resume Text Display
  EDM,   // Erase Displayed Memory
  CR,    // Carriage Return
  ENM,   // Erase Non-displayed Memory
  EOC,   // End Of Caption (flip memories)
  TO1,   // Tab Offset 1 column
  TO2,   // Tab Offset 2 columns
  TO3,   // Tab Offset 3 columns
  BT,    // Background Transparent
  FBK,   // Foreground Black
  FBKU,  // Foreground Black Underline
};

// What a byte pair (parity removed) means.
enum class Cea608PairKind : uint8_t {
  Null,        // 00 00 or a lone pad
  Chars,       // one or two basic characters
  Command,     // Cea608Cmd
  Preamble,    // preamble address code: row, indent or colour, underline
  MidRow,      // mid-row code: colour or italics, underline
  Background,  // background attribute code: colour, semi-transparent
  Special,     // special character (0x11/0x19 0x30-0x3F)
  Extended,    // extended character (0x12/0x1A, 0x13/0x1B 0x20-0x3F); replaces the cell before it
  Xds,         // XDS start/continue/end byte pair (first byte 0x01-0x0F, field 2)
  Invalid,     // a control-range first byte with no meaning
};

// Colours of preamble and mid-row codes in code order (white, green, blue, cyan, red, yellow, magenta).
enum class Cea608Colour : uint8_t { White, Green, Blue, Cyan, Red, Yellow, Magenta, Black };

struct Cea608Pair {
  Cea608PairKind m_kind = Cea608PairKind::Null;
  int m_nDataChannel = 0;  // control codes: 0 data channel 1 (CC1/CC3/T1/T3), 1 data channel 2
  bool m_bField2Code = false;  // miscellaneous code sent with the field-2 first byte (0x15/0x1D)
  Cea608Cmd m_cmd = Cea608Cmd::None;
  int m_nRow = 0;          // preamble: 1 to 15
  int m_nIndent = -1;      // preamble: indent column 0, 4 .. 28; -1 for a colour preamble
  Cea608Colour m_colour = Cea608Colour::White;
  bool m_bItalic = false;  // preamble or mid-row italics
  bool m_bUnderline = false;
  bool m_bSemiTransparent = false;  // background
  char16_t m_ch1 = 0, m_ch2 = 0;    // characters (Chars: up to two; Special/Extended: one)
};

// Decodes one pair (bytes without parity).
Cea608Pair Cea608Classify(uint8_t b1, uint8_t b2);

// TRUE for a control pair that the standard sends twice (everything in 0x10-0x1F with a follower
// 0x20-0x7F: commands, preambles, mid-row, background, special and extended characters).
inline bool Cea608IsControlPair(uint8_t b1, uint8_t b2) {
  return (b1 & 0x70) == 0x10 && b2 >= 0x20 && b2 <= 0x7F;
}

// The character shown for a basic-set byte 0x20-0x7F (0 for other bytes).
char16_t Cea608BasicChar(uint8_t b);
// The Unicode character of a special (set 0x11) or extended (set 0x12, 0x13) code, 0 when none.
char16_t Cea608SpecialChar(uint8_t b2);
char16_t Cea608ExtendedChar(uint8_t set, uint8_t b2);

// Where a character lives in the 608 sets.
struct Cea608CharCode {
  enum Set : uint8_t { NotFound, Basic, Special, Extended } m_set = NotFound;
  uint8_t m_b1 = 0;  // Basic: the byte; Special: 0x11; Extended: 0x12 or 0x13 (data channel 1 values)
  uint8_t m_b2 = 0;
  uint8_t m_fallback = 0;  // Extended: the basic-set byte a decoder without the set shows
};
Cea608CharCode Cea608FindChar(char16_t ch);

// The pair of a command for a data channel (0, 1) and field (0, 1).
void Cea608CommandPair(Cea608Cmd cmd, int nDataChannel, int nField, uint8_t& b1, uint8_t& b2);
// The short name of a command ("RCL") and back (Cea608Cmd::None when unknown).
const char* Cea608CommandName(Cea608Cmd cmd);
Cea608Cmd Cea608CommandFromName(const std::string& name);
// First byte of the preamble address code of a row 1-15 on data channel 1, and the row bit (0x20) rule.
uint8_t Cea608PreambleFirstByte(int nRow);
bool Cea608PreambleRowBit(int nRow);

// Disassembly of one pair into the notation, for log lines and test expectations: commands as {RCL},
// preambles {RRCC} (row, indent) or {RRCOL} (row, colour), with "U" when underlined, mid-row codes
// {WHI} {GRE} {BLU} {CYA} {RED} {YEL} {MAG} {ITA} (+U), background {BWH} .. {BMA}, {BBK} (+S
// semi-transparent), characters as UTF-8 text, nulls {NUL}, anything else {xHHHH}.
std::string Cea608Disassemble(uint8_t b1, uint8_t b2);
// A whole byte string (pairs of 7-bit bytes; a trailing odd byte is shown as {xHH}).
std::string Cea608DisassembleBytes(const uint8_t* p, size_t n);

// Odd parity in bit 7 (CEA-608 line-21 bytes) and its check.
inline uint8_t Cea608OddParity(uint8_t b) { return OddParity(b); }
inline bool Cea608ParityOk(uint8_t b) { return HasOddParity(b); }

// The vertical position of a caption row, as the document holds it (CQuilloDoc::RowToVertPosition).
float Cea608RowToVertPosition(int nRow);
