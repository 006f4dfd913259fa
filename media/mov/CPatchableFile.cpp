// Media files written front to back with patches (see CPatchableFile.h).
#include "media/mov/CPatchableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// Collects sequential writes in a buffer and lets earlier bytes be rewritten wherever they now
// are, on disk or still held. The rule behind it is that m_nPosition equals m_nFlushed plus the
// buffer's size, so m_nFlushed is the file offset of the buffer's first byte. Close() must end the
// work, as its result reports whether the last flush succeeded.
constexpr size_t kBufferSize = size_t(1) << 20;

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// pwrite leaves the file offset alone, so later appends still land at the end.
bool PWriteAll(int fd, const char* p, size_t n, uint64_t off) {
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(off));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    off += static_cast<uint64_t>(w);
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

CPatchableFile::~CPatchableFile() {
  // Closes without flushing: held bytes reach the file through Flush(), Write() or Close().
  if (m_fd >= 0) ::close(m_fd);
}

bool CPatchableFile::Open(const std::string& strPath) {
  m_fd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (m_fd < 0) return false;
  m_buffer.reserve(kBufferSize);
  return true;
}

bool CPatchableFile::Flush() {
  if (m_buffer.empty()) return true;
  if (m_fd < 0 || !WriteAll(m_fd, m_buffer.data(), m_buffer.size())) return false;
  m_nFlushed += m_buffer.size();
  m_buffer.clear();
  return true;
}

bool CPatchableFile::Write(const void* pData, size_t nSize) {
  if (m_fd < 0) return false;
  const char* p = static_cast<const char*>(pData);
  // Held bytes go out first to keep the order; a block of 1 MiB or more then bypasses the buffer.
  if (m_buffer.size() + nSize > kBufferSize) {
    if (!Flush()) return false;
    if (nSize >= kBufferSize) {
      if (!WriteAll(m_fd, p, nSize)) return false;
      m_nFlushed += nSize;
      m_nPosition += nSize;
      return true;
    }
  }
  m_buffer.append(p, nSize);
  m_nPosition += nSize;
  return true;
}

bool CPatchableFile::Patch(uint64_t nOffset, const void* pData, size_t nSize) {
  // Subtracting, rather than adding offset and size, keeps the range test from overflowing.
  if (m_fd < 0 || nOffset > m_nPosition || nSize > m_nPosition - nOffset) return false;
  const char* p = static_cast<const char*>(pData);
  // The part already in the file is rewritten there, the part still held in the buffer.
  if (nOffset < m_nFlushed) {
    // With 1000 bytes flushed, 8 bytes patched at 996 split into 4 in the file and 4 at the
    // buffer's start.
    const size_t run = static_cast<size_t>(std::min<uint64_t>(nSize, m_nFlushed - nOffset));
    if (!PWriteAll(m_fd, p, run, nOffset)) return false;
    p += run;
    nOffset += run;
    nSize -= run;
  }
  if (nSize) std::copy(p, p + nSize, m_buffer.begin() + static_cast<std::ptrdiff_t>(nOffset - m_nFlushed));
  return true;
}

bool CPatchableFile::Close() {
  if (m_fd < 0) return false;
  bool ok = Flush();
  if (::close(m_fd) != 0) ok = false;
  m_fd = -1;
  return ok;
}
