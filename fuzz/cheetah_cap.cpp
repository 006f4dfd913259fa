// Fuzz target: Cheetah binary caption files from random bytes through the reader into a document.
#include <cstddef>
#include <cstdint>

#include "document/CQuilloDoc.h"
#include "document/ImportOptions.h"
#include "formats/broadcast/CCheetahFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  CQuilloDoc doc;
  CByteSource source(data, size);
  ImportOptions options;
  if (CCheetahFile::ReadCap(source, options, doc, ctx) != 0) __builtin_trap();
  return 0;
}
