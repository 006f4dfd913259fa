// The caption renderer: turns the rich text of one caption cell into pixels. The cell's RTF is copied into
// a layout control of its own (a store of characters and their attributes), broken into at most 8 rows that
// fit the layout rectangle, aligned, and drawn glyph by glyph with one of two glyph sources (font slots)
// into a RenderedCaption: its bitmap, its coverage matrix, its row layouts and the caption's bounds.
#pragma once

#include "document/CCaptionEditCtrl.h"
#include "video/render/CT2KFont.h"
#include "video/render/RenderedCaption.h"

#include <cstdint>

struct CaptionLayoutInfo;

class IReporter;

class CCaptionRender {
public:
  CCaptionRender();
  CCaptionRender(const CCaptionRender&) = delete;
  CCaptionRender& operator=(const CCaptionRender&) = delete;

  // Creates the layout control once; returns the created flag.
  bool Initialize();
  // The fixed caption cell: the bold 'Q' advance + 1 wide and the bold font height high, at 11 points of
  // the fixed-pitch face. FALSE (0, 0) when the face fails.
  bool MeasureOverlayCell(int32_t& width, int32_t& height);
  // The fixed cell the rows are laid out in (the measured one, or one the raster fits).
  void SetOverlayCell(int32_t width, int32_t height) {
    m_nCellWidth = width;
    m_nCellHeight = height;
  }
  // Loads a face into slot 1 (slot above 0) or slot 0; loading slot 0 also frees slot 1 and selects slot 0.
  bool LoadGlyphFont(const CHARFORMATW& cf, int slot);
  void SelectFontSlot(int slot);
  void SetColors(COLORREF text, COLORREF background, COLORREF emphasis);
  void SetClearColor(bool bFlag, COLORREF colour);
  void SetOutline(int thickness, COLORREF outline);
  void SetPlacementRect(int left, int top, int right, int bottom);
  void SetSpacing(int charSpacing, int lineSpacing, int extraSpaceWidth);
  void SetAlphaOutput(bool bFlag, uint8_t opacity);
  void SetOverlayOptions(bool bPreviewScaling, bool bOpaqueBackground, bool bOverlayAlpha, uint8_t opacity);
  // Where the glyph sources report face load failures (the application's font-load status).
  void SetFontLoadStatus(int* pStatus);
  // Where the glyph sources warn of a character no installed font has.
  void SetReporter(IReporter* pReporter) {
    for (auto& f : m_fonts) f.SetReporter(pReporter);
  }
  CT2KFont& GlyphSource(int slot) { return m_fonts[slot >= 1 ? 1 : 0]; }

  // Renders the source cell into the target: FALSE at once when the target or the source is missing or
  // the current glyph source is not loaded. *pWrapped comes back 1 when a row had to be broken.
  bool RenderPreview(RenderedCaption* pTarget, const CCaptionEditCtrl* pSource, bool bOutline, int32_t* pWrapped,
                     bool bCollectPixels, const CaptionLayoutInfo* pRowLayout, int32_t startX);
  // The same layout without drawing: the target's bounds, rows and row count come out as RenderPreview
  // leaves them, from the glyphs' metrics; its bitmap and coverage are neither needed nor touched (the
  // target may have an area without them, RenderedCaption::SetMeasureArea).
  bool MeasurePreview(RenderedCaption* pTarget, const CCaptionEditCtrl* pSource, bool bOutline, int32_t* pWrapped,
                      const CaptionLayoutInfo* pRowLayout, int32_t startX);
  // Lays out and draws the layout control's text into the current target; always TRUE.
  bool RenderCaption(int32_t* pWrapped, const CaptionLayoutInfo* pRowLayout);

  const RenderRect& CaptionRect() const { return m_rcCaption; }
  int32_t RowCount() const { return m_nRowCount; }
  CCaptionEditCtrl& LayoutControl() { return m_layout; }

  // Layout helpers over the layout control.
  int32_t GetTextLength() const;
  // The one character at the index (upper-cased with m_bUpperCase; the section sign becomes the music
  // note) and its code; a low surrogate that completes a pair gives an empty text.
  void GetCharText(int32_t index, std::u16string& text, uint32_t& code) const;
  // The glyph style (bit 0 bold, bit 1 italic), underline, text and background colours of the character.
  int GetCharAttributes(int32_t index, bool& bUnderline, COLORREF& text, COLORREF& background) const;

  bool m_bUpperCase = false;
  bool m_bForceBold = false;
  bool m_bRightToLeft = false;
  bool m_bFixedCells = false;
  int32_t m_nColorMode = 256;  // 4: four-colour palette devices
  bool m_bAntiAlias = true;

private:
  bool Preview(RenderedCaption* pTarget, const CCaptionEditCtrl* pSource, bool bOutline, int32_t* pWrapped,
               bool bCollectPixels, const CaptionLayoutInfo* pRowLayout, int32_t startX, bool bDraw);
  // The one layout of both: rows broken, aligned and stacked, each glyph measured, and drawn with bDraw.
  bool LayOut(int32_t* pWrapped, const CaptionLayoutInfo* pRowLayout, bool bDraw);
  bool GetNextRow(int32_t width, int32_t start, CaptionRowLayout& row, bool& bWrapped, const CaptionLayoutInfo* pRowLayout,
                  int rowIndex);
  int Outline() const { return m_bOutline ? m_nThickness : 0; }
  // The opacity of the caption's ground: the export's when its alpha output is on, else the overlay's.
  uint8_t GroundOpacity() const { return m_bAlphaOutput ? m_nOpacity : m_nOverlayOpacity; }

  bool m_bCreated = false;
  bool m_bOutline = false;
  bool m_bAlphaOutput = false;
  uint8_t m_nOpacity = 255;
  RenderRect m_rcCaption{0, 0, kCaptionAreaWidth, kCaptionAreaHeight};
  RenderRect m_rcArea{0, 0, kCaptionAreaWidth, kCaptionAreaHeight};
  RenderRect m_rcLayout{0, 0, kCaptionAreaWidth, kCaptionAreaHeight};
  int32_t m_nCharSpacing = 0, m_nLineSpacing = 0, m_nExtraSpace = 0;
  int32_t m_nThickness = 1;
  int32_t m_nCellWidth = 0, m_nCellHeight = 0;
  int32_t m_nTextLength = 0;
  CCaptionEditCtrl m_layout;
  std::u16string m_text;  // the layout control's text, read at each render
  PARAFORMAT2 m_pf;
  int32_t m_nGlyphColorMode = 0;
  COLORREF m_crText = 0xFFFFFF, m_crBackground = 0xC08000, m_crOutline = 0, m_crEmphasis = 255;
  bool m_bClearColor = false;
  COLORREF m_crClear = 0xC08000;
  bool m_bInsets = false;
  int32_t m_nInsetLeft = 0, m_nInsetTop = 0, m_nInsetRight = 0, m_nInsetBottom = 0;
  bool m_bPreviewScaling = false, m_bOpaqueBackground = false, m_bOverlayAlpha = false;
  uint8_t m_nOverlayOpacity = 255;
  CT2KFont m_fonts[2];
  CHARFORMATW m_cf[2];
  int m_nSlot = 0;
  RenderedCaption* m_pTarget = nullptr;
  int32_t m_nRowCount = 0;
  int m_nGreyLevel = 3;
  int m_nRenderFlags = 66;
};
