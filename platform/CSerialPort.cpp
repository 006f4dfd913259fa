// Serial port on termios.
#include "platform/CSerialPort.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/CSettingsStore.h"
#include "platform/Clock.h"

int SerialSetAnyBaud(int fd, uint32_t nBaud);   // SerialBaud2.cpp

namespace {

speed_t StandardSpeed(uint32_t nBaud) {
  switch (nBaud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return 0;
  }
}

int RemainingMs(uint64_t nDeadline) {
  uint64_t now = MonotonicMilliseconds();
  return now >= nDeadline ? 0 : static_cast<int>(nDeadline - now);
}

}  // namespace

CSerialPort::~CSerialPort() { Close(); }

int CSerialPort::Open(const std::string& strPath) {
  Close();
  int fd = ::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return m_nLastError = errno;
  if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
    int e = errno;
    ::close(fd);
    return m_nLastError = e;
  }
  struct termios t;
  if (::tcgetattr(fd, &t) != 0) {
    int e = errno;
    ::close(fd);
    return m_nLastError = e;
  }
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    int e = errno;
    ::close(fd);
    return m_nLastError = e;
  }
  m_fd = fd;
  m_strPath = strPath;
  m_bCountsKnown = false;
  TakeLineErrors();   // start the counters from now
  return 0;
}

void CSerialPort::Close() {
  if (m_fd < 0) return;
  ::tcflush(m_fd, TCIOFLUSH);
  ::ioctl(m_fd, TIOCNXCL);
  // Closing may be interrupted; the descriptor is released either way on Linux.
  ::close(m_fd);
  m_fd = -1;
  m_strPath.clear();
}

int CSerialPort::Configure(const SerialPortSettings& s) {
  if (m_fd < 0) return m_nLastError = EBADF;
  if (s.nDataBits < 5 || s.nDataBits > 8 || s.nParity < 0 || s.nParity > 4 || s.nBaud == 0)
    return m_nLastError = EINVAL;
  struct termios t;
  if (::tcgetattr(m_fd, &t) != 0) return m_nLastError = errno;
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kSizes[s.nDataBits - 5];
  switch (s.nParity) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 4: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (s.nParity != 0 && s.bParityCheck) t.c_iflag |= INPCK;
  if (s.nStopBits != 1) t.c_cflag |= CSTOPB;
  if (s.bRtsCts) t.c_cflag |= CRTSCTS;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (s.bXonXoffOut) t.c_iflag |= IXON;
  if (s.bXonXoffIn) t.c_iflag |= IXOFF;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  t.c_cc[VSTART] = 0x11;
  t.c_cc[VSTOP] = 0x13;
  speed_t sp = StandardSpeed(s.nBaud);
  if (sp != 0) {
    ::cfsetispeed(&t, sp);
    ::cfsetospeed(&t, sp);
  }
  if (::tcsetattr(m_fd, TCSANOW, &t) != 0) return m_nLastError = errno;
  if (sp == 0) {
    int e = SerialSetAnyBaud(m_fd, s.nBaud);
    if (e != 0) return m_nLastError = e;
  }
  // An XOFF that an earlier session of the port received stays in force in the driver: output resumes here,
  // so the peer's next XOFF is the one that counts.
  ::tcflow(m_fd, TCOON);
  return 0;
}

int CSerialPort::Write(const uint8_t* p, size_t n, int nTimeoutMs) {
  if (m_fd < 0) return m_nLastError = EBADF;
  const uint64_t deadline = MonotonicMilliseconds() + static_cast<uint64_t>(nTimeoutMs < 0 ? 0 : nTimeoutMs);
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(m_fd, p + done, n - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) return m_nLastError = errno;
    int left = RemainingMs(deadline);
    if (left <= 0) return m_nLastError = ETIMEDOUT;
    struct pollfd pfd = {m_fd, POLLOUT, 0};
    if (::poll(&pfd, 1, left) < 0 && errno != EINTR) return m_nLastError = errno;
  }
  return 0;
}

int CSerialPort::Read(uint8_t* p, size_t n, int nTimeoutMs) {
  if (m_fd < 0) {
    m_nLastError = EBADF;
    return -1;
  }
  const uint64_t deadline = MonotonicMilliseconds() + static_cast<uint64_t>(nTimeoutMs < 0 ? 0 : nTimeoutMs);
  for (;;) {
    ssize_t r = ::read(m_fd, p, n);
    if (r > 0) return static_cast<int>(r);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN && errno != EIO) {
      m_nLastError = errno;
      return -1;
    }
    // EIO: the other side of a pseudo terminal is not open yet; nothing to read.
    int left = RemainingMs(deadline);
    if (left <= 0) return 0;
    struct pollfd pfd = {m_fd, POLLIN, 0};
    int rc = ::poll(&pfd, 1, left < 20 ? left : 20);
    if (rc < 0 && errno != EINTR) {
      m_nLastError = errno;
      return -1;
    }
  }
}

int CSerialPort::BytesWaiting() const {
  int n = 0;
  if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &n) != 0) return 0;
  return n;
}

void CSerialPort::PurgeInput() {
  if (m_fd >= 0) ::tcflush(m_fd, TCIFLUSH);
}

void CSerialPort::PurgeOutput() {
  if (m_fd >= 0) ::tcflush(m_fd, TCOFLUSH);
}

bool CSerialPort::DrainOutput(int nTimeoutMs) {
  if (m_fd < 0) return false;
  const uint64_t deadline = MonotonicMilliseconds() + static_cast<uint64_t>(nTimeoutMs < 0 ? 0 : nTimeoutMs);
  for (;;) {
    int n = 0;
    if (::ioctl(m_fd, TIOCOUTQ, &n) != 0) return true;   // no queue to look at
    if (n <= 0) return true;
    if (RemainingMs(deadline) <= 0) return false;
    SleepMilliseconds(1);
  }
}

bool CSerialPort::SendXon() { return m_fd >= 0 && ::tcflow(m_fd, TCION) == 0; }

uint32_t CSerialPort::TakeLineErrors() {
  if (m_fd < 0) return 0;
  struct serial_icounter_struct c = {};
  if (::ioctl(m_fd, TIOCGICOUNT, &c) != 0) return 0;
  const int now[5] = {c.frame, c.overrun, c.parity, c.brk, c.buf_overrun};
  uint32_t flags = 0;
  if (m_bCountsKnown) {
    static const uint32_t kFlags[5] = {kSerialErrFrame, kSerialErrOverrun, kSerialErrParity, kSerialErrBreak,
                                       kSerialErrRxOver};
    for (int i = 0; i < 5; ++i)
      if (now[i] != m_counts[i]) flags |= kFlags[i];
  }
  for (int i = 0; i < 5; ++i) m_counts[i] = now[i];
  m_bCountsKnown = true;
  return flags;
}

uint32_t CSerialPort::ModemLines() const {
  int bits = 0;
  if (m_fd < 0 || ::ioctl(m_fd, TIOCMGET, &bits) != 0) return 0;
  uint32_t f = 0;
  if (bits & TIOCM_CTS) f |= kSerialLineCts;
  if (bits & TIOCM_DSR) f |= kSerialLineDsr;
  if (bits & TIOCM_RNG) f |= kSerialLineRing;
  if (bits & TIOCM_CAR) f |= kSerialLineCd;
  return f;
}

std::string CComPortMap::NodeFor(int nPort) const {
  auto it = m_nodes.find(nPort);
  if (it != m_nodes.end() && !it->second.empty()) return it->second;
  return "/dev/ttyS" + std::to_string(nPort < 1 ? 0 : nPort - 1);
}

void CComPortMap::Load(const CSettingsStore& store) {
  for (int n = 1; n <= 99; ++n) {
    std::string node;
    if (store.GetString(kSection, "COM" + std::to_string(n), node) && !node.empty()) m_nodes[n] = node;
  }
}
