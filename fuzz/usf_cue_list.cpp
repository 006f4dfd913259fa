// Fuzz target: the USF cue-list reader on arbitrary bytes.
#include <cstdint>

#include "formats/broadcast/CUsfFile.h"
#include "platform/ByteIO.h"

// Reads the input as a cue list under /pkg and traps on a broken result: kOk needs a count equal
// to the cached cues, other statuses an empty cache, and image paths must start with /pkg/.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CByteSource source(data, size);
  CSubtitleCache cache;
  int nCount = 0;
  const int r = CUsfFile::Read(source, "/pkg", cache, nCount);
  if (r == CUsfFile::kOk && static_cast<size_t>(nCount) != cache.cues.size()) __builtin_trap();
  if (r != CUsfFile::kOk && !cache.cues.empty()) __builtin_trap();
  for (const UsfCue& cue : cache.cues)
    if (cue.HasImage() && (cue.strImagePath.rfind("/pkg/", 0) != 0 || !CUsfFile::IsContainedName(cue.strImageName)))
      __builtin_trap();
  return 0;
}
