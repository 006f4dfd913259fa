// Fuzz target: random bytes as an EBU STL file (GSI and TTI blocks) into the reader, whose rows must stay
// within what the subtitles the file holds may make.
#include <cstddef>
#include <cstdint>

#include "document/CQuilloDoc.h"
#include "document/ImportOptions.h"
#include "formats/broadcast/CEbuStlFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

// The most rows the reader may make of the file. A subtitle is its blocks up to the one with extension block
// number FF. Each subtitle's start and end open a screen state of at most CEbuStlFile::kMaxStackedSubtitles
// stacked subtitles, each one caption row plus the blank or clearing row, and the file ends with one blank row.
size_t MostRows(const uint8_t* data, size_t size) {
  size_t subtitles = 0;
  for (size_t at = kEbuGsiSize; size >= kEbuGsiSize && at + kEbuTtiSize <= size; at += kEbuTtiSize)
    if (data[at + 3] == 0xFF) ++subtitles;
  return 1 + subtitles * (2 * static_cast<size_t>(CEbuStlFile::kMaxStackedSubtitles) + 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CQuilloDoc doc;
  doc.GetProgram()->RemoveAllRows();
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  CByteSource source(data, size);
  ImportOptions options;
  const int r = CEbuStlFile::Read(source, options, doc, ctx);
  if (size < kEbuGsiSize && r == 0) __builtin_trap();
  if (static_cast<size_t>(doc.GetRowCount()) > MostRows(data, size)) __builtin_trap();
  return 0;
}
