// RIFF files written front to back into a file, with the sizes of chunks and lists patched in place when they
// close: the AVI writers build their headers, frame chunks and index through it. A RIFF holds 32-bit sizes
// and offsets, so the writer refuses any write that would take the file past its size limit (4 GiB less one
// byte unless set lower) and stays failed from then on; nothing beyond the limit is ever written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/mov/CPatchableFile.h"

// A four-character code as RIFF stores it (first character in the low byte).
constexpr uint32_t RiffFourCc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// Little-endian fields appended to a header being built in memory.
void RiffPut16(std::string& out, uint16_t v);
void RiffPut32(std::string& out, uint32_t v);

class CRiffWriter {
public:
  static constexpr uint64_t kMaxRiffFileSize = 0xFFFFFFFFull;

  enum class Error {
    None,
    Create,     // the file could not be created
    Write,      // the file system refused a write
    TooLarge,   // the file would pass its size limit
    Nesting,    // a chunk ended that was not open, or a patch outside the written bytes
  };

  CRiffWriter() = default;
  CRiffWriter(const CRiffWriter&) = delete;
  CRiffWriter& operator=(const CRiffWriter&) = delete;

  // Creates (or truncates) the file. FALSE with Error::Create.
  bool Open(const std::string& strPath);
  // Lowers the size limit (tests of the limit; never above kMaxRiffFileSize).
  void SetSizeLimit(uint64_t nLimit) { m_nLimit = nLimit < kMaxRiffFileSize ? nLimit : kMaxRiffFileSize; }

  // A chunk: its code and a size field patched by EndChunk, which also pads an odd size with a zero byte.
  bool BeginChunk(uint32_t nId);
  // A list ("RIFF" or "LIST"): its code, the size field and the list type; EndList patches the size.
  bool BeginList(uint32_t nListId, uint32_t nType);
  bool EndChunk();
  bool EndList() { return EndChunk(); }
  // A whole chunk of the given bytes.
  bool WriteChunk(uint32_t nId, const void* pData, size_t nSize);

  bool Write(const void* pData, size_t nSize);
  bool Write(const std::string& bytes) { return Write(bytes.data(), bytes.size()); }
  bool WriteZeros(uint64_t nCount);
  // Rewrites bytes already written (a header's totals). The patch must lie inside what was written.
  bool Patch(uint64_t nOffset, const void* pData, size_t nSize);

  // TRUE when a write of nSize bytes more would stay within the limit.
  bool Fits(uint64_t nSize) const { return Position() + nSize <= m_nLimit; }
  uint64_t Position() const { return m_file.Position(); }
  int Depth() const { return static_cast<int>(m_open.size()); }
  // The offset of the size field of the innermost open chunk (its data starts 4 bytes on).
  uint64_t OpenChunkOffset() const { return m_open.empty() ? 0 : m_open.back(); }
  Error GetError() const { return m_error; }
  bool Failed() const { return m_error != Error::None; }

  // Flushes and closes the file. FALSE when any step failed.
  bool Close();

private:
  bool Fail(Error e);

  CPatchableFile m_file;
  uint64_t m_nLimit = kMaxRiffFileSize;
  std::vector<uint64_t> m_open;   // size-field offsets of the open chunks and lists
  Error m_error = Error::None;
};
