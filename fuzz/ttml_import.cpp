// Fuzz target: the timed-text importer on arbitrary bytes (every frame-rate index and a few option sets),
// and the SMPTE-TT export of what it read. Nothing may read past a buffer or hang.
#include <cstdint>
#include <string>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/timedtext/CSmpteTt.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  ImportOptions options;
  options.ImportFrameRate = data[0] & 7;
  options.SmpteImportNoRaw = (data[0] >> 3) & 1;
  options.SmpteImportIgnoreFontSize = (data[0] >> 4) & 1;
  options.SmpteImportIgnoreVideoMode = (data[0] >> 4) & 1;
  const int ids[] = {75, 96, 111, 110};
  CQuilloDoc doc;
  doc.SetTimeCodeMode((data[0] >> 5) & 3);
  CByteSource source(data + 1, size - 1);
  CSmpteTt reader;
  reader.Import(source, options, doc, ctx, ids[(data[0] >> 6) & 3]);
  if (doc.GetRowCount() > 0 && doc.GetRowCount() < 200) {
    CByteSink sink;
    ExportOptions eo;
    CSmpteTt writer;
    writer.Export(doc, eo, sink, ctx, 75);
  }
  return 0;
}
