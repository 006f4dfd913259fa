// The caption bitmap and its coverage matrix, the two value classes every rendered caption travels in.
//
// CClutBitmap is a device-independent bitmap in the BMP layout: rows stored bottom-up and padded to a
// multiple of 4 bytes; 24-bit pixels blue, green, red; 8-bit pixels single palette indexes; 4-bit pixels two
// indexes a byte, the left one in the high nibble. The renderer paints into it pixel by pixel, the previews
// show it, and the image exports write it as BMP or read its pixels. Pixel writes outside the bitmap are
// dropped.
//
// CAlphaMatrix holds the coverage (0 transparent .. 255 opaque) of each caption pixel, row 0 at the top.
#pragma once

#include "document/RichTextFormat.h"  // COLORREF

#include <cstdint>
#include <string>
#include <vector>

class CArchive;
class CByteSink;

class CClutBitmap {
public:
  CClutBitmap() = default;
  ~CClutBitmap() { Destroy(); }
  CClutBitmap(const CClutBitmap&) = delete;
  CClutBitmap& operator=(const CClutBitmap&) = delete;

  // Largest width and height a bitmap may have (a UHD raster is 3840 x 2160).
  static constexpr int32_t kMaxSide = 16384;

  // Replaces the pixels with a zeroed bitmap of that size and depth (4, 8 or 24 bits). FALSE, leaving the
  // old bitmap as it was, when the width or height is below 1, larger than kMaxSide, or the depth is not
  // one of those.
  bool Create(int32_t width, int32_t height, int32_t bitsPerPixel = 24);
  // Frees the pixels; width and height 0. Safe on an empty bitmap.
  void Destroy();

  bool IsEmpty() const { return m_bits.empty(); }
  int32_t Width() const { return m_nWidth; }
  int32_t Height() const { return m_nHeight; }
  int32_t BitCount() const { return m_nBitCount; }
  int32_t Stride() const { return m_nStride; }
  // The stored rows, bottom row first.
  const uint8_t* Bits() const { return m_bits.data(); }
  uint8_t* Bits() { return m_bits.data(); }
  size_t ImageSize() const { return m_bits.size(); }
  // The stored row that holds picture row y (y from the top).
  const uint8_t* Row(int32_t y) const { return m_bits.data() + static_cast<size_t>(m_nHeight - 1 - y) * m_nStride; }
  uint8_t* Row(int32_t y) { return m_bits.data() + static_cast<size_t>(m_nHeight - 1 - y) * m_nStride; }

  // Bytes per stored row for a width and depth: 4 bits width/2 rounded up, 8 bits the width, else 3 bytes
  // a pixel; rounded up to a multiple of 4.
  static int32_t ComputeStride(int32_t width, int32_t bitsPerPixel);

  // 24 bits: the colour at (x, y), y from the top, red in the low byte; other depths and points outside
  // the bitmap give 0.
  COLORREF GetPixel(int32_t x, int32_t y) const;
  // 24 bits: sets the colour; 8 and 4 bits: sets the palette index (the low bits of the value). Points
  // outside the bitmap are ignored.
  void SetPixel(int32_t x, int32_t y, COLORREF colour);
  // The palette index at (x, y) of an 8- or 4-bit bitmap; 0 for 24 bits or outside.
  uint8_t GetIndex(int32_t x, int32_t y) const;
  // Fills [left, right) x [top, bottom), clipped to the bitmap, as SetPixel would.
  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, COLORREF colour);

  // The bitmap as a BMP file: a 14-byte file header, the 40-byte information header, for 4 and 8 bits a
  // grey-ramp colour table of 16 or 256 entries, then the stored rows.
  void WriteBmp(CByteSink& sink) const;
  // Saves WriteBmp's bytes at the path; 0, or 9101 when the file cannot be created and 9102 when it cannot
  // be written (an empty bitmap writes nothing and gives 9103).
  int SaveAsBmp(const std::string& path) const;
  // Loads an uncompressed BMP file (1, 4, 8, 24 or 32 bits, either row order) as a 24-bit bitmap. FALSE,
  // with the bitmap emptied, when the file cannot be read or is not such a file.
  bool LoadFromFile(const std::string& path);
  bool LoadFromBmpBytes(const std::string& bytes);

  // Archive form: width, height, bit count, stride (int32 each), then height x stride bytes of stored rows.
  // Loading checks the depth, the size limits and that the stride is the computed one and that the rows are
  // there; otherwise the archive is marked failed and FALSE returned with the bitmap emptied.
  bool Serialize(CArchive& ar);

private:
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  int32_t m_nBitCount = 24;
  int32_t m_nStride = 0;
  std::vector<uint8_t> m_bits;
};

class CAlphaMatrix {
public:
  CAlphaMatrix() = default;
  CAlphaMatrix(const CAlphaMatrix&) = delete;
  CAlphaMatrix& operator=(const CAlphaMatrix&) = delete;

  // Replaces the storage with width x height zero bytes; FALSE (and empty) when a side is below 1 or above
  // CClutBitmap::kMaxSide.
  bool Allocate(int32_t width, int32_t height);
  void Free();
  // Records the value as the fill value (also on an empty matrix) and sets every byte to it; FALSE when
  // the matrix is empty.
  bool Fill(uint8_t value);
  // The byte at (x, y); 0 when empty or outside.
  uint8_t GetAt(int32_t x, int32_t y) const;
  // Stores the byte; FALSE (nothing stored) when empty or outside.
  bool SetAt(int32_t x, int32_t y, uint8_t value);
  // Copies the source's top-left width x height cells to (targetX, targetY); cells outside are skipped.
  bool CopyFrom(const CAlphaMatrix& source, int32_t width, int32_t height, int32_t targetX, int32_t targetY);

  bool IsEmpty() const { return m_cells.empty(); }
  int32_t Width() const { return m_nWidth; }
  int32_t Height() const { return m_nHeight; }
  uint8_t FillValue() const { return m_nFill; }
  const uint8_t* Data() const { return m_cells.data(); }

private:
  std::vector<uint8_t> m_cells;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  uint8_t m_nFill = 0;
};
