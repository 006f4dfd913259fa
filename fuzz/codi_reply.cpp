// Fuzz target: the subtitle card's replies: bytes cut into lines as the card's line reader does, each line
// read as a font-list line and as a width reply. Lines stay within their limit and NUL-terminated, fonts
// keep terminated names and their numbers 1 to 8, widths are 0 or more.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devices/capdev/CapDevCard.h"
#include "devices/capdev/CaptionDeviceLib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CaptionDeviceBlock block;
  CapDevInit(&block);
  CapDevSetType(&block, kCapDevChyronCodi);
  // The first byte picks the line limit: the acknowledgement's 20 bytes or the full 1100.
  const int limit = size > 0 && (data[0] & 1) ? 20 : kCapDevOutMax;
  static CapDevCardLine line;
  CapDevCardLineBegin(&line, limit);
  bool reported[8] = {};
  int lines = 0;
  for (size_t i = 0; i < size; ++i) {
    if (!CapDevCardLineFeed(&line, data[i])) continue;
    if (line.Length < 1 || line.Length > limit || line.Text[line.Length] != '\0') __builtin_trap();
    if (std::strlen(line.Text) != static_cast<size_t>(line.Length)) __builtin_trap();
    CapDevCardParseFontLine(&block, line.Text, reported);
    int width = -1;
    if (CapDevCardParseWidthReply(line.Text, &width) && width < 0) __builtin_trap();
    CapDevCardLineBegin(&line, limit);
    if (++lines > kCapDevCardMaxReplyLines) break;
  }
  for (const CodiFontRecord& f : block.CardFonts) {
    if (strnlen(f.Name, sizeof f.Name) >= sizeof f.Name) __builtin_trap();
    if (f.Style < 0 || f.Style > 3) __builtin_trap();
    if (f.FontType != 1 && f.FontType != 2) __builtin_trap();
  }
  return 0;
}
