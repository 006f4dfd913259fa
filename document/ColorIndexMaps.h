// Caption colour indexes (1 blue, 2 cyan, 3 green, 4 magenta, 5 red, 6 yellow, 7 white, 8 black; 0 none) and
// their COLORREF values (0x00BBGGRR). Map A is the display map (blue 0xC00000, black 0x050505); map B, for
// rendering on near-white, has white 0xFAFAFA and no black.
#pragma once

#include <cstdint>

using COLORREF = uint32_t;

COLORREF ColorIndexToRgb(int nIndex);
// The index whose colour is exactly the value, else 0.
int RgbToColorIndex(COLORREF cr);
COLORREF ColorIndexToRgbNearWhite(int nIndex);
int RgbNearWhiteToColorIndex(COLORREF cr);
