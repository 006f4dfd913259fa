// Fuzz target: H.264 Annex B byte streams through the NAL unit splitter and the picture starts, with the
// units' bounds checked, and a caption SEI unit built from the bytes split again into exactly one unit.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "media/outside/CaptionSideData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);
  const std::vector<H264NalUnit> nals = SplitH264NalUnits(s);
  size_t last = 0;
  for (const H264NalUnit& u : nals) {
    if (u.nStart < last || u.nHeader <= u.nStart || u.nHeader > u.nEnd + 1 || u.nEnd > size) __builtin_trap();
    last = u.nEnd;
  }
  for (size_t at : H264PictureStarts(s, nals))
    if (at >= size) __builtin_trap();
  const int n = static_cast<int>(size / 3 > 31 ? 31 : size / 3);
  const std::string sei = BuildA53SeiNalUnit(data, n);
  const std::vector<H264NalUnit> one = SplitH264NalUnits(sei);
  if (one.size() != 1 || one[0].nType != 6 || one[0].nStart != 0 || one[0].nEnd != sei.size()) __builtin_trap();
  const std::vector<uint8_t> t = NormaliseCcTriplets(data, size, 31);
  if (t.size() > 93 || t.size() % 3 != 0) __builtin_trap();
  TripletsOfC608Sample(data, size, 31);
  return 0;
}
