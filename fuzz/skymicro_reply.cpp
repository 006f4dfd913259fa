// Fuzz target: the SkyMicro's reply stream, byte by byte: the parser never leaves its four-byte buffer and
// only ever reports a level 0 to 9.
#include <cstddef>
#include <cstdint>

#include "devices/capdev/CaptionDeviceLib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CaptionDeviceBlock b;
  CapDevInit(&b);
  CapDevSetType(&b, kCapDevSkyMicro);
  b.ReplyLevel = 0;
  for (size_t i = 0; i < size; ++i) {
    CapDevSkyMicroReplyByte(&b, data[i]);
    if (b.ReplyIndex > 3 || b.ReplyLevel < 0 || b.ReplyLevel > 9) __builtin_trap();
  }
  return 0;
}
