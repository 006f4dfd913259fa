// Program versions "a.b.c.d" as one 64-bit value (a x 2^48 + b x 2^32 + c x 2^16 + d), compared unsigned,
// as the update check does.
#pragma once

#include <cstdint>

// The running version of the program.
inline constexpr const char* kRunningVersionText = "8.3.0.3765";

// The value of a version text; the running version when pszText is null. A text without three full stops
// gives 0. Each part is read digit by digit into 16 bits (every character counts as a digit by its distance
// from '0'), so a malformed part gives some value but never reads past its end.
uint64_t ParseVersionString(const char* pszText);
