// Test notation compiler for CEA-608 byte streams.
#include "tests/codec/Cea608Notation.h"

#include <stdexcept>

#include "codec/Cea608Codes.h"

namespace {

// Compiles a readable caption notation into CEA-608 byte pairs. Compile walks the text, handing
// each braced token to Token and each other character to Char. Both end up in Basic, which pairs
// printable characters, or Control, which writes whole pairs, except for padding and raw hex,
// which Token writes itself. The shared state is pending, a basic character still waiting for its
// partner, so whatever else writes output flushes it first to keep the order. Bad notation throws
// std::invalid_argument.
const char* const kColours[] = {"WHI", "GRE", "BLU", "CYA", "RED", "YEL", "MAG", "ITA"};
const char* const kBackgrounds[] = {"BWH", "BGR", "BBL", "BCY", "BRE", "BYE", "BMA", "BBK"};

// Advances i past the character it returns. The lead byte gives the count of continuation bytes,
// each adding six bits: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
char32_t NextUtf8(const std::string& s, size_t& i) {
  unsigned char c = s[i++];
  if (c < 0x80) return c;
  int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  char32_t v = c & (0x3F >> n);
  while (n-- && i < s.size()) v = (v << 6) | (s[i++] & 0x3F);
  return v;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::invalid_argument("bad hex digit");
}

struct Builder {
  std::vector<uint8_t> out;
  // Holds -1 when no character waits; zero or above is the first byte of an unfinished pair.
  int pending = -1;
  bool doubled = false;
  int dataChannel = 0, field = 0;

  // A lone character is completed with a zero byte, so "HEY" becomes HE and Y,0 and the next
  // control starts on a pair boundary.
  void Flush() {
    if (pending >= 0) {
      out.push_back(static_cast<uint8_t>(pending));
      out.push_back(0);
      pending = -1;
    }
  }
  void Basic(uint8_t b) {
    if (pending < 0) {
      pending = b;
    } else {
      out.push_back(static_cast<uint8_t>(pending));
      out.push_back(b);
      pending = -1;
    }
  }
  void Control(uint8_t b1, uint8_t b2) {
    Flush();
    // Bit 3 selects the second data channel, turning 0x14 into 0x1C.
    if (b1 >= 0x10 && b1 <= 0x1F && dataChannel) b1 |= 0x08;
    // The whole pair is repeated, not each byte, and this includes special and extended
    // characters.
    for (int k = 0; k < (doubled ? 2 : 1); ++k) {
      out.push_back(b1);
      out.push_back(b2);
    }
  }
  void Char(char32_t c) {
    Cea608CharCode code = Cea608FindChar(static_cast<char16_t>(c));
    switch (code.m_set) {
      case Cea608CharCode::Basic: Basic(code.m_b1); break;
      case Cea608CharCode::Special:
      case Cea608CharCode::Extended: Control(code.m_b1, code.m_b2); break;
      default: throw std::invalid_argument("character not in the 608 sets");
    }
  }
  void Token(const std::string& t) {
    if (t == "NUL") { Flush(); out.push_back(0); out.push_back(0); return; }
    // Writes half a pair, so it shifts the pairing of whatever follows by one byte.
    if (t == "PAD") { Flush(); out.push_back(0); return; }
    if (t == "TSP") { Control(0x11, 0x39); return; }
    if (!t.empty() && t[0] == 'x') {
      // Raw bytes skip the channel bit and the doubling: {x9420} writes 0x94, 0x20 once.
      Flush();
      for (size_t i = 1; i + 1 < t.size() + 1 && i < t.size(); i += 2) out.push_back(static_cast<uint8_t>(Hex(t[i]) * 16 + Hex(t[i + 1])));
      return;
    }
    Cea608Cmd cmd = Cea608CommandFromName(t);
    if (cmd != Cea608Cmd::None) {
      uint8_t b1, b2;
      Cea608CommandPair(cmd, 0, field, b1, b2);
      Control(b1, b2);
      return;
    }
    // The length test keeps the plain colour {BLU} from losing its last letter as an underline
    // mark.
    bool u = t.size() > 3 && t.back() == 'U';
    std::string base = u ? t.substr(0, t.size() - 1) : t;
    bool s = t.size() == 4 && t[0] == 'B' && t.back() == 'S';
    for (int i = 0; i < 8; ++i) {
      // Bit 0 is the underline: {GREU} gives 0x20 + 2 + 1 = 0x23.
      if (base == kColours[i]) { Control(0x11, static_cast<uint8_t>(0x20 + i * 2 + (u ? 1 : 0))); return; }
      if (t == kBackgrounds[i] || (s && t.substr(0, 3) == kBackgrounds[i])) {
        Control(0x10, static_cast<uint8_t>(0x20 + i * 2 + (s ? 1 : 0)));
        return;
      }
    }
    if (base.size() >= 4 && isdigit(static_cast<unsigned char>(base[0])) && isdigit(static_cast<unsigned char>(base[1]))) {
      int row = (base[0] - '0') * 10 + (base[1] - '0');
      std::string rest = base.substr(2);
      uint8_t b2;
      if (isdigit(static_cast<unsigned char>(rest[0]))) {
        int indent = std::stoi(rest);
        // Indents go in steps of four, leaving bit 0 free for the underline: {0108} gives 0x54.
        b2 = static_cast<uint8_t>(0x50 + indent / 2);
      } else {
        int i = 0;
        while (i < 8 && rest != kColours[i]) ++i;
        if (i == 8) throw std::invalid_argument("bad preamble " + t);
        b2 = static_cast<uint8_t>(0x40 + i * 2);
      }
      b2 = static_cast<uint8_t>(b2 + (u ? 1 : 0) + (Cea608PreambleRowBit(row) ? 0x20 : 0));
      Control(Cea608PreambleFirstByte(row), b2);
      return;
    }
    // One character in braces: a special or extended character.
    size_t i = 0;
    // An empty token ends up at the throw, since i moves past its size.
    char32_t c = NextUtf8(t, i);
    if (i == t.size()) { Char(c); return; }
    throw std::invalid_argument("unknown token {" + t + "}");
  }
};

std::vector<uint8_t> Compile(const std::string& text, int nChannel, bool bDoubled) {
  Builder b;
  b.doubled = bDoubled;
  // Bit 0 of the channel picks the data channel and bit 1 the field, so 2 means field 1, data
  // channel 0.
  b.dataChannel = nChannel & 1;
  b.field = (nChannel & 3) >= 2 ? 1 : 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '{') {
      size_t e = text.find('}', i);
      if (e == std::string::npos) throw std::invalid_argument("unclosed {");
      b.Token(text.substr(i + 1, e - i - 1));
      i = e + 1;
      continue;
    }
    b.Char(NextUtf8(text, i));
  }
  b.Flush();
  return b.out;
}

}  // namespace

std::vector<uint8_t> Compile608(const std::string& text, int nChannel) { return Compile(text, nChannel, false); }
std::vector<uint8_t> Compile608Doubled(const std::string& text, int nChannel) { return Compile(text, nChannel, true); }
