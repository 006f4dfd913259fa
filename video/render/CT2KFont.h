// The glyph source of the caption renderer: one installed face in its four styles (regular, bold, italic,
// bold italic) on FreeType, found through fontconfig. It renders one glyph at a time as grey-scale or
// one-bit coverage, can thicken it into an outlined colour glyph, and paints it pixel by pixel into a
// caption bitmap in one of four colour modes, writing its coverage into a coverage matrix.
//
// Sizes are points at 96 dots per inch. Grey coverage is kept on a 0..120 scale (FreeType's 0..255 mapped
// as (120 c + 127) / 255), which the colour modes quantise.
#pragma once

#include "document/RichTextFormat.h"
#include "video/render/CClutBitmap.h"

class IReporter;
struct FT_FaceRec_;

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Font-load status values (first failure sticks).
enum : int {
  kFontLoadOk = 0,
  kFontLoadEngine = 1,    // the engine could not load the face (shown as an out-of-memory error)
  kFontLoadNotUsable = 2, // CFF outlines, or a collection face that cannot be found
  kFontLoadKerning = 3,   // a 'kern' table of a version other than 0 or 2
};

// Style index: bit 0 bold, bit 1 italic.
enum : int { kStyleRegular = 0, kStyleBold = 1, kStyleItalic = 2, kStyleBoldItalic = 3 };

class CT2KFont {
public:
  CT2KFont();
  ~CT2KFont();
  CT2KFont(const CT2KFont&) = delete;
  CT2KFont& operator=(const CT2KFont&) = delete;

  // Where load failures are reported: set only while it holds 0. Without one a private status is used.
  void SetLoadStatus(int* pStatus) { m_pLoadStatus = pStatus ? pStatus : &m_nOwnStatus; }
  // Where the warning about a character no installed font has goes (one per character); without one, to
  // standard error.
  void SetReporter(IReporter* pReporter) { m_pReporter = pReporter; }
  int LoadStatus() const { return *m_pLoadStatus; }

  // Loads the four styles of the record's face at |height| / 20 points; TRUE at once when that face,
  // height and character set are loaded already. On failure everything is released.
  bool SetFont(const CHARFORMATW& cf);
  // Loads one style from a font file (face index within a collection) at the size; on failure sets the
  // load status and returns FALSE.
  bool LoadStyle(int style, const std::string& path, int faceIndex, int points);
  // The font file and face index fontconfig chooses for a family in a style; FALSE when none.
  static bool FindFace(const std::u16string& family, int style, std::string& path, int& faceIndex);
  void ReleaseFonts();
  bool IsLoaded() const { return m_bLoaded; }
  const CHARFORMATW& CurrentFace() const { return m_cfCurrent; }

  // Renders the glyph of the code into the style's glyph (grey level 3 grey-scale, 0 one bit a pixel).
  // FALSE only when the style is not loaded; a code the face lacks renders its missing glyph.
  bool RenderGlyph(int style, uint32_t code, int greyLevel, int renderFlags);
  // The same glyph's metrics without its pixels: the left, top, width, height and advance RenderGlyph
  // would give, from the engine's box of the scaled outline (kept per style and code once measured). The
  // glyph has no pixels to draw.
  bool MeasureGlyph(int style, uint32_t code, int greyLevel, int renderFlags);
  // Outlines the last rendered glyph with the thickness: bitmap wider and higher by 2T, advance by 2T, top
  // T higher; the glyph itself T in from the left and top.
  bool OutlineGlyph(int style, bool bGrey, int thickness, COLORREF text, COLORREF outline);
  // The metrics OutlineGlyph leaves, for a measured glyph.
  bool OutlineMetrics(int style, int thickness);
  bool PurgeGlyph(int style);

  int GetAdvance(int style) const;
  int GetGlyphLeft(int style) const;
  int GetGlyphTop(int style) const;
  int GetGlyphRight(int style) const;
  int GetGlyphWidth(int style) const;
  int GetGlyphHeight(int style) const;
  int GetAscent(int style) const;      // rounded ascender + rounded line gap
  int GetFontHeight(int style) const;  // |rounded descender| + GetAscent
  int GetLineHeight(int style) const;  // rounded baseline-to-baseline distance
  int GetBoldAdvance() const { return GetAdvance(kStyleBold); }

  // Paints the last glyph with its top-left at (x, y) (a negative start is drawn at 0 on that axis).
  // FALSE when the style is not loaded or there is no glyph.
  bool DrawGlyph(CClutBitmap& target, int style, int x, int y, COLORREF text, COLORREF background, bool bGrey,
                 CAlphaMatrix* pAlpha);

  // How DrawGlyph turns coverage into colour: 0 as is, 1 and 2 palette quantising, 3 or more blending.
  int m_nColorMode = 256;
  COLORREF m_crText = 0xFFFFFF;
  COLORREF m_crBackground = 0xC08000;
  COLORREF m_crOutline = 0;
  COLORREF m_crEmphasis = 255;

  // Pixel collection: with the flag set and the lists lent, painting appends x, y and colour to the lists.
  bool m_bCollectPixels = false;
  void SetPixelLists(std::vector<int32_t>* pX, std::vector<int32_t>* pY, std::vector<uint32_t>* pColours) {
    m_pListX = pX;
    m_pListY = pY;
    m_pListColour = pColours;
  }

  // The pixel rules of DrawGlyph. Coverage 0..255 of a grey level 0..120 in a colour mode; the colour of
  // a pixel of coverage t in a colour mode (colour: the text colour, or the outlined glyph's own); the
  // coverage stored in a matrix whose fill value is `fill`.
  static unsigned LevelToCoverage(unsigned level, int colorMode);
  COLORREF ShadePixel(unsigned t, COLORREF colour, COLORREF background) const;
  static uint8_t MatrixValue(unsigned t, uint8_t fill);

  struct Style;

private:
  static void KeepThinStrokes(Style& s);
  // Loads the code's glyph into the style's slot; FALSE when the engine has none (the glyph stays empty).
  bool LoadSlot(Style& s, uint32_t code, bool bGrey);
  // The installed face that draws a character the style's face lacks; null when none has it (then one
  // warning names the character).
  FT_FaceRec_* FallbackFace(Style& s, uint32_t code);
  void WarnMissingGlyph(uint32_t code);
  static void GrowByOutline(Style& s, int thickness);
  void SetStatus(int status) {
    if (*m_pLoadStatus == kFontLoadOk) *m_pLoadStatus = status;
  }

  bool m_bLoaded = false;
  CHARFORMATW m_cfCurrent;
  std::unique_ptr<Style> m_styles[4];
  int m_nOwnStatus = 0;
  int* m_pLoadStatus = &m_nOwnStatus;
  std::vector<int32_t>* m_pListX = nullptr;
  std::vector<int32_t>* m_pListY = nullptr;
  std::vector<uint32_t>* m_pListColour = nullptr;
  IReporter* m_pReporter = nullptr;
  std::set<uint32_t> m_warned;  // characters already named in a warning
};
