// Atomic save through a temporary file in the target's folder, writing through to pipes and character
// devices, and the bounded whole-file read (see CAtomicFile.h).
#include "platform/CAtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

namespace {

// The temporary files of the saves in progress and the private folders of the runs in progress, for the
// signal handler: a slot is claimed, its path written, then armed; the handler deletes the armed paths (a
// folder with everything in it). Fixed storage, so the handler touches no heap.
constexpr int kTempSlots = 32;
struct TempSlot {
  std::atomic<bool> claimed{false};
  std::atomic<bool> armed{false};
  bool folder = false;
  char path[PATH_MAX];
};
TempSlot g_tempSlots[kTempSlots];

// Every signal whose default action ends the process and that can be caught, but for the faults of the
// program itself (a crash is not cleaned up after) and SIGPIPE and SIGXFSZ, which a save ignores so that the
// write fails instead.
constexpr int kCleanupSignals[] = {SIGTERM, SIGINT,    SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                   SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSYS};

struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// Removes what the folder open as `dirFd` holds, folders in it to `depth` levels; only system calls, so it
// may run in a signal handler.
void RemoveFolderContents(int dirFd, int depth) {
  alignas(LinuxDirent64) char buf[2048];
  for (int pass = 0; pass < 64; ++pass) {
    if (::lseek(dirFd, 0, SEEK_SET) != 0) return;
    bool removed = false;
    for (;;) {
      const long n = ::syscall(SYS_getdents64, dirFd, buf, sizeof buf);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const auto* e = reinterpret_cast<const LinuxDirent64*>(buf + at);
        at += e->d_reclen;
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        if (::unlinkat(dirFd, name, 0) == 0) {
          removed = true;
          continue;
        }
        if (errno != EISDIR || depth <= 0) continue;
        const int sub = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        RemoveFolderContents(sub, depth - 1);
        ::close(sub);
        if (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0) removed = true;
      }
    }
    if (!removed) return;
  }
}

void RemoveFolderSignalSafe(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  RemoveFolderContents(fd, 8);
  ::close(fd);
  ::rmdir(path);
}

// Set once the save that completes the run is committed (SetRunCompletingSave).
std::atomic<bool> g_bRunOutputInPlace{false};
std::string g_strRunCompletingSave;

void RemoveArmedTemporaries() {
  for (TempSlot& s : g_tempSlots) {
    if (!s.armed.load(std::memory_order_acquire)) continue;
    if (s.folder) RemoveFolderSignalSafe(s.path);
    else ::unlink(s.path);
  }
}

void OnTerminatingSignal(int sig) {
  const int saved = errno;
  RemoveArmedTemporaries();
  errno = saved;
  // The run's output is in place: the run goes on to its end (a second signal ends it, as the handler was reset).
  if (g_bRunOutputInPlace.load(std::memory_order_acquire)) return;
  // The handler was reset to the default action on entry: the signal raised again ends the process as the
  // signal would have, once this handler returns.
  ::raise(sig);
}

// Once per process, at the first save: the cleanup handler for the signals that still have their default
// action (a signal the parent chose to ignore stays ignored), and SIGXFSZ and SIGPIPE ignored so that a
// file-size limit or a reader that went away fails the write.
void InstallSaveSignalHandling() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : kCleanupSignals) {
      struct sigaction old {};
      if (::sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
      struct sigaction sa {};
      sa.sa_handler = OnTerminatingSignal;
      sigemptyset(&sa.sa_mask);
      for (int other : kCleanupSignals) sigaddset(&sa.sa_mask, other);
      sa.sa_flags = SA_RESETHAND;
      ::sigaction(sig, &sa, nullptr);
    }
    for (int sig : {SIGXFSZ, SIGPIPE}) {
      struct sigaction old {};
      if (::sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
      struct sigaction sa {};
      sa.sa_handler = SIG_IGN;
      sigemptyset(&sa.sa_mask);
      ::sigaction(sig, &sa, nullptr);
    }
  });
}

// Blocks the cleanup signals for the life of a scope, so a temporary file is never created unseen by the
// handler.
class CBlockCleanupSignals {
public:
  CBlockCleanupSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &m_old);
  }
  ~CBlockCleanupSignals() { pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }

private:
  sigset_t m_old;
};

// Claims and arms a slot for `path` (a file, or a folder removed with what it holds); -1 when every slot is in
// use (the save then goes on without cleanup).
int ArmTempSlot(const std::string& path, bool folder = false) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kTempSlots; ++i) {
    bool expected = false;
    if (!g_tempSlots[i].claimed.compare_exchange_strong(expected, true)) continue;
    std::memcpy(g_tempSlots[i].path, path.c_str(), path.size() + 1);
    g_tempSlots[i].folder = folder;
    g_tempSlots[i].armed.store(true, std::memory_order_release);
    return i;
  }
  return -1;
}

void DisarmTempSlot(int& slot) {
  if (slot < 0) return;
  g_tempSlots[slot].armed.store(false, std::memory_order_release);
  g_tempSlots[slot].claimed.store(false, std::memory_order_release);
  slot = -1;
}

std::string FolderOf(const std::string& path) {
  std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links from `path` to the file they name, which need not exist yet. FALSE (errno set)
// on a loop or an unreadable link.
bool FollowLinks(const std::string& path, std::string& resolved) {
  std::string p = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      resolved = p;
      return true;
    }
    char buf[PATH_MAX];
    ssize_t n = ::readlink(p.c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) {
      if (n >= 0) errno = ENAMETOOLONG;
      return false;
    }
    std::string link(buf, static_cast<size_t>(n));
    p = link[0] == '/' ? link : FolderOf(p) + link;
  }
  errno = ELOOP;
  return false;
}

// How long a save waits for a pipe's reader to open it: 200 steps of 10 ms.
constexpr int kPipeReaderWaitSteps = 200;
constexpr useconds_t kPipeReaderWaitStepUs = 10000;

// The descriptor a path of the process's own open files names: /dev/stdout (1), /dev/stderr (2), /dev/fd/N and
// /proc/self/fd/N; -1 for any other path.
int OwnDescriptorOf(const std::string& path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const size_t n = std::strlen(prefix);
    if (path.compare(0, n, prefix) != 0 || path.size() == n || path.size() > n + 9) continue;
    int fd = 0;
    for (size_t i = n; i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9') return -1;
      fd = fd * 10 + (path[i] - '0');
    }
    return fd;
  }
  return -1;
}

// The same for a path whose links lead to such a path (/dev/stdin to /proc/self/fd/0, a link of the user's
// to /dev/stdout): the descriptor, never the file it has open.
int OwnDescriptorThrough(const std::string& path) {
  std::string p = path;
  for (int hop = 0; hop < 40; ++hop) {
    if (const int fd = OwnDescriptorOf(p); fd >= 0) return fd;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(p.c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return -1;
    const std::string link(buf, static_cast<size_t>(n));
    p = link[0] == '/' ? link : FolderOf(p) + link;
  }
  return -1;
}

}  // namespace

CAtomicFile::~CAtomicFile() { Abandon(); }

bool CAtomicFile::SetError(const char* what) {
  m_strError = std::string(what) + ": " + std::strerror(errno);
  return false;
}

bool CAtomicFile::Fail(std::string why) {
  m_strError = std::move(why);
  return false;
}

bool CAtomicFile::Open(const std::string& strTargetPath) {
  Abandon();
  InstallSaveSignalHandling();
  m_strTarget = strTargetPath;
  m_strResolved.clear();
  m_bWriteFailed = false;
  m_bWriteThrough = false;
  m_strError.clear();
  // A path naming one of the process's open descriptors is that descriptor, written where it stands (a file
  // opened for appending is appended to); reopening the path would lose a pipe and truncate a file.
  if (const int own = OwnDescriptorThrough(strTargetPath); own >= 0) {
    const int flags = ::fcntl(own, F_GETFL);
    if (flags < 0) return Fail("descriptor " + std::to_string(own) + " is not open");
    if ((flags & O_ACCMODE) == O_RDONLY) return Fail("descriptor " + std::to_string(own) + " is not open for writing");
    const int fd = ::fcntl(own, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return SetError("cannot use the descriptor");
    m_strResolved = strTargetPath;
    m_fd = fd;
    m_nWritten = m_nWrittenBack = 0;
    m_bWriteThrough = true;
    return true;
  }
  if (!FollowLinks(strTargetPath, m_strResolved)) return SetError("cannot follow the link");

  struct stat st {};
  const bool exists = ::stat(m_strResolved.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Fail("the path is a folder");
  if (exists && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
    // A pipe or a device takes the bytes as they come; there is no file to replace.
    // A pipe is opened without blocking: a reader that is starting gets two seconds to open it, and with none
    // there the open fails (ENXIO) instead of waiting for ever. The writes that follow wait as usual.
    const bool pipe = S_ISFIFO(st.st_mode);
    int fd;
    for (int wait = 0;; ++wait) {
      do {
        fd = ::open(m_strResolved.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (pipe ? O_NONBLOCK : 0));
      } while (fd < 0 && errno == EINTR);
      if (fd >= 0 || !pipe || errno != ENXIO || wait >= kPipeReaderWaitSteps) break;
      ::usleep(kPipeReaderWaitStepUs);
    }
    if (fd < 0 && pipe && errno == ENXIO) return SetError("no process reads the pipe");
    if (fd < 0) return SetError("cannot open the file for writing");
    if (pipe) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
    m_nWritten = m_nWrittenBack = 0;
    m_bWriteThrough = true;
    return true;
  }
  if (exists && !S_ISREG(st.st_mode)) return Fail("the path is not a file that can be written");

  // The temporary file lies in the folder of the file being replaced, so the rename never crosses file
  // systems and a link keeps naming the new file.
  const std::string folder = FolderOf(m_strResolved);
  const std::string name = m_strResolved.substr(folder.size());
  std::string buf = folder + "." + name + ".tmp-XXXXXX";
  int fd;
  {
    CBlockCleanupSignals blocked;
    fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return SetError("cannot create a temporary file");
    m_nTempSlot = ArmTempSlot(buf);
  }
  // Keep the permissions of an existing target; a new file gets the usual 0666 less the umask.
  if (exists) {
    ::fchmod(fd, st.st_mode & 07777);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  m_fd = fd;
  m_nWritten = m_nWrittenBack = 0;
  m_strTemp = buf;
  return true;
}

bool CAtomicFile::Write(const void* p, size_t n) {
  if (m_fd < 0 || m_bWriteFailed) return false;
  const char* q = static_cast<const char*>(p);
  while (n > 0) {
    ssize_t w = ::write(m_fd, q, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      m_bWriteFailed = true;
      return SetError(m_bWriteThrough ? "cannot write the file" : "cannot write the temporary file");
    }
    q += w;
    n -= static_cast<size_t>(w);
    m_nWritten += static_cast<uint64_t>(w);
  }
#ifdef __linux__
  // A large temporary file goes to disk while it is written, not all at once in the flush of the commit: every
  // few megabytes written are handed to the disk without waiting for them.
  constexpr uint64_t kWriteBackStep = uint64_t(8) << 20;
  if (!m_bWriteThrough && m_nWritten - m_nWrittenBack >= kWriteBackStep) {
    ::sync_file_range(m_fd, static_cast<off64_t>(m_nWrittenBack), static_cast<off64_t>(m_nWritten - m_nWrittenBack),
                      SYNC_FILE_RANGE_WRITE);
    m_nWrittenBack = m_nWritten;
  }
#endif
  return true;
}

bool CAtomicFile::Commit() {
  if (m_fd < 0) return false;
  if (m_bWriteFailed) {
    Abandon();
    return false;
  }
  if (m_bWriteThrough) {
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) return SetError("cannot close the file");
    if (!g_strRunCompletingSave.empty() && m_strTarget == g_strRunCompletingSave)
      g_bRunOutputInPlace.store(true, std::memory_order_release);
    return true;
  }
  if (m_bFlush && ::fsync(m_fd) != 0) {
    SetError("cannot flush the temporary file");
    Abandon();
    return false;
  }
  int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0) {
    SetError("cannot close the temporary file");
    Abandon();
    return false;
  }
  {
    // No signal comes between the rename and knowing that it was done.
    CBlockCleanupSignals blocked;
    if (std::rename(m_strTemp.c_str(), m_strResolved.c_str()) != 0) {
      SetError("cannot replace the file");
      Abandon();
      return false;
    }
    m_strTemp.clear();
    DisarmTempSlot(m_nTempSlot);
    if (!g_strRunCompletingSave.empty() && m_strTarget == g_strRunCompletingSave)
      g_bRunOutputInPlace.store(true, std::memory_order_release);
  }
  return true;
}

void CAtomicFile::Abandon() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_strTemp.empty()) {
    ::unlink(m_strTemp.c_str());
    m_strTemp.clear();
  }
  DisarmTempSlot(m_nTempSlot);
}

bool CAtomicFile::SaveWholeFile(const std::string& strPath, std::string_view bytes, std::string* pError) {
  CAtomicFile file;
  bool ok = file.Open(strPath) && file.Write(bytes) && file.Commit();
  if (!ok && pError) *pError = file.LastError();
  return ok;
}

bool MakeSignalCleanedFolder(std::string& strPattern, int& nSlot, std::string* pError) {
  InstallSaveSignalHandling();
  nSlot = -1;
  CBlockCleanupSignals blocked;
  if (!::mkdtemp(strPattern.data())) {
    if (pError) *pError = std::string("cannot make a temporary folder: ") + std::strerror(errno);
    return false;
  }
  nSlot = ArmTempSlot(strPattern, true);
  return true;
}

void ReleaseSignalCleanup(int& nSlot) { DisarmTempSlot(nSlot); }

void RemoveSignalCleanedTemporaries() { RemoveArmedTemporaries(); }

void SetRunCompletingSave(const std::string& strTargetPath) { g_strRunCompletingSave = strTargetPath; }

std::FILE* OpenOwnerOnlyFile(const std::string& strPath) {
  int fd;
  do {
    fd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
  std::FILE* f = ::fdopen(fd, "w");
  if (!f) ::close(fd);
  return f;
}

CAtomicFileSet::~CAtomicFileSet() { Abandon(); }

bool CAtomicFileSet::Fail(std::string why) {
  m_strError = std::move(why);
  m_bFailed = true;
  return false;
}

bool CAtomicFileSet::Begin(const std::string& strFolder) {
  Abandon();
  m_strError.clear();
  m_bFailed = false;
  m_strFolder = strFolder.empty() ? std::string(".") : strFolder;
  while (m_strFolder.size() > 1 && m_strFolder.back() == '/') m_strFolder.pop_back();
  std::string pattern = m_strFolder + "/.package.tmp-XXXXXX";
  std::string why;
  if (!MakeSignalCleanedFolder(pattern, m_nSlot, &why)) return Fail(m_strFolder + ": " + why);
  m_strStage = pattern;
  return true;
}

bool CAtomicFileSet::Add(const std::string& strName, std::string_view bytes) {
  if (m_strStage.empty() || m_bFailed) return false;
  if (strName.empty() || strName.find('/') != std::string::npos || strName == "." || strName == "..")
    return Fail("not a file name: " + strName);
  const std::string staged = m_strStage + "/" + strName;
  const std::string target = m_strFolder + "/" + strName;
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Fail(target + ": the path is a folder");
  if (exists && !S_ISREG(st.st_mode)) return Fail(target + ": the path is not a file that can be written");
  int fd;
  do {
    fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(target + ": cannot create a temporary file: " + std::strerror(errno));
  // Keep the permissions of an existing target; a new file gets the usual 0666 less the umask.
  if (exists) {
    ::fchmod(fd, st.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      const int err = errno;
      ::close(fd);
      return Fail(target + ": cannot write the temporary file: " + std::strerror(err));
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return Fail(target + ": cannot flush the temporary file: " + std::strerror(err));
  }
  if (::close(fd) != 0) return Fail(target + ": cannot close the temporary file: " + std::strerror(errno));
  for (const std::string& name : m_names)
    if (name == strName) return true;
  m_names.push_back(strName);
  return true;
}

bool CAtomicFileSet::Commit() {
  if (m_strStage.empty()) return Fail("the package was not begun");
  if (m_bFailed) {
    Abandon();
    return false;
  }
  bool ok = true;
  for (const std::string& name : m_names) {
    const std::string target = m_strFolder + "/" + name;
    if (std::rename((m_strStage + "/" + name).c_str(), target.c_str()) != 0 && ok) {
      m_strError = target + ": cannot replace the file: " + std::strerror(errno);
      ok = false;
    }
  }
  Abandon();
  m_bFailed = !ok;
  return ok;
}

void CAtomicFileSet::Abandon() {
  if (!m_strStage.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_strStage, ec);
    m_strStage.clear();
  }
  ReleaseSignalCleanup(m_nSlot);
  m_names.clear();
}

namespace {

// Why a file of this kind is not read as an input; null for a regular file.
const char* NotRegularReason(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return nullptr;
  if (S_ISDIR(st.st_mode)) return "the path is a folder";
  if (S_ISFIFO(st.st_mode)) return "the path is a pipe, not a regular file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "the path is a device, not a regular file";
  return "the path is not a regular file";
}

}  // namespace

bool CheckRegularFile(const std::string& strPath, std::string* pError) {
  struct stat st {};
  const char* why = nullptr;
  std::string text;
  if (::stat(strPath.c_str(), &st) != 0) text = std::string("cannot open the file: ") + std::strerror(errno);
  else if ((why = NotRegularReason(st)) != nullptr) text = why;
  else return true;
  if (pError) *pError = std::move(text);
  return false;
}

CInputFile::~CInputFile() {
  if (m_fd >= 0) ::close(m_fd);
}

bool CInputFile::Open(const std::string& strPath, std::string* pError, uint64_t nMaxBytes) {
  auto fail = [pError](std::string why) {
    if (pError) *pError = std::move(why);
    return false;
  };
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_nRead = 0;
  // A pipe or a device is refused before it is opened: opening a pipe waits for a writer, and a device may
  // never end.
  struct stat st {};
  if (::stat(strPath.c_str(), &st) != 0) return fail(std::string("cannot open the file: ") + std::strerror(errno));
  if (const char* why = NotRegularReason(st)) return fail(why);
  m_fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (m_fd < 0) return fail(std::string("cannot open the file: ") + std::strerror(errno));
  auto closeAndFail = [&](std::string why) {
    ::close(m_fd);
    m_fd = -1;
    return fail(std::move(why));
  };
  // The path may have been replaced between the two looks.
  if (::fstat(m_fd, &st) != 0) return closeAndFail(std::string("cannot read the file: ") + std::strerror(errno));
  if (const char* why = NotRegularReason(st)) return closeAndFail(why);
  if (static_cast<uint64_t>(st.st_size) > nMaxBytes)
    return closeAndFail("the file is larger than " + std::to_string(nMaxBytes) + " bytes");
  m_strPath = strPath;
  m_nSize = static_cast<uint64_t>(st.st_size);
  m_nMaxBytes = nMaxBytes;
  return true;
}

bool CInputFile::Read(void* p, size_t n, size_t& nGot, std::string* pError) {
  nGot = 0;
  auto fail = [pError](std::string why) {
    if (pError) *pError = std::move(why);
    return false;
  };
  if (m_fd < 0) return fail("the file is not open");
  for (;;) {
    const ssize_t r = ::read(m_fd, p, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("cannot read the file: ") + std::strerror(errno));
    }
    // A file that grows while it is read is held to the same limit.
    if (m_nRead + static_cast<uint64_t>(r) > m_nMaxBytes)
      return fail("the file is larger than " + std::to_string(m_nMaxBytes) + " bytes");
    m_nRead += static_cast<uint64_t>(r);
    nGot = static_cast<size_t>(r);
    return true;
  }
}

bool ReadWholeFile(const std::string& strPath, std::string& out, std::string* pError, uint64_t nMaxBytes) {
  CInputFile file;
  if (!file.Open(strPath, pError, nMaxBytes)) return false;
  try {
    std::string data;
    if (file.Size() > 0) data.reserve(static_cast<size_t>(file.Size()));
    char buf[65536];
    for (;;) {
      size_t got = 0;
      if (!file.Read(buf, sizeof buf, got, pError)) return false;
      if (got == 0) break;
      data.append(buf, got);
    }
    out = std::move(data);
  } catch (const std::bad_alloc&) {
    if (pError) *pError = "not enough memory to read the file";
    return false;
  }
  return true;
}
