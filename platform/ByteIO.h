// Byte sources and sinks that readers and writers work on, so that format code never opens paths and every
// read is checked against what is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CInputFile;

// A read position over bytes held in memory (a whole file, a packet). Every read says whether the bytes were
// there; nothing reads past the end.
//
// A reader that reads its file front to back may be given the open file instead (its format says so): the
// source then holds no bytes, and the reader reads them through File().
class CByteSource {
public:
  CByteSource() = default;
  explicit CByteSource(CInputFile& file) : m_pFile(&file) {}
  CInputFile* File() const { return m_pFile; }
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
  CInputFile* m_pFile = nullptr;
};

class CAtomicFile;

// An append-only byte sink. Writers fill it; platform/ turns it into a file with an atomic save. A writer
// whose format is a pair of files adds the second as a side file: saved beside the output, with the same
// folder and name and its own extension.
//
// A sink holds its bytes in memory unless it spools: SpoolTo() opens the save's temporary file beside the
// target at the start, Write() then passes the bytes on to it in large blocks, and Commit() puts the finished
// file in place, so an export of any size needs no more memory than one block. The bytes are written once,
// front to back; a writer that must look back at what it wrote keeps that part in a sink of its own.
class CByteSink {
public:
  struct SideFile {
    std::string strExtension;  // with its point: ".smi"
    std::string bytes;
  };
  CByteSink();
  ~CByteSink();  // a spooled output not committed is removed
  CByteSink(const CByteSink&) = delete;
  CByteSink& operator=(const CByteSink&) = delete;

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

  void Write(const void* data, size_t n) {
    // A block that fills the held bytes goes to the spool file as it is, behind them, never copied.
    if (m_pSpool && m_bytes.size() + n >= kSpoolBlock) return SpoolDirect(data, n);
    m_bytes.append(static_cast<const char*>(data), n);
  }
  void Write(std::string_view s) { Write(s.data(), s.size()); }
  void WriteByte(uint8_t b) {
    m_bytes.push_back(static_cast<char>(b));
    if (m_pSpool && m_bytes.size() >= kSpoolBlock) SpoolHeld();
  }
  // Every byte written so far, spooled or held.
  size_t Size() const { return m_nSpooled + m_bytes.size(); }
  // The bytes held in memory: all of them unless the sink spools.
  const std::string& Bytes() const { return m_bytes; }
  std::string& Bytes() { return m_bytes; }

  // Spools the output into the save's temporary file for strTarget (see above). FALSE, with the reason, when
  // that file cannot be made; the sink then keeps holding its bytes and the save reports the failure (for a
  // pipe without a reader, the same failure: the save does not wait for a reader a second time).
  bool SpoolTo(const std::string& strTarget, std::string* pError = nullptr);
  bool Spooling() const { return m_pSpool != nullptr; }
  // The temporary file of a spooling sink, for a writer that hands its whole output to a library writing a
  // path of its own (nothing may go through Write() then). Empty when the sink does not spool or its target
  // is a pipe or device written as it is (see CSinkOutputPath).
  std::string SpoolPath() const;
  // Saves the output to strPath: a spooling sink commits its temporary file (strPath must be its target),
  // any other writes its bytes through an atomic save (side files are the caller's). FALSE with the
  // reason; a spooled output that was not committed is removed.
  bool SaveAs(const std::string& strPath, std::string* pError = nullptr);
  // The save of a spooled output renames its temporary file without waiting for the disk (see
  // CAtomicFile::CommitWithoutFlush): a writer whose output is a copy of a whole movie asks for it.
  void CommitWithoutFlush() { m_bFlush = false; }

private:
  static constexpr size_t kSpoolBlock = size_t(1) << 18;
  void SpoolHeld();
  void SpoolDirect(const void* data, size_t n);

  std::string m_bytes;
  std::vector<SideFile> m_sideFiles;
  std::unique_ptr<CAtomicFile> m_pSpool;
  uint64_t m_nSpooled = 0;
  bool m_bSpoolFailed = false;
  bool m_bFlush = true;
  // The pipe SpoolTo found no reader for, and why.
  std::string m_strPipeWithoutReader;
  std::string m_strPipeError;
};

// A path a library may write a writer's whole output to: the spooling sink's temporary file, or else a
// private temporary file whose bytes join the sink at Finish(). The private file goes with the object.
class CSinkOutputPath {
public:
  CSinkOutputPath(CByteSink& sink, const std::string& strTempFolder);
  ~CSinkOutputPath();
  CSinkOutputPath(const CSinkOutputPath&) = delete;
  CSinkOutputPath& operator=(const CSinkOutputPath&) = delete;

  // FALSE when no path could be made (Error() says why).
  bool Ready() const { return !m_strPath.empty(); }
  const std::string& Path() const { return m_strPath; }
  const std::string& Error() const { return m_strError; }
  // After the library closed the file: a sink that does not spool takes the file's bytes. FALSE when they
  // cannot be read.
  bool Finish();

private:
  CByteSink& m_sink;
  std::string m_strPath;
  std::string m_strFolder;  // the private folder, when the path is not the sink's own
  int m_nSignalSlot = -1;   // its registration for removal by a terminating signal
  std::string m_strError;
};
