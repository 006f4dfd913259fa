// What one caption render leaves behind for the preview, the video overlay and the image exports: the
// caption area's bitmap and coverage, the caption's bounds, its laid-out rows and, when asked for, the
// painted pixels as lists.
#pragma once

#include "video/render/CClutBitmap.h"

#include <cstdint>
#include <string>
#include <vector>

// The caption area: wide enough for the 3840-wide UHD rasters.
inline constexpr int32_t kCaptionAreaWidth = 3840;
inline constexpr int32_t kCaptionAreaHeight = 2160;
inline constexpr int kMaxRenderedRows = 8;

struct RenderRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const RenderRect&) const = default;
};

// One laid-out caption row.
struct CaptionRowLayout {
  int32_t first = 0;      // index of the row's first character in the layout text
  int32_t last = 0;       // index of its last character
  std::u16string text;    // the row's characters
  int32_t width = 0;      // from its left start to the right edge of its last glyph (outline included)
  int32_t height = 0;     // from the highest glyph top to the lowest glyph bottom
  int32_t left = 0;       // the alignment offset inside the caption bitmap
  int32_t top = 0;
  int32_t right = 0;      // just after the row's last glyph (plus the right inset)
  int32_t bottom = 0;     // the next row's top; for the last row top + height (plus the insets)
  int32_t ascent = 0;     // largest ascent among the row's characters
  int32_t indent = 0;     // pixels the row moves right because its first glyph reaches left of the pen
};

struct RenderedCaption {
  CClutBitmap bitmap;      // 24 bits, the whole area
  CAlphaMatrix coverage;   // the same size; written only when an alpha output is asked for
  RenderRect margins;      // the layout rectangle inside the area
  RenderRect bounds;       // the caption: left and top 0, width made even
  CaptionRowLayout rows[kMaxRenderedRows];
  int32_t rowCount = 0;
  std::vector<int32_t> pixelX, pixelY;  // pixel collection
  std::vector<uint32_t> pixelColour;

  // Makes the bitmap and the matrix width x height (a fresh black area) and takes the whole area, less
  // nothing, as the margin rectangle. FALSE when the size is not possible.
  bool CreateArea(int32_t width, int32_t height) {
    if (!bitmap.Create(width, height, 24) || !coverage.Allocate(width, height)) return false;
    margins = area = {0, 0, width, height};
    return true;
  }
  // An area of the size without a bitmap or a coverage, for measuring only.
  void SetMeasureArea(int32_t width, int32_t height) {
    bitmap.Destroy();
    coverage.Free();
    margins = area = {0, 0, width, height};
  }
  RenderRect Area() const { return area; }

private:
  RenderRect area;
};
