// The main view's layout as geometry: from the form's template rectangles, the view's client size, the
// caption raster and the layout settings, where every control of the form goes and whether it shows. The
// view applies the result to its widgets; tests check it directly.
#pragma once

#include <map>

struct LayoutRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  LayoutRect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  bool operator==(const LayoutRect&) const = default;
};

struct ViewLayoutInput {
  std::map<int, LayoutRect> templateRects;  // control id -> rectangle in the form's template
  int nClientWidth = 0, nClientHeight = 0;
  int nRasterWidth = 0, nRasterHeight = 0;
  bool bFullScreenGrid = false;       // "FullScrnGrid"
  bool bSemiFullScreenGrid = false;   // "SemiFullScrnGrid"
  int nVideoMode = 0;                 // "VideoMode": 3, 4, 5 widen the preview
  bool bSliderAvailable = false;      // a video control with the document's movie open
};

struct ControlPlacement {
  LayoutRect rect;
  bool bVisible = true;
  bool bMoved = false;  // the layout placed it (others keep their template place and visibility)
};

struct ViewLayoutResult {
  LayoutRect preview;   // the preview area P
  LayoutRect gridArea;  // where the program buttons, the grid and the live caption control go
  LayoutRect grid;      // the grid (and the live caption control) below the program buttons
  bool bWide = false;
  std::map<int, ControlPlacement> controls;
};

ViewLayoutResult ComputeViewLayout(const ViewLayoutInput& in);
