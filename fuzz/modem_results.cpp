// Fuzz target: the AT modem's result-code scanner and the dial-string splitter: any byte stream, bounded
// lines, one classification per line end, and parts that hold nothing but the input's characters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "devices/CModemResults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CModemResultScanner scan;
  size_t ends = 0, results = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\r' || data[i] == '\n') ++ends;
    if (scan.Feed(data[i]) != ModemResult::None) ++results;
    if (scan.LastLine().size() > CModemResultScanner::kMaxLine) __builtin_trap();
  }
  if (results > ends) __builtin_trap();
  const std::string s(reinterpret_cast<const char*>(data), size);
  size_t total = 0;
  for (const ModemDialPart& p : SplitDialString(s, size > 0 ? data[0] : 0, size % 2 == 0)) {
    if (p.strDigits.empty()) __builtin_trap();
    total += p.strDigits.size();
  }
  if (total > size * 2) __builtin_trap();
  return 0;
}
