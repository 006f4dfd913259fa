// Fuzz target: bytes as H.264 access units (after start codes, and after lengths of one to four bytes), as
// codec data (an avcC record), the pictures' order counts; the caption data a picture gives is whole
// triplets and no more than its units held.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "media/outside/H264CaptionUnits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the layout; the rest is split in two: codec data, then access units.
  const int layout = data[0] % 5;
  ++data;
  --size;
  const size_t half = size / 4;
  CH264Units units(layout);
  units.ReadExtradata(data, half);
  if (units.LengthSize() < 0 || units.LengthSize() > 4) __builtin_trap();
  CH264PocCounter poc;
  size_t at = half;
  while (at < size) {
    const size_t n = std::min<size_t>(size - at, 1 + data[at] * 4);
    H264Picture pic;
    units.Read(data + at, n, pic);
    if (pic.cc.size() % 3 != 0 || pic.cc.size() > n) __builtin_trap();
    if (pic.nFirstSlices > pic.nSlices) __builtin_trap();
    if (const H264Sps* sps = units.SpsOf(pic)) {
      int64_t count = 0;
      poc.Next(*sps, pic, count);
    }
    at += n;
  }
  return 0;
}
