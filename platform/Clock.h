// Monotonic time for time-outs, polls and tick counts: never jumps with the wall clock. Services that need a
// clock take an IClock so that tests can fix it.
#pragma once

#include <chrono>
#include <cstdint>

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
