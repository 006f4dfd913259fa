// Fuzz target: the Ultech four-byte reply and the BCD TC-100 line: a read gives a valid time text or an
// error status, and the BCD reader never keeps more than eleven characters.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devices/tcvtr/TimecodeDeviceLib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 4) {
    char text[kTcTextSize] = {};
    const int s = UltechParseReply(data, text);
    if (s == kTcOk && (std::strlen(text) != 11 || text[0] > '2')) __builtin_trap();
  }
  char kept[kTcTextSize] = {};
  int count = 0;
  for (size_t i = 0; i < size; ++i)
    if (BcdKeepByte(data[i], kept, &count)) break;
  if (count > 11) __builtin_trap();
  if (count == 11) BcdCheckText(kept);
  return 0;
}
