// Fuzz target: ULT caption files through the channel reader (a channel picked by the first byte) and the
// cache reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "document/CCaptionCache.h"
#include "document/CQuilloDoc.h"
#include "document/ImportOptions.h"
#include "formats/broadcast/CUltFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  ImportOptions options;
  options.ImportService = data[0] & 3;
  CByteSource src(data + 1, size - 1);
  CQuilloDoc doc;
  doc.GetProgram()->RemoveAllRows();
  CUltFile::Read(src, options, doc, ctx);
  CByteSource again(data + 1, size - 1);
  CCaptionCache cache;
  CUltFile::ReadIntoCache(again, cache, data[0] >> 5, 0, nullptr);
  return 0;
}
