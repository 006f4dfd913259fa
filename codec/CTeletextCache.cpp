// Teletext page cache.
#include "codec/CTeletextCache.h"

#include <algorithm>

int CTeletextCache::AddItem(uint32_t nFrame, const uint8_t* pData, size_t nLength) {
  // Pages normally arrive in frame order: the search starts from the end.
  auto it = std::lower_bound(m_items.begin(), m_items.end(), nFrame,
                             [](const CTeletextCacheItem& item, uint32_t f) { return item.m_nFrame < f; });
  if (it != m_items.end() && it->m_nFrame == nFrame) {
    if (!it->m_data.empty()) return 3;
  } else {
    it = m_items.insert(it, CTeletextCacheItem{nFrame, {}});
  }
  if (pData && nLength) it->m_data.insert(it->m_data.end(), pData, pData + nLength);
  return 0;
}
