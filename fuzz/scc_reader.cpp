// Fuzz target: the SCC reader of batch mode (ids 4, 21, 22, 102) on arbitrary bytes. The first byte picks the
// format id, the caption channel and the import flags; every row read must hold consistent rich text.
#include "FuzzImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr int kIds[] = {4, 21, 22, 102};
  CFuzzInput in(data, size);
  const uint8_t pick = in.Byte();
  ImportOptions options;
  options.ImportService = (pick >> 2) & 3;
  options.Import3FrameCompensation = (pick >> 4) & 1;
  options.Correct608OverIndent = (pick >> 5) & 1;
  CQuilloDoc doc;
  FuzzRead(kIds[pick & 3], in.Rest(), options, doc);
  return 0;
}
