// Fuzz target: RIFF files from random bytes through the chunk walker (every list, recursively) and the AVI
// reader (headers, then the frame chunks of every stream from the index or the movi list); whatever they
// accept must lie inside the input.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "media/avi/RiffReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CRiffMemoryInput in(data, size);
  CRiffReader riff(in);
  RiffChunk top;
  if (riff.Open(top) == RiffReadError::None) {
    int depth = 0;
    std::function<bool(const RiffChunk&)> visit = [&](const RiffChunk& c) {
      if (c.End() > size) __builtin_trap();
      if (c.IsList() && depth < 16) {
        ++depth;
        riff.ForEachChild(c, visit);
        --depth;
      }
      return true;
    };
    riff.ForEachChild(top, visit);
  }
  CAviReader avi(in);
  AviFileDescription desc;
  if (avi.ReadDescription(desc) != RiffReadError::None) return 0;
  for (size_t s = 0; s < desc.streams.size() && s < 4; ++s) {
    std::vector<AviSample> samples;
    if (avi.ReadSamples(desc, static_cast<int>(s), samples) != RiffReadError::None) continue;
    for (const AviSample& x : samples)
      if (x.nOffset > size || x.nSize > size - x.nOffset) __builtin_trap();
  }
  return 0;
}
