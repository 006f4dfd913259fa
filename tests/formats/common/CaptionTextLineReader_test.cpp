// Caption text line readers.
#include "formats/common/CaptionTextLineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each value stands for one reader call with one fixed last argument; both table tests hold the
// same switch, so a new value needs a case in each.
enum class Reader { AnsiStopAtLf, AnsiCrOnly, Text8, Text16 };

// "<end>" marks the call that returns FALSE.
struct LineCase {
  const char* name;
  Reader reader;
  std::string bytes;
  std::vector<std::u16string> lines;
};

// Puts a zero after every byte, which makes little-endian UTF-16 of ASCII text: "A\r" becomes 41
// 00 0D 00.
std::string Wide(const std::string& s) {
  std::string w;
  for (char c : s) {
    w.push_back(c);
    w.push_back('\0');
  }
  return w;
}

// Where CR and LF both end a line, CR LF counts twice, so "A\r\nB\r\n" gives A, empty, B, empty.
// AnsiCrOnly drops LF, and the LF after the last CR yields no further line. Byte order marks stay
// in the text, and a lone last byte of 16-bit data is dropped. Rows with a zero byte inside need
// the explicit length, since a plain literal would be cut at it.
const LineCase kLineCases[] = {
    {"AnsiLfCrLf", Reader::AnsiStopAtLf, "A\r\nB\r\n", {u"A", u"", u"B", u"", u"<end>"}},
    {"AnsiLfLf", Reader::AnsiStopAtLf, "A\nB\n", {u"A", u"B", u"<end>"}},
    {"AnsiLfCrNoFinalEnd", Reader::AnsiStopAtLf, "A\rB", {u"A", u"B", u"<end>"}},
    {"AnsiCrCrLf", Reader::AnsiCrOnly, "A\r\nB\r\n", {u"A", u"B", u"<end>"}},
    {"AnsiCrLfOnlyIsOneLine", Reader::AnsiCrOnly, "A\nB\n", {u"AB", u"<end>"}},
    {"AnsiCrCr", Reader::AnsiCrOnly, "A\rB", {u"A", u"B", u"<end>"}},
    {"Text8CrLf", Reader::Text8, "A\r\nB\r\n", {u"A", u"", u"B", u"", u"<end>"}},
    {"Text8Lf", Reader::Text8, "A\nB\n", {u"A", u"B", u"<end>"}},
    {"Text8Cr", Reader::Text8, "A\rB", {u"A", u"B", u"<end>"}},
    {"Text16CrLf", Reader::Text16, Wide("A\r\nB\r\n"), {u"A", u"", u"B", u"", u"<end>"}},
    {"Text16Lf", Reader::Text16, Wide("A\nB\n"), {u"A", u"B", u"<end>"}},
    {"Text16Cr", Reader::Text16, Wide("A\rB"), {u"A", u"B", u"<end>"}},
    {"AnsiEmptyFile", Reader::AnsiStopAtLf, "", {u"<end>"}},
    {"Text16EmptyFile", Reader::Text16, "", {u"<end>"}},
    {"AnsiSingleCr", Reader::AnsiCrOnly, "\r", {u"", u"<end>"}},
    {"AnsiHighBytesAndNul", Reader::AnsiStopAtLf, std::string("\xE9\0x", 3), {std::u16string(u"\u00E9\0x", 3), u"<end>"}},
    {"Text8BomIsText", Reader::Text8, "\xEF\xBB\xBFhi", {u"\u00EF\u00BB\u00BFhi", u"<end>"}},
    {"Text16BomIsText", Reader::Text16, std::string("\xFF\xFEh\0", 4), {u"\uFEFFh", u"<end>"}},
    {"Text16OddLengthDropsLoneByte", Reader::Text16, std::string("h\0i\0\x41", 5), {u"hi", u"<end>"}},
    {"Text16LoneByteOnly", Reader::Text16, "x", {u"<end>"}},
    {"Text16UnitAbove255", Reader::Text16, "\x16\x04\r\0", {u"\u0416", u"<end>"}},
};

class LineReaderTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReaderTable, DeliversLinesThenEnd) {
  const LineCase& tc = GetParam();
  CByteSource src(tc.bytes);
  std::vector<std::u16string> got;
  // The longest row takes five calls, so the limit only matters for a reader that does not stop.
  for (int guard = 0; guard < 20; ++guard) {
    // The old content shows whether a reader clears its output: one that appended would deliver
    // "staleA", and one that left it alone at the end would fail the empty check.
    std::u16string line = u"stale";
    bool ok = false;
    switch (tc.reader) {
      case Reader::AnsiStopAtLf: ok = ReadAnsiLine(src, line, true); break;
      case Reader::AnsiCrOnly: ok = ReadAnsiLine(src, line, false); break;
      case Reader::Text8: ok = ReadTextLine(src, line, 0); break;
      case Reader::Text16: ok = ReadTextLine(src, line, 1); break;
    }
    if (!ok) {
      EXPECT_TRUE(line.empty());
      // The marker is added only when a call returns FALSE, so a match also proves that the reader
      // stopped by itself, right after the last line.
      got.push_back(u"<end>");
      break;
    }
    got.push_back(line);
  }
  EXPECT_EQ(got, tc.lines);
}

// The same table through the load archive the import dispatcher hands to readers.
TEST_P(LineReaderTable, ArchiveDeliversTheSameLines) {
  const LineCase& tc = GetParam();
  CByteSource src(tc.bytes);
  // The archive works on src, which is declared first and so is destroyed after it.
  CArchive ar(src);
  std::vector<std::u16string> got;
  for (int guard = 0; guard < 20; ++guard) {
    std::u16string line = u"stale";
    bool ok = false;
    switch (tc.reader) {
      case Reader::AnsiStopAtLf: ok = ReadAnsiLine(ar, line, true); break;
      case Reader::AnsiCrOnly: ok = ReadAnsiLine(ar, line, false); break;
      case Reader::Text8: ok = ReadTextLine(ar, line, 0); break;
      case Reader::Text16: ok = ReadTextLine(ar, line, 1); break;
    }
    if (!ok) {
      got.push_back(u"<end>");
      break;
    }
    got.push_back(line);
  }
  EXPECT_EQ(got, tc.lines);
}

INSTANTIATE_TEST_SUITE_P(CaptionText, LineReaderTable, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The caller holds the position: it starts at 0 and each call moves it past one line and its end.
// CR LF is a single end here, unlike in most readers above, and an end at the very end of the data
// adds no empty line.
TEST(NextByteLine, EveryLineEndAndTheEndOfTheData) {
  struct {
    std::string_view bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},  // CR, then CR LF
      {"a\n\r", {"a", ""}},          // LF CR is two line ends
      {"\r\n", {""}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    size_t pos = 0;
    // The view owns no characters and is overwritten by the next call, so the loop copies each
    // line into a string.
    std::string_view line;
    while (NextByteLine(c.bytes, pos, line)) got.emplace_back(line);
    EXPECT_EQ(got, c.lines) << testing::PrintToString(std::string(c.bytes));
    // The position must finish exactly at the size; falling short would mean unread bytes, and
    // going past would break a caller that slices with it.
    EXPECT_EQ(pos, c.bytes.size());
  }
}

// Lines longer than the blocks the line end is searched in, with each kind of line end at, before and after
// a block's edge, against a byte-by-byte split.
TEST(NextByteLine, LongLinesWithEveryLineEnd) {
  // The reference splitter looks at one byte at a time, so it has no block edges to get wrong.
  auto split = [](std::string_view all) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < all.size()) {
      size_t end = pos;
      while (end < all.size() && all[end] != '\r' && all[end] != '\n') ++end;
      lines.emplace_back(all.substr(pos, end - pos));
      // Steps over two bytes for CR LF and one for any other end. In "a\r\nb" end is 1 and the
      // next position is 3; with no line end left, the position becomes the size and the loop
      // finishes.
      pos = end == all.size() ? end : end + (all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
  };
  // The lengths lie close around 256 and 512, with very short lines and one of several blocks
  // besides.
  for (size_t len : {0u, 1u, 254u, 255u, 256u, 257u, 511u, 512u, 513u, 1000u}) {
    for (const char* end : {"\n", "\r", "\r\n", "\n\r", ""}) {
      std::string all;
      // The three lines have lengths len, len + 1 and len + 2, so one input puts its ends at
      // different offsets. Different letters show up a line cut in the wrong place. With the empty
      // end all three run together into one line.
      for (int i = 0; i < 3; ++i) all += std::string(len + i, static_cast<char>('a' + i)) + end;
      std::vector<std::string> got;
      size_t pos = 0;
      std::string_view line;
      while (NextByteLine(all, pos, line)) got.emplace_back(line);
      EXPECT_EQ(got, split(all)) << len << " " << testing::PrintToString(std::string(end));
    }
  }
}
