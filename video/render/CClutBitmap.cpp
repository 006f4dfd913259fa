/*
 * Keeps caption pixels and their coverage bytes in memory and moves the pixels to and from BMP
 * files and archives. Create sizes the store; the pixel accessors then reach it through Row, which
 * maps a row counted from the top to the bottom-up stored one. Saving and archiving write the
 * stored rows as they stand, while BMP loading converts each accepted depth to 24 bits, pixel by
 * pixel. The coverage matrix has its own storage and size and needs no row flip.
 */
#include "video/render/CClutBitmap.h"

#include "platform/ByteIO.h"
#include "platform/CArchive.h"
#include "platform/CAtomicFile.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kErrBmpCreate = 9101;
constexpr int kErrBmpWrite = 9102;
constexpr int kErrBmpAccess = 9103;

void PutLE(CByteSink& sink, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) sink.WriteByte(static_cast<uint8_t>(v >> (8 * i)));
}

// The caller must have checked that the bytes lie within the string. The cast to uint8_t comes
// first because a plain char may be signed, and 0xFF would then set all the higher bits.
uint32_t GetLE(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}

bool ValidDepth(int32_t bits) { return bits == 4 || bits == 8 || bits == 24; }

}  // namespace

// Adding 3 and clearing the two low bits rounds up to a multiple of 4: 5 pixels at 4 bits take 3
// bytes and give 4, at 24 bits they take 15 and give 16.
int32_t CClutBitmap::ComputeStride(int32_t width, int32_t bitsPerPixel) {
  int64_t bytes;
  if (bitsPerPixel == 4)
    bytes = (static_cast<int64_t>(width) + 1) / 2;
  else if (bitsPerPixel == 8)
    bytes = width;
  else
    bytes = static_cast<int64_t>(width) * 3;
  return static_cast<int32_t>((bytes + 3) & ~int64_t{3});
}

// The arguments are checked before Destroy, so a refused call keeps the old pixels. The side limit
// also keeps the byte count within 32 bits: 16384 x 16384 at 24 bits is 805306368.
bool CClutBitmap::Create(int32_t width, int32_t height, int32_t bitsPerPixel) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || !ValidDepth(bitsPerPixel)) return false;
  Destroy();
  m_nWidth = width;
  m_nHeight = height;
  m_nBitCount = bitsPerPixel;
  m_nStride = ComputeStride(width, bitsPerPixel);
  m_bits.assign(static_cast<size_t>(m_nStride) * height, 0);
  return true;
}

// The zero sizes make the accessors' bounds checks reject every point; the bit count stays as it
// was.
void CClutBitmap::Destroy() {
  m_bits.clear();
  m_bits.shrink_to_fit();
  m_nWidth = m_nHeight = 0;
  m_nStride = 0;
}

COLORREF CClutBitmap::GetPixel(int32_t x, int32_t y) const {
  if (m_nBitCount != 24 || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return 0;
  const uint8_t* p = Row(y) + 3 * x;
  return RichTextRgb(p[2], p[1], p[0]);
}

uint8_t CClutBitmap::GetIndex(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return 0;
  if (m_nBitCount == 8) return Row(y)[x];
  if (m_nBitCount == 4) {
    const uint8_t b = Row(y)[x / 2];
    return (x & 1) ? (b & 0x0F) : (b >> 4);
  }
  return 0;
}

void CClutBitmap::SetPixel(int32_t x, int32_t y, COLORREF colour) {
  if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return;
  uint8_t* row = Row(y);
  if (m_nBitCount == 24) {
    uint8_t* p = row + 3 * x;
    p[0] = static_cast<uint8_t>(RichTextBlue(colour));
    p[1] = static_cast<uint8_t>(RichTextGreen(colour));
    p[2] = static_cast<uint8_t>(RichTextRed(colour));
  } else if (m_nBitCount == 8) {
    row[x] = static_cast<uint8_t>(colour);
  } else {
    uint8_t& b = row[x / 2];
    const uint8_t v = colour & 0x0F;
    // Two pixels share the byte, so the neighbour's nibble is kept: writing 7 turns 0x3A into 0x37
    // at an odd x and into 0x7A at an even x.
    b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | v) : static_cast<uint8_t>((b & 0x0F) | (v << 4));
  }
}

void CClutBitmap::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, COLORREF colour) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, m_nWidth);
  bottom = std::min(bottom, m_nHeight);
  // Also ends the call for an empty bitmap, whose zero size clips the rectangle away before Row is
  // used.
  if (left >= right || top >= bottom) return;
  if (m_nBitCount == 24) {
    const uint8_t bgr[3] = {static_cast<uint8_t>(RichTextBlue(colour)), static_cast<uint8_t>(RichTextGreen(colour)),
                            static_cast<uint8_t>(RichTextRed(colour))};
    for (int32_t y = top; y < bottom; ++y) {
      uint8_t* p = Row(y) + 3 * left;
      for (int32_t x = left; x < right; ++x, p += 3) std::memcpy(p, bgr, 3);
    }
    return;
  }
  // Palette depths go through SetPixel because a 4-bit run may start or end in the middle of a
  // byte.
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x) SetPixel(x, y, colour);
}

void CClutBitmap::WriteBmp(CByteSink& sink) const {
  const uint32_t nColours = m_nBitCount == 24 ? 0 : (1u << m_nBitCount);
  // The pixel offset written below follows from this: 54 for 24 bits, 14 + 40 + 64 = 118 for 4
  // bits, 14 + 40 + 1024 = 1078 for 8 bits.
  const uint32_t nHeader = 40 + 4 * nColours;
  const uint32_t nImage = static_cast<uint32_t>(m_bits.size());
  sink.Write("BM", 2);
  PutLE(sink, 14 + nHeader + nImage, 4);
  PutLE(sink, 0, 4);  // two reserved words
  PutLE(sink, 14 + nHeader, 4);
  PutLE(sink, 40, 4);
  PutLE(sink, static_cast<uint32_t>(m_nWidth), 4);
  PutLE(sink, static_cast<uint32_t>(m_nHeight), 4);  // positive: rows bottom-up
  PutLE(sink, 1, 2);
  PutLE(sink, static_cast<uint32_t>(m_nBitCount), 2);
  PutLE(sink, 0, 4);  // uncompressed
  PutLE(sink, nImage, 4);
  PutLE(sink, 0, 4);
  PutLE(sink, 0, 4);
  PutLE(sink, 0, 4);
  PutLE(sink, 0, 4);
  // Palette images carry only indexes the exports interpret; a grey ramp lets a viewer tell them apart.
  for (uint32_t i = 0; i < nColours; ++i) {
    // Dividing by the last index makes the ramp end at 255: steps of 17 for 16 entries, of 1 for
    // 256.
    const uint8_t g = static_cast<uint8_t>(i * 255 / (nColours - 1));
    const uint8_t quad[4] = {g, g, g, 0};
    sink.Write(quad, 4);
  }
  sink.Write(m_bits.data(), m_bits.size());
}

int CClutBitmap::SaveAsBmp(const std::string& path) const {
  if (IsEmpty()) return kErrBmpAccess;
  CByteSink sink;
  WriteBmp(sink);
  CAtomicFile file;
  if (!file.Open(path)) return kErrBmpCreate;
  if (!file.Write(sink.Bytes()) || !file.Commit()) return kErrBmpWrite;
  return 0;
}

bool CClutBitmap::LoadFromFile(const std::string& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    Destroy();
    return false;
  }
  return LoadFromBmpBytes(bytes);
}

bool CClutBitmap::LoadFromBmpBytes(const std::string& b) {
  Destroy();
  // 54 bytes cover both headers, so the fixed-offset reads below, the last being 4 bytes at 46,
  // stay inside the string.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  const uint32_t nOffset = GetLE(b, 10, 4);
  const uint32_t nInfo = GetLE(b, 14, 4);
  if (nInfo < 40 || 14 + static_cast<uint64_t>(nInfo) > b.size()) return false;
  const int32_t width = static_cast<int32_t>(GetLE(b, 18, 4));
  const int32_t rawHeight = static_cast<int32_t>(GetLE(b, 22, 4));
  const uint32_t bits = GetLE(b, 28, 2);
  const uint32_t compression = GetLE(b, 30, 4);
  if (compression != 0 || width < 1 || width > kMaxSide || rawHeight == 0 || rawHeight < -kMaxSide ||
      rawHeight > kMaxSide)
    return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  const bool bTopDown = rawHeight < 0;
  const int32_t height = bTopDown ? -rawHeight : rawHeight;
  // Colour table of the palette depths: as many entries as biClrUsed says, else 2^bits.
  std::vector<COLORREF> palette;
  if (bits <= 8) {
    uint32_t nUsed = GetLE(b, 46, 4);
    const uint32_t nMax = 1u << bits;
    if (nUsed == 0 || nUsed > nMax) nUsed = nMax;
    const uint64_t at = 14 + static_cast<uint64_t>(nInfo);
    if (at + 4ull * nUsed > b.size()) return false;
    // Sized for every index the depth can express, so a pixel naming an entry beyond the stored
    // ones reads 0 (black) instead of running past the table.
    palette.resize(nMax, 0);
    for (uint32_t i = 0; i < nUsed; ++i) {
      const size_t q = at + 4 * i;
      palette[i] = RichTextRgb(static_cast<uint8_t>(b[q + 2]), static_cast<uint8_t>(b[q + 1]), static_cast<uint8_t>(b[q]));
    }
  }
  // File rows are padded to 32 bits: 10 pixels at 1 bit take 4 bytes, 9 pixels at 4 bits take 8.
  const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
  // The offset is tested first so that the subtraction can't wrap.
  if (nOffset > b.size() || stride * height > b.size() - nOffset) return false;
  if (!Create(width, height, 24)) return false;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t stored = bTopDown ? y : height - 1 - y;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(b.data()) + nOffset + stride * stored;
    for (int32_t x = 0; x < width; ++x) {
      COLORREF c;
      if (bits == 24 || bits == 32) {
        const uint8_t* p = src + x * (bits / 8);
        c = RichTextRgb(p[2], p[1], p[0]);
      } else if (bits == 8) {
        c = palette[src[x]];
      } else if (bits == 4) {
        c = palette[(x & 1) ? (src[x / 2] & 0x0F) : (src[x / 2] >> 4)];
      } else {
        // The leftmost pixel is the top bit: x = 10 takes byte 1 shifted right by 5.
        c = palette[(src[x / 8] >> (7 - (x & 7))) & 1];
      }
      SetPixel(x, y, c);
    }
  }
  return true;
}

bool CClutBitmap::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteLong(m_nWidth);
    ar.WriteLong(m_nHeight);
    ar.WriteLong(m_nBitCount);
    ar.WriteLong(m_nStride);
    ar.WriteBytes(m_bits.data(), m_bits.size());
    return true;
  }
  int32_t width = 0, height = 0, bits = 0, stride = 0;
  ar.ReadLong(width);
  ar.ReadLong(height);
  ar.ReadLong(bits);
  ar.ReadLong(stride);
  // Emptied before the checks, so no failure below leaves old pixels behind.
  Destroy();
  if (ar.Failed()) return false;
  // The rows must be present in the archive before Create allocates, so a damaged size can't claim
  // memory for data that isn't there.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || !ValidDepth(bits) ||
      stride != ComputeStride(width, bits) || static_cast<uint64_t>(stride) * height > ar.Remaining()) {
    ar.SetFailed();
    return false;
  }
  Create(width, height, bits);
  if (!ar.ReadBytes(m_bits.data(), m_bits.size())) {
    Destroy();
    return false;
  }
  return true;
}

bool CAlphaMatrix::Allocate(int32_t width, int32_t height) {
  Free();
  if (width < 1 || height < 1 || width > CClutBitmap::kMaxSide || height > CClutBitmap::kMaxSide) return false;
  m_cells.assign(static_cast<size_t>(width) * height, 0);
  m_nWidth = width;
  m_nHeight = height;
  return true;
}

void CAlphaMatrix::Free() {
  m_cells.clear();
  m_cells.shrink_to_fit();
  m_nWidth = m_nHeight = 0;
}

// Cells made by a later Allocate start at 0, not at the recorded value, until Fill is called
// again.
bool CAlphaMatrix::Fill(uint8_t value) {
  m_nFill = value;
  if (m_cells.empty()) return false;
  std::fill(m_cells.begin(), m_cells.end(), value);
  return true;
}

uint8_t CAlphaMatrix::GetAt(int32_t x, int32_t y) const {
  if (m_cells.empty() || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return 0;
  return m_cells[static_cast<size_t>(y) * m_nWidth + x];
}

bool CAlphaMatrix::SetAt(int32_t x, int32_t y, uint8_t value) {
  if (m_cells.empty() || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return false;
  m_cells[static_cast<size_t>(y) * m_nWidth + x] = value;
  return true;
}

// Target cells outside are skipped by SetAt, but a cell beyond the source's edge reads 0 and is
// stored as 0: copying 4 columns from a source 3 wide clears the fourth target column. The result
// is TRUE even if nothing was stored.
bool CAlphaMatrix::CopyFrom(const CAlphaMatrix& source, int32_t width, int32_t height, int32_t targetX,
                            int32_t targetY) {
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) SetAt(targetX + x, targetY + y, source.GetAt(x, y));
  return true;
}
