// Clock time stamps of the text cue formats ("hh:mm:ss,ttt", "hh:mm:ss.hh"): digits at fixed places,
// read into milliseconds. Turning them into frames of a time-code mode is CTimecode's job.
#pragma once

#include <cstdint>
#include <string_view>

// Reads "hh:mm:ss?f..." with hours at 0-1, minutes 3-4, seconds 6-7 and `fractionDigits` fraction digits
// from 9; the separators are not examined. Fraction digits past the end of the text read as 0 (a time line
// cut short). Fields out of range are clamped (hours 23, minutes and seconds 59). FALSE when a place that
// must hold a digit holds something else.
// A field past its range (hours past 23, minutes or seconds past 59) is read as its largest value, and
// `pClamped` (when given) is set.
bool ReadFixedClock(std::string_view text, int fractionDigits, int64_t& milliseconds, bool* pClamped = nullptr);

// Trims leading and trailing TAB, LF, VT, FF, CR and spaces.
std::string_view TrimCueLine(std::string_view line);

// The real frame rate of a VideoFrameRate index (0 30, 1 29.97, 2 25, 3 24, 4 23.976, 5 50, 6 59.94,
// 7 60); any other index counts as 29.97.
double RealFrameRateOfIndex(int nIndex);
