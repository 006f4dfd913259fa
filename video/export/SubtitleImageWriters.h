// The subtitle image files of the image-based subtitle export, cut from a rendered page: the four-colour
// palette TIFF, the UYC image (coverage, luma and chroma planes, run-length coded) and the three PNG
// variants. Every writer encodes into a sink; the path forms save the bytes through a temporary file, so a
// failed write leaves no file behind.
#pragma once

#include "video/render/CClutBitmap.h"
#include "video/render/RenderedCaption.h"

#include <cstdint>
#include <string>

class CByteSink;
class IReporter;

// The four rendering colours a palette image maps to indexes 0 (background), 1 (text), 2 (border) and
// 3 (attribute).
struct KeyColors {
  COLORREF colours[4] = {0, 0, 0, 0};
  // The index of the first key colour the pixel equals; 0 when it equals none.
  uint8_t IndexOf(COLORREF pixel) const {
    for (uint8_t i = 0; i < 4; ++i)
      if (colours[i] == pixel) return i;
    return 0;
  }
};

namespace subimage {

inline constexpr uint16_t kUycEscape = 0x0FF1;
inline constexpr int32_t kUycMaxWidth = 1920;
inline constexpr size_t kTiffBlockBytes = 6000;
// "The generated TIFF file contains no foreground color. ..."
inline constexpr int kMsgTiffNoForeground = 9011;

// The palette TIFF of the rectangle (little-endian, one strip, 1670-byte head). bForeground comes back
// FALSE when every pixel is index 0. FALSE for an empty rectangle or one outside the bitmap.
bool EncodeTiff(CByteSink& sink, const CClutBitmap& page, const RenderRect& rc, const KeyColors& keys,
                bool& bForeground);
// Saves the TIFF; an image without foreground also tells the reporter notice 9011 and the file name.
bool WriteTiffImage(const std::string& path, const CClutBitmap& page, const RenderRect& rc, const KeyColors& keys,
                    IReporter* pReporter);

// One pixel pair as the UYC planes hold it.
void ConvertUycPixelPair(COLORREF left, COLORREF right, uint8_t leftCoverage, uint8_t rightCoverage, uint16_t& luma,
                         uint16_t& chroma, uint16_t& coverage);
// Run-length codes one plane row of words into the sink (escape 0x0FF1).
void WriteUycPlaneRow(CByteSink& sink, const uint16_t* words, size_t count);
// The UYC image of the rectangle (width made even, at most 1920). FALSE when it is empty, wider than
// 1920 or outside the page.
bool EncodeUyc(CByteSink& sink, const CClutBitmap& page, const CAlphaMatrix& coverage, const RenderRect& rc);
bool WriteUycImage(const std::string& path, const CClutBitmap& page, const CAlphaMatrix& coverage,
                   const RenderRect& rc);

// The PNG of the rectangle by export id: 64 RGBA with the background key colour transparent, 107 RGBA with
// the page coverage as alpha, any other the four-colour palette (index 0 transparent).
bool WritePngImage(const std::string& path, const CClutBitmap& page, const CAlphaMatrix& coverage,
                   const RenderRect& rc, int nExportId, const KeyColors& keys, IReporter* pReporter);

// Saves a whole file through a temporary file; FALSE when it could not be written.
bool SaveBytes(const std::string& path, const CByteSink& sink);

}  // namespace subimage

namespace subimage {
// The rectangle as an 8-bit BMP whose pixels are key-colour indexes and whose colour table holds the four
// key colours (entries 4 to 255 black). FALSE for an empty rectangle or one outside the page.
bool EncodeKeyBmp(CByteSink& sink, const CClutBitmap& page, const RenderRect& rc, const KeyColors& keys);
bool WriteKeyBmp(const std::string& path, const CClutBitmap& page, const RenderRect& rc, const KeyColors& keys);
}  // namespace subimage
