// A device link that records what is written and answers reads from a queue; safe to use from the output
// thread and the test at once.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "devices/CCapDevLinks.h"

namespace devicetest {

// Stores each accepted write twice, as one run of bytes and as a separate chunk, so a test can
// check the content or the way it was split. One mutex guards the buffers and the fail flag, and
// the readers return copies, so no caller holds a reference into a buffer that another thread is
// filling.
class RecordingLink : public CCapDevLinkBase {
public:
  bool Write(const uint8_t* bytes, size_t count) override {
    std::lock_guard<std::mutex> lock(m_data);
    // A failed write leaves no trace in either record.
    if (m_bFail) return false;
    m_written.insert(m_written.end(), bytes, bytes + count);
    m_writes.emplace_back(bytes, bytes + count);
    return true;
  }
  // The time-out is ignored: an empty queue fails at once, so replies have to be queued before the
  // read.
  bool ReadByte(uint8_t& byte, int) override {
    std::lock_guard<std::mutex> lock(m_data);
    if (m_replies.empty()) return false;
    byte = m_replies.front();
    m_replies.pop_front();
    return true;
  }
  void Drain() override {}
  int FailureKind() const override { return m_nKind; }
  uint32_t FailureCode() const override { return 32; }

  void Reply(const std::vector<uint8_t>& b) {
    std::lock_guard<std::mutex> lock(m_data);
    m_replies.insert(m_replies.end(), b.begin(), b.end());
  }
  std::vector<uint8_t> Written() {
    std::lock_guard<std::mutex> lock(m_data);
    return m_written;
  }
  std::vector<std::vector<uint8_t>> Writes() {
    std::lock_guard<std::mutex> lock(m_data);
    return m_writes;
  }
  // Queued replies and the fail flag survive this.
  void Clear() {
    std::lock_guard<std::mutex> lock(m_data);
    m_written.clear();
    m_writes.clear();
  }
  void SetFail(bool b) {
    std::lock_guard<std::mutex> lock(m_data);
    m_bFail = b;
  }
  int m_nKind = 2;

private:
  std::mutex m_data;
  std::vector<uint8_t> m_written;
  std::vector<std::vector<uint8_t>> m_writes;
  std::deque<uint8_t> m_replies;
  bool m_bFail = false;
};

}  // namespace devicetest
