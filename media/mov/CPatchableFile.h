// A media file written front to back through a 1 MiB buffer, whose bytes already written may be rewritten in
// place (the sizes and totals of headers known only at the end): what the RIFF and MOV writers write through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CPatchableFile {
public:
  CPatchableFile() = default;
  ~CPatchableFile();
  CPatchableFile(const CPatchableFile&) = delete;
  CPatchableFile& operator=(const CPatchableFile&) = delete;

  // Creates (or truncates) the file.
  bool Open(const std::string& strPath);
  bool IsOpen() const { return m_fd >= 0; }
  bool Write(const void* pData, size_t nSize);
  // Rewrites bytes at nOffset; FALSE when they reach beyond what was written or the write fails.
  bool Patch(uint64_t nOffset, const void* pData, size_t nSize);
  bool Flush();
  // Flushes and closes; FALSE when that failed.
  bool Close();
  uint64_t Position() const { return m_nPosition; }

private:
  int m_fd = -1;
  uint64_t m_nPosition = 0;  // bytes written, held ones included
  uint64_t m_nFlushed = 0;   // bytes already in the file
  std::string m_buffer;
};
