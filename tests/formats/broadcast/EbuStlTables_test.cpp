// EBU STL character tables checked against separate oracles: glibc iconv for the ISO/IEC 8859 tables and the
// PC code pages (less the differences the file format keeps), Python's Unicode composition for the diacritic
// pairs of the Latin table; and the reading and writing rules of single characters.
#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <set>
#include <sstream>

#include "../timedtext/TestTools.h"
#include "tests/app/BatchTestUtil.h"
#include "EbuStlTestUtil.h"

namespace {

// The character of one byte in a glibc character set, -1 when it has none.
int32_t IconvByte(const char* charset, uint8_t b) {
  iconv_t cd = iconv_open("UTF-32LE", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return -2;
  char in[1] = {static_cast<char>(b)};
  char out[8] = {};
  char* pi = in;
  char* po = out;
  size_t ni = 1, no = sizeof out;
  const size_t r = iconv(cd, &pi, &ni, &po, &no);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || no != 4) return -1;
  return static_cast<int32_t>(uint8_t(out[0]) | uint8_t(out[1]) << 8 | uint8_t(out[2]) << 16 | uint8_t(out[3]) << 24);
}

TEST(EbuStlTables, IsoTablesAgreeWithIconvBeyondTheKeptDifferences) {
  struct Table {
    int n;
    const char* charset;
    std::map<int, int32_t> differences;  // byte: our entry
  };
  const Table tables[] = {
      {1, "ISO-8859-5", {}},
      {2, "ISO-8859-6", {}},
      {3, "ISO-8859-7", {{0xA4, -1}, {0xA5, -1}, {0xAA, -1}}},
      {4, "ISO-8859-8", {{0xDF, 0x3D}, {0xFD, -1}, {0xFE, -1}}},
  };
  for (const Table& t : tables) {
    for (int b = 0xA0; b <= 0xFF; ++b) {
      const int32_t ours = CEbuStlFile::CharTableEntry(t.n, static_cast<uint8_t>(b));
      auto d = t.differences.find(b);
      const int32_t want = d != t.differences.end() ? d->second : IconvByte(t.charset, static_cast<uint8_t>(b));
      ASSERT_NE(want, -2) << t.charset;
      EXPECT_EQ(ours, want) << CEbuStlFile::CharCodeTableName(t.n) << " byte " << std::hex << b;
    }
  }
}

TEST(EbuStlTables, CodePagesAgreeWithIconvBeyondTheKeptDifferences) {
  struct Page {
    uint16_t cpn;
    const char* charset;
    std::map<int, char16_t> differences;
  };
  const Page pages[] = {
      {437, "IBM437", {{0xF9, 0x2022}, {0xFA, 0x2219}, {0xFF, 0xFFFF}}},
      {850, "IBM850", {{0x9B, 0x3C6}, {0x9D, 0x3A6}, {0x9E, 0x3C7}, {0xD0, 0xF5}, {0xD5, 0xFFFF}, {0xE1, 0x392},
                       {0xE6, 0x3BC}}},
      {860, "IBM860", {{0x8B, 0xCC}, {0x98, 0xCD}, {0x9C, 0x20A4}, {0xE1, 0x3B2}, {0xE6, 0x3BC}, {0xED, 0x3B8},
                       {0xF9, 0x2022}}},
      {863, "IBM863", {{0x8D, 0x3D}, {0x8E, 0xC4}, {0x97, 0xFA}, {0x9C, 0x20A4}, {0xA7, 0xFFFF}, {0xE1, 0x3B2},
                       {0xE6, 0x3BC}}},
      {865, "IBM865", {{0x9B, 0x3C6}, {0x9D, 0x3A6}, {0xAF, 0xBB}, {0xF9, 0x2022}, {0xFA, 0x2219}, {0xFF, 0xFFFF}}},
  };
  for (const Page& p : pages) {
    for (int b = 0x20; b <= 0xFF; ++b) {
      if (b == 0x7F) {
        EXPECT_EQ(CEbuStlFile::CodePageEntry(p.cpn, 0x7F), 0x2302);
        continue;
      }
      auto d = p.differences.find(b);
      const int32_t want = d != p.differences.end() ? d->second : IconvByte(p.charset, static_cast<uint8_t>(b));
      ASSERT_GE(want, 0) << p.charset << " byte " << b;
      EXPECT_EQ(CEbuStlFile::CodePageEntry(p.cpn, static_cast<uint8_t>(b)), want)
          << CEbuStlFile::CodePageName(p.cpn) << " byte " << std::hex << b;
    }
    // The screen glyphs of the control bytes, 0x16 only in the pages that have it.
    EXPECT_EQ(CEbuStlFile::CodePageEntry(p.cpn, 0x15), 0x00A7);
    EXPECT_EQ(CEbuStlFile::CodePageEntry(p.cpn, 0x16), p.cpn == 850 || p.cpn == 865 ? 0xFFFF : 0x2014);
  }
  EXPECT_STREQ(CEbuStlFile::CodePageName(999), "?");
  EXPECT_EQ(CEbuStlFile::CodePageEntry(999, 0x80), CEbuStlFile::CodePageEntry(437, 0x80));
}

TEST(EbuStlTables, DiacriticPairsAreTheCanonicalCompositions) {
  const std::string python = testtools::FindProgram("python3");
  if (python.empty()) GTEST_SKIP() << "python3 not found";
  // The oracle: every letter with each mark that NFC composes into one code point, H and h with diaeresis
  // apart, and the letters with line below (U+0331) of the Latin table.
  const std::string script =
      "import unicodedata\n"
      "marks=[(0xC1,0x300),(0xC2,0x301),(0xC3,0x302),(0xC4,0x303),(0xC5,0x304),(0xC6,0x306),(0xC7,0x307),"
      "(0xC8,0x308),(0xCA,0x30A),(0xCB,0x327),(0xCC,0x331),(0xCD,0x30B),(0xCE,0x328),(0xCF,0x30C)]\n"
      "for d,m in marks:\n"
      "  for L in [chr(c) for c in range(65,91)]+[chr(c) for c in range(97,123)]:\n"
      "    if d==0xC8 and L in 'Hh': continue\n"
      "    c=unicodedata.normalize('NFC',L+chr(m))\n"
      "    if len(c)==1: print('%02X %s %04X'%(d,L,ord(c)))\n";
  const CScratchDir dir;
  const std::string scriptPath = dir / "pairs.py", outPath = dir / "pairs.txt";
  testtools::WriteFile(scriptPath, script);
  ASSERT_EQ(testtools::Run({python, scriptPath}, outPath), 0);
  std::set<std::string> want;
  std::istringstream lines(testtools::ReadFile(outPath));
  for (std::string line; std::getline(lines, line);) {
    // Of the letters with line below, the table holds B D K L N R T Z b d k l n r t z and h.
    if (line.rfind("CC ", 0) == 0 && std::string("BDKLNRTZbdklnrtzh").find(line[3]) == std::string::npos) continue;
    want.insert(line);
  }
  std::set<std::string> ours;
  std::map<int, int> perDiacritic;
  for (size_t i = 0; i < CEbuStlFile::DiacriticPairCount(); ++i) {
    uint8_t d, l;
    char16_t code;
    CEbuStlFile::DiacriticPair(i, d, l, code);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X %c %04X", d, l, code);
    ours.insert(buf);
    ++perDiacritic[d];
    // Each pair reads back as its code and its code writes as the pair.
    const uint8_t bytes[2] = {d, l};
    std::vector<char32_t> codes;
    CEbuStlFile::TtiToUnicode(0, bytes, 2, codes);
    EXPECT_EQ(codes, std::vector<char32_t>{code});
    int a, b;
    CEbuStlFile::UnicodeToTti(0, code, a, b);
    EXPECT_EQ(a, d);
    EXPECT_EQ(b, l);
  }
  EXPECT_EQ(CEbuStlFile::DiacriticPairCount(), 266u);
  EXPECT_EQ(ours, want);
  const std::map<int, int> counts = {{0xC1, 16}, {0xC2, 34}, {0xC3, 26}, {0xC4, 16}, {0xC5, 14},
                                     {0xC6, 12}, {0xC7, 39}, {0xC8, 17}, {0xCA, 6},  {0xCB, 22},
                                     {0xCC, 17}, {0xCD, 4},  {0xCE, 10}, {0xCF, 33}};
  EXPECT_EQ(perDiacritic, counts);
}

TEST(EbuStlTables, EveryEntryOfEveryTableRoundTrips) {
  for (int t = 0; t < CEbuStlFile::kTableCount; ++t) {
    for (int b = 0xA0; b <= 0xFF; ++b) {
      const int32_t code = CEbuStlFile::CharTableEntry(t, static_cast<uint8_t>(b));
      if (code < 0) continue;
      int first, second;
      // ASCII codes are written as themselves (the Hebrew "=" at 0xDF).
      if (code < 0x7F) {
        CEbuStlFile::UnicodeToTti(t, static_cast<char32_t>(code), first, second);
        EXPECT_EQ(first, code == 0x24 && t == 0 ? 0xA4 : code);
        continue;
      }
      CEbuStlFile::UnicodeToTti(t, static_cast<char32_t>(code), first, second);
      // The first equal entry wins; $ of the Latin table is written as 0xA4 too.
      EXPECT_EQ(CEbuStlFile::CharTableEntry(t, static_cast<uint8_t>(first)), code) << t << " " << b;
    }
  }
}

struct CharCase {
  const char* name;
  int table;
  std::vector<uint8_t> bytes;
  std::vector<char32_t> codes;
  bool writesBack;  // the codes write as the bytes
};

class EbuStlCharacters : public ::testing::TestWithParam<CharCase> {};

TEST_P(EbuStlCharacters, ReadAndWrite) {
  const CharCase& c = GetParam();
  std::vector<char32_t> codes;
  CEbuStlFile::TtiToUnicode(c.table, c.bytes, codes);
  EXPECT_EQ(codes, c.codes);
  if (c.writesBack) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(CEbuStlFile::UnicodeToTtiText(c.table, c.codes, bytes), 0);
    EXPECT_EQ(bytes, c.bytes);
  }
}

const CharCase kCharCases[] = {
    {"EAcuteIsAPair", 0, {0xC2, 0x65}, {0xE9}, true},
    {"DollarIsA4", 0, {0xA4}, {0x24}, true},
    {"CurrencySignIs24", 0, {0x24}, {0xA4}, true},
    {"MusicNoteIsD5", 0, {0xD5}, {0x266A}, true},
    {"NoMarkC9", 0, {0xC9, 0x61}, {0x61}, false},
    {"NoMarkC0", 0, {0xC0, 0x41}, {0x41}, false},
    {"UnknownPairReadsAsReplacement", 0, {0xC1, 0x71}, {0xFFFD}, false},
    {"UnmappedByteReadsAsReplacement", 0, {0xA6}, {0xFFFD}, false},
    {"DiacriticLastIsAByte", 0, {0x61, 0xC2}, {0x61, 0xFFFD}, false},
    {"CyrillicGraveIsSpace", 1, {0x60}, {0x20}, false},
    {"CyrillicLetters", 1, {0xB0, 0xD0}, {0x0410, 0x0430}, true},
    {"HebrewEquals", 4, {0xDF}, {0x3D}, false},
    {"ControlBytesPass", 0, {0x8A, 0x01, 0x8F}, {0x8A, 0x01, 0x8F}, true},
    {"UnknownTableDropsTheUpperHalf", 7, {0x41, 0xC1, 0x8A}, {0x41, 0x8A}, false},
};
INSTANTIATE_TEST_SUITE_P(Tables, EbuStlCharacters, ::testing::ValuesIn(kCharCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EbuStlTables, WhatCannotBeWrittenBecomesACountedSpace) {
  struct Case {
    int table;
    char32_t code;
  } cases[] = {{0, 0x1E26}, {3, 0x20AC}, {0, 0x0410}, {1, 0x00E9}, {0, 0x7F}, {0, 0x10}, {9, 0xE9}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(CEbuStlFile::UnicodeToTtiText(c.table, {0x41, c.code}, bytes), 1) << c.table << " " << static_cast<uint32_t>(c.code);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x41, 0x20}));
  }
  // U+0060 is written as 0x60 in the Cyrillic table, which reads 0x60 as a space.
  int a, b;
  CEbuStlFile::UnicodeToTti(1, 0x60, a, b);
  EXPECT_EQ(a, 0x60);
}

TEST(EbuStlTables, HeaderTextsThroughTheCodePage) {
  char out[33];
  // The section sign is the first match, 0x15, not 0xF5.
  EXPECT_EQ(CEbuStlFile::EncodeGsiText(850, u"\u00A7x", out, 8), 0);
  EXPECT_EQ(std::string(out, 8), std::string("\x15x      "));
  // A character outside the code page is dropped: the field shifts left and ends in more blanks.
  EXPECT_EQ(CEbuStlFile::EncodeGsiText(850, u"a\u0410b", out, 4), 1);
  EXPECT_EQ(std::string(out), "ab  ");
  // A longer text is cut at the width.
  EXPECT_EQ(CEbuStlFile::EncodeGsiText(437, u"abcdef", out, 3), 0);
  EXPECT_EQ(std::string(out), "abc");
}

TEST(EbuStlTables, TeletextMappings) {
  using V = std::vector<uint16_t>;
  V en = {0x23, 0x24, 0x5B, 0xA3, 0xA4, 0xBF, 0xC2, 0x65, 0xD0, 0x8F, 0x23};
  CEbuStlFile::MapToTeletextEnglish(en);
  EXPECT_EQ(en, (V{0x5F, 0xA8, 0x5B28, 0x23, 0x24, 0xBF, 0xC2, 0x65, 0x60, 0x8F, 0x23}));
  V es = {0x23, 0x40, 0xA1, 0xBF, 0xC1, 'a', 0xC2, 'u', 0xC4, 'n', 0xC8, 'u', 0xCB, 'c', 0xC2, 'x', 0x8F};
  CEbuStlFile::MapToTeletextSpanish(es);
  EXPECT_EQ(es, (V{0xA6, 0x4020, 0x40, 0x60, 0x7E, 0x5F, 0x7C, 0x7B, 0x23, 0xC2, 'x', 0x8F}));
  EXPECT_EQ(CEbuStlFile::G2PageSubstitute(0xBF), '?');
  EXPECT_EQ(CEbuStlFile::G2PageSubstitute(0xA8), ' ');
}

TEST(EbuStlTables, Names) {
  EXPECT_STREQ(CEbuStlFile::CharCodeTableName(1), "Latin/Cyrillic");
  EXPECT_STREQ(CEbuStlFile::CharCodeTableName(5), "?");
  EXPECT_STREQ(CEbuStlFile::CodePageName(863), "Canada-French");
}

}  // namespace
