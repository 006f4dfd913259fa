// The caption colour table and its palettes.
#include "ui/core/CaptionColorTable.h"

// Keeps the caption colours by row and translates between command ids, palette entries and
// colours. The palettes hold row numbers of this table, not ids or colours, and end in a negative
// row that stops each walk. The rows follow the ids without a gap, so ColorCommandToRgb finds its
// row by subtraction; inserting or moving a row shifts that and the meaning of the palettes. A
// lookup that finds nothing gives 0.
const CaptionColorRow CaptionColorTable[kCaptionColorRows] = {
    {32000, 0x000000}, {32001, 0xC00000}, {32002, 0xFFFF00}, {32003, 0x00FF00}, {32004, 0xFF00FF},
    {32005, 0x0000FF}, {32006, 0x00FFFF}, {32007, 0xFFFFFF}, {32008, 0x050505}, {32009, 0xC0C0C0},
    {32010, 0x000080}, {32011, 0x008000}, {32012, 0x008080}, {32013, 0x800000}, {32014, 0x800080},
    {32015, 0x808000}, {32016, 0xA4A0A0}, {32017, 0x404040}, {32018, 0x808080},
};

namespace {
constexpr int kPalette1[] = {1, 2, 3, 4, 5, 6, 7, 8, -1};
constexpr int kPalette2[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1};
constexpr int kPalette4[] = {1, 2, 11, 4, 5, 6, 7, 8, 9, 18, 17, 13, 15, 14, 10, 12, -1};
constexpr int kPalette5[] = {0, 1, 2, 11, 4, 5, 6, 7, 8, 9, 18, 17, 13, 15, 14, 10, 12, -1};
constexpr int kDefaultPalette[] = {8, 1, 2, 3, 4, 5, 6, 7, -1};
}  // namespace

const int* GetPaletteRows(int nKind) {
  switch (nKind) {
    case 1: return kPalette1;
    case 2: return kPalette2;
    case 4: return kPalette4;
    case 5: return kPalette5;
    default: return kDefaultPalette;
  }
}

COLORREF GetPaletteColor(int nKind, int nEntry) {
  // Kinds 4 and 5 use the default palette here, although GetPaletteRows gives them rows of their
  // own.
  const int* rows = nKind == 1 ? kPalette1 : nKind == 2 ? kPalette2 : kDefaultPalette;
  if (nEntry < 0) return 0;
  // Checks the entries before nEntry first, so an index beyond the end mark is never read: kind 1
  // has its -1 at index 8, and entry 9 returns at i = 8.
  for (int i = 0; i < nEntry; ++i)
    if (rows[i] < 0) return 0;  // past the palette's end
  return rows[nEntry] < 0 ? 0 : CaptionColorTable[rows[nEntry]].color;
}

COLORREF ColorCommandToRgb(int nCommand) {
  if (nCommand < kColorCommandFirst || nCommand > kColorCommandLast) return 0;
  return CaptionColorTable[nCommand - kColorCommandFirst].color;
}

int ColorCommandToPaletteIndex(int nCommand) {
  // 32007 gives 7, but 32008 gives 0 just as an absent id does.
  for (int i = 0; kDefaultPalette[i] >= 0; ++i)
    if (CaptionColorTable[kDefaultPalette[i]].nId == nCommand) return i;
  return 0;
}

int RgbToColorCommand(int nKind, COLORREF color) {
  const int* rows = nKind == 1 ? kPalette1 : kDefaultPalette;
  // 0x050505 gives 32008, while 0x000000 gives 0, since row 0 is in neither palette.
  for (int i = 0; rows[i] >= 0; ++i)
    if (CaptionColorTable[rows[i]].color == color) return CaptionColorTable[rows[i]].nId;
  return 0;
}
