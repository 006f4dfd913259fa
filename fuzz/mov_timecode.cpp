// Fuzz target: the time-code track reader of QuickTime movies on random atoms; a time code it gives is a
// valid one of its mode.
#include <cstddef>
#include <cstdint>

#include "video/burnin/MovTimeCode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMovMemoryBytes bytes(data, size);
  MovTimeCodeTrack t;
  if (ReadMovTimeCode(bytes, t) == MovScanResult::Ok) {
    if (t.nMode < 0 || t.nMode > 3 || t.nHours < 0 || t.nHours > 23 || t.nMinutes < 0 || t.nMinutes > 59 ||
        t.nSeconds < 0 || t.nSeconds > 59 || t.nFrames < 0 || t.nFrames >= t.nFramesPerSecond)
      __builtin_trap();
  }
  return 0;
}
