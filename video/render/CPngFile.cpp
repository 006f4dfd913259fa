/*
 * Turns a rectangle of a caption bitmap, or the top-left part of a canvas, into a PNG and saves
 * it. Each Write method runs its Encode counterpart into a memory sink and hands sink and result
 * to Save. The Encode methods differ only in their checks and in the callback that fills one row;
 * the shared Encode drives libpng with it.
 */
#include "video/render/CPngFile.h"

#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"

#include <png.h>

#include <csetjmp>
#include <functional>
#include <vector>

namespace {

struct PngTarget {
  CByteSink* pSink;
};

void WriteData(png_structp png, png_bytep data, png_size_t length) {
  auto* t = static_cast<PngTarget*>(png_get_io_ptr(png));
  t->pSink->Write(data, length);
}

// libpng requires that an error handler doesn't return; the jump lands at the setjmp in Encode,
// which frees the structs and reports the failure.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// Encodes width x height pixels; fillRow writes row y (top first) into the row buffer.
int Encode(CByteSink& sink, int32_t width, int32_t height, int colourType, const std::vector<png_color>& palette,
           const std::vector<png_byte>& trans, const std::function<void(int32_t, png_bytep)>& fillRow) {
  if (width < 1 || height < 1 || width > 65535 || height > 65535) return CPngFile::kPngEncodeFailed;
  CByteSink out;
  PngTarget target{&out};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!png) return CPngFile::kPngEncodeFailed;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return CPngFile::kPngEncodeFailed;
  }
  const size_t rowBytes = static_cast<size_t>(width) * (colourType == PNG_COLOR_TYPE_PALETTE ? 1 : 4);
  std::vector<png_byte> row(rowBytes);
  // Has to be set before the libpng calls below, which may jump back here. The row buffer and the
  // output sink are built above it, so the jump doesn't skip their destructors.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return CPngFile::kPngEncodeFailed;
  }
  png_set_write_fn(png, &target, WriteData, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_set_tRNS(png, info, trans.data(), static_cast<int>(trans.size()), nullptr);
  }
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) {
    fillRow(y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The PNG is collected in a local sink and passed on only here, so a failed encode adds nothing
  // to the caller's sink.
  sink.Write(out.Bytes());
  return CPngFile::kPngOk;
}

void PutRgba(png_bytep p, COLORREF c, png_byte alpha) {
  p[0] = static_cast<png_byte>(RichTextRed(c));
  p[1] = static_cast<png_byte>(RichTextGreen(c));
  p[2] = static_cast<png_byte>(RichTextBlue(c));
  p[3] = alpha;
}

}  // namespace

// Only an exact match with the key becomes transparent, and it keeps its colour bytes. Points
// outside the bitmap read as 0, so they come out as opaque black unless the key is 0.
int CPngFile::EncodeKeyed(CByteSink& sink, const CClutBitmap& bitmap, const RenderRect& rc, COLORREF key) {
  return Encode(sink, rc.Width(), rc.Height(), PNG_COLOR_TYPE_RGB_ALPHA, {}, {}, [&](int32_t y, png_bytep p) {
    for (int32_t x = 0; x < rc.Width(); ++x) {
      const COLORREF c = bitmap.GetPixel(rc.left + x, rc.top + y);
      PutRgba(p + 4 * x, c, c == key ? 0 : 255);
    }
  });
}

int CPngFile::EncodePaletted(CByteSink& sink, const CClutBitmap& bitmap, const RenderRect& rc, COLORREF background,
                             COLORREF colour1, COLORREF colour2, COLORREF colour3) {
  std::vector<png_color> palette;
  for (COLORREF c : {background, colour1, colour2, colour3})
    palette.push_back({static_cast<png_byte>(RichTextRed(c)), static_cast<png_byte>(RichTextGreen(c)),
                       static_cast<png_byte>(RichTextBlue(c))});
  // One alpha per palette entry, in palette order: the background is transparent, the three
  // colours opaque.
  const std::vector<png_byte> trans = {0, 255, 255, 255};
  return Encode(sink, rc.Width(), rc.Height(), PNG_COLOR_TYPE_PALETTE, palette, trans, [&](int32_t y, png_bytep p) {
    for (int32_t x = 0; x < rc.Width(); ++x) {
      const COLORREF c = bitmap.GetPixel(rc.left + x, rc.top + y);
      // The first match wins, so a colour1 equal to the background still gets index 1 and is
      // opaque. A pixel matching none of the three becomes background.
      p[x] = c == colour1 ? 1 : c == colour2 ? 2 : c == colour3 ? 3 : 0;
    }
  });
}

int CPngFile::EncodeCanvas(CByteSink& sink, int32_t width, int32_t height, const uint32_t* canvas,
                           size_t canvasPixels) {
  // Canvas rows lie kCanvasWidth pixels apart whatever the width, and the last row needs only its
  // own pixels: 2 rows of 10 need kCanvasWidth + 10. A width below 1 is left for Encode to refuse.
  if (!canvas || width > kCanvasWidth || height < 1 ||
      static_cast<uint64_t>(height - 1) * kCanvasWidth + static_cast<uint64_t>(width) > canvasPixels)
    return kPngEncodeFailed;
  return Encode(sink, width, height, PNG_COLOR_TYPE_RGB_ALPHA, {}, {}, [&](int32_t y, png_bytep p) {
    const uint32_t* src = canvas + static_cast<size_t>(y) * kCanvasWidth;
    for (int32_t x = 0; x < width; ++x) {
      // Red is in the top byte and alpha in the lowest: 0x11223380 gives 11 22 33 80.
      p[4 * x] = static_cast<png_byte>(src[x] >> 24);
      p[4 * x + 1] = static_cast<png_byte>(src[x] >> 16);
      p[4 * x + 2] = static_cast<png_byte>(src[x] >> 8);
      p[4 * x + 3] = static_cast<png_byte>(src[x]);
    }
  });
}

// Bitmap and matrix are read at the same coordinates, so both must share one origin. Points
// outside the matrix get alpha 0.
int CPngFile::EncodeMasked(CByteSink& sink, const CClutBitmap& bitmap, const CAlphaMatrix& alpha,
                           const RenderRect& rc) {
  return Encode(sink, rc.Width(), rc.Height(), PNG_COLOR_TYPE_RGB_ALPHA, {}, {}, [&](int32_t y, png_bytep p) {
    for (int32_t x = 0; x < rc.Width(); ++x)
      PutRgba(p + 4 * x, bitmap.GetPixel(rc.left + x, rc.top + y), alpha.GetAt(rc.left + x, rc.top + y));
  });
}

int CPngFile::Save(const std::string& path, const CByteSink& sink, int encodeResult, bool bReportOpen) {
  // A failed encode returns before the file is opened, so the path isn't touched.
  if (encodeResult != kPngOk) return encodeResult;
  CAtomicFile file;
  if (!file.Open(path)) {
    if (bReportOpen && m_pReporter) {
      const std::string text = "Error opening " + path;
      // Batch mode too, on standard error: the reason of the run's exit code.
      m_pReporter->Message(text, ReportIcon::Error);
    }
    return kPngCannotCreate;
  }
  // Write and commit failures give the same code as a failed open, but no message.
  if (!file.Write(sink.Bytes()) || !file.Commit()) return kPngCannotCreate;
  return kPngOk;
}

int CPngFile::WriteKeyed(const std::string& path, const CClutBitmap& bitmap, const RenderRect& rc, COLORREF key) {
  CByteSink sink;
  // Save takes the sink by reference, and its arguments are evaluated before its body runs, so the
  // sink is already filled when Save reads it.
  return Save(path, sink, EncodeKeyed(sink, bitmap, rc, key), false);
}

int CPngFile::WritePaletted(const std::string& path, const CClutBitmap& bitmap, const RenderRect& rc,
                            COLORREF background, COLORREF colour1, COLORREF colour2, COLORREF colour3) {
  CByteSink sink;
  return Save(path, sink, EncodePaletted(sink, bitmap, rc, background, colour1, colour2, colour3), false);
}

int CPngFile::WriteCanvas(const std::string& path, int32_t width, int32_t height, const uint32_t* canvas,
                          size_t canvasPixels) {
  CByteSink sink;
  return Save(path, sink, EncodeCanvas(sink, width, height, canvas, canvasPixels), true);
}

int CPngFile::WriteMasked(const std::string& path, const CClutBitmap& bitmap, const CAlphaMatrix& alpha,
                          const RenderRect& rc) {
  CByteSink sink;
  return Save(path, sink, EncodeMasked(sink, bitmap, alpha, rc), true);
}
