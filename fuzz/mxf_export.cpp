// libFuzzer target: the MXF caption writer (pre-scan, header metadata, index segments, fills, partition and
// RIP correction) on any bytes as its source.
#include <cstdint>
#include <string>

#include "media/mxf/MxfExport.h"
#include "platform/Reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMxfMemoryInput in(data, size);
  MxfExportRequest req;
  uint8_t next = 0;
  req.newUid = [&next](uint8_t* out) {
    for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(next + i);
    ++next;
  };
  CSilentReporter reporter;
  std::string out;
  ExportMxfCaptions(in, req, out, reporter);
  return 0;
}
