// Rectangle arithmetic of the preview windows: centring a rectangle in another and fitting a picture of
// one aspect into an area.
#pragma once

#include <cstdint>

struct PreviewRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const PreviewRect&) const = default;
};

// Moves the rectangle, keeping its size, so that its centre is that of (left, top, right, bottom); an odd
// width or height leaves the extra pixel on the right or at the bottom.
inline void CenterRect(PreviewRect& rc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const int32_t w = rc.Width(), h = rc.Height();
  rc.left = (left + right) / 2 - w / 2;
  rc.top = (top + bottom) / 2 - h / 2;
  rc.right = rc.left + w;
  rc.bottom = rc.top + h;
}

// The largest rectangle of the picture's aspect inside the area, centred.
inline PreviewRect FitAspect(const PreviewRect& area, int32_t nPictureWidth, int32_t nPictureHeight) {
  if (nPictureWidth <= 0 || nPictureHeight <= 0 || area.Width() <= 0 || area.Height() <= 0) return area;
  int32_t w = area.Width();
  int32_t h = static_cast<int32_t>(static_cast<int64_t>(w) * nPictureHeight / nPictureWidth);
  if (h > area.Height()) {
    h = area.Height();
    w = static_cast<int32_t>(static_cast<int64_t>(h) * nPictureWidth / nPictureHeight);
  }
  PreviewRect rc{0, 0, w, h};
  CenterRect(rc, area.left, area.top, area.right, area.bottom);
  return rc;
}
