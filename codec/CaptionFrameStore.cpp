// In-memory frame-keyed caption bytes.
#include "codec/CaptionFrameStore.h"

#include <algorithm>

int CCaptionFrameStore::AddBytes(uint32_t nFrame, int nChannel, const uint8_t* pBytes, size_t nCount,
                                 bool bAlwaysAppend) {
  if (nChannel < 0 || nChannel > 8) return 1;
  try {
    // Builders add in frame order, so the usual place is the end; otherwise a binary search.
    auto it = m_entries.end();
    if (!m_entries.empty() && m_entries.back().m_nFrame > nFrame)
      it = std::upper_bound(m_entries.begin(), m_entries.end(), nFrame,
                            [](uint32_t f, const CaptionFrameEntry& e) { return f < e.m_nFrame; });
    if (!bAlwaysAppend && it != m_entries.begin() && std::prev(it)->m_nFrame == nFrame) {
      --it;
    } else {
      it = m_entries.insert(it, CaptionFrameEntry());
      it->m_nFrame = nFrame;
    }
    it->m_bytes[nChannel].insert(it->m_bytes[nChannel].end(), pBytes, pBytes + nCount);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  m_used[nChannel] = true;
  return 0;
}
