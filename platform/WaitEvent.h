// An event a thread waits on with a bounded wait, set by another thread: the stop and stopped events of
// worker threads. Automatic reset clears the event when a wait takes it; manual reset keeps it set.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class CWaitEvent {
public:
  explicit CWaitEvent(bool bManualReset = false) : m_bManual(bManualReset) {}

  void Set() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bSet = true;
    }
    m_cv.notify_all();
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bSet = false;
  }
  bool IsSet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bSet;
  }
  // TRUE when the event was set within nMs milliseconds (0: only a look).
  bool Wait(int64_t nMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(nMs < 0 ? 0 : nMs), [this] { return m_bSet; })) return false;
    if (!m_bManual) m_bSet = false;
    return true;
  }

private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_bSet = false;
  bool m_bManual;
};
