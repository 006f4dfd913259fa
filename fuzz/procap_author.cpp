// Fuzz target: word-processor documents from random bytes through the ProCAP Author block scanner and its
// code-line reader.
#include <cstddef>
#include <cstdint>

#include "document/CQuilloDoc.h"
#include "formats/timedtext/ProcapAuthorFile.h"
#include "platform/ByteIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CQuilloDoc doc;
  doc.GetProgram()->RemoveAllRows();
  CByteSource source(data, size);
  LoadProcapAuthorDoc(source, doc);
  return 0;
}
