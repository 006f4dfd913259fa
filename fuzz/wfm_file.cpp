// Fuzz target: waveform cache files from random bytes, read with an empty selection and with one of
// three tracks where the second is off; a file that loads has one sample per frame.
#include <cstddef>
#include <cstdint>

#include "video/CAudioWaveform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CAudioWaveform w;
  if (w.LoadWfmBytes(data, size, CMovieTrackList{}) == 0 && size >= 16) {
    const uint32_t frames = data[12] | data[13] << 8 | data[14] << 16 | static_cast<uint32_t>(data[15]) << 24;
    if (w.Samples().size() != frames) __builtin_trap();
  }
  CMovieTrackList sel;
  sel.Add({2, true, {}});
  sel.Add({3, false, {}});
  sel.Add({4, true, {}});
  w.LoadWfmBytes(data, size, sel);
  return 0;
}
