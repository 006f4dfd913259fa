// The 8-bit text file.
#include "formats/common/CStdioFileA.h"

#include "platform/TextEncoding.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

CStdioFileA::CStdioFileA() = default;
CStdioFileA::CStdioFileA(CByteSink& sink) : m_pSink(&sink) {}
CStdioFileA::CStdioFileA(CByteSource& source) : m_pSource(&source) {}

CStdioFileA::~CStdioFileA() { Close(); }

// Any file still open is closed and an attached sink or source is dropped, since Read and Write
// would otherwise prefer it to the file. The text flag and the path are stored only once the open
// has succeeded.
bool CStdioFileA::Open(const std::string& path, unsigned nOpenFlags) {
  Close();
  m_pSink = nullptr;
  m_pSource = nullptr;
  const unsigned access = nOpenFlags & 3;
  const char* mode;
  // Read access is decided first, so modeCreate has no effect with it. Without modeCreate, write
  // access uses "rb+", which needs an existing file and keeps its content.
  if (access == modeRead) mode = "rb";
  else if (nOpenFlags & modeCreate) mode = (nOpenFlags & modeNoTruncate) ? "ab+" : (access == modeWrite ? "wb" : "wb+");
  else mode = "rb+";
  m_pFile = std::fopen(path.c_str(), mode);
  if (!m_pFile) return false;
  // Where an "ab+" stream starts reading is left to the C library, so the position is set to the
  // beginning.
  if ((nOpenFlags & modeCreate) && (nOpenFlags & modeNoTruncate)) std::fseek(m_pFile, 0, SEEK_SET);
  m_bText = (nOpenFlags & typeText) != 0;
  m_strPath = path;
  return true;
}

// Closes only a file opened by path; an attached sink or source stays in use, and IsOpen still
// reports it.
void CStdioFileA::Close() {
  if (m_pFile) {
    std::fclose(m_pFile);
    m_pFile = nullptr;
  }
}

bool CStdioFileA::IsOpen() const { return m_pFile || m_pSink || m_pSource; }

void CStdioFileA::SetFilePath(const char16_t* pszPath) {
  if (!pszPath) throw std::invalid_argument("CStdioFileA::SetFilePath: null path");
  m_strPath = Utf16ToUtf8(pszPath);
}

std::string CStdioFileA::EncodeString(std::u16string_view text, bool bExpandCrLf) {
  std::string out;
  out.reserve(text.size());
  for (char16_t u : text) {
    if (bExpandCrLf && (u == 0x0D || u == 0x0A)) {
      out += "\r\n";
    } else {
      // U+00E9 becomes the byte E9, but U+266A is cut to 6A, the letter j, so text beyond U+00FF
      // must be converted beforehand.
      out.push_back(static_cast<char>(u & 0xFF));
    }
  }
  return out;
}

void CStdioFileA::Write(const void* buffer, size_t count) {
  // An empty write succeeds even with no file open, as this comes before the check that throws.
  if (count == 0) return;
  if (m_pSink) {
    m_pSink->Write(buffer, count);
    return;
  }
  if (!m_pFile) throw std::system_error(EBADF, std::generic_category(), "CStdioFileA: no file open");
  if (!m_bText) {
    if (std::fwrite(buffer, 1, count, m_pFile) != count)
      throw std::system_error(errno, std::generic_category(), "CStdioFileA: write failed");
    return;
  }
  // Text mode: each LF reaches the file as CR LF.
  std::string t;
  const char* p = static_cast<const char*>(buffer);
  for (size_t i = 0; i < count; ++i) {
    if (p[i] == '\n') t.push_back('\r');
    t.push_back(p[i]);
  }
  if (std::fwrite(t.data(), 1, t.size(), m_pFile) != t.size())
    throw std::system_error(errno, std::generic_category(), "CStdioFileA: write failed");
}

void CStdioFileA::WriteString(std::u16string_view text) {
  std::string bytes = EncodeString(text, m_bExpandCrLf == 1);
  Write(bytes.data(), bytes.size());
}

bool CStdioFileA::ReadByte(uint8_t& b) {
  if (m_pSource) return m_pSource->ReadByte(b);
  if (!m_pFile) return false;
  int c = std::getc(m_pFile);
  if (c == EOF) {
    // A read error throws, so that it is not taken for the end of the file.
    if (std::ferror(m_pFile)) throw std::system_error(errno, std::generic_category(), "CStdioFileA: read failed");
    return false;
  }
  b = static_cast<uint8_t>(c);
  return true;
}

size_t CStdioFileA::Read(void* buffer, size_t count) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  size_t n = 0;
  if (m_pSource) {
    // The request is cut to what the source still holds, so a count below the one asked for means
    // its end was reached.
    n = std::min(count, m_pSource->Remaining());
    m_pSource->Read(p, n);
    return n;
  }
  if (!m_pFile) return 0;
  n = std::fread(p, 1, count, m_pFile);
  if (n < count && std::ferror(m_pFile))
    throw std::system_error(errno, std::generic_category(), "CStdioFileA: read failed");
  return n;
}

bool CStdioFileA::ReadString(std::u16string& line) {
  line.clear();
  bool read = false;
  uint8_t b;
  while (ReadByte(b)) {
    read = true;
    if (b == 0x0D) {
      if (m_bText) {
        // A text-mode file delivers CR LF as one line end.
        uint8_t next;
        // The byte after a CR has to be read to recognise CR LF. If it is not an LF it belongs to
        // the next line and is put back: "a\rb" gives "a", then "b".
        if (ReadByte(next) && next != 0x0A) {
          if (m_pSource) m_pSource->Seek(m_pSource->Position() - 1);
          else if (m_pFile) std::ungetc(next, m_pFile);
        }
      }
      return true;
    }
    if (b == 0x0A) {
      if (m_bText) return true;
      // In binary mode the LF of a CR LF pair is met at the start of the next call. After a final
      // "a\r\n" one more call therefore returns TRUE with an empty line.
      continue;
    }
    line.push_back(b);
  }
  return read;
}
