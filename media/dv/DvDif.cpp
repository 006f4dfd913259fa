// DV frames as a byte stream (see DvDif.h).
#include "media/dv/DvDif.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>

#include "platform/ByteIO.h"

namespace dv {

// Finds DV frames in a byte stream by their block headers and reads or changes the packs inside
// them. TopUp fills a ring from the input, Next searches it and moves the read position to a
// frame, and Consume passes bytes on, to the copy if there is one. Allocate must come before Next,
// and pack access belongs between a Next that returned Frame and ConsumeFrame.
bool DecodeTimecodePack(const uint8_t pack[5], DvTimecode& out) {
  if (pack[0] != kPackTimecode) return false;
  for (int i = 1; i <= 4; ++i)
    if (pack[i] == 0xFF) return false;
  DvTimecode t;
  // BCD digits share their bytes with flag bits: 0x69 gives 9 + 10 * 2 = 29 frames, and its bit
  // 0x40 sets drop-frame.
  t.nFrames = (pack[1] & 0x0F) + 10u * ((pack[1] >> 4) & 0x03);
  t.bDropFrame = (pack[1] & 0x40) != 0;
  t.nSeconds = (pack[2] & 0x0F) + 10u * ((pack[2] >> 4) & 0x07);
  t.nMinutes = (pack[3] & 0x0F) + 10u * ((pack[3] >> 4) & 0x07);
  t.nHours = (pack[4] & 0x0F) + 10u * ((pack[4] >> 4) & 0x03);
  if (t.nHours > 23 || t.nMinutes > 59 || t.nSeconds > 59 || t.nFrames > 29) return false;
  out = t;
  return true;
}

bool DecodeCaptionPack(const uint8_t pack[5], uint8_t field1[2], uint8_t field2[2]) {
  if (pack[0] != kPackCaption) return false;
  auto blank = [](uint8_t b) { return b == 0x00 || b == 0xFF; };
  // Both fields stay untouched here, so FrameCaptionPairs keeps the pairs of an earlier pack.
  if (blank(pack[1]) && blank(pack[2]) && blank(pack[3]) && blank(pack[4])) return false;
  auto pair = [&](uint8_t a, uint8_t b, uint8_t out[2]) {
    // Judged with parity still on: 0x80, 0x80 counts as data though it comes out as 0, 0. One data
    // byte keeps both: 0x94, 0xFF gives 0x14, 0x7F.
    const bool bData = !blank(a) || !blank(b);
    out[0] = bData ? static_cast<uint8_t>(a & 0x7F) : 0;
    out[1] = bData ? static_cast<uint8_t>(b & 0x7F) : 0;
  };
  pair(pack[1], pack[2], field1);
  pair(pack[3], pack[4], field2);
  return true;
}

CDvFileInput::~CDvFileInput() {
  if (m_pFile) std::fclose(m_pFile);
}

bool CDvFileInput::Open(const std::string& strPath) {
  m_pFile = std::fopen(strPath.c_str(), "rb");
  if (!m_pFile) return false;
  struct stat st {};
  if (fstat(fileno(m_pFile), &st) == 0 && S_ISREG(st.st_mode)) m_nSize = static_cast<uint64_t>(st.st_size);
  return true;
}

size_t CDvFileInput::Read(uint8_t* pOut, size_t n) {
  size_t got = 0;
  while (got < n) {
    const size_t r = std::fread(pOut + got, 1, n - got, m_pFile);
    if (r == 0) break;
    got += r;
  }
  return got;
}

size_t CDvMemoryInput::Read(uint8_t* pOut, size_t n) {
  const size_t take = std::min(n, m_nSize - m_nPos);
  std::copy_n(m_p + m_nPos, take, pOut);
  m_nPos += take;
  return take;
}

CDvFrameWalker::CDvFrameWalker(IDvInput& input, CByteSink* pCopy) : m_input(input), m_pCopy(pCopy) {}
CDvFrameWalker::~CDvFrameWalker() = default;

bool CDvFrameWalker::Allocate() {
  m_pRing.reset(new (std::nothrow) uint8_t[kRingSize]);
  m_nRead = m_nWrite = m_nCount = 0;
  return m_pRing != nullptr;
}

void CDvFrameWalker::TopUp() {
  while (m_nCount < kRingSize) {
    // A read must not run past the array's end: with 100000 bytes held and the write position at
    // 500000, it asks for 24288, wraps to 0, then asks for the other 400000.
    const size_t ask = std::min(kRingSize - m_nCount, kRingSize - m_nWrite);
    const size_t got = m_input.Read(m_pRing.get() + m_nWrite, ask);
    m_nWrite = (m_nWrite + got) & (kRingSize - 1);
    m_nCount += got;
    m_nTotalRead += got;
    if (got < ask) break;
  }
}

void CDvFrameWalker::Consume(size_t n) {
  n = std::min(n, m_nCount);
  if (m_pCopy) {
    const size_t first = std::min(n, kRingSize - m_nRead);
    m_pCopy->Write(m_pRing.get() + m_nRead, first);
    if (n > first) m_pCopy->Write(m_pRing.get(), n - first);
  }
  m_nRead = (m_nRead + n) & (kRingSize - 1);
  m_nCount -= n;
  m_nPassed += n;
}

bool CDvFrameWalker::IsSignature(size_t i) const {
  if ((At(i) >> 4) != 0x1 || (At(i + 1) & 0x0F) != 7) return false;
  static constexpr uint8_t kSections[7] = {0x3, 0x3, 0x5, 0x5, 0x5, 0x7, 0x9};
  for (size_t b = 0; b < 7; ++b) {
    const size_t at = i + (b + 1) * kBlockSize;
    if ((At(at) >> 4) != kSections[b] || (At(at + 1) & 0x0F) != 7) return false;
  }
  return true;
}

DvStep CDvFrameWalker::Next() {
  TopUp();
  if (m_nCount == 0) return DvStep::End;
  // A whole sequence must follow each position tried, which keeps IsSignature inside the bytes
  // held.
  const size_t window = m_nCount > kSequenceSize ? m_nCount - kSequenceSize : 0;
  for (size_t i = 0; i < window; ++i) {
    if (!IsSignature(i)) continue;
    Consume(i);
    // Read only after Consume(i) has put the header at offset 0. The top bit of byte 3 selects
    // 144000 bytes over 120000.
    if (m_nFrameSize == 0) m_nFrameSize = (At(3) & 0x80) ? kFrameSize625 : kFrameSize525;
    // The bytes passed before the frame made room: the frame may still be coming.
    if (m_nCount < m_nFrameSize) TopUp();
    return m_nCount < m_nFrameSize ? DvStep::CutFrame : DvStep::Frame;
  }
  // With a full ring 512288 positions have been tested, so passing 262144 bytes loses no frame
  // start.
  Consume(std::min(kSkipSize, m_nCount));
  return DvStep::Skipped;
}

void CDvFrameWalker::CopyOut(size_t nAt, uint8_t* pOut, size_t n) {
  for (size_t i = 0; i < n; ++i) pOut[i] = Byte(nAt + i);
}

void CDvFrameWalker::CopyIn(size_t nAt, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) Byte(nAt + i) = p[i];
}

bool FrameTimecode(CDvFrameWalker& walker, DvTimecode& out) {
  uint8_t pack[5];
  for (size_t at : kTimecodePackAt) {
    walker.CopyOut(at, pack, 5);
    if (DecodeTimecodePack(pack, out)) return true;
  }
  return false;
}

bool FrameCaptionPairs(CDvFrameWalker& walker, uint8_t field1[2], uint8_t field2[2]) {
  uint8_t pack[5];
  for (int k = 0; k < walker.Sequences(); ++k) {
    for (int block = 0; block < 3; ++block) {
      bool bFound = false;
      // All 15 packs are read without a break, so a later counting pack overwrites an earlier one.
      for (int j = 0; j < kPacksPerVauxBlock; ++j) {
        walker.CopyOut(static_cast<size_t>(k) * kSequenceSize + VauxPackOffset(block * kPacksPerVauxBlock + j),
                       pack, 5);
        if (DecodeCaptionPack(pack, field1, field2)) bFound = true;
      }
      if (bFound) return true;
    }
  }
  return false;
}

// Keeps progress values within an int: 3000000000 bytes give 2, so the bar runs to 1500000000.
uint64_t ProgressDivisor(uint64_t nSize) {
  uint64_t d = 1;
  while (nSize / d > 2147483646u) d <<= 1;
  return d;
}

}  // namespace dv
