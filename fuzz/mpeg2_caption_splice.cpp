// libFuzzer target: the MPEG-2 caption splicer on any bytes. The first byte chooses the size of the pieces the
// stream comes in; the caption frames are a fixed run of 608 pairs and DTVCC triplets. Every input byte must come
// out again, in order, between the user data the splicer puts in.
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzCaptionFrames.h"
#include "media/outside/Mpeg2CaptionSplice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + data[0] % 64;
  ++data;
  --size;
  CFuzzFrames source;
  CAheadFrames frames(source);
  std::vector<uint8_t> leading;
  frames.FindFirstData(4, &leading);
  std::vector<uint8_t> echoed;
  CMpeg2CaptionSplicer splicer(frames, leading, [&](const uint8_t* p, size_t n, bool bInput) {
    if (bInput) echoed.insert(echoed.end(), p, p + n);
    return true;
  });
  for (size_t at = 0; at < size; at += piece)
    if (!splicer.Feed(data + at, std::min(piece, size - at))) std::abort();
  if (!splicer.Finish()) std::abort();
  if (echoed.size() != size || !std::equal(echoed.begin(), echoed.end(), data)) std::abort();
  splicer.Shown();
  return 0;
}
