// Frame-rate conversion of time codes.
#include "document/ConvertTimeCodeRate.h"

#include <cstdint>

#include "document/CTimecode.h"

namespace {

struct Rational {
  int64_t num, den;
};

struct RateCode {
  Rational real;
  Rational nominal;
  int nMode;
};

// Index 0 to 4 by the normalised rate code.
constexpr RateCode kRates[5] = {
    {{24000, 1001}, {24, 1}, TC_MODE_FILM},
    {{24, 1}, {24, 1}, TC_MODE_FILM},
    {{25, 1}, {25, 1}, TC_MODE_PAL},
    {{30000, 1001}, {30000, 1001}, TC_MODE_NTSC_DF},
    {{30000, 1001}, {30, 1}, TC_MODE_NTSC_NDF},
};

int Normalize(int nCode) {
  switch (nCode) {
    case 0: return 0;
    case 1: return 1;
    case 2:
    case 5: return 2;
    case 4:
    case 7: return 4;
    default: return 3;  // 3, 6, and anything else
  }
}

bool Is24Family(int c) { return c == 0 || c == 1; }

// floor(x + 1/2) of a non-negative or negative rational, as the original "add 0.5 and truncate" for the
// non-negative results; a negative result reads as 0.
int64_t RoundHalfUp(__int128 num, __int128 den) {
  if (num <= 0) return 0;
  return static_cast<int64_t>((2 * num + den) / (2 * den));
}

}  // namespace

int TimeCodeModeOfRateCode(int nRateCode) { return kRates[Normalize(nRateCode)].nMode; }

void ConvertTimeCodeRate(std::string_view strText, std::string_view strBase, int nSourceCode, int nTargetCode,
                         bool bClockTime, std::string& strOut) {
  int s = Normalize(nSourceCode), t = Normalize(nTargetCode);
  // Between the 24 and the 30 families labels cannot be kept: go by clock time, with the 30 family read in
  // the other labelling.
  if (!bClockTime) {
    if (s == 3 && Is24Family(t)) s = 4, bClockTime = true;
    else if (s == 4 && Is24Family(t)) s = 3, bClockTime = true;
    else if (Is24Family(s) && t == 3) t = 4, bClockTime = true;
    else if (Is24Family(s) && t == 4) t = 3, bClockTime = true;
  }
  const RateCode& src = kRates[s];
  const RateCode& dst = kRates[t];
  if (!bClockTime && ((s == 3 && t == 4) || (s == 4 && t == 3) || (Is24Family(s) && Is24Family(t)))) {
    strOut = std::string(strText);
    return;
  }
  __int128 h = CTimecode(strText, src.nMode).GetFrames();
  __int128 e = CTimecode(strBase, src.nMode).GetFrames();
  __int128 g = CTimecode(strBase, dst.nMode).GetFrames();
  // frames = (h - e) / rs x [ns / nt] x rt + g, with e = g = 0 when there is no base.
  __int128 num = (h - e) * src.real.den * dst.real.num;
  __int128 den = __int128(src.real.num) * dst.real.den;
  if (!bClockTime) {
    num *= src.nominal.num * dst.nominal.den;
    den *= src.nominal.den * dst.nominal.num;
  }
  if (e != 0) num += g * den;
  int64_t frames = RoundHalfUp(num, den);
  strOut = CTimecode(frames, dst.nMode).GetText();
}
