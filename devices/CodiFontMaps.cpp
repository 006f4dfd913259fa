// Width maps of the subtitle card's fonts in the settings store.
#include "devices/CodiFontMaps.h"

#include <cstdio>
#include <cstring>

#include "platform/CSettingsStore.h"

namespace {

// Each font map sits in a numbered subkey and is found by comparing a text key built from the font
// record. StoreCodiFontMap adds or replaces a whole map, while the load and save functions fail
// when FindCodiFontMap has no match, so a font must be stored once before they work. NumFontMaps
// bounds every search, which runs from subkey 1 up to that count.
std::string Subkey(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "Font%03d", i);
  return std::string(kCodiWidthsSection) + "\\" + buf;
}

// A missing or negative count reads as 0, and one above the limit is cut to 999.
int MapCount(const CSettingsStore& store) {
  int n = 0;
  if (!store.GetInt(kCodiWidthsSection, "NumFontMaps", n) || n < 0) return 0;
  return n > kCodiMaxFontMaps ? kCodiMaxFontMaps : n;
}

int16_t Clamp16(int v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// A value absent from the store leaves its field as it was, except Scanlines, which falls back to
// Height. Out-of-range numbers are clamped, so a stored Scanlines of 70000 becomes 65535.
void ReadProperties(const CSettingsStore& store, const std::string& key, CodiFontRecord& f) {
  int v = f.Height;
  if (store.GetInt(key, "Scanlines", v)) f.Scanlines = static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
  else f.Scanlines = f.Height;
  auto get = [&](const char* name, int16_t& field) {
    int x = field;
    if (store.GetInt(key, name, x)) field = Clamp16(x);
  };
  get("LineSpacing", f.LineSpacing);
  get("CharSpacing", f.CharSpacing);
  get("SegmentPad", f.SegmentPad);
  get("BottmPad", f.BottmPad);
  get("KernCorrection", f.KernCorrection);
  int r = f.ReCalculateWidths;
  if (store.GetInt(key, "ReCalculateWidths", r)) f.ReCalculateWidths = r != 0 ? 1 : 0;
}

void WriteProperties(CSettingsStore& store, const std::string& key, const CodiFontRecord& f) {
  store.SetInt(key, "Scanlines", f.Scanlines);
  store.SetInt(key, "LineSpacing", f.LineSpacing);
  store.SetInt(key, "CharSpacing", f.CharSpacing);
  store.SetInt(key, "SegmentPad", f.SegmentPad);
  store.SetInt(key, "BottmPad", f.BottmPad);
  store.SetInt(key, "KernCorrection", f.KernCorrection);
  store.SetInt(key, "ReCalculateWidths", f.ReCalculateWidths);
}

}  // namespace

// Cutting the name to 61 bytes leaves room for four integers of up to 11 characters with their
// commas: 61 + 48 + the terminator is 110 of 128.
std::string CodiFontMapKey(const CodiFontRecord& f) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.61s,%d,%d,%d,%d", f.Name, f.Height, f.EdgeType, f.EdgeSize, f.Style);
  return buf;
}

bool FindCodiFontMap(const CSettingsStore& store, const CodiFontRecord& font, std::string* pSubkey) {
  const std::string key = CodiFontMapKey(font);
  const int n = MapCount(store);
  for (int i = 1; i <= n; ++i) {
    std::string info;
    // A subkey without FontInfo is skipped, and the first exact match wins.
    if (store.GetString(Subkey(i), "FontInfo", info) && info == key) {
      if (pSubkey != nullptr) *pSubkey = Subkey(i);
      return true;
    }
  }
  return false;
}

bool StoreCodiFontMap(CSettingsStore& store, const std::string& path, const CodiFontRecord& font,
                      const uint8_t widths[256]) {
  std::string key;
  // A known font keeps its subkey and is overwritten there.
  if (!FindCodiFontMap(store, font, &key)) {
    const int n = MapCount(store) + 1;
    // With 999 maps n is 1000, so the call fails before anything is written.
    if (n > kCodiMaxFontMaps) return false;
    store.SetInt(kCodiWidthsSection, "NumFontMaps", n);
    key = Subkey(n);
  }
  store.SetString(key, "Path", path);
  store.SetString(key, "FontInfo", CodiFontMapKey(font));
  store.SetBinary(key, "CharWidths", std::string_view(reinterpret_cast<const char*>(widths), 256));
  WriteProperties(store, key, font);
  return true;
}

bool LoadCodiFontMap(const CSettingsStore& store, CodiFontRecord& font) {
  std::string key;
  if (!FindCodiFontMap(store, font, &key)) return false;
  std::string bytes;
  // A short value replaces just the leading widths.
  if (store.GetBinary(key, "CharWidths", bytes))
    std::memcpy(font.CharWidths, bytes.data(), bytes.size() < 256 ? bytes.size() : 256);
  ReadProperties(store, key, font);
  return true;
}

// The stored widths and path stay unchanged.
bool SaveCodiFontProperties(CSettingsStore& store, const CodiFontRecord& font) {
  std::string key;
  if (!FindCodiFontMap(store, font, &key)) return false;
  WriteProperties(store, key, font);
  return true;
}

bool LoadCodiFontProperties(const CSettingsStore& store, CodiFontRecord& font) {
  std::string key;
  if (!FindCodiFontMap(store, font, &key)) return false;
  ReadProperties(store, key, font);
  return true;
}
