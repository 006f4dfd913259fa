// Texts of the image export's timed-text and cinema documents: percentages with at most two decimals, TTML
// colour names, and caption characters as markup-safe UTF-8.
#pragma once

#include "document/RichTextFormat.h"

#include <string>
#include <string_view>

// A fraction as a percentage of hundredths, clamped to 0% .. 999.99%, without trailing zero decimals:
// 0.5 "50%", 0.1235 "12.35%", 0.005 "0.5%", 2.0 "200%".
std::string FormatPercent(double fraction);
// A colour as TTML names it: "transparent" with an alpha of 0, one of the sixteen named colours when opaque
// (or without alpha), else "#RRGGBB" (no alpha) or "#RRGGBBAA".
std::string ColorToTtmlName(COLORREF colour, bool bHasAlpha, int alpha);

// Caption text in markup: the music-note marker U+00A7 as U+266A, U+00AC and U+00B6 as blanks, & < > (and
// the quotation mark with bQuote) as entities, other characters as UTF-8 by code point (a surrogate pair as
// one four-byte sequence, a lone surrogate as U+FFFD). `i` moves past a pair.
void AppendMarkupChar(std::string& out, std::u16string_view text, size_t& i, bool bQuote);
