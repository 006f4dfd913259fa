// Fuzz target: the Pelloran project parser, with a signature line put before the bytes half of the time and
// the program chosen by the first byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "document/CQuilloDoc.h"
#include "formats/broadcast/CJwdFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string bytes;
  if (data[0] & 0x80) bytes = (data[0] & 0x40) ? "Pelloran_JWD V3.0\n0\n" : "Pelloran_JWD V1.0\n0\n";
  bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
  CSilentReporter reporter;
  CByteSource src(bytes);
  CQuilloDoc doc;
  doc.GetProgram()->RemoveAllRows();
  CJwdFile file;
  file.Read(src, doc, data[0] % 6, reporter);
  return 0;
}
