// Byte sources and sinks that readers and writers work on, so that format code never opens paths and every
// read is checked against what is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// An append-only byte sink. Writers fill it; platform/ turns it into a file with an atomic save. A writer
// whose format is a pair of files adds the second as a side file: saved beside the output, with the same
// folder and name and its own extension.
class CByteSink {
public:
  struct SideFile {
    std::string strExtension;  // with its point: ".smi"
    std::string bytes;
  };
  void AddSideFile(std::string extension, std::string bytes) {
    m_sideFiles.push_back({std::move(extension), std::move(bytes)});
  }
  const std::vector<SideFile>& SideFiles() const { return m_sideFiles; }
  // The path of a side file beside `strOutput`: its extension (from the last point of the file name) replaced.
  static std::string SidePath(const std::string& strOutput, const std::string& strExtension) {
    const size_t slash = strOutput.find_last_of('/');
    const size_t dot = strOutput.find_last_of('.');
    const bool bHasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (bHasExt ? strOutput.substr(0, dot) : strOutput) + strExtension;
  }

  void Write(const void* data, size_t n) { m_bytes.append(static_cast<const char*>(data), n); }
  void Write(std::string_view s) { m_bytes.append(s); }
  void WriteByte(uint8_t b) { m_bytes.push_back(static_cast<char>(b)); }
  size_t Size() const { return m_bytes.size(); }
  const std::string& Bytes() const { return m_bytes; }
  std::string& Bytes() { return m_bytes; }

private:
  std::string m_bytes;
  std::vector<SideFile> m_sideFiles;
};
