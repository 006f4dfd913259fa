/*
 * Pins down the storage rules of a bitmap with 4, 8 or 24 bits a pixel and of a matrix of 8-bit
 * coverage values. Pixels go in through the coordinate setters or straight into the row buffer,
 * then travel through BMP bytes, a file or an archive, and are compared after loading. Headers are
 * checked by byte offset, and Pillow gives an independent reading of saved files. Failure is part
 * of the contract: a refused creation keeps the old bitmap, while a refused load leaves the target
 * empty.
 */
#include "video/render/CClutBitmap.h"

#include "tests/video/VideoTestUtil.h"
#include "platform/ByteIO.h"
#include "platform/CArchive.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Reads a little-endian 32-bit field. The inner cast to uint8_t keeps a byte of 0x80 or more from
// sign-extending into the higher bits. Bytes 36 04 00 00 give 0x436, which is 1078.
uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}

TEST(ClutBitmap, StrideFollowsWidthAndDepth) {
  struct Case {
    int32_t width, bits, stride;
  };
  // Rows are rounded up to whole 4-byte units. Five 24-bit pixels take 15 bytes and become 16;
  // nine 4-bit pixels take 36 bits and become 8 bytes; 3840 pixels give 11520, already a multiple
  // of 4.
  for (const Case& c : {Case{5, 24, 16}, Case{5, 8, 8}, Case{5, 4, 4}, Case{1, 24, 4}, Case{1, 4, 4},
                        Case{8, 4, 4}, Case{9, 4, 8}, Case{4, 24, 12}, Case{3840, 24, 11520}}) {
    EXPECT_EQ(CClutBitmap::ComputeStride(c.width, c.bits), c.stride) << c.width << " x " << c.bits;
    CClutBitmap bm;
    ASSERT_TRUE(bm.Create(c.width, 2, c.bits));
    EXPECT_EQ(bm.Stride(), c.stride);
    EXPECT_EQ(bm.ImageSize(), static_cast<size_t>(2 * c.stride));
  }
}

TEST(ClutBitmap, CreateRefusesBadSizesAndKeepsTheOldBitmap) {
  CClutBitmap bm;
  ASSERT_TRUE(bm.Create(3, 2));
  bm.SetPixel(1, 1, 0x123456);
  // In turn: zero width, negative height, an unsupported depth, and a width one past the limit.
  // The marker pixel shows that the old contents survive a refusal, not just the old size.
  for (auto [w, h, bits] : {std::tuple{0, 5, 24}, {5, -1, 24}, {5, 5, 16}, {CClutBitmap::kMaxSide + 1, 1, 24}}) {
    EXPECT_FALSE(bm.Create(w, h, bits));
    EXPECT_EQ(bm.Width(), 3);
    EXPECT_EQ(bm.GetPixel(1, 1), 0x123456u);
  }
  bm.Destroy();
  EXPECT_EQ(bm.Width(), 0);
  EXPECT_EQ(bm.Height(), 0);
  bm.Destroy();  // twice is harmless
}

TEST(ClutBitmap, TopLeftPixelLivesInTheLastStoredRow) {
  CClutBitmap bm;
  ASSERT_TRUE(bm.Create(2, 3));
  bm.SetPixel(0, 0, RichTextRgb(0x11, 0x22, 0x33));
  // Rows are stored bottom-up, so with three rows the top one starts at 2 * 8 = byte 16; two
  // 24-bit pixels fill 6 bytes and are padded to 8.
  const uint8_t* last = bm.Bits() + 2 * bm.Stride();
  EXPECT_EQ(last[0], 0x33);  // blue, green, red
  EXPECT_EQ(last[1], 0x22);
  EXPECT_EQ(last[2], 0x11);
  EXPECT_EQ(bm.GetPixel(0, 0), RichTextRgb(0x11, 0x22, 0x33));
  // Writes outside are dropped, reads outside give 0.
  bm.SetPixel(-1, 0, 0xFFFFFF);
  // Without the bounds check this pixel would land on bytes 22 to 24 of a 24-byte buffer: two
  // bytes of padding and one past the end.
  bm.SetPixel(2, 0, 0xFFFFFF);
  bm.SetPixel(0, 3, 0xFFFFFF);
  EXPECT_EQ(bm.GetPixel(5, 5), 0u);
  // The last two coordinates are an exclusive right and bottom edge. Clipped to the bitmap, the
  // rectangle covers just pixel (0, 0), so (1, 0) must stay 0.
  bm.FillRect(-10, -10, 1, 1, 0xABCDEF);
  EXPECT_EQ(bm.GetPixel(0, 0), 0xABCDEFu);
  EXPECT_EQ(bm.GetPixel(1, 0), 0u);
}

TEST(ClutBitmap, FourBitPixelsPackTheLeftOneHigh) {
  CClutBitmap bm;
  ASSERT_TRUE(bm.Create(3, 1, 4));
  bm.SetPixel(0, 0, 0xA);
  bm.SetPixel(1, 0, 0x5);
  bm.SetPixel(2, 0, 0xF);
  // The even column takes the high half of the byte: 0xA and 0x5 make 0xA5. The third pixel starts
  // a new byte whose low half stays 0.
  EXPECT_EQ(bm.Bits()[0], 0xA5);
  EXPECT_EQ(bm.Bits()[1], 0xF0);
  EXPECT_EQ(bm.GetIndex(1, 0), 5);
  EXPECT_EQ(bm.GetPixel(0, 0), 0u);  // palette depths have no colour
}

TEST(ClutBitmap, BmpHeadersAndPixelOffsets) {
  struct Case {
    int32_t width, bits;
    uint32_t offset;
  };
  // The pixel offset is 14 + 40 header bytes plus four bytes for each palette entry: 54 with no
  // palette, 54 + 16 * 4 = 118 at 4 bits, 54 + 256 * 4 = 1078 at 8 bits.
  for (const Case& c : {Case{1, 24, 54}, Case{5, 24, 54}, Case{1, 8, 1078}, Case{5, 8, 1078}, Case{5, 4, 118}}) {
    CClutBitmap bm;
    ASSERT_TRUE(bm.Create(c.width, 3, c.bits));
    CByteSink sink;
    bm.WriteBmp(sink);
    const std::string& b = sink.Bytes();
    ASSERT_GE(b.size(), 54u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(Le32(b, 10), c.offset);
    EXPECT_EQ(Le32(b, 2), c.offset + bm.ImageSize());
    EXPECT_EQ(b.size(), c.offset + bm.ImageSize());
    EXPECT_EQ(Le32(b, 14), 40u);
    EXPECT_EQ(Le32(b, 18), static_cast<uint32_t>(c.width));
    // The height is written as a positive number, which in a BMP means bottom-up rows, matching
    // the order in memory.
    EXPECT_EQ(Le32(b, 22), 3u);
    EXPECT_EQ(Le32(b, 34), bm.ImageSize());
  }
}

TEST(ClutBitmap, SavedBmpLoadsBackAndPillowReadsIt) {
  // Both widths leave padding at both depths, for example 15 bytes padded to 16, so a writer that
  // mishandled it would shift the second row.
  for (int32_t width : {1, 5}) {
    for (int32_t bits : {24, 8}) {
      CClutBitmap bm;
      ASSERT_TRUE(bm.Create(width, 2, bits));
      for (int32_t x = 0; x < width; ++x) {
        // The two rows get different values, so a file written upside down fails the comparison.
        bm.SetPixel(x, 0, bits == 24 ? RichTextRgb(10 * x, 200, 30) : static_cast<COLORREF>(x + 1));
        bm.SetPixel(x, 1, bits == 24 ? RichTextRgb(250, 5 * x, 99) : static_cast<COLORREF>(255 - x));
      }
      const std::string path =
          videotest::OutputDir() + "/bitmap_" + std::to_string(width) + "x" + std::to_string(bits) + ".bmp";
      ASSERT_EQ(bm.SaveAsBmp(path), 0);
      if (bits == 24) {
        CClutBitmap back;
        ASSERT_TRUE(back.LoadFromFile(path));
        ASSERT_EQ(back.Width(), width);
        for (int32_t y = 0; y < 2; ++y)
          for (int32_t x = 0; x < width; ++x) EXPECT_EQ(back.GetPixel(x, y), bm.GetPixel(x, y));
      }
      QUILLO_REQUIRE_PYTHON_MODULE("PIL");
      // Pillow's view: RGB triples for 24 bits, palette indexes for 8.
      std::string out;
      ASSERT_EQ(videotest::RunPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                     "print(im.mode, im.size[0], im.size[1])\n"
                                     "print(' '.join(str(im.getpixel((x, y))) for y in range(im.size[1]) "
                                     "for x in range(im.size[0])))",
                                     {path}, &out),
                0)
          << out;
      // The 8-bit colour table is a grey ramp, which Pillow reads as a grey image of the indexes.
      std::string expected = std::string(bits == 24 ? "RGB " : "L ") + std::to_string(width) + " 2\n";
      std::string pixels;
      for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < width; ++x) {
          // Builds the text that the script prints, top row first, with Python's own tuple
          // spacing. At width 1 and 24 bits it is "RGB 1 2", then "(0, 200, 30) (250, 0, 99)".
          if (!pixels.empty()) pixels += ' ';
          if (bits == 24) {
            const COLORREF c = bm.GetPixel(x, y);
            pixels += "(" + std::to_string(RichTextRed(c)) + ", " + std::to_string(RichTextGreen(c)) + ", " +
                      std::to_string(RichTextBlue(c)) + ")";
          } else {
            pixels += std::to_string(bm.GetIndex(x, y));
          }
        }
      EXPECT_EQ(out, expected + pixels + "\n");
    }
  }
}

TEST(ClutBitmap, SaveToAMissingFolderFails) {
  CClutBitmap bm;
  ASSERT_TRUE(bm.Create(2, 2));
  EXPECT_EQ(bm.SaveAsBmp("/nonexistent-folder/x.bmp"), 9101);
  CClutBitmap empty;
  EXPECT_NE(empty.SaveAsBmp(videotest::OutputDir() + "/empty.bmp"), 0);
}

TEST(ClutBitmap, LoadRefusesCutAndHostileBmps) {
  CClutBitmap bm;
  ASSERT_TRUE(bm.Create(4, 4));
  CByteSink sink;
  bm.WriteBmp(sink);
  const std::string good = sink.Bytes();
  CClutBitmap back;
  EXPECT_TRUE(back.LoadFromBmpBytes(good));
  // The whole file is 54 + 4 * 12 = 102 bytes, so a single missing byte is enough for a refusal.
  EXPECT_FALSE(back.LoadFromBmpBytes(good.substr(0, good.size() - 1)));  // rows cut short
  // A failed load clears the 4 x 4 bitmap that the previous call had loaded, unlike a failed
  // Create.
  EXPECT_EQ(back.Width(), 0);
  std::string huge = good;
  huge[18] = '\xFF';
  huge[19] = '\xFF';
  huge[20] = '\xFF';
  // Bytes 18 to 21 hold the width, lowest byte first. At 24 bits a pixel, a row size worked out in
  // 32 bits would overflow.
  huge[21] = '\x7F';  // width 2^31 - 1
  EXPECT_FALSE(back.LoadFromBmpBytes(huge));
  std::string rle = good;
  rle[30] = 1;  // compressed
  EXPECT_FALSE(back.LoadFromBmpBytes(rle));
  // The signature is right, but the headers behind it are absent.
  EXPECT_FALSE(back.LoadFromBmpBytes("BM"));
  EXPECT_FALSE(back.LoadFromFile("/nonexistent-folder/x.bmp"));
}

TEST(ClutBitmap, ArchiveRoundTripKeepsEveryStoredByte) {
  for (int32_t bits : {4, 8, 24}) {
    CClutBitmap bm;
    ASSERT_TRUE(bm.Create(5, 3, bits));
    // The multiplier is odd, so values repeat only after 256 bytes. The largest buffer here has
    // 48, so each byte is distinct and a swapped or dropped one shows up.
    for (size_t i = 0; i < bm.ImageSize(); ++i) bm.Bits()[i] = static_cast<uint8_t>(i * 37 + 1);  // padding too
    CByteSink sink;
    {
      CArchive ar(sink);
      ASSERT_TRUE(bm.Serialize(ar));
    }
    // Four 32-bit values come first: width, height, depth and stride. At 24 bits the total is 16 +
    // 3 * 16 = 64 bytes.
    EXPECT_EQ(sink.Size(), 16 + bm.ImageSize());
    CByteSource src(sink.Bytes());
    CArchive in(src);
    CClutBitmap back;
    ASSERT_TRUE(back.Serialize(in));
    EXPECT_EQ(back.Width(), 5);
    EXPECT_EQ(back.Height(), 3);
    EXPECT_EQ(back.BitCount(), bits);
    EXPECT_EQ(back.Stride(), bm.Stride());
    EXPECT_EQ(0, std::memcmp(back.Bits(), bm.Bits(), bm.ImageSize()));
    // Loading must consume exactly what saving wrote, or whatever follows in the same archive
    // would be read from the wrong place.
    EXPECT_TRUE(src.AtEnd());
  }
}

TEST(ClutBitmap, ArchiveLoadRefusesBadHeaders) {
  // Writes the same layout as Serialize, but lets the header disagree with itself or with the
  // number of pixel bytes.
  auto archiveOf = [](int32_t w, int32_t h, int32_t bits, int32_t stride, size_t pixelBytes) {
    CByteSink sink;
    CArchive ar(sink);
    ar.WriteLong(w);
    ar.WriteLong(h);
    ar.WriteLong(bits);
    ar.WriteLong(stride);
    ar.WriteBytes(std::string(pixelBytes, '\x55').data(), pixelBytes);
    return sink.Bytes();
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The valid form would be 5, 3, 24, 16 with 48 bytes. The stride cases carry pixel bytes that
  // match their own stride, so the stride alone is wrong. The huge case would need 300000 * 100000
  // bytes, more than 32 bits can count, and the cut header ends inside the height.
  const Case cases[] = {
      {"depth 16", archiveOf(5, 3, 16, 12, 36)},
      {"stride smaller than computed", archiveOf(5, 3, 24, 8, 24)},
      {"stride larger than computed", archiveOf(5, 3, 24, 32, 96)},
      {"rows cut short", archiveOf(5, 3, 24, 16, 47)},
      {"zero width", archiveOf(0, 3, 24, 0, 0)},
      {"negative height", archiveOf(5, -3, 24, 16, 0)},
      {"huge", archiveOf(100000, 100000, 24, 300000, 0)},
      {"header cut", archiveOf(5, 3, 24, 16, 48).substr(0, 7)},
  };
  for (const Case& c : cases) {
    CByteSource src(c.bytes);
    CArchive in(src);
    CClutBitmap back;
    // Starting with a real bitmap makes the later IsEmpty check prove that the failed load cleared
    // it.
    ASSERT_TRUE(back.Create(2, 2));
    EXPECT_FALSE(back.Serialize(in)) << c.what;
    // The archive is marked as failed even when its bytes were all present, as with depth 16, so a
    // caller that checks it later still sees the error.
    EXPECT_TRUE(in.Failed()) << c.what;
    EXPECT_TRUE(back.IsEmpty()) << c.what;
  }
}

TEST(AlphaMatrix, FillSetAndCopy) {
  CAlphaMatrix m;
  EXPECT_FALSE(m.Fill(77));
  EXPECT_EQ(m.FillValue(), 77);  // recorded even when empty
  EXPECT_EQ(m.GetAt(0, 0), 0);
  EXPECT_FALSE(m.SetAt(0, 0, 1));
  EXPECT_FALSE(m.Allocate(0, 4));
  ASSERT_TRUE(m.Allocate(3, 2));
  // New cells start at 0, not at the 77 recorded earlier.
  EXPECT_EQ(m.GetAt(2, 1), 0);
  EXPECT_TRUE(m.Fill(9));
  EXPECT_EQ(m.GetAt(2, 1), 9);
  // Unchecked, index 0 * 3 + 3 would fall on cell (0, 1) of the next row.
  EXPECT_FALSE(m.SetAt(3, 0, 1));   // x equal to the width
  EXPECT_FALSE(m.SetAt(0, -1, 1));  // negative y
  EXPECT_TRUE(m.SetAt(2, 1, 200));
  EXPECT_EQ(m.Data()[1 * 3 + 2], 200);  // row-major, row 0 at the top

  CAlphaMatrix src;
  ASSERT_TRUE(src.Allocate(2, 2));
  src.SetAt(0, 0, 1);
  src.SetAt(1, 0, 2);
  src.SetAt(0, 1, 3);
  src.SetAt(1, 1, 4);
  // The last two arguments are the destination corner. The other three source cells would go to
  // (3, 1), (2, 2) and (3, 2); they are dropped and the copy still succeeds.
  EXPECT_TRUE(m.CopyFrom(src, 2, 2, 2, 1));  // only (2, 1) falls inside
  EXPECT_EQ(m.GetAt(2, 1), 1);
  EXPECT_EQ(m.GetAt(1, 1), 9);
  m.Free();
  EXPECT_EQ(m.Width(), 0);
  EXPECT_TRUE(m.IsEmpty());
}

}  // namespace
