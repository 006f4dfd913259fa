// A scripted AT modem on the master side of a pseudo-terminal pair: it answers "AT", "ATZ" and the init
// command with "OK", a dial ("ATD...") with the result the test chose, and after "CONNECT" keeps what the
// program sends as data and sends the device's bytes the test gives. Started by its constructor, stopped by
// its destructor; every wait is bounded.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/devices/DevicePeers.h"

namespace devicetest {

class ModemPeer {
public:
  // dialResult: the line sent after the final dial ("CONNECT 9600", "BUSY", "" for silence).
  explicit ModemPeer(std::string dialResult = "CONNECT 9600", bool bAnswer = true)
      : m_strDialResult(std::move(dialResult)), m_bAnswer(bAnswer) {
    m_thread = std::thread([this] { Run(); });
  }
  ~ModemPeer() { Stop(); }
  ModemPeer(const ModemPeer&) = delete;
  ModemPeer& operator=(const ModemPeer&) = delete;

  bool Ok() const { return m_pty.Ok(); }
  const std::string& SlavePath() const { return m_pty.SlavePath(); }
  void Stop() {
    m_bStop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  // The command lines received, in order.
  std::vector<std::string> Commands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
  }
  bool HasCommand(const std::string& c) const {
    for (const std::string& s : Commands())
      if (s == c) return true;
    return false;
  }
  std::vector<uint8_t> Data() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_data;
  }
  bool Connected() const { return m_bConnected; }
  // The remote end hangs up: "NO CARRIER", and the modem is in command mode again.
  void DropCarrier() {
    m_bConnected = false;
    Reply("NO CARRIER");
  }
  // Bytes from the device while connected (a result line such as "\r\nNO CARRIER\r\n" too).
  void Send(const std::string& s) { m_pty.Write(std::vector<uint8_t>(s.begin(), s.end())); }
  void Send(const std::vector<uint8_t>& b) { m_pty.Write(b); }
  // Waits until the data holds n bytes or nTimeoutMs passed.
  bool WaitData(size_t n, int nTimeoutMs) const {
    const uint64_t deadline = MonotonicMilliseconds() + nTimeoutMs;
    while (MonotonicMilliseconds() < deadline) {
      if (Data().size() >= n) return true;
      SleepMilliseconds(5);
    }
    return Data().size() >= n;
  }
  bool WaitCommand(const std::string& c, int nTimeoutMs) const {
    const uint64_t deadline = MonotonicMilliseconds() + nTimeoutMs;
    while (MonotonicMilliseconds() < deadline) {
      if (HasCommand(c)) return true;
      SleepMilliseconds(5);
    }
    return HasCommand(c);
  }
  std::string m_strDialResult;

private:
  void Reply(const std::string& s) { Send("\r\n" + s + "\r\n"); }
  void Run() {
    std::string line;
    while (!m_bStop) {
      std::vector<uint8_t> got = m_pty.Read(1, 10);
      for (uint8_t b : got) {
        if (m_bConnected) {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_data.push_back(b);
          // "+++" then "ATH0": back on hook.
          const std::string tail(m_data.end() - std::min<size_t>(m_data.size(), 3), m_data.end());
          if (tail == "+++") m_bConnected = false;
          continue;
        }
        if (b != '\r') {
          if (b != '\n' && line.size() < 200) line.push_back(static_cast<char>(b));
          continue;
        }
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_commands.push_back(line);
        }
        const std::string cmd = line;
        line.clear();
        if (!m_bAnswer) continue;
        if (cmd.rfind("ATD", 0) == 0 && cmd.back() != ';') {
          if (m_strDialResult.empty()) continue;
          SleepMilliseconds(20);
          Reply(m_strDialResult);
          if (m_strDialResult.rfind("CONNECT", 0) == 0) m_bConnected = true;
        } else if (cmd.rfind("AT", 0) == 0) {
          Reply("OK");
        }
      }
    }
  }

  PtyPair m_pty;
  bool m_bAnswer;
  std::thread m_thread;
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bConnected{false};
  mutable std::mutex m_mutex;
  std::vector<std::string> m_commands;
  std::vector<uint8_t> m_data;
};

}  // namespace devicetest
