// CEA-608 code tables and disassembler (CEA-608-E 6.4, 7.1, Annex A character sets).
#include "codec/Cea608Codes.h"

#include "document/CQuilloDoc.h"
#include "platform/TextEncoding.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Basic-set bytes where the 608 set differs from ASCII.
char16_t BasicOverride(uint8_t b) {
  switch (b) {
    case 0x2A: return u'\u00E1';  // á
    case 0x5C: return u'\u00E9';  // é
    case 0x5E: return u'\u00ED';  // í
    case 0x5F: return u'\u00F3';  // ó
    case 0x60: return u'\u00FA';  // ú
    case 0x7B: return u'\u00E7';  // ç
    case 0x7C: return u'\u00F7';  // ÷
    case 0x7D: return u'\u00D1';  // Ñ
    case 0x7E: return u'\u00F1';  // ñ
    case 0x7F: return u'\u2588';  // solid block
    default: return 0;
  }
}

// Special characters 0x11 0x30-0x3F (0x39 is the transparent space, shown as a space).
constexpr char16_t kSpecial[16] = {u'\u00AE', u'\u00B0', u'\u00BD', u'\u00BF', u'\u2122', u'\u00A2',
                                   u'\u00A3', u'\u266A', u'\u00E0', u'\u00A0', u'\u00E8', u'\u00E2',
                                   u'\u00EA', u'\u00EE', u'\u00F4', u'\u00FB'};

// Extended sets 0x12 and 0x13, 0x20-0x3F, with the basic-set fallback a decoder without them shows.
struct ExtEntry {
  char16_t ch;
  // Basic-set byte a decoder without the extended sets shows instead; Cea608FindChar hands it out
  // with the code.
  uint8_t fallback;
};
// Indexed by second byte less 0x20, so an entry's position is its code: the ninth, the asterisk,
// is 0x12 0x28.
constexpr ExtEntry kExt12[32] = {
    {u'\u00C1', 'A'}, {u'\u00C9', 'E'}, {u'\u00D3', 'O'}, {u'\u00DA', 'U'}, {u'\u00DC', 'U'}, {u'\u00FC', 'u'},
    {u'\u2018', '\''}, {u'\u00A1', '!'}, {u'*', '\''}, {u'\'', '\''}, {u'\u2014', '-'}, {u'\u00A9', 'c'},
    {u'\u2120', 's'}, {u'\u2022', '.'}, {u'\u201C', '"'}, {u'\u201D', '"'}, {u'\u00C0', 'A'}, {u'\u00C2', 'A'},
    {u'\u00C7', 'C'}, {u'\u00C8', 'E'}, {u'\u00CA', 'E'}, {u'\u00CB', 'E'}, {u'\u00EB', 'e'}, {u'\u00CE', 'I'},
    {u'\u00CF', 'I'}, {u'\u00EF', 'i'}, {u'\u00D4', 'O'}, {u'\u00D9', 'U'}, {u'\u00F9', 'u'}, {u'\u00DB', 'U'},
    {u'\u00AB', '"'}, {u'\u00BB', '"'}};
constexpr ExtEntry kExt13[32] = {
    {u'\u00C3', 'A'}, {u'\u00E3', 'a'}, {u'\u00CD', 'I'}, {u'\u00CC', 'I'}, {u'\u00EC', 'i'}, {u'\u00D2', 'O'},
    {u'\u00F2', 'o'}, {u'\u00D5', 'O'}, {u'\u00F5', 'o'}, {u'{', '('}, {u'}', ')'}, {u'\\', '/'},
    {u'^', '\''}, {u'_', '-'}, {u'|', '!'}, {u'~', '-'}, {u'\u00C4', 'A'}, {u'\u00E4', 'a'},
    {u'\u00D6', 'O'}, {u'\u00F6', 'o'}, {u'\u00DF', 's'}, {u'\u00A5', 'Y'}, {u'\u00A4', 'C'}, {u'\u00A6', '!'},
    {u'\u00C5', 'A'}, {u'\u00E5', 'a'}, {u'\u00D8', 'O'}, {u'\u00F8', 'o'}, {u'\u250C', '+'}, {u'\u2510', '+'},
    {u'\u2514', '+'}, {u'\u2518', '+'}};

struct CmdEntry {
  Cea608Cmd cmd;
  const char* name;
  uint8_t group;  // 0x14 miscellaneous, 0x17 tab/attribute group
  uint8_t b2;
};
// The first sixteen entries must stay in order of second byte, 0x20 to 0x2F, because
// Cea608Classify indexes them by b2 - 0x20. The 0x17 group is searched by value, so its order is
// free.
constexpr CmdEntry kCommands[] = {
    {Cea608Cmd::RCL, "RCL", 0x14, 0x20}, {Cea608Cmd::BS, "BS", 0x14, 0x21},   {Cea608Cmd::AOF, "AOF", 0x14, 0x22},
    {Cea608Cmd::AON, "AON", 0x14, 0x23}, {Cea608Cmd::DER, "DER", 0x14, 0x24}, {Cea608Cmd::RU2, "RU2", 0x14, 0x25},
    {Cea608Cmd::RU3, "RU3", 0x14, 0x26}, {Cea608Cmd::RU4, "RU4", 0x14, 0x27}, {Cea608Cmd::FON, "FON", 0x14, 0x28},
    {Cea608Cmd::RDC, "RDC", 0x14, 0x29}, {Cea608Cmd::TR, "TR", 0x14, 0x2A},   {Cea608Cmd::RTD, "RTD", 0x14, 0x2B},
    {Cea608Cmd::EDM, "EDM", 0x14, 0x2C}, {Cea608Cmd::CR, "CR", 0x14, 0x2D},   {Cea608Cmd::ENM, "ENM", 0x14, 0x2E},
    {Cea608Cmd::EOC, "EOC", 0x14, 0x2F}, {Cea608Cmd::TO1, "TO1", 0x17, 0x21}, {Cea608Cmd::TO2, "TO2", 0x17, 0x22},
    {Cea608Cmd::TO3, "TO3", 0x17, 0x23}, {Cea608Cmd::BT, "BT", 0x17, 0x2D},   {Cea608Cmd::FBK, "FBK", 0x17, 0x2E},
    {Cea608Cmd::FBKU, "FBKU", 0x17, 0x2F},
};

// Indexed by the Cea608Colour value, which Cea608Classify takes straight from the attribute bits
// of the second byte, so the order must follow the code bits and not the caption colour indexes.
constexpr const char* kColourNames[8] = {"WHI", "GRE", "BLU", "CYA", "RED", "YEL", "MAG", "BLK"};
constexpr const char* kBackgroundNames[8] = {"BWH", "BGR", "BBL", "BCY", "BRE", "BYE", "BMA", "BBK"};

// Preamble rows by first byte (low 3 bits) and row bit.
constexpr int kPreambleRow[8][2] = {{11, 0}, {1, 2}, {3, 4}, {12, 13}, {14, 15}, {5, 6}, {7, 8}, {9, 10}};
// Inverse of kPreambleRow for data channel 0, indexed by row 1 to 15; entry 0 only fills the place
// of a row that does not exist.
constexpr uint8_t kRowFirstByte[16] = {0, 0x11, 0x11, 0x12, 0x12, 0x15, 0x15, 0x16,
                                       0x16, 0x17, 0x17, 0x10, 0x13, 0x13, 0x14, 0x14};

void AppendUtf8(std::string& out, char16_t c) { out += Utf16ToUtf8(std::u16string_view(&c, 1)); }

}  // namespace

// Expects the parity bit already removed: a byte above 0x7F gives 0, as does one below 0x20. The
// overrides go first, so 0x2A gives á and not an asterisk.
char16_t Cea608BasicChar(uint8_t b) {
  if (b < 0x20 || b > 0x7F) return 0;
  char16_t o = BasicOverride(b);
  return o ? o : static_cast<char16_t>(b);
}

char16_t Cea608SpecialChar(uint8_t b2) {
  if (b2 < 0x30 || b2 > 0x3F) return 0;
  return kSpecial[b2 - 0x30];
}

// The 0x77 mask drops the data channel bit and parity, so 0x1A selects the same set as 0x12.
char16_t Cea608ExtendedChar(uint8_t set, uint8_t b2) {
  if (b2 < 0x20 || b2 > 0x3F) return 0;
  if ((set & 0x77) == 0x12) return kExt12[b2 - 0x20].ch;
  if ((set & 0x77) == 0x13) return kExt13[b2 - 0x20].ch;
  return 0;
}

// Searches the basic, special and extended sets in that order, so a character gets the shortest
// code that has it. The bytes are for data channel 0 and carry no parity.
Cea608CharCode Cea608FindChar(char16_t ch) {
  Cea608CharCode r;
  // ASCII stands for itself only where the 608 set has not replaced it. The asterisk fails this
  // test, because 0x2A is á, and is found further down as extended 0x12 0x28 with an apostrophe as
  // fallback.
  if (ch >= 0x20 && ch < 0x80 && !BasicOverride(static_cast<uint8_t>(ch))) {
    r.m_set = Cea608CharCode::Basic;
    r.m_b1 = static_cast<uint8_t>(ch);
    return r;
  }
  for (uint8_t b = 0x20; b < 0x80; ++b) {
    if (BasicOverride(b) == ch) {
      r.m_set = Cea608CharCode::Basic;
      r.m_b1 = b;
      return r;
    }
  }
  for (int i = 0; i < 16; ++i) {
    // Entry 9 is the transparent space, held as U+00A0. It is passed over so that a no-break space
    // in a text does not turn into a transparent cell.
    if (kSpecial[i] == ch && i != 9) {
      r.m_set = Cea608CharCode::Special;
      r.m_b1 = 0x11;
      r.m_b2 = static_cast<uint8_t>(0x30 + i);
      return r;
    }
  }
  for (int i = 0; i < 32; ++i) {
    if (kExt12[i].ch == ch) {
      r = {Cea608CharCode::Extended, 0x12, static_cast<uint8_t>(0x20 + i), kExt12[i].fallback};
      return r;
    }
    if (kExt13[i].ch == ch) {
      r = {Cea608CharCode::Extended, 0x13, static_cast<uint8_t>(0x20 + i), kExt13[i].fallback};
      return r;
    }
  }
  return r;
}

// Decides by the first byte once parity is off: XDS, then characters, then the control range 0x10
// to 0x1F, where the low three bits and the second byte choose the kind.
Cea608Pair Cea608Classify(uint8_t b1, uint8_t b2) {
  b1 &= 0x7F;
  b2 &= 0x7F;
  Cea608Pair p;
  if (b1 == 0 && b2 == 0) return p;
  if (b1 >= 0x01 && b1 <= 0x0F) {
    p.m_kind = Cea608PairKind::Xds;
    return p;
  }
  // A zero first byte with a second one that is not zero still counts as characters, so a lone
  // character in the second place is kept.
  if (b1 >= 0x20 || b1 == 0) {
    p.m_kind = Cea608PairKind::Chars;
    p.m_ch1 = Cea608BasicChar(b1);
    p.m_ch2 = Cea608BasicChar(b2);
    if (!p.m_ch1 && !p.m_ch2) p.m_kind = Cea608PairKind::Null;
    return p;
  }
  // b1 in 0x10-0x1F
  p.m_nDataChannel = (b1 & 0x08) ? 1 : 0;
  // Without the channel bit, 0x14 and 0x1C fall in the same group 4.
  uint8_t g = b1 & 0x07;
  // Stays Invalid unless a branch below accepts the second byte, so the early returns need no kind
  // of their own.
  p.m_kind = Cea608PairKind::Invalid;
  // Preambles use all eight groups, so they are taken out before the switch. Bit 0x20 chooses
  // between a group's two rows; group 0 has only row 11.
  if (b2 >= 0x40) {
    int row = kPreambleRow[g][(b2 & 0x20) ? 1 : 0];
    if (row == 0) return p;
    p.m_kind = Cea608PairKind::Preamble;
    p.m_nRow = row;
    p.m_bUnderline = (b2 & 1) != 0;
    uint8_t a = b2 & 0x1E;
    if (a & 0x10) {
      // Indents run from 0 to 28 in steps of four: second byte 0x56 gives a = 0x16, and 6 * 2 is
      // column 12.
      p.m_nIndent = (a & 0x0E) * 2;
    } else if (a == 0x0E) {
      p.m_bItalic = true;
    } else {
      p.m_colour = static_cast<Cea608Colour>(a >> 1);
    }
    return p;
  }
  if (b2 < 0x20) return p;
  switch (g) {
    case 0:  // background attributes
      if (b2 <= 0x2F) {
        p.m_kind = Cea608PairKind::Background;
        // Two codes a colour, the odd one semi-transparent: 0x25 gives colour 2, blue,
        // semi-transparent.
        p.m_colour = static_cast<Cea608Colour>((b2 - 0x20) >> 1);
        p.m_bSemiTransparent = (b2 & 1) != 0;
      }
      return p;
    case 1:
      if (b2 <= 0x2F) {
        p.m_kind = Cea608PairKind::MidRow;
        p.m_bUnderline = (b2 & 1) != 0;
        // Value 7 of the colour bits means italic here, where a background code uses it for black.
        if ((b2 & 0x0E) == 0x0E) p.m_bItalic = true;
        else p.m_colour = static_cast<Cea608Colour>((b2 & 0x0E) >> 1);
      } else {
        p.m_kind = Cea608PairKind::Special;
        p.m_ch1 = Cea608SpecialChar(b2);
      }
      return p;
    case 2:
    case 3:
      if (b2 <= 0x3F) {
        p.m_kind = Cea608PairKind::Extended;
        p.m_ch1 = Cea608ExtendedChar(static_cast<uint8_t>(0x10 | g), b2);
      }
      return p;
    case 4:
    case 5:
      if (b2 <= 0x2F) {
        p.m_kind = Cea608PairKind::Command;
        // Groups 4 and 5 carry the same commands; 5 is the form Cea608CommandPair builds for field
        // 2.
        p.m_bField2Code = (g == 5);
        p.m_cmd = kCommands[b2 - 0x20].cmd;
      }
      return p;
    case 7:
      // The second bytes of this group have gaps (0x21 to 0x23, 0x2D to 0x2F), so they are looked
      // up; a byte in a gap stays Invalid.
      for (const CmdEntry& e : kCommands) {
        if (e.group == 0x17 && e.b2 == b2) {
          p.m_kind = Cea608PairKind::Command;
          p.m_cmd = e.cmd;
        }
      }
      return p;
    default:
      return p;
  }
}

// Gives bytes without parity, and 0, 0 for a command not in the table. EOC on data channel 1 of
// field 2 is 0x14 with 0x08 and 0x01 added: 0x1D 0x2F.
void Cea608CommandPair(Cea608Cmd cmd, int nDataChannel, int nField, uint8_t& b1, uint8_t& b2) {
  b1 = b2 = 0;
  for (const CmdEntry& e : kCommands) {
    if (e.cmd != cmd) continue;
    b1 = e.group;
    if (nDataChannel) b1 |= 0x08;
    // Only the miscellaneous group has a field 2 form; adding the bit to 0x17 codes would be
    // wrong, as their low bits are already set.
    if (e.group == 0x14 && nField) b1 |= 0x01;
    b2 = e.b2;
    return;
  }
}

const char* Cea608CommandName(Cea608Cmd cmd) {
  for (const CmdEntry& e : kCommands)
    if (e.cmd == cmd) return e.name;
  return "";
}

// Matches the exact upper-case name without braces; None when there is no match.
Cea608Cmd Cea608CommandFromName(const std::string& name) {
  for (const CmdEntry& e : kCommands)
    if (name == e.name) return e.cmd;
  return Cea608Cmd::None;
}

// A row outside 1 to 15 gets 0x14, the byte of rows 14 and 15.
uint8_t Cea608PreambleFirstByte(int nRow) { return (nRow >= 1 && nRow <= 15) ? kRowFirstByte[nRow] : 0x14; }

// Row 11 has a first byte to itself, which shifts the pairing after it: up to 11 the even rows set
// the bit, from 12 the odd ones do. It must agree with kPreambleRow.
bool Cea608PreambleRowBit(int nRow) { return nRow <= 11 ? (nRow % 2) == 0 : (nRow % 2) == 1; }

std::string Cea608Disassemble(uint8_t b1, uint8_t b2) {
  b1 &= 0x7F;
  b2 &= 0x7F;
  Cea608Pair p = Cea608Classify(b1, b2);
  char buf[16];
  std::string out;
  switch (p.m_kind) {
    case Cea608PairKind::Null:
      return "{NUL}";
    case Cea608PairKind::Chars:
      if (p.m_ch1) AppendUtf8(out, p.m_ch1);
      if (p.m_ch2) AppendUtf8(out, p.m_ch2);
      return out;
    case Cea608PairKind::Command:
      return std::string("{") + Cea608CommandName(p.m_cmd) + "}";
    case Cea608PairKind::Preamble:
      // Row and indent take two digits each: 0x15 0x57 reads {0512U}, row 5, column 12,
      // underlined.
      if (p.m_nIndent >= 0) std::snprintf(buf, sizeof buf, "{%02d%02d%s}", p.m_nRow, p.m_nIndent, p.m_bUnderline ? "U" : "");
      else
        std::snprintf(buf, sizeof buf, "{%02d%s%s}", p.m_nRow, p.m_bItalic ? "ITA" : kColourNames[int(p.m_colour)],
                      p.m_bUnderline ? "U" : "");
      return buf;
    case Cea608PairKind::MidRow:
      return std::string("{") + (p.m_bItalic ? "ITA" : kColourNames[int(p.m_colour)]) + (p.m_bUnderline ? "U}" : "}");
    case Cea608PairKind::Background:
      return std::string("{") + kBackgroundNames[int(p.m_colour)] + (p.m_bSemiTransparent ? "S}" : "}");
    case Cea608PairKind::Special:
    case Cea608PairKind::Extended:
      // Named, because the U+00A0 it maps to would look like an ordinary space between the braces.
      if (b2 == 0x39 && p.m_kind == Cea608PairKind::Special) return "{TSP}";
      out.push_back('{');
      AppendUtf8(out, p.m_ch1);
      out.push_back('}');
      return out;
    default:
      // XDS and invalid pairs are shown as hex with parity removed, such as {x0103}.
      std::snprintf(buf, sizeof buf, "{x%02X%02X}", b1, b2);
      return buf;
  }
}

std::string Cea608DisassembleBytes(const uint8_t* p, size_t n) {
  std::string out;
  size_t i = 0;
  // Comparing i + 1 with n, instead of i with n - 1, keeps the unsigned count from wrapping when n
  // is 0. An odd last byte is left for the step below.
  for (; i + 1 < n; i += 2) out += Cea608Disassemble(p[i], p[i + 1]);
  if (i < n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "{x%02X}", p[i] & 0x7F);
    out += buf;
  }
  return out;
}

float Cea608RowToVertPosition(int nRow) { return CQuilloDoc::RowToVertPosition(nRow); }
