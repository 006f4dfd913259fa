// The rules of the caption previews, free of windows: the caption raster of each device type, the display
// margins and the renderer's placement values, the preview colours, where a row's position values put the
// rendered caption in the raster (and back), the side offset of 4:3 captions in a 16:9 picture, and the
// caption spans of the waveform strip with their reading speed.
#pragma once

#include "document/DeviceAttribsBlock.h"
#include "video/render/PreviewGeometry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CAudioWaveformWinRowItem;

// Row position values: 0 the left (top) edge, -1 centred, -2 the right (bottom) edge, else a fraction.
inline constexpr float kPreviewPosEdge = 0.0f, kPreviewPosCentre = -1.0f, kPreviewPosFarEdge = -2.0f;
// The line-21 cell grid.
inline constexpr int kCaptionColumns = 32, kCaptionRows = 15;

bool IsSubtitleCardType(int nDeviceType);   // 13, 14, 30
bool IsPreviewKeyerType(int nDeviceType);   // 18, 31
// Types whose subtitle images are exported on a transparent ground and drawn with 16 colours.
bool IsFourBitPreviewType(int nDeviceType); // 15, 16, 19, 27, 28, 29, 39, 41

// What the video keyer tells of its raster: its mode (0 NTSC, 1 PAL, other its own rectangle), the wide
// flag and its own rectangle.
struct KeyerRaster {
  int nMode = 0;
  bool bWide = false;
  PreviewRect own{0, 0, 720, 480};
};

struct PreviewGeometryRules {
  PreviewRect raster;       // from 0, 0
  int nColumns = 1, nRows = 1;
  // What the application is told: one more than the right and bottom coordinates for all but the keyer
  // types, 32 and 15 for caption devices.
  int32_t nAppWidth = 0, nAppHeight = 0;
};
// The raster of a device type; caption devices take the caption raster of the view.
PreviewGeometryRules PreviewGeometryOf(int nDeviceType, bool bCaptionDevice, int nVideoMode,
                                       const PreviewRect& captionRaster, const KeyerRaster& keyer);
// The cell of a caption device's 32 x 15 grid in the raster: the renderer's measured cell, made smaller
// where the grid and its margins (3 cells and 2 pixels each side across, 1 cell and 12 pixels each side
// down; margins of 0 cells) would not fit the raster, so that every row lies one cell below the one above
// and 32 columns fit between the margins.
void FitCaptionCell(const PreviewRect& raster, int32_t& nCellWidth, int32_t& nCellHeight);
// The size of the video behind the caption of a caption device, by the video mode.
PreviewRect CaptionVideoSizeOf(int nVideoMode);

struct PreviewMarginRules {
  std::array<int32_t, 4> device{};     // what the device facade keeps (raster pixels; 0 for caption devices)
  std::array<int32_t, 4> display{};    // the preview's margins (left, top, right, bottom), raster pixels
  std::array<int32_t, 4> placement{};  // the renderer's placement values (insets of the caption box)
};
// Caption devices: margins in cells, the box's insets 8, 3, 8, 1; types 40, 41, 46: the block's margins in
// 1/10000 of the raster; other subtitle devices: pixels; a subtitle device whose margins are all 0 shows
// the title-safe area (a tenth of the raster each side). `subtitlePlacement` are the subtitle devices' insets.
PreviewMarginRules PreviewMarginsOf(int nDeviceType, bool bCaptionDevice, const std::array<int32_t, 4>& blockMargins,
                                    const PreviewRect& raster, int32_t nCellWidth, int32_t nCellHeight,
                                    const std::array<int32_t, 4>& subtitlePlacement);

// What the preview colours are derived from.
struct PreviewColorInput {
  int nDeviceType = 0;
  bool bCaptionDevice = true;
  DeviceAttribsBlock block;
  int nRowBackType = 0;          // the row's background type (T)
  int nRowBackIndex = 8;         // the row's background colour index (C)
  bool bGlobalColors = false;
  int nGlobalBackType = 0;
  int nGlobalBackIndex = 8;
  int nTextIndex = 7;            // the document's text colour index; 0 takes the facade's default
  int nDefaultTextIndex = 7;
  std::array<COLORREF, 8> cardPalette{};  // the subtitle card's eight colours
  COLORREF crImageArea = 0xC08000;
  bool bExportingImages = false;
  // Palette lookup (kind 0 backgrounds, kind 2 text).
  std::function<COLORREF(int nKind, int nEntry)> palette;
};
struct PreviewColors {
  int nBackType = 0;        // 0 normal, 1 box, 2 fill row, 3 transparent
  int nVisibility = 255;    // 0 transparent
  int nBackIndex = 0;
  COLORREF crBack = 0;
  int nTextIndex = 0;
  COLORREF crText = 0xFFFFFF;
  COLORREF crOutline = 0;
  int nOpacity = 255;
  bool bAntiAlias = true;
  // The renderer's background: the colour when shown, else the image-area colour.
  COLORREF RendererBackground(COLORREF crImageArea) const { return nVisibility != 0 ? crBack : crImageArea; }
};
PreviewColors PreviewColorsOf(const PreviewColorInput& in);

// Raster pixels of a position value (an explicit fraction; the edges and the centre are the caller's).
int32_t HorzPosToPixels(float h, const PreviewRect& r, bool bCaptionDevice, int32_t nCellWidth);
int32_t VertPosToPixels(float v, const PreviewRect& r, bool bCaptionDevice, int32_t nCellHeight);
// The caption layout record of a caption device for the row's horizontal position: the start column
// (round(h x 32), 0 for the edges and the centre) and the placement bits (1 left, 2 centre, 4 right, 8 a
// column), or'ed with 0x40.
int32_t CaptionLayoutColumn(float h);
int32_t CaptionLayoutPlacement(float h);
// Where a rendered caption of w x h lands in the raster for the row's position values.
PreviewRect PlaceCaptionInRaster(float h, float v, int32_t w, int32_t hgt, const PreviewRect& r, bool bCaptionDevice,
                                 int32_t nCellWidth, int32_t nCellHeight);

// The position value of a placed caption along one axis against the margin rectangle: 0 at or before its
// start, -2 at or past its end, -1 when the midpoints agree, else the fraction.
float PreviewPositionOf(int32_t nCaptionLow, int32_t nCaptionHigh, int32_t nMarginLow, int32_t nMarginHigh);
// The caption's start along one axis for a position value (the inverse): in the line-21 cell layout a
// fraction counts whole cells of nCell pixels (nCells to the width).
int32_t PreviewPlaceOf(float f, int32_t nCaptionSize, int32_t nMarginLow, int32_t nMarginHigh, bool bFixedCells,
                       int32_t nCell, int nCells);

// The video modes 3, 4 and 5 are 16:9.
inline bool IsWideVideoMode(int nVideoMode) { return nVideoMode >= 3 && nVideoMode <= 5; }
// The right shift of 4:3 line-21 captions in a 16:9 picture: width / 6 on the small preview, / 8 on the
// full-size one; 0 otherwise.
int32_t PreviewSideOffset(const PreviewRect& rc, bool bHasDocument, int nVideoMode, bool bLine21, bool bFullSize);

// One row of the document as the waveform strip needs it.
struct WaveformRowTimes {
  bool bTimed = false;       // both times set
  int64_t nInMs = 0, nOutMs = 0;
  int nFirst = 0, nLast = 0; // the caption holding the row
};
struct ReadingSpeedRules {
  bool bEnabled = false;                     // ErrorColorEnabled
  std::array<bool, 4> levelOn{};             // ErrorColorWpmEnabled1..4
  std::array<int, 4> threshold{};            // ErrorColorWpmThreshold1..4
  bool bFiveCharsPerWord = false;            // WpmMode5CharsPerWord
};
// The reading-speed level (0 none, 1 to 4) of a caption's text over its time.
int ReadingSpeedLevel(const std::u16string& text, int64_t nInMs, int64_t nOutMs, const ReadingSpeedRules& rules);
// The caption spans overlapping the window [start, end] (ms): rows 1..n (rows[0] unused); each span covers
// the whole caption holding its row, with its rows' texts joined by "\n". `frameMs` turns ms into the
// frame counts the first-row search compares (doubled rates pass half a frame).
std::vector<CAudioWaveformWinRowItem> BuildWaveformSpans(const std::vector<WaveformRowTimes>& rows,
                                                         const std::function<std::u16string(int)>& rowText,
                                                         int64_t nStart, int64_t nEnd, double dFrameMs,
                                                         const ReadingSpeedRules& rules);
// The frame time (ms) of the waveform's frame counts: the movie's frame-rate index with a movie, else the
// time-code mode; the doubled rates (indexes 5 to 7) count each frame twice.
double WaveformFrameMs(bool bMovieOpen, int nFrameRateIndex, int nTimeCodeMode);
// The window start after a zoom change: re-centred on the previous window's middle, never before d.
int64_t RecentreWaveformWindow(int64_t nPrevStart, int64_t nPrevSpan, int64_t nNewSpan, int64_t nOffset);
