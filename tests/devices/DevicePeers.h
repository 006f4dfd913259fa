// Peers of the device link tests, all on this machine: a pseudo-terminal pair whose master side plays the
// serial device, and a loopback TCP peer run by a script on a thread of its own. Every peer bounds its
// waits and is stopped by its destructor, so no test leaves a thread or descriptor behind.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/CTcpSocket.h"
#include "platform/Clock.h"

namespace devicetest {

// A pseudo-terminal pair: SlavePath() is what a serial link opens; the test reads and writes the master.
class PtyPair {
public:
  PtyPair() {
    int slave = -1;
    if (::openpty(&m_master, &slave, nullptr, nullptr, nullptr) != 0) return;
    char name[128] = {};
    if (::ttyname_r(slave, name, sizeof name) == 0) m_strSlave = name;
    // Raw on both sides; the slave descriptor is closed, the link under test opens the node itself. The
    // master stays readable while the slave is closed (EIO until it is opened again).
    struct termios t;
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    m_holder = slave;   // kept open so the line discipline keeps its settings between opens
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPair() {
    if (m_master >= 0) ::close(m_master);
    if (m_holder >= 0) ::close(m_holder);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;
  bool Ok() const { return m_master >= 0 && !m_strSlave.empty(); }
  const std::string& SlavePath() const { return m_strSlave; }
  int Master() const { return m_master; }

  // Reads from the master until nWant bytes came or nTimeoutMs passed.
  std::vector<uint8_t> Read(size_t nWant, int nTimeoutMs, std::vector<uint64_t>* pTimes = nullptr) {
    std::vector<uint8_t> got;
    const uint64_t deadline = MonotonicMilliseconds() + nTimeoutMs;
    while (got.size() < nWant && MonotonicMilliseconds() < deadline) {
      struct pollfd p = {m_master, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      uint8_t buf[256];
      ssize_t r = ::read(m_master, buf, sizeof buf);
      if (r <= 0) continue;
      const uint64_t now = MonotonicMilliseconds();
      for (ssize_t i = 0; i < r; ++i) {
        got.push_back(buf[i]);
        if (pTimes) pTimes->push_back(now);
      }
    }
    return got;
  }
  void Write(const std::vector<uint8_t>& b) {
    if (!b.empty()) (void)!::write(m_master, b.data(), b.size());
  }

private:
  int m_master = -1;
  int m_holder = -1;
  std::string m_strSlave;
};

// A loopback TCP peer. The script runs on its own thread with each accepted connection; Received() holds
// every byte the peer read through the helpers below.
class TcpPeer {
public:
  using Script = std::function<void(TcpPeer&, CTcpSocket&)>;
  explicit TcpPeer(Script script, uint16_t nPort = 0) : m_script(std::move(script)) {
    m_listener.Listen(nPort);
    m_nPort = m_listener.Port();
    m_thread = std::thread([this] { Run(); });
  }
  ~TcpPeer() { Stop(); }
  TcpPeer(const TcpPeer&) = delete;
  TcpPeer& operator=(const TcpPeer&) = delete;

  uint16_t Port() const { return m_nPort; }
  void Stop() {
    m_bStop = true;
    if (m_thread.joinable()) m_thread.join();
    m_listener.Close();
  }
  bool Stopping() const { return m_bStop; }
  // Reads into Received until nWant bytes came in this call, the peer closed, or nTimeoutMs passed.
  size_t ReadSome(CTcpSocket& s, size_t nWant, int nTimeoutMs) {
    size_t n = 0;
    const uint64_t deadline = MonotonicMilliseconds() + nTimeoutMs;
    while (n < nWant && !m_bStop && MonotonicMilliseconds() < deadline) {
      uint8_t buf[512];
      int r = s.Recv(buf, std::min(sizeof buf, nWant - n), 10);
      if (r < 0) break;
      if (r == 0) continue;
      std::lock_guard<std::mutex> lock(m_mutex);
      m_received.insert(m_received.end(), buf, buf + r);
      n += static_cast<size_t>(r);
    }
    return n;
  }
  // Reads until the text arrives (or time runs out); TRUE when it did.
  bool ReadUntil(CTcpSocket& s, const std::string& text, int nTimeoutMs) {
    const uint64_t deadline = MonotonicMilliseconds() + nTimeoutMs;
    while (!m_bStop && MonotonicMilliseconds() < deadline) {
      if (Contains(text)) return true;
      ReadSome(s, 1, 10);
    }
    return Contains(text);
  }
  // Keeps reading until the peer is told to stop or the other side closes.
  void Record(CTcpSocket& s) {
    while (!m_bStop) {
      uint8_t buf[512];
      int r = s.Recv(buf, sizeof buf, 10);
      if (r < 0) return;
      if (r > 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.insert(m_received.end(), buf, buf + r);
      }
    }
  }
  static void Send(CTcpSocket& s, const std::string& text) {
    s.Send(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 1000);
  }
  std::vector<uint8_t> Received() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
  }
  std::string ReceivedText() const {
    std::vector<uint8_t> r = Received();
    return std::string(r.begin(), r.end());
  }
  bool Contains(const std::string& text) const { return ReceivedText().find(text) != std::string::npos; }
  int Connections() const { return m_nConnections; }
  // Waits until the received bytes reach nCount.
  bool WaitFor(size_t nCount, int nTimeoutMs) const {
    const uint64_t deadline = MonotonicMilliseconds() + nTimeoutMs;
    while (MonotonicMilliseconds() < deadline) {
      if (Received().size() >= nCount) return true;
      SleepMilliseconds(2);
    }
    return Received().size() >= nCount;
  }

private:
  void Run() {
    while (!m_bStop) {
      std::unique_ptr<CTcpSocket> s = m_listener.Accept(10);
      if (s == nullptr) continue;
      ++m_nConnections;
      m_script(*this, *s);
      s->Close();
    }
  }
  Script m_script;
  CTcpListener m_listener;
  uint16_t m_nPort = 0;
  std::thread m_thread;
  std::atomic<bool> m_bStop{false};
  std::atomic<int> m_nConnections{0};
  mutable std::mutex m_mutex;
  std::vector<uint8_t> m_received;
};

inline std::string Hex(const std::vector<uint8_t>& v) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < v.size(); ++i) {
    std::snprintf(b, sizeof b, i == 0 ? "%02X" : " %02X", v[i]);
    s += b;
  }
  return s;
}

}  // namespace devicetest
