// DV (25 Mb/s) frames as a byte stream: the DIF block geometry, the frame signature, the subcode time-code
// packs and the VAUX closed-caption packs, and the walker that finds frames in any container (raw DV, AVI,
// QuickTime) without parsing it. The walker reads through a 512 KB ring, so files of any length are handled
// in fixed memory; an export writes every byte it passes on, frames with their caption packs changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class CByteSink;

namespace dv {

inline constexpr size_t kBlockSize = 80;
inline constexpr size_t kSequenceSize = 12000;          // 150 DIF blocks
inline constexpr size_t kFrameSize525 = 10 * kSequenceSize;
inline constexpr size_t kFrameSize625 = 12 * kSequenceSize;
inline constexpr size_t kRingSize = 524288;
inline constexpr size_t kSkipSize = 262144;             // consumed when a window holds no frame
// The pack headers of the subcode time-code packs of subcode block 0 (frame offsets).
inline constexpr size_t kTimecodePackAt[6] = {86, 94, 102, 110, 118, 126};
inline constexpr size_t kVauxBlockAt = 240;             // VAUX block 0 of a DIF sequence
inline constexpr int kPacksPerVauxBlock = 15;
// Where the export writes the caption pack: pack 44 in even DIF sequences, pack 5 in odd ones.
inline constexpr size_t kCaptionPackEven = 473;
inline constexpr size_t kCaptionPackOdd = 268;
inline constexpr uint8_t kPackTimecode = 0x13;
inline constexpr uint8_t kPackCaption = 0x65;
inline constexpr uint8_t kPackKeptByWriter = 0x66;

// The offset of VAUX pack n (0..44) in its DIF sequence.
constexpr size_t VauxPackOffset(int n) {
  return kVauxBlockAt + static_cast<size_t>(n / kPacksPerVauxBlock) * kBlockSize + 3 +
         5 * static_cast<size_t>(n % kPacksPerVauxBlock);
}
constexpr size_t CaptionPackOffset(int nSequence) { return nSequence % 2 == 0 ? kCaptionPackEven : kCaptionPackOdd; }

// A decoded subcode time code.
struct DvTimecode {
  unsigned nHours = 0, nMinutes = 0, nSeconds = 0, nFrames = 0;
  bool bDropFrame = false;
};

// A time-code pack (header and PC1-PC4) when it is one and valid: no data byte 0xFF, hours to 23, minutes and
// seconds to 59, frames to 29.
bool DecodeTimecodePack(const uint8_t pack[5], DvTimecode& out);
// The caption pairs of a VAUX pack as the importer counts them: header 0x65 with a data byte other than 0x00
// and 0xFF. A field whose two bytes are both 0x00 or 0xFF gives 0, 0; bit 7 (parity) is cleared.
bool DecodeCaptionPack(const uint8_t pack[5], uint8_t field1[2], uint8_t field2[2]);

// Where the walker reads its bytes from.
class IDvInput {
public:
  virtual ~IDvInput() = default;
  // Up to n bytes; fewer only at the end (or on a read error).
  virtual size_t Read(uint8_t* pOut, size_t n) = 0;
};

// A file read front to back.
class CDvFileInput final : public IDvInput {
public:
  ~CDvFileInput() override;
  bool Open(const std::string& strPath);
  // The file's size in bytes (0 for a pipe).
  uint64_t Size() const { return m_nSize; }
  size_t Read(uint8_t* pOut, size_t n) override;

private:
  std::FILE* m_pFile = nullptr;
  uint64_t m_nSize = 0;
};

// Bytes in memory (tests, the fuzz target).
class CDvMemoryInput final : public IDvInput {
public:
  CDvMemoryInput(const uint8_t* p, size_t n) : m_p(p), m_nSize(n) {}
  size_t Read(uint8_t* pOut, size_t n) override;

private:
  const uint8_t* m_p;
  size_t m_nSize;
  size_t m_nPos = 0;
};

// What one pass of the walker found.
enum class DvStep {
  End,       // no byte left
  Frame,     // a frame stands at the read position (Byte(0) is its header block)
  Skipped,   // the window held no frame signature: up to 256 KB were passed
  CutFrame,  // a frame signature with fewer bytes than one frame left in the file
};

class CDvFrameWalker {
public:
  // pCopy: when given, every byte the walker passes (outside frames, and each frame at ConsumeFrame) is
  // written there, so the copy holds the whole input.
  CDvFrameWalker(IDvInput& input, CByteSink* pCopy);
  ~CDvFrameWalker();
  // The ring; FALSE when its memory cannot be had.
  bool Allocate();
  // One pass: top the ring up and search for the next frame.
  DvStep Next();
  // The frame's size, fixed by the first frame found (10 or 12 DIF sequences).
  size_t FrameSize() const { return m_nFrameSize; }
  int Sequences() const { return static_cast<int>(m_nFrameSize / kSequenceSize); }
  bool IsPal() const { return m_nFrameSize == kFrameSize625; }
  // Byte i of the frame at the read position (the ring wraps).
  uint8_t& Byte(size_t i) { return m_pRing[(m_nRead + i) & (kRingSize - 1)]; }
  void CopyOut(size_t nAt, uint8_t* pOut, size_t n);
  void CopyIn(size_t nAt, const uint8_t* p, size_t n);
  // Passes the frame at the read position on (to the copy, when there is one).
  void ConsumeFrame() { Consume(m_nFrameSize); }
  // Stream position of the read position, and bytes read from the input so far.
  uint64_t Position() const { return m_nPassed; }
  uint64_t BytesRead() const { return m_nTotalRead; }

private:
  void TopUp();
  void Consume(size_t n);
  bool IsSignature(size_t i) const;
  uint8_t At(size_t i) const { return m_pRing[(m_nRead + i) & (kRingSize - 1)]; }

  IDvInput& m_input;
  CByteSink* m_pCopy;
  std::unique_ptr<uint8_t[]> m_pRing;
  size_t m_nRead = 0, m_nWrite = 0, m_nCount = 0;
  bool m_bInputEnded = false;
  size_t m_nFrameSize = 0;
  uint64_t m_nPassed = 0, m_nTotalRead = 0;
};

// The first valid time code of the frame at the walker's read position (subcode block 0 of DIF sequence 0).
bool FrameTimecode(CDvFrameWalker& walker, DvTimecode& out);
// The importer's caption pairs of the frame: DIF sequences in order, VAUX blocks 0 to 2, the last counting
// pack of the first block that held one. FALSE when the frame carries none.
bool FrameCaptionPairs(CDvFrameWalker& walker, uint8_t field1[2], uint8_t field2[2]);

// The progress scale of a file: the smallest power of two that brings its size to 2147483646 or less.
uint64_t ProgressDivisor(uint64_t nSize);

}  // namespace dv
