// A pseudo-terminal pair for the live tests whose device is closed and opened again: unlike the device
// tests' pair it keeps no slave descriptor of its own, so the exclusive mode the serial port sets ends
// with the port's close and the next open succeeds, as on a real port.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Clock.h"

namespace livetest {

class ReopenablePty {
public:
  ReopenablePty() {
    int slave = -1;
    if (::openpty(&m_master, &slave, nullptr, nullptr, nullptr) != 0) return;
    char name[128] = {};
    if (::ttyname_r(slave, name, sizeof name) == 0) m_strSlave = name;
    struct termios t;
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    ::close(slave);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
  }
  ~ReopenablePty() {
    if (m_master >= 0) ::close(m_master);
  }
  ReopenablePty(const ReopenablePty&) = delete;
  ReopenablePty& operator=(const ReopenablePty&) = delete;
  bool Ok() const { return m_master >= 0 && !m_strSlave.empty(); }
  const std::string& SlavePath() const { return m_strSlave; }

  // Reads from the master until nWant bytes came or nTimeoutMs passed.
  std::vector<uint8_t> Read(size_t nWant, int nTimeoutMs) {
    std::vector<uint8_t> got;
    const uint64_t deadline = MonotonicMilliseconds() + nTimeoutMs;
    while (got.size() < nWant && MonotonicMilliseconds() < deadline) {
      struct pollfd p = {m_master, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) {
        continue;
      }
      uint8_t buf[256];
      const ssize_t r = ::read(m_master, buf, sizeof buf);
      if (r <= 0) {
        SleepMilliseconds(2);   // EIO while the slave is closed
        continue;
      }
      got.insert(got.end(), buf, buf + r);
    }
    return got;
  }
  void Write(const std::vector<uint8_t>& b) {
    if (!b.empty()) (void)!::write(m_master, b.data(), b.size());
  }

private:
  int m_master = -1;
  std::string m_strSlave;
};

}  // namespace livetest
