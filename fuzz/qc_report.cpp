// Fuzz target: the QC report reader on arbitrary bytes, against a document with timed rows and notes.
#include <cstdint>

#include "document/CQuilloDoc.h"
#include "formats/broadcast/CNexidiaFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  CQuilloDoc doc;
  for (int i = 0; i < 6; ++i) {
    CGridRow* row = doc.AddRow();
    row->SetStartTimeText(CTimecode(static_cast<int64_t>(i) * 150, 1).GetText());
  }
  doc.SetRowNotes(2, u"<check> <warning: x>");
  doc.SetQcErrorMark(2, true);
  CByteSource source(data, size);
  CNexidiaFile reader;
  reader.Parse(source, doc, ctx);
  return 0;
}
