/*
 * Encodes small known bitmaps as PNG in four ways (colour key, palette, 32-bit canvas, separate
 * alpha matrix) and decodes the bytes again to compare pixels. Most tests share one fixture and
 * the same 4 x 2 rectangle inside it, so image pixel (0, 0) is bitmap pixel (1, 1). Encoding goes
 * to a memory sink; the write calls go to a path and must leave nothing behind on failure. The
 * last test runs a subtitle from RTF through rendering to a saved file, and pngcheck judges two of
 * the results from outside.
 */
#include "video/render/CPngFile.h"

#include "tests/video/VideoTestUtil.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "video/render/CCaptionRender.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>

namespace {

// A decoded PNG: its header facts and its pixels as RGBA.
struct Decoded {
  // Stays false when the signature or the decoding fails; the pixels mean nothing until it is
  // true.
  bool ok = false;
  uint32_t width = 0, height = 0;
  // Taken from the file's header, because the decoder converts the pixels to RGBA whatever the
  // file stores.
  int colourType = -1;
  std::vector<uint8_t> rgba;
  std::vector<uint8_t> indexes;  // palette images: the raw indexes
  // Channels 0 to 3 are red, green, blue and alpha. In a 4 x 2 image, At(3, 1, 3) is byte (4 + 3)
  // * 4 + 3 = 31, the last one. Nothing is range-checked, so callers must confirm the size first.
  uint8_t At(uint32_t x, uint32_t y, int channel) const { return rgba[(y * width + x) * 4 + channel]; }
};

Decoded Decode(const std::string& bytes) {
  Decoded d;
  // 33 bytes are the 8-byte signature plus the complete 25-byte IHDR chunk, which keeps the read
  // of byte 25 in range.
  if (bytes.size() < 33 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) return d;
  // IHDR data starts at byte 16: width, height, then bit depth at 24 and colour type at 25.
  d.colourType = static_cast<uint8_t>(bytes[25]);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return d;
  // Must be set after the header read, which fills in the file's own format, and before
  // PNG_IMAGE_SIZE, which depends on it: 4 * 2 * 4 = 32 bytes for the fixture rectangle.
  image.format = PNG_FORMAT_RGBA;
  d.width = image.width;
  d.height = image.height;
  d.rgba.resize(PNG_IMAGE_SIZE(image));
  d.ok = png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr) != 0;
  if (d.ok && d.colourType == PNG_COLOR_TYPE_PALETTE) {
    png_image again{};
    again.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&again, bytes.data(), bytes.size());
    again.format = PNG_FORMAT_RGB_COLORMAP;
    d.indexes.resize(PNG_IMAGE_SIZE(again));
    std::vector<uint8_t> map(PNG_IMAGE_COLORMAP_SIZE(again));
    png_image_finish_read(&again, nullptr, d.indexes.data(), 0, map.data());
  }
  return d;
}

int PngCheck(const std::string& path, std::string* pOut) {
  const std::string tool = CChildProcess::FindProgram("pngcheck");
  // With no pngcheck installed the result is -1, so callers that expect 0 fail rather than skip.
  if (tool.empty()) return -1;
  // The process id keeps test processes running side by side from overwriting each other's output.
  const std::string out = videotest::OutputDir() + "/pngcheck-output-" + std::to_string(getpid()) + ".txt";
  const ChildProcessResult r = CChildProcess::Run({tool, path}, CChildProcess::EnvironmentWith({}), 30000, out);
  ReadWholeFile(out, *pOut);
  std::filesystem::remove(out);
  return r.nExitCode;
}

// A 6 x 4 bitmap: a key-coloured frame around a 4 x 2 block of three colours.
void Fixture(CClutBitmap& bm, CAlphaMatrix& alpha) {
  // GoogleTest's ASSERT macros need a function returning void, so the results go out through the
  // references.
  ASSERT_TRUE(bm.Create(6, 4));
  ASSERT_TRUE(alpha.Allocate(6, 4));
  bm.FillRect(0, 0, 6, 4, 0x010203);
  // Red sits in the low byte, so 0x0000FF is red and 0xFF0000 is blue. The last cell repeats the
  // frame's key colour inside the block, and 0x123456 is a colour the palette test leaves
  // unlisted.
  const COLORREF block[2][4] = {{0x0000FF, 0x00FF00, 0xFF0000, 0x0000FF}, {0x00FF00, 0x123456, 0xFF0000, 0x010203}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      bm.SetPixel(1 + x, 1 + y, block[y][x]);
      // Gives a different value to each cell, 40, 80, 120, 160 in the first row and 41, 81, 121,
      // 161 in the second, so a shifted row or column is noticed.
      alpha.SetAt(1 + x, 1 + y, static_cast<uint8_t>(40 * (x + 1) + y));
    }
}

TEST(PngFile, KeyedImageMakesTheKeyColourTransparent) {
  CClutBitmap bm;
  CAlphaMatrix alpha;
  Fixture(bm, alpha);
  CByteSink sink;
  // The rectangle is left, top, right, bottom, with the last two exclusive: 5 - 1 = 4 columns and
  // 3 - 1 = 2 rows.
  ASSERT_EQ(CPngFile::EncodeKeyed(sink, bm, {1, 1, 5, 3}, 0x010203), 0);
  const Decoded d = Decode(sink.Bytes());
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
  ASSERT_EQ(d.width, 4u);
  ASSERT_EQ(d.height, 2u);
  EXPECT_EQ(d.At(0, 0, 0), 0xFF);  // red, from the rectangle's own corner
  EXPECT_EQ(d.At(0, 0, 3), 255);
  EXPECT_EQ(d.At(3, 1, 3), 0);     // the key colour is transparent ...
  EXPECT_EQ(d.At(3, 1, 0), 0x03);  // ... and keeps its own colour
  EXPECT_EQ(d.At(3, 1, 1), 0x02);
  EXPECT_EQ(d.At(3, 1, 2), 0x01);
}

TEST(PngFile, PalettedImageUsesTheFirstMatchingColour) {
  CClutBitmap bm;
  CAlphaMatrix alpha;
  Fixture(bm, alpha);
  CByteSink sink;
  // Colours 1 and 2 equal: the pixel takes index 1. 0x123456 is unlisted: index 0 (transparent).
  ASSERT_EQ(CPngFile::EncodePaletted(sink, bm, {1, 1, 5, 3}, 0x010203, 0x0000FF, 0x0000FF, 0x00FF00), 0);
  const Decoded d = Decode(sink.Bytes());
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.colourType, PNG_COLOR_TYPE_PALETTE);
  // Row 0 is red, green, blue, red: 1, 3, unlisted 0, 1. Row 1 is green, 0x123456, blue and the
  // key colour: 3, then three zeros.
  const int expected[2][4] = {{1, 3, 0, 1}, {3, 0, 0, 0}};
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      const int idx = expected[y][x];
      EXPECT_EQ(d.At(x, y, 3), idx == 0 ? 0 : 255) << x << "," << y;
      if (idx == 1) {
        EXPECT_EQ(d.At(x, y, 0), 0xFF);
      }
      if (idx == 3) {
        EXPECT_EQ(d.At(x, y, 1), 0xFF);
      }
    }
  // pngcheck reads from a path, so the encoded bytes are saved first.
  const std::string path = videotest::OutputDir() + "/paletted_fixture.png";
  ASSERT_TRUE(CAtomicFile::SaveWholeFile(path, sink.Bytes()));
  std::string out;
  EXPECT_EQ(PngCheck(path, &out), 0) << out;
}

TEST(PngFile, CanvasUsesOnlyTheFirstPixelsOfEachRow) {
  std::vector<uint32_t> canvas(2 * CPngFile::kCanvasWidth, 0);
  // Canvas pixels hold red in the top byte and alpha in the lowest, so this one has red 0x11 and
  // alpha 0x44.
  canvas[0] = 0x11223344;
  canvas[2] = 0xAABBCCDD;  // beyond a 2-pixel-wide image
  // Rows are a full canvas width apart whatever the image width. An encoder that packed rows by
  // image width would take row 1 from canvas[2] instead.
  canvas[CPngFile::kCanvasWidth + 1] = 0x55667788;
  CByteSink sink;
  ASSERT_EQ(CPngFile::EncodeCanvas(sink, 2, 2, canvas.data(), canvas.size()), 0);
  const Decoded d = Decode(sink.Bytes());
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.At(0, 0, 0), 0x11);
  EXPECT_EQ(d.At(0, 0, 3), 0x44);
  EXPECT_EQ(d.At(1, 0, 3), 0);
  EXPECT_EQ(d.At(1, 1, 1), 0x66);
  // A canvas that cannot hold the image, or an image wider than the canvas, is refused.
  CByteSink refused;
  EXPECT_EQ(CPngFile::EncodeCanvas(refused, 2, 3, canvas.data(), canvas.size()), CPngFile::kPngEncodeFailed);
  EXPECT_EQ(CPngFile::EncodeCanvas(refused, 1921, 1, canvas.data(), canvas.size()), CPngFile::kPngEncodeFailed);
  // Both refusals must come before any output, so the sink is still empty.
  EXPECT_EQ(refused.Size(), 0u);
}

TEST(PngFile, MaskedImageReadsTheRectanglesPixelsAndAlpha) {
  CClutBitmap bm;
  CAlphaMatrix alpha;
  Fixture(bm, alpha);
  CByteSink sink;
  ASSERT_EQ(CPngFile::EncodeMasked(sink, bm, alpha, {1, 1, 5, 3}), 0);
  const Decoded d = Decode(sink.Bytes());
  ASSERT_TRUE(d.ok);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      // Alpha comes from the matrix alone: the key-coloured pixel at (3, 1) gets 161 here instead
      // of turning transparent.
      EXPECT_EQ(d.At(x, y, 3), 40 * (x + 1) + y);
      // Colour is stored without being multiplied by alpha: pixel (0, 0) keeps red 255 although
      // its alpha is 40.
      EXPECT_EQ(d.At(x, y, 0), RichTextRed(bm.GetPixel(1 + x, 1 + y)));
    }
}

TEST(PngFile, FailuresLeaveNoFile) {
  CClutBitmap bm;
  CAlphaMatrix alpha;
  Fixture(bm, alpha);
  CPngFile png;
  EXPECT_EQ(png.WriteKeyed("/nonexistent-folder/a.png", bm, {0, 0, 6, 4}, 0), CPngFile::kPngCannotCreate);
  EXPECT_EQ(png.WriteMasked("/nonexistent-folder/a.png", bm, alpha, {0, 0, 6, 4}), CPngFile::kPngCannotCreate);
  const std::string path = videotest::OutputDir() + "/empty_rect.png";
  // A file left by an earlier run would otherwise make the final existence check fail.
  std::filesystem::remove(path);
  EXPECT_EQ(png.WriteKeyed(path, bm, {2, 2, 2, 3}, 0), CPngFile::kPngEncodeFailed);  // no columns
  // 70000 columns reach far beyond the 6-pixel-wide bitmap.
  EXPECT_EQ(png.WriteMasked(path, bm, alpha, {0, 0, 70000, 1}), CPngFile::kPngEncodeFailed);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A two-row subtitle over a full HD area as an image export would cut it: a person opens the file and sees
// white outlined text on a transparent ground; pngcheck accepts it.
TEST(PngFile, RenderedSubtitleAsAnRgbaImage) {
  CCaptionRender r;
  ASSERT_TRUE(r.Initialize());
  CHARFORMATW cf;
  cf.SetFaceName(u"Liberation Sans");
  // The height is in twentieths of a point, so 960 is 48 points.
  cf.yHeight = 960;
  ASSERT_TRUE(r.LoadGlyphFont(cf, 0));
  r.SetColors(0xFFFFFF, 0x000000, 0x0000FF);
  r.SetOutline(3, 0x000000);
  r.SetAlphaOutput(true, 0);
  RenderedCaption target;
  ASSERT_TRUE(target.CreateArea(1920, 1080));
  CCaptionEditCtrl source;
  // Colour 1 is the first entry after the empty default one, here red 255, green 255, blue 0. It
  // overrides the white default for one word, which the pixel scan below looks for.
  source.SetRtf("{\\rtf1\\ansi{\\colortbl;\\red255\\green255\\blue0;}\\qc Two rows, centred,\\par with {\\i italic} and "
                "{\\cf1 yellow} words\\par}");
  int32_t wrapped = 0;
  ASSERT_TRUE(r.RenderPreview(&target, &source, true, &wrapped, false, nullptr, 0));
  ASSERT_EQ(target.rowCount, 2);
  const std::string path = videotest::OutputDir() + "/render_subtitle_1080.png";
  CPngFile png;
  // Bitmap, coverage and bounds come from the same render and share area coordinates, so the saved
  // image is the bounds cut out of the 1920 x 1080 area.
  ASSERT_EQ(png.WriteMasked(path, target.bitmap, target.coverage, target.bounds), 0);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  const Decoded d = Decode(bytes);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, static_cast<uint32_t>(target.bounds.Width()));
  bool bYellow = false;
  for (uint32_t y = 0; y < d.height; ++y)
    for (uint32_t x = 0; x < d.width; ++x)
      bYellow |= d.At(x, y, 0) == 255 && d.At(x, y, 1) == 255 && d.At(x, y, 2) == 0 && d.At(x, y, 3) == 255;
  EXPECT_TRUE(bYellow);
  std::string out;
  EXPECT_EQ(PngCheck(path, &out), 0) << out;
}

}  // namespace
