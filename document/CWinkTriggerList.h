// A caption program's pool of Wink short triggers, with the program's three Wink defaults. Rows refer to
// entries by id (1 to 65535); a row may carry several. Every access takes the pool's lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/CWinkTrigger.h"
#include "document/TriggerPool.h"

class CWinkTriggerList {
public:
  CWinkTriggerList() = default;

  const CWinkTrigger* FindById(uint16_t wId) const;
  // A copy of the entry with that id; FALSE when it is not there.
  bool GetById(uint16_t wId, CWinkTrigger& out) const;
  // The id of an equal trigger (same name, duration and bytes) or the lowest free id under which a copy is
  // added; FALSE (id 0) when the pool is full.
  bool FindOrAdd(const CWinkTrigger& trigger, uint16_t& wId);
  bool SetAt(uint16_t wId, const CWinkTrigger& trigger);
  bool Remove(uint16_t wId);
  void RemoveUnused(const std::vector<bool>& used);
  void RemoveAll();
  size_t GetCount() const;
  std::vector<uint16_t> GetIds() const;

  // The three Wink defaults of the program (edited by the Wink trigger defaults dialog).
  std::array<uint16_t, 3> m_wDefaults{};

  bool operator==(const CWinkTriggerList& other) const;

private:
  TriggerPool<CWinkTrigger> m_pool;
};
