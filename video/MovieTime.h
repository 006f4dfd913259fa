// Conversions between a movie's own time (units of 1 / time scale) and milliseconds, 100-ns units and the
// 16.16 fixed-point rate, in double arithmetic truncated as the stored values need.
#pragma once

#include <cstdint>

inline int32_t MovieTimeToMs(int64_t t, int32_t scale) {
  return static_cast<int32_t>(static_cast<double>(t) / scale * 1000.0);
}
inline int64_t MovieTimeToHns(int64_t t, int32_t scale) {
  return static_cast<int64_t>(static_cast<double>(t) / scale * 1000.0 * 10000.0);
}
inline int32_t HnsToMovieTime(int64_t hns, int32_t scale) {
  return static_cast<int32_t>(static_cast<double>(hns) / 1000.0 / 10000.0 * scale + 0.5);
}
inline int32_t RateToFixed(double rate) { return static_cast<int32_t>(rate * 65536.0); }
