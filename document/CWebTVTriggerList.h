// A caption program's pool of WebTV links. Rows refer to entries by id (1 to 65535; 0 is "no link"); one
// link text (compared without regard to case) has one entry. Every access takes the pool's lock, because the
// caption output thread reads the pool while the operator edits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/CWebTVTrigger.h"
#include "document/TriggerPool.h"

class CWebTVTriggerList {
public:
  CWebTVTriggerList() = default;

  // The entry whose link text equals `strLink` without regard to case, or null.
  const CWebTVTrigger* FindByLink(const std::u16string& strLink) const;
  // The id of the same link (case-insensitive) or the lowest free id under which the link is added. FALSE
  // (id 0) for an empty text or a full pool.
  bool FindOrAdd(const std::u16string& strLink, uint16_t& wId);
  const CWebTVTrigger* FindById(uint16_t wId) const;
  // The link text of an id; empty for 0 or an id that is not there.
  std::u16string GetLinkText(uint16_t wId) const;
  // Replaces the text of an existing entry; FALSE when the id is not there.
  bool SetLinkText(uint16_t wId, const std::u16string& strLink);
  // Puts a link under a given id (the native file loads the pool this way). FALSE for id 0.
  bool SetAt(uint16_t wId, const std::u16string& strLink);
  bool Remove(uint16_t wId);
  void RemoveUnused(const std::vector<bool>& used);
  void RemoveAll();
  size_t GetCount() const;
  std::vector<uint16_t> GetIds() const;

  bool operator==(const CWebTVTriggerList& other) const;

private:
  TriggerPool<CWebTVTrigger> m_pool;
};
