/*
 * Turns device type, video mode, row values and times into the numbers a caption preview and a
 * waveform strip are drawn from. The raster comes first: PreviewGeometryOf gives it,
 * FitCaptionCell shrinks the cell to it, and the margin and placement functions then measure in
 * that raster and cell, so they need the fitted cell to agree with each other. PreviewPositionOf
 * and PreviewPlaceOf convert between pixels and position values in both directions.
 * BuildWaveformSpans is separate: it merges rows into caption spans and has ReadingSpeedLevel rate
 * each one. No function keeps state between calls; everything arrives as arguments.
 */
#include "video/render/PreviewRules.h"

#include "video/AudioWaveformParameters.h"

#include "platform/TextEncoding.h"

#include <algorithm>
#include <cmath>

bool IsSubtitleCardType(int t) { return t == 13 || t == 14 || t == 30; }
bool IsPreviewKeyerType(int t) { return t == 18 || t == 31; }
bool IsFourBitPreviewType(int t) {
  return t == 15 || t == 16 || t == 19 || t == 27 || t == 28 || t == 29 || t == 39 || t == 41;
}

namespace {

// Type 41 is also a four-bit type: its raster and margins follow this family, while its colours
// follow the four-bit rule in PreviewColorsOf.
bool IsUhdFamily(int t) { return t == 40 || t == 41 || t == 46; }

// The product is formed in 64 bits so that it cannot overflow before the division, which
// truncates: 1080 at 333 gives 35, not 36.
int32_t Scale10000(int32_t extent, int32_t value) {
  return static_cast<int32_t>(static_cast<int64_t>(extent) * value / 10000);
}

// Exact float comparison is intended, since the three special values are whole numbers that a
// float holds exactly. A fraction of exactly 0 therefore counts as the edge.
bool IsExplicit(float f) { return f != kPreviewPosEdge && f != kPreviewPosCentre && f != kPreviewPosFarEdge; }

}  // namespace

PreviewRect CaptionVideoSizeOf(int nVideoMode) {
  switch (nVideoMode) {
    case 3: return {0, 0, 1280, 720};
    case 4: return {0, 0, 1920, 1080};
    case 5: return {0, 0, 3840, 2160};
    case 1: return {0, 0, 720, 576};
    default: return {0, 0, 720, 480};
  }
}

PreviewGeometryRules PreviewGeometryOf(int t, bool bCaption, int nVideoMode, const PreviewRect& captionRaster,
                                       const KeyerRaster& keyer) {
  PreviewGeometryRules g;
  const bool pal = nVideoMode == 1;
  // The order of the tests matters: a type listed here keeps its own raster even when bCaption is
  // set. Type 41 is left out of the second list so that it reaches the UHD branch.
  if (IsSubtitleCardType(t)) {
    g.raster = pal ? PreviewRect{0, 0, 775, 575} : PreviewRect{0, 0, 665, 485};
  } else if (t == 15 || t == 16 || t == 17 || t == 19 || t == 27 || t == 28 || t == 29 || t == 39) {
    g.raster = {0, 0, 720, pal ? 576 : 480};
  } else if (IsPreviewKeyerType(t)) {
    if (keyer.nMode == 0)
      g.raster = keyer.bWide ? PreviewRect{0, 0, 800, 483} : PreviewRect{0, 0, 720, 480};
    else if (keyer.nMode == 1)
      g.raster = keyer.bWide ? PreviewRect{0, 0, 800, 591} : PreviewRect{0, 0, 720, 576};
    else
      g.raster = keyer.own;
  } else if (IsUhdFamily(t)) {
    g.raster = CaptionVideoSizeOf(nVideoMode);
  } else if (bCaption) {
    g.raster = captionRaster;
    // The column count also serves below as the mark of a caption raster: 32 makes the application
    // size 32 x 15 instead of pixels.
    g.nColumns = kCaptionColumns;
    g.nRows = kCaptionRows;
  } else {
    g.raster = {0, 0, 720, pal ? 576 : 480};
  }
  // Rectangles here end one past their last pixel: the width and height are the right and bottom.
  g.nAppWidth = g.nColumns == kCaptionColumns ? kCaptionColumns : g.raster.right;
  g.nAppHeight = g.nColumns == kCaptionColumns ? kCaptionRows : g.raster.bottom;
  return g;
}

// Only ever shrinks the cell, and never below 1 pixel, so a tiny raster cannot give a zero or
// negative cell. For 720 x 480 the limits are 716 / 38 = 18 across and 456 / 17 = 26 down.
void FitCaptionCell(const PreviewRect& r, int32_t& cw, int32_t& ch) {
  // Across: 32 cells and 2 x (3 cells + 2); down: 15 cells and 2 x (1 cell + 12).
  const int32_t fitW = (r.Width() - 4) / (kCaptionColumns + 6), fitH = (r.Height() - 24) / (kCaptionRows + 2);
  cw = std::max<int32_t>(1, std::min(cw, fitW));
  ch = std::max<int32_t>(1, std::min(ch, fitH));
}

// For caption devices only display and placement are filled and device stays 0. With a cell of 18
// x 26 and block margins of 0, the display margins are 56 and 38 pixels, which leaves 608 x 404
// for a grid of 576 x 390.
PreviewMarginRules PreviewMarginsOf(int t, bool bCaption, const std::array<int32_t, 4>& m, const PreviewRect& r,
                                    int32_t cw, int32_t ch, const std::array<int32_t, 4>& subtitlePlacement) {
  PreviewMarginRules out;
  if (bCaption) {
    // Margins count cells outside the 32 x 15 grid: 3 cells and 2 pixels across, 1 cell and 12 down.
    out.display = {cw * (m[0] + 3) + 2, ch * (m[1] + 1) + 12, cw * (m[2] + 3) + 2, ch * (m[3] + 1) + 12};
    out.placement = {8, 3, 8, 1};
    return out;
  }
  if (IsUhdFamily(t)) {
    out.device = {Scale10000(r.Width(), m[0]), Scale10000(r.Height(), m[1]), Scale10000(r.Width(), m[2]),
                  Scale10000(r.Height(), m[3])};
  } else {
    out.device = m;
  }
  // From here the two sets may part: the title-safe default goes into display alone, while device
  // keeps the zeros of the block.
  out.display = out.device;
  // Margins left at their default (all 0) keep the caption inside the title-safe area: a tenth of the
  // raster on every side, the margins of the batch renderer's block.
  if (m == std::array<int32_t, 4>{0, 0, 0, 0})
    out.display = {r.Width() / 10, r.Height() / 10, r.Width() / 10, r.Height() / 10};
  out.placement = subtitlePlacement;
  return out;
}

PreviewColors PreviewColorsOf(const PreviewColorInput& in) {
  PreviewColors c;
  const DeviceAttribsBlock& b = in.block;
  // Without a lookup function every palette colour is black; calling an empty std::function would
  // throw.
  auto palette = [&](int kind, int entry) { return in.palette ? in.palette(kind, entry) : COLORREF{0}; };
  c.nVisibility = b.Transparency;
  const int T = in.nRowBackType;
  c.nBackType = in.bGlobalColors ? in.nGlobalBackType : T;
  c.bAntiAlias = true;
  const int backIndex = in.bGlobalColors ? in.nGlobalBackIndex : in.nRowBackIndex;
  const int textIndex = in.nTextIndex != 0 ? in.nTextIndex : in.nDefaultTextIndex;
  if (in.bCaptionDevice) {
    // A caption device has no transparent background here: type 3 becomes normal, and the full
    // visibility makes RendererBackground return crBack.
    if (c.nBackType == 3) c.nBackType = 0;
    c.nVisibility = 255;
    c.nBackIndex = backIndex;
    c.crBack = palette(0, backIndex);
    c.nTextIndex = textIndex;
    c.crText = palette(2, textIndex);
  } else if (IsSubtitleCardType(in.nDeviceType)) {
    c.nBackIndex = backIndex;
    c.crBack = palette(0, backIndex);
    if (c.nBackType == 0)
      c.nBackType = 1;
    else if (c.nBackType == 3)
      c.nVisibility = 0;
    // Visibility is 0 either through background type 3 or because the block's own Transparency is
    // 0, so this test has to follow both.
    if (c.nVisibility == 0) c.crBack = in.crImageArea;
    // Text indexes count from 1 and the card palette from 0, so 7 picks entry 6. The clamp keeps 0
    // or anything above 8 inside the eight entries.
    c.nTextIndex = std::clamp(textIndex - 1, 0, 7);
    c.crText = in.cardPalette[static_cast<size_t>(c.nTextIndex)];
  } else {
    if (c.nBackType == 0) {
      c.nBackType = 1;
    } else if (T == 3) {
      c.nVisibility = 0;
      c.nBackType = 1;
    }
    c.crBack = b.BckgndColor;
    c.crText = b.ForgndColor;
    c.bAntiAlias = b.AntiAliasing;
    // Runs last in this branch because it overrides the type and visibility chosen above: always a
    // box, opaque on screen and transparent in exported images.
    if (IsFourBitPreviewType(in.nDeviceType)) {
      c.nBackType = 1;
      c.nVisibility = in.bExportingImages ? 0 : 255;
    }
  }
  c.crOutline = b.BorderColor;
  // Opacity keeps the block's value even where a branch above has replaced nVisibility.
  c.nOpacity = b.Transparency;
  return c;
}

// A caption position snaps to a whole column: 0.5 with 18-pixel cells gives 16 x 18 = 288 pixels
// from the left. Elsewhere the pixel offset is truncated.
int32_t HorzPosToPixels(float h, const PreviewRect& r, bool bCaption, int32_t cw) {
  if (bCaption) return r.left + static_cast<int32_t>(std::lround(h * kCaptionColumns)) * cw;
  return r.left + static_cast<int32_t>(static_cast<float>(r.right - r.left) * h);
}

// Rounding matters more here than across: fifteenths have no exact float, so truncating a stored
// row / 15 could land one row too high.
int32_t VertPosToPixels(float v, const PreviewRect& r, bool bCaption, int32_t ch) {
  if (bCaption) return r.top + static_cast<int32_t>(std::lround(v * kCaptionRows)) * ch;
  return r.top + static_cast<int32_t>(static_cast<float>(r.bottom - r.top) * v);
}

int32_t CaptionLayoutColumn(float h) {
  return IsExplicit(h) ? static_cast<int32_t>(std::lround(h * kCaptionColumns)) : 0;
}

int32_t CaptionLayoutPlacement(float h) {
  const int32_t bits = h == kPreviewPosEdge ? 1 : h == kPreviewPosCentre ? 2 : h == kPreviewPosFarEdge ? 4 : 8;
  return bits | 0x40;
}

// An explicit fraction places the caption's left or top, not its centre. Nothing is clamped, so a
// caption larger than the raster, or one started far along it, reaches outside.
PreviewRect PlaceCaptionInRaster(float h, float v, int32_t w, int32_t hgt, const PreviewRect& r, bool bCaption,
                                 int32_t cw, int32_t ch) {
  int32_t x;
  if (h == kPreviewPosEdge)
    x = r.left;
  else if (h == kPreviewPosFarEdge)
    x = r.right - w;
  else if (h == kPreviewPosCentre)
    x = r.left + (r.Width() - w) / 2;
  else
    x = HorzPosToPixels(h, r, bCaption, cw);
  int32_t y;
  if (v == kPreviewPosEdge)
    y = r.top;
  else if (v == kPreviewPosFarEdge)
    y = r.bottom - hgt;
  else if (v == kPreviewPosCentre)
    y = r.top + (r.Height() - hgt) / 2;
  else
    y = VertPosToPixels(v, r, bCaption, ch);
  return {x, y, x + w, y + hgt};
}

// The edge tests come first, so a caption that fills or overflows the margins at both ends reports
// the near edge. With margins 100 to 700, a caption from 250 to 350 gives 150 / 600 = 0.25.
float PreviewPositionOf(int32_t lo, int32_t hi, int32_t mlo, int32_t mhi) {
  if (lo <= mlo) return kPreviewPosEdge;
  if (hi >= mhi) return kPreviewPosFarEdge;
  if (lo + (hi - lo) / 2 == mlo + (mhi - mlo) / 2) return kPreviewPosCentre;
  if (mhi == mlo) return kPreviewPosEdge;
  return static_cast<float>(lo - mlo) / static_cast<float>(mhi - mlo);
}

// Centring halves the span and the size separately, matching the midpoint test in
// PreviewPositionOf, so a centred caption returns to the same pixel. Halving the difference, as
// PlaceCaptionInRaster does, can differ by one: 720 and 101 give 310 here but 309 there.
int32_t PreviewPlaceOf(float f, int32_t size, int32_t mlo, int32_t mhi, bool bFixedCells, int32_t nCell, int nCells) {
  if (f == kPreviewPosEdge) return mlo;
  if (f == kPreviewPosFarEdge) return mhi - size;
  if (f == kPreviewPosCentre) return mlo + (mhi - mlo) / 2 - size / 2;
  if (bFixedCells) return mlo + static_cast<int32_t>(std::lround(f * static_cast<float>(nCells))) * nCell;
  return mlo + static_cast<int32_t>(static_cast<float>(mhi - mlo) * f);
}

// An eighth is the side bar of a 4:3 picture in a 16:9 one: 1920 / 8 = 240 each side leaves 1440 x
// 1080.
int32_t PreviewSideOffset(const PreviewRect& rc, bool bHasDocument, int nVideoMode, bool bLine21, bool bFullSize) {
  if (!bHasDocument || !IsWideVideoMode(nVideoMode) || !bLine21) return 0;
  return rc.Width() / (bFullSize ? 8 : 6);
}

int ReadingSpeedLevel(const std::u16string& text, int64_t nInMs, int64_t nOutMs, const ReadingSpeedRules& rules) {
  if (!rules.bEnabled || std::none_of(rules.levelOn.begin(), rules.levelOn.end(), [](bool b) { return b; })) return 0;
  const double minutes = static_cast<double>(nOutMs - nInMs) / 60000.0;
  // Equal or reversed times have no speed; this also prevents a division by zero.
  if (minutes <= 0.0) return 0;
  double words = 0;
  if (rules.bFiveCharsPerWord) {
    words = static_cast<double>(text.size()) / 5.0;
  } else {
    auto gap = [](char16_t c) { return c == u' ' || c == u'\r' || c == u'\n'; };
    // A word is counted where it ends, at the first gap after a character, so runs of gaps count
    // once and leading gaps not at all.
    for (size_t i = 1; i < text.size(); ++i)
      if (gap(text[i]) && !gap(text[i - 1])) ++words;
    // The last word ends with the text.
    if (text.size() >= 2 && !gap(text[text.size() - 2])) ++words;
    else if (text.size() == 1 && !gap(text[0])) ++words;
  }
  const long wpm = std::lround(words / minutes);
  // The first enabled level whose threshold is exceeded wins, so a later level is returned only
  // when no earlier enabled one matches. A speed equal to the threshold does not count.
  for (size_t i = 0; i < 4; ++i)
    if (rules.levelOn[i] && wpm > rules.threshold[i]) return static_cast<int>(i) + 1;
  return 0;
}

// An empty rows vector gives n = -1 and no spans. An empty rowText leaves the texts blank but
// still yields spans.
std::vector<CAudioWaveformWinRowItem> BuildWaveformSpans(const std::vector<WaveformRowTimes>& rows,
                                                         const std::function<std::u16string(int)>& rowText,
                                                         int64_t nStart, int64_t nEnd, double dFrameMs,
                                                         const ReadingSpeedRules& rules) {
  std::vector<CAudioWaveformWinRowItem> spans;
  const int n = static_cast<int>(rows.size()) - 1;
  const double frame = dFrameMs > 0 ? dFrameMs : 1000.0 / 30.0;
  auto frames = [&](int64_t ms) { return static_cast<int64_t>(static_cast<double>(ms) / frame); };
  const int64_t startFrames = frames(nStart);
  int row = 1;
  // Comparing whole frames lets through a row that ends in the start's own frame: at 40 ms a
  // frame, an end of 1000 and a start of 1010 are both frame 25. The millisecond test further down
  // then decides on the whole caption.
  while (row <= n && !(rows[static_cast<size_t>(row)].bTimed &&
                       (frames(rows[static_cast<size_t>(row)].nInMs) >= startFrames ||
                        frames(rows[static_cast<size_t>(row)].nOutMs) >= startFrames)))
    ++row;
  for (; row <= n; ++row) {
    const WaveformRowTimes& r = rows[static_cast<size_t>(row)];
    if (!r.bTimed) continue;
    // Relies on timed rows being in order of their in times; a later row that starts earlier would
    // be lost.
    if (r.nInMs > nEnd) break;
    // Clamping keeps a caption range from indexing outside the table, and last is never before the
    // current row.
    const int first = std::clamp(r.nFirst, 1, n), last = std::clamp(std::max(r.nLast, row), 1, n);
    int64_t in = r.nInMs, out = r.nOutMs;
    std::u16string text;
    for (int i = first; i <= last; ++i) {
      const WaveformRowTimes& t = rows[static_cast<size_t>(i)];
      // Untimed rows of the caption leave its times alone but still add their text.
      if (t.bTimed) {
        in = std::min(in, t.nInMs);
        out = std::max(out, t.nOutMs);
      }
      if (i > first) text += u'\n';
      if (rowText) text += rowText(i);
    }
    if (out >= nStart && in <= nEnd) {
      CAudioWaveformWinRowItem s;
      s.m_nRow = first;
      s.m_nStart = static_cast<int32_t>(in);
      s.m_nEnd = static_cast<int32_t>(out);
      // The strip draws plain lines: a carriage return breaks the line as a line feed does.
      std::u16string lines = text;
      std::replace(lines.begin(), lines.end(), u'\r', u'\n');
      s.m_strText = Utf16ToUtf8(lines);
      s.m_nSpeedLevel = ReadingSpeedLevel(text, in, out, rules);
      spans.push_back(std::move(s));
    }
    // Jumps to the caption's last row; without it a caption of several rows would give a span for
    // each.
    row = std::max(row, last);
  }
  return spans;
}

// Numbers 0, 2 and 3 mean the same rate in both tables, but 4 to 7 have their own rates only with
// a movie. Index 5 gives 50 / 2 = 25 frames a second, so 40 ms.
double WaveformFrameMs(bool bMovieOpen, int nIndex, int nMode) {
  double fps;
  if (bMovieOpen) {
    switch (nIndex) {
      case 0: fps = 30; break;
      case 2: fps = 25; break;
      case 3: fps = 24; break;
      case 4: fps = 24000.0 / 1001.0; break;
      case 5: fps = 50; break;
      case 6: fps = 60000.0 / 1001.0; break;
      case 7: fps = 60; break;
      default: fps = 30000.0 / 1001.0; break;
    }
    // The doubled rates count each frame twice.
    if (nIndex >= 5 && nIndex <= 7) fps /= 2;
  } else {
    fps = nMode == 0 ? 30 : nMode == 2 ? 25 : nMode == 3 ? 24 : 30000.0 / 1001.0;
  }
  return 1000.0 / fps;
}

// Going from a span of 20000 at 10000 to one of 10000 starts at 15000. Zooming out near the
// beginning can fall below nOffset, which then becomes the start; no upper limit is applied.
int64_t RecentreWaveformWindow(int64_t nPrevStart, int64_t nPrevSpan, int64_t nNewSpan, int64_t nOffset) {
  return std::max(nPrevStart + nPrevSpan / 2 - nNewSpan / 2, nOffset);
}
