// The text cue and document formats through the format table: each id reads what it writes.
#include <gtest/gtest.h>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/FormatTable.h"
#include "formats/common/CueRichText.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

std::vector<std::string> Rows(const CQuilloDoc& doc) {
  std::vector<std::string> out;
  for (int i = 1; i <= doc.GetRowCount(); ++i) {
    std::string rtf;
    doc.GetRowText(i, rtf);
    std::string s = doc.GetRow(i)->GetStartTimeText() + " ";
    for (char16_t c : CueTextPlain(RtfToCueText(rtf), u'|')) s += static_cast<char>(c);
    out.push_back(s);
  }
  return out;
}

TEST(TextFormatTable, EachFormatReadsBackWhatItWrites) {
  const std::vector<std::string> expected = {"00:00:01:00 Hello|there", "00:00:02:15 ", "00:00:04:00 World & co",
                                             "00:00:05:00 "};
  struct Case {
    int id;
    int asciiFileType, asciiFields;
  } cases[] = {{7, 1, 2}, {13, 1, 2}, {59, 0, 0}, {65, 0, 0}, {91, 0, 0}};
  for (const auto& c : cases) {
    const FormatDescriptor* d = FindFormatDescriptor(c.id);
    ASSERT_TRUE(d && d->CanImport() && d->CanExport()) << c.id;
    CQuilloDoc doc;
    doc.SetTimeCodeMode(0);
    doc.GetProgram()->RemoveAllRows();
    CSilentReporter rep;
    ImportOptions io;
    io.ImportFrameRate = 0;
    io.AsciiFileType = c.asciiFileType;
    io.AsciiFields = c.asciiFields;
    CByteSource src("1\n00:00:01,000 --> 00:00:02,500\nHello\nthere\n\n2\n00:00:04,000 --> 00:00:05,000\nWorld & co\n");
    ASSERT_EQ(FindImportFormat(65)->pfnRead(src, io, doc, rep), 0);
    ExportOptions eo;
    eo.ExportFrameRate = 0;
    eo.OmitCueSettings = 1;
    CByteSink sink;
    ASSERT_EQ(d->pfnWrite(doc, eo, sink, rep), 0) << c.id;
    CQuilloDoc back;
    back.SetTimeCodeMode(0);
    back.GetProgram()->RemoveAllRows();
    CByteSource again(sink.Bytes());
    ASSERT_EQ(d->pfnRead(again, io, back, rep), 0) << c.id;
    EXPECT_EQ(Rows(back), expected) << c.id << "\n" << sink.Bytes();
  }
  ASSERT_NE(FindExportFormat(114), nullptr);
  EXPECT_EQ(FindImportFormat(114), nullptr);
}

}  // namespace
