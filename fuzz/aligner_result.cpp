// Fuzz target: aligner result files from random bytes read into a document of rows with and without text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "document/CGridRow.h"
#include "document/CQuilloDoc.h"
#include "live/CAutoTimeStamp.h"
#include "platform/Reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/quillo-fuzz-aligner-" + std::to_string(getpid()) + ".txt";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  CQuilloDoc doc;
  doc.SetTimeCodeMode(size > 0 ? data[0] & 3 : 0);
  doc.m_video.m_nVideoFrameRate = static_cast<int16_t>(size > 1 ? data[1] & 7 : 1);
  CSilentReporter reporter;
  for (int i = 1; i <= doc.GetRowCount(); i += 2) doc.SetRowText(i, "text");
  const int before = doc.GetRowCount();
  CAutoTimeStamp stamping(reporter, AutoTimeStampSettings{"", "", "", true});
  if (stamping.ImportResultFile(path, doc, size > 2 ? data[2] * 1000 : 0, 25.0) != 0) __builtin_trap();
  // At most one inserted row per row and the closing row.
  if (doc.GetRowCount() > 2 * before + 1) __builtin_trap();
  std::remove(path.c_str());
  return 0;
}
