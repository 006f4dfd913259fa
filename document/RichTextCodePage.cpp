// Code pages of RTF text.
#include "document/RichTextCodePage.h"

namespace {

// Windows-1252 0x80..0x9F; 0 where the code page has no character (read as the unit of the same value).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

int RtfCodePageOfCharset(int charset, int ansiCodePage) {
  switch (charset) {
    case 0: case 1: return ansiCodePage;
    case 2: return 42;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return ansiCodePage;
  }
}

char16_t RtfDecodeByte(int codePage, uint8_t b) {
  if (b < 0x80 || codePage == 42) return b;
  if (b < 0xA0) {
    char16_t u = kCp1252High[b - 0x80];
    return u ? u : b;
  }
  return b;
}

bool RtfEncodeCp1252(char16_t u, uint8_t& b) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
    b = static_cast<uint8_t>(u);
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == u && u != 0) {
      b = static_cast<uint8_t>(0x80 + i);
      return true;
    }
  }
  // Units 0x80..0x9F that 1252 leaves undefined read back as themselves.
  if (u >= 0x80 && u < 0xA0 && kCp1252High[u - 0x80] == 0) {
    b = static_cast<uint8_t>(u);
    return true;
  }
  return false;
}

std::u16string RichTextUtf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (c >= 0xF5) len = 0;
    uint32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len > 0 && i + len <= n;
    for (int k = 1; ok && k < len; ++k) {
      uint8_t d = static_cast<uint8_t>(s[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
      ok = false;
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}
