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
#include <unistd.h>

namespace {

// The temporary files of the saves in progress, for the signal handler: a slot is claimed, its path
// written, then armed; the handler deletes the armed paths. Fixed storage, so the handler touches no heap.
constexpr int kTempSlots = 16;
struct TempSlot {
  std::atomic<bool> claimed{false};
  std::atomic<bool> armed{false};
  char path[PATH_MAX];
};
TempSlot g_tempSlots[kTempSlots];

constexpr int kCleanupSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnTerminatingSignal(int sig) {
  const int saved = errno;
  for (TempSlot& s : g_tempSlots) {
    if (s.armed.load(std::memory_order_acquire)) ::unlink(s.path);
  }
  errno = saved;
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

// Claims and arms a slot for `path`; -1 when every slot is in use (the save then goes on without cleanup).
int ArmTempSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kTempSlots; ++i) {
    bool expected = false;
    if (!g_tempSlots[i].claimed.compare_exchange_strong(expected, true)) continue;
    std::memcpy(g_tempSlots[i].path, path.c_str(), path.size() + 1);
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
  if (!FollowLinks(strTargetPath, m_strResolved)) return SetError("cannot follow the link");

  struct stat st {};
  const bool exists = ::stat(m_strResolved.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Fail("the path is a folder");
  if (exists && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
    // A pipe or a device takes the bytes as they come; there is no file to replace.
    int fd;
    do {
      fd = ::open(m_strResolved.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return SetError("cannot open the file for writing");
    m_fd = fd;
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
  }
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
    return true;
  }
  if (::fsync(m_fd) != 0) {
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
  if (std::rename(m_strTemp.c_str(), m_strResolved.c_str()) != 0) {
    SetError("cannot replace the file");
    Abandon();
    return false;
  }
  m_strTemp.clear();
  DisarmTempSlot(m_nTempSlot);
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
