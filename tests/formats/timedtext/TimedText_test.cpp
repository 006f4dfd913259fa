// Timed text: the value grammars, the importer's reading of TTML documents (as other tools write them and as
// hand-written edge cases), the SMPTE-TT, MAGIC, Netflix and IMSC writers, CEA-608 data inside, DFXP and Mijo,
// QuickTime and Flash, and Softitler text.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/common/CueTimeStamp.h"
#include "formats/timedtext/CSmpteTt.h"
#include "formats/timedtext/DfxpFile.h"
#include "formats/timedtext/QuickTimeText.h"
#include "formats/timedtext/TtmlValues.h"
#include "platform/TextEncoding.h"
#include "tests/formats/timedtext/TestTools.h"
#include "tests/formats/timedtext/TimedTextTestUtil.h"

using namespace tttest;

namespace {

TEST(TtmlValues, TimeExpressions) {
  TtmlTimeBase base;
  base.dRate = 25;
  base.dFileRate = 25;
  base.dTickRate = 10000;
  struct Case {
    const char* text;
    bool ok;
    int64_t frames;
  } cases[] = {
      {"1.5s", true, 38},           {"100ms", true, 3},          {"90f", true, 90},
      {"12345t", true, 31},         {"00:00:01.5", true, 38},    {"00:00:01.500", true, 38},
      {"00:00:01:15", true, 40},    {" 0.5h ", true, 45000},     {"2m", true, 3000},
      {"100:00:00.000", true, 9000000}, {"1:00:00.000", false, 0}, {"00:00:01.", false, 0},
      {"abc", false, 0},            {"1.5x", false, 0},          {"", false, 0},
      {"99999999999999999999999h", true, 21600000},
  };
  for (const Case& c : cases) {
    int64_t f = -1;
    EXPECT_EQ(ParseTtmlTime(c.text, base, f), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(f, c.frames) << c.text;
    }
  }
  // Above 31 frames per second the count is halved; SMPTE labels are frame counts of the document's mode.
  base.dRate = 50;
  int64_t f = 0;
  ASSERT_TRUE(ParseTtmlTime("00:00:01.200", base, f));
  EXPECT_EQ(f, 30);
  base.bSmpteLabels = true;
  base.nMode = 2;
  ASSERT_TRUE(ParseTtmlTime("00:00:01:15", base, f));
  EXPECT_EQ(f, 40);
}

TEST(TtmlValues, ColoursAndLengths) {
  struct Case {
    const char* text;
    bool ok;
    int index;
    int alpha;
  } cases[] = {{"#FF000080", true, 5, 0x80}, {"rgba(255,255,0,128)", true, 6, 128}, {"darkred", true, 5, 255},
               {"#F00", false, 7, 0},        {"transparent", true, 8, 0},         {"#00ffff", true, 2, -1},
               {"nonsense", false, 7, 0}};
  for (const Case& c : cases) {
    TtColor col;
    EXPECT_EQ(ParseTtColor(c.text, col), c.ok) << c.text;
    EXPECT_EQ(col.nIndex, c.index) << c.text;
    if (c.alpha >= 0) {
      EXPECT_EQ(col.nAlpha, c.alpha) << c.text;
    }
  }
  double a = 0, b = 0;
  int ua = 0, ub = 0;
  ParseLengthPair("10.123456% 84.66px", a, b, ua, ub);
  EXPECT_NEAR(a, 10.12345, 1e-9);
  EXPECT_EQ(ua, TT_UNIT_PERCENT);
  EXPECT_NEAR(b, 84.66, 1e-9);
  EXPECT_EQ(ub, TT_UNIT_PIXELS);
  EXPECT_EQ(GridRowY(15), "84.66%");
  EXPECT_EQ(GridRowY(4), "26%");
  EXPECT_EQ(GridHeight(2), "10.66%");
  EXPECT_EQ(GridColumnX(2, true), "21.875%");
  EXPECT_EQ(GridWidth(33, true), "60%");  // wider than the grid: 32 columns
  // The ends of the grid: 10% margins (4:3) and 20% (16:9), 2.5% or 1.875% a column, 16/3% a row.
  EXPECT_EQ(GridColumnX(1, false), "10%");
  EXPECT_EQ(GridColumnX(32, false), "87.5%");
  EXPECT_EQ(GridColumnX(0, true), "20%");  // before the first column: the first
  EXPECT_EQ(GridWidth(0, false), "0%");
  EXPECT_EQ(GridWidth(3, true), "5.625%");
  EXPECT_EQ(GridRowY(1), "10%");
  EXPECT_EQ(GridRowY(2), "15.33%");
  EXPECT_EQ(GridHeight(15), "80%");
}

// The same two captions as written by several tools and by hand; each must give these rows.
// (A new document counts drop-frame time code; the import rate is 29.97 frames per second.)
const std::vector<std::string> kTwoCaptions = {"00:00:01:15|Hello world", "00:00:03:00|", "00:00:04:00|Bye now",
                                               "00:00:05:07|"};
// The same at 25 frames per second (a file that says so makes the document PAL).
const std::vector<std::string> kTwoCaptionsPal = {"00:00:01:13|Hello world", "00:00:03:00|", "00:00:04:00|Bye now",
                                                  "00:00:05:06|"};

std::string Wrap(const std::string& root, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + root + "<body><div>" + body + "</div></body></tt>\n";
}

TEST(TimedTextImport, TimeFormsAndSpellings) {
  const std::string tt = "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\"";
  const std::string two = "<p begin=\"00:00:01.500\" end=\"00:00:03.000\">Hello world</p>"
                          "<p begin=\"4s\" dur=\"1.25s\">Bye now</p>";
  const std::vector<std::string> files = {
      Wrap(tt + " ttp:frameRate=\"25\">", "<p begin=\"37.5f\" end=\"75f\">Hello world</p><p begin=\"100f\" end=\"131.25f\">Bye now</p>"),
      Wrap(tt + " ttp:tickRate=\"10000\">", "<p begin=\"15000t\" end=\"30000t\">Hello world</p><p begin=\"40000t\" end=\"52500t\">Bye now</p>"),
      Wrap(tt + ">", "<p begin=\"1500ms\" end=\"3s\">Hello world</p><p begin=\"0.0011111111h\" end=\"00:00:05.25\">Bye now</p>"),
      Wrap(tt + ">", two),
      "\xEF\xBB\xBF" + Wrap(tt + ">", two),
      Wrap("<tt:tt xmlns:tt=\"http://www.w3.org/ns/ttml\">", "").substr(0, 0) +
          "<?xml version=\"1.0\"?>\n<tt:tt xmlns:tt=\"http://www.w3.org/ns/ttml\"\n><tt:body><tt:div>" +
          "<tt:p begin=\"00:00:01.500\" end=\"00:00:03.000\">Hello world</tt:p>"
          "<tt:p begin=\"00:00:04.000\" end=\"00:00:05.250\">Bye now</tt:p></tt:div></tt:body></tt:tt>",
      Wrap(tt + ">", "<p begin=\"00:00:01.500\" end=\"00:00:03.000\"><span region=\"r\">Hello <br/></span></p>").substr(0, 0) +
          Wrap("<tt xmlns=\"http://www.w3.org/ns/ttml\">", "").substr(0, 0) +
          Wrap(tt + ">", "<p begin=\"00:00:01.5\" end=\"00:00:03\">Hello   world </p><p begin=\"00:00:04.000\" end=\"00:00:05.250\">\n  Bye\n  now\n</p>"),
  };
  for (size_t i = 0; i < files.size(); ++i) {
    CQuilloDoc doc;
    ASSERT_EQ(Import(doc, 75, files[i]), 0) << i;
    EXPECT_EQ(RowSummary(doc), i == 0 ? kTwoCaptionsPal : kTwoCaptions) << i << "\n" << files[i];
  }
}

TEST(TimedTextImport, ModeDecisionInBatch) {
  struct Case {
    const char* attrs;
    int batchMode;
    int mode;
  } cases[] = {
      {" ttp:frameRate=\"30\" ttp:frameRateMultiplier=\"1000 1001\"", -1, 1},
      {" ttp:frameRate=\"30\" ttp:frameRateMultiplier=\"1 1\"", -1, 0},
      {" ttp:frameRate=\"30\" ttp:frameRateMultiplier=\"1 1\" ttp:dropMode=\"dropNTSC\"", -1, 1},
      {" ttp:frameRate=\"25\" ttp:dropMode=\"dropPAL\"", -1, 2},
      {" ttp:frameRate=\"29.97\"", -1, 0},  // not a frame rate: the document's mode stays
      {" ttp:frameRate=\"24\"", -1, 3},
      {" ttp:frameRate=\"25\"", 0, 0},      // ImportTimeCodeMode decides
  };
  for (const Case& c : cases) {
    CQuilloDoc doc;
    doc.SetTimeCodeMode(0);
    ImportOptions o;
    o.BatchTimeCodeMode = c.batchMode;
    const std::string file = Wrap(std::string("<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\"") +
                                      c.attrs + ">",
                                  "<p begin=\"1s\" end=\"2s\">x</p>");
    ASSERT_EQ(Import(doc, 75, file, o), 0);
    EXPECT_EQ(doc.GetTimeCodeMode(), c.mode) << c.attrs;
  }
}

TEST(TimedTextImport, ParagraphsToRows) {
  const std::string tt = "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:tts=\"http://www.w3.org/ns/ttml#styling\">"
                         "<head><layout>"
                         "<region xml:id=\"rollup2\"/><region xml:id=\"rollup4\"/><region xml:id=\"rollupx\"/>"
                         "<region xml:id=\"popup\"/><region xml:id=\"paint3\"/></layout></head>";
  {
    // Stacked paragraphs at one time form one row; a gap of more than half a line makes two.
    CQuilloDoc doc;
    ASSERT_EQ(Import(doc, 75, Wrap(tt, "<p begin=\"1s\" end=\"2s\" tts:origin=\"10% 74%\" tts:extent=\"50% 5.333%\">one</p>"
                                       "<p begin=\"1s\" end=\"2s\" tts:origin=\"10% 79.333%\" tts:extent=\"50% 5.333%\">two</p>"
                                       "<p begin=\"3s\" end=\"4s\" tts:origin=\"10% 20%\" tts:extent=\"50% 5.333%\">three</p>"
                                       "<p begin=\"3s\" end=\"4s\" tts:origin=\"10% 80%\" tts:extent=\"50% 5.333%\">four</p>")),
              0);
    EXPECT_EQ(RowSummary(doc), (std::vector<std::string>{"00:00:01:00|one/two", "00:00:02:00|", "00:00:03:00|three",
                                                         "00:00:03:00|four", "00:00:04:00|"}));
  }
  {
    CQuilloDoc doc;
    ASSERT_EQ(Import(doc, 75, Wrap(tt, "<p region=\"rollup2\" begin=\"1s\" end=\"2s\">a</p>"
                                       "<p region=\"rollup4\" begin=\"2s\" end=\"3s\">b</p>"
                                       "<p region=\"rollupx\" begin=\"3s\" end=\"4s\">c</p>"
                                       "<p region=\"popup\" begin=\"4s\" end=\"5s\">d</p>"
                                       "<p region=\"paint3\" begin=\"5s\" end=\"6s\">e</p>")),
              0);
    const uint16_t want[] = {2, 4, 3, 0, 1};
    for (int r = 1; r <= 5; ++r) {
      uint16_t m = 99;
      doc.GetDisplayMode(r, m);
      EXPECT_EQ(m, want[r - 1]) << r;
    }
  }
  {
    // Runs of blanks collapse, unless preserved: then the second and later blanks become hard spaces 0xB6.
    CQuilloDoc doc;
    ASSERT_EQ(Import(doc, 75, Wrap(tt, "<p begin=\"1s\" end=\"2s\">a   b</p>"
                                       "<p begin=\"3s\" end=\"4s\" xml:space=\"preserve\">a   b<br/>  c</p>")),
              0);
    std::u16string t1, t2;
    doc.GetRowPlainText(1, t1);
    doc.GetRowPlainText(3, t2);
    EXPECT_EQ(t1, u"a b");
    EXPECT_EQ(t2, u"a \xB6\xB6" u"b\r\xB6\xB6" u"c");
  }
  {
    // A region is looked up as the one after the region found last when that one has the name, else as the
    // first with the name: two regions named "r" at the top and the bottom give top, bottom, top. A style
    // is the first with its name (red, not blue; the first style's white is the document's text colour).
    const std::string twice = "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:tts=\"http://www.w3.org/ns/ttml#styling\">"
                              "<head><styling><style xml:id=\"base\" tts:color=\"white\"/><style xml:id=\"s\" tts:color=\"red\"/><style xml:id=\"s\" tts:color=\"blue\"/>"
                              "</styling><layout><region xml:id=\"r\" tts:origin=\"10% 10%\"/>"
                              "<region xml:id=\"r\" tts:origin=\"10% 84%\"/></layout></head>";
    CQuilloDoc doc;
    ASSERT_EQ(Import(doc, 75, Wrap(twice, "<p region=\"r\" style=\"s\" begin=\"1s\" end=\"2s\">a</p>"
                                          "<p region=\"r\" begin=\"2s\" end=\"3s\">b</p>"
                                          "<p region=\"r\" begin=\"3s\" end=\"4s\">c</p>")),
              0);
    const float want[] = {0.0f, -2.0f, 0.0f};
    for (int r = 1; r <= 3; ++r) {
      float v = 99;
      doc.GetVertPos(r, v);
      EXPECT_EQ(v, want[r - 1]) << r;
    }
    std::string rtf;
    doc.GetRowText(1, rtf);
    EXPECT_NE(rtf.find("\\red255\\green0\\blue0"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("\\red0\\green0\\blue255"), std::string::npos) << rtf;
  }
  {
    // A 17th stacked paragraph starts a new row at the same time.
    std::string body;
    for (int i = 0; i < 17; ++i)
      body += "<p begin=\"1s\" end=\"2s\" tts:origin=\"10% " + std::to_string(10 + i) + "%\" tts:extent=\"10% 1%\">x</p>";
    CQuilloDoc doc;
    ASSERT_EQ(Import(doc, 75, Wrap(tt, body)), 0);
    ASSERT_EQ(doc.GetRowCount(), 3);
    EXPECT_EQ(RowSummary(doc)[1], "00:00:01:00|x");
  }
}

TEST(TimedTextImport, ReferencesDamageAndLimits) {
  const std::string tt = "<tt xmlns=\"http://www.w3.org/ns/ttml\">";
  CQuilloDoc doc;
  ASSERT_EQ(Import(doc, 75, Wrap(tt, "<p begin=\"1s\" end=\"2s\">&amp;lt; &#65;&#x41; &euro; &#9834; &#x1F600;</p>")), 0);
  std::u16string text;
  doc.GetRowPlainText(1, text);
  EXPECT_EQ(text, u"&lt; AA \x20AC \xA7 \xD83D\xDE00");

  // A file cut inside a paragraph is not well-formed: nothing of it is imported.
  const std::string whole = Wrap(tt, "<p begin=\"1s\" end=\"2s\">one</p><p begin=\"3s\" end=\"4s\">two</p>");
  CQuilloDoc cut;
  AddRows(cut, {{"00:00:01:00", u"kept"}});
  ASSERT_EQ(Import(cut, 75, whole.substr(0, whole.find("two") + 2)), kErrImportFailed);
  EXPECT_EQ(RowSummary(cut), (std::vector<std::string>{"00:00:01:00|kept"}));

  // Over 64 MiB nothing is read.
  CQuilloDoc big;
  AddRows(big, {{"00:00:01:00", u"kept"}});
  std::string huge(CXmlTree::kMaxBytes + 1, ' ');
  EXPECT_EQ(Import(big, 75, huge), kErrImportFailed);
  EXPECT_EQ(RowSummary(big), (std::vector<std::string>{"00:00:01:00|kept"}));
  // PAC files have no converter in this system.
  CQuilloDoc pac;
  EXPECT_EQ(Import(pac, 90, "PAC"), kErrImportFailed);
}

// The start times in seconds of the rows that hold text, at the rate the import read the file at.
std::vector<double> TextRowStarts(const CQuilloDoc& doc) {
  const double rate = RealFrameRateOfIndex(doc.m_nTimesFrameRate >= 0 ? doc.m_nTimesFrameRate : 1);
  std::vector<double> out;
  for (int r = 1; r <= doc.GetRowCount(); ++r) {
    std::u16string text;
    CTimecode tc;
    if (doc.GetRowPlainText(r, text) && !text.empty() && doc.GetStartTime(r, tc)) out.push_back(tc.ToMilliseconds(rate) / 1000);
  }
  return out;
}

TEST(TimedTextImport, FrameRatesAsTtconvAndTtml1ReadThem) {
  // Clock frames and "f" count frames of the document's own rate times its multiplier, sub-frames of
  // ttp:subFrameRate, "t" ticks of ttp:tickRate (TTML 1 section 10.3.1). The expected seconds are what
  // ttconv gives for the same files; the sub-frame times (which ttconv reads as 0) are TTML 1's arithmetic.
  // "h" (0.5-2.5 s) and "a" (2-3 s) overlap: shown together from 2 s, "a" alone again from 2.5 s.
  const std::string body =
      "<p begin=\"2s\" dur=\"1s\">a</p><p begin=\"00:00:10:00\" dur=\"00:00:01:00\">b</p>"
      "<p begin=\"00:00:12:10\" dur=\"1s\">c</p><p begin=\"00:01:00:05.1\" dur=\"1s\">d</p>"
      "<p begin=\"1550f\" dur=\"1s\">e</p><p begin=\"00:30:00:12\" dur=\"1s\">f</p>"
      "<p begin=\"01:00:00:00\" dur=\"1s\">g</p><p begin=\"0.5s\" end=\"225000t\">h</p>";
  struct Case {
    const char* rate;
    double fps;  // the document's effective rate
    std::vector<double> starts;
  } cases[] = {
      {"ttp:frameRate=\"25\"", 25, {0.5, 2, 2.5, 10, 12.4, 60.22, 62, 1800.48, 3600}},
      {"ttp:frameRate=\"24\"", 24, {0.5, 2, 2.5, 10, 12.417, 60 + 5.5 / 24, 64.583, 1800.5, 3600}},
      {"ttp:frameRate=\"24\" ttp:frameRateMultiplier=\"1000 1001\"", 24000.0 / 1001,
       {0.5, 2, 2.5, 10, 12.417, 60 + 5.5 * 1001 / 24000, 64.648, 1800.501, 3600}},
      {"ttp:frameRate=\"30\"", 30, {0.5, 2, 2.5, 10, 12.333, 51.667, 60 + 5.5 / 30, 1800.4, 3600}},
      {"ttp:frameRate=\"23\"", 23, {0.5, 2, 2.5, 10, 12.435, 60 + 5.5 / 23, 67.391, 1800.522, 3600}},
  };
  for (const Case& c : cases) {
    CQuilloDoc doc;
    const std::string file = Wrap(std::string("<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\" ") +
                                      c.rate + " ttp:subFrameRate=\"2\" ttp:tickRate=\"90000\">",
                                  body);
    ASSERT_EQ(Import(doc, 75, file), 0) << c.rate;
    const double importRate = RealFrameRateOfIndex(doc.m_nTimesFrameRate >= 0 ? doc.m_nTimesFrameRate : 1);
    const std::vector<double> got = TextRowStarts(doc);
    ASSERT_EQ(got.size(), c.starts.size()) << c.rate;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.starts[i], std::max(1 / importRate, 1 / c.fps)) << c.rate << " paragraph " << i;
  }
}

TEST(TimedTextImport, TimeContainersForeignElementsOrderAndFaults) {
  const std::string tt = "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\" "
                         "xmlns:f=\"urn:example:foreign\" ttp:frameRate=\"25\">";
  struct Case {
    const char* body;
    std::vector<std::string> rows;
  } cases[] = {
      // A sequence times each child from the end of the one before (ttconv: One 0-5 s, Two 10-15 s).
      {"<div timeContainer=\"seq\"><p dur=\"5s\">One</p><p begin=\"5s\" dur=\"5s\">Two</p></div>",
       {"00:00:00:00|One", "00:00:05:00|", "00:00:10:00|Two", "00:00:15:00|"}},
      // A division of a sequence counts from its begin; an end counts from the same base as the begin
      // (ttconv: Seven 101-103 s, Eight 103-105 s).
      {"<div begin=\"100s\" timeContainer=\"seq\"><p begin=\"1s\" end=\"3s\">Seven</p><p end=\"2s\">Eight</p></div>",
       {"00:01:41:00|Seven", "00:01:43:00|Eight", "00:01:45:00|"}},
      // Elements of another vocabulary are no caption text (ttconv: only "Shown", 30-35 s).
      {"<p begin=\"30s\" end=\"35s\">Shown<f:span> hidden</f:span></p><f:p>Hidden</f:p>",
       {"00:00:30:00|Shown", "00:00:35:00|"}},
      // Rows follow the begin times, as ttconv orders them.
      {"<p begin=\"3s\" end=\"5s\">A</p><p begin=\"1s\" end=\"2s\">B</p>",
       {"00:00:01:00|B", "00:00:02:00|", "00:00:03:00|A", "00:00:05:00|"}},
      // A paragraph that ends before it begins is never shown (ttconv leaves it out).
      {"<p begin=\"1s\" end=\"2s\">A</p><p begin=\"90s\" end=\"5.5s\">never</p>", {"00:00:01:00|A", "00:00:02:00|"}},
  };
  for (const Case& c : cases) {
    CQuilloDoc doc;
    ASSERT_EQ(Import(doc, 75, Wrap(tt, c.body)), 0) << c.body;
    EXPECT_EQ(RowSummary(doc), c.rows) << c.body;
  }

  // The drafts' namespace is timed text too; a prefix bound to another namespace on the paragraph itself
  // makes it foreign there.
  CQuilloDoc draft;
  ASSERT_EQ(Import(draft, 75,
                   Wrap("<tt xmlns=\"http://www.w3.org/2006/10/ttaf1\">",
                        "<p begin=\"1s\" end=\"2s\">Draft</p><x:p xmlns:x=\"urn:example:x\" begin=\"3s\">no</x:p>")),
            0);
  EXPECT_EQ(RowSummary(draft), (std::vector<std::string>{"00:00:01:00|Draft", "00:00:02:00|"}));

  // Refused with the reason, the document keeping what it held: a file that is not well-formed XML (the
  // line and column of the fault, as an XML parser names them) and divisions nested past 64 levels.
  const std::string para = "<p begin=\"1s\" end=\"2s\">x</p>";
  auto nested = [&](int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) open += "<div>", close += "</div>";
    return open + para + close;
  };
  const std::string deep64 = nested(64), deep65 = nested(65);
  struct Refused {
    std::string file;
    const char* message;
  } refused[] = {
      {"<?xml version=\"1.0\"?>\n" + tt + "<body><div><p begin=\"1s\" end=\"2s\">First</p>\n<p>Second << x</p></div></body></tt>",
       "not well-formed XML: Could not determine tag type at line 3, column 12."},
      {"<tt xmlns=\"http://www.w3.org/ns/ttml\"><body>" + deep65 + "</body></tt>",
       "nests the divisions of its body 65 levels deep; at most 64 levels are read."},
      {"<tt xmlns=\"http://www.w3.org/ns/ttml\"><head>" + deep65 + "</head><body>" + para + "</body></tt>",
       "nests the elements of its head 65 levels deep"},
  };
  for (const Refused& r : refused) {
    CQuilloDoc doc;
    AddRows(doc, {{"00:00:01:00", u"kept"}});
    CSilentReporter reporter;
    FormatContext ctx(reporter);
    CByteSource source(r.file);
    EXPECT_EQ(ImportDocument(doc, &GetDocFormatTable(), 75, source, {}, ctx, ImportPlacement::NewDocument),
              kErrImportFailed);
    EXPECT_NE(reporter.m_strLastMessage.find(r.message), std::string::npos) << reporter.m_strLastMessage;
    EXPECT_EQ(RowSummary(doc), (std::vector<std::string>{"00:00:01:00|kept"}));
  }
  CQuilloDoc within;
  ASSERT_EQ(Import(within, 75, "<tt xmlns=\"http://www.w3.org/ns/ttml\"><body>" + deep64 + "</body></tt>"), 0);
  EXPECT_EQ(RowSummary(within)[0], "00:00:01:00|x");
}

// The timing of body, divisions, paragraphs, spans, regions and <set>, as TTML 1 sections 10 and 12 time
// them: the rows of each file beside what ttconv 1.0.5 gives for it (`ttconv convert -i in.ttml -o out.srt`).
TEST(TimedTextImport, TimingOfContainersSpansRegionsAndSets) {
  const std::string tt = "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:tts=\"http://www.w3.org/ns/ttml#styling\" "
                         "xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\" ttp:frameRate=\"25\">";
  struct Case {
    const char* file;  // what stands between <tt> and </tt>
    std::vector<std::string> rows;
  } cases[] = {
      // An untimed paragraph is timed by its division, whose end clips a longer child
      // (ttconv: One 1-2, Two 3-4, Four 11-12).
      {"<body><div begin=\"1s\" end=\"2s\"><p>One</p></div><div begin=\"3s\" end=\"4s\"><p>Two</p></div>"
       "<div begin=\"10s\" end=\"12s\"><p begin=\"1s\" end=\"5s\">Four</p></div></body>",
       {"00:00:01:00|One", "00:00:02:00|", "00:00:03:00|Two", "00:00:04:00|", "00:00:11:00|Four", "00:00:12:00|"}},
      // Overlapping paragraphs are shown together (ttconv: Long one 1-3, both 3-4, Long one 4-6).
      {"<body><div><p begin=\"1s\" end=\"6s\">Long one</p><p begin=\"3s\" end=\"4s\">Short inside</p></div></body>",
       {"00:00:01:00|Long one", "00:00:03:00|Long one/Short inside", "00:00:04:00|Long one", "00:00:06:00|"}},
      // The body's begin and dur bound its children (ttconv: Clipped 2-6; "Never" not shown).
      {"<body begin=\"1s\" dur=\"5s\"><div><p begin=\"1s\" end=\"10s\">Clipped</p><p begin=\"7s\" end=\"8s\">Never</p>"
       "</div></body>",
       {"00:00:02:00|Clipped", "00:00:06:00|"}},
      // Spans timed inside a paragraph show their words as timed (ttconv: Hello 1-3, Hello world 3-5; Gone
      // Stays 1-3, Stays 3-5).
      {"<body><div><p begin=\"1s\" end=\"5s\"><span begin=\"0s\">Hello</span> <span begin=\"2s\">world</span></p>"
       "</div></body>",
       {"00:00:01:00|Hello", "00:00:03:00|Hello world", "00:00:05:00|"}},
      {"<body><div><p begin=\"1s\" end=\"5s\"><span end=\"2s\">Gone</span> <span>Stays</span></p></div></body>",
       {"00:00:01:00|Gone Stays", "00:00:03:00|Stays", "00:00:05:00|"}},
      // A region shows its content while it is active (ttconv: In region 2-4).
      {"<head><layout><region xml:id=\"r1\" begin=\"2s\" end=\"4s\"/></layout></head>"
       "<body><div><p region=\"r1\" begin=\"1s\" end=\"6s\">In region</p></div></body>",
       {"00:00:02:00|In region", "00:00:04:00|"}},
      // A sequence of divisions, each timed by its dur (ttconv: First 0-2, Second 2-5).
      {"<body timeContainer=\"seq\"><div dur=\"2s\"><p>First</p></div><div dur=\"3s\"><p>Second</p></div></body>",
       {"00:00:00:00|First", "00:00:02:00|Second", "00:00:05:00|"}},
      // <set> changes tts:visibility or tts:display over its own time, from its parent's begin (TTML 1 section
      // 11.1.4): "B" is shown from 3 s, "Blink" is hidden from 2 s to 3 s.
      {"<body><div><p begin=\"1s\" end=\"5s\">A <span tts:visibility=\"hidden\"><set begin=\"2s\" "
       "tts:visibility=\"visible\"/>B</span></p></div></body>",
       {"00:00:01:00|A", "00:00:03:00|A B", "00:00:05:00|"}},
      {"<body><div><p begin=\"1s\" end=\"5s\"><set begin=\"1s\" end=\"2s\" tts:display=\"none\"/>Blink</p></div></body>",
       {"00:00:01:00|Blink", "00:00:02:00|", "00:00:03:00|Blink", "00:00:05:00|"}},
  };
  for (const Case& c : cases) {
    const std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + tt + c.file + "</tt>\n";
    CQuilloDoc doc;
    ASSERT_EQ(Import(doc, 75, file), 0) << c.file;
    EXPECT_EQ(RowSummary(doc), c.rows) << c.file;
  }
}

// Times a file should not hold are read where they can be, with a warning naming the paragraph: a clock time
// of one hour digit (read as written, as pycaption's DFXP reader splits a clock time at its colons), a
// paragraph shorter than a frame (one frame, as the SubRip reader gives such a cue), a time past 24 hours
// (within the day, as a time code), a time that cannot be read (ignored, as ttconv ignores it: "bad begin
// value").
TEST(TimedTextImport, FaultyTimesAreReadWithAWarning) {
  const std::string tt = "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\" "
                         "ttp:frameRate=\"25\">";
  struct Case {
    const char* body;
    std::vector<std::string> rows;
    const char* warning;
  } cases[] = {
      {"<p begin=\"0:00:02.07\" end=\"0:00:04.5\">One</p><p begin=\"0:00:05\" end=\"0:00:06\">Two</p>",
       {"00:00:02:02|One", "00:00:04:13|", "00:00:05:00|Two", "00:00:06:00|"},
       "paragraph 1 begin=\"0:00:02.07\": a clock time with fewer than two hour digits is read as written."},
      {"<p begin=\"5s\" end=\"5.01s\">Short</p>", {"00:00:05:00|Short", "00:00:05:01|"}, ""},
      {"<p begin=\"90000s\" end=\"90002s\">Late</p>", {"01:00:00:00|Late", "01:00:02:00|"},
       "paragraph 1 begin=\"90000s\" begins past 24 hours"},
      {"<p begin=\"abc\" end=\"2s\">Kept</p>", {"00:00:00:00|Kept", "00:00:02:00|"},
       "paragraph 1 begin=\"abc\": the time begin=\"abc\" cannot be read; it is ignored."},
  };
  struct CAllMessages : CSilentReporter {
    std::string all;
    void Message(const std::string& text, ReportIcon icon) override {
      all += text + "\n";
      CSilentReporter::Message(text, icon);
    }
  };
  for (const Case& c : cases) {
    CQuilloDoc doc;
    CAllMessages reporter;
    FormatContext ctx(reporter);
    const std::string file = Wrap(tt, c.body);
    CByteSource source(file);
    ASSERT_EQ(ImportDocument(doc, &GetDocFormatTable(), 75, source, {}, ctx, ImportPlacement::NewDocument), 0)
        << c.body;
    EXPECT_EQ(RowSummary(doc), c.rows) << c.body;
    if (*c.warning) EXPECT_NE(reporter.all.find(c.warning), std::string::npos) << reporter.all;
    else EXPECT_EQ(reporter.m_nMessages, 0) << reporter.all;
  }
}

// A roll-up caption, and the options that embed a program's 608 data from its start to `end`.
CQuilloDoc RollUpHello() {
  CQuilloDoc doc;
  AddRows(doc, {{"00:00:01:00", u"HELLO", -1.0f, -2.0f, 2, 0}, {"00:00:02:00", u""}});
  return doc;
}
ExportOptions With608Data(const char* end) {
  ExportOptions o;
  o.WebCast.SmpteTtEnableRaw = 1;
  o.ExportRangeStart = "00:00:00:00";
  o.ExportRangeEnd = end;
  return o;
}

// What a document gave: each row's start, text, rich text, mode and place.
std::vector<std::string> RowsInFull(const CQuilloDoc& doc) {
  std::vector<std::string> out = RowSummary(doc);
  for (int r = 1; r <= doc.GetRowCount(); ++r) {
    std::string rtf;
    doc.GetRowText(r, rtf);
    uint16_t mode = 0;
    doc.GetDisplayMode(r, mode);
    float h = 0, v = 0;
    doc.GetHorzPos(r, h);
    doc.GetVertPos(r, v);
    int16_t j = 0;
    doc.GetJustify(r, j);
    out[static_cast<size_t>(r - 1)] += "|" + rtf + "|" + std::to_string(mode) + "|" + std::to_string(h) + "|" +
                                       std::to_string(v) + "|" + std::to_string(j);
  }
  return out;
}

TEST(TimedTextImport, StreamedReadingReadsWhatTheTreeReads) {
  // Documents within the pull reader's rules are read as a stream; a processing instruction after the root
  // (which the pull reader leaves to the tree) makes the same document a tree's. Both give the same rows, for
  // the documents below and for every one-byte change of them the pull reader still reads; and what the pull
  // reader reads the tree parser reads too (a fault it would pass is one the tree reports).
  const CQuilloDoc source = RollUpHello();
  const std::string seeds[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<tt xmlns=\"http://www.w3.org/ns/ttml\" "
      "xmlns:tts=\"http://www.w3.org/ns/ttml#styling\" xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\" "
      "ttp:frameRate=\"25\"><head><styling><style xml:id=\"s1\" tts:color=\"yellow\" tts:fontStyle=\"italic\"/>"
      "<style xml:id=\"s2\" tts:color=\"red\"/></styling><layout><region xml:id=\"r1\" tts:origin=\"10% 80%\" "
      "tts:extent=\"80% 10%\" tts:textAlign=\"center\"/><region xml:id=\"rollup3\" tts:origin=\"10% 70%\"/>"
      "</layout></head>\n<body style=\"s1\"><!-- a note --><div region=\"r1\">\n"
      "<p begin=\"00:00:05:00\" end=\"00:00:07:00\">Later <span tts:color=\"red\">red</span> &amp; &#x266A;</p>\n"
      "<p begin=\"00:00:01:00\" end=\"00:00:03:00\" style=\"s2\">First<br/>second\r\nline</p>\n"
      "<p begin=\"3.4s\" end=\"4s\" xml:space=\"preserve\">  spaced   text </p></div>\n"
      "<div timeContainer=\"seq\" begin=\"10s\" xmlns:x=\"urn:x\"><p dur=\"2s\">seq<x:span>no</x:span></p>"
      "<p dur=\"1s\" region=\"rollup3\">roll</p><x:div><p begin=\"1s\">foreign</p></x:div><div/>"
      "<div><p begin=\"1s\" dur=\"1s\"><span tts:textDecoration=\"underline\">under</span></p></div></div>\r\n"
      "stray\r text<p begin=\"20s\" end=\"21s\" tts:origin=\"20% 20%\" tts:extent=\"30% 10%\">placed</p>"
      "<metadata><p begin=\"1s\">meta</p></metadata><p begin=\"22s\" end=\"22s\">zero</p>"
      "<p begin=\"23s\" end=\"25s\"><![CDATA[cdata <text>]]></p></body></tt>\n<!-- end -->\n",
      Export(source, 75, With608Data("00:00:03:00")),
      Export(source, 110),
  };
  auto importOf = [](const std::string& bytes, int& rc) {
    CQuilloDoc doc;
    CSilentReporter reporter;
    FormatContext ctx(reporter);
    CByteSource in(bytes);
    rc = ImportDocument(doc, &GetDocFormatTable(), 75, in, {}, ctx, ImportPlacement::NewDocument);
    return rc == 0 ? RowsInFull(doc) : std::vector<std::string>{reporter.m_strLastMessage};
  };
  auto streamReads = [](std::string_view bytes) {
    CXmlStream x(bytes);
    for (;;) {
      const CXmlStream::Token t = x.Next();
      if (t == CXmlStream::Token::End) return true;
      if (t == CXmlStream::Token::Fault) return false;
    }
  };
  const std::string changes = "<>/\"'=&!-?[] a";
  for (const std::string& seed : seeds) {
    ASSERT_TRUE(streamReads(seed)) << seed;
    int rcStream = 0, rcTree = 0;
    const std::vector<std::string> rows = importOf(seed, rcStream);
    ASSERT_EQ(rcStream, 0) << rows[0];
    EXPECT_GE(rows.size(), 2u);
    EXPECT_EQ(importOf(seed + "<?tree?>", rcTree), rows);
    size_t streamed = 0;
    for (size_t at = 0; at < seed.size(); ++at) {
      // Cut there, the byte gone, and two of the changes put before it and in its place.
      std::vector<std::string> variants = {seed.substr(0, at), seed.substr(0, at) + seed.substr(at + 1)};
      for (size_t k = 0; k < 2; ++k) {
        const char c = changes[(at * 2 + k) % changes.size()];
        variants.push_back(seed.substr(0, at) + c + seed.substr(at));
        variants.push_back(seed.substr(0, at) + c + seed.substr(at + 1));
      }
      for (const std::string& v : variants) {
        if (!streamReads(v)) continue;
        ++streamed;
        CXmlTree tree;
        ASSERT_EQ(tree.Load(v), CXmlTree::LoadStatus::Ok) << v;
        EXPECT_EQ(importOf(v, rcStream), importOf(v + "<?tree?>", rcTree)) << v;
        EXPECT_EQ(rcStream, rcTree) << v;
      }
    }
    EXPECT_GT(streamed, seed.size());
  }
  // Beyond the pull reader's rules the tree reads the document: a DOCTYPE, a second root, a deep nesting.
  for (const char* other : {"<!DOCTYPE tt><tt><body><p begin=\"1s\" end=\"2s\">a</p></body></tt>",
                            "<tt><body><p begin=\"1s\" end=\"2s\">a</p></body></tt><tt/>"}) {
    EXPECT_FALSE(streamReads(other));
    int rc = 0;
    EXPECT_EQ(importOf(other, rc)[0].rfind("00:00:01:00|a|", 0), 0u) << other;
    EXPECT_EQ(rc, 0);
  }
  std::string deep;
  for (size_t i = 0; i <= CXmlStream::kMaxDepth; ++i) deep += "<a>";
  EXPECT_FALSE(streamReads(deep));
}

TEST(TimedTextExport, FrameTimesRoundToTheNearestFrame) {
  // 00:09:59;00 drop frame is frame 17952, 17952 x 1001 / 30000 = 598.998 s: the nearest frame at 29.97 is
  // 00:09:59:00 (truncating gave 00:09:58:29, a frame early; ttconv reads both writers' files back at 599.000).
  CQuilloDoc doc;
  doc.SetTimeCodeMode(1);
  AddRows(doc, {{"00:09:59;00", u"Hello"}, {"00:10:01;15", u""}});
  for (int id : {75, 110}) {
    const std::string x = Export(doc, id);
    EXPECT_NE(x.find(id == 75 ? "begin='00:09:59:00' end='00:10:01:15'" : "begin=\"00:09:59:00\" end=\"00:10:01:15\""),
              std::string::npos)
        << id << x;
  }
  ExportOptions ms;
  ms.SmpteTtTimeCodeFormat = 1;
  EXPECT_NE(Export(doc, 75, ms).find("begin='00:09:58.998'"), std::string::npos);
}

CQuilloDoc CaptionDoc() {
  CQuilloDoc doc;
  AddRows(doc, {{"00:00:01:00", u"Twenty characters ok", 0.0f, -2.0f, 1, 0},
                {"00:00:03:00", u"", -1.0f, -2.0f, 2, 0},
                {"00:00:04:00", u"Twenty characters ok", -1.0f, -2.0f, 2, 0},
                {"00:00:06:00", u"", -1.0f, -2.0f, 2, 0}});
  return doc;
}

TEST(TimedTextExport, SmpteTtLayout) {
  CQuilloDoc doc = CaptionDoc();
  ExportOptions o;
  o.WebCast.Title = "<&>";
  o.WebCast.TitleEnable = 1;
  std::string x = Export(doc, 75, o);
  EXPECT_NE(x.find("<p region='pop1' style='basic' begin='00:00:01:00' end='00:00:03:00' tts:origin='10% 84.66%' "
                   "tts:extent='50% 5.33%'>Twenty characters ok</p>"),
            std::string::npos)
      << x;
  EXPECT_NE(x.find("tts:origin='25% 84.66%'"), std::string::npos);
  EXPECT_NE(x.find("<ttm:title>&lt;&amp;&gt; </ttm:title>"), std::string::npos);
  o.SmpteTt16x9 = 1;
  x = Export(doc, 75, o);
  EXPECT_NE(x.find("tts:origin='20% 84.66%' tts:extent='37.5% 5.33%'"), std::string::npos);
  EXPECT_NE(x.find("SMPTE-TT Captions (16x9)"), std::string::npos);

  // MAGIC writes hundredths; the Netflix profiles frames; the subtitle profile one paragraph per caption.
  CQuilloDoc two;
  AddRows(two, {{"00:00:01:15", u"top line\rbottom", -1.0f, -2.0f, 2, 0}, {"00:00:03:00", u""}});
  ExportOptions f30;
  f30.ExportFrameRate = 0;
  EXPECT_NE(Export(two, 81, f30).find("begin='00:00:01.50'"), std::string::npos);
  EXPECT_NE(Export(two, 96, f30).find("begin='00:00:01:15'"), std::string::npos);
  const std::string sdh = Export(two, 97, f30);
  EXPECT_NE(sdh.find("<p begin='00:00:01:15' end='00:00:03:00' region='bottom' style='basic' tts:textAlign='center'>"
                     "top line<br/>bottom</p>"),
            std::string::npos)
      << sdh;
  f30.SmpteTtTimeCodeFormat = 1;
  EXPECT_NE(Export(two, 75, f30).find("begin='00:00:01.500'"), std::string::npos);
  int error = 0;
  CQuilloDoc empty;
  AddRows(empty, {});
  Export(empty, 75, {}, &error);
  EXPECT_EQ(error, kErrFormatNoRows);
}

TEST(TimedTextExport, SpansPreserveAndEscapes) {
  CQuilloDoc doc;
  AddRows(doc, {{"00:00:01:00", u"a *b* c  & <d>", 0.0f, -2.0f, 1, 0}});
  const std::string x = Export(doc, 75);
  EXPECT_NE(x.find("xml:space='preserve'"), std::string::npos) << x;
  EXPECT_NE(x.find("a <span tts:fontStyle='italic'>b</span><span> c  &amp; &lt;d&gt;</span></p>"), std::string::npos)
      << x;
  EXPECT_NE(x.find("end='00:00:02:00'"), std::string::npos);  // no stop: one second
}

TEST(TimedText608, EmbeddedDataRoundTrip) {
  const CQuilloDoc doc = RollUpHello();
  ExportOptions o = With608Data("00:00:03:10");  // 100 frames
  const std::string x = Export(doc, 75, o);
  const size_t b = x.find("<smpte:data encoding=\"Base64\"");
  ASSERT_NE(b, std::string::npos) << x;
  const size_t body = x.find(">\n", b) + 2, end = x.find("   </smpte:data >", b);
  std::string lines = x.substr(body, end - body);
  std::vector<std::string> parts;
  for (size_t p = 0; p < lines.size();) {
    size_t e = lines.find('\n', p);
    parts.push_back(lines.substr(p + 4, e - p - 4));
    p = e + 1;
  }
  ASSERT_EQ(parts.size(), 9u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(parts[i].size(), 64u);
  EXPECT_EQ(parts[8].size(), 24u);
  EXPECT_EQ(parts[8].substr(22), "==");

  // Read back: the captions come from the 608 data; with NoRaw from the paragraphs.
  CQuilloDoc back;
  ASSERT_EQ(Import(back, 75, x), 0);
  ASSERT_GE(back.GetRowCount(), 1);
  EXPECT_EQ(RowSummary(back)[0], "00:00:01:00|HELLO");
  // The data split differently across lines and blanks decodes the same.
  std::string respaced = x;
  const std::string joined = [&] {
    std::string j;
    for (const auto& p : parts) j += p;
    return j;
  }();
  std::string spaced;
  for (size_t i = 0; i < joined.size(); ++i) spaced += joined[i] + std::string(i % 7 == 3 ? " \n  " : "");
  respaced.replace(body, end - body, spaced + "\n");
  CQuilloDoc back2;
  ASSERT_EQ(Import(back2, 75, respaced), 0);
  EXPECT_EQ(RowSummary(back2), RowSummary(back));
  ImportOptions noRaw;
  noRaw.SmpteImportNoRaw = 1;
  CQuilloDoc paragraphs;
  ASSERT_EQ(Import(paragraphs, 75, x, noRaw), 0);
  EXPECT_EQ(RowSummary(paragraphs), (std::vector<std::string>{"00:00:01:00|HELLO", "00:00:02:00|"}));

  // FILM time code: five packets every four frames.
  CQuilloDoc film;
  film.SetTimeCodeMode(3);
  AddRows(film, {{"00:00:01:00", u"HELLO", -1.0f, -2.0f, 2, 0}});
  o.ExportRangeEnd = "00:00:04:04";
  const std::string y = Export(film, 75, o);
  const size_t fb = y.find("begin='");
  ASSERT_NE(fb, std::string::npos);
  const size_t fbody = y.find(">\n", fb) + 2, fend = y.find("   </smpte:data >", fb);
  std::string b64;
  for (char c : y.substr(fbody, fend - fbody))
    if (c != ' ' && c != '\n') b64 += c;
  EXPECT_EQ(b64.size(), 668u);  // 125 packets: 500 bytes
  // Netflix profiles never carry the data.
  EXPECT_EQ(Export(doc, 96, o).find("smpte:data "), std::string::npos);
  EXPECT_EQ(Export(doc, 97, o).find("smpte:data "), std::string::npos);
}

TEST(TimedText608, Base64Groups) {
  uint8_t out[3];
  EXPECT_EQ(Base64DecodeQuad("QUJD", out), 3);
  EXPECT_EQ(Base64DecodeQuad("QUI=", out), 2);
  EXPECT_EQ(Base64DecodeQuad("QQ==", out), 1);
  EXPECT_EQ(Base64DecodeQuad("Q!==", out), 0);
  EXPECT_EQ(Base64DecodeQuad("Q=Q=", out), 0);
  std::string s;
  const uint8_t bytes[] = {'A', 'B', 'C', 'D'};
  Base64Encode(bytes, 4, s);
  EXPECT_EQ(s, "QUJDRA==");
}

TEST(ImscExport, RegionsAndRollUp) {
  CQuilloDoc doc;
  AddRows(doc, {{"00:00:01:00", u"Twenty characters ok\rTwenty characters ok", -1.0f, -2.0f, 2, 0},
                {"00:00:03:00", u"one", 0.0f, -2.0f, 1, 2},
                {"00:00:04:00", u"two", 0.0f, -2.0f, 1, 2},
                {"00:00:05:00", u"three", 0.0f, -2.0f, 1, 2},
                {"00:00:07:00", u""}});
  ExportOptions o;
  o.SmpteTt16x9 = 1;
  o.ExportFrameRate = 0;
  std::string x = Export(doc, 110, o);
  EXPECT_NE(x.find("tts:origin=\"31.25% 79.33%\" tts:extent=\"37.5% 10.66%\""), std::string::npos) << x;
  EXPECT_EQ(Count(x, "<div region=\"rollup2_"), 1u);
  EXPECT_NE(x.find("<p begin=\"00:00:03:00\" end=\"00:00:05:00\" style=\"basic\">one</p>"), std::string::npos) << x;
  EXPECT_NE(x.find("<p begin=\"00:00:04:00\" end=\"00:00:07:00\" style=\"basic\">two</p>"), std::string::npos) << x;
  o.SmpteTt16x9 = 0;
  o.TtmlTimeCodeFormat = 1;
  x = Export(doc, 110, o);
  EXPECT_NE(x.find("tts:origin=\"25% 79.33%\" tts:extent=\"50% 10.66%\""), std::string::npos);
  EXPECT_NE(x.find("begin=\"00:00:01.000\""), std::string::npos);
  EXPECT_EQ(Count(x, "<div"), Count(x, "</div>"));
}

TEST(DfxpExport, FormsOfTheThreeIds) {
  CQuilloDoc doc;
  doc.SetTimeCodeMode(0);
  AddRows(doc, {{"10:00:01:00", u"hello", -1.0f, -2.0f, 2, 0}, {"10:00:02:15", u""}});
  ExportOptions o;
  o.ExportFrameRate = 0;
  const std::string x68 = Export(doc, 68, o);
  EXPECT_EQ(x68.substr(0, 5), "\xEF\xBB\xBF<p");
  EXPECT_NE(x68.find("begin=\"0:00:01.00\" end=\"0:00:02.50\""), std::string::npos) << x68;
  EXPECT_NE(x68.find("</p>\r\n</div>\r\n"), std::string::npos);
  CQuilloDoc mijo;
  mijo.SetTimeCodeMode(0);
  AddRows(mijo, {{"01:02:05:15", u"a\rb", -1.0f, -2.0f, 2, 0}});
  const std::string x78 = Export(mijo, 78, o);
  EXPECT_NE(x78.find("begin=\"00:00:3725.50\""), std::string::npos) << x78;
  EXPECT_NE(x78.find(">a b</p>"), std::string::npos);
}

TEST(QuickTimeText, ExportAndImport) {
  CQuilloDoc doc;
  AddRows(doc, {{"01:00:00:00", u"first", -1.0f, -2.0f, 2, 0}, {"01:00:02:00", u""}, {"01:00:03:00", u"second"}});
  ExportOptions o;
  o.ExportFile = "/tmp/out/caps.txt";
  CByteSink sink;
  const std::string qt = Export(doc, 28, o, nullptr, &sink);
  EXPECT_NE(qt.find("\r\n\r\n[00:00:00.00]\r\n{justify:center}first\r\n"), std::string::npos) << qt;
  ASSERT_EQ(sink.SideFiles().size(), 1u);
  EXPECT_EQ(sink.SideFiles()[0].strExtension, ".smi");
  EXPECT_NE(sink.SideFiles()[0].bytes.find("<textstream region=\"textregion\" src=\"caps.txt\"/>"), std::string::npos);
  EXPECT_EQ(CByteSink::SidePath("/tmp/out/caps.txt", ".smi"), "/tmp/out/caps.smi");
  const std::string flash = Export(doc, 40, o);
  EXPECT_NE(flash.find("[00:00:00.00]\r\nfirst\r\n\r\n[00:00:02.00]\r\n\r\n"), std::string::npos) << flash;

  CQuilloDoc in;
  ASSERT_EQ(Import(in, 28, "{QTtext}{font: Arial}\r\n[00:00:05.50]\r\nfirst {x}line\r\nsecond {open\r\n[00:00:08.00]\r\n"), 0);
  EXPECT_EQ(RowSummary(in), (std::vector<std::string>{"00:00:05:15|first line/second {open", "00:00:08:00|"}));
}

TEST(SoftitlerImport, EncodingsGiveTheSameRows) {
  const std::u16string text =
      u"header\r\n[1]\r\n00:00:01:00\r\n00:00:03:00\r\n[TOP]one [I]two[/I] [B]x\r\nline [open\r\n"
      u"[2]\r\n00:00:05:00\r\n00:00:06:00\r\n\U0001F600\r\n[/BODY]\r\n[3]\r\n00:00:07:00\r\n00:00:08:00\r\nafter\r\n";
  const std::string utf8 = Utf16ToUtf8(text);
  std::string le = "\xFF\xFE", be32 = std::string("\x00\x00\xFE\xFF", 4);
  for (char16_t u : text) le += static_cast<char>(u & 0xFF), le += static_cast<char>(u >> 8);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    for (int s = 24; s >= 0; s -= 8) be32 += static_cast<char>((cp >> s) & 0xFF);
  }
  std::vector<std::string> first;
  for (const std::string& bytes : {utf8, "\xEF\xBB\xBF" + utf8, le, be32}) {
    CQuilloDoc doc;
    ASSERT_EQ(Import(doc, 113, bytes), 0);
    if (first.empty()) first = RowSummary(doc);
    EXPECT_EQ(RowSummary(doc), first);
  }
  EXPECT_EQ(first, (std::vector<std::string>{"00:00:01:00|one two x/line [open", "00:00:03:00|", "00:00:05:00|??",
                                             "00:00:06:00|"}));
}

// Outside references: xmllint, ttconv, ffmpeg and imscJS read what the writers write, and the importer reads
// what they write.
class TimedTextOracles : public ::testing::Test {
protected:
  void SetUp() override {
    dir = std::filesystem::path(QUILLO_BINARY_DIR) / ("tt-oracles-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(TimedTextOracles, WritersReadByReferences) {
  const std::string xmllint = testtools::FindProgram("xmllint"), ttconv = testtools::FindProgram("ttconv");
  ASSERT_FALSE(xmllint.empty()) << "xmllint is not installed";
  ASSERT_FALSE(ttconv.empty()) << "ttconv is not installed";
  CQuilloDoc doc = CaptionDoc();
  for (int id : {75, 81, 96, 97, 110, 60, 78}) {
    const std::filesystem::path f = dir / ("out" + std::to_string(id) + ".xml");
    testtools::WriteFile(f, Export(doc, id));
    EXPECT_EQ(testtools::Run({xmllint, "--noout", f.string()}, (dir / "lint.log").string()), 0)
        << id << testtools::ReadFile(dir / "lint.log");
  }
  const std::filesystem::path srt = dir / "out75.srt";
  ASSERT_EQ(testtools::Run({ttconv, "convert", "--itype", "ttml", "-i", (dir / "out75.xml").string(), "-o", srt.string()},
                           (dir / "ttconv.log").string()),
            0)
      << testtools::ReadFile(dir / "ttconv.log");
  const std::string s = testtools::ReadFile(srt);
  EXPECT_NE(s.find("00:00:01,000 --> 00:00:03,000\nTwenty characters ok"), std::string::npos) << s;
  EXPECT_NE(s.find("00:00:04,000 --> 00:00:06,000\nTwenty characters ok"), std::string::npos) << s;
}

TEST_F(TimedTextOracles, ImportsWhatOtherToolsWrite) {
  const std::string ttconv = testtools::FindProgram("ttconv"), ffmpeg = testtools::FindProgram("ffmpeg");
  ASSERT_FALSE(ttconv.empty());
  ASSERT_FALSE(ffmpeg.empty());
  const std::filesystem::path srt = dir / "in.srt";
  testtools::WriteFile(srt, "1\n00:00:01,500 --> 00:00:03,000\nHello world\n\n2\n00:00:04,000 --> 00:00:05,250\nBye now\n\n");
  const std::filesystem::path imsc = dir / "ttconv.ttml", ff = dir / "ffmpeg.ttml";
  ASSERT_EQ(testtools::Run({ttconv, "convert", "--itype", "srt", "--otype", "ttml", "-i", srt.string(), "-o", imsc.string()},
                           (dir / "t.log").string()),
            0);
  ASSERT_EQ(testtools::Run({ffmpeg, "-loglevel", "error", "-y", "-i", srt.string(), ff.string()}, (dir / "f.log").string()), 0);
  for (const auto& f : {imsc, ff}) {
    CQuilloDoc doc;
    ASSERT_EQ(Import(doc, 75, testtools::ReadFile(f)), 0) << f;
    EXPECT_EQ(RowSummary(doc), kTwoCaptions) << f << testtools::ReadFile(f);
    CQuilloDoc itt;
    ASSERT_EQ(Import(itt, 111, testtools::ReadFile(f)), 0);
    EXPECT_EQ(RowSummary(itt), kTwoCaptions) << f;
  }
}

TEST_F(TimedTextOracles, ImscReadByImscJs) {
  const std::string node = testtools::FindProgram("node"), npm = testtools::FindProgram("npm");
  ASSERT_FALSE(node.empty()) << "node is not installed";
  ASSERT_FALSE(npm.empty()) << "npm is not installed";
  const std::filesystem::path mods = std::filesystem::path(QUILLO_BINARY_DIR) / "imsc-oracle";
  {
    std::filesystem::create_directories(mods);
    int lock = open((mods / "install.lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lock >= 0) flock(lock, LOCK_EX);
    if (!std::filesystem::exists(mods / "node_modules" / "imsc" / "src" / "main" / "js" / "doc.js"))
      testtools::Run({npm, "install", "--prefix", mods.string(), "--no-audit", "--no-fund", "--silent", "imsc@1.1.5"},
                     (mods / "npm.log").string());
    if (lock >= 0) close(lock);
  }
  ASSERT_TRUE(std::filesystem::exists(mods / "node_modules" / "imsc" / "src" / "main" / "js" / "doc.js"))
      << testtools::ReadFile(mods / "npm.log");
  CQuilloDoc doc;
  AddRows(doc, {{"00:00:01:15", u"Hello world", -1.0f, -2.0f, 2, 0},
                {"00:00:03:00", u""},
                {"00:00:04:00", u"Bye & now", -1.0f, -2.0f, 2, 0},
                {"00:00:05:07", u""}});
  const std::filesystem::path f = dir / "out.ttml";
  testtools::WriteFile(f, Export(doc, 110));
  const std::filesystem::path log = dir / "imsc.log";
  ASSERT_EQ(testtools::Run({node, std::string(QUILLO_SOURCE_DIR) + "/tests/formats/timedtext/tools/imsc_check.js",
                            mods.string(), f.string()},
                           log.string()),
            0)
      << testtools::ReadFile(log);
  // Frames at 30000/1001 frames per second: 00:00:01:15 is 1.5005 s.
  EXPECT_EQ(testtools::ReadFile(log), "1.501 3.000 \"Hello world\"\n4.000 5.234 \"Bye & now\"\n");
}

}  // namespace
