// The subtitle card's width maps: the measured character widths and the spacing properties of each card font
// the program has met, kept in the settings store under "Subtitle Settings\CodiFontWidths" (one subkey
// "Font%03d" per map, counted by "NumFontMaps") and found again by the font's name, height, edge and style.
#pragma once

#include <string>

#include "devices/capdev/CaptionDeviceBlock.h"

class CSettingsStore;

constexpr const char* kCodiWidthsSection = "Subtitle Settings\\CodiFontWidths";
// The most maps the store is read for (the subkey names have three digits).
constexpr int kCodiMaxFontMaps = 999;

// "%s,%d,%d,%d,%d" with Name, Height, EdgeType, EdgeSize and Style.
std::string CodiFontMapKey(const CodiFontRecord& font);
bool FindCodiFontMap(const CSettingsStore& store, const CodiFontRecord& font, std::string* pSubkey);
bool StoreCodiFontMap(CSettingsStore& store, const std::string& path, const CodiFontRecord& font,
                      const uint8_t widths[256]);
bool LoadCodiFontMap(const CSettingsStore& store, CodiFontRecord& font);
bool SaveCodiFontProperties(CSettingsStore& store, const CodiFontRecord& font);
bool LoadCodiFontProperties(const CSettingsStore& store, CodiFontRecord& font);
