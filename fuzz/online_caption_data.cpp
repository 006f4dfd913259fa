// Fuzz target: online caption data files (a valid header is put before the bytes half of the time, so the
// records are reached).
#include <cstddef>
#include <cstdint>
#include <string>

#include "document/CQuilloDoc.h"
#include "document/ImportOptions.h"
#include "formats/broadcast/COnlineCaptionData.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string bytes;
  if (data[0] & 1) {
    bytes.assign(COnlineCaptionData::kSignature);
    bytes += std::string("\x1A\x03\x00\x01\x01\x00\x00\x00\x00\x00", 10);
  }
  bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  CByteSource src(bytes);
  CQuilloDoc doc;
  doc.GetProgram()->RemoveAllRows();
  COnlineCaptionData::Read(src, ImportOptions(), doc, ctx);
  return 0;
}
