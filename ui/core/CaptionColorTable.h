// The caption colour table of the colour controls and menus: 19 colours, each with its command id (also the
// string id of its name) and COLORREF (0x00BBGGRR), and the palettes drawn from it. The caption "Black" is
// 0x050505, so that it differs from "no colour".
#pragma once

#include <cstdint>

using COLORREF = uint32_t;

inline constexpr int kColorCommandFirst = 32000;  // "Default"
inline constexpr int kColorCommandLast = 32018;   // "Medium Gray"
inline constexpr int kCaptionColorRows = 19;

struct CaptionColorRow {
  int nId;
  COLORREF color;
};
extern const CaptionColorRow CaptionColorTable[kCaptionColorRows];

// The rows of a palette kind (1, 2, 4, 5; any other kind gives the default palette), ended by -1.
const int* GetPaletteRows(int nKind);
// COLORREF of an entry of palette kind 1, kind 2 or (any other kind) the default palette; 0 for an entry outside it.
COLORREF GetPaletteColor(int nKind, int nEntry);
// COLORREF of a colour command 32000 to 32018 (0 outside).
COLORREF ColorCommandToRgb(int nCommand);
// Position of the command in the default palette (Black 0, Blue 1 ... White 7); 0 when absent.
int ColorCommandToPaletteIndex(int nCommand);
// Id of the first row of palette kind 1 (kind 1) or of the default palette (other kinds) with that colour;
// 0 when none has it.
int RgbToColorCommand(int nKind, COLORREF color);

// The channels of a COLORREF.
inline constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
inline constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
inline constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }
inline constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
