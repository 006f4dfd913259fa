// Text conversions: UTF-8, UTF-16 and the single-byte code pages of older caption and subtitle files.
#include "platform/TextEncoding.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

#include "platform/CodePageTables.inc"

// Converts between UTF-8, UTF-16 and single-byte code pages, and percent-encodes text. On the
// UTF-8 side DecodeUtf8CodePoint reads one character and moves the position, AppendUtf16 and
// AppendUtf8 write one, and the whole-string conversions loop over them. Code pages go unit by
// unit through a table of the upper 128 bytes, or through sorted reverse tables built once from
// it. Bad input does not stop a conversion: malformed UTF gives U+FFFD, and a character the page
// lacks gives the caller's replacement and is counted.
constexpr char32_t kReplacement = 0xFFFD;

const char16_t* FindHighTable(unsigned nCodePage) {
  for (const auto& e : kCodePageTables)
    if (e.nCodePage == nCodePage) return e.pHigh;
  return nullptr;
}

// Reverse look-up of one code page's upper half: (unit, byte) pairs sorted by unit.
struct ReverseTable {
  // Only the first m_nCount entries are filled and sorted; a search must stop there.
  std::array<std::pair<char16_t, uint8_t>, 128> m_entries{};
  size_t m_nCount = 0;
};

ReverseTable BuildReverse(const char16_t* pHigh, bool bC1ForUndefined) {
  ReverseTable t;
  for (unsigned i = 0; i < 128; ++i) {
    char16_t u = pHigh[i];
    // 0xFFFF marks a byte the page leaves undefined. It can map to the code point of its own
    // number (i = 1 gives U+0081 for byte 0x81), as CodePageByteToUtf16 does, so such bytes
    // survive a round trip.
    if (u == 0xFFFF) {
      if (!bC1ForUndefined) continue;
      u = static_cast<char16_t>(0x80 + i);
    }
    t.m_entries[t.m_nCount++] = {u, static_cast<uint8_t>(0x80 + i)};
  }
  // Pairs compare by unit, then byte, so if two bytes share a unit the lower byte comes first and
  // is the one found.
  std::sort(t.m_entries.begin(), t.m_entries.begin() + t.m_nCount);
  return t;
}

const ReverseTable& ReverseFor(unsigned nCodePage) {
  // One table per known page, built on first use (thread-safe static initialisation).
  static const auto tables = [] {
    std::array<ReverseTable, std::size(kCodePageTables)> a{};
    // Keeps the order of kCodePageTables, so an index found there also fits this array.
    for (size_t i = 0; i < std::size(kCodePageTables); ++i)
      a[i] = BuildReverse(kCodePageTables[i].pHigh, true);
    return a;
  }();
  for (size_t i = 0; i < std::size(kCodePageTables); ++i)
    if (kCodePageTables[i].nCodePage == nCodePage) return tables[i];
  for (size_t i = 0; i < std::size(kCodePageTables); ++i)
    if (kCodePageTables[i].nCodePage == kDefaultCodePage) return tables[i];
  return tables[0];
}

unsigned EffectiveSingleByte(unsigned nCodePage) {
  if (nCodePage == kCodePageLatin1) return nCodePage;
  // Callers use the result without a null check, so kDefaultCodePage must itself have a table.
  return FindHighTable(nCodePage) ? nCodePage : kDefaultCodePage;
}

}  // namespace

// Needs pos inside s, which is not checked here. Each call moves pos by at least one byte, also on
// bad input, so a loop over the text ends.
char32_t DecodeUtf8CodePoint(std::string_view s, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  uint8_t b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int nMore;
  char32_t cp;
  uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // 0xC0 and 0xC1 are left out because they could only start overlong forms; they end in the last
  // branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    nMore = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    nMore = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;       // no overlong forms
    else if (b0 == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    nMore = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    else if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    ++pos;  // stray continuation byte or a lead byte that is never valid
    return kReplacement;
  }
  size_t i = pos + 1;
  for (int k = 0; k < nMore; ++k, ++i) {
    if (i >= s.size()) {
      pos = i;
      return kReplacement;
    }
    uint8_t b = byte(i);
    // The narrowed range holds for the second byte only: E0 80 is refused because 80 lies below
    // A0.
    uint8_t l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
    // E2 82 41 gives one U+FFFD for the first two bytes, and the 41 is then read as "A".
    if (b < l || b > h) {
      pos = i;  // the bad byte starts the next sequence
      return kReplacement;
    }
    // Each byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, the euro sign.
    cp = (cp << 6) | (b & 0x3F);
  }
  pos = i;
  return cp;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  // Must come before the arithmetic, which would turn such values into invalid output.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits 0x200 give
    // DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

void AppendUtf8(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input, since no UTF-8 sequence gives more units than it has bytes.
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) AppendUtf16(out, DecodeUtf8CodePoint(text, pos));
  return out;
}

size_t Utf8SequenceAt(std::string_view s, size_t pos, char32_t& cp) {
  if (pos >= s.size()) return 0;
  size_t p = pos;
  cp = DecodeUtf8CodePoint(s, p);
  // U+FFFD may be real text, written EF BF BD, and then counts as 3 bytes. Coming from any other
  // bytes it means malformed input, and the answer is 0, as at the end of the text.
  if (cp == kReplacement && s.substr(pos, 3) != "\xEF\xBF\xBD") return 0;
  return p - pos;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the second unit is then skipped.
        u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else {
        u = kReplacement;
      }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      // A low half reached here had no high half before it, as a proper pair is consumed above.
      u = kReplacement;
    }
    AppendUtf8(out, u);
  }
  return out;
}

char16_t CodePageByteToUtf16(uint8_t b, unsigned nCodePage) {
  if (b < 0x80) return b;
  unsigned cp = EffectiveSingleByte(nCodePage);
  if (cp == kCodePageLatin1) return b;
  char16_t u = FindHighTable(cp)[b - 0x80];
  return u == 0xFFFF ? static_cast<char16_t>(b) : u;
}

bool Utf16ToCodePageByte(char16_t ch, unsigned nCodePage, uint8_t& b) {
  if (ch < 0x80) {
    b = static_cast<uint8_t>(ch);
    return true;
  }
  unsigned cp = EffectiveSingleByte(nCodePage);
  if (cp == kCodePageLatin1) {
    // On failure b is not written, so the caller must test the result first.
    if (ch > 0xFF) return false;
    b = static_cast<uint8_t>(ch);
    return true;
  }
  const ReverseTable& t = ReverseFor(cp);
  auto end = t.m_entries.begin() + t.m_nCount;
  // Byte 0 sorts before any real entry of the same unit, so the search lands on the first pair for
  // ch.
  auto it = std::lower_bound(t.m_entries.begin(), end, std::pair<char16_t, uint8_t>{ch, 0});
  if (it == end || it->first != ch) return false;
  b = it->second;
  return true;
}

bool IsKnownCodePage(unsigned nCodePage) {
  return nCodePage == kCodePageUtf8 || nCodePage == kCodePageLatin1 || FindHighTable(nCodePage) != nullptr;
}

std::u16string CodePageToUtf16(std::string_view text, unsigned nCodePage) {
  if (nCodePage == kCodePageUtf8) return Utf8ToUtf16(text);
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) out.push_back(CodePageByteToUtf16(static_cast<uint8_t>(c), nCodePage));
  return out;
}

std::string Utf16ToCodePage(std::u16string_view text, unsigned nCodePage, char chReplace, size_t* pnLost) {
  if (nCodePage == kCodePageUtf8) return Utf16ToUtf8(text);
  std::string out;
  out.reserve(text.size());
  size_t nLost = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t b;
    if (Utf16ToCodePageByte(text[i], nCodePage, b)) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    // A surrogate pair is one character: one replacement for both halves.
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF)
      ++i;
    out.push_back(chReplace);
    // Counts characters rather than units: a pair the page lacks adds one.
    ++nLost;
  }
  if (pnLost) *pnLost = nLost;
  return out;
}

char16_t Cp1252ByteToUtf16(uint8_t b) { return CodePageByteToUtf16(b, 1252); }
bool Utf16ToCp1252Byte(char16_t ch, uint8_t& b) { return Utf16ToCodePageByte(ch, 1252, b); }
std::u16string Cp1252ToUtf16(std::string_view text) { return CodePageToUtf16(text, 1252); }
std::string Utf16ToCp1252(std::u16string_view text, char chReplace, size_t* pnLost) {
  return Utf16ToCodePage(text, 1252, chReplace, pnLost);
}
std::u16string Latin1ToUtf16(std::string_view text) { return CodePageToUtf16(text, kCodePageLatin1); }
std::string Utf16ToLatin1(std::u16string_view text, char chReplace, size_t* pnLost) {
  return Utf16ToCodePage(text, kCodePageLatin1, chReplace, pnLost);
}

std::u16string AsciiToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  // Goes through uint8_t because char may be signed: 0xE9 would otherwise widen to 0xFFE9. Bytes
  // from 0x80 up pass as units of the same value, which Latin1ToUtf8InPlace relies on.
  for (char c : text) out.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
  return out;
}

std::string UrlEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) {
    const uint8_t b = static_cast<uint8_t>(c);
    // Only ASCII letters and digits pass; space and all punctuation are escaped, so "a b" gives
    // "a%20b" and "-" gives "%2D".
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
  return out;
}

namespace {

// 16-bit text as bytes: units up to 0xFF as themselves, higher characters as UTF-8 (a lone surrogate as
// U+FFFD).
void AppendCharBytes(std::u16string_view text, size_t& i, std::string& out) {
  // Moves i past one unit here and past a second for a pair, which is why the callers' loops have
  // no step of their own.
  uint32_t cp = text[i++];
  if (cp <= 0xFF) {
    out.push_back(static_cast<char>(cp));
    return;
  }
  if (cp >= 0xD800 && cp <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
    cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i++] - 0xDC00);
  else if (cp >= 0xD800 && cp <= 0xDFFF)
    cp = 0xFFFD;
  AppendUtf8(out, static_cast<char32_t>(cp));
}

}  // namespace

void UrlEncode(std::u16string& text) {
  std::string bytes;
  bytes.reserve(text.size());
  // U+00E9 becomes the single byte E9 and ends as "%E9", while U+0142 becomes C5 82 and ends as
  // "%C5%82".
  for (size_t i = 0; i < text.size();) AppendCharBytes(text, i, bytes);
  text = AsciiToUtf16(UrlEncode(bytes));
}

void Latin1ToUtf8InPlace(std::u16string& text) {
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 4);
  for (size_t i = 0; i < text.size();) {
    const char16_t c = text[i];
    // These units are taken out first because AppendCharBytes would write them as single bytes.
    // U+00E9 becomes C3 A9 here.
    if (c >= 0x80 && c <= 0xFF) {
      bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
      bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      ++i;
    } else {
      AppendCharBytes(text, i, bytes);
    }
  }
  // Afterwards each unit holds one UTF-8 byte, not a character, so a second call would encode the
  // text again.
  text = AsciiToUtf16(bytes);
}

void Latin1ToUtf8InPlace(std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char ch : text) {
    const uint8_t c = static_cast<uint8_t>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      // Two bytes cover the whole range: 0x80 gives C2 80 and 0xFF gives C3 BF.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  text = std::move(out);
}
