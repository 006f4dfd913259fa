// PowerPixel, EZTITLE, AVID DS, DVD Architect, Spruce and DVD Studio Pro STL, DVDit, Sofni and the Sonic
// family of text scripts: bytes as written, reading back, the readers' edge cases.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "formats/broadcast/CSofniScript.h"
#include "formats/broadcast/CSonicTextScripts.h"
#include "formats/broadcast/ScriptSupport.h"
#include "tests/formats/broadcast/ScriptTestTools.h"

using namespace scripttest;

// Checks the subtitle text scripts in both directions: documents built row by row are exported and
// their bytes compared, and literal script bytes are imported and the rows compared as short
// strings. FormatRun picks reader or writer by format number and keeps one reporter and one set of
// options across its calls, so tests can count questions or see whether options were restored. The
// last test has ffmpeg read the scripts and passes it environ, which is declared outside the
// unnamed namespace because it must name the C library's variable.
extern char** environ;

namespace {

// Two captions 2 s apart with a gap, the second closed by an empty row.
TestDoc TwoCaptions(int nMode = 0) {
  TestDoc d(nMode);
  d.Add("01:00:00:00", "Hello \xE2\x82\xAC");  // euro sign
  // The out time of a caption is the start of the next row, so this row without text ends the
  // first caption and leaves a gap until 01:00:05:00.
  d.Add("01:00:02:00");
  d.Add("01:00:05:00", "Two|lines");
  d.Add("01:00:07:00");
  return d;
}

}  // namespace

TEST(PowerPixelScript, WritesTabTimesPeriodFramesUtf8AndEmptyLines) {
  TestDoc d = TwoCaptions();
  FormatRun run;
  std::string out;
  ASSERT_EQ(0, run.Write(10, d.doc, out));
  // The rows without text give no entries of their own; they show up as the out times 01:00:02.00
  // and 01:00:07.00.
  EXPECT_EQ("01:00:00.00\t01:00:02.00\r\nHello \xE2\x82\xAC\r\n\r\n"
            "01:00:05.00\t01:00:07.00\r\nTwo\r\nlines\r\n\r\n",
            out);
}

TEST(PowerPixelScript, ReadsBackWithEmptyRowsAtGapsWhateverTheLineEnds) {
  TestDoc d = TwoCaptions();
  FormatRun run;
  std::string out;
  ASSERT_EQ(0, run.Write(10, d.doc, out));
  // The closing row at 01:00:07:00 does not come back: this reader adds an empty row where a gap
  // precedes the next entry, not after the last one.
  const std::vector<std::string> expected = {"01:00:00:00 Hello \xE2\x82\xAC", "01:00:02:00", "01:00:05:00 Two|lines"};
  std::string lf = out, cr = out;
  lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
  std::replace(cr.begin(), cr.end(), '\n', '\r');
  cr.erase(std::unique(cr.begin(), cr.end(), [](char a, char b) { return a == '\r' && b == '\r'; }), cr.end());
  // CR-only: one CR per line end (the empty lines are CR CR).
  cr = out;
  for (size_t p; (p = cr.find("\r\n")) != std::string::npos;) cr.erase(p + 1, 1);
  for (const std::string& bytes : {out, lf, cr}) {
    TestDoc back;
    ASSERT_EQ(0, run.Read(10, bytes, back.doc));
    EXPECT_EQ(expected, Rows(back.doc));
  }
}

TEST(PowerPixelScript, MusicNoteAndFourByteSequences) {
  FormatRun run;
  TestDoc back;
  // E2 99 AA is the music note; a four-byte sequence becomes its surrogate pair; a stray byte stays itself.
  ASSERT_EQ(0, run.Read(10, "00:00:01:00\t00:00:02:00\r\n\xE2\x99\xAA \xF0\x9F\x98\x80 \xFF\r\n\r\n", back.doc));
  ASSERT_EQ(1, back.doc.GetRowCount());
  std::u16string plain;
  back.doc.GetRowPlainText(1, plain);
  // Documents hold the music note as U+00A7, so E2 99 AA arrives as that character. FF cannot
  // start a UTF-8 sequence and is taken as U+00FF.
  EXPECT_EQ(std::u16string(u"\u00A7 \U0001F600 \u00FF"), plain);
  TestDoc d;
  d.Add("00:00:01:00", "\xC2\xA7 x \xF0\x9F\x98\x80");
  std::string out;
  ASSERT_EQ(0, run.Write(10, d.doc, out));
  // The way back: U+00A7 leaves as the note's three bytes, and the surrogate pair is joined into
  // one four-byte sequence instead of being written as two halves.
  EXPECT_NE(std::string::npos, out.find("\xE2\x99\xAA x \xF0\x9F\x98\x80\r\n"));
}

TEST(PowerPixelScript, EntryWithoutTextGivesRowWithoutText) {
  FormatRun run;
  TestDoc back;
  // The empty line right after the times ends the entry, so "lone text" belongs to no time line
  // and is dropped.
  ASSERT_EQ(0, run.Read(10, "00:00:01:00\t00:00:02:00\r\n\r\nlone text\r\n\r\n", back.doc));
  EXPECT_EQ(std::vector<std::string>{"00:00:01:00"}, Rows(back.doc));
}

TEST(EzTitleScript, NumbersEveryRowAndWritesWindows1252) {
  TestDoc d = TwoCaptions();
  d.Add("01:00:08:00", "\xC2\xA7 caf\xC3\xA9 \xE4\xB8\xAD");  // music note, e acute, a CJK character
  FormatRun run;
  std::string out;
  ASSERT_EQ(0, run.Write(32, d.doc, out));
  // The euro sign is the single byte 80 in Windows-1252. The row without text takes number 0002
  // and runs to the start of the row after it.
  EXPECT_EQ(0u, out.find("0001 : 01:00:00:00 01:00:02:00\r\nHello \x80\r\n\r\n0002 : 01:00:02:00 01:00:05:00\r\n\r\n"));
  // The last row has no successor, so nothing follows the blank after its start time. The CJK
  // character has no Windows-1252 code and turns into a blank, which makes two blanks after the e
  // acute.
  EXPECT_NE(std::string::npos, out.find("0005 : 01:00:08:00 \r\n\xA7 caf\xE9  \r\n\r\n"));
  TestDoc back;
  ASSERT_EQ(0, run.Read(32, out, back.doc));
  const std::vector<std::string> rows = Rows(back.doc);
  // All five rows return, since rows without text were written as entries too.
  ASSERT_EQ(5u, rows.size());
  EXPECT_EQ("01:00:00:00 Hello \xE2\x82\xAC", rows[0]);
  EXPECT_EQ("01:00:02:00", rows[1]);
}

TEST(EzTitleScript, SecondSeparatorAmongTheLastSixCharactersIsText) {
  FormatRun run;
  TestDoc back;
  // The text line has digits, a colon and a period, but must stay the text of this cue and not be
  // taken for a time line.
  ASSERT_EQ(0, run.Read(32, "0001 : 00:00:01:00 00:00:02:00\r\nsee 1:2 or 3.\r\n\r\n", back.doc));
  EXPECT_EQ(std::vector<std::string>{"00:00:01:00 see 1:2 or 3."}, Rows(back.doc));
}

TEST(AvidDsScript, DropFrameTimeLinesHeaderAndTrailer) {
  TestDoc d(1);
  d.Add("01:00:00:02", "A|B");
  d.Add("01:00:03:00");
  FormatRun run;
  std::string out;
  ASSERT_EQ(0, run.Write(66, d.doc, out));
  // Inside a caption the line break is a blank and a bare LF; CR LF follows the last line.
  // Drop-frame times carry semicolons, and the rows read back below have colons again and no blank
  // after "A".
  EXPECT_EQ("\xFF\xFE" + Utf16Le(u"@ This file written with BWK Quillora\r\n\r\n<begin subtitles>\r\n"
                                 u"01;00;00;02 01;00;03;00\r\nA \nB\r\n\r\n<end subtitles>\r\n"),
            out);
  TestDoc back(1);
  ASSERT_EQ(0, run.Read(66, out, back.doc));
  EXPECT_EQ((std::vector<std::string>{"01:00:00:02 A|B", "01:00:03:00"}), Rows(back.doc));
}

TEST(AvidDsScript, RejectsFilesWithoutByteOrderMarkAndKeepsShortLinesAsText) {
  FormatRun run;
  TestDoc back;
  EXPECT_EQ(kErrImportFailed, run.Read(66, "<begin subtitles>\r\n", back.doc));
  EXPECT_EQ(0, back.doc.GetRowCount());
  // The start marker is accepted in capitals, and "ab." and the lone note are too short for time
  // lines but still count as text.
  const std::string file = "\xFF\xFE" + Utf16Le(u"<BEGIN SUBTITLES>\r\n00:00:01:00 00:00:02:00\r\nab.\r\n"
                                                u"00:00:02:01 00:00:03:00\r\n\u266A\r\n<end subtitles>\r\n");
  // Reads into the same document as the rejected import, which works because that one left no
  // rows.
  ASSERT_EQ(0, run.Read(66, file, back.doc));
  // One frame after the previous out time is later than it: an empty row stands between.
  EXPECT_EQ((std::vector<std::string>{"00:00:01:00 ab.", "00:00:02:00", "00:00:02:01 \xC2\xA7", "00:00:03:00"}),
            Rows(back.doc));
}

TEST(DvdArchitectScript, NumbersOnlyTextRowsAndJoinsLinesWithBlanks) {
  TestDoc d = TwoCaptions();
  FormatRun run;
  std::string out;
  ASSERT_EQ(0, run.Write(80, d.doc, out));
  // The second caption is number 0002 although it is the third row, because rows without text are
  // not counted. Its line break turns into a blank, as the entry has to stay on one line.
  EXPECT_EQ("\xFF\xFE" + Utf16Le(u"0001\t01:00:00:00\t01:00:02:00\tHello \u20AC\r\n\r\n"
                                 u"0002\t01:00:05:00\t01:00:07:00\tTwo lines\r\n\r\n"),
            out);
}

TEST(ScriptWriters, StartBeforeTheFirstNonZeroStartEndsTheExportWithoutAFile) {
  for (int id : {10, 32, 66, 80}) {
    // A start of zero is no reference for the order check: measured against it, 00:59:00:00 would
    // be later and pass. The reference is 01:00:00:00, so the third row is too early.
    TestDoc d;
    d.Add("00:00:00:00", "zero");
    d.Add("01:00:00:00", "first");
    d.Add("00:59:00:00", "early");
    FormatRun run;
    std::string out;
    EXPECT_EQ(kErrFormatOrder, run.Write(id, d.doc, out)) << id;
    // Here 01:00:03:00 follows 01:00:05:00 and is still accepted, since the comparison is with the
    // first start and not with the previous row.
    TestDoc ok;
    ok.Add("01:00:00:00", "first");
    ok.Add("01:00:05:00", "second");
    ok.Add("01:00:03:00", "before its predecessor, not before the first");
    EXPECT_EQ(0, run.Write(id, ok.doc, out)) << id;
  }
}

// --- Spruce and DVD Studio Pro STL ----------------------------------------------------------------------

TEST(SpruceStl, LeftTwoLineRowFor12And47) {
  TestDoc d;
  d.Add("01:00:00:00", "first|second", 0.0f);
  d.Add("01:00:02:00");
  FormatRun run;
  std::string out12, out47;
  ASSERT_EQ(0, run.Write(12, d.doc, out12));
  ASSERT_EQ(0, run.Write(47, d.doc, out47));
  // Horizontal position 0.0 stands for left with no offset.
  EXPECT_NE(std::string::npos, out12.find("$HorzAlign = Left\r\n$XOffset   = 0\r\n"));
  EXPECT_NE(std::string::npos, out12.find("\r\n01:00:00:00 , 01:00:02:00 ,first|second\r\n"));
  // The two formats differ in blanks: 47 puts one after the second comma and one after the line
  // separator, 12 puts none there.
  EXPECT_NE(std::string::npos, out47.find("\r\n01:00:00:00 , 01:00:02:00 , first| second\r\n"));
  EXPECT_EQ(0u, out12.find("//===="));
  // The margin notice went through the reporter (batch: its default answer).
  EXPECT_EQ(2, run.reporter.m_nQuestions);
}

TEST(SpruceStl, AttributesAndSnappedAlignmentLines) {
  TestDoc d;
  d.Add("01:00:00:00", "a *b*|_c_", 0.1f);
  d.Add("01:00:02:00", "x", 0.1f);
  d.Add("01:00:04:00");
  FormatRun run;
  std::string out;
  ASSERT_EQ(0, run.Write(12, d.doc, out));
  EXPECT_NE(std::string::npos, out.find(",a ^Bb^B|^Ic\r\n")) << out;
  // 0.1 snaps to left once; the second row at 0.1 compares with the snapped value and writes it again.
  size_t first = out.find("$HorzAlign = Left");
  ASSERT_NE(std::string::npos, first);
  // Searching from one past the first hit makes this pass when the setting is written a second
  // time.
  EXPECT_NE(std::string::npos, out.find("$HorzAlign = Left", first + 1));
}

TEST(SpruceStl, ReadsSettingsCuesAndBlankRows) {
  // Mixes what the reader must cope with: a setting name in lower case, one without a blank before
  // "=", a note in UTF-8 and a lone 80 byte that is read as the euro sign.
  const std::string file =
      "// comment\r\n$FontName = Arial\r\n$FontSize = 30\r\n$horzalign = left\r\n$VertAlign= Top\r\n"
      "$VertAlign = Top\r\n00:00:01:00 , 00:00:02:00 , one|^Itwo^I\r\n"
      "00:00:02:10 , 00:00:03:00 , three \xE2\x99\xAA \x80\r\n00:00:03:05 , 00:00:04:00 , four\r\n";
  FormatRun run;
  TestDoc back;
  ASSERT_EQ(0, run.Read(12, file, back.doc));
  // The gap of 10 frames before the second cue gives an empty row at 00:00:02:00; the gap of 5
  // frames before the third gives none. After the last cue its out time becomes the closing row.
  EXPECT_EQ((std::vector<std::string>{"00:00:01:00 one|two", "00:00:02:00", "00:00:02:10 three \xC2\xA7 \xE2\x82\xAC",
                                      "00:00:03:05 four", "00:00:04:00"}),
            Rows(back.doc));
  // 9 is neither expected value, so a getter that leaves its argument alone fails the checks.
  float h = 9, v = 9;
  back.doc.GetHorzPos(1, h);
  back.doc.GetVertPos(1, v);
  EXPECT_EQ(0.0f, h);
  EXPECT_EQ(0.0f, v);
  EXPECT_EQ((std::vector<uint8_t>{kCueItalic, kCueItalic, kCueItalic}), LineAttrs(back.doc, 1, 1));
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0}), LineAttrs(back.doc, 1, 0));
  CHARFORMATW font;
  back.doc.GetCaptionFont(font);
  EXPECT_EQ(u"Arial", font.FaceName());
  // yHeight is in twips, twentieths of a point: 30 * 20 = 600.
  EXPECT_EQ(600, font.yHeight);
}

TEST(SpruceStl, Utf16ScriptKeepsTheMarkInItsFirstLine) {
  // The byte order mark stays in front of the slashes, so this line does not start like a comment
  // and is not skipped as one.
  const std::string file = "\xFF\xFE" + Utf16Le(u"// not a comment\r\n00:00:01:00 , 00:00:02:00 , t\u00E9\r\n");
  FormatRun run;
  TestDoc back;
  ASSERT_EQ(0, run.Read(12, file, back.doc));
  const std::vector<std::string> rows = Rows(back.doc);
  ASSERT_EQ(2u, rows.size());  // the cue and the closing row; the first line read as a cue without text
  EXPECT_EQ("00:00:01:00 t\xC3\xA9", rows[0]);
}

TEST(SpruceStl, OutOfOrderStartEndsWithoutFile) {
  TestDoc d;
  d.Add("01:00:05:00", "b");
  d.Add("01:00:00:00", "a");
  FormatRun run;
  std::string out;
  EXPECT_EQ(kErrFormatOrder, run.Write(12, d.doc, out));
}

// --- DVDit ----------------------------------------------------------------------------------------------

TEST(DvdItScript, HeaderBoldChangesAndUtf8) {
  TestDoc d;
  CHARFORMATW font;
  // The current font is fetched first so that only its height and effects change and the other
  // fields keep their values.
  d.doc.GetCaptionFont(font);
  // 480 twips are 24 points, the $FontSize expected below.
  font.yHeight = 480;
  // With the effects cleared the header states FALSE three times, which makes the bold of the
  // first caption a change that has to be written.
  font.dwEffects &= ~(CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE);
  d.doc.SetCaptionFont(font);
  d.Add("01:00:00:00", "one *bold* word");
  d.Add("01:00:02:00", "caf\xC3\xA9 \xC2\xA7 \xE4\xB8\xAD");
  d.Add("01:00:04:00");
  FormatRun run;
  std::string out;
  ASSERT_EQ(0, run.Write(67, d.doc, out));
  EXPECT_EQ(0u, out.find("\xEF\xBB\xBF$FontName = "));
  EXPECT_NE(std::string::npos, out.find("$FontSize = 24\r$Bold = FALSE\r$Underlined = FALSE\r$Italic = FALSE\r"));
  // One bold word makes the whole caption bold: the setting goes before the caption and the text
  // carries no code. Lines end with CR alone.
  EXPECT_NE(std::string::npos, out.find("$Bold = TRUE\r$HorzAlign = CENTER\r$VertAlign = BOTTOM\r1\t01:00:00:00\t"
                                        "01:00:02:00\tone bold word\r"));
  // The second caption has no bold, so the setting is switched back before it. The CJK character
  // survives, as the file is UTF-8.
  EXPECT_NE(std::string::npos, out.find("$Bold = FALSE\r2\t01:00:02:00\t01:00:04:00\tcaf\xC3\xA9 \xE2\x99\xAA \xE4\xB8\xAD\r"));
  // The device was switched for the run: the font notice went through the reporter.
  EXPECT_EQ(1, run.reporter.m_nQuestions);
}

// --- Sofni ----------------------------------------------------------------------------------------------

TEST(SofniScript, ShortTimeLinesCarryTheHours) {
  // The text stands before its time line, and short times are minutes and seconds: 5930 is
  // 00:59:30:00. When 0010 follows 5955 the clock has passed the hour, so it becomes 01:00:10:00.
  const std::string file = "first\r\n5930\\5955\r\n[second] line\r\n{\r\ntop\r\n0010\\0020\r\n";
  FormatRun run;
  TestDoc back;
  ASSERT_EQ(0, run.Read(19, file, back.doc));
  EXPECT_EQ((std::vector<std::string>{"00:59:30:00 first", "00:59:55:00", "01:00:10:00 second line|top",
                                      "01:00:20:00"}),
            Rows(back.doc));
  // The brackets are removed and make the six letters of "second" italic; the blank and "line" are
  // the five plain characters.
  EXPECT_EQ((std::vector<uint8_t>{kCueItalic, kCueItalic, kCueItalic, kCueItalic, kCueItalic, kCueItalic, 0, 0, 0,
                                  0, 0}),
            LineAttrs(back.doc, 3, 0));
  float v = 9;
  back.doc.GetVertPos(3, v);
  EXPECT_EQ(0.0f, v);  // one "{" moves the subtitle to the top
  back.doc.GetVertPos(1, v);
  // Without a "{" the row keeps -2.0, so the move to the top does not spread to other subtitles.
  EXPECT_EQ(-2.0f, v);
}

TEST(SofniScript, DosCharactersDirectivesAndEnd) {
  // A line between asterisks becomes the notes of the following row, and nothing after *END* is
  // read. The byte 82 is e acute in the DOS character set; with the option off it stays U+0082.
  const std::string file = "*note*\r\ncaf\x82\r\n00:00:01:00\\00:00:02:00\r\n*END*\r\nignored\r\n";
  FormatRun run;
  TestDoc on;
  run.importOptions.TransSofniChars = 1;
  ASSERT_EQ(0, run.Read(19, file, on.doc));
  EXPECT_EQ((std::vector<std::string>{"00:00:01:00 caf\xC3\xA9", "00:00:02:00"}), Rows(on.doc));
  std::u16string notes;
  on.doc.GetRowNotes(1, notes);
  EXPECT_EQ(u"note", notes);
  TestDoc off;
  run.importOptions.TransSofniChars = 0;
  ASSERT_EQ(0, run.Read(19, file, off.doc));
  std::u16string plain;
  off.doc.GetRowPlainText(1, plain);
  EXPECT_EQ(u"caf\u0082", plain);
}

TEST(SofniScript, SecondImportIntoTheSameDocumentStartsWithoutBlankRow) {
  const std::string file = "a\r\n00:00:01:00\\00:00:02:00\r\n";
  FormatRun run;
  TestDoc d;
  ASSERT_EQ(0, run.Read(19, file, d.doc));
  // The second import appends. The out time 00:00:02:00 of the first must not be remembered, or
  // the new start would be compared with it.
  ASSERT_EQ(0, run.Read(19, file, d.doc));
  EXPECT_EQ((std::vector<std::string>{"00:00:01:00 a", "00:00:02:00", "00:00:01:00 a", "00:00:02:00"}), Rows(d.doc));
}

TEST(SofniScript, TextAfterTheLastTimeLineAndGaps) {
  FormatRun run;
  TestDoc d;
  ASSERT_EQ(0, run.Read(19, "a\r\n00:00:01:00\\00:00:02:00\r\nb\r\n00:00:02:05\\00:00:03:00\r\nc\r\n", d.doc));
  // 5 frames after the previous out: no blank row; text after the last time line: a row at its in time.
  EXPECT_EQ((std::vector<std::string>{"00:00:01:00 a", "00:00:02:05 b", "00:00:02:05 c", "00:00:03:00"}), Rows(d.doc));
}

// --- Sonic, DVD Studio Pro, Encore ----------------------------------------------------------------------

TEST(SonicTextScripts, ProducerIndentsContinuationLinesAndSonicReadsBoth) {
  TestDoc d = TwoCaptions();
  FormatRun run;
  // Copied before the four exports, whose continuation lines differ (plain, indented by tabs,
  // joined by <P>), so that a delimiter left behind in the shared options is noticed.
  const ExportOptions before = run.exportOptions;
  std::string out20, out34, out31, out35;
  ASSERT_EQ(0, run.Write(20, d.doc, out20));
  ASSERT_EQ(0, run.Write(34, d.doc, out34));
  ASSERT_EQ(0, run.Write(31, d.doc, out31));
  ASSERT_EQ(0, run.Write(35, d.doc, out35));
  EXPECT_EQ("1\t01:00:00:00\t01:00:02:00\tHello \x80\r\n2\t01:00:05:00\t01:00:07:00\tTwo\r\nlines\r\n", out20);
  EXPECT_EQ("1\t01:00:00:00\t01:00:02:00\tHello \x80\r\n2\t01:00:05:00\t01:00:07:00\tTwo\r\n\t\t\tlines\r\n", out34);
  EXPECT_EQ("01:00:00:00\t01:00:02:00\tHello \x80\r\n01:00:05:00\t01:00:07:00\tTwo<P>lines\r\n", out31);
  EXPECT_EQ("01:00:00:00\t01:00:02:00\tHello \x80\r\n01:00:05:00\t01:00:07:00\tTwo\r\nlines\r\n", out35);
  // The option record is as it was.
  EXPECT_EQ(before.SameLineDelimStr, run.exportOptions.SameLineDelimStr);
  EXPECT_EQ(1, run.exportOptions.IndentContinuationLines);
  // The reporter keeps just the latest message, so format 35 has to be written last for this
  // check.
  EXPECT_EQ(kEncoreNotice, run.reporter.m_strLastMessage);
  const std::vector<std::string> expected = {"01:00:00:00 Hello \xE2\x82\xAC", "01:00:02:00", "01:00:05:00 Two|lines",
                                             "01:00:07:00"};
  // Reader 20 takes both files; the three tabs in front of "lines" in the second one must not end
  // up in the text.
  for (const std::string& file : {out20, out34}) {
    TestDoc back;
    ASSERT_EQ(0, run.Read(20, file, back.doc));
    EXPECT_EQ(expected, Rows(back.doc));
  }
  TestDoc back;
  ASSERT_EQ(0, run.Read(31, out31, back.doc));
  // No closing row after the last DVD Studio Pro cue.
  EXPECT_EQ((std::vector<std::string>(expected.begin(), expected.begin() + 3)), Rows(back.doc));
}

TEST(SonicTextScripts, ReaderJoinsAndMovesPendingCues) {
  FormatRun run;
  TestDoc back;
  // The second line has no number, so "cd" is appended to the waiting "ab" and the cue moves to
  // the later times, 3 s to 4 s. The next cue starts 6 frames after that out time, enough for an
  // empty row. "<p>" is plain text for this reader.
  ASSERT_EQ(0, run.Read(20, "1\t00:00:01:00\t00:00:02:00\tab\r\n\t00:00:03:00\t00:00:04:00\tcd\r\n"
                            "2\t00:00:04:06\t00:00:05:00\tx<p>y\r\n", back.doc));
  EXPECT_EQ((std::vector<std::string>{"00:00:03:00 abcd", "00:00:04:00", "00:00:04:06 x<p>y", "00:00:05:00"}),
            Rows(back.doc));
  TestDoc dsp;
  // For format 31 "<p>" is a line break, in lower case as well, and the last cue gets no closing
  // row.
  ASSERT_EQ(0, run.Read(31, "00:00:01:00\t00:00:02:00\tx<p>y\r\n00:00:02:06\t00:00:03:00\tz\r\n", dsp.doc));
  EXPECT_EQ((std::vector<std::string>{"00:00:01:00 x|y", "00:00:02:00", "00:00:02:06 z"}), Rows(dsp.doc));
}

TEST(ScriptSupport, Utf8BytesOfCaptionText) {
  // U+D800 without its second half cannot be encoded and becomes the replacement character EF BF
  // BD; the complete pair before it gives four bytes.
  EXPECT_EQ("a\xE2\x99\xAA\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD",
            ToUtf8Bytes(u"a\u00A7\u00E9\u20AC\U0001F600\xD800"));
}

// An independent reader: ffmpeg's Spruce subtitle demuxer on our 12 and 47 files (its frame field read as
// hundredths, so only hh:mm:ss is compared), the text with the attribute codes removed.
TEST(SpruceStl, FfmpegReadsOurScripts) {
  const char* ffmpeg = "/usr/bin/ffmpeg";
  // A machine without ffmpeg reports the test as skipped, not as failed.
  if (access(ffmpeg, X_OK) != 0) GTEST_SKIP() << "ffmpeg not installed";
  TestDoc d;
  d.Add("00:00:01:00", "one *bold*");
  d.Add("00:00:03:00");
  d.Add("00:00:04:00", "two|_lines_", 0.0f);
  d.Add("00:00:06:00");
  d.Add("00:00:07:00", "\xC2\xA7 note \xC3\xA9");
  d.Add("00:00:09:00");
  for (int id : {12, 47}) {
    FormatRun run;
    std::string out;
    ASSERT_EQ(0, run.Write(id, d.doc, out));
    const std::string dir = ::testing::TempDir();
    const std::string in = dir + "/quillo-spruce-" + std::to_string(id) + ".stl";
    const std::string srt = dir + "/quillo-spruce-" + std::to_string(id) + ".srt";
    {
      // The inner scope closes the stream, so the whole script is on disk before ffmpeg opens it.
      std::ofstream f(in, std::ios::binary);
      f << out;
    }
    // The scripts are declared as CP1252, the code of their single-byte characters: E9 is
    // converted to e acute, while the three UTF-8 bytes of the note are converted one by one,
    // which the replacement further down undoes.
    std::vector<std::string> args = {ffmpeg, "-v", "error", "-y", "-sub_charenc", "CP1252", "-i", in, srt};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change until the spawn; the null
    // pointer marks the end of the list.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(0, posix_spawn(&pid, ffmpeg, nullptr, nullptr, argv.data(), environ));
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << id;
    std::ifstream f(srt, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Cue texts: the lines after each time line, up to the empty line.
    std::vector<std::string> cues, times;
    std::istringstream lines(text);
    std::string line, cue;
    bool inCue = false;
    // The cue numbers of the SRT file come before the time lines, while inCue is false, and so
    // never reach the texts.
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find(" --> ") != std::string::npos) {
        times.push_back(line.substr(0, 8));
        inCue = true;
        cue.clear();
      } else if (line.empty() && inCue) {
        cues.push_back(cue);
        inCue = false;
      } else if (inCue) {
        // ffmpeg turns ^B/^I into tags; strip every tag and leading blanks.
        std::string plain;
        bool tag = false;
        for (char c : line) {
          if (c == '<') tag = true;
          else if (c == '>') tag = false;
          else if (!tag) plain.push_back(c);
        }
        while (!plain.empty() && plain[0] == ' ') plain.erase(0, 1);
        cue += (cue.empty() ? "" : "|") + plain;
      }
    }
    // The file may end without an empty line after the last cue, which would otherwise be lost.
    if (inCue) cues.push_back(cue);
    EXPECT_EQ((std::vector<std::string>{"00:00:01", "00:00:04", "00:00:07"}), times) << id;
    for (std::string& c : cues) {
      for (const char* code : {"^B", "^I", "^U"})
        for (size_t p; (p = c.find(code)) != std::string::npos;) c.erase(p, 2);
      // The note read as CP1252 became three characters of 2, 3 and 2 bytes in UTF-8, so 7 bytes
      // are put back to the original three.
      for (size_t p; (p = c.find("\xC3\xA2\xE2\x84\xA2\xC2\xAA")) != std::string::npos;) c.replace(p, 7, "\xE2\x99\xAA");
    }
    EXPECT_EQ((std::vector<std::string>{"one bold", "two|lines", "\xE2\x99\xAA note \xC3\xA9"}), cues) << id << text;
    std::remove(in.c_str());
    std::remove(srt.c_str());
  }
}
