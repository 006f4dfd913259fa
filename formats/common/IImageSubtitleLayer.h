// What the image-subtitle exports ask of the renderer: the current program rendered as subtitle images
// with their script or XML document (a zip package, or the document alone for the text targets), written
// into the export's sink. The video layer (video/export/) implements it; the formats reach it through
// FormatContext::pImages, and a context without one answers as the general failure 200.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/FormatContext.h"

class CByteSink;
class CQuilloDoc;
struct ExportOptions;

// Error ids of the image-subtitle exports (string-table texts; exit codes in app/BatchExitCodes).
inline constexpr int kErrSubtitleBitmap = 9215;      // the page bitmap could not be made (200)
inline constexpr int kErrSubtitleScript = 9010;      // the script file could not be created (201)
inline constexpr int kErrSubtitleNoStart = 9218;     // no caption with a start time (205)
inline constexpr int kErrSubtitleFont = 9219;        // the subtitle font could not be loaded (215)
inline constexpr int kErrSubtitleWriter = 9220;      // an image, script or archive could not be written (200)
inline constexpr int kErrSubtitleVideoMode = 9221;   // the UHD video mode for an id that refuses it (200)

class IImageSubtitleLayer {
public:
  virtual ~IImageSubtitleLayer() = default;
  // Export nFormatId (15, 16, 17, 18, 25, 26, 27, 43, 46, 48, 62, 63, 64, 107, 109, 112, 115) of the
  // current program into the sink. 0, kFormatNoOutput (the files stayed in the export folder, or the
  // operator ended the run before anything was written) or an error id.
  virtual int SaveSubtitleImages(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                                 const FormatContext& ctx) = 0;
  // A PNG of the top-left width x height pixels of an RGBA canvas (red << 24 | green << 16 | blue << 8 |
  // alpha, 1920 pixels a row, canvasPixels in all) into the sink: 0, or kErrSubtitleWriter when it cannot be
  // encoded. The cinema conversions write their images through it.
  virtual int EncodeCanvasPng(CByteSink& sink, int32_t width, int32_t height, const uint32_t* canvas,
                              size_t canvasPixels) {
    return kErrFormatNotAvailable;
  }
};

// The writer of an image-subtitle id: the layer's export, or kErrFormatNotAvailable without a layer.
int WriteSubtitleImagesAs(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                          const FormatContext& ctx);
