// Saving a file so that a failed save leaves the old file as it was: the bytes go to a temporary file in the
// target's folder, and only an explicit Commit() renames it over the target. The destructor never commits;
// it only deletes a temporary file that was not committed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class CAtomicFile {
public:
  CAtomicFile() = default;
  ~CAtomicFile();
  CAtomicFile(const CAtomicFile&) = delete;
  CAtomicFile& operator=(const CAtomicFile&) = delete;

  // Creates the temporary file beside `strTargetPath`; FALSE (with LastError()) when it cannot be created.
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
  const std::string& TargetPath() const { return m_strTarget; }
  const std::string& TempPath() const { return m_strTemp; }
  // The system's description of the last failure.
  const std::string& LastError() const { return m_strError; }

  // Writes `bytes` to `strPath` through a temporary file and a commit.
  static bool SaveWholeFile(const std::string& strPath, std::string_view bytes, std::string* pError = nullptr);

private:
  bool SetError(const char* what);

  int m_fd = -1;
  bool m_bWriteFailed = false;
  std::string m_strTarget;
  std::string m_strTemp;
  std::string m_strError;
};

// Reads a whole file into `out`. FALSE (with the system's reason in *pError) when it cannot be opened or read.
bool ReadWholeFile(const std::string& strPath, std::string& out, std::string* pError = nullptr);
