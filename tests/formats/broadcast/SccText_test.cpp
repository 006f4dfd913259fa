// SCC text-word layer: line splitting, header rules, word parsing and the data-line form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/broadcast/CSccFile.h"
#include "platform/ByteIO.h"

namespace {

struct WordCase {
  const char* name;
  const char* line;
  bool field1;
  const char* timecode;
  std::vector<uint8_t> bytes;
};

class SccParseLine : public ::testing::TestWithParam<WordCase> {};

TEST_P(SccParseLine, GivesTimecodeAndBytes) {
  const WordCase& c = GetParam();
  std::string_view tc;
  std::vector<uint8_t> bytes;
  CSccFile::ParseDataLine(c.line, tc, bytes, c.field1);
  EXPECT_EQ(tc, c.timecode);
  EXPECT_EQ(bytes, c.bytes);
}

const WordCase kWordCases[] = {
    {"ParityRemoved", "00:00:01:10\t9420 9420", true, "00:00:01:10", {0x14, 0x20, 0x14, 0x20}},
    {"UpperAndLowerCase", "00:00:01;10\t94AE 94ae", true, "00:00:01;10", {0x14, 0x2e, 0x14, 0x2e}},
    {"ShortWordsSkipped", "01:00:00:00\t94 9 9420", true, "01:00:00:00", {0x14, 0x20}},
    {"LongWordCut", "01:00:00:00\t94201", true, "01:00:00:00", {0x14, 0x20}},
    {"NonHexIsZero", "01:00:00:00\t9g2z", true, "01:00:00:00", {0x10, 0x20}},
    {"Field1NullRule", "00:00:00:00\t8989", true, "00:00:00:00", {0x00, 0x00}},
    {"Field2KeepsNine", "00:00:00:00\t8989", false, "00:00:00:00", {0x09, 0x09}},
    // The second TAB becomes the first character of the first word: "\t942" + "0" -> "\t942", 0x09 0x42.
    {"TwoTabs", "00:00:00:00\t\t9420", false, "00:00:00:00", {0x09, 0x42}},
    {"BlankSeparator", "00:00:02:00 9420  942c", true, "00:00:02:00", {0x14, 0x20, 0x14, 0x2c}},
    {"LeadingBlankEmptyTimecode", " 9420", true, "", {0x14, 0x20}},
    {"NoWords", "00:00:02:00", true, "00:00:02:00", {}},
    // Words of other lengths between four-character ones, and a TAB inside a word (read as a non-digit).
    {"OtherWordsMidLine", "00:00:02:00\t9420 94201 c1 c1c2  8989 c\tc2 942f", true, "00:00:02:00",
     {0x14, 0x20, 0x14, 0x20, 0x41, 0x42, 0x00, 0x00, 0x40, 0x42, 0x14, 0x2f}},
};

INSTANTIATE_TEST_SUITE_P(Words, SccParseLine, ::testing::ValuesIn(kWordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every word whose two bytes do not both carry odd parity is told with its offset and its bytes as written,
// wherever it stands in the line and whatever its length.
TEST(SccParseLine, TellsTheWordsThatFailParity) {
  std::string_view tc;
  std::vector<uint8_t> bytes = {0x55};  // bytes already held: offsets count from the start
  std::vector<CSccFile::ParityFault> faults;
  CSccFile::ParseDataLine("00:00:02:00\t9420 1420 c1c1 9441x 0000 c142", tc, bytes, true, &faults);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x55, 0x14, 0x20, 0x14, 0x20, 0x41, 0x41, 0x14, 0x41, 0x00, 0x00, 0x41, 0x42}));
  ASSERT_EQ(faults.size(), 4u);
  const uint32_t at[] = {3, 7, 9, 11};
  const uint8_t raw[][2] = {{0x14, 0x20}, {0x94, 0x41}, {0x00, 0x00}, {0xc1, 0x42}};
  for (size_t i = 0; i < faults.size(); ++i) {
    EXPECT_EQ(faults[i].nAt, at[i]) << i;
    EXPECT_EQ(faults[i].nRaw1, raw[i][0]) << i;
    EXPECT_EQ(faults[i].nRaw2, raw[i][1]) << i;
  }
}

struct ScanResult {
  int result = -1;
  std::vector<std::string> timecodes;
  std::vector<std::vector<uint8_t>> bytes;
};

ScanResult Scan(const std::string& text) {
  ScanResult r;
  CByteSource src(text);
  r.result = CSccFile::ScanLines(src, true, [&](std::string_view tc, const std::vector<uint8_t>& b) {
    r.timecodes.emplace_back(tc);
    r.bytes.push_back(b);
    return true;
  });
  return r;
}

TEST(SccScan, LineEndsCrLfLfAndCrReadAlike) {
  for (const char* eol : {"\r\n", "\n", "\r"}) {
    std::string e = eol;
    ScanResult r = Scan("Scenarist_SCC V1.0" + e + e + "00:00:01:00\t9420 9420  " + e + e + "00:00:02:00\t942c" + e);
    EXPECT_EQ(r.result, 0);
    ASSERT_EQ(r.timecodes.size(), 2u) << "line end " << int(eol[0]);
    EXPECT_EQ(r.timecodes[0], "00:00:01:00");
    EXPECT_EQ(r.bytes[0].size(), 4u);  // trailing blanks removed
    EXPECT_EQ(r.timecodes[1], "00:00:02:00");
  }
}

TEST(SccScan, HeaderRules) {
  // After a UTF-8 byte-order mark, either header, and data before any header.
  EXPECT_EQ(Scan("\xEF\xBB\xBFScenarist_SCC V1.0\n\n00:00:01:00\t9420\n").timecodes.size(), 1u);
  EXPECT_EQ(Scan("Morvane GLA Subtitles V1.0\n00:00:01:00\t9420\n").timecodes.size(), 1u);
  // Before any header only an SCC data line is read (the file is then SCC without its header).
  ScanResult bad = Scan("\n\nhello\n00:00:01:00\t9420\nScenarist_SCC V1.0\n");
  EXPECT_EQ(bad.result, kErrImportFailed);
  EXPECT_TRUE(bad.timecodes.empty());
  // Empty file and blank lines only: no error, no data.
  EXPECT_EQ(Scan("").result, 0);
  EXPECT_EQ(Scan("\r\n\r\n\n").result, 0);
  // A header in the middle of the data is skipped.
  ScanResult two = Scan("Scenarist_SCC V1.0\n00:00:01:00\t9420\nScenarist_SCC V1.0\n00:00:02:00\t9420\n");
  EXPECT_EQ(two.timecodes.size(), 2u);
}

// A file without the header line is read when its first line is SCC data; any other first line fails it.
TEST(SccScan, HeaderlessFilesTable) {
  const struct {
    const char* text;
    int result;
    size_t lines;
  } cases[] = {
      {"00:00:01:00\t9420 9420\n\n00:00:02:00\t942c\n", 0, 2},
      {"\n00:00:01;00 9420\r\n", 0, 1},
      {"00:00:01:00\t9420\nScenarist_SCC V1.0\n00:00:02:00\t942c\n", 0, 2},
      {"hello\n00:00:01:00\t9420\n", kErrImportFailed, 0},
      {"00:00:01:00\t94g0\n", kErrImportFailed, 0},    // not hexadecimal
      {"00:00:01:00\t942\n", kErrImportFailed, 0},     // not a word of four digits
      {"00:00:01:00\n", kErrImportFailed, 0},           // no words
      {"24:00:01:00\t9420\n", kErrImportFailed, 0},    // a time code that cannot exist
  };
  for (const auto& c : cases) {
    const ScanResult r = Scan(c.text);
    EXPECT_EQ(r.result, c.result) << c.text;
    EXPECT_EQ(r.timecodes.size(), c.lines) << c.text;
  }
}

// Frames at or past the rate are read as the time code reads them, modulo the rate (01;45 is 01;15).
TEST(SccScan, FramesPastTheRateAreReadModuloTheRate) {
  const ScanResult r = Scan("Scenarist_SCC V1.0\n\n00:00:01;45\t9420\n\n00:00:02:99\t942c\n");
  EXPECT_EQ(r.result, 0);
  ASSERT_EQ(r.timecodes.size(), 2u);
  EXPECT_TRUE(CSccFile::FramesPastRate(r.timecodes[0]));
  EXPECT_FALSE(CSccFile::FramesPastRate("00:00:01;29"));
  for (int mode : {0, 1}) {
    EXPECT_EQ(CSccFile::LineFrame(r.timecodes[0], mode, false), CSccFile::LineFrame("00:00:01;15", mode, false));
    EXPECT_EQ(CSccFile::LineFrame(r.timecodes[1], mode, false), CSccFile::LineFrame("00:00:02;09", mode, false));
  }
  EXPECT_EQ(CSccFile::LineFrame("00:00:01;45", 0, false), 45u);
}

TEST(SccWrite, DataLineForm) {
  std::string out;
  CSccFile::WriteHeader(out, SccFormat_DvdCaption);
  const uint8_t pairs[] = {0x14, 0x20, 0x14, 0x20};
  CSccFile::WriteDataLine(out, "00:00:00:20", pairs, 4, false);
  EXPECT_EQ(out, "Scenarist_SCC V1.0\r\n\r\n00:00:00:20\t9420 9420\r\n\r\n");

  std::string odd;
  const uint8_t three[] = {0x41, 0x42, 0x43};
  CSccFile::WriteDataLine(odd, "01:00:00:00", three, 3, true);
  EXPECT_EQ(odd, "01:00:00;00\tc1c2 4380\r\n\r\n");  // padded 0x00 with parity is 0x80

  std::string gla;
  CSccFile::WriteHeader(gla, SccFormat_Gla);
  EXPECT_EQ(gla, "Morvane GLA Subtitles V1.0\r\n\r\n");
}

TEST(SccWrite, WrittenLinesScanBack) {
  std::string out;
  CSccFile::WriteHeader(out, SccFormat_DvdCaption);
  std::vector<uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i & 0x7F));
  CSccFile::WriteDataLine(out, "00:10:00:00", all.data(), all.size(), false);
  ScanResult r = Scan(out);
  ASSERT_EQ(r.bytes.size(), 1u);
  std::vector<uint8_t> expect = all;
  for (auto& b : expect)
    if (b == 0x09) b = 0;
  EXPECT_EQ(r.bytes[0], expect);
}

}  // namespace

namespace {

struct Chunk {
  uint32_t frame;
  size_t count;
  int field;
};

std::vector<Chunk> Chunks(const std::string& text, CSccFile::ReadSettings settings) {
  std::vector<Chunk> out;
  CByteSource src(text);
  EXPECT_EQ(CSccFile::DecodeLines(src, settings,
                                  [&](uint32_t f, const uint8_t*, size_t n, int field) { out.push_back({f, n, field}); }),
            0);
  return out;
}

TEST(SccRead, TimeCodesInTheDocumentMode) {
  // ";" and ":" read alike; the document's mode decides how the digits count.
  for (int mode : {0, 1, 2, 3}) {
    EXPECT_EQ(CSccFile::LineFrame("00:00:01;10", mode, false), CSccFile::LineFrame("00:00:01:10", mode, false));
  }
  EXPECT_EQ(CSccFile::LineFrame("00:00:01:10", 0, false), 40u);
  EXPECT_EQ(CSccFile::LineFrame("00:00:01:10", 2, false), 35u);
  EXPECT_EQ(CSccFile::LineFrame("01:00:00;00", 1, false), 107892u);
  EXPECT_EQ(CSccFile::LineFrame("", 0, false), 0u);
  // Three-frame compensation wraps at one day.
  EXPECT_EQ(CSccFile::LineFrame("23:59:59:29", 0, true), 2u);
}

TEST(SccRead, LongLinesGoToTheDecoderInChunks) {
  std::string line = "00:00:10:00\t";
  for (int i = 0; i < 1200; ++i) line += i ? " 9420" : "9420";  // 2400 bytes
  std::vector<Chunk> c = Chunks("Scenarist_SCC V1.0\n" + line + "\n", {});
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].count, 1052u);
  EXPECT_EQ(c[1].count, 1052u);
  EXPECT_EQ(c[2].count, 296u);
  for (const Chunk& k : c) EXPECT_EQ(k.frame, 300u);
}

TEST(SccRead, ServiceSelectsTheField) {
  const std::string text = "Scenarist_SCC V1.0\n00:00:00:01\t8989\n";
  for (int service : {0, 1, 2, 3, 7}) {
    CSccFile::ReadSettings s;
    s.nService = service;
    std::vector<Chunk> c = Chunks(text, s);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].field, (service == 2 || service == 3) ? 1 : 0) << service;
  }
  CSccFile::ReadSettings s;
  EXPECT_EQ(s.ChannelMask(), 1u);
  s.nService = 1;
  EXPECT_EQ(s.ChannelMask(), 2u);
  s.nService = 3;
  EXPECT_EQ(s.ChannelMask(), 8u);
}

TEST(SccRead, CacheKeepsAtMost549WordsOfALine) {
  std::string line = "00:00:10:00\t";
  for (int i = 0; i < 600; ++i) line += i ? " 8989" : "8989";
  std::string text = "Scenarist_SCC V1.0\n" + line + "\n00:00:11:00\t\n";
  CByteSource src(text);
  std::vector<size_t> counts;
  std::vector<uint8_t> first;
  EXPECT_EQ(CSccFile::CacheLines(src, {}, [&](uint32_t f, const uint8_t* p, size_t n) {
              counts.push_back(n);
              first.assign(p, p + 2);
              EXPECT_EQ(f, 300u);
            }),
            0);
  ASSERT_EQ(counts.size(), 1u);  // the line without words adds nothing
  EXPECT_EQ(counts[0], 1098u);
  EXPECT_EQ(first, (std::vector<uint8_t>{0, 0}));  // field-1 data: 0x09 becomes 0x00
}

}  // namespace
