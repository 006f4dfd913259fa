// The main view's render state: what the previews of the current caption row are rendered with (device
// type and family, the attribute block, colours, raster, scales, margins, fonts and image-font spacing),
// which row is shown, the caption renderer with its row text control, and the lock that the view and the
// image export share while a row is laid out and rendered. Rebuilt from the document, the settings and the
// device facade on every document update.
#pragma once

#include "document/CCaptionEditCtrl.h"
#include "document/DeviceAttribsBlock.h"
#include "video/render/CCaptionRender.h"
#include "video/render/PreviewRules.h"

#include <array>
#include <cstdint>
#include <mutex>

struct CPreviewRenderState {
  // Device.
  int nDeviceType = 0;
  bool bCaptionDevice = true;
  bool bSubtitleCard = false;
  DeviceAttribsBlock block;
  // Colours (the image-area colour from ImageAreaBckgnd or TransparentBckgnd).
  PreviewColors colors;
  COLORREF crImageArea = 0xC08000;
  // Geometry.
  PreviewRect raster{0, 0, 362, 283};
  int32_t nCellWidth = 9, nCellHeight = 15;
  bool bCellMeasured = false;
  int nColumns = 32, nRows = 15;
  float fHorzScale = 1.0f, fVertScale = 1.0f;
  // Margins: the display margins and the renderer's placement values.
  std::array<int32_t, 4> margins{};
  std::array<int32_t, 4> placement{};
  // Fonts: slot 0 and, for subtitle devices, slot 1 (height in twips).
  CHARFORMATW font[2];
  bool bSlot1InUse = false;
  bool bOutline = false;
  int32_t nOutlineWidth = 0;
  // Image-font spacing of the current program.
  int nKerning = 0, nLineSpacing = 0, nSpaceWidth = 0, nExtraAdjust = 0;
  // Row selection.
  int nShownRow = 0;          // 0: the grid's current row
  int nPlayoutLine = 0;       // a playout caption line (0 none)
  bool bPreviewBlank = false; // nothing shown until a row is sent
  int nDispRenderedOverride = -1;  // while set (0 or 1), stands for the setting "DispRendered"
  bool bRedrawNow = true;
  bool bExportingImages = false;
  int nLastRefreshedRow = 0;
  // The renderer and its row text control; the face load status the glyph sources report into (0 loaded,
  // 1 engine, 2 CFF outlines, 3 unsupported kerning; the first failure stays).
  CCaptionRender render;
  CCaptionEditCtrl rowText;
  int nFontStatus = 0;
  // Taken while the row text control is loaded and while a row is laid out and rendered.
  std::recursive_mutex lock;
  // The waveform strip's window as last handed over.
  int nWaveZoom = -1;
  int64_t nWaveStart = 0;
  int nWaveRow = 0;
};
