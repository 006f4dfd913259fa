// The frame's accelerator table: key combinations that issue commands. Built from the key map whenever it
// changes, so a key bound at run time works at once.
#pragma once

#include <cstdint>
#include <vector>

class CAcceleratorTable {
public:
  struct Entry {
    uint16_t nModifiers;
    uint16_t nKey;
    int nCommand;
  };
  void Clear() { m_entries.clear(); }
  void Add(uint16_t nModifiers, uint16_t nKey, int nCommand) { m_entries.push_back({nModifiers, nKey, nCommand}); }
  // The command of the first entry of the combination, 0 when none.
  int Find(uint16_t nModifiers, uint16_t nKey) const {
    for (const Entry& e : m_entries)
      if (e.nModifiers == nModifiers && e.nKey == nKey) return e.nCommand;
    return 0;
  }
  const std::vector<Entry>& Entries() const { return m_entries; }
  bool Empty() const { return m_entries.empty(); }

private:
  std::vector<Entry> m_entries;
};
