// Caption colour index maps.
#include "document/ColorIndexMaps.h"

namespace {

// Index 1 to 8.
constexpr COLORREF kMapA[9] = {0, 0xC00000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0x00FFFF, 0xFFFFFF, 0x050505};
constexpr COLORREF kMapB[9] = {0, 0xC00000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0x00FFFF, 0xFAFAFA, 0};

// Index 0 and anything outside 1 to 8 give 0, so a stray index cannot read past the nine entries.
COLORREF Lookup(const COLORREF* map, int nIndex) { return nIndex >= 1 && nIndex <= 8 ? map[nIndex] : 0; }

// Slot 0 is skipped and the match is exact: 0x000000 finds nothing in map A, whose black is
// 0x050505, and gives 0.
int Reverse(const COLORREF* map, COLORREF cr, int nLast) {
  for (int i = 1; i <= nLast; ++i)
    if (map[i] == cr) return i;
  return 0;
}

}  // namespace

COLORREF ColorIndexToRgb(int nIndex) { return Lookup(kMapA, nIndex); }
int RgbToColorIndex(COLORREF cr) { return Reverse(kMapA, cr, 8); }
COLORREF ColorIndexToRgbNearWhite(int nIndex) { return Lookup(kMapB, nIndex); }
// Map B has no black: 0 is "none", never index 8.
int RgbNearWhiteToColorIndex(COLORREF cr) { return Reverse(kMapB, cr, 7); }
