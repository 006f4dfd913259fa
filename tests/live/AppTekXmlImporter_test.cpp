// The speech recogniser's word-list import (through the format registry's import 117) and the shared text
// routines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "live/AppTekXmlImporter.h"
#include "tests/formats/broadcast/ScriptTestTools.h"

using namespace scripttest;

namespace {

struct Word {
  std::string orth;
  std::string start, end;
};

std::string Item(const Word& w) {
  return "<item>\n  <orth>" + w.orth + "</orth>\n  <phon>h @ l</phon>\n  <samples start=\"" + w.start +
         "\" end=\"" + w.end + "\"/>\n  <score>0.9</score>\n</item>\n";
}

std::string WordList(const std::vector<Word>& words) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<words>\n";
  for (const Word& w : words) s += Item(w);
  return s + "</words>\n";
}

class WordListImport : public ::testing::Test {
protected:
  void SetUp() override { run.ctx.pAppTekXml = &AppTekXmlService(); }
  std::vector<std::string> Import(const std::string& bytes, int nMode = 0) {
    TestDoc d(nMode);
    EXPECT_EQ(0, run.Read(117, bytes, d.doc));
    return Rows(d.doc);
  }
  FormatRun run;
};

TEST_F(WordListImport, TwoWordsGiveOneCaptionAndAClearingRow) {
  TestDoc d(0);
  ASSERT_EQ(0, run.Read(117, WordList({{"Hello", "0.0", "0.4"}, {"world.", "0.5", "0.9"}}), d.doc));
  // The full stop moves on to the second line; the caption keeps the blank its first line begins with.
  EXPECT_EQ((std::vector<std::string>{"00:00:00:00  Hello world.", "00:00:00:27"}), Rows(d.doc));
  float h = 0, v = 0;
  int16_t justify = 0;
  uint16_t mode = 9;
  ASSERT_TRUE(d.doc.GetHorzPos(1, h) && d.doc.GetVertPos(1, v) && d.doc.GetJustify(1, justify) &&
              d.doc.GetDisplayMode(1, mode));
  EXPECT_EQ(-1.0f, h);
  EXPECT_EQ(-2.0f, v);
  EXPECT_EQ(2, justify);
  EXPECT_EQ(0, mode);
  EXPECT_TRUE(d.doc.IsModified());
}

TEST_F(WordListImport, PausesPunctuationAndWidthBreakLines) {
  using Rows_ = std::vector<std::string>;
  // A gap of exactly 0.8 s keeps the line.
  EXPECT_EQ((Rows_{"00:00:00:00  a b", "00:00:02:24"}), Import(WordList({{"a", "0.0", "1.0"}, {"b", "1.8", "2.8"}})));
  // 0.81 s starts the second line; on the second line it starts a new caption with its own start.
  EXPECT_EQ((Rows_{"00:00:00:00  a b", "00:00:02:24  c", "00:00:03:00"}),
            Import(WordList({{"a", "0.0", "1.0"}, {"b", "1.81", "2.0"}, {"c", "2.81", "3.0"}})));
  // "." on the first line moves on to the second; "?" on the second completes the caption at once; a
  // pause after it starts on the second line, so that caption's row holds only the second line's words.
  EXPECT_EQ((Rows_{"00:00:00:00  a b. c?", "00:00:03:00  d", "00:00:04:00"}),
            Import(WordList({{"a", "0.0", "0.5"}, {"b.", "0.6", "1.0"}, {"c?", "1.1", "1.2"}, {"d", "3.0", "4.0"}})));
  // A line of 31 characters with its leading blank takes no further word, however short.
  const std::string w30(30, 'w');
  EXPECT_EQ((Rows_{"00:00:00:00  " + w30 + " b", "00:00:00:15"}),
            Import(WordList({{w30, "0.0", "0.2"}, {"b", "0.3", "0.5"}})));
  // A word that does not fit the second line starts the next caption.
  const std::string w20(20, 'v');
  const std::string w11(11, 'x');
  EXPECT_EQ((Rows_{"00:00:00:00  " + w20 + " " + w20, "00:00:00:09  " + w11 + " " + w11 + " x", "00:00:00:27"}),
            Import(WordList({{w20, "0.0", "0.1"}, {w20, "0.1", "0.2"}, {w11, "0.3", "0.4"}, {w11, "0.5", "0.6"},
                             {"x", "0.7", "0.9"}})));
}

TEST_F(WordListImport, FramesFollowTheTimeCodeMode) {
  EXPECT_EQ((std::vector<std::string>{"00:00:01:01  a", "00:00:02:00"}),
            Import(WordList({{"a", "1.02", "2.0"}}), 2));  // 25 fps: 1.02 s is frame 26
  TestDoc d(1);
  ASSERT_EQ(0, run.Read(117, WordList({{"a", "10.0", "10.5"}}), d.doc));
  CTimecode tc;
  ASSERT_TRUE(d.doc.GetStartTime(1, tc));
  EXPECT_EQ(300, tc.GetFrames());  // 29.97 fps
}

TEST_F(WordListImport, FilesWithoutWordsAddNoRows) {
  for (const std::string& bytes :
       {std::string(), std::string("<?xml version=\"1.0\"?><words></words>"),
        std::string("<item><orth>a</orth></item>"),                         // no samples
        std::string("<item><samples start=\"1\" end=\"2\"/></item>"),    // no orth
        std::string("\xFF\xFE", 2), std::string("garbage \x01\x02\xFF no tags at all")})
    EXPECT_TRUE(Import(bytes).empty()) << bytes;
}

TEST_F(WordListImport, EncodingsAndCharacters) {
  const std::string xml = WordList({{"caf\xC3\xA9", "0", "1"}, {"\xE2\x99\xAA", "1", "2"}});
  const std::vector<std::string> expected{"00:00:00:00  caf\xC3\xA9 \xC2\xA7", "00:00:02:00"};
  EXPECT_EQ(expected, Import(xml));
  EXPECT_EQ(expected, Import("\xEF\xBB\xBF" + xml));
  const std::u16string wide = Utf8ToUtf16(xml);
  auto be = [](const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
      out.push_back(static_cast<char>(c >> 8));
      out.push_back(static_cast<char>(c & 0xFF));
    }
    return out;
  };
  EXPECT_EQ(expected, Import(Utf16Le(wide)));                   // declared, little-endian, no mark
  EXPECT_EQ(expected, Import("\xFF\xFE" + Utf16Le(wide)));      // marked
  EXPECT_EQ(expected, Import(be(wide)));                        // declared, big-endian, no mark
  EXPECT_EQ(expected, Import("\xFE\xFF" + be(wide)));           // marked
  // Without a declaration or a mark UTF-16 reads as bytes: its tags never match.
  EXPECT_TRUE(Import(be(wide.substr(wide.find(u"<words")))).empty());
  // Undecoded bytes in an 8-bit file stand for themselves.
  EXPECT_EQ((std::vector<std::string>{"00:00:00:00  \xC3\xA9t\xC3\xA9", "00:00:01:00"}),
            Import("<item><orth>\xE9t\xC3\xA9</orth><samples start=\"0\" end=\"1\"/></item>"));
}

TEST_F(WordListImport, SurrogatesInUtf16) {
  auto file = [](const std::u16string& orth) {
    return "\xFF\xFE" + Utf16Le(u"<item><orth>" + orth + u"</orth><samples start=\"0\" end=\"1\"/></item>");
  };
  // A pair in either order is one character; lone halves and two of a kind are dropped.
  const std::string emoji = "\xF0\x9F\x98\x80";
  EXPECT_EQ("00:00:00:00  a" + emoji + "b", Import(file(u"a\xD83D\xDE00" u"b")).at(0));
  EXPECT_EQ("00:00:00:00  a" + emoji + "b", Import(file(u"a\xDE00\xD83D" u"b")).at(0));
  EXPECT_EQ("00:00:00:00  ab", Import(file(u"a\xD800" u"b")).at(0));
  EXPECT_EQ("00:00:00:00  ab", Import(file(u"a\xD800\xD801" u"b")).at(0));
  // A file cut inside a unit: what was read is still placed.
  std::string cut = file(u"ab");
  cut += "<";
  EXPECT_EQ("00:00:00:00  ab", Import(cut).at(0));
}

TEST_F(WordListImport, FourByteSequencesInUtf8) {
  // A character beyond the Basic Multilingual Plane is one pair of units; an overlong form is not UTF-8, its
  // bytes stand for themselves.
  EXPECT_EQ("00:00:00:00  a\xF0\x9F\x98\x80" "b",
            Import("<item><orth>a\xF0\x9F\x98\x80" "b</orth><samples start=\"0\" end=\"1\"/></item>").at(0));
  EXPECT_EQ("00:00:00:00  a\xC3\x80\xC2\xAF" "b",
            Import("<item><orth>a\xC0\xAF" "b</orth><samples start=\"0\" end=\"1\"/></item>").at(0));
}

TEST_F(WordListImport, SplitTagsEndlessLinesAndPendingCaptions) {
  // A samples tag over two lines is joined.
  EXPECT_EQ((std::vector<std::string>{"00:00:01:00  a", "00:00:02:00"}),
            Import("<item>\n<orth>a</orth>\n<samples start=\"1.0\"\n   end=\"2.0\"/>\n</item>\n"));
  // The unit after 3,000 units of one line ends the reading: what came before is placed, nothing after.
  std::string bytes = Item({"a", "0", "1"}) + std::string(5000, 'x') + Item({"b", "1", "2"});
  EXPECT_EQ((std::vector<std::string>{"00:00:00:00  a", "00:00:01:00"}), Import(bytes));
  // A line of exactly 3,000 units and its line end is whole.
  bytes = Item({"a", "0", "1"}) + std::string(2999, 'x') + "\n" + Item({"b", "1", "2"});
  EXPECT_EQ((std::vector<std::string>{"00:00:00:00  a b", "00:00:02:00"}), Import(bytes));
}

TEST(SpeechText, ParseUnsignedDecimal) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"12.345", 12.345}, {"", 0.0}, {"abc", 0.0}, {"-2.5", 2.5}, {"7x", 7.0}, {"1.2.3", 1.23}, {".5", 0.5},
      {"1234567890123456789012345678901234567890", 2147483647.0},  // saturates
      {"0.123456789012345", 0.123456789},                           // ten places count
      {"99999999999.5", 2147483647.0 / 10.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.value, ParseUnsignedDecimal(c.text), 1e-9) << c.text;
}

TEST(SpeechText, ExtractAttributeValue) {
  std::string out = "old";
  ExtractAttributeValue("<samples start=\"1.5\" end=\"13.1\"/>", "end=", out);
  EXPECT_EQ("13.1", out);
  ExtractAttributeValue("<samples start=\"1.5\"/>", "end=", out);
  EXPECT_EQ("13.1", out);  // no key: kept
  ExtractAttributeValue("<samples start='2' end=3 />", "start=", out);
  EXPECT_EQ("2", out);
  ExtractAttributeValue("<samples end=3 />", "end=", out);
  EXPECT_EQ("3 />", out);  // unquoted: to the end of the text
  ExtractAttributeValue("<samples end=", "end=", out);
  EXPECT_EQ("", out);
}

TEST(SpeechText, CodePointToUtf8) {
  const struct {
    int cp;
    const char* bytes;
    int n;
  } cases[] = {{0x41, "A", 1},          {0xE9, "\xC3\xA9", 2},         {0x266A, "\xE2\x99\xAA", 3},
               {0xD800, "\xEF\xBF\xBD", 3}, {0x1F600, "\xF0\x9F\x98\x80", 4}, {0x10FFFF, "\xF4\x8F\xBF\xBF", 4},
               {0x110000, "", 0},       {-1, "", 0}};
  for (const auto& c : cases) {
    char buf[4] = {};
    ASSERT_EQ(c.n, CodePointToUtf8(c.cp, buf)) << c.cp;
    EXPECT_EQ(0, std::memcmp(buf, c.bytes, static_cast<size_t>(c.n))) << c.cp;
  }
}

// The progress bar is the reporter's to show: an interactive reporter gets it from the first byte to the
// last, batch mode none.
TEST(WordListProgress, TheReporterShowsItOutsideBatchMode) {
  class CBarReporter final : public CSilentReporter {
  public:
    explicit CBarReporter(bool bInteractive) : m_bInteractive(bInteractive) {}
    bool IsBatchMode() const override { return !m_bInteractive; }
    void ProgressStart(const std::string&, int) override { ++m_nStarts; }
    void ProgressStep(int position) override { m_nLast = position; }
    void ProgressEnd() override { ++m_nEnds; }
    bool m_bInteractive;
    int m_nStarts = 0, m_nEnds = 0, m_nLast = 0;
  };
  const std::string bytes = WordList({{"Hello", "0.0", "0.4"}, {"world.", "0.5", "0.9"}});
  for (const bool bInteractive : {true, false}) {
    CBarReporter reporter(bInteractive);
    FormatContext ctx(reporter);
    ctx.pAppTekXml = &AppTekXmlService();
    TestDoc d(0);
    CByteSource src(bytes);
    ASSERT_EQ(0, FindImportFormat(117)->Reader()(src, ImportOptions(), d.doc, ctx));
    EXPECT_EQ(2u, Rows(d.doc).size());
    EXPECT_EQ(bInteractive ? 1 : 0, reporter.m_nStarts) << bInteractive;
    EXPECT_EQ(bInteractive ? 1 : 0, reporter.m_nEnds) << bInteractive;
    EXPECT_EQ(bInteractive ? static_cast<int>(bytes.size()) - 1 : 0, reporter.m_nLast) << bInteractive;  // its end
  }
}

}  // namespace
