/*
 * Turns a rectangle of a rendered page into TIFF, UYC and BMP bytes, and hands PNG output to
 * CPngFile. The TIFF, UYC and BMP encoders check the rectangle before they write a byte and build
 * the whole image in a CByteSink; a path function then calls SaveBytes only if the encoder
 * succeeded. TIFF and BMP reduce each pixel to a key-colour index through KeyColors::IndexOf. UYC
 * instead converts pixel pairs to luma, chroma and coverage words and run-length codes them row by
 * row. Words and double words go out low byte first in all three.
 */
#include "video/export/SubtitleImageWriters.h"

#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"
#include "video/render/CPngFile.h"

#include <algorithm>
#include <vector>

namespace subimage {

namespace {

void Put16(CByteSink& sink, uint16_t v) {
  sink.WriteByte(static_cast<uint8_t>(v & 0xFF));
  sink.WriteByte(static_cast<uint8_t>(v >> 8));
}
void Put32(CByteSink& sink, uint32_t v) {
  Put16(sink, static_cast<uint16_t>(v & 0xFFFF));
  Put16(sink, static_cast<uint16_t>(v >> 16));
}
// A directory entry takes 2 + 2 + 4 + 4 = 12 bytes. Data that does not fit in the four value bytes
// is stored elsewhere and value is its file offset, as for the colour map.
void TiffEntry(CByteSink& sink, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  Put16(sink, tag);
  Put16(sink, type);
  Put32(sink, count);
  // A SHORT value sits in the low half of the value field (little-endian: its first two bytes).
  Put32(sink, value);
}

// The rectangle lies inside the page and holds at least one pixel.
bool Inside(const CClutBitmap& page, const RenderRect& rc) {
  return !rc.IsEmpty() && rc.left >= 0 && rc.top >= 0 && rc.right <= page.Width() && rc.bottom <= page.Height();
}

// COLORREF keeps red in its low byte, hence the shifts. The result lies on the video range that
// starts at 16 for black and spans 219 steps; the cast cuts off the fraction.
uint8_t Luma(COLORREF c) {
  const float r = (c & 0xFF) / 255.0f, g = ((c >> 8) & 0xFF) / 255.0f, b = ((c >> 16) & 0xFF) / 255.0f;
  return static_cast<uint8_t>(static_cast<int>((0.587f * g + 0.299f * r + 0.114f * b) * 219 + 16));
}

}  // namespace

bool SaveBytes(const std::string& path, const CByteSink& sink) {
  return CAtomicFile::SaveWholeFile(path, sink.Bytes());
}

bool EncodeTiff(CByteSink& sink, const CClutBitmap& page, const RenderRect& rc, const KeyColors& keys,
                bool& bForeground) {
  // Cleared before the check, so a refused rectangle also reports no foreground.
  bForeground = false;
  if (!Inside(page, rc)) return false;
  const uint32_t w = static_cast<uint32_t>(rc.Width()), h = static_cast<uint32_t>(rc.Height());
  // II announces little-endian order, which the Put helpers keep. The directory follows the 8
  // header bytes directly, hence offset 8.
  sink.Write("II", 2);
  Put16(sink, 42);
  Put32(sink, 8);
  // The entry count fixes the offsets below: 8 header bytes + 2 for the count + 10 * 12 for the
  // entries + 4 for the next-directory offset = 134, where the colour map starts. Adding or
  // removing an entry shifts both 134 and 1670, and TIFF wants the tags in ascending order.
  Put16(sink, 10);
  TiffEntry(sink, 256, 4, 1, w);
  TiffEntry(sink, 257, 4, 1, h);
  TiffEntry(sink, 258, 3, 1, 8);
  TiffEntry(sink, 259, 3, 1, 1);
  TiffEntry(sink, 262, 3, 1, 3);
  // The pixels start behind the colour map: 134 + 768 * 2 = 1670.
  TiffEntry(sink, 273, 4, 1, 1670);
  TiffEntry(sink, 278, 4, 1, h);
  TiffEntry(sink, 279, 4, 1, w * h);
  TiffEntry(sink, 284, 3, 1, 1);
  TiffEntry(sink, 320, 3, 768, 134);
  // A next-directory offset of 0 ends the list: the file holds one image.
  Put32(sink, 0);
  // TIFF stores the map as 256 reds, then 256 greens, then 256 blues, so the outer loop walks the
  // colour channels. Entries are 16 bits wide; multiplying by 257 repeats the byte, so 0x80
  // becomes 0x8080 and 0xFF becomes 0xFFFF.
  for (int shift = 0; shift <= 16; shift += 8)
    for (int i = 0; i < 256; ++i) Put16(sink, i < 4 ? static_cast<uint16_t>(((keys.colours[i] >> shift) & 0xFF) * 257) : 0);
  std::vector<uint8_t> row(w);
  for (int32_t y = rc.top; y < rc.bottom; ++y) {
    for (int32_t x = rc.left; x < rc.right; ++x) {
      const uint8_t index = keys.IndexOf(page.GetPixel(x, y));
      // A pixel that equals no key colour also gets index 0 and does not count as foreground.
      bForeground |= index != 0;
      row[static_cast<size_t>(x - rc.left)] = index;
    }
    sink.Write(row.data(), row.size());
  }
  return true;
}

// The notice does not change the result: an image without foreground is saved first and the
// function still returns true. A null pReporter just drops the notice.
bool WriteTiffImage(const std::string& path, const CClutBitmap& page, const RenderRect& rc, const KeyColors& keys,
                    IReporter* pReporter) {
  CByteSink sink;
  bool bForeground = false;
  if (!EncodeTiff(sink, page, rc, keys, bForeground) || !SaveBytes(path, sink)) return false;
  if (!bForeground && pReporter) {
    const std::string text =
        "The generated TIFF file contains no foreground color.\nCheck the subtitle text and/or the "
        "background/foreground colors. Some background/foreground combinations do not generate correctly in this "
        "version\n\n" + path;
    // Batch mode shows nothing: the notice goes to the log there.
    if (pReporter->IsBatchMode())
      pReporter->Log(text);
    else
      pReporter->Message(text, ReportIcon::Error);
  }
  return true;
}

// The left pixel goes into the low byte of the luma and coverage words. The pair shares one chroma
// word, with Cb in the low byte and Cr in the high byte.
void ConvertUycPixelPair(COLORREF left, COLORREF right, uint8_t leftCoverage, uint8_t rightCoverage, uint16_t& luma,
                         uint16_t& chroma, uint16_t& coverage) {
  luma = static_cast<uint16_t>(Luma(left) | Luma(right) << 8);
  float r, g, b;
  const auto part = [](COLORREF c, int shift) { return ((c >> shift) & 0xFF) / 255.0f; };
  // When just one pixel of the pair is covered, its colour alone gives the chroma, so the
  // uncovered neighbour does not tint the edge of the text. Otherwise both pixels are averaged.
  if ((leftCoverage != 0) != (rightCoverage != 0)) {
    const COLORREF c = leftCoverage != 0 ? left : right;
    r = part(c, 0), g = part(c, 8), b = part(c, 16);
  } else {
    r = (part(left, 0) + part(right, 0)) / 2;
    g = (part(left, 8) + part(right, 8)) / 2;
    b = (part(left, 16) + part(right, 16)) / 2;
  }
  // Chroma is centred on 128 and reaches 112 to either side: pure red gives Cr = 0.5 * 2 * 112 +
  // 128 = 240.
  const int cr = static_cast<int>((0.5f * r - 0.419f * g - 0.081f * b) * 2 * 112 + 128);
  const int cb = static_cast<int>((0.5f * b - 0.169f * r - 0.331f * g) * 2 * 112 + 128);
  chroma = static_cast<uint16_t>((cb & 0xFF) | (cr & 0xFF) << 8);
  coverage = static_cast<uint16_t>(leftCoverage | rightCoverage << 8);
}

// Single words and pairs are written as they are, since a coded run costs three words. The words 5
// 5 5 7 become 0x0FF1 3 5 7. From EncodeUyc a row has at most 1920 / 2 = 960 words, so the count
// fits 16 bits and cannot equal the escape (4081), which would read as a doubled escape.
void WriteUycPlaneRow(CByteSink& sink, const uint16_t* words, size_t count) {
  size_t i = 0;
  while (i < count) {
    const uint16_t value = words[i];
    size_t run = 1;
    while (i + run < count && words[i + run] == value) ++run;
    if (run == 1) {
      Put16(sink, value);
      // A lone escape word is doubled to tell it from the start of a run.
      if (value == kUycEscape) Put16(sink, value);
    } else if (run == 2 && value != kUycEscape) {
      Put16(sink, value);
      Put16(sink, value);
    } else {
      // Two escape words in a row also come here, because written plainly they would look like one
      // doubled escape.
      Put16(sink, kUycEscape);
      Put16(sink, static_cast<uint16_t>(run));
      Put16(sink, value);
    }
    i += run;
  }
}

bool EncodeUyc(CByteSink& sink, const CClutBitmap& page, const CAlphaMatrix& coverage, const RenderRect& rcIn) {
  RenderRect rc = rcIn;
  // The planes hold pixel pairs, so an odd width loses its rightmost column. A width of 1 becomes
  // 0 and is then refused as empty.
  if ((rc.right - rc.left) % 2 != 0) --rc.right;
  if (!Inside(page, rc) || rc.Width() > kUycMaxWidth) return false;
  const size_t words = static_cast<size_t>(rc.Width() / 2);
  // The header is 32 bytes long: 4 for the tag, four words, and ten zero words.
  sink.Write("UYC ", 4);
  Put16(sink, 0x0100);
  Put16(sink, static_cast<uint16_t>(rc.Width()));
  Put16(sink, static_cast<uint16_t>(rc.Height()));
  Put16(sink, 1);
  for (int i = 0; i < 10; ++i) Put16(sink, 0);
  std::vector<uint16_t> luma(words), chroma(words), cover(words);
  for (int32_t y = rc.top; y < rc.bottom; ++y) {
    for (size_t k = 0; k < words; ++k) {
      const int32_t x = rc.left + static_cast<int32_t>(2 * k);
      ConvertUycPixelPair(page.GetPixel(x, y), page.GetPixel(x + 1, y), coverage.GetAt(x, y), coverage.GetAt(x + 1, y),
                          luma[k], chroma[k], cover[k]);
    }
    // The planes are interleaved by row: coverage, luma, chroma. Each call starts a new run, so no
    // run crosses a plane or row, and nothing marks the end of a row: a reader has to count
    // decoded words up to half the width.
    WriteUycPlaneRow(sink, cover.data(), words);
    WriteUycPlaneRow(sink, luma.data(), words);
    WriteUycPlaneRow(sink, chroma.data(), words);
  }
  return true;
}

bool WriteUycImage(const std::string& path, const CClutBitmap& page, const CAlphaMatrix& coverage,
                   const RenderRect& rc) {
  CByteSink sink;
  return EncodeUyc(sink, page, coverage, rc) && SaveBytes(path, sink);
}

// The rectangle goes to CPngFile as it stands, and its result code is reduced to success or
// failure. Coverage is used for id 107 alone, and id 64 needs only the background key colour.
bool WritePngImage(const std::string& path, const CClutBitmap& page, const CAlphaMatrix& coverage,
                   const RenderRect& rc, int nExportId, const KeyColors& keys, IReporter* pReporter) {
  CPngFile png(pReporter);
  int result;
  if (nExportId == 64)
    result = png.WriteKeyed(path, page, rc, keys.colours[0]);
  else if (nExportId == 107)
    result = png.WriteMasked(path, page, coverage, rc);
  else
    result = png.WritePaletted(path, page, rc, keys.colours[0], keys.colours[1], keys.colours[2], keys.colours[3]);
  return result == CPngFile::kPngOk;
}

}  // namespace subimage

namespace subimage {

bool EncodeKeyBmp(CByteSink& sink, const CClutBitmap& page, const RenderRect& rc, const KeyColors& keys) {
  if (rc.IsEmpty() || rc.left < 0 || rc.top < 0 || rc.right > page.Width() || rc.bottom > page.Height()) return false;
  const int32_t w = rc.Width(), h = rc.Height();
  const uint32_t stride = static_cast<uint32_t>(CClutBitmap::ComputeStride(w, 8));
  const uint32_t image = stride * static_cast<uint32_t>(h);
  const auto put16 = [&](uint16_t v) { sink.WriteByte(v & 0xFF), sink.WriteByte(v >> 8); };
  const auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
  sink.Write("BM", 2);
  // The pixel offset 1078 is 14 bytes of file header + 40 of info header + 256 * 4 of colour
  // table.
  put32(1078 + image);
  put32(0);
  put32(1078);
  put32(40);
  put32(static_cast<uint32_t>(w));
  // A positive height declares the rows bottom-up, so the row loop below must run from the last
  // row to the first.
  put32(static_cast<uint32_t>(h));
  put16(1);
  put16(8);
  put32(0);
  put32(image);
  put32(2835);
  put32(2835);
  put32(256);
  put32(0);
  // BMP table entries are blue, green, red and a reserved zero, the reverse of COLORREF's byte
  // order.
  for (int i = 0; i < 256; ++i) {
    const COLORREF c = i < 4 ? keys.colours[i] : 0;
    sink.WriteByte(static_cast<uint8_t>((c >> 16) & 0xFF));
    sink.WriteByte(static_cast<uint8_t>((c >> 8) & 0xFF));
    sink.WriteByte(static_cast<uint8_t>(c & 0xFF));
    sink.WriteByte(0);
  }
  // The buffer is a full stride long while the loop fills only the first w bytes, so the padding
  // at the end of each row stays 0.
  std::vector<uint8_t> row(stride, 0);
  for (int32_t y = rc.bottom - 1; y >= rc.top; --y) {  // bottom row first
    for (int32_t x = 0; x < w; ++x) row[static_cast<size_t>(x)] = keys.IndexOf(page.GetPixel(rc.left + x, y));
    sink.Write(row.data(), row.size());
  }
  return true;
}

bool WriteKeyBmp(const std::string& path, const CClutBitmap& page, const RenderRect& rc, const KeyColors& keys) {
  CByteSink sink;
  return EncodeKeyBmp(sink, page, rc, keys) && SaveBytes(path, sink);
}

}  // namespace subimage
