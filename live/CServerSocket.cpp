// The speech job's loopback listener.
#include "live/CServerSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

CServerSocket::~CServerSocket() {
  CloseClient();
  if (m_nListen >= 0) ::close(m_nListen);
}

// The zeroed address leaves the port at 0, which asks the system for a free one; getsockname then
// reads back which it was. The members are set only once every step has succeeded.
int CServerSocket::Listen(int& nPort) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return errno;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::listen(s, 1) != 0) {
    // Saved first, because close can overwrite errno.
    const int err = errno;
    ::close(s);
    return err ? err : EINVAL;
  }
  m_nListen = s;
  m_nPort = ntohs(a.sin_port);
  nPort = m_nPort;
  return 0;
}

long CServerSocket::LoopbackSocketOwner(int nLocalPort, int nRemotePort) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);  // the heading
  char want[64];
  std::snprintf(want, sizeof want, "0100007F:%04X 0100007F:%04X", nLocalPort, nRemotePort);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retr;
    long uid = -1;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid)) continue;
    if (local + " " + remote == want) return uid;
  }
  return -1;
}

void CServerSocket::Poll() {
  if (m_nListen < 0) return;
  Accept();
  if (m_nClient >= 0) Receive();
}

// Takes everything waiting in one go, so surplus connections are closed at once and do not sit in
// the queue.
void CServerSocket::Accept() {
  for (;;) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int c = ::accept4(m_nListen, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (c < 0) return;  // nothing waiting
    // One client, from this machine's loopback address and this user.
    const bool bLoopback = peer.sin_family == AF_INET && peer.sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    // Looks up the peer's end of the connection, where its port is the local one and ours the
    // remote. Our own end would show our own user.
    const bool bSameUser =
        bLoopback && LoopbackSocketOwner(ntohs(peer.sin_port), m_nPort) == static_cast<long>(::geteuid());
    // m_bHadClient stays set after the client leaves, so there is no second connection.
    if (m_bHadClient || !bSameUser) {
      ::close(c);
      ++m_nRefused;
      continue;
    }
    m_nClient = c;
    m_bHadClient = true;
  }
}

void CServerSocket::Receive() {
  char buf[1024];
  for (;;) {
    const ssize_t n = ::recv(m_nClient, buf, sizeof buf, 0);
    if (n == 0) {  // the companion closed its end
      CloseClient();
      return;
    }
    if (n < 0) {
      // A signal cut the call short, so it is tried again; EAGAIN just means nothing more has
      // arrived.
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) CloseClient();
      return;
    }
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buf[i];
      if (c == '\n') continue;
      if (c == '\r') {
        // An over-long line ends here without being queued, and the next one starts afresh.
        if (!m_bDropping && !m_strLine.empty()) m_lines.push_back(m_strLine);
        m_strLine.clear();
        m_bDropping = false;
        continue;
      }
      if (m_bDropping) continue;
      // A line of exactly 65536 bytes is kept; one byte more discards it up to its CR.
      if (m_strLine.size() >= kMaxLine) {
        m_strLine.clear();
        m_bDropping = true;
        continue;
      }
      m_strLine.push_back(c);
    }
  }
}

// An unfinished line is lost with the connection, but complete lines stay queued for PopLine.
void CServerSocket::CloseClient() {
  if (m_nClient >= 0) ::close(m_nClient);
  m_nClient = -1;
  m_strLine.clear();
  m_bDropping = false;
}

bool CServerSocket::PopLine(std::string& strLine) {
  if (m_lines.empty()) return false;
  strLine = std::move(m_lines.front());
  m_lines.pop_front();
  return true;
}
