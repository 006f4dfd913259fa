// Cavena STU messages: build and read.
#include "live/CavenaMessages.h"

namespace {

// Appends the high byte first. Only the low 16 bits of n are kept, so callers must hold counts
// within 65535.
void Put16(std::vector<uint8_t>& v, size_t n) {
  v.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
  v.push_back(static_cast<uint8_t>(n & 0xFF));
}

// The count written ahead of the bytes is the length after the cut, so a reader can step over a
// shortened string correctly. Short strings are not padded.
void PutString(std::vector<uint8_t>& v, const std::string& s) {
  const size_t n = s.size() < 16 ? s.size() : 16;
  Put16(v, n);
  for (size_t i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(s[i]));
}

// The count here is a single byte, hence the cut at 255.
void PutLanguage(std::vector<uint8_t>& v, const std::string& lang) {
  const size_t n = lang.size() < 255 ? lang.size() : 255;
  v.push_back(static_cast<uint8_t>(n));
  v.insert(v.end(), lang.begin(), lang.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

std::vector<uint8_t> BuildCavenaMessage(uint8_t nSequence, uint16_t nCode, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> m;
  // The length field does not count its own two bytes. A status body of 2 bytes gives 13 - 2 + 2 =
  // 13, in a message of 15 bytes.
  const size_t rest = kCavenaHeaderSize - 2 + body.size();
  m.reserve(rest + 2);
  m.push_back(static_cast<uint8_t>(rest & 0xFF));
  m.push_back(static_cast<uint8_t>((rest >> 8) & 0xFF));
  m.push_back(nSequence);
  Put16(m, nCode);
  // Two length bytes, one sequence byte, two code bytes and these eight make up the 13 of
  // kCavenaHeaderSize.
  m.insert(m.end(), 8, 0);
  m.insert(m.end(), body.begin(), body.end());
  return m;
}

std::vector<uint8_t> CavenaStatusBody() { return {0, 0}; }

std::vector<uint8_t> CavenaIdentificationBody(const std::string& strProduct, const std::string& strVersion) {
  // The strings are gathered first because their total size in bytes has to precede them.
  std::vector<uint8_t> strings;
  PutString(strings, strProduct);
  PutString(strings, strVersion);
  PutString(strings, strProduct);
  std::vector<uint8_t> b;
  Put16(b, strings.size());
  b.insert(b.end(), strings.begin(), strings.end());
  return b;
}

std::vector<uint8_t> CavenaSubtitleControlBody(uint8_t nPriority, uint8_t nSetting, const std::string& strLanguage,
                                               uint8_t nSubtitleType) {
  std::vector<uint8_t> rest = {2, nPriority, nSetting, 2};
  PutLanguage(rest, strLanguage);
  rest.push_back(nSubtitleType);
  std::vector<uint8_t> b;
  Put16(b, rest.size());
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

std::vector<uint8_t> CavenaSubtitleBody(uint16_t nSubtitleNumber, const std::string& strLanguage,
                                        const std::vector<CavenaLine>& lines, uint8_t nSubtitleType) {
  // After the second count: number, 2, language, empty flag, lines, type.
  std::vector<uint8_t> inner;
  Put16(inner, nSubtitleNumber);
  inner.push_back(2);
  PutLanguage(inner, strLanguage);
  // With no lines the flag is 1, and both the line count and the line records are left out.
  inner.push_back(lines.empty() ? 1 : 0);
  if (!lines.empty()) {
    inner.push_back(static_cast<uint8_t>(lines.size()));
    for (const CavenaLine& l : lines) {
      inner.push_back(1);
      // The size covers what follows it in the record: 2 for the character count, 2 per character,
      // 8 fixed bytes and 2 for the vertical position. Five characters give 22.
      Put16(inner, 12 + 2 * l.text.size());
      Put16(inner, l.text.size());
      for (char16_t c : l.text) {
        inner.push_back(static_cast<uint8_t>(c & 0xFF));
        inner.push_back(static_cast<uint8_t>(c >> 8));
      }
      for (uint8_t x : {uint8_t{0}, uint8_t{2}, l.nPlacement, l.nPlacement, uint8_t{0}, uint8_t{4}, uint8_t{2},
                        uint8_t{0x40}})
        inner.push_back(x);
      Put16(inner, l.nVerticalPosition);
    }
  }
  inner.push_back(nSubtitleType);
  std::vector<uint8_t> b;
  Put16(b, inner.size() + 3);   // T1: the 1, the second count and what follows it
  b.push_back(1);
  Put16(b, inner.size());
  b.insert(b.end(), inner.begin(), inner.end());
  return b;
}

std::vector<std::u16string> CavenaCaptionLines(const std::vector<uint16_t>& codes) {
  std::vector<std::u16string> lines(1);
  bool kept = false;
  for (uint16_t c : codes) {
    if (c == 0x0A) continue;
    // There is no continue here: the CR falls through and is stored as the first character of the
    // line it opens.
    if (c == 0x0D) lines.emplace_back();
    // The fifth line already exists at this point, still empty, and the resize after the loop
    // removes it.
    if (lines.size() > 4) break;
    char16_t u = static_cast<char16_t>(c);
    if (c == 0x7E || c == 0x7F || c == 0xAC || c == 0xB6) u = u' ';
    else if (c == 0xA7) u = u'\u266A';
    lines.back().push_back(u);
    kept = true;
  }
  if (lines.size() > 4) lines.resize(4);
  if (!kept) lines.clear();
  return lines;
}

std::vector<CavenaLine> PlaceCavenaLines(const std::vector<std::u16string>& lines, bool bLive, int nRow, int nIndent) {
  std::vector<CavenaLine> out;
  const int n = static_cast<int>(lines.size());
  int row = nRow < 1 || nRow > 15 ? 15 : nRow;
  // Three lines asked for at row 15 start at 16 - 3 = 13, which gives positions 452, 482 and 512.
  if (row + n > 16) row = 16 - n;
  for (int i = 0; i < n; ++i) {
    CavenaLine l;
    if (bLive) {
      l.text.assign(static_cast<size_t>(nIndent > 0 ? nIndent : 0), u' ');
      l.text += lines[static_cast<size_t>(i)];
      l.nVerticalPosition = static_cast<uint16_t>(62 + 30 * (row + i));
      l.nPlacement = 1;
    } else {
      l.text = lines[static_cast<size_t>(i)];
      l.nVerticalPosition = static_cast<uint16_t>(422 + 30 * i);
      l.nPlacement = 0;
    }
    out.push_back(std::move(l));
  }
  return out;
}

void CCavenaReplyReader::Reset() {
  m_bytes.clear();
  m_nTotal = 0;
  m_state = State::kMore;
  m_nCode = 0;
  m_nStatus = -1;
}

// Once a reply is done or bad, further bytes are ignored until Reset is called, so Reset must come
// before each new reply.
CCavenaReplyReader::State CCavenaReplyReader::Feed(uint8_t b) {
  if (m_state != State::kMore) return m_state;
  m_bytes.push_back(b);
  if (m_bytes.size() == 2) {
    m_nTotal = static_cast<size_t>(m_bytes[0] | (m_bytes[1] << 8)) + 2;
    // A reply shorter than its header cannot be read; one longer than any message is refused at once.
    if (m_nTotal < kCavenaHeaderSize || m_nTotal >= kCavenaMaxMessage) return m_state = State::kBad;
  }
  // The total stays 0 until both length bytes are in, so the first test keeps a single byte from
  // counting as a whole reply.
  if (m_bytes.size() < 2 || m_bytes.size() < m_nTotal) return m_state;
  m_nCode = static_cast<uint16_t>((m_bytes[3] << 8) | m_bytes[4]);
  // A reply may end right after its header. The body length and the status byte are therefore read
  // only when the reply is long enough to hold them.
  const size_t bodyLength = m_bytes.size() >= 15 ? static_cast<size_t>((m_bytes[13] << 8) | m_bytes[14]) : 0;
  if (m_nCode == kCavenaSubtitleControlReply && bodyLength != 0 && m_bytes.size() >= 16) m_nStatus = m_bytes[15];
  return m_state = State::kDone;
}
