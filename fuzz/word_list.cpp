// Fuzz target: speech recogniser word lists (import 117) from random bytes into a document; the rows must
// hold consistent rich text and ascending start times, and the import never fails.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzImport.h"
#include "live/AppTekXmlImporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CFuzzInput input(data, size);
  CQuilloDoc doc;
  doc.SetTimeCodeMode(input.Byte() & 3);
  if (FuzzRead(117, input.Rest(), ImportOptions(), doc, &AppTekXmlService()) != 0) __builtin_trap();
  return 0;
}
