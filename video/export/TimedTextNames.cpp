/*
 * Builds the texts that go into timed-text markup: percentages, colour names and escaped caption
 * characters. The functions are independent of each other and keep no state. AppendMarkupChar
 * handles one character per call and consumes the second unit of a surrogate pair through its
 * index, so a calling loop still adds one per call.
 */
#include "video/export/TimedTextNames.h"

#include <algorithm>
#include <cstdio>

#include "platform/TextEncoding.h"

std::string FormatPercent(double fraction) {
  // Counts in hundredths of a percent: 0.1235 becomes 1235 after rounding and prints as 12.35%.
  // The limits are applied to the double, so a value too large for int becomes 99999 before the
  // cast.
  const double scaled = fraction * 10000 + 0.5;
  const int v = scaled <= 0 ? 0 : scaled >= 99999 ? 99999 : static_cast<int>(scaled);
  std::string out;
  // From 100% on, the tens digit is written even when it is zero: 20000 must print as 200%, not
  // 20%.
  if (v >= 10000) {
    out += static_cast<char>('0' + v / 10000);
    out += static_cast<char>('0' + v / 1000 % 10);
  } else if (v / 1000 % 10 != 0) {
    out += static_cast<char>('0' + v / 1000 % 10);
  }
  // The units digit is written even when zero, so 50 gives 0.5%.
  out += static_cast<char>('0' + v / 100 % 10);
  const int d1 = v / 10 % 10, d2 = v % 10;
  if (d1 != 0 || d2 != 0) {
    out += '.';
    out += static_cast<char>('0' + d1);
    if (d2 != 0) out += static_cast<char>('0' + d2);
  }
  out += '%';
  return out;
}

std::string ColorToTtmlName(COLORREF colour, bool bHasAlpha, int alpha) {
  if (bHasAlpha && alpha == 0) return "transparent";
  const unsigned r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  if (!bHasAlpha || alpha == 255) {
    struct Name {
      unsigned rgb;
      const char* name;
    };
    static const Name kNames[] = {{0x000000, "black"},  {0x800000, "maroon"}, {0xFF0000, "red"},    {0x008000, "green"},
                                  {0x808000, "olive"},  {0x00FF00, "lime"},   {0xFFFF00, "yellow"}, {0x000080, "navy"},
                                  {0x800080, "purple"}, {0x008080, "teal"},   {0x808080, "gray"},   {0xC0C0C0, "silver"},
                                  {0x0000FF, "blue"},   {0xFF00FF, "magenta"}, {0x00FFFF, "cyan"},  {0xFFFFFF, "white"}};
    // The table is keyed 0xRRGGBB while COLORREF keeps red lowest, so the channels are swapped
    // first: 0x0000FF turns into 0xFF0000, red.
    const unsigned rgb = r << 16 | g << 8 | b;
    for (const Name& n : kNames)
      if (n.rgb == rgb) return n.name;
  }
  char buf[16];
  if (bHasAlpha)
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", r, g, b, static_cast<unsigned>(std::clamp(alpha, 0, 255)));
  else
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", r, g, b);
  return buf;
}

void AppendMarkupChar(std::string& out, std::u16string_view text, size_t& i, bool bQuote) {
  char32_t cp = text[i];
  switch (cp) {
    case 0x00A7: out += "\xE2\x99\xAA"; return;
    case 0x00AC:
    case 0x00B6: out += ' '; return;
    case u'&': out += "&amp;"; return;
    case u'<': out += "&lt;"; return;
    case u'>': out += "&gt;"; return;
    case u'"':
      out += bQuote ? "&quot;" : "\"";
      return;
    default: break;
  }
  if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
    // The pair D83C DFB5 gives 0x10000 + (0x3C << 10) + 0x3B5 = U+1F3B5.
    cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    ++i;
  } else if (cp >= 0xD800 && cp <= 0xDFFF) {
    cp = 0xFFFD;
  }
  if (cp < 0x20 && cp != u'\t') cp = u' ';  // control characters are not allowed in XML text
  AppendUtf8(out, cp);
}
