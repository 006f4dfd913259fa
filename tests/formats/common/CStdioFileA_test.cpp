// The 8-bit text file: byte per unit, CR/LF expansion, line reading.
#include "formats/common/CStdioFileA.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One row is one write through the sink. expand is an int because it goes unchanged into
// m_bExpandCrLf, and the table also tries a value that is neither 0 nor 1.
struct WriteCase {
  const char* name;
  int expand;
  std::u16string text;
  std::string bytes;
};

// With the flag at exactly 1 each LF gains a CR, even one that already follows a CR, so A CR LF B
// becomes A CR CR LF B. Each unit keeps just its low byte: U+20AC is written as AC and U+010D as
// 0D, and that 0D is not treated as a line end.
const WriteCase kWrites[] = {
    {"Empty", 1, u"", ""},
    {"CrLfKeptWithoutExpansion", 0, u"A\r\nB", "A\r\nB"},
    {"LfExpanded", 1, u"A\nB", "A\r\nB"},
    {"CrLfExpandedTwice", 1, u"A\r\nB", "A\r\n\r\nB"},
    {"OnlyOneTurnsExpansionOn", 2, u"A\nB", "A\nB"},
    {"HighBytesDropped", 1, u"\u00E9\u20AC\u010D", "\xE9\xAC\x0D"},
};

class StdioWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(StdioWrite, WritesOneBytePerUnit) {
  CByteSink sink;
  CStdioFileA f(sink);
  f.m_bExpandCrLf = GetParam().expand;
  f.WriteString(GetParam().text);
  EXPECT_EQ(sink.Bytes(), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(StdioFileA, StdioWrite, ::testing::ValuesIn(kWrites),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<std::u16string> lines;  // then FALSE with an empty line
};

// A line stops at CR and LF bytes are dropped. For "one\r\n" the first call stops at CR; the
// second finds the LF still unread, drops it and succeeds with an empty line. A file of LF ends
// alone is therefore one line, "ab".
const ReadCase kReads[] = {
    {"TwoLinesNoFinalEnd", "one\r\ntwo", {u"one", u"two"}},
    {"OneLineThenCrLf", "one\r\n", {u"one", u""}},
    {"CrLfCrLf", "\r\n\r\n", {u"", u"", u""}},
    {"LfOnlyIsOneLine", "a\nb\n", {u"ab"}},
    {"HighBytes", "\x80\xff", {u"\u0080\u00FF"}},
    {"Empty", "", {}},
};

class StdioRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(StdioRead, ReadsLinesAtCr) {
  CByteSource src(GetParam().bytes);
  CStdioFileA f(src);
  std::vector<std::u16string> got;
  std::u16string line;
  // The guard exceeds the longest row, so a reader that never returns FALSE fails the comparison
  // below and does not hang the run.
  for (int guard = 0; guard < 10 && f.ReadString(line); ++guard) got.push_back(line);
  EXPECT_EQ(got, GetParam().lines);
  // line was last passed to the call that returned FALSE, so this checks that the failing call
  // empties it and leaves no old text.
  EXPECT_TRUE(line.empty());
}

INSTANTIATE_TEST_SUITE_P(StdioFileA, StdioRead, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.name); });

std::string TempPath(const char* name) { return std::string(QUILLO_BINARY_DIR) + "/" + name; }

TEST(StdioFileA, FileInTextModeWritesCrLfAndReadsEveryLineEnd) {
  std::string path = TempPath("stdiofilea_text.txt");
  {
    CStdioFileA f;
    ASSERT_TRUE(f.Open(path, CStdioFileA::modeCreate | CStdioFileA::modeWrite | CStdioFileA::typeText));
    f.WriteString(u"a\nb\n");
  }
  // Binary mode keeps the standard library from translating line ends, which on Windows would hide
  // the CR being tested for.
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "a\r\nb\r\n");
  {
    // The data has CR LF, a lone LF and a lone CR, and a last line without an end. Text mode must
    // split at each of them, unlike the memory reads above, where LF is dropped.
    std::ofstream out(path, std::ios::binary);
    out << "x\r\ny\nz\rw";
  }
  CStdioFileA f;
  ASSERT_TRUE(f.Open(path, CStdioFileA::modeRead | CStdioFileA::typeText));
  std::vector<std::u16string> got;
  std::u16string line;
  while (f.ReadString(line)) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::u16string>{u"x", u"y", u"z", u"w"}));
  std::remove(path.c_str());
}

TEST(StdioFileA, BinaryFileBytesAreExactlyTheUnits) {
  std::string path = TempPath("stdiofilea_bin.txt");
  {
    CStdioFileA f;
    ASSERT_TRUE(f.Open(path, CStdioFileA::modeCreate | CStdioFileA::modeWrite | CStdioFileA::typeBinary));
    // The flag has to work in binary mode too. If the LF went out without its CR, the reads below
    // would see a single line "AB" and not "A" then "B".
    f.m_bExpandCrLf = 1;
    f.WriteString(u"A\nB");
  }
  CStdioFileA f;
  ASSERT_TRUE(f.Open(path, CStdioFileA::modeRead | CStdioFileA::typeBinary));
  std::u16string line;
  EXPECT_TRUE(f.ReadString(line));
  EXPECT_EQ(line, u"A");
  EXPECT_TRUE(f.ReadString(line));
  EXPECT_EQ(line, u"B");
  EXPECT_FALSE(f.ReadString(line));
  std::remove(path.c_str());
}

TEST(StdioFileA, NullPathIsRefusedAndMissingFileDoesNotOpen) {
  CStdioFileA f;
  EXPECT_THROW(f.SetFilePath(static_cast<const char16_t*>(nullptr)), std::invalid_argument);
  // The path is given as UTF-16 and comes back as UTF-8, so U+00E9 turns into the two bytes C3 A9.
  f.SetFilePath(u"dir/caf\u00E9.txt");
  EXPECT_EQ(f.GetFilePath(), "dir/caf\xC3\xA9.txt");
  EXPECT_FALSE(f.Open(TempPath("no/such/folder/x.txt"), CStdioFileA::modeRead));
}

}  // namespace
