// Version texts as 64-bit values.
#include "document/ParseVersionString.h"

#include <cstring>

// Finds the three full stops first, then packs the parts from the top bits down: "8.3.0.3765"
// gives 0x0008000300000EB5. A part keeps just its low 16 bits, so 65536 reads as 0 and 65537 as 1.
uint64_t ParseVersionString(const char* pszText) {
  const char* p = pszText ? pszText : kRunningVersionText;
  const char* dot1 = std::strchr(p, '.');
  const char* dot2 = dot1 ? std::strchr(dot1 + 1, '.') : nullptr;
  const char* dot3 = dot2 ? std::strchr(dot2 + 1, '.') : nullptr;
  if (!dot3) return 0;
  const auto part = [](const char* from, const char* to) {
    uint16_t v = 0;
    for (const char* c = from; c < to; ++c) v = static_cast<uint16_t>(v * 10 + (*c - '0'));
    return static_cast<uint64_t>(v);
  };
  return (part(p, dot1) << 48) | (part(dot1 + 1, dot2) << 32) | (part(dot2 + 1, dot3) << 16) |
         part(dot3 + 1, dot3 + 1 + std::strlen(dot3 + 1));
}
