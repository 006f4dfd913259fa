// Fuzz target: timed-text time expressions, lengths and colours on arbitrary text. A time that reads must
// give a frame count that is not negative.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/timedtext/TtmlValues.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  TtmlTimeBase base;
  base.bSmpteLabels = (data[0] & 1) != 0;
  base.nMode = (data[0] >> 1) & 3;
  const double rates[] = {30, 30000.0 / 1001, 25, 24, 24000.0 / 1001, 50, 60000.0 / 1001, 60};
  base.dRate = rates[(data[0] >> 3) & 7];
  base.dTickRate = (data[0] >> 6) + 1;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  int64_t frames = 0;
  if (ParseTtmlTime(text, base, frames) && frames < 0) std::abort();
  int u1 = 0, u2 = 0;
  double a = 0, b = 0;
  ParseLengthPair(text, a, b, u1, u2);
  TtColor c;
  ParseTtColor(text, c);
  if (c.nIndex < 1 || c.nIndex > 8) std::abort();
  (void)ParseFirstInteger(text);
  return 0;
}
