// Byte sources and sinks that readers and writers work on, so that format code never opens paths and every
// read is checked against what is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A read position over bytes held in memory (a whole file, a packet). Every read says whether the bytes were
// there; nothing reads past the end.
class CByteSource {
public:
  CByteSource() = default;
  CByteSource(const void* data, size_t size) : m_p(static_cast<const uint8_t*>(data)), m_nSize(size) {}
  explicit CByteSource(std::string_view bytes) : CByteSource(bytes.data(), bytes.size()) {}

  size_t Size() const { return m_nSize; }
  size_t Position() const { return m_nPos; }
  size_t Remaining() const { return m_nSize - m_nPos; }
  bool AtEnd() const { return m_nPos >= m_nSize; }
  const uint8_t* Data() const { return m_p; }
  const uint8_t* Current() const { return m_p + m_nPos; }

  bool Seek(size_t pos) {
    if (pos > m_nSize) return false;
    m_nPos = pos;
    return true;
  }
  bool Skip(size_t n) {
    if (n > Remaining()) return false;
    m_nPos += n;
    return true;
  }
  bool ReadByte(uint8_t& b) {
    if (AtEnd()) return false;
    b = m_p[m_nPos++];
    return true;
  }
  bool Read(void* out, size_t n) {
    if (n > Remaining()) return false;
    for (size_t i = 0; i < n; ++i) static_cast<uint8_t*>(out)[i] = m_p[m_nPos + i];
    m_nPos += n;
    return true;
  }
  std::string_view View() const { return {reinterpret_cast<const char*>(m_p), m_nSize}; }

private:
  const uint8_t* m_p = nullptr;
  size_t m_nSize = 0;
  size_t m_nPos = 0;
};

// An append-only byte sink. Writers fill it; platform/ turns it into a file with an atomic save.
class CByteSink {
public:
  void Write(const void* data, size_t n) { m_bytes.append(static_cast<const char*>(data), n); }
  void Write(std::string_view s) { m_bytes.append(s); }
  void WriteByte(uint8_t b) { m_bytes.push_back(static_cast<char>(b)); }
  size_t Size() const { return m_bytes.size(); }
  const std::string& Bytes() const { return m_bytes; }
  std::string& Bytes() { return m_bytes; }

private:
  std::string m_bytes;
};
