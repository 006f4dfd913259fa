// The AutoSync tests' scripted time-code reader and the recorder of the messages the worker posts.
#pragma once

#include <mutex>
#include <tuple>
#include <vector>

#include "live/CAutoSync.h"
#include "platform/Clock.h"

namespace autosynctest {

// Gives the same reading until the test sets another; counts the reads.
class ScriptedReader : public IAutoSyncReader {
public:
  bool ReadDeviceTimecode(CTimecode* pOut) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_nReads;
    if (!m_bOk) return false;
    *pOut = m_reading;
    return true;
  }
  void UpdateDisplays() override {}
  void Set(int nFrames, int nMode = TC_MODE_NTSC_NDF) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reading = CTimecode(nFrames, nMode);
    m_bOk = true;
  }
  // Waits until the reading set last has been read a few times.
  bool WaitReads(int n = 5) {
    int start;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      start = m_nReads;
    }
    const uint64_t deadline = MonotonicMilliseconds() + 3000;
    while (MonotonicMilliseconds() < deadline) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_nReads - start >= n) return true;
      }
      SleepMilliseconds(1);
    }
    return false;
  }

private:
  std::mutex m_mutex;
  CTimecode m_reading;
  bool m_bOk = false;
  int m_nReads = 0;
};

struct Posts {
  std::mutex mutex;
  std::vector<std::tuple<unsigned, intptr_t, intptr_t>> list;
  CAutoSync::PostFn Fn() {
    return [this](unsigned m, intptr_t w, intptr_t l) {
      std::lock_guard<std::mutex> lock(mutex);
      list.emplace_back(m, w, l);
    };
  }
  int Count(unsigned m) {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (auto& p : list) n += std::get<0>(p) == m;
    return n;
  }
  std::vector<std::tuple<unsigned, intptr_t, intptr_t>> All() {
    std::lock_guard<std::mutex> lock(mutex);
    return list;
  }
};

}  // namespace autosynctest
