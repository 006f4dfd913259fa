// Window timers by id on an injectable clock: a window arms timer id with a period and its OnTimer(id) runs
// each time the period has passed. As with window timers, a timer that fell behind fires once, not once per
// missed period, and setting an armed id again restarts it with the new period. The UI drives Poll from its
// event loop; tests drive it with a fixed clock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "platform/Clock.h"

class ITimerOwner {
public:
  virtual ~ITimerOwner() = default;
  virtual void OnTimer(unsigned nIDEvent) = 0;
};

class CTimerSet {
public:
  explicit CTimerSet(const IClock& clock) : m_clock(clock) {}

  // Arms the timer; returns its id, or 0 when it cannot be armed (id 0, period 0 or no owner).
  unsigned SetTimer(ITimerOwner* pOwner, unsigned nIDEvent, uint32_t nElapseMs);
  bool KillTimer(ITimerOwner* pOwner, unsigned nIDEvent);
  // Kills every timer of the owner (a window being destroyed).
  void KillAll(ITimerOwner* pOwner);
  bool IsArmed(const ITimerOwner* pOwner, unsigned nIDEvent) const;
  uint32_t GetPeriod(const ITimerOwner* pOwner, unsigned nIDEvent) const;

  // Fires every timer that is due now, each once, in the order of their due times; returns how many fired.
  int Poll();
  // Milliseconds until the next timer is due (0 when one is due now), or -1 when none is armed.
  int64_t NextDueIn() const;

  // Called whenever a timer is armed or killed, so the UI can re-plan its wake-up.
  void SetChanged(std::function<void()> fn) { m_changed = std::move(fn); }

private:
  struct Timer {
    uint32_t nPeriod;
    uint64_t nDue;
  };
  using Key = std::pair<const ITimerOwner*, unsigned>;
  const IClock& m_clock;
  std::map<Key, Timer> m_timers;
  std::function<void()> m_changed;
};
