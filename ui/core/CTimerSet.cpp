// Window timers by id.
#include "ui/core/CTimerSet.h"

#include <algorithm>
#include <vector>

// Holds each timer's period and next due time under its owner and id, and Poll fires those whose
// time has come. Setting a timer replaces the entry with the same key. Owners are kept as plain
// pointers, so an owner must kill its timers before it is destroyed.
unsigned CTimerSet::SetTimer(ITimerOwner* pOwner, unsigned nIDEvent, uint32_t nElapseMs) {
  if (!pOwner || nIDEvent == 0 || nElapseMs == 0) return 0;
  m_timers[{pOwner, nIDEvent}] = {nElapseMs, m_clock.NowMilliseconds() + nElapseMs};
  if (m_changed) m_changed();
  return nIDEvent;
}

bool CTimerSet::KillTimer(ITimerOwner* pOwner, unsigned nIDEvent) {
  const bool bWas = m_timers.erase({pOwner, nIDEvent}) != 0;
  if (bWas && m_changed) m_changed();
  return bWas;
}

void CTimerSet::KillAll(ITimerOwner* pOwner) {
  for (auto it = m_timers.begin(); it != m_timers.end();)
    it = it->first.first == pOwner ? m_timers.erase(it) : std::next(it);
  if (m_changed) m_changed();
}

bool CTimerSet::IsArmed(const ITimerOwner* pOwner, unsigned nIDEvent) const {
  return m_timers.count({pOwner, nIDEvent}) != 0;
}

uint32_t CTimerSet::GetPeriod(const ITimerOwner* pOwner, unsigned nIDEvent) const {
  auto it = m_timers.find({pOwner, nIDEvent});
  return it == m_timers.end() ? 0 : it->second.nPeriod;
}

int CTimerSet::Poll() {
  const uint64_t now = m_clock.NowMilliseconds();
  // Due timers are copied out first, because handlers may add or erase map entries while they run.
  std::vector<std::pair<uint64_t, Key>> due;
  for (const auto& [key, t] : m_timers)
    if (t.nDue <= now) due.push_back({t.nDue, key});
  std::sort(due.begin(), due.end());
  int n = 0;
  for (const auto& [when, key] : due) {
    // A handler may have killed or re-armed this timer or another one meanwhile.
    auto it = m_timers.find(key);
    if (it == m_timers.end() || it->second.nDue > now) continue;
    // Rescheduled before the handler runs, so the handler's own SetTimer or KillTimer has the last
    // word. A 100 ms timer due at 1000 and polled at 1350 fires once and is next due at 1450.
    it->second.nDue = now + it->second.nPeriod;
    ++n;
    const_cast<ITimerOwner*>(key.first)->OnTimer(key.second);
  }
  return n;
}

int64_t CTimerSet::NextDueIn() const {
  if (m_timers.empty()) return -1;
  const uint64_t now = m_clock.NowMilliseconds();
  uint64_t next = UINT64_MAX;
  for (const auto& [key, t] : m_timers) next = std::min(next, t.nDue);
  // The comparison comes first because the unsigned subtraction would wrap for an overdue timer.
  return next <= now ? 0 : static_cast<int64_t>(next - now);
}
