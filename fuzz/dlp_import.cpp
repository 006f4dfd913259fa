// Fuzz target: the DLP Cinema subtitle reader on arbitrary bytes (UTF-8 and both UTF-16 orders reach it by
// their first bytes).
#include <cstdint>

#include "document/CQuilloDoc.h"
#include "document/ImportOptions.h"
#include "formats/broadcast/CDlpCinema.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  ImportOptions options;
  options.ImportFrameRate = size > 0 ? data[size - 1] & 7 : 1;
  CQuilloDoc doc;
  CByteSource source(data, size);
  CDlpCinema reader;
  reader.Import(source, options, doc, ctx);
  return 0;
}
