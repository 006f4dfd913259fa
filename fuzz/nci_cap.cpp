// Fuzz target: NCI CAP files from random bytes through the record reader into a caption cache.
#include <cstddef>
#include <cstdint>

#include "document/CCaptionCache.h"
#include "formats/broadcast/CNciCapFile.h"
#include "platform/ByteIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCaptionCache cache;
  int nMode = 0;
  CNciCapFile::Read(CByteSource(data, size), cache, nMode, nullptr);
  for (size_t i = 1; i < cache.GetCount(); ++i)
    if (cache.GetEntry(i).m_nFrame < cache.GetEntry(i - 1).m_nFrame) __builtin_trap();
  return 0;
}
