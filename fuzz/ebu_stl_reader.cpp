// Fuzz target: random bytes as an EBU STL file (GSI and TTI blocks) into the reader, whose rows must stay
// within what the subtitles the file holds may make.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "document/CQuilloDoc.h"
#include "document/ImportOptions.h"
#include "formats/broadcast/CEbuStlFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

// The most rows the reader may make of the file: a caption row and a blank row for each caption it inserts,
// and the closing blank row. A subtitle (its blocks up to the one with extension block number FF) inserts one
// caption, or as a member of a cumulative set (CS 1 first, 2 intermediate, 3 last) one for each member shown
// so far, at most CEbuStlFile::kMaxCumulativeSubtitles.
size_t MostRows(const uint8_t* data, size_t size) {
  size_t rows = 1, members = 0;
  bool first = true;
  int cs = 0;
  for (size_t at = kEbuGsiSize; size >= kEbuGsiSize && at + kEbuTtiSize <= size; at += kEbuTtiSize) {
    const uint8_t* block = data + at;
    if (first) cs = block[4], first = false;
    if (block[3] != 0xFF) continue;  // the subtitle goes on in the next block
    first = true;
    if (cs >= 1 && cs <= 3) {
      if (cs == 1) members = 0;
      members = std::min(members + 1, CEbuStlFile::kMaxCumulativeSubtitles);
      rows += 2 * members;
      if (cs == 3) members = 0;
    } else {
      members = 0;
      rows += 2;
    }
  }
  return rows;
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
