// A loopback Cavena STU for the subtitle link tests: it takes the length-prefixed messages, checks every
// length and that the sequence numbers follow each other, records the messages with their arrival time,
// and answers each (status 101, identification 115, subtitle control 118 with status 2, subtitle 101) or,
// on cue, goes silent, sends garbage, closes the connection (at once or in the middle of a reply) and stops
// listening.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/CTcpSocket.h"
#include "platform/Clock.h"

namespace stutest {

struct StuMessage {
  std::vector<uint8_t> bytes;   // the whole message, length field included
  uint64_t nArrivedMs = 0;
  uint16_t Code() const { return bytes.size() >= 5 ? static_cast<uint16_t>((bytes[3] << 8) | bytes[4]) : 0; }
  uint8_t Sequence() const { return bytes.size() >= 3 ? bytes[2] : 0; }
  uint16_t Be16(size_t at) const { return static_cast<uint16_t>((bytes.at(at) << 8) | bytes.at(at + 1)); }
};

class FakeStu {
public:
  enum class Mode { kAnswer, kSilent, kGarbage, kCloseOnNext, kWrongControlStatus, kCloseMidReply };

  FakeStu() {
    m_listener.Listen(0);
    m_nPort = m_listener.Port();
    m_thread = std::thread([this] { Run(); });
  }
  ~FakeStu() { Stop(); }
  FakeStu(const FakeStu&) = delete;
  FakeStu& operator=(const FakeStu&) = delete;

  uint16_t Port() const { return m_nPort; }
  void SetMode(Mode m) { m_mode.store(m); }
  void Stop() {
    m_bStop = true;
    if (m_thread.joinable()) m_thread.join();
    m_listener.Close();
  }
  std::vector<StuMessage> Messages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
  }
  std::vector<uint16_t> Codes() const {
    std::vector<uint16_t> v;
    for (const auto& m : Messages()) v.push_back(m.Code());
    return v;
  }
  // Faults the device found in what it was sent (bad lengths, a sequence number out of turn).
  std::vector<std::string> Faults() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_faults;
  }
  int Connections() const { return m_nConnections.load(); }
  bool WaitForCount(size_t n, int nTimeoutMs) const {
    const uint64_t end = MonotonicMilliseconds() + nTimeoutMs;
    while (MonotonicMilliseconds() < end) {
      if (Messages().size() >= n) return true;
      SleepMilliseconds(5);
    }
    return Messages().size() >= n;
  }
  static std::vector<uint8_t> Reply(uint8_t seq, uint16_t code, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> m;
    const size_t rest = 11 + body.size();
    m.push_back(static_cast<uint8_t>(rest & 0xFF));
    m.push_back(static_cast<uint8_t>(rest >> 8));
    m.push_back(seq);
    m.push_back(static_cast<uint8_t>(code >> 8));
    m.push_back(static_cast<uint8_t>(code & 0xFF));
    m.insert(m.end(), 8, 0);
    m.insert(m.end(), body.begin(), body.end());
    return m;
  }

private:
  void Run() {
    while (!m_bStop) {
      std::unique_ptr<CTcpSocket> s = m_listener.Accept(20);
      if (!s) continue;
      ++m_nConnections;
      if (!Serve(*s)) {
        // Closed on cue: the device is gone, no further connection is taken.
        s->Close();
        m_listener.Close();
        while (!m_bStop) SleepMilliseconds(5);
        return;
      }
    }
  }
  bool ReadExact(CTcpSocket& s, uint8_t* p, size_t n) {
    size_t got = 0;
    while (got < n && !m_bStop) {
      const int r = s.Recv(p + got, n - got, 20);
      if (r < 0) return false;
      got += static_cast<size_t>(r);
    }
    return got == n;
  }
  // FALSE when the device closed on cue.
  bool Serve(CTcpSocket& s) {
    while (!m_bStop) {
      uint8_t len[2];
      if (!ReadExact(s, len, 2)) return true;
      const size_t rest = static_cast<size_t>(len[0] | (len[1] << 8));
      StuMessage m;
      m.bytes.assign(len, len + 2);
      if (rest < 11 || rest + 2 >= 1100) {
        Fault("length " + std::to_string(rest));
        return true;
      }
      m.bytes.resize(2 + rest);
      if (!ReadExact(s, m.bytes.data() + 2, rest)) return true;
      m.nArrivedMs = MonotonicMilliseconds();
      Check(m);
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(m);
      }
      const Mode mode = m_mode.load();
      if (mode == Mode::kSilent) continue;
      if (mode == Mode::kCloseOnNext) return false;
      if (mode == Mode::kCloseMidReply) {
        const auto part = Reply(m.Sequence(), 115, {0, 0});
        s.Send(part.data(), 6, 1000);
        return false;
      }
      if (mode == Mode::kGarbage) {
        const uint8_t junk[] = {0xFF, 0xFF, 0x01, 0x02, 0x03};
        s.Send(junk, sizeof junk, 1000);
        continue;
      }
      std::vector<uint8_t> reply;
      switch (m.Code()) {
        case 34: reply = Reply(m.Sequence(), 115, {0, 0}); break;
        case 46:
          reply = Reply(m.Sequence(), 118, {0, 1, static_cast<uint8_t>(mode == Mode::kWrongControlStatus ? 3 : 2)});
          break;
        default: reply = Reply(m.Sequence(), 101, {0, 0}); break;
      }
      s.Send(reply.data(), reply.size(), 1000);
    }
    return true;
  }
  void Check(const StuMessage& m) {
    const uint8_t seq = m.Sequence();
    if (m_bHaveSeq && seq != static_cast<uint8_t>(m_nLastSeq + 1)) Fault("sequence " + std::to_string(seq));
    m_bHaveSeq = true;
    m_nLastSeq = seq;
    for (size_t i = 5; i < 13; ++i)
      if (m.bytes[i] != 0) Fault("header byte " + std::to_string(i));
    // The first count of every body but the status's covers the rest of the message.
    if (m.Code() != 21 && m.bytes.size() >= 15 && m.Be16(13) != m.bytes.size() - 15)
      Fault("body count " + std::to_string(m.Be16(13)) + " of " + std::to_string(m.bytes.size() - 15));
  }
  void Fault(const std::string& s) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.push_back(s);
  }

  CTcpListener m_listener;
  uint16_t m_nPort = 0;
  std::atomic<bool> m_bStop{false};
  std::atomic<Mode> m_mode{Mode::kAnswer};
  std::atomic<int> m_nConnections{0};
  std::thread m_thread;
  mutable std::mutex m_mutex;
  std::vector<StuMessage> m_messages;
  std::vector<std::string> m_faults;
  bool m_bHaveSeq = false;
  uint8_t m_nLastSeq = 0;
};

}  // namespace stutest
