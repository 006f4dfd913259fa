// V-chip rating pool of a caption program (see CVChipTriggerList.h).
#include "document/CVChipTriggerList.h"

// Range-checks V-chip ratings and shares equal ones through a pool, leaving storage to m_pool. A
// rating passes only if the fields of all systems are in range, not just the selected one's;
// content flags may reach 15, all four bits set.
bool CVChipTrigger::IsValid() const {
  return m_nRatingSystem >= kVChipMpaa && m_nRatingSystem <= kVChipCanadianFrench && m_nTVRating >= 0 &&
         m_nTVRating <= 6 && m_nMpaaRating >= 0 && m_nMpaaRating <= 7 && m_wContentFlags <= 0x0F &&
         m_nCanEngRating >= 0 && m_nCanEngRating <= 6 && m_nCanFreRating >= 0 && m_nCanFreRating <= 5;
}

const CVChipTrigger* CVChipTriggerList::FindById(uint16_t wId) const { return wId ? m_pool.Find(wId) : nullptr; }

// Search and insertion run inside one Write call, so that no other edit can add an equal rating
// between them.
bool CVChipTriggerList::FindOrAdd(const CVChipTrigger& trigger, uint16_t& wId) {
  return m_pool.Write([&](std::map<uint16_t, CVChipTrigger>& m) {
    for (const auto& [id, t] : m) {
      if (t == trigger) {
        wId = id;
        return true;
      }
    }
    uint16_t id = TriggerPool<CVChipTrigger>::LowestFreeId(m);
    // Set before the full-pool test, so the caller gets id 0 along with the failure.
    wId = id;
    if (id == 0) return false;
    m.emplace(id, trigger);
    return true;
  });
}

bool CVChipTriggerList::SetAt(uint16_t wId, const CVChipTrigger& trigger) { return m_pool.SetAt(wId, trigger); }
bool CVChipTriggerList::Remove(uint16_t wId) { return m_pool.Remove(wId); }
void CVChipTriggerList::RemoveUnused(const std::vector<bool>& used) { m_pool.RemoveUnused(used); }
void CVChipTriggerList::RemoveAll() { m_pool.RemoveAll(); }
size_t CVChipTriggerList::GetCount() const { return m_pool.Count(); }
std::vector<uint16_t> CVChipTriggerList::GetIds() const { return m_pool.Ids(); }

// The pool is compared last, and only when the names, packet settings and options already match.
bool CVChipTriggerList::operator==(const CVChipTriggerList& o) const {
  return m_strNetworkName == o.m_strNetworkName && m_strCallLetters == o.m_strCallLetters &&
         m_packets == o.m_packets && m_wSendOptions == o.m_wSendOptions && m_pool.Equals(o.m_pool);
}
