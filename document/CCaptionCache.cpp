// Frame-keyed caption byte cache (see CCaptionCache.h).
#include "document/CCaptionCache.h"

#include <algorithm>
#include <new>

// Keeps caption bytes in entries sorted by frame, which the binary searches here and in FindFrame
// depend on. AddBytes appends a frame later than the last, and otherwise joins or inserts an
// entry. bAlwaysAppend skips that ordering, so its caller must add frames in order.
int CCaptionCache::AddBytes(uint32_t nFrame, int nChannel, const uint8_t* pBytes, size_t nCount,
                            bool bAlwaysAppend) {
  if (nChannel < 0 || nChannel >= kCaptionCacheChannels) return kAddBadChannel;
  try {
    CCaptionCacheEntry* entry = nullptr;
    if (bAlwaysAppend || m_entries.empty() || m_entries.back().m_nFrame < nFrame) {
      // Readers add in frame order: the common case appends.
      m_entries.emplace_back();
      entry = &m_entries.back();
      entry->m_nFrame = nFrame;
    } else {
      auto it = std::lower_bound(m_entries.begin(), m_entries.end(), nFrame,
                                 [](const CCaptionCacheEntry& e, uint32_t f) { return e.m_nFrame < f; });
      if (it == m_entries.end() || it->m_nFrame != nFrame) {
        // With frames 10 and 30 stored, 20 goes in at index 1. Inserting moves entries, so
        // pointers from FindFrame don't survive an add.
        it = m_entries.insert(it, CCaptionCacheEntry{});
        it->m_nFrame = nFrame;
      }
      entry = &*it;
    }
    // A count of zero still leaves the entry and marks the channel used.
    if (nCount > 0) entry->m_data[nChannel].insert(entry->m_data[nChannel].end(), pBytes, pBytes + nCount);
  } catch (const std::bad_alloc&) {
    return kAddNoMemory;
  }
  m_used[nChannel] = true;
  return kAddOk;
}

// Among entries of one frame, the first is returned.
const CCaptionCacheEntry* CCaptionCache::FindFrame(uint32_t nFrame) const {
  auto it = std::lower_bound(m_entries.begin(), m_entries.end(), nFrame,
                             [](const CCaptionCacheEntry& e, uint32_t f) { return e.m_nFrame < f; });
  return it != m_entries.end() && it->m_nFrame == nFrame ? &*it : nullptr;
}

void CCaptionCache::RemoveAll() {
  m_entries.clear();
  m_used.fill(false);
  m_bSingleControlCodes = false;
}
