// The document's shot-change list (see CShotChangeList.h).
#include "document/CShotChangeList.h"

#include <algorithm>

namespace {

// Looks at the first frame alone, so the sorts and searches below treat two items with the same
// first frame as equal whatever else they hold.
bool ByFirstFrame(const ShotChangeItem& a, const ShotChangeItem& b) { return a.m_nFirstFrame < b.m_nFirstFrame; }

// Frame rate of a video frame-rate index as a fraction (frames per second = num / den).
void FrameRateFraction(int nIndex, int64_t& num, int64_t& den) {
  static const int64_t kNum[] = {30, 30000, 25, 24, 24000, 50, 60000, 60};
  static const int64_t kDen[] = {1, 1001, 1, 1, 1001, 1, 1001, 1};
  // An index outside 0 to 7 counts as 1, which is 30000/1001, so the tables are never read out of
  // bounds.
  if (nIndex < 0 || nIndex > 7) nIndex = 1;
  num = kNum[nIndex];
  den = kDen[nIndex];
}

}  // namespace

void CShotChangeList::SetItems(std::vector<ShotChangeItem> items) {
  // unique drops only neighbours, so the sort must come first; being stable, it lets the earliest
  // given of several items with one first frame survive.
  std::stable_sort(items.begin(), items.end(), ByFirstFrame);
  items.erase(std::unique(items.begin(), items.end(),
                          [](const ShotChangeItem& a, const ShotChangeItem& b) { return a.m_nFirstFrame == b.m_nFirstFrame; }),
              items.end());
  m_items = std::move(items);
  m_nCursor = m_nCursor2 = -1;
}

void CShotChangeList::Append(const ShotChangeItem& item) {
  // Items arriving in ascending order go straight on the end; others are searched into place, and
  // a first frame already present keeps its existing item.
  if (m_items.empty() || m_items.back().m_nFirstFrame < item.m_nFirstFrame) {
    m_items.push_back(item);
    return;
  }
  auto it = std::lower_bound(m_items.begin(), m_items.end(), item, ByFirstFrame);
  if (it != m_items.end() && it->m_nFirstFrame == item.m_nFirstFrame) return;
  m_items.insert(it, item);
}

void CShotChangeList::Clear() {
  m_items.clear();
  m_nCursor = m_nCursor2 = -1;
}

bool CShotChangeList::Add(int32_t nFrame) {
  // An empty list refuses the frame, so the first item has to come through SetItems or Append.
  if (m_items.empty()) return false;
  ShotChangeItem item{1, nFrame, nFrame};
  auto it = std::lower_bound(m_items.begin(), m_items.end(), item, ByFirstFrame);
  if (it != m_items.end() && it->m_nFirstFrame == nFrame) return false;
  m_items.insert(it, item);
  m_nCursor = m_nCursor2 = -1;
  return true;
}

bool CShotChangeList::Remove(int32_t nFrame) {
  ShotChangeItem key{1, nFrame, nFrame};
  auto it = std::lower_bound(m_items.begin(), m_items.end(), key, ByFirstFrame);
  if (it == m_items.end() || it->m_nFirstFrame != nFrame) return false;
  m_items.erase(it);
  m_nCursor = m_nCursor2 = -1;
  return true;
}

bool CShotChangeList::IsShotChangeFrame(int32_t nFrame) const {
  ShotChangeItem key{1, nFrame, nFrame};
  auto it = std::lower_bound(m_items.begin(), m_items.end(), key, ByFirstFrame);
  return it != m_items.end() && it->m_nFirstFrame == nFrame;
}

bool CShotChangeList::GetNext(int32_t nFrame, int32_t& nOut) const {
  ShotChangeItem key{1, nFrame, nFrame};
  // upper_bound skips an item at nFrame itself: with items at 10 and 20, asking from 10 gives 20.
  // FindNext uses lower_bound and gives 10.
  auto it = std::upper_bound(m_items.begin(), m_items.end(), key, ByFirstFrame);
  nOut = it == m_items.end() ? 0 : it->m_nFirstFrame;
  return it != m_items.end();
}

bool CShotChangeList::FindNext(int32_t nFrame, int32_t& nOut) const {
  ShotChangeItem key{1, nFrame, nFrame};
  auto it = std::lower_bound(m_items.begin(), m_items.end(), key, ByFirstFrame);
  nOut = it == m_items.end() ? 0 : it->m_nFirstFrame;
  return it != m_items.end();
}

bool CShotChangeList::GetPrevious(int32_t nFrame, int32_t& nOut) const {
  ShotChangeItem key{1, nFrame, nFrame};
  auto it = std::lower_bound(m_items.begin(), m_items.end(), key, ByFirstFrame);
  // Nothing lies before nFrame, and std::prev on begin() would be undefined.
  if (it == m_items.begin()) {
    nOut = 0;
    return false;
  }
  nOut = std::prev(it)->m_nFirstFrame;
  return true;
}

bool CShotChangeList::HasBetween(int32_t nStart, int32_t nStop) const {
  // The ends may come in either order and neither counts: with an item at 100, the pair 100 and
  // 200 finds nothing, while 99 and 101 does.
  if (nStop < nStart) std::swap(nStart, nStop);
  int32_t next;
  return GetNext(nStart, next) && next < nStop;
}

void CShotChangeList::GetInRange(int64_t nFromMs, int64_t nToMs, int nVideoFrameRate,
                                 std::vector<int32_t>& out) const {
  out.clear();
  int64_t num, den;
  FrameRateFraction(nVideoFrameRate, num, den);
  for (const ShotChangeItem& item : m_items) {
    // Milliseconds of the frame, exact: frame * 1000 * den / num, rounded down.
    int64_t ms = static_cast<int64_t>(item.m_nFirstFrame) * 1000 * den / num;
    if (ms < nFromMs) continue;
    // Ascending order lets the scan stop here. Both limits are inclusive; at index 1, frame 100
    // falls at 3336 ms.
    if (ms > nToMs) break;
    out.push_back(item.m_nFirstFrame);
  }
}
