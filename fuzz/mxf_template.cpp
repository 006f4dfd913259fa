// libFuzzer target: the reader and checks of the captions-only MXF template, and the patching of its header
// metadata, on any bytes.
#include <cstdint>

#include "media/mxf/AvidAafExport.h"
#include "media/mxf/MxfKlv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMxfMemoryInput in(data, size);
  CheckAvidTemplate(in);
  return 0;
}
