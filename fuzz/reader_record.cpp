// Fuzz target: the stored "Reader%d" / "Device%d" record: a text that parses sets fields that fit, and one
// that does not leaves the record as it was; a parsed record formats back to a text that parses the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "devices/tcvtr/TimecodeDeviceLib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TcDeviceInfo d;
  TcGetDeviceInfo(9, &d);
  if (!TcParseRecordText(text, &d)) {
    if (d.port != 3 || d.baudRate != 38400 || d.options != 9) __builtin_trap();
    return 0;
  }
  if (d.addressKind > 4) __builtin_trap();
  TcDeviceInfo e;
  TcGetDeviceInfo(9, &e);
  if (!TcParseRecordText(TcFormatRecordText(d), &e) || e.port != d.port || e.baudRate != d.baudRate ||
      e.options != d.options || e.framesPerSecond != d.framesPerSecond)
    __builtin_trap();
  return 0;
}
