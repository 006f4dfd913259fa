// Fuzz target: random bytes as an EBU STL file (GSI and TTI blocks) into the reader, whose rows must stay
// within the subtitles the file holds.
#include <cstddef>
#include <cstdint>

#include "document/CQuilloDoc.h"
#include "document/ImportOptions.h"
#include "formats/broadcast/CEbuStlFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CQuilloDoc doc;
  doc.GetProgram()->RemoveAllRows();
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  CByteSource source(data, size);
  ImportOptions options;
  const int r = CEbuStlFile::Read(source, options, doc, ctx);
  if (size < kEbuGsiSize && r == 0) __builtin_trap();
  // At most a caption row and a blank row per block, and the closing blank row.
  const size_t blocks = size >= kEbuGsiSize ? (size - kEbuGsiSize) / kEbuTtiSize : 0;
  if (static_cast<size_t>(doc.GetRowCount()) > 2 * blocks + 1) __builtin_trap();
  return 0;
}
