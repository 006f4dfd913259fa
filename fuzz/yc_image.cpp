// Fuzz target: the .yc image decoder on arbitrary bytes, then the canvas conversion of what it decoded.
#include <cstdint>

#include "formats/broadcast/CDlpCinema.h"
#include "platform/ByteIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CDlpCinema* dlp = [] {
    auto* p = new CDlpCinema;
    p->AllocateBuffers();
    return p;
  }();
  CByteSource source(data, size);
  if (dlp->read_yc_file(source, "fuzz.yc") != CDlpCinema::kYcOk) return 0;
  if (dlp->ImageWidth() > CDlpCinema::kMaxImageWidth || dlp->ImageHeight() > CDlpCinema::kMaxImageHeight)
    __builtin_trap();
  UsfCue cue;
  cue.x = size > 0 ? static_cast<uint16_t>(data[0] * 4) : 0;
  cue.y = size > 1 ? static_cast<uint16_t>(data[1] * 4) : 0;
  dlp->YuvToCanvas(cue, size > 2 && (data[2] & 1), CDlpCinema::VideoFrameOf(size > 3 ? data[3] % 6 : 3));
  return 0;
}
