#include "video/export/SubtitleImageWriters.h"

#include "../VideoTestUtil.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/CChildProcess.h"
#include "platform/Reporter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using subimage::kUycEscape;

std::vector<uint16_t> Words(const std::string& bytes, size_t from = 0) {
  std::vector<uint16_t> w;
  for (size_t i = from; i + 1 < bytes.size(); i += 2)
    w.push_back(static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  return w;
}

// The reader's side of the run-length code: a word other than the escape is a literal; after the escape a
// second escape is a literal escape, any other count is followed by the value repeated.
std::vector<uint16_t> DecodeRow(const std::vector<uint16_t>& in, size_t& pos, size_t count) {
  std::vector<uint16_t> out;
  while (out.size() < count && pos < in.size()) {
    const uint16_t w = in[pos++];
    if (w != kUycEscape) {
      out.push_back(w);
      continue;
    }
    const uint16_t n = in.at(pos++);
    if (n == kUycEscape) {
      out.push_back(kUycEscape);
      continue;
    }
    const uint16_t v = in.at(pos++);
    out.insert(out.end(), n, v);
  }
  return out;
}

std::vector<uint16_t> Code(const std::vector<uint16_t>& row) {
  CByteSink sink;
  subimage::WriteUycPlaneRow(sink, row.data(), row.size());
  return Words(sink.Bytes());
}

TEST(UycImage, RunLengthCodeOfPlaneRows) {
  const uint16_t E = kUycEscape;
  struct Case {
    std::vector<uint16_t> row, coded;
  };
  const Case cases[] = {
      {{7, 7, 7, 7, 7, 7}, {E, 6, 7}},             // every pair equal: one escape triple
      {{5}, {5}},                                  // a row of a single word is coded too
      {{E}, {E, E}},                               // a lone escape value is doubled
      {{1, E, 2}, {1, E, E, 2}},
      {{E, E}, {E, 2, E}},                         // two escape words take the escape form
      {{3, 3}, {3, 3}},                            // a run of two is written as it stands
      {{3, 3, 3, 4, 4, E, E, E}, {E, 3, 3, 4, 4, E, 3, E}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Code(c.row), c.coded);
    size_t pos = 0;
    const std::vector<uint16_t> coded = Code(c.row);
    EXPECT_EQ(DecodeRow(coded, pos, c.row.size()), c.row);
    EXPECT_EQ(pos, coded.size());
  }
}

TEST(UycImage, PixelPairConversion) {
  uint16_t luma, chroma, cover;
  // White beside black: luma 235 and 16; chroma from the covered white pixel only.
  subimage::ConvertUycPixelPair(0xFFFFFF, 0x000000, 255, 0, luma, chroma, cover);
  EXPECT_EQ(luma, 235 | 16 << 8);
  EXPECT_EQ(cover, 255);
  EXPECT_EQ(chroma, 128 | 128 << 8);
  // Pure red, both covered: Y trunc(0.299 x 219 + 16) 81, Cr 0.5 x 224 + 128 = 240, Cb trunc(90.14) 90.
  subimage::ConvertUycPixelPair(0x0000FF, 0x0000FF, 255, 255, luma, chroma, cover);
  EXPECT_EQ(luma, 81 | 81 << 8);
  EXPECT_EQ(chroma >> 8, 240);
  EXPECT_EQ(chroma & 0xFF, 90);
  // Both uncovered: the average colour.
  subimage::ConvertUycPixelPair(0x0000FF, 0xFF0000, 0, 0, luma, chroma, cover);
  EXPECT_EQ(cover, 0);
  EXPECT_EQ(chroma & 0xFF, 165);  // trunc((0.25 - 0.0845) x 224 + 128)
  // Covered on the right only: the right pixel's colour (blue) alone.
  subimage::ConvertUycPixelPair(0x0000FF, 0xFF0000, 0, 255, luma, chroma, cover);
  EXPECT_EQ(cover, 255 << 8);
  EXPECT_EQ(chroma & 0xFF, 240);
}

TEST(UycImage, FileLayoutAndWidthRules) {
  CClutBitmap page;
  ASSERT_TRUE(page.Create(40, 6, 24));
  CAlphaMatrix cover;
  ASSERT_TRUE(cover.Allocate(41, 7));
  page.FillRect(10, 2, 20, 4, 0xFFFFFF);
  for (int y = 2; y < 4; ++y)
    for (int x = 10; x < 20; ++x) cover.SetAt(x, y, 255);
  CByteSink sink;
  ASSERT_TRUE(subimage::EncodeUyc(sink, page, cover, {5, 1, 30, 5}));  // odd width 25 becomes 24
  const std::string& b = sink.Bytes();
  ASSERT_GE(b.size(), 32u);
  EXPECT_EQ(b.substr(0, 4), "UYC ");
  const std::vector<uint16_t> head = Words(b.substr(4, 28));
  EXPECT_EQ(head[0], 0x0100);
  EXPECT_EQ(head[1], 24);
  EXPECT_EQ(head[2], 4);
  EXPECT_EQ(head[3], 1);
  for (size_t i = 4; i < head.size(); ++i) EXPECT_EQ(head[i], 0);
  // Decode every plane row and find the white pixels' coverage where they were drawn.
  const std::vector<uint16_t> body = Words(b, 32);
  size_t pos = 0;
  for (int y = 1; y < 5; ++y) {
    const auto c = DecodeRow(body, pos, 12), l = DecodeRow(body, pos, 12), ch = DecodeRow(body, pos, 12);
    ASSERT_EQ(c.size(), 12u);
    ASSERT_EQ(l.size(), 12u);
    ASSERT_EQ(ch.size(), 12u);
    const bool bLit = y == 2 || y == 3;
    EXPECT_EQ(c[3], bLit ? 0xFFFF : 0) << y;  // pixels 11, 12
    EXPECT_EQ(c[0], 0);
  }
  EXPECT_EQ(pos, body.size());
  CByteSink wide;
  CClutBitmap big;
  CAlphaMatrix bigCover;
  ASSERT_TRUE(big.Create(1930, 2, 24));
  ASSERT_TRUE(bigCover.Allocate(1931, 3));
  EXPECT_FALSE(subimage::EncodeUyc(wide, big, bigCover, {0, 0, 1922, 2}));
  EXPECT_TRUE(subimage::EncodeUyc(wide, big, bigCover, {0, 0, 1921, 2}));  // made even: 1920
  EXPECT_FALSE(subimage::EncodeUyc(wide, page, cover, {0, 0, 0, 3}));
}

struct TiffFixture {
  CClutBitmap page;
  KeyColors keys{{0xFFFFFF, 0xFF0000, 0x000000, 0x0000FF}};
  TiffFixture() {
    page.Create(30, 10, 24);
    page.FillRect(0, 0, 30, 10, 0xFFFFFF);
    page.FillRect(5, 3, 9, 6, 0xFF0000);   // text
    page.FillRect(9, 3, 10, 6, 0x000000);  // border
    page.SetPixel(12, 4, 0x0000FF);        // attribute
    page.SetPixel(13, 4, 0x123456);        // none of them: index 0
  }
};

TEST(TiffImage, LayoutPaletteAndIndexes) {
  TiffFixture f;
  CByteSink sink;
  bool bForeground = false;
  ASSERT_TRUE(subimage::EncodeTiff(sink, f.page, {4, 2, 14, 7}, f.keys, bForeground));
  EXPECT_TRUE(bForeground);
  const std::string& b = sink.Bytes();
  ASSERT_EQ(b.size(), 1670u + 10 * 5);
  EXPECT_EQ(b.substr(0, 4), std::string("II*\0", 4));
  const auto w16 = [&](size_t o) { return Words(b.substr(o, 2))[0]; };
  EXPECT_EQ(w16(8), 10);
  EXPECT_EQ(w16(10), 256);
  EXPECT_EQ(w16(10 + 9 * 12), 320);
  // Colour map: red of entry 0 (white) 0xFFFF; entry 1's red 0 and blue 0xFFFF (0xFF0000 is blue).
  EXPECT_EQ(w16(134), 0xFFFF);
  EXPECT_EQ(w16(134 + 2), 0);
  EXPECT_EQ(w16(134 + 1024 + 2), 0xFFFF);
  EXPECT_EQ(w16(134 + 2 * 4), 0);  // entry 4 and above 0
  // Row 4 (third row of the rectangle): x 4..13 -> 0 1 1 1 1 2 0 0 3 0.
  const std::string row = b.substr(1670 + 2 * 10, 10);
  EXPECT_EQ(row, std::string("\0\1\1\1\1\2\0\0\3\0", 10));

  // tiffinfo reads it as an 8-bit palette image with a 256-entry map scaled by 257.
  const std::string path = videotest::OutputDir() + "/four_colour.tif";
  ASSERT_TRUE(subimage::WriteTiffImage(path, f.page, {4, 2, 14, 7}, f.keys, nullptr));
  const std::string out = videotest::OutputDir() + "/four_colour.tiffinfo";
  const ChildProcessResult r = CChildProcess::Run({"/usr/bin/tiffinfo", "-c", path}, CChildProcess::EnvironmentWith({}), 20000, out);
  ASSERT_TRUE(r.bStarted) << "tiffinfo (libtiff-tools) is missing";
  std::string info;
  ASSERT_TRUE(ReadWholeFile(out, info));
  EXPECT_NE(info.find("Image Width: 10 Image Length: 5"), std::string::npos) << info;
  EXPECT_NE(info.find("palette color (RGB from colormap)"), std::string::npos) << info;
  EXPECT_NE(info.find("Color Map:"), std::string::npos) << info;
  EXPECT_NE(info.find("   1:     0     0 65535"), std::string::npos) << info;
}

TEST(TiffImage, TextColourEqualToBackgroundGivesAllZeroAndTheNotice) {
  TiffFixture f;
  f.keys.colours[1] = f.keys.colours[0] = 0xFF0000;  // text colour equal to the background
  f.page.FillRect(0, 0, 30, 10, 0xFF0000);
  CByteSink sink;
  bool bForeground = true;
  ASSERT_TRUE(subimage::EncodeTiff(sink, f.page, {0, 0, 30, 10}, f.keys, bForeground));
  EXPECT_FALSE(bForeground);
  EXPECT_EQ(sink.Bytes().substr(1670), std::string(300, '\0'));
  CSilentReporter rep;  // batch: logged, never shown
  const std::string path = videotest::OutputDir() + "/no_foreground.tif";
  EXPECT_TRUE(subimage::WriteTiffImage(path, f.page, {0, 0, 30, 10}, f.keys, &rep));
  EXPECT_EQ(rep.m_nMessages, 0);
  EXPECT_EQ(rep.m_strLastLog.rfind("The generated TIFF file contains no foreground color.", 0), 0u);
  EXPECT_NE(rep.m_strLastLog.find(path), std::string::npos);
  EXPECT_FALSE(subimage::WriteTiffImage("/nonexistent-folder/x.tif", f.page, {0, 0, 3, 3}, f.keys, &rep));
}

TEST(KeyBmp, EightBitsWithTheKeyColourTableReadByPillow) {
  QUILLO_REQUIRE_PYTHON_MODULE("PIL");
  TiffFixture f;
  const std::string path = videotest::OutputDir() + "/key_colours.bmp";
  ASSERT_TRUE(subimage::WriteKeyBmp(path, f.page, {4, 2, 9, 7}, f.keys));  // width 5: rows padded to 8
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(Words(bytes.substr(10, 2))[0], 1078);
  EXPECT_EQ(bytes.size(), 1078u + 8 * 5);
  std::string out;
  ASSERT_EQ(videotest::RunPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                 "print(im.mode, im.size, im.getpixel((0, 0)), im.getpixel((1, 1)), "
                                 "im.convert('RGB').getpixel((1, 1)))",
                                 {path}, &out),
            0)
      << out;
  EXPECT_EQ(out, "P (5, 5) 0 1 (0, 0, 255)\n");
}

TEST(PngImages, ThreeVariantsByExportId) {
  TiffFixture f;
  CAlphaMatrix cover;
  ASSERT_TRUE(cover.Allocate(31, 11));
  cover.SetAt(5, 3, 200);
  const std::string dir = videotest::OutputDir();
  for (int id : {63, 64, 107}) {
    const std::string path = dir + "/variant_" + std::to_string(id) + ".png";
    ASSERT_TRUE(subimage::WritePngImage(path, f.page, cover, {4, 2, 14, 7}, id, f.keys, nullptr));
    const ChildProcessResult r =
        CChildProcess::Run({"/usr/bin/pngcheck", path}, CChildProcess::EnvironmentWith({}), 20000, path + ".txt");
    ASSERT_TRUE(r.bStarted);
    EXPECT_EQ(r.nExitCode, 0) << id;
  }
  EXPECT_FALSE(subimage::WritePngImage(dir + "/none.png", f.page, cover, {4, 2, 4, 7}, 63, f.keys, nullptr));
}

}  // namespace
