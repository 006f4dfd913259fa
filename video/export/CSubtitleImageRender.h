// The subtitle image render mode: caption rows of the current program rendered as the caption device shows
// them (its raster, colours, outline and margins) onto a page of the raster's size, for the image exports,
// the burn-ins and the black videos. One render mode spans one export: Begin() configures the renderer from
// the device's attribute block and the document's caption font, End() leaves it. The attribute block is the
// run's own copy: the document is never changed.
#pragma once

#include "document/DeviceAttribsBlock.h"
#include "document/RichTextFormat.h"
#include "video/render/CCaptionRender.h"
#include "video/render/RenderedCaption.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CQuilloDoc;
class IReporter;

// Device families of the image export.
bool IsPaletteDevice(int nDeviceType);  // 15, 16, 19, 39, 41
bool IsBmpDevice(int nDeviceType);      // 27, 28, 29
bool IsAlphaDevice(int nDeviceType);    // 17, 40, 46
bool IsHdRasterDevice(int nDeviceType); // 40, 41, 46: margins in 1/10000 of the raster

// What the render mode renders for.
struct SubtitleRenderSetup {
  int nDeviceType = 46;
  int32_t nRasterWidth = 1920, nRasterHeight = 1080;
  DeviceAttribsBlock attribs;
  CHARFORMATW font;          // the caption font (face and height in twips)
  // The image font's spacing: pixels added after each character, after each row, and to each blank.
  int nCharSpacing = 0, nLineSpacing = 0, nSpaceWidth = 0;
  // The run only places rows (MeasureRow, PlaceCaption, ScanCaptionExtent): no bitmap is made for it.
  bool bMeasureOnly = false;
  // The font is made smaller, a point at a time, until a row of 32 of its widest characters fits between
  // the margins: a caption row's columns are a 32nd of the margin width apart, so any row of 32 columns,
  // indented or not, then ends inside the right margin.
  bool bFitCaptionColumns = false;
};

// The command-line style values a batch run applies over a fresh attribute block (negative or empty: not
// given).
struct SubtitleStyleOverrides {
  std::string strSubFgColor;
  int nSubBgOpacity = -1;
  int nSubCharOutlineWidth = -1;
  int nMarginLeft = -1, nMarginTop = -1, nMarginRight = -1, nMarginBottom = -1;
  // The imported timed-text style (-1: not given).
  int32_t nStyleText = -1, nStyleBackground = -1, nStyleOpacity = -1;
  int nStyleOutline = -1;  // 1 on, 0 off, -1 none
  int32_t nStyleOutlineColour = 0, nStyleOutlineWidth = 0;
};

class CSubtitleImageRender {
public:
  explicit CSubtitleImageRender(const CQuilloDoc& doc, IReporter* pReporter = nullptr);
  CSubtitleImageRender(const CSubtitleImageRender&) = delete;
  CSubtitleImageRender& operator=(const CSubtitleImageRender&) = delete;

  // Enters the render mode: loads the caption font and configures the renderer. FALSE when the face cannot
  // be loaded (FontStatus() tells why).
  bool Begin(const SubtitleRenderSetup& setup);
  void End();
  bool IsActive() const { return m_bActive; }
  int FontStatus() const { return m_nFontStatus; }

  // The block a batch black-video or text-subtitle run starts from, with the overrides applied.
  static DeviceAttribsBlock BatchSubtitleBlock(const SubtitleStyleOverrides& overrides);
  // SubFgColor "RRGGBB" as a COLORREF; FALSE unless it is exactly 6 characters (other characters count 0).
  static bool ParseSubFgColor(std::string_view text, COLORREF& colour);
  static int HexDigit(char c);

  // The raster and the margin rectangle of the current setup.
  RenderRect Raster() const { return {0, 0, m_setup.nRasterWidth, m_setup.nRasterHeight}; }
  RenderRect MarginRect() const;
  static RenderRect MarginRect(const SubtitleRenderSetup& setup);
  const SubtitleRenderSetup& Setup() const { return m_setup; }
  // The page's fill colour (the background colour of the block).
  COLORREF FillColour() const { return m_setup.attribs.BckgndColor; }

  // Renders one row as the preview would and places it in the raster: the placed rectangle (raster pixels)
  // and whether the renderer broke a row the document does not break. FALSE for a row without text.
  bool RenderRow(int nRow, RenderRect& placed, int32_t& wrapped);
  // The same placement and layouts without drawing (Preview()'s bitmap is left as it is).
  bool MeasureRow(int nRow, RenderRect& placed, int32_t& wrapped);
  const RenderedCaption& Preview() const { return m_preview; }

  // Called after each row of a caption is placed, while Preview() holds its layouts and Source() its text.
  using RowRendered = std::function<void(int nRow, const RenderRect& placed)>;
  // Renders rows first..last onto the page and its coverage (filled first), growing rcCaption from
  // (9999, 9999, 0, 0) by each placed row. The rows keep together: each is aligned by its justification
  // within a block as wide as the widest row, placed as the first row is (a row with a horizontal position of
  // its own keeps it). FALSE when the first row has no text.
  bool RenderCaption(int nFirst, int nLast, CClutBitmap& page, CAlphaMatrix& coverage, RenderRect& rcCaption,
                     const RowRendered& onRow = nullptr);
  // The same rectangles, measured without drawing: for a writer that takes only where the rows go.
  bool PlaceCaption(int nFirst, int nLast, RenderRect& rcCaption, const RowRendered& onRow);
  // The rich text of the row rendered last.
  const CCaptionEditCtrl& Source() const { return m_source; }

  // Renders the rows into a caller's bottom-up ARGB array of w x h (count elements). TRUE with the written
  // rectangle; FALSE when the first row has no text or the working bitmaps cannot be made (the array is
  // then untouched).
  bool RenderRowsToImage(int nFirst, int nLast, int32_t w, int32_t h, uint32_t* pPixels, size_t count,
                         RenderRect& written);
  // The union of every caption's rendered rectangle; FALSE when the operator declined after a wrapping
  // warning (the check asks only outside batch mode).
  bool ScanCaptionExtent(RenderRect& extent, bool& bCancelled, bool bCheckWrapping);

private:
  bool LoadRowSource(int nRow);
  // The width a row of 32 of the widest printable characters of a caption row (the basic 608 set, any
  // style) takes in the row layout, outline and character spacing included.
  int32_t CaptionGridWidth();
  // Loads the font, smaller until 32 cells fit between the margins (bFitCaptionColumns).
  bool LoadCaptionFont(CHARFORMATW cf);
  bool PlaceRow(int nRow, RenderRect& placed, int32_t& wrapped, bool bDraw);
  bool PlaceRows(int nFirst, int nLast, RenderRect& rcCaption, bool bDraw, const RowRendered& onRow);
  // The left edge of a row's box of the width given, by the row's horizontal position or justification.
  int32_t RowLeft(int nRow, int32_t nWidth) const;

  const CQuilloDoc& m_doc;
  IReporter* m_pReporter;
  SubtitleRenderSetup m_setup;
  CCaptionRender m_render;
  CCaptionEditCtrl m_source;
  RenderedCaption m_preview;
  RenderRect m_rcLastOutput;
  bool m_bActive = false;
  int m_nFontStatus = 0;
};
