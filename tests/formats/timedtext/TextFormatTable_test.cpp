// The text cue and document formats through the format table: each id reads what it writes.
#include <gtest/gtest.h>

#include "devices/CCaptionControl.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "formats/common/CueRichText.h"
#include "formats/timedtext/SrtVttReader.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// Checks the format table's readers and writers against each other by passing documents through
// them in memory. One SubRip text fills a document, each listed format writes it, and the same
// format reads its bytes into a second document, whose rows must match. Rows turns a document into
// comparable strings. In such a document a cue is a row with text, and its end is the start of the
// next row, which may be empty. The later tests look at written cues directly, for line wrapping
// and for the gap between captions.
std::vector<std::string> Rows(const CQuilloDoc& doc) {
  std::vector<std::string> out;
  for (int i = 1; i <= doc.GetRowCount(); ++i) {
    std::string rtf;
    doc.GetRowText(i, rtf);
    std::string s = doc.GetRow(i)->GetStartTimeText() + " ";
    // The cast keeps one byte per character, which suits the plain ASCII texts used here; other
    // characters would be mangled.
    for (char16_t c : CueTextPlain(RtfToCueText(rtf), u'|')) s += static_cast<char>(c);
    out.push_back(s);
  }
  return out;
}

TEST(TextFormatTable, EachFormatReadsBackWhatItWrites) {
  // Two cues become four rows, because each end time adds an empty row. The first ends at 2.5 s,
  // and half a second is 15 frames of 30, hence 02:15.
  const std::vector<std::string> expected = {"00:00:01:00 Hello|there", "00:00:02:15 ", "00:00:04:00 World & co",
                                             "00:00:05:00 "};
  struct Case {
    int id;
    int asciiFileType, asciiFields;
  } cases[] = {{7, 1, 2}, {13, 1, 2}, {59, 0, 0}, {65, 0, 0}, {91, 0, 0}};
  for (const auto& c : cases) {
    const FormatDescriptor* d = FindFormat(c.id);
    ASSERT_TRUE(d && d->CanImport() && d->CanExport()) << c.id;
    CQuilloDoc doc;
    doc.SetTimeCodeMode(0);
    // Rows are compared from number 1 on, so a row already in the new document would shift or
    // lengthen the list.
    doc.GetProgram()->RemoveAllRows();
    CSilentReporter rep;
    ImportOptions io;
    io.ImportFrameRate = 0;
    io.AsciiFileType = c.asciiFileType;
    io.AsciiFields = c.asciiFields;
    CByteSource src("1\n00:00:01,000 --> 00:00:02,500\nHello\nthere\n\n2\n00:00:04,000 --> 00:00:05,000\nWorld & co\n");
    // The source is read through id 65 in each round, so that the rounds differ only in the format
    // that writes and reads back.
    ASSERT_EQ(FindImportFormat(65)->Reader()(src, io, doc, FormatContext(rep)), 0);
    ExportOptions eo;
    eo.ExportFrameRate = 0;
    eo.OmitCueSettings = 1;
    CByteSink sink;
    ASSERT_EQ(d->Writer()(doc, eo, sink, FormatContext(rep)), 0) << c.id;
    // A second document makes sure that the compared rows come from the written bytes alone.
    CQuilloDoc back;
    back.SetTimeCodeMode(0);
    back.GetProgram()->RemoveAllRows();
    CByteSource again(sink.Bytes());
    ASSERT_EQ(d->Reader()(again, io, back, FormatContext(rep)), 0) << c.id;
    EXPECT_EQ(Rows(back), expected) << c.id << "\n" << sink.Bytes();
  }
  // Id 114 can only be written, so looking it up for import has to give null.
  ASSERT_NE(FindExportFormat(114), nullptr);
  EXPECT_EQ(FindImportFormat(114), nullptr);
}

}  // namespace

namespace {

TEST(TextFormatTable, WebVttLaysRowsOutAsTheCaptionDeviceShowsThem) {
  CQuilloDoc doc;
  doc.SetTimeCodeMode(0);
  doc.GetProgram()->RemoveAllRows();
  CGridRow* r = doc.AddRow();
  r->SetStartTimeText("00:00:01:00");
  // One unbroken line of 42 + 13 = 55 characters, longer than the 32 of a caption line, so the
  // writer has to break it at least once. The italic part lies at the end, behind a break.
  r->SetText(CueTextToRtf({CCueLine{{{u"A long caption line that the device wraps ", 0}, {u"at thirty-two", kCueItalic}}}},
                          DefaultCaptionCharFormat()));
  // The empty row ends the caption at 3 s and makes no cue of its own, so one cue is expected.
  doc.AddRow()->SetStartTimeText("00:00:03:00");
  ExportOptions eo;
  eo.ExportFrameRate = 0;
  CByteSink sink;
  CSilentReporter rep;
  ASSERT_EQ(FindExportFormat(91)->Writer()(doc, eo, sink, FormatContext(rep)), 0);
  CByteSource src(sink.Bytes());
  auto cues = ReadCueBlocks(src, CueFormat::WebVtt, rep).cues;
  ASSERT_EQ(cues.size(), 1u) << sink.Bytes();
  ASSERT_GE(cues[0].text.size(), 2u) << sink.Bytes();
  for (const auto& line : cues[0].text) EXPECT_LE(line.PlainText().size(), 32u) << sink.Bytes();
  // Joining the lines with a space gives back the sentence: a break takes the place of a space and
  // no word is lost or split.
  EXPECT_EQ(CueTextPlain(cues[0].text, u' '), u"A long caption line that the device wraps at thirty-two");
  EXPECT_EQ(cues[0].text.back().runs.back().attrs, kCueItalic);
}

}  // namespace

namespace {

TEST(TextFormatTable, BlankFramesComeFromTheDeviceFacade) {
  CQuilloDoc doc;
  doc.SetTimeCodeMode(0);
  doc.GetProgram()->RemoveAllRows();
  // The last row has no text; it is there to give "Two" an end time.
  for (auto [start, text] : {std::pair{"00:00:10:00", u"One"}, {"00:00:12:00", u"Two"}, {"00:00:14:00", u""}}) {
    CGridRow* r = doc.AddRow();
    r->SetStartTimeText(start);
    if (*text) r->SetText(CueTextToRtf({CCueLine{{{text, 0}}}}, DefaultCaptionCharFormat()));
  }
  ExportOptions eo;
  eo.ExportFrameRate = 0;
  CSilentReporter rep;
  CByteSink alone;
  FindExportFormat(65)->Writer()(doc, eo, alone, FormatContext(rep));
  EXPECT_NE(alone.Bytes().find("00:00:10,000 --> 00:00:12,000"), std::string::npos) << alone.Bytes();
  CCaptionControl facade;
  facade.GetBlock().EnaBlankFrames = 1;
  facade.GetBlock().BlankFrames = 2;
  FormatContext ctx(rep);
  // The blank-frame setting reaches the writer only through the context. The export options are
  // the same in both runs, so the changed end time must come from here.
  facade.FillFormatContext(ctx);
  CByteSink withFacade;
  FindExportFormat(65)->Writer()(doc, eo, withFacade, ctx);
  // Two frames at 30 a second are about 67 ms, so the end moves from 12,000 to 11,933. The cue
  // after it keeps its end at 14,000, because an empty row follows and the gap is already there.
  EXPECT_NE(withFacade.Bytes().find("00:00:10,000 --> 00:00:11,933"), std::string::npos) << withFacade.Bytes();
  EXPECT_NE(withFacade.Bytes().find("00:00:12,000 --> 00:00:14,000"), std::string::npos) << withFacade.Bytes();
}

}  // namespace
