// RIFF files written front to back with their sizes patched in place (see RiffWriter.h).
#include "media/avi/RiffWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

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

bool PWriteAll(int fd, const uint8_t* p, size_t n, uint64_t off) {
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

void RiffPut16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void RiffPut32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

CRiffWriter::~CRiffWriter() {
  if (m_fd >= 0) ::close(m_fd);
}

bool CRiffWriter::Open(const std::string& strPath) {
  m_fd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (m_fd < 0) return Fail(Error::Create);
  m_buffer.reserve(kBufferSize);
  return true;
}

bool CRiffWriter::Fail(Error e) {
  if (m_error == Error::None) m_error = e;
  return false;
}

bool CRiffWriter::Flush() {
  if (m_buffer.empty()) return true;
  if (m_fd < 0 || !WriteAll(m_fd, m_buffer.data(), m_buffer.size())) return Fail(Error::Write);
  m_nFlushed += m_buffer.size();
  m_buffer.clear();
  return true;
}

bool CRiffWriter::Write(const void* pData, size_t nSize) {
  if (Failed()) return false;
  if (m_fd < 0) return Fail(Error::Create);
  if (!Fits(nSize)) return Fail(Error::TooLarge);
  const char* p = static_cast<const char*>(pData);
  if (m_buffer.size() + nSize > kBufferSize) {
    if (!Flush()) return false;
    if (nSize >= kBufferSize) {
      if (!WriteAll(m_fd, p, nSize)) return Fail(Error::Write);
      m_nFlushed += nSize;
      m_nPosition += nSize;
      return true;
    }
  }
  m_buffer.append(p, nSize);
  m_nPosition += nSize;
  return true;
}

bool CRiffWriter::WriteZeros(uint64_t nCount) {
  static const char kZeros[4096] = {};
  if (!Fits(nCount)) return Fail(Error::TooLarge);
  while (nCount > 0) {
    const size_t n = nCount < sizeof(kZeros) ? static_cast<size_t>(nCount) : sizeof(kZeros);
    if (!Write(kZeros, n)) return false;
    nCount -= n;
  }
  return true;
}

bool CRiffWriter::Patch(uint64_t nOffset, const void* pData, size_t nSize) {
  if (Failed()) return false;
  if (nOffset + nSize > m_nPosition) return Fail(Error::Nesting);
  const uint8_t* p = static_cast<const uint8_t*>(pData);
  // The part still held in the buffer is changed there, the rest in the file.
  for (size_t i = 0; i < nSize; ++i) {
    const uint64_t at = nOffset + i;
    if (at >= m_nFlushed) {
      m_buffer[static_cast<size_t>(at - m_nFlushed)] = static_cast<char>(p[i]);
    } else {
      const size_t run = static_cast<size_t>(std::min<uint64_t>(nSize - i, m_nFlushed - at));
      if (!PWriteAll(m_fd, p + i, run, at)) return Fail(Error::Write);
      i += run - 1;
    }
  }
  return true;
}

bool CRiffWriter::BeginChunk(uint32_t nId) {
  std::string h;
  RiffPut32(h, nId);
  RiffPut32(h, 0);
  if (!Write(h)) return false;
  m_open.push_back(m_nPosition - 4);
  return true;
}

bool CRiffWriter::BeginList(uint32_t nListId, uint32_t nType) {
  if (!BeginChunk(nListId)) return false;
  std::string t;
  RiffPut32(t, nType);
  return Write(t);
}

bool CRiffWriter::EndChunk() {
  if (Failed()) return false;
  if (m_open.empty()) return Fail(Error::Nesting);
  const uint64_t sizeAt = m_open.back();
  m_open.pop_back();
  const uint64_t size = m_nPosition - (sizeAt + 4);
  if (size > 0xFFFFFFFFull) return Fail(Error::TooLarge);
  std::string s;
  RiffPut32(s, static_cast<uint32_t>(size));
  if (!Patch(sizeAt, s.data(), 4)) return false;
  if (size & 1) {
    const char pad = 0;
    return Write(&pad, 1);
  }
  return true;
}

bool CRiffWriter::WriteChunk(uint32_t nId, const void* pData, size_t nSize) {
  return BeginChunk(nId) && Write(pData, nSize) && EndChunk();
}

bool CRiffWriter::Close() {
  bool ok = Flush();
  if (m_fd >= 0) {
    if (::close(m_fd) != 0) ok = Fail(Error::Write);
    m_fd = -1;
  }
  return ok && !Failed();
}
