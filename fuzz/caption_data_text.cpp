// Fuzz target: the text caption-data readers (ProCAP transfer, Caption Inc., Caption Center TDS) from random
// bytes into a document. The first byte chooses the reader.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "document/CQuilloDoc.h"
#include "document/ImportOptions.h"
#include "formats/broadcast/CCaptionIncFile.h"
#include "formats/broadcast/CProCapFile.h"
#include "formats/broadcast/CTdsFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  ImportOptions options;
  options.ImportService = data[0] & 3;
  CByteSource source(data + 1, size - 1);
  CQuilloDoc doc;
  switch ((data[0] >> 2) % 3) {
    case 0: {
      CProCapFile::Read(source, options, doc, ctx);
      std::string_view tc;
      std::vector<uint8_t> bytes;
      CProCapFile::ParseLine(source.View(), tc, bytes);
      break;
    }
    case 1: CCaptionIncFile::Read(source, options, doc, ctx); break;
    default: {
      CTdsFile::Read(source, options, doc, ctx);
      std::vector<uint8_t> bytes;
      CTdsFile::DecodeDataText(source.View(), (data[0] & 0x80) != 0, (data[0] & 0x40) != 0, bytes);
      break;
    }
  }
  return 0;
}
