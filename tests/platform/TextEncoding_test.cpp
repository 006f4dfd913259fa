// Text conversions: UTF-8 and UTF-16 over every code point and malformed input; the single-byte code pages.
#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reference decoder, written from the encoding's bit layout without the range checks, for valid input only.
std::u16string ReferenceUtf16(char32_t cp) {
  // Code points below 0x10000 are a single unit with the same number. The caller has to leave out
  // the surrogate range, which would pass through here unchanged.
  if (cp < 0x10000) return std::u16string(1, char16_t(cp));
  cp -= 0x10000;
  // The upper ten bits go into the high surrogate and the lower ten into the low one. For U+1F600
  // the remainder is 0xF600: 0x3D gives 0xD83D and 0x200 gives 0xDE00.
  return {char16_t(0xD800 | (cp >> 10)), char16_t(0xDC00 | (cp & 0x3FF))};
}

TEST(TextEncodingUtf, EveryCodePointRoundTrips) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are not characters in their own right and have no valid UTF-8 form, so they
    // cannot round trip; the malformed-input tests cover them.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string u8;
    AppendUtf8(u8, cp);
    // The limits are what 7, 11 and 16 payload bits can hold; U+20AC, for example, lies between
    // 0x800 and 0x10000 and takes three bytes.
    size_t nExpected = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    ASSERT_EQ(u8.size(), nExpected) << std::hex << uint32_t(cp);
    std::u16string u16 = Utf8ToUtf16(u8);
    ASSERT_EQ(u16, ReferenceUtf16(cp)) << std::hex << uint32_t(cp);
    ASSERT_EQ(Utf16ToUtf8(u16), u8) << std::hex << uint32_t(cp);
  }
}

TEST(TextEncodingUtf, MalformedUtf8GivesReplacement) {
  // The number of replacements is part of the contract. A sequence that starts correctly and is
  // cut short gives one for the whole piece, so E2 82 gives one. Where the second byte is already
  // not allowed after the lead, as in E0 80 AF, each byte gives its own, three in all.
  struct {
    const char* pszName;
    std::string bytes;
    std::u16string expected;
  } cases[] = {
      {"stray continuation", "a\x80" "b", u"a\uFFFDb"},
      {"bad lead byte C0", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"F5 lead", "\xF5", u"\uFFFD"},
      {"cut short at end", "ab\xE2\x82", u"ab\uFFFD"},
      {"cut short before ASCII", "\xE2\x82" "x", u"\uFFFDx"},
      {"four-byte cut short", "\xF0\x9F\x98", u"\uFFFD"},
      {"valid euro", "\xE2\x82\xAC", u"\u20AC"},
      {"valid emoji", "\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.bytes), c.expected) << c.pszName;
}

TEST(TextEncodingUtf, UnpairedSurrogatesGiveReplacement) {
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00), u'a'}), "\xEF\xBF\xBD" "a");
  // The first 0xD83D is followed by another high surrogate and is replaced alone. The second must
  // still pair with 0xDE00 to give U+1F600, so the decoder may not swallow the unit it looked
  // ahead at.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}),
            "\xEF\xBF\xBD\xF0\x9F\x98\x80");
}

TEST(TextEncodingCp1252, UpperHalfTable) {
  // The 0x80-0x9F block, where Windows-1252 differs from Latin-1.
  const char16_t expected[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  // Five bytes of the block, 0x81, 0x8D, 0x8F, 0x90 and 0x9D, have no character and map to the
  // control code of the same number, which keeps the byte round trip below possible.
  for (int b = 0; b < 32; ++b) EXPECT_EQ(Cp1252ByteToUtf16(uint8_t(0x80 + b)), expected[b]) << b;
  for (int b = 0xA0; b < 0x100; ++b) EXPECT_EQ(Cp1252ByteToUtf16(uint8_t(b)), char16_t(b));
}

TEST(TextEncodingCodePages, EveryByteRoundTripsInEveryPage) {
  for (unsigned cp : {437u, 850u, 860u, 863u, 865u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u,
                      1258u, 28591u}) {
    ASSERT_TRUE(IsKnownCodePage(cp));
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(char(b));
    std::u16string u = CodePageToUtf16(all, cp);
    ASSERT_EQ(u.size(), 256u);
    // Starting from 99 shows that the call writes the count itself, even when nothing is lost.
    size_t nLost = 99;
    EXPECT_EQ(Utf16ToCodePage(u, cp, '?', &nLost), all) << cp;
    EXPECT_EQ(nLost, 0u) << cp;
  }
}

TEST(TextEncodingCodePages, KnownCharactersAndFallback) {
  EXPECT_EQ(CodePageToUtf16("\x82", 437), u"\u00E9");  // e acute
  EXPECT_EQ(CodePageToUtf16("\xB0", 437), u"\u2591");
  EXPECT_EQ(CodePageToUtf16("\xC0", 1251), u"\u0410");  // Cyrillic A
  EXPECT_EQ(CodePageToUtf16("\xE0", 1255), u"\u05D0");  // Hebrew alef
  EXPECT_EQ(CodePageToUtf16("\x8A", 1250), u"\u0160");
  // An unknown code page reads and writes as Windows-1252.
  EXPECT_FALSE(IsKnownCodePage(12345));
  EXPECT_EQ(CodePageToUtf16("\x80", 12345), u"\u20AC");
  EXPECT_EQ(Utf16ToCodePage(u"\u20AC", 12345), "\x80");
  EXPECT_EQ(CodePageToUtf16("\xE2\x82\xAC", kCodePageUtf8), u"\u20AC");
}

TEST(TextEncodingCodePages, UnmappableCharactersAreCounted) {
  size_t nLost = 0;
  // The emoji is two UTF-16 units but one character, so it gives one question mark and counts
  // once; with the Cyrillic letter that makes two.
  EXPECT_EQ(Utf16ToCp1252(u"a\u0410b\U0001F600c", '?', &nLost), "a?b?c");
  EXPECT_EQ(nLost, 2u);
  EXPECT_EQ(Utf16ToLatin1(u"\u00FF\u0100", '_', &nLost), "\xFF_");
  // The count is set afresh by each call: it is 1 here, not added to the 2 from before.
  EXPECT_EQ(nLost, 1u);
  uint8_t b = 0;
  EXPECT_FALSE(Utf16ToCp1252Byte(u'\u0410', b));
  EXPECT_TRUE(Utf16ToCp1252Byte(u'\u2122', b));
  EXPECT_EQ(b, 0x99);
}

}  // namespace

// The web and speech clients' helpers on 16-bit text: characters up to U+00FF are single bytes, higher ones
// their UTF-8 bytes.
TEST(TextEncodingWeb, UrlEncodeAndLatin1ToUtf8) {
  struct Case {
    std::u16string in, url, utf8;
  };
  // In the utf8 column each UTF-8 byte sits in a 16-bit unit of its own, so U+0141 becomes the two
  // units 0xC5 and 0x81. The url column writes U+00E9 as the single byte %E9, but U+0141 as
  // %C5%81.
  const Case cases[] = {
      {u"a b/c", u"a%20b%2Fc", u"a b/c"},
      {u"caf\u00E9", u"caf%E9", u"caf\u00C3\u00A9"},
      {u"\u0141", u"%C5%81", u"\u00C5\u0081"},
      {u"\u20AC", u"%E2%82%AC", u"\u00E2\u0082\u00AC"},
      {u"\U0001F600", u"%F0%9F%98%80", u"\u00F0\u009F\u0098\u0080"},  // a surrogate pair is one sequence
      {u"\xD800x", u"%EF%BF%BDx", u"\u00EF\u00BF\u00BDx"},          // a lone surrogate
      {u"Az09", u"Az09", u"Az09"},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    // Both helpers change their argument, so each works on its own copy of the input.
    std::u16string url = c.in, utf8 = c.in;
    UrlEncode(url);
    Latin1ToUtf8InPlace(utf8);
    EXPECT_EQ(url, c.url) << Utf16ToUtf8(c.in);
    EXPECT_EQ(utf8, c.utf8) << Utf16ToUtf8(c.in);
  }
  std::string bytes = "caf\xE9\x7F";
  // The 8-bit overload turns 0xE9 into C3 A9, while 0x7F, the last ASCII value, stays one byte.
  Latin1ToUtf8InPlace(bytes);
  EXPECT_EQ(bytes, "caf\xC3\xA9\x7F");
}
