// Caption colour indexes and the rich-text colours that stand for them in caption text.
#include "codec/CaptionColours.h"

#include "document/RichTextFormat.h"

namespace {

constexpr uint32_t kCaptionRgb[9] = {
    RichTextRgb(255, 255, 255),  // 0 automatic: white
    RichTextRgb(0, 0, 255),      // 1 blue
    RichTextRgb(0, 255, 255),    // 2 cyan
    RichTextRgb(0, 255, 0),      // 3 green
    RichTextRgb(255, 0, 255),    // 4 magenta
    RichTextRgb(255, 0, 0),      // 5 red
    RichTextRgb(255, 255, 0),    // 6 yellow
    RichTextRgb(255, 255, 255),  // 7 white
    RichTextRgb(0, 0, 0),        // 8 black
};

}  // namespace

uint32_t CaptionColourToRgb(int nIndex) { return kCaptionRgb[(nIndex >= 0 && nIndex <= 8) ? nIndex : 0]; }

int RgbToCaptionColour(uint32_t cr) {
  int best = 7;
  long bestDist = -1;
  for (int i = 1; i <= 8; ++i) {
    long dr = long(RichTextRed(cr)) - long(RichTextRed(kCaptionRgb[i]));
    long dg = long(RichTextGreen(cr)) - long(RichTextGreen(kCaptionRgb[i]));
    long db = long(RichTextBlue(cr)) - long(RichTextBlue(kCaptionRgb[i]));
    long d = dr * dr + dg * dg + db * db;
    if (bestDist < 0 || d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best == 7 ? 0 : best;  // white is the default look
}
