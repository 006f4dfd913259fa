// Bounded, lenient XML reading and one-pass reference decoding for the XML caption formats.
#include "formats/common/XmlTree.h"

#include <algorithm>
#include <cstring>

#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

// Parsing: no reference decoding, no DTD (a DOCTYPE is skipped unread), white-space text kept, line ends
// normalised to LF. Attribute values keep their white space as written.
constexpr unsigned kParseFlags = pugi::parse_ws_pcdata | pugi::parse_eol | pugi::parse_cdata;

// Names are compared whole and with their case, so "dagger" and "Dagger" give different
// characters. One char16_t is enough because each entry lies below U+10000.
struct NamedChar {
  const char* pszName;
  char16_t ch;
};

// The HTML names of the characters of Windows-1252 positions 0x80 to 0x9F.
constexpr NamedChar kCp1252Names[] = {
    {"euro", 0x20AC},  {"sbquo", 0x201A},  {"fnof", 0x0192},   {"bdquo", 0x201E}, {"hellip", 0x2026},
    {"dagger", 0x2020}, {"Dagger", 0x2021}, {"ddagger", 0x2021}, {"circ", 0x02C6},  {"permil", 0x2030},
    {"Scaron", 0x0160}, {"lsaquo", 0x2039}, {"OElig", 0x0152},  {"Zcaron", 0x017D}, {"lsquo", 0x2018},
    {"rsquo", 0x2019},  {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bull", 0x2022},   {"bullet", 0x2022},
    {"ndash", 0x2013},  {"mdash", 0x2014},  {"tilde", 0x02DC},  {"trade", 0x2122},  {"scaron", 0x0161},
    {"rsaquo", 0x203A}, {"oelig", 0x0153},  {"zcaron", 0x017E}, {"Yuml", 0x0178},
};

constexpr NamedChar kXmlNames[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};

// The reference starting at raw[pos] ('&'): its code point and length, or FALSE.
bool ReadReference(std::string_view raw, size_t pos, bool bCp1252, uint32_t& cp, size_t& len) {
  // A reference is at most 12 characters long ("&#x0010FFFF;" and the longest names fit).
  const size_t limit = std::min(raw.size(), pos + 16);
  // The scan also stops at '&' and '<', so a stray ampersand does not swallow what follows: in "A
  // & B &lt;" the first '&' fails at the second, which is then read as a reference of its own.
  size_t semi = pos + 1;
  while (semi < limit && raw[semi] != ';' && raw[semi] != '&' && raw[semi] != '<') ++semi;
  if (semi >= limit || raw[semi] != ';') return false;
  std::string_view body = raw.substr(pos + 1, semi - pos - 1);
  // The length counts '&' and ';' too: "&#65;" has the body "#65" and length 5.
  len = semi - pos + 1;
  if (body.size() >= 2 && body[0] == '#') {
    uint64_t v = 0;
    const bool bHex = body[1] == 'x' || body[1] == 'X';
    size_t i = bHex ? 2 : 1;
    // "&#x;" has a prefix but no digits, so it is not a reference and stays in the text.
    if (i >= body.size()) return false;
    for (; i < body.size(); ++i) {
      const char c = body[i];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (bHex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (bHex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return false;
      v = v * (bHex ? 16 : 10) + static_cast<uint64_t>(d);
      if (v > 0x10FFFF) v = 0x110000;  // stays out of range, never overflows
    }
    // Zero, surrogate and out-of-range values still return TRUE. The caller then skips the whole
    // reference and drops it; FALSE would leave its characters in the text.
    cp = static_cast<uint32_t>(v);
    return true;
  }
  for (const NamedChar& n : kXmlNames)
    if (body == n.pszName) {
      cp = n.ch;
      return true;
    }
  if (bCp1252)
    for (const NamedChar& n : kCp1252Names)
      if (body == n.pszName) {
        cp = n.ch;
        return true;
      }
  return false;
}

// The loop shared by both public decoders, which differ only in how `emit` appends a code point.
// What is emitted is not scanned again, and each turn moves `pos` forward, so decoding ends after
// one pass.
template <typename Emit>
void DecodeInto(std::string_view raw, bool bCp1252Names, Emit emit) {
  size_t pos = 0;
  while (pos < raw.size()) {
    if (raw[pos] == '&') {
      uint32_t cp = 0;
      size_t len = 0;
      if (ReadReference(raw, pos, bCp1252Names, cp, len)) {
        pos += len;
        // `pos` is already past the reference, so "a&#0;b" gives "ab". Surrogate values are
        // dropped as well, since half a pair is no character by itself.
        if (cp != 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) emit(cp);
        continue;
      }
      // Only the '&' is emitted here; the rest is then read as ordinary text, so "&foo;" comes out
      // unchanged.
      emit('&');
      ++pos;
      continue;
    }
    emit(DecodeUtf8OrByte(raw, pos));
  }
}

}  // namespace

// `pos` must be inside `s`, as the first byte is read unchecked. The lead byte gives the number of
// continuation bytes, the top bits of the value and the lowest value that length may encode. For
// C3 A9 that is one more byte and 3, then (3 << 6) | 0x29 = 0xE9.
uint32_t DecodeUtf8OrByte(std::string_view s, size_t& pos) {
  const uint8_t b0 = static_cast<uint8_t>(s[pos]);
  int nMore = 0;
  uint32_t cp = 0, lowest = 0;
  if (b0 >= 0xC0 && b0 <= 0xDF) nMore = 1, cp = b0 & 0x1F, lowest = 0x80;
  else if (b0 >= 0xE0 && b0 <= 0xEF) nMore = 2, cp = b0 & 0x0F, lowest = 0x800;
  else if (b0 >= 0xF0 && b0 <= 0xF7) nMore = 3, cp = b0 & 0x07, lowest = 0x10000;
  // `pos + nMore` is the index of the last byte needed, so a value equal to the size already means
  // the sequence is cut short.
  if (nMore == 0 || pos + static_cast<size_t>(nMore) >= s.size()) {
    // A byte below 0x80, a byte that leads nothing, or a lead byte without room for its continuation bytes.
    ++pos;
    return b0;
  }
  for (int k = 1; k <= nMore; ++k) {
    const uint8_t b = static_cast<uint8_t>(s[pos + k]);
    if ((b & 0xC0) != 0x80) {
      // Moves past the lead byte only, so that the byte that broke the sequence is decoded by
      // itself: C3 41 gives U+00C3, then "A".
      ++pos;
      return b0;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // `lowest` rejects overlong forms: C0 80 would decode to 0, below 0x80, so C0 is returned as its
  // own value instead.
  if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return b0;
  }
  pos += static_cast<size_t>(nMore) + 1;
  return cp;
}

std::u16string DecodeXmlText(std::string_view raw, bool bCp1252Names) {
  std::u16string out;
  out.reserve(raw.size());
  DecodeInto(raw, bCp1252Names, [&](uint32_t cp) { AppendUtf16(out, static_cast<char32_t>(cp)); });
  return out;
}

std::string DecodeXmlTextUtf8(std::string_view raw, bool bCp1252Names) {
  std::string out;
  out.reserve(raw.size());
  DecodeInto(raw, bCp1252Names, [&](uint32_t cp) { AppendUtf8(out, static_cast<char32_t>(cp)); });
  return out;
}

std::string XmlEscapeUtf8(std::u16string_view text, bool bApos) { return XmlEscapeUtf8(Utf16ToUtf8(text), bApos); }

// Working byte by byte is sound for UTF-8, because the escaped characters are all ASCII and no
// byte of a multi-byte sequence is below 0x80.
std::string XmlEscapeUtf8(std::string_view utf8, bool bApos) {
  std::string out;
  out.reserve(utf8.size() + 8);
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'':
        if (bApos) out += "&apos;";
        else out += c;
        break;
      default:
        // Control characters other than TAB, LF and CR cannot stand in an XML document.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        out += c;
    }
  }
  return out;
}

std::string_view XmlLocalName(const char* pszName) {
  std::string_view name(pszName ? pszName : "");
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool XmlIsElement(const pugi::xml_node& node, std::string_view localName) {
  // The type is tested first because declarations and processing instructions carry names too.
  return node.type() == pugi::node_element && XmlLocalName(node.name()) == localName;
}

// An exact prefix match wins at once; otherwise the first attribute with the local name is
// returned. With tts:color before color, an empty prefix finds color, while "ttp" falls back to
// tts:color.
pugi::xml_attribute XmlAttr(const pugi::xml_node& node, std::string_view localName, std::string_view prefix) {
  pugi::xml_attribute any;
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    std::string_view name(a.name());
    const size_t colon = name.rfind(':');
    std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
    if (local != localName) continue;
    std::string_view pre = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
    if (pre == prefix) return a;
    if (!any) any = a;
  }
  return any;
}

// The view points into the tree's memory, so it must not be used after the tree is reloaded or
// destroyed. An absent attribute and an empty one look the same here.
std::string_view XmlRawAttr(const pugi::xml_node& node, std::string_view localName, std::string_view prefix) {
  pugi::xml_attribute a = XmlAttr(node, localName, prefix);
  return a ? std::string_view(a.value()) : std::string_view();
}

CXmlTree::LoadStatus CXmlTree::Load(std::string_view bytes, IReporter* pLog, std::string_view what) {
  m_doc.reset();
  m_bDamaged = false;
  m_nErrorOffset = 0;
  m_strError.clear();
  m_nBomSkip = 0;
  if (bytes.size() > kMaxBytes) {
    m_strError = "the XML file of " + std::to_string(bytes.size()) + " bytes is larger than " +
                 std::to_string(kMaxBytes) + " bytes (" + std::to_string(kMaxBytes >> 20) + " MiB), the most it may be";
    if (pLog) pLog->Log(std::string(what) + " " + m_strError + ": not read");
    m_bytes.clear();
    return LoadStatus::TooLarge;
  }
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0) m_nBomSkip = 3;
  // The parser gets the bytes after the mark, so its offsets index m_bytes directly; IsClosed
  // depends on this.
  m_bytes.assign(bytes.substr(m_nBomSkip));
  pugi::xml_parse_result r =
      m_doc.load_buffer(m_bytes.data(), m_bytes.size(), kParseFlags, pugi::encoding_utf8);
  // Input without a root element, such as an empty file, counts as Ok. The caller notices it only
  // by finding no element.
  if (!r && r.status != pugi::status_no_document_element) {
    m_bDamaged = true;
    // Adds the mark back so that the offset fits the file: parser offset 10 is reported as byte 13
    // when a mark was skipped.
    m_nErrorOffset = static_cast<size_t>(r.offset) + m_nBomSkip;
    m_strError = r.description();
    if (pLog)
      pLog->Log(std::string(what) + " XML error at byte " + std::to_string(m_nErrorOffset) + ": " +
                r.description());
    return LoadStatus::Damaged;
  }
  return LoadStatus::Ok;
}

pugi::xml_node CXmlTree::FindFirst(std::string_view localName) const {
  return m_doc.find_node([&](const pugi::xml_node& n) { return XmlIsElement(n, localName); });
}

// pugixml keeps an element whose end tag is absent, so the tree alone cannot tell. The raw bytes
// between the element's last descendant and the fault are searched for the end tag; starting at
// that descendant passes over end tags of earlier nested elements with the same name.
bool CXmlTree::IsClosed(const pugi::xml_node& element) const {
  if (!m_bDamaged) return true;
  // The element is closed when its end tag stands in the input after its last descendant began.
  pugi::xml_node last = element;
  while (last.last_child()) last = last.last_child();
  const ptrdiff_t from = last.offset_debug();
  if (from < 0) return false;
  std::string_view rest(m_bytes);
  if (static_cast<size_t>(from) >= rest.size()) return false;
  rest = rest.substr(static_cast<size_t>(from));
  const size_t fault = m_nErrorOffset > m_nBomSkip ? m_nErrorOffset - m_nBomSkip : 0;
  if (fault <= static_cast<size_t>(from)) return false;
  // Cut at the fault, since an end tag beyond it was not reached by the parser.
  rest = rest.substr(0, fault - static_cast<size_t>(from));
  std::string endTag = std::string("</") + element.name();
  size_t at = rest.find(endTag);
  while (at != std::string_view::npos) {
    const size_t after = at + endTag.size();
    // The name must end here: "</p" also begins "</pre>", in which case the search goes on.
    if (after >= rest.size() || rest[after] == '>' || rest[after] == ' ' || rest[after] == '\t' ||
        rest[after] == '\n' || rest[after] == '\r')
      return true;
    at = rest.find(endTag, after);
  }
  return false;
}

namespace {

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// The colon is included so that a qualified name is read in one piece. Bytes above 0x7F fail,
// which makes a non-ASCII name a fault.
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

}  // namespace

// Keeps a view, not a copy: the bytes must outlive the stream and the views it returns, and the
// names in m_open point into them too.
CXmlStream::CXmlStream(std::string_view bytes) : m_s(bytes) {
  if (m_s.size() >= 3 && std::memcmp(m_s.data(), "\xEF\xBB\xBF", 3) == 0) m_s.remove_prefix(3);
}

bool CXmlStream::ReadName(size_t& pos, std::string_view& name) const {
  const size_t start = pos;
  if (pos >= m_s.size() || !IsNameStart(m_s[pos])) return false;
  while (pos < m_s.size() && IsNameChar(m_s[pos])) ++pos;
  name = m_s.substr(start, pos - start);
  return true;
}

// Gives one token per call and loops only over what yields none: comments, the declaration and
// white space outside the root. A fault is final, as later calls return it again.
CXmlStream::Token CXmlStream::Next() {
  m_bEmpty = false;
  if (m_token == Token::Fault) return Token::Fault;
  // The empty element stays in m_open until this call, so depth behaves as for a written pair: a
  // root "<a/>" gives StartTag at depth 1, then EndTag at depth 0.
  if (m_bPendingEnd) {
    m_bPendingEnd = false;
    m_name = m_open.back();
    m_open.pop_back();
    m_nBegin = m_nEnd = m_nPos;
    return m_token = Token::EndTag;
  }
  for (;;) {
    m_nBegin = m_nPos;
    // The input may end only after a root was seen and closed, so empty and truncated documents
    // are faults.
    if (m_nPos >= m_s.size()) return m_open.empty() && m_bRootSeen ? m_token = Token::End : Fault();
    if (m_s[m_nPos] != '<') {
      size_t end = m_s.find('<', m_nPos);
      if (end == std::string_view::npos) end = m_s.size();
      const std::string_view text = m_s.substr(m_nPos, end - m_nPos);
      if (std::memchr(text.data(), 0, text.size())) return Fault();
      m_nPos = m_nEnd = end;
      if (!m_open.empty()) return m_token = Token::Text;
      for (char c : text)
        if (!IsXmlSpace(c)) return Fault();
      continue;
    }
    const std::string_view rest = m_s.substr(m_nPos);
    if (rest.substr(0, 4) == "<!--") {
      // Searching from 4 keeps "<!-->" from closing itself with its own dashes.
      const size_t end = rest.find("-->", 4);
      if (end == std::string_view::npos) return Fault();
      const std::string_view body = rest.substr(4, end - 4);
      if (body.find("--") != std::string_view::npos || (!body.empty() && body.back() == '-') ||
          std::memchr(body.data(), 0, body.size()))
        return Fault();
      m_nPos += end + 3;
      continue;
    }
    if (rest.substr(0, 9) == "<![CDATA[") {
      if (m_open.empty()) return Fault();
      const size_t end = rest.find("]]>", 9);
      if (end == std::string_view::npos || std::memchr(rest.data() + 9, 0, end - 9)) return Fault();
      // Raw() is to be the content alone: for "<![CDATA[a]]>" it covers only the byte at 9, while
      // the position moves on by 13.
      m_nBegin = m_nPos + 9;
      m_nEnd = m_nPos + end;
      m_nPos += end + 3;
      return m_token = Token::Text;
    }
    // The white space test on the sixth byte keeps "<?xml-stylesheet" from passing as the
    // declaration.
    if (rest.substr(0, 2) == "<?") {
      // Only the declaration, and only at the start.
      if (m_nPos != 0 || rest.size() < 6 || rest.substr(0, 5) != "<?xml" || !IsXmlSpace(rest[5])) return Fault();
      const size_t end = rest.find("?>");
      if (end == std::string_view::npos || rest.substr(0, end).find('<', 1) != std::string_view::npos ||
          std::memchr(rest.data(), 0, end))
        return Fault();
      m_nPos += end + 2;
      continue;
    }
    if (rest.substr(0, 2) == "</") {
      size_t pos = m_nPos + 2;
      std::string_view name;
      if (!ReadName(pos, name)) return Fault();
      while (pos < m_s.size() && IsXmlSpace(m_s[pos])) ++pos;
      // The end tag must repeat the innermost open name as written, prefix included; crossed tags
      // are faults.
      if (pos >= m_s.size() || m_s[pos] != '>' || m_open.empty() || m_open.back() != name) return Fault();
      m_open.pop_back();
      m_name = name;
      m_nPos = m_nEnd = pos + 1;
      return m_token = Token::EndTag;
    }
    // A start tag; a second root element is not taken.
    if (m_bRootSeen && m_open.empty()) return Fault();
    size_t pos = m_nPos + 1;
    std::string_view name;
    // A DOCTYPE ends here as a fault, since '!' cannot start a name.
    if (!ReadName(pos, name)) return Fault();
    for (;;) {
      const size_t before = pos;
      while (pos < m_s.size() && IsXmlSpace(m_s[pos])) ++pos;
      if (pos >= m_s.size()) return Fault();
      if (m_s[pos] == '>') {
        ++pos;
        break;
      }
      if (m_s[pos] == '/') {
        if (pos + 1 >= m_s.size() || m_s[pos + 1] != '>') return Fault();
        pos += 2;
        m_bEmpty = true;
        break;
      }
      std::string_view attr;
      // An unchanged position means no white space came before the attribute, so a='1'b='2' is a
      // fault.
      if (pos == before || !ReadName(pos, attr)) return Fault();
      while (pos < m_s.size() && IsXmlSpace(m_s[pos])) ++pos;
      if (pos >= m_s.size() || m_s[pos] != '=') return Fault();
      ++pos;
      while (pos < m_s.size() && IsXmlSpace(m_s[pos])) ++pos;
      if (pos >= m_s.size() || (m_s[pos] != '"' && m_s[pos] != '\'')) return Fault();
      // Only the quote that opened the value closes it, so the other quote and '>' may stand
      // inside.
      const size_t close = m_s.find(m_s[pos], pos + 1);
      if (close == std::string_view::npos) return Fault();
      const std::string_view value = m_s.substr(pos + 1, close - pos - 1);
      if (value.find('<') != std::string_view::npos || std::memchr(value.data(), 0, value.size())) return Fault();
      pos = close + 1;
    }
    if (m_open.size() >= kMaxDepth) return Fault();
    m_open.push_back(name);
    m_bRootSeen = true;
    // The end tag of "<a/>" is left to the next call, so a caller sees the same pair of tokens as
    // for "<a></a>".
    m_bPendingEnd = m_bEmpty;
    m_name = name;
    m_nPos = m_nEnd = pos;
    return m_token = Token::StartTag;
  }
}

// `depth` already counts the element itself, so only its own end tag brings the stack below it:
// for an element at depth 2, a nested end tag leaves 2 and its own leaves 1. Afterwards the
// current token is that end tag, so a second call returns FALSE.
bool CXmlStream::SkipElement() {
  if (m_token != Token::StartTag) return false;
  const size_t begin = m_nBegin, depth = m_open.size();
  for (;;) {
    const Token t = Next();
    if (t == Token::Fault || t == Token::End) return false;
    if (t == Token::EndTag && m_open.size() < depth) break;
  }
  // Next() moved the beginning with each token; putting it back makes Raw() run from the start tag
  // through the end tag.
  m_nBegin = begin;
  return true;
}

// Must be called while the start tag is the current token, before Next() or SkipElement(), as it
// builds on Raw().
std::string CXmlStream::StartTagDocument() const {
  std::string doc(Raw());
  if (!m_bEmpty) {
    doc += "</";
    doc += m_name;
    doc += '>';
  }
  return doc;
}
