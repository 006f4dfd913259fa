// WebTV link pool of a caption program (see CWebTVTriggerList.h).
#include "document/CWebTVTriggerList.h"

namespace {

// Links are matched by folding case one character at a time and walking the map in id order up to
// the first match. FindOrAdd uses this to give a repeated link the id it already has. The other
// methods work by id, and FindById and GetLinkText answer id 0 without asking the pool.
char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // Latin-1 capitals lie 32 below their small letters, so 0xC9 becomes 0xE9. 0xD7 is the
  // multiplication sign and must stay, or it would match the division sign 0xF7.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

}  // namespace

const CWebTVTrigger* CWebTVTriggerList::FindByLink(const std::u16string& strLink) const {
  return m_pool.Read([&](const std::map<uint16_t, CWebTVTrigger>& m) -> const CWebTVTrigger* {
    for (const auto& e : m) {
      if (EqualNoCase(e.second.m_strLink, strLink)) return &e.second;
    }
    return nullptr;
  });
}

bool CWebTVTriggerList::FindOrAdd(const std::u16string& strLink, uint16_t& wId) {
  wId = 0;
  if (strLink.empty()) return false;
  // The search and the insertion share one Write call, so no other edit can add the same link
  // between them.
  return m_pool.Write([&](std::map<uint16_t, CWebTVTrigger>& m) {
    for (const auto& e : m) {
      if (EqualNoCase(e.second.m_strLink, strLink)) {
        wId = e.first;
        return true;
      }
    }
    uint16_t id = TriggerPool<CWebTVTrigger>::LowestFreeId(m);
    // With no free id, wId keeps the 0 set at the start.
    if (id == 0) return false;
    m.emplace(id, CWebTVTrigger{id, strLink});
    wId = id;
    return true;
  });
}

const CWebTVTrigger* CWebTVTriggerList::FindById(uint16_t wId) const { return wId ? m_pool.Find(wId) : nullptr; }

// Returns a copy made inside Read, so the text outlives a later change or removal of the entry.
std::u16string CWebTVTriggerList::GetLinkText(uint16_t wId) const {
  if (wId == 0) return {};
  return m_pool.Read([&](const std::map<uint16_t, CWebTVTrigger>& m) {
    auto it = m.find(wId);
    return it == m.end() ? std::u16string() : it->second.m_strLink;
  });
}

bool CWebTVTriggerList::SetLinkText(uint16_t wId, const std::u16string& strLink) {
  return m_pool.Write([&](std::map<uint16_t, CWebTVTrigger>& m) {
    auto it = m.find(wId);
    if (it == m.end()) return false;
    // The id stays the same, so rows that refer to it get the new text.
    it->second.m_strLink = strLink;
    return true;
  });
}

bool CWebTVTriggerList::SetAt(uint16_t wId, const std::u16string& strLink) {
  return m_pool.SetAt(wId, CWebTVTrigger{wId, strLink});
}
bool CWebTVTriggerList::Remove(uint16_t wId) { return m_pool.Remove(wId); }
void CWebTVTriggerList::RemoveUnused(const std::vector<bool>& used) { m_pool.RemoveUnused(used); }
void CWebTVTriggerList::RemoveAll() { m_pool.RemoveAll(); }
size_t CWebTVTriggerList::GetCount() const { return m_pool.Count(); }
std::vector<uint16_t> CWebTVTriggerList::GetIds() const { return m_pool.Ids(); }
bool CWebTVTriggerList::operator==(const CWebTVTriggerList& o) const { return m_pool.Equals(o.m_pool); }
