// Caption colour index (1 blue .. 8 black, 0 automatic) and the rich-text colour of it in caption text: the
// decoders write these colours, the encoders read any colour back as the nearest caption colour.
#pragma once

#include <cstdint>

uint32_t CaptionColourToRgb(int nIndex);
int RgbToCaptionColour(uint32_t cr);
