// Monotonic time for time-outs, polls and tick counts: never jumps with the wall clock. Services that need a
// clock take an IClock so that tests can fix it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

// Milliseconds since an arbitrary fixed point (the tick count); only differences are meaningful.
inline uint64_t MonotonicMilliseconds() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// An injectable clock: the real one reads the monotonic clock, a test sets the time by hand.
class IClock {
public:
  virtual ~IClock() = default;
  virtual uint64_t NowMilliseconds() const = 0;
};

class CMonotonicClock final : public IClock {
public:
  uint64_t NowMilliseconds() const override { return MonotonicMilliseconds(); }
};

class CFixedClock final : public IClock {
public:
  explicit CFixedClock(uint64_t nNow = 0) : m_nNow(nNow) {}
  uint64_t NowMilliseconds() const override { return m_nNow; }
  void Set(uint64_t nNow) { m_nNow = nNow; }
  void Advance(uint64_t nDelta) { m_nNow += nDelta; }

private:
  uint64_t m_nNow;
};

// A clock that a test moves by hand while other threads read it; with an automatic step, every reading
// moves it on by that many milliseconds, so a wait of many seconds ends after a few readings.
class CManualClock final : public IClock {
public:
  explicit CManualClock(uint64_t nNow = 0, uint64_t nAutoStep = 0) : m_nNow(nNow), m_nAutoStep(nAutoStep) {}
  uint64_t NowMilliseconds() const override { return m_nNow.fetch_add(m_nAutoStep) + m_nAutoStep; }
  void Set(uint64_t nNow) { m_nNow.store(nNow); }
  void Advance(uint64_t nDelta) { m_nNow.fetch_add(nDelta); }
  void SetAutoStep(uint64_t n) { m_nAutoStep.store(n); }

private:
  mutable std::atomic<uint64_t> m_nNow;
  std::atomic<uint64_t> m_nAutoStep;
};

// Sleeps on the monotonic clock.
inline void SleepMilliseconds(int64_t nMs) {
  if (nMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(nMs));
}
