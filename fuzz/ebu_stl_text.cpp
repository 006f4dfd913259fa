// Fuzz target: random TTI text bytes through TtiToUnicode in every table (one code per byte at most, never the
// noncharacter U+FFFF) and the codes back through UnicodeToTtiText.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/broadcast/CEbuStlFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int table = static_cast<int>(data[0] % 8);
  std::vector<char32_t> codes;
  CEbuStlFile::TtiToUnicode(table, data + 1, size - 1, codes);
  if (codes.size() > size - 1) __builtin_trap();
  for (char32_t c : codes)
    if (c == 0xFFFF || c > 0x10FFFF) __builtin_trap();
  std::vector<uint8_t> back;
  const int failed = CEbuStlFile::UnicodeToTtiText(table, codes, back);
  if (failed < 0 || static_cast<size_t>(failed) > codes.size() || back.size() > 2 * codes.size()) __builtin_trap();
  return 0;
}
