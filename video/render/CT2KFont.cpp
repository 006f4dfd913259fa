/*
 * Turns characters into pixels with FreeType, using font files that fontconfig picks for one
 * family in four styles, the style index being a mask of bold and italic. SetFont loads the
 * styles; RenderGlyph then leaves one glyph in its style's state, OutlineGlyph may replace it with
 * a larger coloured one, and DrawGlyph paints it, in that order on the same style. MeasureGlyph
 * with OutlineMetrics yields the box numbers without pixels, and the getters read whichever glyph
 * was left last. Load failures are reported through SetStatus, and a character the caption face
 * lacks is sought in other installed faces.
 */
#include "video/render/CT2KFont.h"

#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_FONT_FORMATS_H

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

// One style: its engine, face and font bytes, and the glyph last rendered.
struct CT2KFont::Style {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  std::string bytes;  // the face's file; the engine reads it in place

  // Set once the box below is valid; the pixel arrays go with it unless bMeasured is set.
  bool bGlyph = false;
  bool bMeasured = false;  // metrics only: nothing to draw
  int width = 0, height = 0;
  // In pixels: left runs from the pen position to the first column, top from the baseline up to
  // the first row.
  int left = 0, top = 0, advance = 0;
  std::vector<uint8_t> level;     // 0..120 grey levels (one-bit glyphs: 0 or 120)
  std::vector<uint8_t> coverage;  // the engine's 0..255 coverage
  FT_Glyph outline = nullptr;     // the scaled outline, for outlining
  bool bOutlined = false;
  std::vector<uint32_t> argb;  // after an outline: 0xAARRGGBB per pixel

  // The metrics of the glyphs measured so far, by code and rasteriser (bit 32: grey-scale).
  struct Box {
    // False also records a character that could not be loaded, so that the failure is remembered
    // and not tried again.
    bool bGlyph = false;
    int width = 0, height = 0, left = 0, top = 0, advance = 0;
  };
  std::unordered_map<uint64_t, Box> measured;
  // The codes below 256 of each rasteriser, looked up first ([1]: grey-scale).
  std::array<std::array<Box, 256>, 2> measuredLow;
  // Separate flags are needed because an empty Box is itself a valid result.
  std::array<std::array<bool, 256>, 2> bMeasuredLow{};
  // The face's vertical metrics at the size, in pixels (GetAscent, GetFontHeight, GetLineHeight).
  int ascent = 0, fontHeight = 0, lineHeight = 0;

  // Characters the face lacks are drawn from another installed face that has them: the faces found so
  // far (by file and index, at the style's size) and the face of each such character (null: none has it).
  int points = 0;
  int styleIndex = 0;
  std::string family;
  // A null face marks a file that could not be opened or sized.
  std::unordered_map<std::string, FT_Face> fallbackFaces;
  std::unordered_map<uint32_t, FT_Face> fallbackOf;
  // Borrowed: either face or an entry of fallbackFaces, so it is not released on its own.
  FT_Face glyphFace = nullptr;  // the face of the glyph last loaded

  ~Style() {
    // The order matters: the glyph and the faces belong to lib and must go before it, and face
    // still reads bytes, which is destroyed only after this body.
    ClearGlyph();
    for (auto& [key, f] : fallbackFaces) {
      if (f) FT_Done_Face(f);
    }
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
  // Forgets the last glyph only; the measured boxes and the fallback faces stay for later calls.
  void ClearGlyph() {
    if (outline) FT_Done_Glyph(outline);
    outline = nullptr;
    bGlyph = bMeasured = bOutlined = false;
    width = height = left = top = advance = 0;
    level.clear();
    coverage.clear();
    argb.clear();
  }
};

namespace {

// Converts 26.6 fixed point to the nearest whole pixel, halves upward: 96 (1.5) gives 2 and -96
// (-1.5) gives -1.
int Round26(FT_Pos v) { return static_cast<int>((v + 32) >> 6); }

// Font tables store their numbers with the high byte first, whatever the machine's own order.
uint32_t Be16(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 8) | p[1]; }

// The font configuration of the process, loaded on first use and released at exit.
FcConfig* FontConfig() {
  struct Holder {
    FcConfig* p = FcInitLoadConfigAndFonts();
    ~Holder() {
      if (p) FcConfigDestroy(p);
    }
  };
  // Stays null when the configuration cannot be loaded, so callers test the result.
  static Holder s_config;
  return s_config.p;
}

}  // namespace

CT2KFont::CT2KFont() { ReleaseFonts(); }

CT2KFont::~CT2KFont() { ReleaseFonts(); }

// Clearing the current format along with the styles keeps SetFont from taking its early return
// with nothing loaded.
void CT2KFont::ReleaseFonts() {
  for (auto& s : m_styles) s.reset();
  m_bLoaded = false;
  m_cfCurrent = CHARFORMATW{};
}

// Fontconfig answers with the closest installed face, so a family that is not installed normally
// yields a substitute instead of a failure. The two outputs are written only when true is
// returned.
bool CT2KFont::FindFace(const std::u16string& family, int style, std::string& path, int& faceIndex) {
  FcConfig* config = FontConfig();
  if (!config) return false;
  FcPattern* pat = FcPatternCreate();
  if (!pat) return false;
  const std::string name = Utf16ToUtf8(family);
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, (style & kStyleBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, (style & kStyleItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // Fontconfig requires both substitutions before a match, as they apply the configured rules and
  // fill in the unset properties.
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pat, &result);
  FcPatternDestroy(pat);
  if (!match) return false;
  FcChar8* file = nullptr;
  int index = 0;
  const bool bFound = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (bFound) {
    // The string belongs to match, so it is copied before match is destroyed.
    path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    faceIndex = index;
  }
  FcPatternDestroy(match);
  return bFound;
}

// Loads all four styles or none. An unchanged name, height and character set returns early, which
// keeps the measured boxes and fallback faces; a change in another field of the format causes no
// reload.
bool CT2KFont::SetFont(const CHARFORMATW& cf) {
  if (m_bLoaded && cf.FaceName() == m_cfCurrent.FaceName() && cf.yHeight == m_cfCurrent.yHeight &&
      cf.bCharSet == m_cfCurrent.bCharSet)
    return true;
  ReleaseFonts();
  // Heights are in twips, 20 to a point, and the sign is ignored: 480 or -480 gives 24 points, and
  // 490 also gives 24 because the fraction is dropped.
  const int points = std::abs(cf.yHeight) / 20;
  for (int style = 0; style < 4; ++style) {
    std::string path;
    int index = 0;
    if (!FindFace(cf.FaceName(), style, path, index)) {
      SetStatus(kFontLoadEngine);
      ReleaseFonts();
      return false;
    }
    if (!LoadStyle(style, path, index, points)) {
      ReleaseFonts();
      return false;
    }
    // FallbackFace repeats the font search later and needs the name for it.
    m_styles[style]->family = Utf16ToUtf8(cf.FaceName());
  }
  m_bLoaded = true;
  m_cfCurrent = cf;
  return true;
}

// Builds the style in a local object and stores it only after every check has passed. Each early
// return therefore leaves the slot empty, and the Style destructor releases whatever was already
// opened.
bool CT2KFont::LoadStyle(int style, const std::string& path, int faceIndex, int points) {
  if (style < 0 || style > 3) return false;
  m_styles[style].reset();
  auto s = std::make_unique<Style>();
  // The header of a TrueType or OpenType file alone takes 12 bytes, so a shorter file cannot hold
  // a face.
  if (!ReadWholeFile(path, s->bytes) || s->bytes.size() < 12) {
    SetStatus(kFontLoadEngine);
    return false;
  }
  if (FT_Init_FreeType(&s->lib) != 0) {
    SetStatus(kFontLoadEngine);
    return false;
  }
  const bool bCollection = s->bytes.compare(0, 4, "ttcf") == 0;
  // FreeType does not copy the buffer, so bytes must stay unchanged for as long as the face
  // exists.
  if (FT_New_Memory_Face(s->lib, reinterpret_cast<const FT_Byte*>(s->bytes.data()),
                         static_cast<FT_Long>(s->bytes.size()), faceIndex, &s->face) != 0) {
    s->face = nullptr;
    SetStatus(bCollection ? kFontLoadNotUsable : kFontLoadEngine);
    return false;
  }
  // Only faces with TrueType outlines pass. CFF outlines get a status of their own, and any other
  // format counts as an engine failure.
  const char* format = FT_Get_Font_Format(s->face);
  if (format && std::strcmp(format, "CFF") == 0) {
    SetStatus(kFontLoadNotUsable);
    return false;
  }
  if (!format || std::strcmp(format, "TrueType") != 0) {
    SetStatus(kFontLoadEngine);
    return false;
  }
  FT_ULong kernLength = 0;
  // With no buffer the call only asks for the table's length, and a face without a kern table
  // skips the check. Otherwise the first two bytes must read 0 or 2; a version that cannot be read
  // becomes 0xFFFF and is refused.
  if (FT_Load_Sfnt_Table(s->face, TTAG_kern, 0, nullptr, &kernLength) == 0) {
    uint8_t head[2] = {};
    FT_ULong n = 2;
    const uint32_t version =
        kernLength >= 2 && FT_Load_Sfnt_Table(s->face, TTAG_kern, 0, head, &n) == 0 ? Be16(head) : 0xFFFF;
    if (version != 0 && version != 2) {
      SetStatus(kFontLoadKerning);
      return false;
    }
  }
  // The size is in 1/64 points at 96 dots per inch, so 24 points make 32 pixels. At least one
  // point is requested even when the height came out as 0.
  if (FT_Set_Char_Size(s->face, 0, static_cast<FT_F26Dot6>(std::max(points, 1)) * 64, 96, 96) != 0) {
    SetStatus(kFontLoadEngine);
    return false;
  }
  const FT_Face f = s->face;
  const FT_Fixed scale = f->size->metrics.y_scale;
  // The descender is negative, so this is the line spacing left over beyond ascender and
  // descender, in font units. At 2048 units to 32 pixels, ascender 1800, descender -400 and height
  // 2300 leave a gap of 100.
  const FT_Long gap = f->height - (f->ascender - f->descender);
  // The gap is added above the ascender. In that example the ascent is 28 + 2 = 30, the font
  // height 6 + 30 = 36 and the line height 36; since each part is rounded separately, the last two
  // can differ for other fonts.
  s->ascent = Round26(FT_MulFix(f->ascender, scale)) + Round26(FT_MulFix(gap, scale));
  s->fontHeight = std::abs(Round26(FT_MulFix(f->descender, scale))) + s->ascent;
  s->lineHeight = Round26(FT_MulFix(f->height, scale));
  s->points = points;
  s->styleIndex = style;
  m_styles[style] = std::move(s);
  return true;
}

// False means only that the style is not loaded. A character that cannot be loaded or rendered
// still returns true, with bGlyph left false. Of greyLevel only zero or non-zero matters: zero
// selects the one-bit rasteriser.
bool CT2KFont::RenderGlyph(int style, uint32_t code, int greyLevel, int renderFlags) {
  if (style < 0 || style > 3 || !m_styles[style]) return false;
  Style& s = *m_styles[style];
  s.ClearGlyph();
  const bool bGrey = greyLevel != 0;
  if (!LoadSlot(s, code, bGrey)) return true;  // nothing to draw; the pixels stay as they are
  FT_GlyphSlot slot = s.glyphFace->glyph;
  // The outline must be copied before FT_Render_Glyph, which turns the slot into a bitmap;
  // KeepThinStrokes and OutlineGlyph work from this copy.
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE && FT_Get_Glyph(slot, &s.outline) != 0) s.outline = nullptr;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
      FT_Render_Glyph(slot, bGrey ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
    return true;
  const FT_Bitmap& bm = slot->bitmap;
  s.bGlyph = true;
  s.width = static_cast<int>(bm.width);
  s.height = static_cast<int>(bm.rows);
  s.left = slot->bitmap_left;
  s.top = slot->bitmap_top;
  s.advance = Round26(slot->advance.x);
  s.level.assign(static_cast<size_t>(s.width) * s.height, 0);
  s.coverage.assign(s.level.size(), 0);
  for (int y = 0; y < s.height; ++y) {
    // Rows are pitch bytes apart, which can differ from the width because of padding or one-bit
    // packing.
    const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    for (int x = 0; x < s.width; ++x) {
      unsigned c = 0;
      if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
        c = row[x];
      else if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
        c = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
      const size_t i = static_cast<size_t>(y) * s.width + x;
      s.coverage[i] = static_cast<uint8_t>(c);
      // Scales 0..255 to 0..120 with rounding: coverage 255 gives 120, 128 gives 60 and 1 gives 0.
      s.level[i] = static_cast<uint8_t>((120 * c + 127) / 255);
    }
  }
  if (bGrey && (m_nColorMode == 1 || m_nColorMode == 2)) KeepThinStrokes(s);
  return true;
}

// Leaves the glyph in the slot of s.glyphFace, where the next load on that face overwrites it.
// Callers must read glyphFace and not face, since the two differ for a fallback character.
bool CT2KFont::LoadSlot(Style& s, uint32_t code, bool bGrey) {
  const FT_Int32 load = FT_LOAD_DEFAULT | (bGrey ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
  s.glyphFace = s.face;
  // A character the caption face lacks (not a control character or a space of its own width): the
  // installed face fontconfig ranks first for the family and style among those that have it.
  if (code >= 0x20 && code != 0x7F && FT_Get_Char_Index(s.face, code) == 0) {
    // Without a fallback the caption face stays selected, and loading the code there gives its
    // missing-glyph shape.
    if (FT_Face other = FallbackFace(s, code)) s.glyphFace = other;
  }
  return FT_Load_Char(s.glyphFace, code, load) == 0;
}

// The answer is kept for each character, null included, so the costly font search and the warning
// are not repeated for this style.
FT_FaceRec_* CT2KFont::FallbackFace(Style& s, uint32_t code) {
  const auto known = s.fallbackOf.find(code);
  if (known != s.fallbackOf.end()) return known->second;
  FT_Face found = nullptr;
  FcConfig* config = FontConfig();
  FcPattern* pat = config ? FcPatternCreate() : nullptr;
  FcCharSet* want = pat ? FcCharSetCreate() : nullptr;
  if (want) {
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(s.family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, (s.styleIndex & kStyleBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, (s.styleIndex & kStyleItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcCharSetAddChar(want, code);
    FcPatternAddCharSet(pat, FC_CHARSET, want);
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    // The sort ranks faces by closeness but does not drop those without the character, so the loop
    // tests each one in turn and takes the first that fits.
    FcFontSet* fonts = FcFontSort(config, pat, FcFalse, nullptr, &result);
    for (int i = 0; fonts != nullptr && i < fonts->nfont && found == nullptr; ++i) {
      FcCharSet* has = nullptr;
      FcChar8* file = nullptr;
      int index = 0;
      FcBool scalable = FcFalse;
      if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, code) ||
          FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || file == nullptr ||
          (FcPatternGetBool(fonts->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable))
        continue;
      if (FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      // A collection file holds several faces, so the index is part of the key.
      const std::string key = std::string(reinterpret_cast<const char*>(file)) + "#" + std::to_string(index);
      auto it = s.fallbackFaces.find(key);
      if (it == s.fallbackFaces.end()) {
        FT_Face f = nullptr;
        if (FT_New_Face(s.lib, reinterpret_cast<const char*>(file), index, &f) != 0 ||
            FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(std::max(s.points, 1)) * 64, 96, 96) != 0) {
          if (f) FT_Done_Face(f);
          f = nullptr;
        }
        // Failures are stored too, as null, so that a face which cannot be used is not opened
        // again for the next character.
        it = s.fallbackFaces.emplace(key, f).first;
      }
      // The face's own character map has the last word over what fontconfig lists for it.
      if (it->second != nullptr && FT_Get_Char_Index(it->second, code) != 0) found = it->second;
    }
    if (fonts) FcFontSetDestroy(fonts);
  }
  if (want) FcCharSetDestroy(want);
  if (pat) FcPatternDestroy(pat);
  s.fallbackOf.emplace(code, found);
  if (found == nullptr) WarnMissingGlyph(code);
  return found;
}

void CT2KFont::WarnMissingGlyph(uint32_t code) {
  // The set is shared by the styles, so a character is reported once even when several of them
  // lack it.
  if (!m_warned.insert(code).second) return;
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
  std::u16string ch;
  if (code > 0xFFFF) {
    // Splits a code above U+FFFF into a surrogate pair: U+1F600 becomes 0xD83D and 0xDE00.
    ch += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
    ch += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
  } else {
    ch += static_cast<char16_t>(code);
  }
  const std::string text = "Warning: no installed font has the character " + std::string(hex) + " (" +
                           Utf16ToUtf8(ch) + "); it is drawn as the caption font's missing glyph.";
  if (m_pReporter != nullptr)
    m_pReporter->Message(text, ReportIcon::Warning);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Fills the style's glyph box from the cache, or loads the character once to learn it. The
// previous glyph's pixels are lost, and DrawGlyph refuses the glyph until RenderGlyph has run.
bool CT2KFont::MeasureGlyph(int style, uint32_t code, int greyLevel, int renderFlags) {
  if (style < 0 || style > 3 || !m_styles[style]) return false;
  Style& s = *m_styles[style];
  const bool bGrey = greyLevel != 0;
  const Style::Box* pBox = nullptr;
  if (code < 256 && s.bMeasuredLow[bGrey][code]) pBox = &s.measuredLow[bGrey][code];
  // Both rasterisers share one map, so bit 32 keeps their boxes apart: 0x263A is stored as 0x263A
  // for one-bit and 0x10000263A for grey.
  const uint64_t key = code | (bGrey ? uint64_t(1) << 32 : 0);
  auto it = pBox ? s.measured.end() : s.measured.find(key);
  if (!pBox && it != s.measured.end()) pBox = &it->second;
  if (!pBox) {
    // Stays empty if the load fails, and is cached in that state.
    Style::Box box;
    s.ClearGlyph();
    if (LoadSlot(s, code, bGrey)) {
      const FT_GlyphSlot slot = s.glyphFace->glyph;
      const FT_Bitmap& bm = slot->bitmap;
      if (slot->format == FT_GLYPH_FORMAT_OUTLINE || slot->format == FT_GLYPH_FORMAT_BITMAP) {
        box.width = static_cast<int>(bm.width);
        box.height = static_cast<int>(bm.rows);
        box.left = slot->bitmap_left;
        box.top = slot->bitmap_top;
        box.advance = Round26(slot->advance.x);
        // Loading an outline sets the box the rasteriser fills; one beyond its 16-bit coordinates is a box
        // it refuses to render.
        box.bGlyph = slot->format == FT_GLYPH_FORMAT_BITMAP ||
                     (box.left >= -0x8000 && box.left + box.width <= 0x7FFF && box.top - box.height >= -0x8000 &&
                      box.top <= 0x7FFF);
        if (!box.bGlyph) box = {};
      } else {
        // Any other format: its box is known only once it is rendered.
        RenderGlyph(style, code, greyLevel, renderFlags);
        box = {s.bGlyph, s.width, s.height, s.left, s.top, s.advance};
      }
    }
    if (code < 256) {
      s.measuredLow[bGrey][code] = box;
      s.bMeasuredLow[bGrey][code] = true;
      pBox = &s.measuredLow[bGrey][code];
    } else {
      // Pointers to elements of an unordered_map survive later insertions, and ClearGlyph does not
      // touch the map, so pBox stays valid below.
      pBox = &s.measured.emplace(key, box).first->second;
    }
  }
  s.ClearGlyph();
  const Style::Box& box = *pBox;
  s.bGlyph = box.bGlyph;
  s.bMeasured = true;
  s.width = box.width;
  s.height = box.height;
  s.left = box.left;
  s.top = box.top;
  s.advance = box.advance;
  return true;
}

// Adds the rim on all four sides. With thickness 2, a 10 by 20 box with top 18 and advance 12
// becomes 14 by 24 with top 20 and advance 16. Since left is kept, the rim starts at the old left
// edge and the glyph itself moves right by the thickness.
void CT2KFont::GrowByOutline(Style& s, int thickness) {
  s.width += 2 * thickness;
  s.height += 2 * thickness;
  s.top += thickness;
  s.advance += 2 * thickness;
}

// Gives a measured glyph the box that OutlineGlyph would give a rendered one. Each call grows the
// box again, so it belongs once after each MeasureGlyph.
bool CT2KFont::OutlineMetrics(int style, int thickness) {
  if (style < 0 || style > 3 || !m_styles[style]) return false;
  Style& s = *m_styles[style];
  if (s.bGlyph && thickness >= 1) GrowByOutline(s, thickness);
  return true;
}

// In the four-colour modes a grey level below half paints the outline colour or nothing, so a stroke
// thinner than a pixel that falls across two columns (the stem of a music note at 480 lines) would vanish:
// every pixel the one-bit rasteriser sets for the same outline is drawn at full level.
void CT2KFont::KeepThinStrokes(Style& s) {
  if (s.outline == nullptr) return;
  FT_Glyph g = nullptr;
  // The conversion below replaces the glyph it is given, so it works on a copy and leaves
  // s.outline for OutlineGlyph.
  if (FT_Glyph_Copy(s.outline, &g) != 0) return;
  if (FT_Glyph_To_Bitmap(&g, FT_RENDER_MODE_MONO, nullptr, 1) == 0) {
    const FT_BitmapGlyph bg = reinterpret_cast<FT_BitmapGlyph>(g);
    const FT_Bitmap& bm = bg->bitmap;
    if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (int y = 0; y < static_cast<int>(bm.rows); ++y) {
        const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        // Tops count upward from the baseline while rows count downward: with s.top 20 and bg->top
        // 19, row 0 of the one-bit image falls on row 1 here.
        const int gy = s.top - bg->top + y;
        if (gy < 0 || gy >= s.height) continue;
        for (int x = 0; x < static_cast<int>(bm.width); ++x) {
          const int gx = bg->left - s.left + x;
          if (gx < 0 || gx >= s.width || ((row[x >> 3] >> (7 - (x & 7))) & 1) == 0) continue;
          const size_t i = static_cast<size_t>(gy) * s.width + gx;
          // 60 is half of the full level. Pixels at or above it keep their grey value, so strokes
          // that are already visible do not get heavier.
          if (s.level[i] < 60) {
            s.level[i] = 120;
            // Coverage is raised along with the level because OutlineGlyph reads coverage.
            s.coverage[i] = 255;
          }
        }
      }
    }
  }
  FT_Done_Glyph(g);
}

// Expects the glyph just as RenderGlyph left it, with coverage matching width by height. Produces
// coloured pixels on a bitmap larger by the thickness on each side; without a glyph, or below
// thickness 1, nothing changes and true is returned.
bool CT2KFont::OutlineGlyph(int style, bool bGrey, int thickness, COLORREF text, COLORREF outline) {
  if (style < 0 || style > 3 || !m_styles[style]) return false;
  Style& s = *m_styles[style];
  if (!s.bGlyph || thickness < 1) return true;
  const int T = thickness;
  const int W = s.width + 2 * T, H = s.height + 2 * T;
  // The outline's coverage on the grown bitmap, from the outline stroked outward by T.
  std::vector<uint8_t> ring(static_cast<size_t>(W) * H, 0);
  bool bStroked = false;
  if (s.outline) {
    FT_Stroker stroker = nullptr;
    FT_Glyph g = nullptr;
    if (FT_Stroker_New(s.lib, &stroker) == 0) {
      // The radius is in 1/64 pixels, so T * 64 reaches T pixels out from the outline.
      FT_Stroker_Set(stroker, static_cast<FT_Fixed>(T) * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
      // Each step replaces g and runs only if the one before succeeded; any failure leaves
      // bStroked false and the bitmap method below takes over. The zero argument selects the outer
      // border.
      if (FT_Glyph_Copy(s.outline, &g) == 0 && FT_Glyph_StrokeBorder(&g, stroker, 0, 1) == 0 &&
          FT_Glyph_To_Bitmap(&g, bGrey ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO, nullptr, 1) == 0) {
        const FT_BitmapGlyph bg = reinterpret_cast<FT_BitmapGlyph>(g);
        const FT_Bitmap& bm = bg->bitmap;
        for (int y = 0; y < static_cast<int>(bm.rows); ++y) {
          const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
          // The grown bitmap begins T rows above the glyph's top, hence the added T; columns work
          // the same way.
          const int by = s.top - bg->top + y + T;
          if (by < 0 || by >= H) continue;
          for (int x = 0; x < static_cast<int>(bm.width); ++x) {
            const int bx = bg->left - s.left + x + T;
            if (bx < 0 || bx >= W) continue;
            unsigned c = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0)
                                                            : row[x];
            ring[static_cast<size_t>(by) * W + bx] = static_cast<uint8_t>(c);
          }
        }
        bStroked = true;
      }
      if (g) FT_Done_Glyph(g);
      FT_Stroker_Done(stroker);
    }
  }
  if (!bStroked) {
    // Bitmap glyphs: the glyph's coverage grown by T in every direction.
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const uint8_t c = s.coverage[static_cast<size_t>(y) * s.width + x];
        if (!c) continue;
        for (int dy = -T; dy <= T; ++dy)
          for (int dx = -T; dx <= T; ++dx) {
            // Keeps the spread round: for T = 2 the offset (2, 0) is used, while (2, 1) is skipped
            // because 5 exceeds 4.
            if (dx * dx + dy * dy > T * T) continue;
            // The index cannot leave the ring, because the offsets reach at most T and the ring
            // has T spare pixels on every side.
            uint8_t& r = ring[static_cast<size_t>(y + T + dy) * W + (x + T + dx)];
            // Neighbouring pixels spread over the same spot, and the strongest coverage wins.
            r = std::max(r, c);
          }
      }
  }
  s.argb.assign(ring.size(), 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int gx = x - T, gy = y - T;
      const unsigned g =
          (gx >= 0 && gy >= 0 && gx < s.width && gy < s.height) ? s.coverage[static_cast<size_t>(gy) * s.width + gx] : 0;
      const unsigned o = ring[static_cast<size_t>(y) * W + x];
      // Combines the two coverages as layers: 128 over 128 leaves 127 * 127 / 255 = 63 uncovered,
      // so the alpha is 192. Where either is 255 the pixel is opaque.
      const unsigned a = 255 - (255 - o) * (255 - g) / 255;
      if (!a) continue;
      // The text lies over the outline: glyph coverage 0 gives the outline colour, 255 the text
      // colour, and 128 takes a channel from 0 to 100 on its way to 200.
      auto mix = [&](unsigned from, unsigned to) { return (from * (255 - g) + to * g) / 255; };
      const unsigned r = mix(RichTextRed(outline), RichTextRed(text));
      const unsigned gr = mix(RichTextGreen(outline), RichTextGreen(text));
      const unsigned b = mix(RichTextBlue(outline), RichTextBlue(text));
      s.argb[static_cast<size_t>(y) * W + x] = (a << 24) | (r << 16) | (gr << 8) | b;
    }
  // Must follow the loops, which still index coverage by the old width.
  GrowByOutline(s, T);
  s.bOutlined = true;
  return true;
}

// Drops the last glyph's pixels and box; the style stays loaded and its cached measurements
// remain.
bool CT2KFont::PurgeGlyph(int style) {
  if (style < 0 || style > 3 || !m_styles[style]) return false;
  m_styles[style]->ClearGlyph();
  return true;
}

// The glyph getters return 0 for a style that is not loaded and also when no glyph is held.
int CT2KFont::GetAdvance(int style) const { return style >= 0 && style < 4 && m_styles[style] ? m_styles[style]->advance : 0; }
int CT2KFont::GetGlyphLeft(int style) const { return style >= 0 && style < 4 && m_styles[style] ? m_styles[style]->left : 0; }
int CT2KFont::GetGlyphTop(int style) const { return style >= 0 && style < 4 && m_styles[style] ? m_styles[style]->top : 0; }
int CT2KFont::GetGlyphWidth(int style) const { return style >= 0 && style < 4 && m_styles[style] ? m_styles[style]->width : 0; }
int CT2KFont::GetGlyphHeight(int style) const { return style >= 0 && style < 4 && m_styles[style] ? m_styles[style]->height : 0; }
int CT2KFont::GetGlyphRight(int style) const { return GetGlyphLeft(style) + GetGlyphWidth(style); }

// Needs a loaded style but no glyph, and includes the line gap that LoadStyle adds.
int CT2KFont::GetAscent(int style) const {
  return style >= 0 && style < 4 && m_styles[style] ? m_styles[style]->ascent : 0;
}

int CT2KFont::GetFontHeight(int style) const {
  return style >= 0 && style < 4 && m_styles[style] ? m_styles[style]->fontHeight : 0;
}

int CT2KFont::GetLineHeight(int style) const {
  return style >= 0 && style < 4 && m_styles[style] ? m_styles[style]->lineHeight : 0;
}

// Here x and y are the bitmap's top left corner; left and top are not applied, so the caller must
// include them. Returns false when there is no rendered glyph to paint.
bool CT2KFont::DrawGlyph(CClutBitmap& target, int style, int x, int y, COLORREF text, COLORREF background,
                         bool bGrey, CAlphaMatrix* pAlpha) {
  if (style < 0 || style > 3 || !m_styles[style]) return false;
  const Style& s = *m_styles[style];
  if (!s.bGlyph || s.bMeasured) return false;
  // A negative position moves the whole glyph to the edge and does not clip it: x = -3 draws from
  // column 0.
  const int x0 = x > 0 ? x : 0;
  const int y0 = y > 0 ? y : 0;
  // Collecting needs the switch and all three lists; the pixels then go to the lists in place of
  // the bitmap, while the matrix is still written.
  const bool bCollect = m_bCollectPixels && m_pListX && m_pListY && m_pListColour;
  const uint8_t fill = pAlpha ? pAlpha->FillValue() : 0;
  for (int row = 0; row < s.height; ++row)
    for (int col = 0; col < s.width; ++col) {
      const size_t i = static_cast<size_t>(row) * s.width + col;
      unsigned t;
      COLORREF colour;
      if (s.bOutlined) {
        // An outlined glyph carries its own colours, so the text argument plays no part.
        const uint32_t v = s.argb[i];
        t = v >> 24;
        colour = RichTextRgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
      } else {
        colour = text;
        t = bGrey ? LevelToCoverage(s.level[i], m_nColorMode) : (s.level[i] ? 255 : 0);
      }
      // Uncovered pixels leave the bitmap, the lists and the matrix untouched.
      if (t == 0) continue;
      colour = ShadePixel(t, colour, background);
      const int px = x0 + col, py = y0 + row;
      if (bCollect) {
        m_pListX->push_back(px);
        m_pListY->push_back(py);
        m_pListColour->push_back(colour);
      } else {
        target.SetPixel(px, py, colour);
      }
      if (pAlpha) pAlpha->SetAt(px, py, MatrixValue(t, fill));
    }
  return true;
}

unsigned CT2KFont::LevelToCoverage(unsigned level, int colorMode) {
  // The clamp keeps the result within 255: level 120 gives 240 + 15 = 255 and level 60 gives 127.
  // Mode 2 has just four steps instead, so level 30 gives 80 and level 60 gives 165.
  const unsigned g = std::min(level, 120u);
  if (colorMode == 2) return g == 0 ? 0 : g >= 120 ? 255 : g < 60 ? 80 : 165;  // a level of 0 is no coverage
  return 2 * g + g / 8;
}

COLORREF CT2KFont::ShadePixel(unsigned t, COLORREF colour, COLORREF background) const {
  // Runs from 1 to 256, so that full coverage reproduces a colour exactly when divided by 256.
  const unsigned d = t + 1;
  if (m_nColorMode == 1 || m_nColorMode == 2) {
    // Only the red channel, weighted by coverage, picks the palette entry. With red 255 in mode 2,
    // coverage 80 gives e = 80 and the outline colour, 165 gives the emphasis colour and 255 the
    // text colour.
    const unsigned e = d * RichTextRed(colour) / 256;
    if (m_nColorMode == 1) return e < 20 ? m_crOutline : e < 220 ? m_crEmphasis : m_crText;
    return e < 20 ? background : e < 100 ? m_crOutline : e < 225 ? m_crEmphasis : m_crText;
  }
  if (m_nColorMode >= 3) {
    // Coverage 127 gives d = 128, so a channel going from 0 to 200 lands on 100.
    auto blend = [d](unsigned bg, unsigned c) { return (bg * (256 - d) + c * d) / 256; };
    return RichTextRgb(blend(RichTextRed(background), RichTextRed(colour)),
                       blend(RichTextGreen(background), RichTextGreen(colour)),
                       blend(RichTextBlue(background), RichTextBlue(colour)));
  }
  return colour;
}

// Maps coverage 0..255 onto fill..255, so a painted pixel is never below the matrix's fill value:
// t = 128 with fill 51 gives 153. A fill of 0 leaves the coverage as it is.
uint8_t CT2KFont::MatrixValue(unsigned t, uint8_t fill) {
  const unsigned a = (t == 255 || fill == 0) ? t : (t * (255u - fill) + fill * 255u) / 255u;
  return static_cast<uint8_t>(std::min(a, 255u));
}
