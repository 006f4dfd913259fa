// Fuzz target: the LAN login's prompt scanner: any byte stream, bounded prompt text, and an answer only
// for the three prompts it knows.
#include <cstddef>
#include <cstdint>

#include "devices/CLanConnect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CLanPromptScanner scanner;
  for (size_t i = 0; i < size; ++i) {
    scanner.Feed(data[i]);
    if (scanner.Pending().size() > 255) __builtin_trap();
  }
  return 0;
}
