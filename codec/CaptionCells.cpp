// The attribute word of a character format.
#include "codec/CaptionCells.h"

#include "codec/CaptionColours.h"

// Packs a format into one cell word. Automatic colours and white leave their field 0, other
// colours give the nearest index: bold yellow on automatic is 0x46.
uint16_t CaptionCellWord(const CHARFORMAT2W& cf) {
  uint16_t w = 0;
  if (!(cf.dwEffects & CFE_AUTOCOLOR)) w |= static_cast<uint16_t>(RgbToCaptionColour(cf.crTextColor) & 0x0F);
  if (!(cf.dwEffects & CFE_AUTOBACKCOLOR)) w |= static_cast<uint16_t>((RgbToCaptionColour(cf.crBackColor) & 0x0F) << 8);
  if (cf.dwEffects & CFE_BOLD) w |= 0x40;
  if (cf.dwEffects & CFE_ITALIC) w |= 0x10;
  if (cf.dwEffects & CFE_UNDERLINE) w |= 0x20;
  return w;
}
