// Fuzz target: the subtitle-script and DOS caption data readers (2, 10, 12, 19, 20, 31, 32, 66, 116), the
// format chosen by the first byte.
#include <cstddef>
#include <cstdint>

#include "document/CQuilloDoc.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

// Splits the first byte into settings and feeds the rest to one import reader. The byte modulo
// nine picks the format, bit 7 sets TransSofniChars and bit 6 the time code mode: 0xC1 is 193, 193
// % 9 = 4 gives id 20, with both flags on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static constexpr int kIds[] = {2, 10, 12, 19, 20, 31, 32, 66, 116};
  const int id = kIds[data[0] % (sizeof kIds / sizeof kIds[0])];
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  ImportOptions options;
  options.TransSofniChars = data[0] & 0x80 ? 1 : 0;
  CByteSource src(data + 1, size - 1);
  CQuilloDoc doc;
  doc.SetTimeCodeMode(data[0] & 0x40 ? 1 : 0);
  doc.GetProgram()->RemoveAllRows();
  FindImportFormat(id)->Reader()(src, options, doc, ctx);
  return 0;
}
