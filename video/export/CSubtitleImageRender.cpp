/*
 * Turns caption rows into placed rectangles, colour pixels and coverage for a raster of a given
 * size. Begin must succeed first: it stores the setup and loads the font that the later calls
 * measure and draw with. Each row then passes through LoadRowSource into the shared rich text
 * source, through the renderer into the shared preview, and through PlaceRow into raster
 * coordinates. PlaceRows joins the rows of a caption into one block, and RenderCaption copies each
 * row to the page before the next one replaces the preview. Measuring takes the same path without
 * drawing, so both give positions by the same rules.
 */
#include "video/export/CSubtitleImageRender.h"

#include "document/CGridRow.h"
#include "document/CQuilloDoc.h"
#include "platform/Reporter.h"
#include "video/render/PreviewRules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

bool IsPaletteDevice(int t) { return t == 15 || t == 16 || t == 19 || t == 39 || t == 41; }
bool IsBmpDevice(int t) { return t >= 27 && t <= 29; }
bool IsAlphaDevice(int t) { return t == 17 || t == 40 || t == 46; }
// The families overlap: 40 and 46 are also alpha devices and 41 is also a palette device, while 17
// is an alpha device whose margins are plain pixels. Test each property with its own function
// rather than deriving one from another.
bool IsHdRasterDevice(int t) { return t == 40 || t == 41 || t == 46; }

namespace {

// The starting value for Grow: left and top lie beyond the expected rasters and right and bottom
// are 0, so the first rectangle replaces all four sides. If nothing is added it stays inverted,
// with left greater than right, and callers must not treat it as an area.
constexpr RenderRect kEmptyUnion{9999, 9999, 0, 0};

// Polls Escape until it reports no press (bounded, for a reporter that always says pressed).
void DrainEscape(IReporter* pReporter) {
  for (int i = 0; pReporter && i < 64 && pReporter->EscapePressed(); ++i) {}
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0; }

void Grow(RenderRect& acc, const RenderRect& rc) {
  acc.left = std::min(acc.left, rc.left);
  acc.top = std::min(acc.top, rc.top);
  acc.right = std::max(acc.right, rc.right);
  acc.bottom = std::max(acc.bottom, rc.bottom);
}

}  // namespace

// Only a reference to the document and a plain pointer to the reporter are kept, so both must
// outlive this object. The reporter may be null.
CSubtitleImageRender::CSubtitleImageRender(const CQuilloDoc& doc, IReporter* pReporter)
    : m_doc(doc), m_pReporter(pReporter) {}

int CSubtitleImageRender::HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

bool CSubtitleImageRender::ParseSubFgColor(std::string_view text, COLORREF& colour) {
  if (text.size() != 6) return false;
  const auto byte = [&](size_t i) { return static_cast<COLORREF>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])); };
  // A COLORREF holds red in its low byte, the reverse of the text order: "FF8000" gives 255, 128
  // and 0 and so 0x0080FF.
  colour = byte(0) | byte(2) << 8 | byte(4) << 16;
  return true;
}

DeviceAttribsBlock CSubtitleImageRender::BatchSubtitleBlock(const SubtitleStyleOverrides& o) {
  DeviceAttribsBlock b;
  b.BckgndColor = 0x101010;
  b.ForgndColor = 0xFFFFFF;
  b.BorderColor = 0x000000;
  b.AttribColor = 0x808080;
  b.BckgndType = 1;
  b.Transparency = 0;
  b.ApplyBorder = true;
  b.BorderSize = 2;
  b.Margins = {1000, 1000, 1000, 1000};
  b.AntiAliasing = true;
  // The values are applied in layers, and the later one wins: the defaults above, then the
  // imported style, then the command-line values. Zero is a real value here (black, for a colour),
  // so only negatives mean not given.
  if (o.nStyleText >= 0) b.ForgndColor = static_cast<COLORREF>(o.nStyleText);
  if (o.nStyleBackground >= 0) b.BckgndColor = static_cast<COLORREF>(o.nStyleBackground);
  if (o.nStyleOpacity >= 0) b.Transparency = o.nStyleOpacity;
  if (o.nStyleOutline >= 0) {
    b.ApplyBorder = o.nStyleOutline != 0;
    b.BorderColor = static_cast<COLORREF>(o.nStyleOutlineColour);
    b.BorderSize = o.nStyleOutlineWidth;
  }
  COLORREF fg;
  if (ParseSubFgColor(o.strSubFgColor, fg)) b.ForgndColor = fg;
  if (o.nSubBgOpacity >= 0 && o.nSubBgOpacity <= 255) b.Transparency = o.nSubBgOpacity;
  if (o.nSubCharOutlineWidth >= 0 && o.nSubCharOutlineWidth <= 40) b.BorderSize = o.nSubCharOutlineWidth;
  // A width of 0 switches the border off, but a positive width does not switch on a border that
  // the imported style turned off: nStyleOutline 0 with nSubCharOutlineWidth 3 ends with size 3
  // and no border.
  b.ApplyBorder = b.BorderSize > 0 && b.ApplyBorder;
  const int margins[4] = {o.nMarginLeft, o.nMarginTop, o.nMarginRight, o.nMarginBottom};
  for (int i = 0; i < 4; ++i)
    if (margins[i] >= 0) b.Margins[static_cast<size_t>(i)] = margins[i];
  return b;
}

RenderRect CSubtitleImageRender::MarginRect(const SubtitleRenderSetup& s) {
  const auto& m = s.attribs.Margins;
  RenderRect rc{0, 0, s.nRasterWidth, s.nRasterHeight};
  // The same margin numbers mean different things by device: 1000 on a 1920 by 1080 raster is a
  // tenth here, giving 192 to 1728 across and 108 to 972 down, but 1000 pixels in the other
  // branch.
  if (IsHdRasterDevice(s.nDeviceType)) {
    rc.left += static_cast<int32_t>(int64_t(s.nRasterWidth) * m[0] / 10000);
    rc.top += static_cast<int32_t>(int64_t(s.nRasterHeight) * m[1] / 10000);
    rc.right -= static_cast<int32_t>(int64_t(s.nRasterWidth) * m[2] / 10000);
    rc.bottom -= static_cast<int32_t>(int64_t(s.nRasterHeight) * m[3] / 10000);
  } else {
    rc.left += m[0];
    rc.top += m[1];
    rc.right -= m[2];
    rc.bottom -= m[3];
  }
  // Margins that cross leave a one-pixel layout area rather than a negative one.
  rc.left = std::clamp(rc.left, 0, std::max(0, s.nRasterWidth - 1));
  rc.top = std::clamp(rc.top, 0, std::max(0, s.nRasterHeight - 1));
  // Left and top are settled first because right and bottom are held at least one pixel beyond
  // them: on a raster 720 wide, margins of 400 on both sides give left 400 and right 320, which
  // becomes 401.
  rc.right = std::clamp(rc.right, rc.left + 1, s.nRasterWidth);
  rc.bottom = std::clamp(rc.bottom, rc.top + 1, s.nRasterHeight);
  return rc;
}

RenderRect CSubtitleImageRender::MarginRect() const { return MarginRect(m_setup); }

bool CSubtitleImageRender::Begin(const SubtitleRenderSetup& setup) {
  // Stored before anything else, since MarginRect and LoadCaptionFont read the member and not the
  // parameter.
  m_setup = setup;
  m_bActive = false;
  m_nFontStatus = 0;
  m_rcLastOutput = {};
  if (setup.bMeasureOnly)
    m_preview.SetMeasureArea(setup.nRasterWidth, setup.nRasterHeight);
  else if (!m_preview.CreateArea(setup.nRasterWidth, setup.nRasterHeight))
    return false;
  m_preview.margins = MarginRect();
  m_render.Initialize();
  m_render.SetFontLoadStatus(&m_nFontStatus);
  m_render.SetReporter(m_pReporter);
  CHARFORMATW cf = setup.font;
  cf.dwMask |= CFM_FACE | CFM_SIZE;
  // 480 twips are 24 points. On a raster of 1080 lines the scaling below turns that into 1080
  // twips.
  if (cf.yHeight <= 0) cf.yHeight = 480;
  // Caption fonts are sized for a 480-line raster; taller rasters scale them.
  if (setup.nRasterHeight > 576) cf.yHeight = static_cast<int32_t>(int64_t(cf.yHeight) * setup.nRasterHeight / 480);
  if (!LoadCaptionFont(cf)) {
    // Makes sure a font failure always leaves a non-zero status, so a caller can tell it from an
    // area that could not be created, where the status is still 0.
    if (m_nFontStatus == 0) m_nFontStatus = 1;
    return false;
  }
  const DeviceAttribsBlock& b = setup.attribs;
  m_render.m_nColorMode = IsPaletteDevice(setup.nDeviceType) || IsBmpDevice(setup.nDeviceType) ? 4 : 256;
  m_render.m_bAntiAlias = b.AntiAliasing;
  m_render.SetColors(b.ForgndColor, b.BckgndColor, b.AttribColor);
  // The outline gets a width of at least 1 even when no border is wanted; whether one is used is
  // decided per row in PlaceRow.
  m_render.SetOutline(std::max(1, b.BorderSize), b.BorderColor);
  m_render.SetSpacing(setup.nCharSpacing, setup.nLineSpacing, setup.nSpaceWidth);
  // Clamped before the narrowing cast, which would otherwise wrap: 300 would become 44 instead of
  // 255.
  m_render.SetAlphaOutput(IsAlphaDevice(setup.nDeviceType), static_cast<uint8_t>(std::clamp(b.Transparency, 0, 255)));
  // Set last, so that after a failed Begin the row methods refuse to work.
  m_bActive = true;
  return true;
}

// Builds the worst case from the largest advance, right edge and left overhang found over all four
// styles, even if they come from different glyphs. It measures the font now loaded in slot 0, so
// it must be called again after each size change.
int32_t CSubtitleImageRender::CaptionGridWidth() {
  CT2KFont& font = m_render.GlyphSource(0);
  const DeviceAttribsBlock& b = m_setup.attribs;
  const int32_t outline = b.ApplyBorder && b.BorderSize > 0 ? b.BorderSize : 0;
  const int grey = b.AntiAliasing ? 3 : 0, flags = b.AntiAliasing ? 66 : 130;
  int32_t advance = 0, right = 0, lead = 0;
  for (int style = kStyleRegular; style <= kStyleBoldItalic; ++style)
    for (char16_t c = 0x20; c < 0x7F; ++c) {
      if (!font.MeasureGlyph(style, c, grey, flags)) continue;
      advance = std::max(advance, font.GetAdvance(style));
      right = std::max(right, font.GetGlyphRight(style));
      lead = std::max(lead, -font.GetGlyphLeft(style));
      font.PurgeGlyph(style);
    }
  // As the row layout measures a row: each character its advance, outline and spacing on from the first
  // one's left overhang; the last one's ink and outline end the row.
  const int32_t cell = advance + 2 * outline + m_setup.nCharSpacing;
  // With 32 columns, advance 20, outline 2, no spacing, lead 1 and right 19, a cell is 24 and the
  // row is 1 + 31 * 24 + max(23, 24) = 769 pixels.
  return lead + (kCaptionColumns - 1) * cell + std::max(right + 2 * outline, cell);
}

bool CSubtitleImageRender::LoadCaptionFont(CHARFORMATW cf) {
  if (!m_render.LoadGlyphFont(cf, 0)) return false;
  if (!m_setup.bFitCaptionColumns) return true;
  const int32_t width = MarginRect().Width();
  // The face is loaded in whole points (a twentieth of the height in twips). It stays at least a twentieth
  // of the frame high (on the 480-line scale of standard definition) so that it reads: a frame too small for
  // the grid at that size breaks its longer rows inside the margins.
  constexpr int32_t kPoint = 20;
  // In pixels: 24 for any raster of 480 lines or more, 12 for one of 240.
  const int32_t nMinHeight = std::min(m_setup.nRasterHeight, 480) / 20;
  while (std::abs(cf.yHeight) > kPoint) {
    const int32_t grid = CaptionGridWidth();
    if (grid <= width) break;
    CHARFORMATW smaller = cf;
    smaller.yHeight = std::abs(cf.yHeight) - kPoint;
    // The smaller font replaces the loaded one at once, while cf still holds the last accepted
    // size. That is why a size rejected by the height check must be undone by loading cf again.
    if (!m_render.LoadGlyphFont(smaller, 0)) return false;
    if (m_render.GlyphSource(0).GetFontHeight(kStyleRegular) < nMinHeight) {
      // Too small to read: back to the last size that was not.
      return m_render.LoadGlyphFont(cf, 0);
    }
    cf = smaller;
  }
  return true;
}

void CSubtitleImageRender::End() {
  m_render.SetAlphaOutput(false, 255);
  m_bActive = false;
  // Forgetting the last output makes the next RenderRowsToImage clear the whole array, which may
  // be a different one by then.
  m_rcLastOutput = {};
}

bool CSubtitleImageRender::LoadRowSource(int nRow) {
  std::u16string plain;
  if (!m_doc.GetRowPlainText(nRow, plain)) return false;
  // Also true for an empty string, so empty rows and rows of blanks both count as having no text.
  // The source still holds the previous row in that case.
  if (std::all_of(plain.begin(), plain.end(), IsBlank)) return false;
  std::string rtf;
  if (!m_doc.GetRowText(nRow, rtf)) return false;
  m_source.SetRtf(rtf);
  // The row's justification aligns its lines.
  const CGridRow* pRow = m_doc.GetRow(nRow);
  PARAFORMAT2 pf;
  // Only the alignment is marked valid, so the other paragraph formatting of the row's text stays
  // as it is.
  pf.dwMask = PFM_ALIGNMENT;
  const int justify = pRow ? static_cast<int>(pRow->GetJustify()) : static_cast<int>(kJustifyCentre);
  pf.wAlignment = justify == kJustifyLeft ? PFA_LEFT : justify == kJustifyRight ? PFA_RIGHT : PFA_CENTER;
  // The format applies to the selection, so the whole text is selected first; otherwise some lines
  // could keep their old alignment.
  m_source.SetSel(0, -1);
  m_source.SetParaFormat(pf);
  return true;
}

bool CSubtitleImageRender::RenderRow(int nRow, RenderRect& placed, int32_t& wrapped) {
  return PlaceRow(nRow, placed, wrapped, true);
}

bool CSubtitleImageRender::MeasureRow(int nRow, RenderRect& placed, int32_t& wrapped) {
  return PlaceRow(nRow, placed, wrapped, false);
}

bool CSubtitleImageRender::PlaceRow(int nRow, RenderRect& placed, int32_t& wrapped, bool bDraw) {
  // Cleared before the first exit, so a row that fails leaves an empty rectangle and no wrap flag
  // from an earlier row.
  placed = {};
  wrapped = 0;
  if (!m_bActive || (bDraw && m_preview.bitmap.IsEmpty()) || !LoadRowSource(nRow)) return false;
  const DeviceAttribsBlock& b = m_setup.attribs;
  m_render.SetColors(b.ForgndColor, b.BckgndColor, b.AttribColor);
  const bool bOutline = b.ApplyBorder && b.BorderSize > 0;
  if (bDraw ? !m_render.RenderPreview(&m_preview, &m_source, bOutline, &wrapped, false, nullptr, 0)
            : !m_render.MeasurePreview(&m_preview, &m_source, bOutline, &wrapped, nullptr, 0))
    return false;
  const RenderRect& bounds = m_preview.bounds;
  const RenderRect m = MarginRect();
  const CGridRow* pRow = m_doc.GetRow(nRow);
  const float v = pRow ? pRow->GetVertPos() : kPosBottomRight;
  // Only the size of the rendered box is used; its position comes from the row's own settings. A
  // vertical fraction shares out the free height: with margins 108 to 972, a box 64 high and 0.5,
  // the top is 108 + 400 = 508.
  const int32_t bw = bounds.Width(), bh = bounds.Height();
  int32_t left = RowLeft(nRow, bw);
  int32_t top;
  if (v == kPosTopLeft)
    top = m.top;
  else if (v == kPosCentre)
    top = (m.top + m.bottom - bh) / 2;
  else if (v > 0.0f && v <= 1.0f)
    top = m.top + static_cast<int32_t>(v * static_cast<float>(m.Height() - bh));
  else
    top = m.bottom - bh;
  // The limit is the raster, not the margins, so a positioned row may reach into the margins. A
  // box larger than the raster starts at 0 and keeps its full size.
  left = std::clamp(left, 0, std::max(0, m_setup.nRasterWidth - bw));
  top = std::clamp(top, 0, std::max(0, m_setup.nRasterHeight - bh));
  placed = {left, top, left + bw, top + bh};
  return true;
}

int32_t CSubtitleImageRender::RowLeft(int nRow, int32_t nWidth) const {
  const RenderRect m = MarginRect();
  const CGridRow* pRow = m_doc.GetRow(nRow);
  const int justify = pRow ? static_cast<int>(pRow->GetJustify()) : static_cast<int>(kJustifyCentre);
  const float h = pRow ? pRow->GetHorzPos() : kPosCentre;
  // The fraction sets the left edge across the full margin width, regardless of the row's width:
  // 0.5 between 192 and 1728 gives 960. A row 1200 wide would then end at 2160, so the caller's
  // clamp moves it back to 720 on a 1920 raster.
  if (h > 0.0f && h <= 1.0f) return m.left + static_cast<int32_t>(h * static_cast<float>(m.Width()));
  if (justify == kJustifyLeft) return m.left;
  if (justify == kJustifyRight) return m.right - nWidth;
  return (m.left + m.right - nWidth) / 2;
}

bool CSubtitleImageRender::RenderCaption(int nFirst, int nLast, CClutBitmap& page, CAlphaMatrix& coverage,
                                         RenderRect& rcCaption, const RowRendered& onRow) {
  page.FillRect(0, 0, page.Width() + 1, page.Height() + 1, FillColour());
  coverage.Fill(0);
  // The copy has to happen inside this callback, because the preview holds one row at a time and
  // the next row overwrites it. The caller's onRow runs after the copy, and must read the preview
  // before it returns.
  return PlaceRows(nFirst, nLast, rcCaption, true, [&](int r, const RenderRect& placed) {
    const int32_t bw = placed.Width(), bh = placed.Height();
    for (int32_t y = 0; y < bh; ++y)
      for (int32_t x = 0; x < bw; ++x) page.SetPixel(placed.left + x, placed.top + y, m_preview.bitmap.GetPixel(x, y));
    coverage.CopyFrom(m_preview.coverage, bw, bh, placed.left, placed.top);
    if (onRow) onRow(r, placed);
  });
}

bool CSubtitleImageRender::PlaceCaption(int nFirst, int nLast, RenderRect& rcCaption, const RowRendered& onRow) {
  return PlaceRows(nFirst, nLast, rcCaption, false, onRow);
}

bool CSubtitleImageRender::PlaceRows(int nFirst, int nLast, RenderRect& rcCaption, bool bDraw,
                                     const RowRendered& onRow) {
  rcCaption = kEmptyUnion;
  // The block of the caption's rows: the widest row's width, placed as the first row would be.
  int32_t nBlockWidth = 0;
  // The widest row must be known before any row can be aligned, so a caption of several rows is
  // laid out twice. A single row skips this, and its block width of 0 keeps the position PlaceRow
  // gave it.
  if (nLast > nFirst) {
    for (int r = nFirst; r <= nLast; ++r) {
      RenderRect placed;
      int32_t wrapped = 0;
      if (MeasureRow(r, placed, wrapped)) nBlockWidth = std::max(nBlockWidth, placed.Width());
    }
  }
  const int32_t nBlockLeft = RowLeft(nFirst, nBlockWidth);
  bool bAny = false;
  for (int r = nFirst; r <= nLast; ++r) {
    RenderRect placed;
    int32_t wrapped = 0;
    if (!PlaceRow(r, placed, wrapped, bDraw)) {
      // A first row without text drops the whole caption before anything is placed, whereas a
      // later one is only skipped.
      if (r == nFirst) return false;
      continue;
    }
    const CGridRow* pRow = m_doc.GetRow(r);
    const float h = pRow ? pRow->GetHorzPos() : kPosCentre;
    if (nBlockWidth > 0 && !(h > 0.0f && h <= 1.0f)) {
      const int justify = pRow ? static_cast<int>(pRow->GetJustify()) : static_cast<int>(kJustifyCentre);
      const int32_t w = placed.Width();
      const int32_t spare = nBlockWidth - w;
      // With a centred first row 600 wide between 192 and 1728 the block starts at 660. A second
      // row 400 wide then starts at 660, 760 or 860 when justified left, centre or right.
      int32_t left = nBlockLeft + (justify == kJustifyLeft ? 0 : justify == kJustifyRight ? spare : spare / 2);
      left = std::clamp(left, 0, std::max(0, m_setup.nRasterWidth - w));
      placed.left = left;
      placed.right = left + w;
    }
    bAny = true;
    Grow(rcCaption, placed);
    if (onRow) onRow(r, placed);
  }
  return bAny;
}

bool CSubtitleImageRender::RenderRowsToImage(int nFirst, int nLast, int32_t w, int32_t h, uint32_t* pPixels,
                                             size_t count, RenderRect& written) {
  written = {};
  const int32_t W = m_setup.nRasterWidth, H = m_setup.nRasterHeight;
  if (!m_bActive || !pPixels || w < 1 || h < 1) return false;
  CClutBitmap page;
  CAlphaMatrix coverage;
  if (!page.Create(W, H, 24) || !coverage.Allocate(W + 1, H + 1)) {
    if (m_pReporter && !m_pReporter->IsBatchMode())
      m_pReporter->Message("Error creating the temporary bitmap for graphics generation.", ReportIcon::Error);
    return false;
  }
  RenderRect rcCaption;
  // Everything that can fail comes before the first write to the array, so on failure the caller
  // keeps the previous picture.
  if (!LoadRowSource(nFirst) || !RenderCaption(nFirst, nLast, page, coverage, rcCaption)) return false;

  // Clear what the previous render wrote.
  if (m_rcLastOutput.IsEmpty()) {
    std::fill(pPixels, pPixels + count, 0u);
  } else {
    for (int32_t y = m_rcLastOutput.top; y < m_rcLastOutput.bottom; ++y)
      for (int32_t x = m_rcLastOutput.left; x < m_rcLastOutput.right; ++x) {
        const size_t k = static_cast<size_t>(x) + static_cast<size_t>(w) * static_cast<size_t>(y);
        if (k < count) pPixels[k] = 0;
      }
    m_rcLastOutput = {};
  }
  int32_t R = W;
  // An odd raster width loses its last column: with W and w both 853 the output ends at 852, and
  // the column beyond it is not written.
  if (R % 2 != 0) --R;
  RenderRect out{0, 0, static_cast<int32_t>(int64_t(R) * w / W), static_cast<int32_t>(int64_t(H) * h / H)};
  out.right = std::clamp(out.right, 0, w);
  out.bottom = std::clamp(out.bottom, 0, h);
  m_rcLastOutput = out;
  written = out;
  // Only the alpha devices render a coverage; on the others the caption is every pixel that is not the
  // background key colour (what their own palette and keyed images leave transparent).
  const bool bCoverage = IsAlphaDevice(m_setup.nDeviceType);
  const COLORREF key = m_setup.attribs.BckgndColor & 0xFFFFFF;
  for (int32_t y = out.top; y < out.bottom; ++y) {
    // Array rows run from the bottom up while the page runs from the top down. With h 540 and H
    // 1080, array row 0 is row 539 from the top and reads page row 1078. Pixels are picked, not
    // blended, when the sizes differ.
    const int32_t fromTop = h - 1 - y;
    const int32_t sy = static_cast<int32_t>(int64_t(fromTop) * H / h);
    const int32_t cy = static_cast<int32_t>(int64_t(H) * fromTop / h);
    for (int32_t x = out.left; x < out.right; ++x) {
      const size_t k = static_cast<size_t>(x) + static_cast<size_t>(w) * static_cast<size_t>(y);
      if (k >= count) continue;
      const int32_t sx = static_cast<int32_t>(int64_t(x) * W / w);
      const COLORREF c = page.GetPixel(sx, sy);
      const uint32_t a = bCoverage ? coverage.GetAt(sx, cy) : (c & 0xFFFFFF) == key ? 0u : 255u;
      // Swaps red and blue on the way from COLORREF to ARGB: opaque red, 0x0000FF on the page,
      // becomes 0xFFFF0000.
      pPixels[k] = a << 24 | (c & 0xFF) << 16 | ((c >> 8) & 0xFF) << 8 | ((c >> 16) & 0xFF);
    }
  }
  return true;
}

bool CSubtitleImageRender::ScanCaptionExtent(RenderRect& extent, bool& bCancelled, bool bCheckWrapping) {
  bCancelled = false;
  // Discards presses made before the scan, which would otherwise raise the cancel question after
  // the first caption.
  DrainEscape(m_pReporter);
  const int rows = m_doc.GetRowCount();
  if (m_pReporter) m_pReporter->ProgressStart("Formatting", rows);
  extent = kEmptyUnion;
  bool bDeclined = false;
  for (int row = 1; !bCancelled && !bDeclined && row <= rows;) {
    if (m_pReporter) m_pReporter->ProgressStep(row);
    // Never less than the current row, so the loop moves on by at least one row whatever the
    // document answers.
    const int last = std::max(row, m_doc.GetCaptionLastRow(row));
    for (int r = row; r <= last && !bDeclined; ++r) {
      RenderRect placed;
      int32_t wrapped = 0;
      if (!MeasureRow(r, placed, wrapped)) continue;
      if (bCheckWrapping && wrapped && m_pReporter && !m_pReporter->IsBatchMode()) {
        char text[320];
        std::snprintf(text, sizeof text,
                      "Row %d\n\nThe rendered subtitle was wrapped differently than the subtitle stored in the "
                      "database. A different/smaller font should be chosen.\n\nDo you want to continue anyway?",
                      r);
        if (m_pReporter->Ask(text, ReportButtons::YesNo, ReportAnswer::Yes) == ReportAnswer::No) bDeclined = true;
      }
      Grow(extent, placed);
    }
    row = last + 1;
    if (!bDeclined && m_pReporter && m_pReporter->EscapePressed()) {
      if (m_pReporter->Ask("Are you sure you want to cancel the formatting ?", ReportButtons::YesNo,
                           ReportAnswer::No) == ReportAnswer::Yes)
        bCancelled = true;
      // Presses that piled up during the question would otherwise ask it again after the next
      // caption.
      DrainEscape(m_pReporter);
    }
  }
  if (m_pReporter) m_pReporter->ProgressEnd();
  // A cancelled scan also returns true, so callers must check bCancelled as well; the extent then
  // covers only the captions scanned so far. Without any row of text it is still the inverted
  // starting rectangle.
  return !bDeclined;
}
