// Saving a file so that a failed save leaves the old file as it was: the bytes go to a temporary file in the
// target's folder, and only an explicit Commit() renames it over the target. The destructor never commits;
// it only deletes a temporary file that was not committed.
//
// Only a regular file (or a new one) is replaced that way. A named pipe or a character device (/dev/null, a
// terminal) is written as it is, with no temporary file and no rename, so a failed write there can leave part
// of the output. A symbolic link is followed: the file it names is replaced, in that file's folder, and the
// link stays. A hard-linked file is replaced by a new file, not written through.
//
// While a temporary file exists, SIGTERM, SIGINT and SIGHUP delete it before the process ends by the signal;
// SIGXFSZ and SIGPIPE are ignored from the first save on, so a file-size limit or a closed pipe makes the
// write fail instead of killing the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CAtomicFile {
public:
  CAtomicFile() = default;
  ~CAtomicFile();
  CAtomicFile(const CAtomicFile&) = delete;
  CAtomicFile& operator=(const CAtomicFile&) = delete;

  // Creates the temporary file beside the file `strTargetPath` names (or opens a pipe or character device
  // for writing); FALSE (with LastError()) when it cannot be created, or when the target is a folder or
  // another kind of file that cannot be saved to.
  bool Open(const std::string& strTargetPath);
  // Appends bytes to the temporary file; FALSE when the write failed (the save must then not commit).
  bool Write(const void* p, size_t n);
  bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
  // Flushes the temporary file to disk and renames it over the target. FALSE when any write failed or the
  // rename failed; the temporary file is then deleted and the target is untouched.
  bool Commit();
  // Deletes the temporary file without touching the target.
  void Abandon();

  bool IsOpen() const { return m_fd >= 0; }
  // The path given to Open().
  const std::string& TargetPath() const { return m_strTarget; }
  // The file the save replaces or writes: the target with its symbolic links followed.
  const std::string& ResolvedPath() const { return m_strResolved; }
  // The temporary file; empty when the target is written through.
  const std::string& TempPath() const { return m_strTemp; }
  // TRUE when the target is a pipe or character device that is written as it is.
  bool WritesThrough() const { return m_bWriteThrough; }
  // The system's description of the last failure.
  const std::string& LastError() const { return m_strError; }

  // Writes `bytes` to `strPath` through a temporary file and a commit.
  static bool SaveWholeFile(const std::string& strPath, std::string_view bytes, std::string* pError = nullptr);

private:
  bool SetError(const char* what);
  bool Fail(std::string why);

  int m_fd = -1;
  int m_nTempSlot = -1;
  bool m_bWriteFailed = false;
  bool m_bWriteThrough = false;
  std::string m_strTarget;
  std::string m_strResolved;
  std::string m_strTemp;
  std::string m_strError;
};

// The most bytes ReadWholeFile takes unless told otherwise.
inline constexpr uint64_t kReadWholeFileLimit = uint64_t(1) << 30;

// A regular file opened for reading front to back in blocks, with the checks ReadWholeFile makes: a folder, a
// pipe or a device is refused at once (never waited on), and reading past `nMaxBytes` fails.
class CInputFile {
public:
  CInputFile() = default;
  ~CInputFile();
  CInputFile(const CInputFile&) = delete;
  CInputFile& operator=(const CInputFile&) = delete;

  // FALSE with the reason when the path cannot be opened as a regular file of at most `nMaxBytes`.
  bool Open(const std::string& strPath, std::string* pError = nullptr, uint64_t nMaxBytes = kReadWholeFileLimit);
  // Reads up to `n` bytes; `nGot` is 0 at the end of the file. FALSE with the reason on a read error or when
  // the file grew past its limit.
  bool Read(void* p, size_t n, size_t& nGot, std::string* pError = nullptr);
  const std::string& Path() const { return m_strPath; }
  uint64_t Size() const { return m_nSize; }  // at the time it was opened
  uint64_t Position() const { return m_nRead; }

private:
  int m_fd = -1;
  std::string m_strPath;
  uint64_t m_nSize = 0;
  uint64_t m_nRead = 0;
  uint64_t m_nMaxBytes = 0;
};

// The regular-file check every reader makes before it opens its input: FALSE, with the reason ("the path is a
// folder", "... a pipe, not a regular file", "... a device, not a regular file", or why it cannot be looked at),
// when `strPath` does not name a regular file. It never opens the path, so a pipe is never waited on.
bool CheckRegularFile(const std::string& strPath, std::string* pError = nullptr);

// Reads a whole regular file into `out`. FALSE (with the reason in *pError, `out` untouched) when it cannot be
// opened or read, when it is not a regular file (a folder, a pipe or a device: refused at once, never waited
// on), or when it holds more than `nMaxBytes`. Running out of memory is reported as a failure too.
bool ReadWholeFile(const std::string& strPath, std::string& out, std::string* pError = nullptr,
                   uint64_t nMaxBytes = kReadWholeFileLimit);
