// The 8-bit text file through which text writers write their output and a few readers read line-structured
// text. Each UTF-16 unit is written as one byte (its low byte), with optional CR/LF expansion; each byte read
// becomes the unit of the same value. Writers that need UTF-8 convert first and hand over a string whose
// units each hold one byte value. Format readers and writers use it over an in-memory byte source or sink
// (a writer never opens the output path: the batch job and the dispatcher save the sink); the path form is
// for the program's own files outside the format contract.
#pragma once

#include "platform/ByteIO.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class CStdioFileA {
public:
  // Open flags.
  enum : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };

  CStdioFileA();
  explicit CStdioFileA(CByteSink& sink);      // writes go to the sink
  explicit CStdioFileA(CByteSource& source);  // reads come from the source (from its position)
  virtual ~CStdioFileA();
  CStdioFileA(const CStdioFileA&) = delete;
  CStdioFileA& operator=(const CStdioFileA&) = delete;

  // CR/LF expansion on write: only the value 1 turns it on.
  int32_t m_bExpandCrLf = 0;

  // Opens a path (UTF-8); FALSE when it cannot be opened. In text mode each LF written becomes CR LF, and
  // reading takes CR LF, LF and CR each as one line end.
  bool Open(const std::string& path, unsigned nOpenFlags);
  void Close();
  bool IsOpen() const;

  // Stores the path as the file's name without opening anything; a null path throws
  // std::invalid_argument.
  virtual void SetFilePath(const char16_t* pszPath);
  void SetFilePath(const std::string& path) { m_strPath = path; }
  const std::string& GetFilePath() const { return m_strPath; }

  // Writes the units as bytes at the current position (no terminator); with expansion every CR and every
  // LF becomes its own CR LF pair. Throws std::system_error when the write fails.
  virtual void WriteString(std::u16string_view text);
  // Reads the next line: a CR ends it; an LF is skipped wherever it stands (in text mode an LF also ends the
  // line). TRUE when this call read at least one byte.
  virtual bool ReadString(std::u16string& line);

  // Raw bytes, as the base file class reads and writes them.
  size_t Read(void* buffer, size_t count);
  void Write(const void* buffer, size_t count);

  // The bytes WriteString writes for a text.
  static std::string EncodeString(std::u16string_view text, bool bExpandCrLf);

private:
  bool ReadByte(uint8_t& b);
  std::FILE* m_pFile = nullptr;
  CByteSink* m_pSink = nullptr;
  CByteSource* m_pSource = nullptr;
  bool m_bText = false;
  std::string m_strPath;
};
