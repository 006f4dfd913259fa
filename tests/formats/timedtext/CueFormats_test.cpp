// SubRip, YouTube, Echo360 and WebVTT through the document: import into rows, export from rows, round trips
// and the WebVTT validator over what the writer produces.
#include <gtest/gtest.h>

#include "app/BatchExitCodes.h"

#include <filesystem>

#include "document/CQuilloDoc.h"
#include "document/ColorIndexMaps.h"
#include "document/RtfReader.h"
#include "formats/common/CueRichText.h"
#include "formats/timedtext/CWebVtt.h"
#include "formats/timedtext/SrtVttReader.h"
#include "formats/timedtext/SubRipFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "TestTools.h"

namespace {

// A document whose current program is empty, in 30 fps non-drop time code.
struct CueDoc {
  CQuilloDoc doc;
  // The mode goes straight to SetTimeCodeMode; the drop-frame test passes 1. Rows are removed so
  // that the first row a test adds or imports is row 1.
  CueDoc(int mode = 0) {
    doc.SetTimeCodeMode(mode);
    doc.GetProgram()->RemoveAllRows();
  }
  // Row text as lines joined by '|', with '*' around italic and '#' around bold runs.
  std::string RowText(int row) const {
    // Goes through the row's RTF, so a test sees the text and attributes that were stored.
    // Underline has no mark and is not visible in the result.
    std::string rtf;
    doc.GetRowText(row, rtf);
    std::string out;
    bool first = true;
    for (const auto& line : RtfToCueText(rtf)) {
      if (!first) out += '|';
      first = false;
      for (const auto& run : line.runs) {
        std::string t;
        // Works on UTF-16 units: a character outside ASCII shows as '?', and one made of a
        // surrogate pair as two.
        for (char16_t c : run.text) t += c < 0x80 ? static_cast<char>(c) : '?';
        // Italic is wrapped before bold, so a run with both reads "#*x*#".
        if (run.attrs & kCueItalic) t = "*" + t + "*";
        if (run.attrs & kCueBold) t = "#" + t + "#";
        out += t;
      }
    }
    return out;
  }
  // Rows count from 1. A row that does not exist gives "missing", so the comparison fails with a
  // readable value instead of following a null pointer.
  std::string Start(int row) const {
    const CGridRow* r = doc.GetRow(row);
    return r ? r->GetStartTimeText() : "missing";
  }
  // Appends a row whose lines are separated by '|', all in the same attributes. Empty text leaves
  // the row without any, which makes it a clear row: it ends the caption before it. Rows added
  // with the same start form one caption.
  void Add(const std::string& start, const std::string& text, uint8_t attrs = 0) {
    CGridRow* r = doc.AddRow();
    r->SetStartTimeText(start);
    if (!text.empty()) {
      CCueText t;
      size_t b = 0;
      // For "a|b" the first pass takes "a" (b = 0, e = 1) and the second takes "b" (b = 2, e =
      // npos) and leaves the loop. The check for npos comes after the line is stored, so the last
      // line is kept, and a trailing '|' gives an empty last line.
      while (true) {
        size_t e = text.find('|', b);
        std::string part = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
        CCueLine line;
        // Each byte becomes one character of the same value, so "\xA7" is U+00A7. The step through
        // unsigned char stops a signed char from being sign-extended to 0xFFA7.
        for (char c : part) line.Append(static_cast<char16_t>(static_cast<unsigned char>(c)), attrs);
        t.push_back(line);
        if (e == std::string::npos) break;
        b = e + 1;
      }
      r->SetText(CueTextToRtf(t, DefaultCaptionCharFormat()));
    }
  }
};

// A row as the import tests compare it: the start label and the text in the marked form of
// RowText.
struct Row {
  std::string start, text;
};

// Reads the bytes into a new document and returns its rows in order, clear rows included with
// empty text. A failed load is recorded with EXPECT, since ASSERT cannot be used in a function
// that returns a value.
std::vector<Row> Import(CueFormat f, const std::string& file, int rate = 0, int mode = 0) {
  CueDoc d(mode);
  CByteSource src(file);
  CSilentReporter rep;
  CCueImportOptions o;
  o.nImportFrameRate = rate;
  EXPECT_EQ(LoadSrtWebVtt(src, f, d.doc, o, rep), 0);
  std::vector<Row> rows;
  for (int i = 1; i <= d.doc.GetRowCount(); ++i) rows.push_back({d.Start(i), d.RowText(i)});
  return rows;
}

void ExpectRows(const std::vector<Row>& got, const std::vector<Row>& want, const char* name) {
  // Stops here on a different count, so the loop cannot index past the end of the shorter list.
  // ASSERT leaves only this function; the caller goes on with its next case.
  ASSERT_EQ(got.size(), want.size()) << name;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].start, want[i].start) << name << " row " << i + 1;
    EXPECT_EQ(got[i].text, want[i].text) << name << " row " << i + 1;
  }
}

TEST(CueImport, CuesBecomeRowsWithClearRows) {
  struct Case {
    const char* name;
    CueFormat format;
    std::string file;
    std::vector<Row> rows;
  } cases[] = {
      {"SubRip italic Hello and World", CueFormat::SubRip,
       "1\r\n00:00:01,000 --> 00:00:02,500\r\n<i>Hello</i>\r\n\r\n2\r\n00:00:04,000 --> 00:00:05,000\r\nWorld\r\n",
       {{"00:00:01:00", "*Hello*"}, {"00:00:02:15", ""}, {"00:00:04:00", "World"}, {"00:00:05:00", ""}}},
      {"a gap of 5 frames or fewer gives no clear row", CueFormat::SubRip,
       "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:02,166 --> 00:00:03,000\nB\n",
       {{"00:00:01:00", "A"}, {"00:00:02:05", "B"}, {"00:00:03:00", ""}}},
      {"a gap of 6 frames gives a clear row", CueFormat::SubRip,
       "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:02,200 --> 00:00:03,000\nB\n",
       {{"00:00:01:00", "A"}, {"00:00:02:00", ""}, {"00:00:02:06", "B"}, {"00:00:03:00", ""}}},
      {"bold across lines: SubRip resets per line", CueFormat::SubRip,
       "1\n00:00:01,000 --> 00:00:02,000\n<b>one\ntwo</b>\n",
       {{"00:00:01:00", "#one#|two"}, {"00:00:02:00", ""}}},
      {"bold across lines: WebVTT carries on", CueFormat::WebVtt,
       "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<b>one\ntwo</b>\n",
       {{"00:00:01:00", "#one#|#two#"}, {"00:00:02:00", ""}}},
      {"ampersand in SubRip and YouTube", CueFormat::YouTube,
       "00:00:01.000,00:00:02.000\nTom &amp; Jerry\n", {{"00:00:01:00", "Tom &amp; Jerry"}, {"00:00:02:00", ""}}},
      {"out of order cues are put in time order", CueFormat::SubRip,
       "2\n00:00:04,000 --> 00:00:05,000\nB\n\n1\n00:00:01,000 --> 00:00:02,000\nA\n",
       {{"00:00:01:00", "A"}, {"00:00:02:00", ""}, {"00:00:04:00", "B"}, {"00:00:05:00", ""}}},
      {"a file without a cue gives no rows", CueFormat::SubRip, "\n\n", {}},
      {"a WebVTT file of its signature alone gives no rows", CueFormat::WebVtt, "WEBVTT\n\n", {}},
      {"SubRip times without milliseconds", CueFormat::SubRip, "1\n00:00:13 --> 00:00:16\nHi\n",
       {{"00:00:13:00", "Hi"}, {"00:00:16:00", ""}}},
      {"a cue shorter than a frame lasts one frame", CueFormat::SubRip,
       "1\n00:00:01,000 --> 00:00:01,010\nA\n\n2\n00:00:05,000 --> 00:00:06,000\nB\n",
       {{"00:00:01:00", "A"}, {"00:00:01:01", ""}, {"00:00:05:00", "B"}, {"00:00:06:00", ""}}},
  };
  for (const auto& c : cases) ExpectRows(Import(c.format, c.file), c.rows, c.name);
}

// Cues whose times are the same or overlap are shown together: each caption holds a row for every cue shown
// at its time, stacked up from the bottom row (a row of n lines above the rows below it), so no text is
// written over another.
TEST(CueImport, OverlappingCuesStackAsRowsOfOneCaption) {
  // The cues at 5-8 s and 6-7 s are cut at each start and end, giving captions at 5, 6 and 7 s.
  // The long cue is therefore repeated in three rows, and the short one is a second row of the
  // caption at 6 s.
  const std::string file =
      "1\n00:00:01,000 --> 00:00:03,000\nFirst speaker\n\n2\n00:00:01,000 --> 00:00:03,000\nSecond speaker\n\n"
      "3\n00:00:05,000 --> 00:00:08,000\nLong one\nin two lines\n\n4\n00:00:06,000 --> 00:00:07,000\nOverlap\n\n";
  ExpectRows(Import(CueFormat::SubRip, file),
             {{"00:00:01:00", "First speaker"}, {"00:00:01:00", "Second speaker"}, {"00:00:03:00", ""},
              {"00:00:05:00", "Long one|in two lines"}, {"00:00:06:00", "Long one|in two lines"},
              {"00:00:06:00", "Overlap"}, {"00:00:07:00", "Long one|in two lines"}, {"00:00:08:00", ""}},
             "stacked");
  // Loaded a second time because Import returns only starts and texts, while the positions have to
  // be read from the document.
  CueDoc d;
  CByteSource src(file);
  CSilentReporter rep;
  ASSERT_EQ(LoadSrtWebVtt(src, CueFormat::SubRip, d.doc, {0}, rep), 0);
  // A fraction counts fifteenths of the height from the top: screen row 14 has 13 rows above it,
  // hence 13/15, and the two-line row starts one higher at 12/15. The bottom row is expected as
  // the special value -2 instead of a fraction.
  const struct {
    int row;
    float vert;
  } positions[] = {{1, 13.0f / 15}, {2, -2.0f}, {5, 12.0f / 15}, {6, -2.0f}};  // screen rows 14; 15; 13-14; 15
  for (const auto& p : positions) {
    // 9 is no expected position, so a call that leaves the variable untouched fails the
    // comparison.
    float v = 9;
    d.doc.GetVertPos(p.row, v);
    EXPECT_FLOAT_EQ(v, p.vert) << "row " << p.row;
  }
}

TEST(CueImport, ClockTimesFollowTheImportRateIntoDropFrame) {
  // Drop-frame labels follow clock time: the hour at 29.97 frames per second is 01:00:00:00.
  auto rows = Import(CueFormat::SubRip, "1\n01:00:00,000 --> 01:00:01,000\nA\n", 1, 1);
  ASSERT_EQ(rows.size(), 2u);
  // An hour at 29.97 is 107892 frames. Drop-frame counting skips 108 labels in an hour, and 107892
  // + 108 = 108000 = 30 x 3600, so the label is exactly one hour. Counted without dropping, the
  // same frame would be 00:59:56:12.
  EXPECT_EQ(rows[0].start, "01:00:00:00");
  EXPECT_EQ(rows[1].start, "01:00:01:00");
}

TEST(CueImport, WebVttSettingsBecomeRowLayout) {
  CueDoc d;
  CByteSource src(
      "WEBVTT\n\n00:00:01.000 --> 00:00:02.000 align:start line:0\nTop left\n\n"
      "00:00:03.000 --> 00:00:04.000 position:30%,line-left line:20%\nx\n");
  CSilentReporter rep;
  LoadSrtWebVtt(src, CueFormat::WebVtt, d.doc, {0}, rep);
  // The second between the two cues is long enough for a clear row, so the texts are rows 1 and 3
  // and the clear rows 2 and 4.
  ASSERT_EQ(d.doc.GetRowCount(), 4);
  float h, v;
  int16_t j;
  d.doc.GetHorzPos(1, h);
  d.doc.GetVertPos(1, v);
  d.doc.GetJustify(1, j);
  EXPECT_FLOAT_EQ(h, 0.0f);
  EXPECT_FLOAT_EQ(v, 0.0f);
  // Justification is 1 for left, 2 for centre and 4 for right, as in the position tag cases
  // further down.
  EXPECT_EQ(j, 1);
  d.doc.GetHorzPos(3, h);
  d.doc.GetVertPos(3, v);
  // The expected values fit a margin of 10% on each side, with the 80% between them as the range
  // from 0 to 1: (30 - 10) / 80 = 0.25 across and (20 - 10) / 80 = 0.125 down.
  EXPECT_FLOAT_EQ(h, 0.25f);
  EXPECT_FLOAT_EQ(v, 0.125f);
}

// SubRip font colours become the nearest of the eight caption colours (other font attributes are dropped)
// and "{\anN}" the position of the numeric keypad; neither is left in the text.
TEST(CueImport, SubRipFontColoursAndPositionTags) {
  // Looked up by index, so the expected colours are those of the caption palette and not the ones
  // written in the cues: #00c000 has to come back as the palette's green.
  const COLORREF kBlue = ColorIndexToRgb(1), kGreen = ColorIndexToRgb(3), kRed = ColorIndexToRgb(5),
                 kYellow = ColorIndexToRgb(6), kWhite = ColorIndexToRgb(7);
  // Positions use 0, -1 and -2 for left, centre and right, and for top, middle and bottom. The tag
  // digit runs along the keypad from the bottom left, so 6 is the middle row at the right:
  // vertical -1, horizontal -2, justification 4. 0 is no keypad position, so that tag stays in the
  // text. A colour of 0 can mean the default because no case expects black.
  const struct {
    const char* cue;
    const char* text;
    COLORREF colour;  // of the first character; 0 for the default colour
    float fVert, fHorz;
    int16_t nJustify;  // 0: no position set
  } cases[] = {
      {"<font color=\"#ffff00\">Yellow</font>", "Yellow", kYellow, 0, 0, 0},
      {"<font face=\"Arial\" color=#FF0000 size=12>Red</font>", "Red", kRed, 0, 0, 0},
      {"<FONT COLOR='#00c000'>Green</FONT>", "Green", kGreen, 0, 0, 0},
      {"<font color=\"#f0f0e0\">Near white</font>", "Near white", kWhite, 0, 0, 0},
      {"<font color=\"navy\">Navy</font>", "Navy", kBlue, 0, 0, 0},
      {"<font face=\"Arial\">Face only</font>", "Face only", 0, 0, 0, 0},
      {"<font color=\"nonsense\">Unknown</font>", "Unknown", 0, 0, 0, 0},
      {"{\\an1}Bottom left", "Bottom left", 0, -2.0f, 0.0f, 1},
      {"{\\an2}Bottom", "Bottom", 0, -2.0f, -1.0f, 2},
      {"{\\an3}Bottom right", "Bottom right", 0, -2.0f, -2.0f, 4},
      {"{\\an4}Middle left", "Middle left", 0, -1.0f, 0.0f, 1},
      {"{\\an5}Middle", "Middle", 0, -1.0f, -1.0f, 2},
      {"{\\an6}Middle right", "Middle right", 0, -1.0f, -2.0f, 4},
      {"{\\an7}Top left", "Top left", 0, 0.0f, 0.0f, 1},
      {"{\\an8}<font color=\"#ffff00\">Top</font>", "Top", kYellow, 0.0f, -1.0f, 2},
      {"{\\an9}Top right", "Top right", 0, 0.0f, -2.0f, 4},
      {"{\\an0}Not a tag", "{\\an0}Not a tag", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    CueDoc d;
    const std::string file = std::string("1\n00:00:01,000 --> 00:00:02,000\n") + c.cue + "\n";
    CByteSource src(file);
    CSilentReporter rep;
    ASSERT_EQ(LoadSrtWebVtt(src, CueFormat::SubRip, d.doc, {0}, rep), 0);
    // One row for the cue and one clear row at its end; a tag must not add rows of its own.
    ASSERT_EQ(d.doc.GetRowCount(), 2) << c.cue;
    EXPECT_EQ(d.RowText(1), c.text) << c.cue;
    std::string rtf;
    d.doc.GetRowText(1, rtf);
    CRichTextContent content;
    // Colours are not part of RowText, so the row's RTF is read back into a content that holds a
    // format for each character.
    CRtfReader::Read(rtf, DefaultCaptionCharFormat(), content);
    // FormatAt(0) below needs a first character.
    ASSERT_FALSE(content.text.empty()) << c.cue;
    const CHARFORMAT2W cf = content.FormatAt(0);
    // The default colour may be stored as the automatic flag or as the default's own colour value;
    // either one is accepted.
    if (c.colour == 0)
      EXPECT_TRUE((cf.dwEffects & CFE_AUTOCOLOR) != 0 || cf.crTextColor == DefaultCaptionCharFormat().crTextColor) << c.cue;
    else
      EXPECT_EQ(cf.crTextColor, c.colour) << c.cue;
    // Without a position tag the case says nothing about the layout, and its zeros must not be
    // compared.
    if (c.nJustify == 0) continue;
    float h = 9, v = 9;
    int16_t j = 0;
    d.doc.GetHorzPos(1, h);
    d.doc.GetVertPos(1, v);
    d.doc.GetJustify(1, j);
    EXPECT_FLOAT_EQ(v, c.fVert) << c.cue;
    EXPECT_FLOAT_EQ(h, c.fHorz) << c.cue;
    EXPECT_EQ(j, c.nJustify) << c.cue;
  }
  // The colour ends with its end tag and lasts across the lines of the cue until then.
  CueDoc d;
  const std::string file = "1\n00:00:01,000 --> 00:00:02,000\n<font color=\"#ff0000\">one\ntwo</font> three\n";
  CByteSource src(file);
  CSilentReporter rep;
  ASSERT_EQ(LoadSrtWebVtt(src, CueFormat::SubRip, d.doc, {0}, rep), 0);
  std::string rtf;
  d.doc.GetRowText(1, rtf);
  CRichTextContent content;
  CRtfReader::Read(rtf, DefaultCaptionCharFormat(), content);
  // Keeps the fixed indexes below in range. The line break counts as one unit at index 3, so the
  // second line starts at index 4 and the text after the end tag at index 7.
  ASSERT_EQ(content.text.size(), std::u16string(u"one\rtwo three").size());
  EXPECT_EQ(content.FormatAt(4).crTextColor, kRed);   // "t" of two
  EXPECT_NE(content.FormatAt(9).crTextColor, kRed);   // "t" of three
}

// Saves the document through SaveSrt and returns the bytes. In batch mode the times stay as they
// are in the rows; otherwise SubRip and YouTube are shifted so that the first caption starts at
// the offset in the options. For tests that expect success, since any other result is recorded as
// a failure.
std::string Export(CueDoc& d, SrtKind kind, bool batch, CSrtExportOptions o = {}) {
  struct Interactive : CSilentReporter {
    bool IsBatchMode() const override { return false; }
  } interactive;
  CSilentReporter silent;
  IReporter& rep = batch ? static_cast<IReporter&>(silent) : interactive;
  CByteSink sink;
  // Overrides whatever rate the caller put in the options, which are a copy.
  o.nExportFrameRate = 0;
  EXPECT_EQ(SaveSrt(d.doc, kind, o, sink, rep), 0);
  return sink.Bytes();
}

TEST(CueExport, SubRipYouTubeAndEcho360) {
  CueDoc d;
  d.Add("00:00:10:00", "Hello");
  d.Add("00:00:12:00", "World");
  // Ends the second caption at 14 s and writes no cue itself.
  d.Add("00:00:14:00", "");
  // Interactive without an offset: the first start of 10 s becomes 0 and the other times move by
  // the same amount.
  EXPECT_EQ(Export(d, SrtKind::SubRip, false),
            "\xEF\xBB\xBF" "1\r\n00:00:00,000 --> 00:00:02,000\r\nHello\r\n\r\n2\r\n00:00:02,000 --> 00:00:04,000\r\nWorld\r\n\r\n");
  EXPECT_EQ(Export(d, SrtKind::SubRip, true),
            "\xEF\xBB\xBF" "1\r\n00:00:10,000 --> 00:00:12,000\r\nHello\r\n\r\n2\r\n00:00:12,000 --> 00:00:14,000\r\nWorld\r\n\r\n");
  EXPECT_EQ(Export(d, SrtKind::YouTube, true),
            "\xEF\xBB\xBF" "00:00:10.000,00:00:12.000\r\nHello\r\n\r\n00:00:12.000,00:00:14.000\r\nWorld\r\n\r\n");
  // Echo360 keeps the row times even when interactive. It gives a start and a duration in
  // milliseconds instead of an end (12 s - 10 s = 2000), and has neither the byte-order mark nor
  // CR LF.
  EXPECT_EQ(Export(d, SrtKind::Echo360, false),
            "<track type=\"closed-captioning\" language=\"EN_US\">\n"
            "   <data type=\"text\" time=\"10000\" duration=\"2000\">Hello</data>\n"
            "   <data type=\"text\" time=\"12000\" duration=\"2000\">World</data>\n</track>\n");
  CSrtExportOptions blank;
  blank.bEnaBlankFrames = true;
  // The first cue ends two frames before the next start: 12:00 less 2 is 11:28, and 28 / 30 s is
  // 933 ms. The second is followed by a clear row, so it keeps its full end at 14 s.
  blank.nBlankFrames = 2;
  std::string s = Export(d, SrtKind::SubRip, true, blank);
  EXPECT_NE(s.find("00:00:10,000 --> 00:00:11,933"), std::string::npos) << s;  // 11:28 in frame terms
  EXPECT_NE(s.find("00:00:12,000 --> 00:00:14,000"), std::string::npos) << s;
}

// Two SubRip cues that overlap (A 1-6 s, B 3-4 s) read as three captions: A, A and B, A. With blank frames
// on, the pieces of that one stacked caption follow one another without a blank (A never leaves the screen,
// as ttconv shows the file: A 1-3, both 3-4, A 4-6); a caption that does leave the screen still ends the
// frames early.
TEST(CueExport, BlankFramesLeaveStackedPiecesWhole) {
  // Imported as rows at 1 s (A), 3 s (A and B), 4 s (A), 6 s (C) and a clear row at 7 s. C
  // replaces A at 6 s without a clear row between, so that is the one place where frames are taken
  // off: 05:28, or 5,933 ms.
  const std::string srt = "1\r\n00:00:01,000 --> 00:00:06,000\r\nA\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nB\r\n\r\n"
                          "3\r\n00:00:06,000 --> 00:00:07,000\r\nC\r\n\r\n";
  CueDoc d;
  CByteSource src(srt);
  CSilentReporter rep;
  ASSERT_EQ(LoadSrtWebVtt(src, CueFormat::SubRip, d.doc, {0}, rep), 0);
  CSrtExportOptions blank;
  blank.bEnaBlankFrames = true;
  blank.nBlankFrames = 2;
  const std::string out = Export(d, SrtKind::SubRip, true, blank);
  // If the pieces were cut as well, the first two would end at 2,933 and 3,933 and not be found.
  for (const char* times : {"00:00:01,000 --> 00:00:03,000", "00:00:03,000 --> 00:00:04,000",
                            "00:00:04,000 --> 00:00:05,933", "00:00:06,000 --> 00:00:07,000"})
    EXPECT_NE(out.find(times), std::string::npos) << times << "\n" << out;
}

TEST(CueExport, TagsRowsOfOneCaptionAndCharacters) {
  CueDoc d;
  // Built by hand because Add gives a whole row one set of attributes, and this row needs a plain
  // and a bold run.
  CGridRow* r = d.doc.AddRow();
  r->SetStartTimeText("00:00:01:00");
  r->SetText(CueTextToRtf({CCueLine{{{u"one ", 0}, {u"two", kCueBold}}}}, DefaultCaptionCharFormat()));
  // The same start as the row before makes this the second row of that caption. The character 0xA7
  // is expected in the output as the music note U+266A.
  d.Add("00:00:01:00", "second row \xA7 & co");
  d.Add("00:00:03:00", "");
  // The rows of a caption become the lines of one cue, and '&' is written as it is.
  EXPECT_EQ(Export(d, SrtKind::SubRip, true),
            "\xEF\xBB\xBF" "1\r\n00:00:01,000 --> 00:00:03,000\r\none <b>two</b>\r\nsecond row \xE2\x99\xAA & co\r\n\r\n");
  // Echo360 puts the rows on one line with a space between them, drops the bold tags and escapes
  // '&', as XML needs.
  EXPECT_EQ(Export(d, SrtKind::Echo360, true),
            "<track type=\"closed-captioning\" language=\"EN_US\">\n"
            "   <data type=\"text\" time=\"1000\" duration=\"2000\">one two second row \xE2\x99\xAA &amp; co</data>\n"
            "</track>\n");
}

// DEL (0x7F) is a special blank of caption text: a cue shows it as a space, never as the control byte.
TEST(CueExport, DelIsWrittenAsASpace) {
  CueDoc d;
  d.Add("00:00:01:00", "de\x7Fl");
  d.Add("00:00:03:00", "");
  // Each expected text includes what stands on both sides of it, so an extra or lost character
  // next to the blank is noticed too.
  const struct {
    SrtKind kind;
    const char* text;
  } cases[] = {{SrtKind::SubRip, "\r\nde l\r\n"}, {SrtKind::YouTube, "\r\nde l\r\n"}, {SrtKind::Echo360, ">de l<"}};
  for (const auto& c : cases) {
    const std::string s = Export(d, c.kind, true);
    EXPECT_NE(s.find(c.text), std::string::npos) << s;
    EXPECT_EQ(s.find('\x7F'), std::string::npos) << s;
  }
}

// The bytes can only come back equal if the source is already in the writer's form (byte-order
// mark, line ends, blank line after each cue) and its times fall on whole frames, as 2,500 ms does
// with frame 15.
TEST(CueRoundTrip, SubRipAndWebVttKeepTextAndTimes) {
  const std::string srt =
      "\xEF\xBB\xBF" "1\r\n00:00:01,000 --> 00:00:02,500\r\n<i>Hello</i> there\r\nsecond <b>line</b>\r\n\r\n"
      "2\r\n00:00:04,000 --> 00:00:05,000\r\nWorld \xC3\xA9\r\n\r\n";
  CueDoc a;
  CByteSource src(srt);
  CSilentReporter rep;
  LoadSrtWebVtt(src, CueFormat::SubRip, a.doc, {0}, rep);
  // Batch mode, since an interactive export would move the first cue from 1 s to 0.
  std::string again = Export(a, SrtKind::SubRip, true);
  EXPECT_EQ(again, srt);

  const std::string vtt =
      "\xEF\xBB\xBFWEBVTT\n\n00:00:01.000 --> 00:00:02.500\n<i>Hello</i> there\n\n"
      "00:00:04.000 --> 00:00:05.000\nWorld &amp; \xC3\xA9\n\n\n";
  CueDoc b;
  CByteSource vsrc(vtt);
  LoadSrtWebVtt(vsrc, CueFormat::WebVtt, b.doc, {0}, rep);
  CWebVtt writer;
  CWebVttOptions o;
  o.nExportFrameRate = 0;
  // The source has no cue settings, while the writer by default adds align, line, position and
  // size to each cue.
  o.bOmitCueSettings = true;
  CByteSink sink;
  EXPECT_EQ(writer.Export(b.doc, o, sink, rep), 0);
  EXPECT_EQ(sink.Bytes(), vtt);
}

// Unlike SubRip, rows of one caption become separate cues with the same times, because each row
// has a position of its own.
TEST(WebVttExport, CueSettingsFromEachRow) {
  CueDoc d;
  d.Add("00:00:01:00", "first row");
  d.Add("00:00:01:00", "second, longer row");
  // Row 1 goes to the top and row 2 to the bottom, expected below as line:10% and line:85%. The
  // sizes fit 2.5% for each character: 9 characters give 22.5, rounded to 23, and 18 give 45.
  d.doc.SetVertPos(1, 0.0f);
  d.doc.SetVertPos(2, -2.0f);
  d.Add("00:00:03:00", "");
  CWebVtt writer;
  CWebVttOptions o;
  o.nExportFrameRate = 0;
  CByteSink sink;
  CSilentReporter rep;
  EXPECT_EQ(writer.Export(d.doc, o, sink, rep), 0);
  EXPECT_EQ(sink.Bytes(),
            "\xEF\xBB\xBFWEBVTT\n\n"
            "00:00:01.000 --> 00:00:03.000 align:center line:10% position:50% size:23%\nfirst row\n\n"
            "00:00:01.000 --> 00:00:03.000 align:center line:85% position:50% size:45%\nsecond, longer row\n\n\n");
  CueDoc empty;
  CByteSink none;
  // A document without rows is an error, yet the signature has already been written by then, as
  // the last check shows.
  EXPECT_EQ(writer.Export(empty.doc, o, none, rep), kErrFormatNoRows);
  EXPECT_EQ(BatchExitCodeOf(kErrFormatNoRows, BatchPhase::Export), 205);
  EXPECT_EQ(none.Bytes(), "\xEF\xBB\xBFWEBVTT\n\n");
}

TEST(WebVttExport, EveryFileWePassesTheValidator) {
  std::string why;
  std::string folder = testtools::WebVttValidatorFolder(why);
  // Leaves the test as skipped, with the reason, on a machine where the validator cannot be used.
  if (folder.empty()) GTEST_SKIP() << "WebVTT validator not available: " << why;
  CueDoc d;
  CGridRow* r = d.doc.AddRow();
  r->SetStartTimeText("00:00:01:00");
  // Italic and underline overlap without either containing the other, so the writer has to close
  // and reopen tags to keep them nested. The text "<&>" has to be escaped, or it would read as
  // markup.
  r->SetText(CueTextToRtf({CCueLine{{{u"a ", kCueItalic}, {u"b <&> ", kCueItalic | kCueUnderline}, {u"c", kCueUnderline}}}},
                          DefaultCaptionCharFormat()));
  // The arrow separates the times of a cue and may not stand unescaped in its text.
  d.Add("00:00:01:00", "--> arrow");
  // No row follows, so there is no start from which to take the end of this cue; the writer has to
  // supply one.
  d.Add("00:00:02:10", "last caption without an end");
  d.doc.SetHorzPos(3, 0.3f);
  d.doc.SetJustify(3, 4);
  std::vector<std::string> files;
  // One file with cue settings and one without, under different names, so that a single validator
  // call checks both.
  for (bool omit : {false, true}) {
    CWebVtt writer;
    CWebVttOptions o;
    o.bOmitCueSettings = omit;
    CByteSink sink;
    CSilentReporter rep;
    writer.Export(d.doc, o, sink, rep);
    auto path = std::filesystem::path(QUILLO_BINARY_DIR) / "webvtt-validator" / (omit ? "omit.vtt" : "settings.vtt");
    testtools::WriteFile(path, sink.Bytes());
    files.push_back(path.string());
  }
  // Starts as the failing value, so a call that does not set it cannot pass; the broken files
  // below start from true for the same reason.
  bool ok = false;
  std::string report = testtools::ValidateWebVtt(folder, files, ok);
  EXPECT_TRUE(ok) << report;

  // The check fails on each fault a writer could make, so a pass above means something.
  const struct {
    const char* name;
    const char* file;
  } broken[] = {
      {"no-signature", "WEBVT\n\n00:00:01.000 --> 00:00:02.000\nx\n"},
      {"ends-before-start", "WEBVTT\n\n00:00:02.000 --> 00:00:01.000\nx\n"},
      {"align-middle", "WEBVTT\n\n00:00:01.000 --> 00:00:02.000 align:middle\nx\n"},
      {"arrow-in-text", "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nx --> y\n"},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.name);
    auto path = std::filesystem::path(QUILLO_BINARY_DIR) / "webvtt-validator" / (std::string(b.name) + ".vtt");
    testtools::WriteFile(path, b.file);
    bool bad = true;
    report = testtools::ValidateWebVtt(folder, {path.string()}, bad);
    EXPECT_FALSE(bad) << report;
    // The report has to name this very file, so a validator that failed for some other reason does
    // not count as having found the fault.
    EXPECT_NE(report.find(path.string() + ":"), std::string::npos) << report;
  }
}

}  // namespace

namespace {

// Each start is compared with the caption before it, not only with the first: a start that goes back ends
// the export with the ordering error for its row (in batch mode too, where it reaches standard error), and
// no cue is written whose end is before its start.
TEST(CueExport, StartBeforeThePreviousCaptionIsTheOrderingError) {
  // Collects the messages of the export so that their number and text can be compared.
  class CMessages : public CSilentReporter {
  public:
    bool IsBatchMode() const override { return true; }
    void Message(const std::string& text, ReportIcon) override { m_messages.push_back(text); }
    std::vector<std::string> m_messages;
  };
  const struct {
    const char* name;
    // Pairs of start and text as Add takes them; an empty text is a clear row.
    std::vector<std::pair<const char*, const char*>> rows;
    int nRow;              // the row named by the message
    const char* written;   // the cues written before the export ended
  } cases[] = {
      // The caption ends where the next row starts, and that row goes back: the caption is not written.
      {"next row earlier", {{"00:00:10:00", "A"}, {"00:00:20:00", "B"}, {"00:00:15:00", "C"}, {"00:00:16:00", ""}},
       3, "1\r\n00:00:10,000 --> 00:00:20,000\r\nA\r\n\r\n"},
      // A clear row between: the caption that goes back starts after the first caption but before the second.
      {"after a clear", {{"00:00:10:00", "A"}, {"00:00:20:00", "B"}, {"00:00:21:00", ""}, {"00:00:15:00", "C"},
                         {"00:00:16:00", ""}},
       4, "1\r\n00:00:10,000 --> 00:00:20,000\r\nA\r\n\r\n2\r\n00:00:20,000 --> 00:00:21,000\r\nB\r\n\r\n"
          "3\r\n00:00:15,000 --> 00:00:16,000\r\nC\r\n\r\n"},
  };
  for (const auto& c : cases) {
    CueDoc d;
    for (const auto& r : c.rows) d.Add(r.first, r.second);
    CByteSink sink;
    CMessages rep;
    CSrtExportOptions o;
    o.nExportFrameRate = 0;
    // Calls SaveSrt directly because Export expects success. In the first case B would run from 20
    // s back to 15 s, so only A is written. In the second, C runs forward from 15 to 16 s, so it
    // is still written before the error ends the export.
    EXPECT_EQ(SaveSrt(d.doc, SrtKind::SubRip, o, sink, rep), kErrFormatOrder) << c.name;
    ASSERT_EQ(rep.m_messages.size(), 1u) << c.name;
    // rfind with position 0 tests only the beginning of the message, so whatever follows this
    // sentence is left open.
    EXPECT_EQ(rep.m_messages[0].rfind("The adjusted time code for row " + std::to_string(c.nRow) + " is not ascending.", 0),
              0u) << rep.m_messages[0];
    EXPECT_EQ(sink.Bytes(), std::string("\xEF\xBB\xBF") + c.written) << c.name;
  }
}

TEST(CueExport, OutOfOrderStartEndsTheFileWithExitCode200) {
  CueDoc d;
  d.Add("00:00:10:00", "First");
  d.Add("00:00:12:00", "");
  // Goes back from 10 s to 5 s, but its own end at 6 s lies after its start, so the cue is written
  // with a duration of 1000 and the export stops behind it.
  d.Add("00:00:05:00", "Earlier");
  d.Add("00:00:06:00", "");
  d.Add("00:00:20:00", "Never written");
  d.Add("00:00:21:00", "");
  CByteSink sink;
  CSilentReporter rep;
  CSrtExportOptions o;
  o.nExportFrameRate = 0;
  EXPECT_EQ(SaveSrt(d.doc, SrtKind::Echo360, o, sink, rep), kErrFormatOrder);
  EXPECT_EQ(BatchExitCodeOf(kErrFormatOrder, BatchPhase::Export), 200);
  // The closing track tag is written in spite of the error, so the shortened file is still
  // complete XML.
  EXPECT_EQ(sink.Bytes(),
            "<track type=\"closed-captioning\" language=\"EN_US\">\n"
            "   <data type=\"text\" time=\"10000\" duration=\"2000\">First</data>\n"
            "   <data type=\"text\" time=\"5000\" duration=\"1000\">Earlier</data>\n</track>\n");
}

TEST(CueExport, InteractiveExportsStartAtTheOffset) {
  CueDoc d;
  d.Add("01:00:10:00", "Hello");
  d.Add("01:00:12:00", "");
  CSrtExportOptions o;
  // The first start, 01:00:10:00, is moved to 5 s and the end moves with it, so the duration stays
  // 2 s.
  o.strFirstSubtitleOffset = "00:00:05:00";
  EXPECT_EQ(Export(d, SrtKind::YouTube, false, o), "\xEF\xBB\xBF" "00:00:05.000,00:00:07.000\r\nHello\r\n\r\n");
}

TEST(CueImport, WebVttShortSettingKeys) {
  CueDoc d;
  CByteSource src("WEBVTT\n\n00:00:01.000 --> 00:00:02.000 A:end L:0\nx\n");
  CSilentReporter rep;
  LoadSrtWebVtt(src, CueFormat::WebVtt, d.doc, {0}, rep);
  int16_t j = 0;
  // 9 is not an expected value, so a position that is not filled in shows up as a failure.
  float v = 9, h = 9;
  d.doc.GetJustify(1, j);
  d.doc.GetVertPos(1, v);
  d.doc.GetHorzPos(1, h);
  EXPECT_EQ(j, 4);
  EXPECT_FLOAT_EQ(v, 0.0f);
  EXPECT_FLOAT_EQ(h, -2.0f);
}

}  // namespace
