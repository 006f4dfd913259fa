// Wink short trigger pool of a caption program (see CWinkTriggerList.h).
#include "document/CWinkTriggerList.h"

#include "document/CTimecode.h"

// Durations become whole seconds limited to the range that is sent, and triggers are pooled by
// content. FindOrAdd compares all fields but the id, so a trigger from elsewhere finds its equal
// here whatever id it carries. Adding and SetAt both stamp the map key into the stored copy, which
// keeps m_wId and key in step.
int CWinkTrigger::SendSecondsOf(uint32_t nDurationFrames, int nTimeCodeMode) {
  // Whole seconds at the mode's real frame rate (29.97 in drop-frame mode), in integers.
  const int64_t s = CTimecode::WholeSecondsOf(nDurationFrames, nTimeCodeMode);
  // A duration under one second still sends 1, and 90 seconds sends 63.
  if (s < 1) return 1;
  if (s > 63) return 63;
  return static_cast<int>(s);
}

const CWinkTrigger* CWinkTriggerList::FindById(uint16_t wId) const { return wId ? m_pool.Find(wId) : nullptr; }

// When the id is not there, out keeps its former contents.
bool CWinkTriggerList::GetById(uint16_t wId, CWinkTrigger& out) const {
  return m_pool.Read([&](const std::map<uint16_t, CWinkTrigger>& m) {
    auto it = m.find(wId);
    if (it == m.end()) return false;
    out = it->second;
    return true;
  });
}

bool CWinkTriggerList::FindOrAdd(const CWinkTrigger& trigger, uint16_t& wId) {
  return m_pool.Write([&](std::map<uint16_t, CWinkTrigger>& m) {
    for (const auto& [id, t] : m) {
      // Unlike WebTV links, names and bytes must match exactly, case included.
      if (t.m_strName == trigger.m_strName && t.m_nTimeCodeMode == trigger.m_nTimeCodeMode &&
          t.m_nDurationFrames == trigger.m_nDurationFrames && t.m_strText == trigger.m_strText &&
          t.m_strXds == trigger.m_strXds) {
        wId = id;
        return true;
      }
    }
    uint16_t id = TriggerPool<CWinkTrigger>::LowestFreeId(m);
    // Set before the test, so a full pool hands back 0.
    wId = id;
    if (id == 0) return false;
    CWinkTrigger copy = trigger;
    copy.m_wId = id;
    m.emplace(id, copy);
    return true;
  });
}

bool CWinkTriggerList::SetAt(uint16_t wId, const CWinkTrigger& trigger) {
  CWinkTrigger copy = trigger;
  copy.m_wId = wId;
  return m_pool.SetAt(wId, copy);
}
bool CWinkTriggerList::Remove(uint16_t wId) { return m_pool.Remove(wId); }
void CWinkTriggerList::RemoveUnused(const std::vector<bool>& used) { m_pool.RemoveUnused(used); }
// The three defaults are not part of the pool and keep their values.
void CWinkTriggerList::RemoveAll() { m_pool.RemoveAll(); }
size_t CWinkTriggerList::GetCount() const { return m_pool.Count(); }
std::vector<uint16_t> CWinkTriggerList::GetIds() const { return m_pool.Ids(); }
bool CWinkTriggerList::operator==(const CWinkTriggerList& o) const {
  return m_wDefaults == o.m_wDefaults && m_pool.Equals(o.m_pool);
}
