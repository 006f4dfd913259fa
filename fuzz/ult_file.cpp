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
  // Half of the inputs get a well-formed header whose record count and channel table come from the next
  // bytes, so the records are reached.
  std::string bytes;
  size_t skip = 1;
  if ((data[0] & 0x80) && size >= 4) {
    bytes.assign(512, '\0');
    bytes.replace(0, 11, std::string("ULTECH\0" "1.30", 11));
    bytes[12] = 0x00;
    bytes[13] = 0x02;
    bytes[14] = (data[0] & 0x40) ? 25 : 30;
    bytes[16] = static_cast<char>(data[1]);
    const int channels = data[2] % 17;
    bytes[22] = static_cast<char>(channels);
    for (int i = 0; i < channels; ++i) {
      bytes[static_cast<size_t>(24 + 11 * i + 5)] = static_cast<char>((data[3] + i) % 9);
      bytes[static_cast<size_t>(24 + 11 * i + 7)] = static_cast<char>(data[3] & 1);
    }
    skip = 4;
  }
  bytes.append(reinterpret_cast<const char*>(data + skip), size - skip);
  CByteSource src(bytes);
  CQuilloDoc doc;
  doc.GetProgram()->RemoveAllRows();
  CUltFile::Read(src, options, doc, ctx);
  CByteSource again(bytes);
  CCaptionCache cache;
  CUltFile::ReadIntoCache(again, cache, data[0] >> 5, 0, nullptr);
  return 0;
}
