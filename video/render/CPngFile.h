// Subtitle images as PNG files through libpng: 8 bits a sample, not interlaced, rows top down. Four pixel
// sources: a 24-bit bitmap with a transparent key colour (RGBA), a 24-bit bitmap reduced to four colours
// (palette with index 0 transparent), a 32-bit RGBA canvas of 1920-pixel rows, and a bitmap with its
// coverage matrix as the alpha (RGBA).
//
// Each write returns 0, kPngCannotCreate when the file cannot be created, or kPngEncodeFailed when the
// image cannot be encoded (no rows, a side above 65535, a canvas too small, a libpng error). A failed
// write leaves no file behind.
#pragma once

#include "video/render/CClutBitmap.h"
#include "video/render/RenderedCaption.h"

#include <cstdint>
#include <string>

class CByteSink;
class IReporter;

class CPngFile {
public:
  enum : int { kPngOk = 0, kPngCannotCreate = 1, kPngEncodeFailed = 2 };
  static constexpr int32_t kCanvasWidth = 1920;

  virtual ~CPngFile() = default;

  // The reporter, when given, hears "Error opening <path>" of the canvas and masked writes (logged in
  // batch mode, shown otherwise).
  explicit CPngFile(IReporter* pReporter = nullptr) : m_pReporter(pReporter) {}

  // The rectangle's pixels; alpha 0 where a pixel equals the key colour exactly, else 255.
  int WriteKeyed(const std::string& path, const CClutBitmap& bitmap, const RenderRect& rc, COLORREF key);
  // The rectangle's pixels as indexes 1, 2, 3 (the first colour they equal) or 0; palette background,
  // colour 1, 2, 3; entry 0 transparent.
  int WritePaletted(const std::string& path, const CClutBitmap& bitmap, const RenderRect& rc, COLORREF background,
                    COLORREF colour1, COLORREF colour2, COLORREF colour3);
  // Canvas pixels are red << 24 | green << 16 | blue << 8 | alpha, 1920 to a row; the canvas holds
  // canvasPixels of them.
  int WriteCanvas(const std::string& path, int32_t width, int32_t height, const uint32_t* canvas, size_t canvasPixels);
  // The rectangle's colours from the bitmap and its alpha from the matrix at the same points.
  int WriteMasked(const std::string& path, const CClutBitmap& bitmap, const CAlphaMatrix& alpha, const RenderRect& rc);

  // The same images into a sink (0 or kPngEncodeFailed).
  static int EncodeKeyed(CByteSink& sink, const CClutBitmap& bitmap, const RenderRect& rc, COLORREF key);
  static int EncodePaletted(CByteSink& sink, const CClutBitmap& bitmap, const RenderRect& rc, COLORREF background,
                            COLORREF colour1, COLORREF colour2, COLORREF colour3);
  static int EncodeCanvas(CByteSink& sink, int32_t width, int32_t height, const uint32_t* canvas, size_t canvasPixels);
  static int EncodeMasked(CByteSink& sink, const CClutBitmap& bitmap, const CAlphaMatrix& alpha, const RenderRect& rc);

private:
  int Save(const std::string& path, const CByteSink& sink, int encodeResult, bool bReportOpen);

  IReporter* m_pReporter = nullptr;
};
