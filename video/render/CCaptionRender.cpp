/*
 * Breaks rich caption text into rows and draws it into a RenderedCaption, or only measures it.
 * RenderPreview and MeasurePreview share Preview, which resets the target, loads the source text
 * into m_layout and runs LayOut. LayOut takes rows from GetNextRow, then aligns them and places
 * their glyphs. The setters store colours, spacing and options that these steps read, passing the
 * colours on to both fonts. m_nSlot picks the current one of the two fonts, which must be loaded
 * before a preview. RenderCaption enters LayOut directly and so needs the target and layout
 * rectangle that Preview sets.
 */
#include "video/render/CCaptionRender.h"

#include "devices/capdev/CapDevCharTable.h"
#include "devices/capdev/CaptionDeviceBlock.h"

#include <algorithm>

namespace {

// The text holds a music note as the section sign; GetCharText swaps it when a character is read.
constexpr char16_t kSectionSign = 0x00A7;
constexpr char16_t kMusicNote = 0x266A;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Upper case of the scripts captions are written in (Latin-1, Greek, Cyrillic); other characters stay.
char16_t UpperCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  // 0xF7 is the division sign, which sits among the small letters and has no upper case.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  // The capital of this letter lies outside Latin-1, so the fixed distance does not apply.
  if (c == 0xFF) return 0x178;
  // 0x3C2 is the final sigma; subtracting 0x20 would give 0x3A2, which is no letter.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

}  // namespace

CCaptionRender::CCaptionRender() {
  for (auto& cf : m_cf) cf = CHARFORMATW{};
}

// Does its work once; later calls return at the first line. m_bCreated is set before SetColors
// because SetColors passes the format on to the layout only when it is set.
bool CCaptionRender::Initialize() {
  if (m_bCreated) return true;
  m_layout.Create(0, 104);
  m_layout.SetTextEx(u"");
  CHARFORMAT2W cf;
  m_layout.GetDefaultCharFormat(cf);
  cf.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
  cf.dwEffects = 0;
  cf.crTextColor = m_crText;
  // Heights are in twentieths of a point, so 480 is 24 points.
  cf.yHeight = 480;
  cf.SetFaceName(u"Arial");
  m_layout.SetDefaultCharFormat(cf);
  m_cf[0] = cf;
  PARAFORMAT2 pf;
  pf.dwMask = PFM_ALIGNMENT;
  pf.wAlignment = PFA_LEFT;
  m_layout.SetSel(0, -1);
  m_layout.SetParaFormat(pf);
  m_bCreated = true;
  SetColors(m_crText, m_crBackground, m_crEmphasis);
  SetOutline(1, m_crOutline);
  return m_bCreated;
}

void CCaptionRender::SetFontLoadStatus(int* pStatus) {
  for (auto& f : m_fonts) f.SetLoadStatus(pStatus);
}

// Measures the fixed cell with a bold Courier New glyph in the current slot. The slot's fonts are
// released before and after, so a caption font held there must be loaded again. On failure both
// results are 0 and the stored cell size keeps its old value.
bool CCaptionRender::MeasureOverlayCell(int32_t& width, int32_t& height) {
  width = height = 0;
  CT2KFont& font = m_fonts[m_nSlot];
  font.ReleaseFonts();
  std::string path;
  int index = 0;
  bool bOk = CT2KFont::FindFace(u"Courier New", kStyleBold, path, index) &&
             font.LoadStyle(kStyleBold, path, index, 11) && font.RenderGlyph(kStyleBold, u'Q', 3, 66);
  if (bOk) {
    m_nCellWidth = font.GetBoldAdvance() + 1;
    m_nCellHeight = font.GetFontHeight(kStyleBold);
    width = m_nCellWidth;
    height = m_nCellHeight;
    font.PurgeGlyph(kStyleBold);
  }
  font.ReleaseFonts();
  return bOk;
}

// Load slot 0 before slot 1: loading slot 0 releases the font of slot 1 and makes slot 0 current.
// Loading slot 1 does not select it; SelectFontSlot does that.
bool CCaptionRender::LoadGlyphFont(const CHARFORMATW& cf, int slot) {
  if (slot > 0) {
    m_cf[1] = cf;
    return m_fonts[1].SetFont(cf);
  }
  m_cf[0] = cf;
  const bool bOk = m_fonts[0].SetFont(cf);
  m_fonts[1].ReleaseFonts();
  m_nSlot = 0;
  return bOk;
}

// Empties the layout text and gives it the format of the chosen slot; Preview loads the caption
// text afterwards. Values of 1 and above mean slot 1, all others slot 0.
void CCaptionRender::SelectFontSlot(int slot) {
  m_nSlot = slot >= 1 ? 1 : 0;
  m_layout.SetTextEx(u"");
  CHARFORMAT2W cf(m_cf[m_nSlot]);
  m_layout.SetDefaultCharFormat(cf);
  m_layout.SetSel(0, -1);
  m_layout.SetSelectionCharFormat(cf);
}

// Both fonts take the colours, but only the character format of the current slot is updated.
void CCaptionRender::SetColors(COLORREF text, COLORREF background, COLORREF emphasis) {
  m_crText = text;
  m_crBackground = background;
  m_crEmphasis = emphasis;
  for (auto& f : m_fonts) {
    f.m_crText = text;
    f.m_crBackground = background;
    f.m_crEmphasis = emphasis;
  }
  CHARFORMATW& cf = m_cf[m_nSlot];
  cf.dwMask |= CFM_COLOR;
  // With the automatic colour flag set, the explicit text colour would be ignored.
  cf.dwEffects &= ~CFE_AUTOCOLOR;
  cf.crTextColor = text;
  if (m_bCreated) m_layout.SetDefaultCharFormat(cf);
}

void CCaptionRender::SetClearColor(bool bFlag, COLORREF colour) {
  m_bClearColor = bFlag;
  m_crClear = colour;
}

void CCaptionRender::SetOutline(int thickness, COLORREF outline) {
  m_nThickness = thickness;
  m_crOutline = outline;
  for (auto& f : m_fonts) f.m_crOutline = outline;
}

// The values are margins around the text, not corners. GetNextRow takes left + right off the
// usable width, and LayOut moves the text by left and top and extends the bounds by right and
// bottom.
void CCaptionRender::SetPlacementRect(int left, int top, int right, int bottom) {
  m_bInsets = true;
  m_nInsetLeft = left;
  m_nInsetTop = top;
  m_nInsetRight = right;
  m_nInsetBottom = bottom;
}

void CCaptionRender::SetSpacing(int charSpacing, int lineSpacing, int extraSpaceWidth) {
  m_nCharSpacing = charSpacing;
  m_nLineSpacing = lineSpacing;
  m_nExtraSpace = extraSpaceWidth;
}

void CCaptionRender::SetAlphaOutput(bool bFlag, uint8_t opacity) {
  m_bAlphaOutput = bFlag;
  m_nOpacity = opacity;
}

void CCaptionRender::SetOverlayOptions(bool bPreviewScaling, bool bOpaqueBackground, bool bOverlayAlpha,
                                       uint8_t opacity) {
  m_bPreviewScaling = bPreviewScaling;
  m_bOpaqueBackground = bOpaqueBackground;
  m_bOverlayAlpha = bOverlayAlpha;
  m_nOverlayOpacity = opacity;
}

int32_t CCaptionRender::GetTextLength() const { return static_cast<int32_t>(m_text.size()); }

// The index counts UTF-16 units. Empty text with code 0 means an index out of range or the second
// half of a pair, and the row loops use it to skip that half. Upper case and the music note are
// applied to the returned copy only, so indexes into m_text stay valid.
void CCaptionRender::GetCharText(int32_t index, std::u16string& text, uint32_t& code) const {
  text.clear();
  code = 0;
  if (index < 0 || index >= GetTextLength()) return;
  const char16_t c = m_text[index];
  if (IsLowSurrogate(c) && index > 0 && IsHighSurrogate(m_text[index - 1])) return;
  if (IsHighSurrogate(c) && index + 1 < GetTextLength() && IsLowSurrogate(m_text[index + 1])) {
    text = m_text.substr(index, 2);
    code = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (m_text[index + 1] - 0xDC00);
    return;
  }
  char16_t shown = m_bUpperCase ? UpperCase(c) : c;
  if (shown == kSectionSign) shown = kMusicNote;
  text.assign(1, shown);
  code = shown;
}

int CCaptionRender::GetCharAttributes(int32_t index, bool& bUnderline, COLORREF& text, COLORREF& background) const {
  const CHARFORMAT2W cf = m_layout.GetCharFormatAt(index);
  int style = 0;
  if ((cf.dwEffects & CFE_BOLD) || m_bForceBold) style |= kStyleBold;
  if (cf.dwEffects & CFE_ITALIC) style |= kStyleItalic;
  bUnderline = (cf.dwEffects & CFE_UNDERLINE) != 0;
  // Automatic colour and black both count as having no colour of their own and take m_crText.
  // Another colour survives only with anti-aliasing; without it, it becomes m_crEmphasis. A red
  // run in white text is therefore red in the first case and the emphasis colour in the second.
  const COLORREF own = (cf.dwEffects & CFE_AUTOCOLOR) ? 0 : cf.crTextColor;
  if (own == 0 || own == m_crText)
    text = m_crText;
  else
    text = m_bAntiAlias ? own : m_crEmphasis;
  background = (cf.dwEffects & CFE_AUTOBACKCOLOR) ? m_crBackground : cf.crBackColor;
  return style;
}

bool CCaptionRender::RenderPreview(RenderedCaption* pTarget, const CCaptionEditCtrl* pSource, bool bOutline,
                                   int32_t* pWrapped, bool bCollectPixels, const CaptionLayoutInfo* pRowLayout,
                                   int32_t startX) {
  return Preview(pTarget, pSource, bOutline, pWrapped, bCollectPixels, pRowLayout, startX, true);
}

bool CCaptionRender::MeasurePreview(RenderedCaption* pTarget, const CCaptionEditCtrl* pSource, bool bOutline,
                                    int32_t* pWrapped, const CaptionLayoutInfo* pRowLayout, int32_t startX) {
  return Preview(pTarget, pSource, bOutline, pWrapped, false, pRowLayout, startX, false);
}

// With bDraw false the same layout runs on glyph metrics alone: rows and bounds are filled in,
// while bitmap, coverage and pixel lists stay untouched. Returns false before changing anything
// when target, source or a loaded font is lacking.
bool CCaptionRender::Preview(RenderedCaption* pTarget, const CCaptionEditCtrl* pSource, bool bOutline,
                             int32_t* pWrapped, bool bCollectPixels, const CaptionLayoutInfo* pRowLayout,
                             int32_t startX, bool bDraw) {
  CT2KFont& font = m_fonts[m_nSlot];
  if (!pTarget || !pSource || !font.IsLoaded()) return false;
  Initialize();
  m_pTarget = pTarget;
  // LayOut only ever enlarges these bounds, so they must start empty for each caption.
  m_rcCaption = {};
  m_rcArea = pTarget->Area();
  m_rcLayout = pTarget->margins;
  // startX can only move the left edge inward, which narrows the rows.
  if (startX > m_rcLayout.left) m_rcLayout.left = startX;
  m_bOutline = bOutline;
  int32_t wrapped = 0;
  m_nRowCount = 0;

  m_nGlyphColorMode = m_nColorMode;
  // Modes up to 4 are lowered by 2, by one more with an outline and by one more without
  // anti-aliasing: mode 4 with outline and anti-aliasing gives glyph mode 1. Higher modes pass
  // unchanged.
  if (m_nColorMode <= 4) m_nGlyphColorMode = m_nColorMode - 2 - (bOutline ? 1 : 0) - (m_bAntiAlias ? 0 : 1);
  font.m_nColorMode = m_nGlyphColorMode;

  if (bDraw) {
    if (!pTarget->bitmap.IsEmpty())
      pTarget->bitmap.FillRect(m_rcArea.left, m_rcArea.top, m_rcArea.right, m_rcArea.bottom,
                               m_bClearColor ? m_crClear : m_crBackground);
    // The ground opacity must be in place before the glyphs write their own coverage over it.
    if (m_bAlphaOutput || m_bOverlayAlpha) pTarget->coverage.Fill(GroundOpacity());
    font.m_bCollectPixels = bCollectPixels;
    pTarget->pixelX.clear();
    pTarget->pixelY.clear();
    pTarget->pixelColour.clear();
    font.SetPixelLists(&pTarget->pixelX, &pTarget->pixelY, &pTarget->pixelColour);
  }

  m_layout.SetRtf(pSource->GetRtf());
  LayOut(&wrapped, pRowLayout, bDraw);
  // The lists belong to the target, so the font must not keep pointers to them after the layout.
  font.SetPixelLists(nullptr, nullptr, nullptr);

  // The width is made even by one more column on the right, 101 becoming 102.
  if (!m_rcCaption.IsEmpty() && (m_rcCaption.Width() & 1)) m_rcCaption.right += 1;
  pTarget->bounds = m_rcCaption;
  pTarget->rowCount = m_nRowCount;
  if (pWrapped) *pWrapped = wrapped;
  return true;
}

// Collects characters from start until a carriage return, the end of the text or the width limit.
// False with bWrapped set means that not even the first character fits; false without it means
// that no row is left.
bool CCaptionRender::GetNextRow(int32_t width, int32_t start, CaptionRowLayout& row, bool& bWrapped,
                                const CaptionLayoutInfo* pRowLayout, int rowIndex) {
  CT2KFont& font = m_fonts[m_nSlot];
  const int32_t length = GetTextLength();
  row = CaptionRowLayout{};
  if (pRowLayout && rowIndex >= pRowLayout->RowCount) return false;
  int32_t end = length;
  if (m_bFixedCells && pRowLayout) {
    if (rowIndex >= kCapDevMaxFileRows) return false;
    // The row layout decides the range here and the start passed in is ignored. End is inclusive,
    // hence the + 1.
    start = pRowLayout->Rows[rowIndex].Start;
    end = std::min(length, pRowLayout->Rows[rowIndex].End + 1);
  } else if (m_bFixedCells) {
    while (start < length && m_text[start] == u' ') ++start;
  }
  if (start < 0 || start >= length) return false;
  const int T = Outline();
  const int32_t X = m_bInsets ? m_nInsetLeft + m_nInsetRight : 0;

  // The row as it stands at an index: its last character, text and extents.
  struct State {
    int32_t last;
    std::u16string text;
    int32_t right = 0, top = 0, bottom = 0, ascent = 0;
  };
  // last begins one before the row, so an empty row has last = start - 1 and LayOut moves on only
  // by stepping over its carriage return.
  State cur{start - 1, {}};
  // cur is the row so far, candidate the row up to its latest non-blank character, and breakPoint
  // the candidate saved at a blank. In "ab cd" with d too wide, the blank saves "ab", and the
  // overflow at d returns to it, so "cd" opens the next row. Without a break point the row is cut
  // right before the character that overflows.
  State candidate = cur, breakPoint = cur;
  bool bBreakPoint = false, bAny = false;
  int32_t pen = 0;
  row.first = start;
  for (int32_t i = start; i < end; ++i) {
    if (m_text[i] == u'\r' && !(m_bFixedCells && pRowLayout)) break;
    std::u16string text;
    uint32_t code = 0;
    GetCharText(i, text, code);
    if (text.empty()) {  // the second unit of a pair travels with the first
      cur.last = i;
      continue;
    }
    if (code == 0xB6 || code == 0xAC) code = u' ';
    const bool bSpace = code == u' ';
    bool bUnderline = false;
    COLORREF crText, crBack;
    const int style = GetCharAttributes(i, bUnderline, crText, crBack);
    int32_t right, top, bottom, advance;
    if (m_bFixedCells) {
      right = pen + m_nCellWidth;
      top = 0;
      bottom = m_nCellHeight;
      advance = m_nCellWidth;
    } else {
      font.MeasureGlyph(style, code, m_nGreyLevel, m_nRenderFlags);
      // A first glyph that reaches left of its origin would be cut off, so the pen starts further
      // right: a left edge of -2 gives pen 2 and indent 2. LayOut adds the same indent when it
      // places the row.
      if (!bAny && font.GetGlyphLeft(style) < 0) {
        pen -= font.GetGlyphLeft(style);
        row.indent = -font.GetGlyphLeft(style);
      }
      right = pen + font.GetGlyphRight(style) + 2 * T + (bSpace ? m_nExtraSpace : 0);
      // Extents are relative to the baseline with up as negative, so bottom - top is the full
      // height. The outline thickness counts on both sides.
      top = -font.GetAscent(style);
      bottom = font.GetFontHeight(style) - font.GetAscent(style) + 2 * T;
      advance = font.GetAdvance(style) + 2 * T + m_nCharSpacing;
      font.PurgeGlyph(style);
    }
    // Blanks in fixed cells may run past the width without causing a wrap. Rows given by a row
    // layout do not wrap at all.
    const bool bCanOverflow = !m_bFixedCells || !bSpace;
    if (bCanOverflow && right + X > width && !(m_bFixedCells && pRowLayout)) {
      bWrapped = true;
      if (!bAny) return false;
      if (bBreakPoint) cur = breakPoint;
      break;
    }
    cur.last = i;
    cur.text += text;
    cur.right = right;
    cur.top = bAny ? std::min(cur.top, top) : top;
    cur.bottom = bAny ? std::max(cur.bottom, bottom) : bottom;
    cur.ascent = std::max(cur.ascent, font.GetAscent(style));
    bAny = true;
    pen += advance;
    if (!bSpace) {
      candidate = cur;
    } else if (candidate.last > row.first) {
      breakPoint = candidate;
      bBreakPoint = true;
    } else {
      candidate = cur;
    }
  }
  row.last = cur.last;
  row.text = cur.text;
  row.width = cur.right;
  row.height = cur.bottom - cur.top;
  row.ascent = cur.ascent;
  return true;
}

bool CCaptionRender::RenderCaption(int32_t* pWrapped, const CaptionLayoutInfo* pRowLayout) {
  return LayOut(pWrapped, pRowLayout, true);
}

// Works in two passes, because right and centred rows are placed against the widest row, which is
// known only after all rows are broken.
bool CCaptionRender::LayOut(int32_t* pWrapped, const CaptionLayoutInfo* pRowLayout, bool bDraw) {
  CT2KFont& font = m_fonts[m_nSlot];
  RenderedCaption& target = *m_pTarget;
  m_nGreyLevel = m_bAntiAlias ? 3 : 0;
  m_nRenderFlags = m_bAntiAlias ? 66 : 130;
  const bool bGrey = m_bAntiAlias;
  CAlphaMatrix* pAlpha = (m_bAlphaOutput || m_bOverlayAlpha) ? &target.coverage : nullptr;
  // Black outlines go with the white text that glyph modes 1 and 2 force further down.
  const COLORREF crOutline = (m_bAntiAlias && m_nGlyphColorMode < 3) ? 0 : m_crOutline;

  // GetNextRow and GetCharText index m_text, so it must be refreshed before the first row.
  m_layout.GetTextEx(m_text);
  m_nTextLength = GetTextLength();
  m_pf.wAlignment = m_layout.GetParagraphAlignment(0);

  // Break the text into rows.
  CaptionRowLayout rows[kMaxRenderedRows];
  int nRows = 0, nProduced = 0;
  bool bStarted = false;
  int32_t start = 0;
  const int32_t layoutWidth = m_rcLayout.Width();
  while (nRows < kMaxRenderedRows) {
    CaptionRowLayout row;
    bool bWrapped = false;
    if (!GetNextRow(layoutWidth, start, row, bWrapped, pRowLayout, nProduced)) {
      if (bWrapped && pWrapped) *pWrapped = 1;
      break;
    }
    if (bWrapped && pWrapped) *pWrapped = 1;
    // Counts rows dropped at the top too, so the index into pRowLayout stays in step with the
    // text.
    ++nProduced;
    if (!bStarted && row.width > 0 && row.height > 0) bStarted = true;
    // Rows before the first one with a width and height are left out; empty rows further down keep
    // their place.
    if (bStarted) rows[nRows++] = row;
    start = row.last + 1;
    // Steps over the one character that ended the row: a carriage return, or the blank at a wrap.
    // In "ab\r\rcd" the second return thus yields an empty row between the two texts.
    if (start < m_nTextLength) {
      const char16_t next = m_text[start];
      if ((bWrapped && (next == u' ' || next == u'\r')) || (!bWrapped && next == u'\r')) ++start;
    }
  }
  while (nRows > 0 && rows[nRows - 1].text.empty()) --nRows;

  int32_t widest = 0;
  for (int k = 0; k < nRows; ++k) widest = std::max(widest, rows[k].width);
  const int32_t insetLeft = m_bInsets ? m_nInsetLeft : 0;
  const int32_t a0 = nRows ? rows[0].ascent : 0;
  int32_t baseline = a0 + (m_bInsets ? m_nInsetTop : 0);
  int lastStyle = m_bForceBold ? kStyleBold : kStyleRegular;
  for (int k = 0; k < nRows; ++k) {
    CaptionRowLayout& row = rows[k];
    // With a widest row of 100, a row of 60 is moved by 40 when right-aligned and by 50 - 30 = 20
    // when centred.
    int32_t offset = 0;
    if (m_pf.wAlignment == PFA_RIGHT)
      offset = widest - row.width;
    else if (m_pf.wAlignment != PFA_LEFT)
      offset = widest / 2 - row.width / 2;
    int32_t pen = offset + row.indent + insetLeft;
    row.left = offset;
    // Row tops are measured from the first row's ascent, so later tops already contain the top
    // inset while the first stays 0. The row above is then stretched down to this top, which gives
    // it the line spacing.
    row.top = k == 0 ? 0 : baseline - a0;
    if (k > 0) rows[k - 1].bottom = row.top;
    row.right = 0;
    const int32_t nChars = row.last - row.first + 1;
    for (int32_t n = 0; n < nChars; ++n) {
      // Right-to-left text reads the characters backwards while the pen still moves to the right.
      const int32_t i = m_bRightToLeft ? row.last - n : row.first + n;
      std::u16string text;
      uint32_t code = 0;
      GetCharText(i, text, code);
      if (text.empty() || text == u"\r") continue;
      // With a row layout, characters that have no 608 code are skipped without moving the pen.
      // The range check comes first because the cast would cut a larger code point.
      if (pRowLayout && (code > 0xFFFF || CapDevUnicodeTo608(static_cast<char16_t>(code)) == 0)) continue;
      if (code == 0xB6 || code == 0xAC) code = u' ';
      bool bUnderline = false;
      COLORREF crText, crBack;
      const int style = GetCharAttributes(i, bUnderline, crText, crBack);
      bool bBox;
      if (m_nColorMode == 4)
        bBox = false;
      else if (m_bPreviewScaling)
        bBox = m_bOpaqueBackground;
      else
        bBox = m_nColorMode < 4 || GroundOpacity() != 0;
      const COLORREF crBackground = bBox ? crBack : m_crBackground;
      if (m_bAntiAlias && (m_nGlyphColorMode == 1 || m_nGlyphColorMode == 2)) crText = 0xFFFFFF;
      if (!bDraw) {
        // The glyph's box and advance, as drawing it would leave them.
        font.MeasureGlyph(style, code, m_nGreyLevel, m_nRenderFlags);
        if (m_bOutline) font.OutlineMetrics(style, m_nThickness);
      } else {
        font.RenderGlyph(style, code, m_nGreyLevel, m_nRenderFlags);
        if (m_bOutline) font.OutlineGlyph(style, bGrey, m_nThickness, crText, crOutline);
        // The character's own background is painted before the glyph, which it would otherwise
        // cover. The general background needs no box.
        if (bBox && crBack != m_crBackground) {
          const int32_t boxRight = pen + (m_bFixedCells ? m_nCellWidth : font.GetAdvance(style)) + m_nCharSpacing;
          const int32_t boxTop = baseline - row.ascent;
          const int32_t boxHeight = m_bFixedCells ? m_nCellHeight : font.GetLineHeight(style);
          target.bitmap.FillRect(std::max(pen, 0), boxTop, boxRight, boxTop + boxHeight, crBack);
        }
        font.DrawGlyph(target.bitmap, style, pen + font.GetGlyphLeft(style), baseline - font.GetGlyphTop(style),
                       crText, crBackground, bGrey, pAlpha);
      }
      const int32_t penBefore = pen;
      row.right = m_bFixedCells ? pen + m_nCellWidth : pen + font.GetGlyphRight(style);
      pen += m_bFixedCells ? m_nCellWidth : font.GetAdvance(style);
      font.PurgeGlyph(style);
      if (bUnderline && bDraw) {
        // The underline takes the lowest pixel line of the row and stops before the character
        // spacing, which is added to the pen afterwards. Full coverage keeps it opaque in the
        // alpha output.
        const int32_t y = baseline - row.ascent + row.height - 1;
        target.bitmap.FillRect(penBefore, y, pen, y + 1, m_crText);
        if (pAlpha)
          for (int32_t x = penBefore; x < pen; ++x) pAlpha->SetAt(x, y, 255);
      }
      pen += m_nCharSpacing;
      lastStyle = style;
    }
    row.bottom = row.top + row.height;
    m_rcCaption.right = std::max(m_rcCaption.right, row.right);
    m_rcCaption.bottom = std::max(m_rcCaption.bottom, row.bottom);
    if (m_bInsets) row.right += m_nInsetRight;
    // The last character drawn sets the line height. A row that draws nothing leaves lastStyle
    // alone and so uses the style of the row before.
    baseline += (m_bFixedCells ? m_nCellHeight : font.GetLineHeight(lastStyle)) + m_nLineSpacing;
  }
  if (m_bInsets && nRows > 0) {
    // A single row still has top 0 although its baseline was moved down, so it must add the top
    // inset here: height 20 with insets 4 and 6 gives bottom 30. With more rows the later tops
    // already include it.
    rows[nRows - 1].bottom += m_nInsetBottom + (nRows == 1 ? m_nInsetTop : 0);
    if (m_rcCaption.Width() != 0) m_rcCaption.right += m_nInsetRight;
    if (m_rcCaption.Height() != 0) m_rcCaption.bottom += m_nInsetBottom + (nRows == 1 ? m_nInsetTop : 0);
  }
  // Unused entries are reset, so no rows of an earlier caption remain in the target.
  for (int k = 0; k < kMaxRenderedRows; ++k) target.rows[k] = k < nRows ? rows[k] : CaptionRowLayout{};
  m_nRowCount = nRows;
  return true;
}
