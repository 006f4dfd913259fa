// The cue grammar of the SubRip, YouTube and WebVTT readers: blocks, time lines, tags, references and
// the WebVTT cue settings.
#include <gtest/gtest.h>

#include "formats/timedtext/SrtVttReader.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// Gives small caption files held in strings to the SubRip, YouTube and WebVTT readers and compares
// the cues that come back. Block tests go through Read, which runs ReadCueBlocks and flattens each
// cue to its times in milliseconds and its plain text. Tests of tags, cue settings and numbers
// call the lower-level functions directly, since the flattened form drops formatting and settings.
// The reporter passed to a block read records warnings and questions, and some tests look into it
// afterwards.
struct ExpectCue {
  int64_t start, end;
  std::u16string text;  // lines joined by '\n'
};

struct BlockCase {
  const char* name;
  CueFormat format;
  std::string file;
  std::vector<ExpectCue> cues;
};

// The reporter belongs to the caller, so a test can look at its messages after the cues are
// returned. The cancelled flag of the result is lost here; a test that needs it calls
// ReadCueBlocks itself.
std::vector<ExpectCue> Read(CueFormat f, const std::string& file, CSilentReporter& rep) {
  CByteSource src(file);
  auto result = ReadCueBlocks(src, f, rep);
  std::vector<ExpectCue> out;
  for (const auto& c : result.cues) out.push_back({c.nStartMs, c.nEndMs, CueTextPlain(c.text)});
  return out;
}

TEST(SrtVttReader, ReadsBlocksWhateverTheLineEnds) {
  const std::string lf = "1\n00:00:01,000 --> 00:00:02,500\nHello\n\n2\n00:00:04,000 --> 00:00:05,000\nWorld\n";
  auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text: with "\r\n" as replacement, the new '\n' would
    // otherwise be found again and the loop would not end. Exactly one character is replaced, so
    // `from` must be one character long.
    for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, 1, to);
    return s;
  };
  // Most cases below vary the spelling of the same two cues and must give this same result.
  // 00:00:02,500 is 2 * 1000 + 500 = 2500 ms.
  const std::vector<ExpectCue> two = {{1000, 2500, u"Hello"}, {4000, 5000, u"World"}};
  // Where the blank line is missing, the "2" directly above a time line counts as a cue number and
  // does not become a second line of "Hello". In the WebVTT case of another shape, "0:01.000" has
  // one minute digit, so its block yields no cue at all.
  const BlockCase cases[] = {
      {"LF", CueFormat::SubRip, lf, two},
      {"CR LF", CueFormat::SubRip, replaceAll(lf, "\n", "\r\n"), two},
      {"CR", CueFormat::SubRip, replaceAll(lf, "\n", "\r"), two},
      {"byte-order mark", CueFormat::SubRip, "\xEF\xBB\xBF" + lf, two},
      {"no final line end", CueFormat::SubRip, lf.substr(0, lf.size() - 1), two},
      {"cue numbers missing", CueFormat::SubRip,
       "00:00:01,000 --> 00:00:02,500\nHello\n\n00:00:04,000 --> 00:00:05,000\nWorld\n", two},
      {"blank line between cues missing", CueFormat::SubRip,
       "1\n00:00:01,000 --> 00:00:02,500\nHello\n2\n00:00:04,000 --> 00:00:05,000\nWorld\n", two},
      {"spaces, tabs and several blank lines", CueFormat::SubRip,
       "\n\n 1 \n\t00:00:01,000 --> 00:00:02,500  \n  Hello\t\n\n\n\n2\n00:00:04,000 --> 00:00:05,000\nWorld\n\n\n",
       two},
      {"two text lines, trailing blank text dropped", CueFormat::SubRip,
       "1\n00:00:01,000 --> 00:00:02,500\nHello\nthere   \n", {{1000, 2500, u"Hello\nthere"}}},
      {"text without a time line goes nowhere", CueFormat::SubRip, "1\nstray\ntext\n\n" + lf, two},
      {"an unreadable time skips that cue only", CueFormat::SubRip,
       "1\n00:00:0x,000 --> 00:00:02,500\nHello\n\n2\n00:00:04,000 --> 00:00:05,000\nWorld\n",
       {{4000, 5000, u"World"}}},
      {"a short end time reads its missing digits as 0", CueFormat::SubRip,
       "1\n00:00:01,000 --> 00:00:02,5\nHello\n", {{1000, 2500, u"Hello"}}},
      {"WebVTT with header, NOTE and STYLE blocks", CueFormat::WebVtt,
       "WEBVTT - some title\nKind: captions\n\nNOTE a comment\nmore\n\nSTYLE\n::cue { color: red }\n\n"
       "id-1\n00:00:01.000 --> 00:00:02.500 align:start\nHello\n\n00:00:04.000 --> 00:00:05.000\nWorld\n",
       two},
      {"WebVTT times without hours", CueFormat::WebVtt,
       "WEBVTT\n\n00:01.000 --> 00:02.500 align:start\nHello\n\n00:00:04.000 --> 00:05.000\nWorld\n", two},
      {"a WebVTT time of another shape is no time line", CueFormat::WebVtt,
       "WEBVTT\n\n0:01.000 --> 00:02.000\nHello\n", {}},
      {"YouTube has no cue numbers", CueFormat::YouTube,
       "00:00:01.000,00:00:02.500\nHello\n\n00:00:04.000,00:00:05.000\nWorld\n", two},
      {"empty file", CueFormat::SubRip, "", {}},
      {"SubRip box coordinates after the times are ignored", CueFormat::SubRip,
       "1\n00:00:01,000 --> 00:00:02,500 X1:100 X2:600 Y1:20 Y2:80\nHello\n\n2\n00:00:04,000 --> 00:00:05,000\nWorld\n",
       two},
      {"overlapping cues stay as written", CueFormat::SubRip,
       "1\n00:00:01,000 --> 00:00:09,000\nA\n\n2\n00:00:02,000 --> 00:00:03,000\nB\n",
       {{1000, 9000, u"A"}, {2000, 3000, u"B"}}},
  };
  for (const auto& c : cases) {
    CSilentReporter rep;
    auto cues = Read(c.format, c.file, rep);
    // The loop below indexes both lists with the same counter, so a different count has to stop
    // the test before an element past the end is read.
    ASSERT_EQ(cues.size(), c.cues.size()) << c.name;
    for (size_t i = 0; i < cues.size(); ++i) {
      EXPECT_EQ(cues[i].start, c.cues[i].start) << c.name;
      EXPECT_EQ(cues[i].end, c.cues[i].end) << c.name;
      EXPECT_EQ(cues[i].text, c.cues[i].text) << c.name;
    }
  }
}

// A skipped cue is a warning naming its line (on standard error in batch mode), and so is the first cue whose
// time is past 23:59:59 (read as the day's last hour, here 23:00:00 for 25:00:00).
TEST(SrtVttReader, LogsTheCueItSkips) {
  CSilentReporter rep;
  Read(CueFormat::SubRip, "1\n00:0a:01,000 --> 00:00:02,500\nHello\n", rep);
  EXPECT_NE(rep.m_strLastMessage.find("line 2: the cue time \"00:0a:01,000 --> 00:00:02,500\" cannot be read"),
            std::string::npos)
      << rep.m_strLastMessage;
  CSilentReporter late;
  auto cues = Read(CueFormat::SubRip,
                   "1\n25:00:00,000 --> 25:00:02,000\nLate\n\n2\n26:00:00,000 --> 26:00:02,000\nLater\n", late);
  ASSERT_EQ(cues.size(), 2u);
  EXPECT_EQ(cues[0].start, 23 * 3600000);
  EXPECT_EQ(late.m_nMessages, 1);
  EXPECT_NE(late.m_strLastMessage.find("line 2: the cue time \"25:00:00,000 --> 25:00:02,000\" is past 23:59:59"),
            std::string::npos)
      << late.m_strLastMessage;
}

// The second cue shows that reading goes on at the right place after the long line, and that no
// rest of it is taken for another line or cue.
TEST(SrtVttReader, LongLinesAreNotCut) {
  std::string longText(5000, 'x');
  CSilentReporter rep;
  auto cues = Read(CueFormat::SubRip,
                   "1\n00:00:01,000 --> 00:00:02,000\n" + longText + "\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n", rep);
  ASSERT_EQ(cues.size(), 2u);
  EXPECT_EQ(cues[0].text.size(), 5000u);
}

// One text line without its line end, and the runs it must decode to. Neighbouring text with equal
// attributes belongs in one run, so "Hi yo" is a single run although two spans were closed inside
// it.
struct TextCase {
  const char* name;
  CueFormat format;
  std::string line;
  std::vector<CCueRun> runs;
};

TEST(SrtVttReader, DecodesTagsReferencesAndBytes) {
  // The formats differ in what they decode. SubRip turns &amp; into '&', while YouTube leaves
  // &amp;, &nbsp; and numeric references as written but decodes names such as &hellip;. In WebVTT
  // a reference may lack its semicolon: "&notit;" matches only "&not" and leaves "it;" as text,
  // and &NotEqualTilde; gives two code points. A byte that is not valid UTF-8 is read as a single
  // character, so \xE9 and \xC3\xA9 both give the same letter within one line.
  const TextCase cases[] = {
      {"italic", CueFormat::SubRip, "<i>Hello</i> you", {{u"Hello", kCueItalic}, {u" you", 0}}},
      {"nested b i u", CueFormat::SubRip, "<b>a<i>b<u>c</u></i></b>",
       {{u"a", kCueBold}, {u"b", kCueBold | kCueItalic}, {u"c", kCueBold | kCueItalic | kCueUnderline}}},
      {"uppercase tags are text", CueFormat::SubRip, "<I>x</I>", {{u"<I>x</I>", 0}}},
      {"voice and class spans carry no text", CueFormat::WebVtt, "<v Bob>Hi</v> <c.loud>yo</c>", {{u"Hi yo", 0}}},
      {"language, ruby and time-stamp tags", CueFormat::WebVtt,
       "<lang en>a</lang><ruby>\xE6\xBC\xA2<rt>kan</rt></ruby><00:00:01.500>b", {{u"a\u6F22(kan)b", 0}}},
      // The annotation after its base in parentheses, as a reader without ruby shows it; left open, it
      // ends with its ruby.
      {"ruby annotation left open", CueFormat::WebVtt, "<ruby>base<rt>ann</ruby> x", {{u"base(ann) x", 0}}},
      {"formats with classes", CueFormat::WebVtt, "<b.loud>x</b> <i.a.b>y</i>", {{u"x", kCueBold}, {u" ", 0}, {u"y", kCueItalic}}},
      {"every character reference decodes", CueFormat::WebVtt, "&nbsp;&#169;&eacute;&#x263A;&amp&lt;&notit;&NotEqualTilde;",
       {{u"\u00A0\u00A9\u00E9\u263A&<\u00ACit;\u2242\u0338", 0}}},
      {"a '<' or '&' that starts nothing is text", CueFormat::WebVtt, "a < b && c<", {{u"a < b && c<", 0}}},
      {"a tag cut by the line end is text", CueFormat::SubRip, "a<i", {{u"a<i", 0}}},
      {"escapes in SubRip", CueFormat::SubRip, "Tom &amp; Jerry &lt;3 &gt;", {{u"Tom & Jerry <3 >", 0}}},
      {"escapes stay in YouTube", CueFormat::YouTube, "Tom &amp; Jerry", {{u"Tom &amp; Jerry", 0}}},
      {"named references", CueFormat::YouTube, "&ldquo;Hi&rdquo;&hellip; &euro;5 &trade; &nbsp;&#233;",
       {{u"\u201CHi\u201D\u2026 \u20AC5 \u2122 &nbsp;&#233;", 0}}},
      {"UTF-8 and single bytes", CueFormat::SubRip, "caf\xC3\xA9 caf\xE9", {{u"caf\u00E9 caf\u00E9", 0}}},
      {"four-byte UTF-8", CueFormat::SubRip, "\xF0\x9F\x98\x80", {{u"\U0001F600", 0}}},
      {"music note becomes the caption code", CueFormat::WebVtt, "\xE2\x99\xAA la", {{u"\u00A7 la", 0}}},
  };
  for (const auto& c : cases) {
    // Holds the formats that are open when the line starts. It is zero for each case, so a tag
    // left open in one case cannot format the text of the next.
    uint8_t attrs = 0;
    CCueLine line;
    DecodeCueTextLine(c.line, c.format, attrs, line);
    EXPECT_EQ(line.runs, c.runs) << c.name;
  }
}

TEST(SrtVttReader, SubRipResetsTagsPerLineWebVttPerCue) {
  const std::string body = "00:00:01,000 --> 00:00:02,000\n<b>one\ntwo</b>\n";
  // Both formats read the same text, with a bold tag opened on the first line and closed on the
  // second, so any difference comes from the format's own rule.
  for (CueFormat f : {CueFormat::SubRip, CueFormat::WebVtt}) {
    std::string file = body;
    if (f == CueFormat::WebVtt) {
      file = "WEBVTT\n\n" + body;
      // WebVTT wants a point before the milliseconds. The header takes 8 characters; in the body
      // the first comma is at 8 and the second at 25, since the second time starts at 12 + 5 = 17.
      // A change to the header or the times moves both offsets.
      file[8 + 8] = '.';
      file[8 + 25] = '.';
    }
    CByteSource src(file);
    CSilentReporter rep;
    auto r = ReadCueBlocks(src, f, rep);
    ASSERT_EQ(r.cues.size(), 1u);
    ASSERT_EQ(r.cues[0].text.size(), 2u);
    // Only the second line tells the formats apart: "two" is still bold in WebVTT, where the tag
    // stays open through the cue, and plain in SubRip.
    EXPECT_EQ(r.cues[0].text[1].runs[0].attrs, f == CueFormat::WebVtt ? kCueBold : 0);
  }
}

// Plays a user at the screen: it says it is not in batch mode, so the reader asks, and it gives
// the answer chosen beforehand. A test has to set `answer` before the read, because the question
// comes up during it.
struct FakeOperator : CSilentReporter {
  ReportAnswer answer = ReportAnswer::Ok;
  bool IsBatchMode() const override { return false; }
  ReportAnswer Ask(const std::string& text, ReportButtons b, ReportAnswer d, ReportIcon i) override {
    // The base still gets the question, so that m_nQuestions counts it; its own answer is dropped
    // in favour of the chosen one.
    CSilentReporter::Ask(text, b, d, i);
    return answer;
  }
};

TEST(SrtVttReader, MissingSignatureAsksOnceOutsideBatch) {
  const std::string file = "00:00:01.000 --> 00:00:02.000\nHello\n\n00:00:03.000 --> 00:00:04.000\nWorld\n";
  FakeOperator ok;
  CByteSource a(file);
  EXPECT_EQ(ReadCueBlocks(a, CueFormat::WebVtt, ok).cues.size(), 2u);
  EXPECT_EQ(ok.m_nQuestions, 1);
  FakeOperator cancel;
  cancel.answer = ReportAnswer::Cancel;
  CByteSource b(file);
  auto r = ReadCueBlocks(b, CueFormat::WebVtt, cancel);
  // The flag tells a file the user refused from one that merely has no cues; the list is empty in
  // both cases.
  EXPECT_TRUE(r.bCancelled);
  EXPECT_TRUE(r.cues.empty());
  // The plain silent reporter stands for batch mode: the file without a signature is read as if
  // the user had agreed, with no question.
  CSilentReporter batch;
  CByteSource c(file);
  EXPECT_EQ(ReadCueBlocks(c, CueFormat::WebVtt, batch).cues.size(), 2u);
  EXPECT_EQ(batch.m_nQuestions, 0);
}

TEST(SrtVttReader, ReadsCueSettingsFromTheTimeLine) {
  CByteSource src("WEBVTT\n\n00:00:01.000 --> 00:00:02.000 align:start position:30%,line-left line:20% size:50%\nx\n");
  CSilentReporter rep;
  auto r = ReadCueBlocks(src, CueFormat::WebVtt, rep);
  ASSERT_EQ(r.cues.size(), 1u);
  EXPECT_EQ(r.cues[0].settings.align, "start");
  // Values are kept as raw text, with the percent sign and the part after the comma. The word
  // "line" inside this value must not be mistaken for the line setting, which is 20%.
  EXPECT_EQ(r.cues[0].settings.position, "30%,line-left");
  EXPECT_EQ(r.cues[0].settings.line, "20%");
  EXPECT_EQ(r.cues[0].settings.size, "50%");
}

// The first four fields are the raw settings and `lines` the number of text lines in the cue; h, v
// and justify are the expected layout. Values from 0 up are fractions of the caption area, while
// negative ones are codes: v is -2 without a usable line setting and -1 for the middle, as for row
// 7 of rows 0 to 14.
struct SettingCase {
  const char* line;
  const char* align;
  const char* position;
  const char* size;
  int lines;
  float h, v;
  short justify;
};

TEST(SrtVttReader, CueSettingsBecomeRowLayout) {
  const SettingCase cases[] = {
      {"", "", "", "", 1, -1.0f, -2.0f, 2},
      {"0", "", "", "", 1, -1.0f, 0.0f, 2},
      {"-1", "", "", "", 1, -1.0f, -2.0f, 2},
      {"7", "", "", "", 1, -1.0f, -1.0f, 2},
      {"20%", "", "", "", 1, -1.0f, 0.125f, 2},
      {"-2", "", "", "", 2, -1.0f, -2.0f, 2},
      {"3", "", "", "", 1, -1.0f, 3.0f / 15, 2},
      {"50%,center", "", "", "", 1, -1.0f, -1.0f, 2},
      {"-5%", "", "", "", 1, -1.0f, -2.0f, 2},
      {"abc", "", "", "", 1, -1.0f, -2.0f, 2},
      {"10%", "start", "", "", 1, 0.0f, 0.0f, 1},
      {"", "left", "30%,line-left", "", 1, 0.25f, -2.0f, 1},
      {"", "end", "", "", 1, -2.0f, -2.0f, 4},
      {"", "middle", "50%", "", 1, -1.0f, -2.0f, 2},
      {"", "center", "30%", "20%", 1, 0.125f, -2.0f, 2},
      {"", "end", "70%,end", "20%", 1, 0.5f, -2.0f, 4},
      {"", "start", "5%", "", 1, 0.0f, -2.0f, 1},
      {"", "start", "-30%", "", 1, 0.0f, -2.0f, 1},
  };
  for (const auto& c : cases) {
    // No case expects 9, so a result that the function fails to write shows up as a mismatch.
    float h = 9, v = 9;
    short j = 9;
    ParseVttCueSetting(h, v, j, c.line, c.align, c.position, c.size, c.lines);
    EXPECT_FLOAT_EQ(h, c.h) << c.line << "|" << c.align << "|" << c.position;
    EXPECT_FLOAT_EQ(v, c.v) << c.line << "|" << c.align << "|" << c.position;
    EXPECT_EQ(j, c.justify) << c.line << "|" << c.align << "|" << c.position;
  }
}

TEST(SrtVttReader, SettingValuesAndDecimalNumbers) {
  std::string v = "kept";
  // A setting that is absent leaves the string as it was, so a caller can put its default there
  // first.
  GetVttSettingValue("a --> b line:5", "align:", v);
  EXPECT_EQ(v, "kept");
  // The value ends at the tab as it would at a space, so the next setting does not run into it.
  GetVttSettingValue("a --> b line:5\tsize:3", "line:", v);
  EXPECT_EQ(v, "5");
  EXPECT_DOUBLE_EQ(ParseDecimalNumber("12.5%"), 12.5);
  EXPECT_DOUBLE_EQ(ParseDecimalNumber("-3"), -3);
  // Text before the number is skipped and no digit is needed before the point. In the next check
  // reading stops at the second point, which leaves 1.2.
  EXPECT_DOUBLE_EQ(ParseDecimalNumber("x+.25y"), 0.25);
  EXPECT_DOUBLE_EQ(ParseDecimalNumber("1.2.3"), 1.2);
}

}  // namespace
