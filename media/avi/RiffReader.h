// RIFF files read chunk by chunk from any random-access input (a file read with pread, or bytes in memory),
// every size checked against its parent list and the end of the input before it is used; and the AVI
// description the caption imports need (main header, streams, their formats and the frame chunks of a
// stream), read the same way without loading the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Where RIFF bytes come from.
class IRiffInput {
public:
  virtual ~IRiffInput() = default;
  virtual uint64_t Size() const = 0;
  // FALSE unless all n bytes at nOffset were read.
  virtual bool ReadAt(uint64_t nOffset, void* pOut, size_t n) = 0;
};

class CRiffMemoryInput final : public IRiffInput {
public:
  CRiffMemoryInput(const void* p, size_t n) : m_p(static_cast<const uint8_t*>(p)), m_n(n) {}
  uint64_t Size() const override { return m_n; }
  bool ReadAt(uint64_t nOffset, void* pOut, size_t n) override;

private:
  const uint8_t* m_p;
  size_t m_n;
};

class CRiffFileInput final : public IRiffInput {
public:
  CRiffFileInput() = default;
  ~CRiffFileInput() override;
  CRiffFileInput(const CRiffFileInput&) = delete;
  CRiffFileInput& operator=(const CRiffFileInput&) = delete;
  // FALSE with errno's meaning when the file cannot be opened for reading.
  bool Open(const std::string& strPath);
  uint64_t Size() const override { return m_nSize; }
  bool ReadAt(uint64_t nOffset, void* pOut, size_t n) override;

private:
  int m_fd = -1;
  uint64_t m_nSize = 0;
};

// One chunk or list as found: its code, where its data begins and how long it is. For a list the data begins
// after the list type.
struct RiffChunk {
  uint32_t nId = 0;
  uint32_t nListType = 0;  // lists only
  uint64_t nHeader = 0;    // offset of the chunk's code
  uint64_t nData = 0;
  uint32_t nSize = 0;      // bytes of data (for a list: without its type)
  bool IsList() const;
  uint64_t End() const { return nData + nSize; }
};

enum class RiffReadError {
  None,
  NotRiff,         // the input does not start with a RIFF list
  ChunkPastEnd,    // a chunk's size reaches past its parent list or the end of the input
  Truncated,       // a chunk header is cut off
  Read,            // the input could not be read
  Stopped,         // the caller's callback ended the walk
};

class CRiffReader {
public:
  explicit CRiffReader(IRiffInput& input) : m_in(input) {}

  // Reads the RIFF list at offset 0 and its form type ("AVI "). The RIFF may end before the input does.
  RiffReadError Open(RiffChunk& riff);
  // Calls fn for each chunk directly inside a list (or the data range [nBegin, nEnd) of one); fn returns
  // FALSE to stop. Sizes are checked before fn sees the chunk; odd sizes are followed by their pad byte.
  RiffReadError ForEachChild(const RiffChunk& parent, const std::function<bool(const RiffChunk&)>& fn);
  RiffReadError ForEachChild(uint64_t nBegin, uint64_t nEnd, const std::function<bool(const RiffChunk&)>& fn);
  // The data of a chunk (at most nMax bytes; FALSE when the input cannot be read).
  bool ReadData(const RiffChunk& chunk, std::string& out, size_t nMax = 1 << 20);
  IRiffInput& Input() { return m_in; }

private:
  IRiffInput& m_in;
};

// The AVI facts of the caption imports and probes.
struct AviMainHeader {
  uint32_t nMicroSecPerFrame = 0, nMaxBytesPerSec = 0, nPaddingGranularity = 0, nFlags = 0;
  uint32_t nTotalFrames = 0, nInitialFrames = 0, nStreams = 0, nSuggestedBufferSize = 0;
  uint32_t nWidth = 0, nHeight = 0;
};

struct AviStreamHeader {
  uint32_t fccType = 0, fccHandler = 0, nFlags = 0;
  uint16_t nPriority = 0, nLanguage = 0;
  uint32_t nInitialFrames = 0, nScale = 0, nRate = 0, nStart = 0, nLength = 0, nSuggestedBufferSize = 0;
  int32_t nQuality = 0;
  uint32_t nSampleSize = 0;
  int16_t rcFrame[4] = {};
};

// BITMAPINFOHEADER fields of a video stream's format.
struct AviBitmapInfo {
  uint32_t nSize = 0;
  int32_t nWidth = 0, nHeight = 0;
  uint16_t nPlanes = 0, nBitCount = 0;
  uint32_t nCompression = 0, nSizeImage = 0;
};

struct AviStream {
  AviStreamHeader header;
  std::string format;     // the "strf" bytes
  AviBitmapInfo bitmap;   // of a "vids" stream with a format of at least 40 bytes
  std::u16string name;    // "strn" (bytes taken as they stand when odd)
  std::string nameBytes;
};

// One frame chunk of a stream: where its data is and its size.
struct AviSample {
  uint64_t nOffset = 0;
  uint32_t nSize = 0;
};

struct AviFileDescription {
  AviMainHeader main;
  std::vector<AviStream> streams;
  RiffChunk movi;
  bool bHasIndex = false;
  RiffChunk idx1;
};

class CAviReader {
public:
  explicit CAviReader(IRiffInput& input) : m_riff(input) {}
  // Reads the headers: the RIFF "AVI " list, "hdrl" with "avih" and each "strl", and finds "movi" and
  // "idx1". Everything else is skipped.
  RiffReadError ReadDescription(AviFileDescription& desc);
  // The frame chunks of stream nStream ("NNdb", "NNdc" and the other two-letter kinds of it) in file
  // order: from "idx1" when the file has one (offsets from "movi" or from the file start, as the first entry
  // shows), else by walking "movi" (and its "rec " lists). Entries are checked against the movi list.
  RiffReadError ReadSamples(const AviFileDescription& desc, int nStream, std::vector<AviSample>& samples);
  CRiffReader& Riff() { return m_riff; }

private:
  CRiffReader m_riff;
};

// Text for a read error (for messages).
const char* RiffReadErrorText(RiffReadError e);
