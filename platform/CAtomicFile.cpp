// Atomic save through a temporary file in the target's folder (see CAtomicFile.h).
#include "platform/CAtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CAtomicFile::~CAtomicFile() { Abandon(); }

bool CAtomicFile::SetError(const char* what) {
  m_strError = std::string(what) + ": " + std::strerror(errno);
  return false;
}

bool CAtomicFile::Open(const std::string& strTargetPath) {
  Abandon();
  m_strTarget = strTargetPath;
  m_bWriteFailed = false;
  m_strError.clear();
  // The temporary file lies in the target's folder, so the rename never crosses file systems.
  std::string::size_type slash = strTargetPath.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string() : strTargetPath.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? strTargetPath : strTargetPath.substr(slash + 1);
  std::string templ = folder + "." + name + ".tmp-XXXXXX";
  std::string buf = templ;
  int fd = mkstemp(buf.data());
  if (fd < 0) return SetError("cannot create a temporary file");
  // Keep the permissions of an existing target; a new file gets the usual 0666 less the umask.
  struct stat st;
  if (stat(strTargetPath.c_str(), &st) == 0) {
    fchmod(fd, st.st_mode & 07777);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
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
      return SetError("cannot write the temporary file");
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
  if (::fsync(m_fd) != 0) {
    SetError("cannot flush the temporary file");
    Abandon();
    return false;
  }
  int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0) {
    SetError("cannot close the temporary file");
    ::unlink(m_strTemp.c_str());
    m_strTemp.clear();
    return false;
  }
  if (std::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0) {
    SetError("cannot replace the file");
    ::unlink(m_strTemp.c_str());
    m_strTemp.clear();
    return false;
  }
  m_strTemp.clear();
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
}

bool CAtomicFile::SaveWholeFile(const std::string& strPath, std::string_view bytes, std::string* pError) {
  CAtomicFile file;
  bool ok = file.Open(strPath) && file.Write(bytes) && file.Commit();
  if (!ok && pError) *pError = file.LastError();
  return ok;
}

bool ReadWholeFile(const std::string& strPath, std::string& out, std::string* pError) {
  int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (pError) *pError = std::string("cannot open the file: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    if (pError) *pError = "the path is a folder";
    return false;
  }
  std::string data;
  if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (pError) *pError = std::string("cannot read the file: ") + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (r == 0) break;
    data.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  out = std::move(data);
  return true;
}
