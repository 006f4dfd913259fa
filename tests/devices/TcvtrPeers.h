// Scripted serial peers of the time-code reader and deck tests: a thread on the master side of a pseudo
// terminal that collects what the program sends and answers as one device family does. Each peer starts in
// its fixture and stops (joins its thread) in its destructor; every wait is bounded.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "tests/devices/DevicePeers.h"

namespace devicetest {

class ScriptedPeer {
public:
  // The script sees the bytes not yet consumed; it erases what it used and returns the reply to write.
  using Script = std::function<std::vector<uint8_t>(std::vector<uint8_t>& pending)>;

  explicit ScriptedPeer(Script script) : m_script(std::move(script)) {
    m_thread = std::thread([this] { Run(); });
  }
  ~ScriptedPeer() { Stop(); }
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  bool Ok() const { return m_pty.Ok(); }
  const std::string& SlavePath() const { return m_pty.SlavePath(); }
  void Stop() {
    m_bStop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  std::vector<uint8_t> Received() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
  }
  std::vector<uint64_t> ReceivedTimes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_times;
  }
  void ClearReceived() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.clear();
    m_times.clear();
  }
  // Waits until at least n bytes came.
  bool WaitFor(size_t n, int nTimeoutMs) const {
    const uint64_t deadline = MonotonicMilliseconds() + nTimeoutMs;
    while (MonotonicMilliseconds() < deadline) {
      if (Received().size() >= n) return true;
      SleepMilliseconds(2);
    }
    return Received().size() >= n;
  }
  // Delay before each reply goes out (a slow device).
  std::atomic<int> m_nReplyDelayMs{0};

private:
  void Run() {
    std::vector<uint8_t> pending;
    while (!m_bStop) {
      struct pollfd p = {m_pty.Master(), POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      uint8_t buf[256];
      const ssize_t r = ::read(m_pty.Master(), buf, sizeof buf);
      if (r <= 0) continue;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        const uint64_t now = MonotonicMilliseconds();
        for (ssize_t i = 0; i < r; ++i) {
          m_received.push_back(buf[i]);
          m_times.push_back(now);
        }
      }
      pending.insert(pending.end(), buf, buf + r);
      std::vector<uint8_t> reply = m_script(pending);
      if (!reply.empty()) {
        for (int waited = 0; waited < m_nReplyDelayMs && !m_bStop; waited += 5) SleepMilliseconds(5);
        m_pty.Write(reply);
      }
    }
  }

  PtyPair m_pty;
  Script m_script;
  std::thread m_thread;
  std::atomic<bool> m_bStop{false};
  mutable std::mutex m_mutex;
  std::vector<uint8_t> m_received;
  std::vector<uint64_t> m_times;
};

inline uint8_t SonySum(const std::vector<uint8_t>& v) {
  uint8_t s = 0;
  for (uint8_t b : v) s = static_cast<uint8_t>(s + b);
  return s;
}

inline std::vector<uint8_t> SonyFrame(std::vector<uint8_t> v) {
  v.push_back(SonySum(v));
  return v;
}

// A Sony 9-pin deck: checks each command's checksum and answers with ACK, the time data, the timer-mode
// status, or NAK (a wrong checksum, or a command it is told to refuse).
struct SonyDeckState {
  std::atomic<uint8_t> hours{0x01}, minutes{0x00}, seconds{0x00}, frames{0x00};
  std::atomic<bool> silent{false};      // answers nothing
  std::atomic<bool> shortTime{false};   // the time reply stops after five bytes
  std::atomic<bool> badTimeSum{false};  // the time reply carries a wrong checksum
  std::atomic<bool> advanceOnShuttle{false};
  std::atomic<int> nakCmd2{-1};         // CMD2 of the command it refuses
  std::atomic<int> ignoreCmd2{-1};      // CMD2 of the command it leaves unanswered
};

inline ScriptedPeer::Script SonyDeckScript(SonyDeckState& st) {
  return [&st](std::vector<uint8_t>& pending) {
    std::vector<uint8_t> out;
    while (pending.size() >= 3) {
      const size_t len = (pending[0] & 0x0F) + 3u;
      if (pending.size() < len) break;
      std::vector<uint8_t> cmd(pending.begin(), pending.begin() + static_cast<long>(len));
      pending.erase(pending.begin(), pending.begin() + static_cast<long>(len));
      if (st.silent) continue;
      const uint8_t sum = SonySum(std::vector<uint8_t>(cmd.begin(), cmd.end() - 1));
      if (sum != cmd.back() || cmd[1] == st.nakCmd2) {
        auto nak = SonyFrame({0x11, 0x12, 0x00});
        out.insert(out.end(), nak.begin(), nak.end());
        continue;
      }
      if (cmd[1] == st.ignoreCmd2) continue;
      std::vector<uint8_t> r;
      if (cmd[0] == 0x61 && cmd[1] == 0x0C) {
        r = SonyFrame({0x74, 0x04, st.frames, st.seconds, st.minutes, st.hours});
        if (st.badTimeSum) r.back() ^= 0x5A;
        if (st.shortTime) r.resize(5);
      } else if (cmd[0] == 0x60 && cmd[1] == 0x36) {
        r = SonyFrame({0x71, 0x36, 0x00});
      } else {
        if (cmd[0] == 0x21 && st.advanceOnShuttle) st.frames = static_cast<uint8_t>(st.frames + 1);
        r = SonyFrame({0x10, 0x01});
      }
      out.insert(out.end(), r.begin(), r.end());
    }
    return out;
  };
}

// A Panasonic STX/ETX deck: "QCD" with the time digits, "QOP" with its operation text, others acknowledged.
struct PanaDeckState {
  std::mutex mutex;
  std::string digits = "1234567";   // h mm ss ff
  std::string operation = "OSP";
  std::vector<std::string> commands;  // every command text received
  std::atomic<bool> shortTime{false};
  std::atomic<bool> errorReply{false};
  std::atomic<bool> silent{false};
};

inline ScriptedPeer::Script PanaDeckScript(PanaDeckState& st) {
  return [&st](std::vector<uint8_t>& pending) {
    std::vector<uint8_t> out;
    for (;;) {
      auto stx = std::find(pending.begin(), pending.end(), uint8_t{0x02});
      if (stx == pending.end()) {
        pending.clear();
        break;
      }
      auto etx = std::find(stx, pending.end(), uint8_t{0x03});
      if (etx == pending.end()) break;
      const std::string text(stx + 1, etx);
      pending.erase(pending.begin(), etx + 1);
      std::lock_guard<std::mutex> lock(st.mutex);
      st.commands.push_back(text);
      if (st.silent) continue;
      std::string r;
      if (st.errorReply) r = "ER001";
      else if (text == "QCD") r = st.shortTime ? std::string("QCD12345") : "QCD" + st.digits;
      else if (text == "QOP") r = st.operation;
      out.push_back(0x02);
      out.insert(out.end(), r.begin(), r.end());
      out.push_back(0x03);
    }
    return out;
  };
}

// A Panasonic ASCII deck: "OK" CR LF for every line.
inline ScriptedPeer::Script PanaAsciiScript() {
  return [](std::vector<uint8_t>& pending) {
    std::vector<uint8_t> out;
    for (;;) {
      auto lf = std::find(pending.begin(), pending.end(), uint8_t{'\n'});
      if (lf == pending.end()) break;
      pending.erase(pending.begin(), lf + 1);
      for (char c : std::string("OK\r\n")) out.push_back(static_cast<uint8_t>(c));
    }
    return out;
  };
}

// An Ultech encoder asked for its time code (BEL, or SOH R CR): four bytes.
inline ScriptedPeer::Script UltechScript(std::vector<uint8_t> reply) {
  return [reply](std::vector<uint8_t>& pending) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < pending.size(); ++i) {
      if (pending[i] == 0x07 || pending[i] == 0x0D) out.insert(out.end(), reply.begin(), reply.end());
    }
    pending.clear();
    return out;
  };
}

// A BCD TC-100: CR, the time text and LF for "L" or "V".
inline ScriptedPeer::Script BcdScript(std::string text) {
  return [text](std::vector<uint8_t>& pending) {
    std::vector<uint8_t> out;
    for (uint8_t b : pending)
      if (b == 'L' || b == 'V') {
        out.push_back('\r');
        out.insert(out.end(), text.begin(), text.end());
        out.push_back('\n');
      }
    pending.clear();
    return out;
  };
}

}  // namespace devicetest
