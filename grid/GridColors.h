// The grid's display colours of caption text. The document keeps caption text in its stored colours, where
// ordinary text has the automatic text colour; white-on-black display shows that as near-white (254, 254,
// 254). Every text that enters a cell is converted for display, every text that leaves one back.
#pragma once

#include <string>
#include <string_view>

#include "document/RichTextFormat.h"

inline constexpr COLORREF kNearWhite = 0xFEFEFE;
inline constexpr COLORREF kWindowText = 0x000000;  // the platform's window-text colour
inline constexpr COLORREF kGridInteriorDark = 0x141414;
inline constexpr COLORREF kGridOutside = 0x686868;

// Automatic and window-text colours become near-white (nothing with black-on-white display).
void GridToDisplayColors(std::string& rtf, bool bBlackOnWhite);
// Near-white and automatic colours become the automatic colour again; with bCleanUp the spaces are cleaned
// up first (an empty result for a text of blanks). Nothing with black-on-white display or for a text whose
// colour table cannot hold near-white.
void GridToStoredColors(std::string& rtf, bool bCleanUp, bool bBlackOnWhite);
// TRUE when the RTF text's colour table cannot hold near-white (no table, or a table without the entry).
bool RtfLacksNearWhite(std::string_view rtf);
