// TCP on POSIX sockets.
#include "platform/CTcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Clock.h"

namespace {

// The comparison comes before the subtraction because the values are unsigned: with a deadline of
// 5000, a reading of 4990 gives 10, while 5003 gives 0 instead of wrapping to a huge number.
int RemainingMs(uint64_t nDeadline) {
  uint64_t now = MonotonicMilliseconds();
  return now >= nDeadline ? 0 : static_cast<int>(nDeadline - now);
}

// A negative time-out counts as zero. Callers fix one deadline before their loop, so retries and
// interrupted waits do not lengthen the total.
uint64_t Deadline(int nTimeoutMs) { return MonotonicMilliseconds() + static_cast<uint64_t>(nTimeoutMs < 0 ? 0 : nTimeoutMs); }

}  // namespace

CTcpSocket::~CTcpSocket() { Close(); }

// The address is handed out in network byte order on both paths, ready for Connect. pResolveError
// is written only on failure.
int CTcpSocket::Resolve(const std::string& strHost, uint32_t& nAddr, int* pResolveError) {
  struct in_addr a;
  if (::inet_pton(AF_INET, strHost.c_str(), &a) == 1) {
    nAddr = a.s_addr;
    return 0;
  }
  // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid. Only the
  // first result is used.
  struct addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* res = nullptr;
  int rc = ::getaddrinfo(strHost.c_str(), nullptr, &hints, &res);
  if (rc != 0 || res == nullptr) {
    if (pResolveError != nullptr) *pResolveError = rc;
    if (res != nullptr) ::freeaddrinfo(res);
    return kResolveFailed;
  }
  nAddr = reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(res);
  return 0;
}

std::string CTcpSocket::ResolveErrorText(int nCode) { return ::gai_strerror(nCode); }

// The descriptor stays in a local until the connection stands, so after any failure the object is
// closed and m_nLastError holds the returned code.
int CTcpSocket::Connect(uint32_t nAddr, uint16_t nPort, int nTimeoutMs, const std::atomic<bool>* pStop) {
  Close();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return m_nLastError = errno;
  // Turns off Nagle's algorithm, so small writes go out at once instead of being held back to be
  // merged.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  struct sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(nPort);
  sa.sin_addr.s_addr = nAddr;
  int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  // On a non-blocking socket EINPROGRESS means the handshake is under way; rc 0 means it is
  // already finished and the wait is skipped.
  if (rc != 0 && errno != EINPROGRESS) {
    // errno is saved first because close may overwrite it.
    int e = errno;
    ::close(fd);
    return m_nLastError = e;
  }
  if (rc != 0) {
    const uint64_t deadline = Deadline(nTimeoutMs);
    for (;;) {
      // The stop flag is tested before the deadline, so ECANCELED wins when both apply.
      if (pStop != nullptr && pStop->load()) {
        ::close(fd);
        return m_nLastError = ECANCELED;
      }
      int left = RemainingMs(deadline);
      if (left <= 0) {
        ::close(fd);
        return m_nLastError = ETIMEDOUT;
      }
      struct pollfd pfd = {fd, POLLOUT, 0};
      // Waiting in slices of at most 20 ms lets the stop flag be noticed soon: a time-out of 50 is
      // polled as about 20, 20 and 10.
      int p = ::poll(&pfd, 1, left < 20 ? left : 20);
      if (p < 0 && errno != EINTR) {
        int e = errno;
        ::close(fd);
        return m_nLastError = e;
      }
      if (p > 0) break;
    }
    // A socket turns writable when the connect fails as well as when it succeeds; SO_ERROR tells
    // which.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) {
      ::close(fd);
      return m_nLastError = err;
    }
  }
  m_fd = fd;
  m_nLastError = 0;
  return 0;
}

// After an error some of the bytes may already have been sent, and the count is not reported.
int CTcpSocket::Send(const uint8_t* p, size_t n, int nTimeoutMs) {
  if (m_fd < 0) return m_nLastError = ENOTCONN;
  const uint64_t deadline = Deadline(nTimeoutMs);
  size_t done = 0;
  while (done < n) {
    // MSG_DONTWAIT keeps the time-out in force on accepted sockets too, which are in blocking
    // mode. A partial write moves done forward: 600 of 1000 taken leaves 400 for the next round.
    ssize_t w = ::send(m_fd, p + done, n - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return m_nLastError = errno;
    // Reached when the send buffer has no room, so even a time-out of 0 sends whatever fits at
    // once.
    int left = RemainingMs(deadline);
    if (left <= 0) return m_nLastError = ETIMEDOUT;
    struct pollfd pfd = {m_fd, POLLOUT, 0};
    if (::poll(&pfd, 1, left) < 0 && errno != EINTR) return m_nLastError = errno;
  }
  return 0;
}

// Unlike the system's recv, 0 here means that the time ran out, and the end of the stream is -1.
int CTcpSocket::Recv(uint8_t* p, size_t n, int nTimeoutMs) {
  if (m_fd < 0) {
    m_nLastError = ENOTCONN;
    return -1;
  }
  const uint64_t deadline = Deadline(nTimeoutMs);
  for (;;) {
    ssize_t r = ::recv(m_fd, p, n, MSG_DONTWAIT);
    if (r > 0) return static_cast<int>(r);
    if (r == 0) {
      // Clearing the error lets the caller tell an orderly end from a failure, since both return
      // -1.
      m_nLastError = 0;
      return -1;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      m_nLastError = errno;
      return -1;
    }
    int left = RemainingMs(deadline);
    // The deadline is checked after a read attempt, so a time-out of 0 still picks up data that is
    // already there.
    if (left <= 0) return 0;
    struct pollfd pfd = {m_fd, POLLIN, 0};
    if (::poll(&pfd, 1, left < 20 ? left : 20) < 0 && errno != EINTR) {
      m_nLastError = errno;
      return -1;
    }
  }
}

// A closed socket or a failed query also gives 0, so 0 says nothing about the peer; PeerGone tests
// that.
int CTcpSocket::BytesWaiting() const {
  int n = 0;
  if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &n) != 0) return 0;
  return n;
}

bool CTcpSocket::PeerGone() {
  if (m_fd < 0) return true;
  uint8_t b;
  // MSG_PEEK leaves the byte in the queue for Recv. While unread data remains the answer is FALSE,
  // even if the peer has already closed.
  ssize_t r = ::recv(m_fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
  if (r == 0) return true;
  if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    m_nLastError = errno;
    return true;
  }
  return false;
}

// Ends both directions but keeps the descriptor, so IsOpen stays TRUE until Close.
void CTcpSocket::Shutdown() {
  if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
}

void CTcpSocket::Close() {
  if (m_fd < 0) return;
  ::shutdown(m_fd, SHUT_RDWR);
  ::close(m_fd);
  // Makes a repeated Close, including the destructor's, do nothing.
  m_fd = -1;
}

CTcpListener::~CTcpListener() { Close(); }

// Errors come back as the errno itself; m_fd is set only once the socket is listening.
int CTcpListener::Listen(uint16_t nPort) {
  Close();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  // Must be set before bind: it allows a port whose earlier connections still linger in TIME_WAIT.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(nPort);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 4) != 0) {
    int e = errno;
    ::close(fd);
    return e;
  }
  // With port 0 the system picks the port during bind, so the real number is read back for Port().
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  m_nPort = ntohs(sa.sin_port);
  m_fd = fd;
  return 0;
}

// Null covers a closed listener, a time-out, an interrupted wait and a failed accept alike. The
// returned socket owns its descriptor and outlives the listener's Close.
std::unique_ptr<CTcpSocket> CTcpListener::Accept(int nTimeoutMs) {
  if (m_fd < 0) return nullptr;
  struct pollfd pfd = {m_fd, POLLIN, 0};
  if (::poll(&pfd, 1, nTimeoutMs < 0 ? 0 : nTimeoutMs) <= 0) return nullptr;
  int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return nullptr;
  return std::make_unique<CTcpSocket>(c);
}

void CTcpListener::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_nPort = 0;
}
