// Saving a file so that a failed save leaves the old file as it was: the bytes go to a temporary file in the
// target's folder, and only an explicit Commit() renames it over the target. The destructor never commits;
// it only deletes a temporary file that was not committed.
//
// Only a regular file (or a new one) is replaced that way. A named pipe or a character device (/dev/null, a
// terminal) is written as it is, with no temporary file and no rename, so a failed write there can leave part
// of the output; a pipe that no process opens for reading within two seconds fails (it is never waited on
// for ever). /dev/stdout, /dev/stderr, /dev/fd/N and
// /proc/self/fd/N name the process's own descriptor, which is written where it stands (a file redirected with
// ">>" is appended to), never replaced. A symbolic link is followed: the file it names is replaced, in that file's folder, and the
// link stays. A hard-linked file is replaced by a new file, not written through.
//
// While a temporary file exists, a terminating signal that can be caught (SIGTERM, SIGINT, SIGHUP, SIGQUIT,
// SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU and the rest but for the program's own faults)
// deletes it before the process ends by the signal; the private folders made with MakeSignalCleanedFolder go
// the same way. SIGXFSZ and SIGPIPE are ignored from the first save on, so a file-size limit or a closed pipe
// makes the write fail instead of killing the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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
  // The commit renames the finished temporary file without first waiting for the disk to hold all of it (the
  // system writes it on as usual): for an output as large as a movie that the run can make again. The name
  // still comes to the file only once it is written whole.
  void CommitWithoutFlush() { m_bFlush = false; }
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
  bool m_bFlush = true;
  uint64_t m_nWritten = 0;      // bytes written to the temporary file
  uint64_t m_nWrittenBack = 0;  // of them, the ones whose writing to disk has been started
  std::string m_strTarget;
  std::string m_strResolved;
  std::string m_strTemp;
  std::string m_strError;
};

// Makes a private folder (mode 0700) from `strPattern`, which ends in XXXXXX and is given back as the folder's
// path, and registers it so that a terminating signal removes it with everything in it. `nSlot` is the
// registration for ReleaseSignalCleanup (-1 when none was free: the folder is then only the caller's to
// remove). FALSE with the reason when the folder cannot be made.
bool MakeSignalCleanedFolder(std::string& strPattern, int& nSlot, std::string* pError = nullptr);
// Ends a registration of MakeSignalCleanedFolder: the folder is the caller's again (to remove or to keep).
void ReleaseSignalCleanup(int& nSlot);
// Removes every temporary file and folder a terminating signal would remove: for a run that ends at once
// without unwinding (a library that cannot be loaded). Only system calls.
void RemoveSignalCleanedTemporaries();
// The save of a run's output whose commit completes the run (a batch run's last file): once it is in place, a
// terminating signal no longer ends the run, which ends as it would have (the output is there, and with
// success). Empty: no save completes a run.
void SetRunCompletingSave(const std::string& strTargetPath);

// The files of a package, saved together into one folder: each is written whole into a hidden staging folder
// beside its target, and Commit() moves them all into place only once every one was written. A failure, an
// abandoned package or a terminating signal before that leaves every old file as it was and no temporary.
class CAtomicFileSet {
public:
  CAtomicFileSet() = default;
  ~CAtomicFileSet();
  CAtomicFileSet(const CAtomicFileSet&) = delete;
  CAtomicFileSet& operator=(const CAtomicFileSet&) = delete;

  // Starts a package for files of `strFolder`; FALSE (with LastError()) when the staging folder cannot be made.
  bool Begin(const std::string& strFolder);
  // Writes the file `strName` (a bare name) of the package; FALSE when it cannot be written whole (the package
  // then fails as a whole).
  bool Add(const std::string& strName, std::string_view bytes);
  // Renames every written file over its target. FALSE when anything failed before (nothing is replaced) or a
  // rename failed.
  bool Commit();
  // Removes what was written; no target is touched.
  void Abandon();
  bool IsBegun() const { return !m_strStage.empty(); }
  const std::string& Folder() const { return m_strFolder; }
  // The failure with its path and the system's reason.
  const std::string& LastError() const { return m_strError; }

private:
  bool Fail(std::string why);

  std::string m_strFolder;
  std::string m_strStage;
  std::vector<std::string> m_names;
  std::string m_strError;
  int m_nSlot = -1;
  bool m_bFailed = false;
};

// Opens a file for writing from its start (created, or emptied) that only its owner may read or write: a new
// file is made with mode 0600 and an existing regular one is set to 0600. Null (errno set) when it cannot be
// opened. For logs and files that may hold what the user typed or a password.
std::FILE* OpenOwnerOnlyFile(const std::string& strPath);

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
