// Decimal numbers in text (see DecimalText.h).
#include "formats/common/DecimalText.h"

#include <cstddef>
#include <cstdint>

// Gathers the digits on both sides of the point into one integer and divides by ten once per
// decimal place: "1.25" gives 125 with 2 places. Text without digits gives 0.
double ParseUnsignedDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && !(text[i] >= '0' && text[i] <= '9') && text[i] != '.') ++i;
  if (i == text.size()) return 0.0;
  int32_t nAccumulator = 0;
  int nPlaces = 0;
  bool bDecimal = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      bDecimal = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    if (bDecimal && nPlaces == 10) continue;  // further places add nothing of weight
    const int digit = c - '0';
    // Tested before multiplying, as signed overflow is undefined: after 214748364 a 7 still fits,
    // an 8 saturates.
    nAccumulator = nAccumulator > (INT32_MAX - digit) / 10 ? INT32_MAX : nAccumulator * 10 + digit;
    if (bDecimal) ++nPlaces;
  }
  double d = nAccumulator;
  for (int k = 0; k < nPlaces; ++k) d /= 10.0;
  return d;
}
