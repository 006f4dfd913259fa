// DLP Cinema subtitle import and the QC report marks.
#include <gtest/gtest.h>

#include "formats/broadcast/CDlpCinema.h"
#include "formats/broadcast/CNexidiaFile.h"
#include "platform/TextEncoding.h"
#include "tests/formats/timedtext/TimedTextTestUtil.h"

using namespace tttest;

namespace {

// Feeds in-memory DLP Cinema XML (import type 109) and QC reports (type 98) to the importers and
// checks what they leave in a CQuilloDoc: row times and text, positions, colours, error marks and
// notes. The time code mode is set before each import, because the same clock time falls on a
// different frame at each rate. The QC tests also need their rows in place first, since the report
// only marks and annotates existing rows. Row numbers passed to the document start at 1.
const char kDlp[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<DCSubtitle Version=\"1.0\"><SubtitleID>x</SubtitleID>\n"
    "<Font Id=\"F1\" Color=\"FFFFFFFF\" Size=\"42\">\n"
    "<Subtitle SpotNumber=\"1\" TimeIn=\"00:00:01:000\" TimeOut=\"00:00:02:000\">\n"
    "<Text VAlign=\"bottom\" VPosition=\"10\">a <Font Italic=\"yes\" Color=\"FFFFFF00\">b</Font> &amp;lt; & c</Text>\n"
    "</Subtitle>\n"
    "<Subtitle SpotNumber=\"2\" TimeIn=\"00:00:05:000\" TimeOut=\"00:00:06:000\">\n"
    "<Text VAlign=\"top\" VPosition=\"5\" HAlign=\"left\"><Font Color=\"white\">d</Font></Text>\n"
    "</Subtitle>\n"
    "<Subtitle SpotNumber=\"3\" TimeIn=\"bad\" TimeOut=\"00:00:07:000\"><Text>skipped</Text></Subtitle>\n"
    "<Subtitle SpotNumber=\"4\" TimeIn=\"00:00:06:100\" TimeOut=\"00:00:08:000\"><Text>e</Text></Subtitle>\n"
    "</Font></DCSubtitle>\n";

// Writes each 16-bit unit by hand as two bytes, so the result does not depend on the host's byte
// order: "<" (0x003C) becomes 3C 00 when bLittle is set and 00 3C otherwise.
std::string Utf16(const std::string& utf8, bool bLittle, bool bBom) {
  std::u16string u = Utf8ToUtf16(utf8);
  std::string out;
  if (bBom) out = bLittle ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t c : u) {
    const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    out += bLittle ? lo : hi;
    out += bLittle ? hi : lo;
  }
  return out;
}

TEST(DlpCinemaImport, EncodingsTimesColoursAndGaps) {
  ImportOptions pal;
  pal.ImportFrameRate = 2;
  const std::string utf8 = kDlp;
  // Frame fields count 250ths of a second: 100 in spot 4 is 0.4 s, or frame 10 at 25. Spot 3 adds
  // no row because its TimeIn does not parse, and each gap gets an empty row at the previous
  // TimeOut. "&amp;lt;" is decoded once, to "&lt;", and the bare "&" survives.
  const std::vector<std::string> want = {"00:00:01:00|a b &lt; & c", "00:00:02:00|", "00:00:05:00|d",
                                         "00:00:06:00|", "00:00:06:10|e",
                                         "00:00:08:00|"};
  // The last two forms carry no byte order mark, so the encoding has to be worked out from the
  // bytes themselves.
  for (const std::string& bytes : {utf8, "\xEF\xBB\xBF" + utf8, Utf16(utf8, true, true), Utf16(utf8, false, true),
                                   Utf16(utf8, true, false), Utf16(utf8, false, false)}) {
    CQuilloDoc doc;
    doc.SetTimeCodeMode(2);
    ASSERT_EQ(Import(doc, 109, bytes, pal), 0);
    EXPECT_EQ(RowSummary(doc), want);
    float v = 0, h = 0;
    // Row 2 is the clear row at 2 s, so the second caption is row 3. Bottom alignment gives -2,
    // top and left give 0.
    doc.GetVertPos(1, v);
    EXPECT_EQ(v, -2.0f);
    doc.GetVertPos(3, v);
    doc.GetHorzPos(3, h);
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(h, 0.0f);
    // The italic word is yellow, the colour name is white (no colour).
    std::string rtf;
    doc.GetRowText(1, rtf);
    EXPECT_NE(rtf.find("\\i"), std::string::npos);
    EXPECT_NE(rtf.find("\\red255\\green255\\blue0"), std::string::npos) << rtf;
  }
  EXPECT_EQ(CDlpCinema::ColorToIndex("FF00FFFF"), 2);
  EXPECT_EQ(CDlpCinema::ColorToIndex("FFFF0000"), 7);
  EXPECT_EQ(CDlpCinema::ColorToIndex("white"), 7);
  // 1.5 s at 29.97 frames per second is frame 45.
  CQuilloDoc doc;
  // 1.5 x 29.97 is 44.955, so cutting off the fraction would give 44.
  doc.SetTimeCodeMode(0);
  ASSERT_EQ(Import(doc, 109, "<DCSubtitle><Subtitle TimeIn=\"00:00:01:125\" TimeOut=\"00:00:02:000\"><Text>x</Text>"
                             "</Subtitle></DCSubtitle>"),
            0);
  CTimecode tc;
  ASSERT_TRUE(doc.GetStartTime(1, tc));
  EXPECT_EQ(tc.GetFrames(), 45);
}

TEST(QcReportImport, MarksOverlappingRows) {
  CQuilloDoc doc;
  doc.SetTimeCodeMode(1);
  // The fault from 10 to 12 s covers about frames 300 to 360, and a row lasts until the next row's
  // start. Row 3 (150 to 600) spans it and is marked; row 5 ends exactly at 300 and is not.
  AddRows(doc, {{CTimecode(270, 1).GetText(), u"a"},
                {CTimecode(330, 1).GetText(), u""},
                {CTimecode(150, 1).GetText(), u"b"},
                {CTimecode(600, 1).GetText(), u""},
                {CTimecode(150, 1).GetText(), u"c"},
                {CTimecode(300, 1).GetText(), u""}});
  doc.SetRowNotes(5, u"<check>");
  // The info entry has the same times as the warning but leaves no note on row 1.
  const std::string report =
      "<?xml version=\"1.0\"?><report><details>"
      "<detail>\n <start_ms>10000</start_ms> <start_timecode>00:00:10.000</start_timecode>\n"
      " <end_timecode>00:00:12.000</end_timecode> <severity>warning</severity> <value>late</value>\n</detail>"
      "<detail><start_timecode>00:00:10.000</start_timecode><end_timecode>00:00:12.000</end_timecode>"
      "<severity>info</severity><value>fyi</value></detail>"
      "</details></report>";
  // The second pass imports the same report again: the note must still appear once, so the marks
  // of the earlier import have to be replaced.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(Import(doc, 98, report, {}, true), 0);
    std::vector<bool> marks;
    for (int r = 1; r <= 6; ++r) {
      bool b = false;
      doc.GetQcErrorMark(r, b);
      marks.push_back(b);
    }
    // The clearing rows at frames 330 and 300 lie within the fault too.
    EXPECT_EQ(marks, (std::vector<bool>{true, true, true, false, false, true})) << pass;
    std::u16string notes;
    doc.GetRowNotes(1, notes);
    EXPECT_EQ(notes, u"<warning: late>") << pass;
    doc.GetRowNotes(5, notes);
    EXPECT_EQ(notes, u"<check>");
  }
  // Only bracketed text with a colon counts as a mark. The spaces around a removed mark stay,
  // hence the two before "<keep>".
  EXPECT_EQ(CNexidiaFile::RemoveReportMarks(u"x <a: b> <keep> y<c: d>"), u"x  <keep> y");
}

// The report's time base counts without a movie; with a movie open in the editor, the movie's rate (the
// document's video frame-rate index) does.
TEST(QcReportImport, AnOpenMoviesRateWinsOverTheReportsTimeBase) {
  const std::string report =
      "<report><parameters><parameter><key>timebase</key><value>25.00fps</value></parameter></parameters><details>"
      "<detail><start_timecode>00:00:10.000</start_timecode><end_timecode>00:00:10.000</end_timecode>"
      "<severity>warning</severity><value>x</value></detail></details></report>";
  for (const bool movie : {false, true}) {
    CQuilloDoc doc;
    doc.SetTimeCodeMode(1);
    // Set in both passes, so that bMovieOpen alone decides the outcome. Each caption lasts one
    // frame, so its mark shows which rate placed the fault.
    doc.m_video.m_nVideoFrameRate = 1;  // 29.97
    // One row on frame 250 (10 s at 25), one on frame 300 (10 s at 29.97).
    AddRows(doc, {{CTimecode(250, 1).GetText(), u"at 25"}, {CTimecode(251, 1).GetText(), u""},
                  {CTimecode(300, 1).GetText(), u"at 29.97"}, {CTimecode(301, 1).GetText(), u""}});
    CSilentReporter rep;
    FormatContext ctx(rep);
    ctx.bMovieOpen = movie;
    CByteSource src(report);
    ImportOptions io;
    ASSERT_EQ(GetDocFormatTable().FindReader(98, ctx)(src, io, doc, ctx), 0);
    bool at25 = false, at2997 = false;
    doc.GetQcErrorMark(1, at25);
    doc.GetQcErrorMark(3, at2997);
    EXPECT_EQ(at25, !movie) << movie;
    EXPECT_EQ(at2997, movie) << movie;
  }
}

}  // namespace
