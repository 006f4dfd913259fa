// Fixed-place clock time stamps of the text cue formats.
#include "formats/common/CueTimeStamp.h"

#include <algorithm>

namespace {

// Reads clock times from fixed columns, trims lines and looks up frame rates, keeping no state
// between calls. ReadFixedClock takes its fields through Digits, which checks the length before it
// reads, and stores the result only once no place has failed.
bool Digits(std::string_view text, size_t pos, size_t count, int& value) {
  value = 0;
  if (pos + count > text.size()) return false;
  for (size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

bool IsTrimmed(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

}  // namespace

bool ReadFixedClock(std::string_view text, int fractionDigits, int64_t& milliseconds, bool* pClamped) {
  int h = 0, m = 0, s = 0;
  if (!Digits(text, 0, 2, h) || !Digits(text, 3, 2, m) || !Digits(text, 6, 2, s)) return false;
  int fraction = 0;
  for (int i = 0; i < fractionDigits; ++i) {
    size_t pos = 9 + static_cast<size_t>(i);
    int d = 0;
    // Only missing fraction places are forgiven; a clock field cut short fails above.
    if (pos < text.size()) {
      if (!Digits(text, pos, 1, d)) return false;
    }
    fraction = fraction * 10 + d;
  }
  // With two fraction digits the unit is 10, so "00:00:01,5" gives fraction 50 and 1500 ms.
  int unit = 1;  // milliseconds per fraction step
  for (int i = fractionDigits; i < 3; ++i) unit *= 10;
  // Tested before the clamping hides the excess; never cleared here, so the caller must start it
  // at false.
  if (pClamped && (h > 23 || m > 59 || s > 59)) *pClamped = true;
  h = std::min(h, 23);
  m = std::min(m, 59);
  s = std::min(s, 59);
  milliseconds = ((static_cast<int64_t>(h) * 60 + m) * 60 + s) * 1000 + static_cast<int64_t>(fraction) * unit;
  return true;
}

std::string_view TrimCueLine(std::string_view line) {
  size_t b = 0, e = line.size();
  while (b < e && IsTrimmed(line[b])) ++b;
  while (e > b && IsTrimmed(line[e - 1])) --e;
  // A view into the caller's text, empty when the line is all blanks.
  return line.substr(b, e - b);
}

double RealFrameRateOfIndex(int nIndex) {
  static constexpr double kRates[] = {30.0, 29.97, 25.0, 24.0, 23.976, 50.0, 59.94, 60.0};
  return nIndex >= 0 && nIndex < 8 ? kRates[nIndex] : 29.97;
}
