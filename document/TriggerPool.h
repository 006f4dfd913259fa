// The id-keyed store shared by the three trigger pools (V-chip, WebTV, Wink): entries under ids 1 to 65535,
// the lowest free id for a new entry, and a lock around every access.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

template <typename T>
class TriggerPool {
public:
  TriggerPool() = default;
  TriggerPool(const TriggerPool& o) {
    std::lock_guard<std::mutex> g(o.m_lock);
    m_entries = o.m_entries;
  }
  TriggerPool& operator=(const TriggerPool& o) {
    if (this == &o) return *this;
    std::map<uint16_t, T> copy;
    {
      std::lock_guard<std::mutex> g(o.m_lock);
      copy = o.m_entries;
    }
    std::lock_guard<std::mutex> g(m_lock);
    m_entries = std::move(copy);
    return *this;
  }

  // Runs f(const std::map&) under the lock.
  template <typename F>
  auto Read(F f) const {
    std::lock_guard<std::mutex> g(m_lock);
    return f(m_entries);
  }
  template <typename F>
  auto Write(F f) {
    std::lock_guard<std::mutex> g(m_lock);
    return f(m_entries);
  }

  // The lowest id not in use (0 when all 65535 are taken); call under the lock.
  static uint16_t LowestFreeId(const std::map<uint16_t, T>& m) {
    uint32_t next = 1;
    for (const auto& [id, v] : m) {
      if (id > next) break;
      if (id == next) ++next;
    }
    return next > 0xFFFF ? 0 : static_cast<uint16_t>(next);
  }

  const T* Find(uint16_t id) const {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : &it->second;
  }
  bool SetAt(uint16_t id, const T& v) {
    if (id == 0) return false;
    std::lock_guard<std::mutex> g(m_lock);
    m_entries[id] = v;
    return true;
  }
  bool Remove(uint16_t id) {
    std::lock_guard<std::mutex> g(m_lock);
    return m_entries.erase(id) > 0;
  }
  void RemoveUnused(const std::vector<bool>& used) {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
      if (it->first < used.size() && used[it->first]) ++it;
      else it = m_entries.erase(it);
    }
  }
  void RemoveAll() {
    std::lock_guard<std::mutex> g(m_lock);
    m_entries.clear();
  }
  size_t Count() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_entries.size();
  }
  std::vector<uint16_t> Ids() const {
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<uint16_t> ids;
    ids.reserve(m_entries.size());
    for (const auto& e : m_entries) ids.push_back(e.first);
    return ids;
  }
  bool Equals(const TriggerPool& o) const {
    if (this == &o) return true;
    std::scoped_lock g(m_lock, o.m_lock);
    return m_entries == o.m_entries;
  }

private:
  mutable std::mutex m_lock;
  std::map<uint16_t, T> m_entries;
};
