// Fuzz target: SAMI files from random bytes through the SAMI import into a document.
#include <cstddef>
#include <cstdint>

#include "document/CQuilloDoc.h"
#include "formats/timedtext/SamiFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CQuilloDoc doc;
  doc.GetProgram()->RemoveAllRows();
  CSilentReporter reporter;
  CByteSource source(data, size);
  LoadSami(source, doc, CSamiImportOptions(), reporter);
  return 0;
}
