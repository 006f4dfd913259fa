// Cue queue: time order, missing ends and clear rows.
#include "formats/common/CCueQueue.h"

#include <algorithm>
#include <cstdint>

void CCueQueue::TakeRows(const CCueQueueRules& rules, const std::function<bool(const CCueRowEvent&)>& onRow) {
  std::vector<Cue> cues;
  cues.swap(m_cues);
  cues.shrink_to_fit();  // the cues stay while the rows are made: without the room the list grew into
  if (rules.bSort && !std::is_sorted(cues.begin(), cues.end(),
                                     [](const Cue& a, const Cue& b) { return a.nStart < b.nStart; })) {
    std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) { return a.nStart < b.nStart; });
  }
  // A cue without an end lasts until the next one starts.
  for (size_t i = 0; i + 1 < cues.size(); ++i) {
    if (!cues[i].bHasEnd) {
      cues[i].nEnd = cues[i + 1].nStart;
      cues[i].bHasEnd = true;
    }
  }

  if (rules.bStackOverlaps) {
    m_cues.swap(cues);
    TakeStackedRows(rules, onRow);
    m_cues.clear();
    return;
  }
  std::optional<int64_t> prevEnd;
  for (const Cue& cue : cues) {
    if (prevEnd && !(rules.bZeroEndIsNone && *prevEnd == 0) && cue.nStart > *prevEnd + rules.nGapFrames) {
      if (!onRow({*prevEnd, true, 0})) return;
    }
    if (!onRow({cue.nStart, false, cue.nPayload})) return;
    prevEnd = cue.bHasEnd ? std::optional<int64_t>(cue.nEnd) : std::nullopt;
  }
  if (rules.bClearAfterLast && prevEnd) {
    onRow({*prevEnd, true, 0});
  } else if (rules.bClearAlways) {
    onRow({prevEnd.value_or(0), true, 0});
  }
}

// The cues (in time order) swept from boundary to boundary: at each time a cue starts or ends, the cues
// shown from then on make one caption; where the screen empties, a clear row as between single cues.
void CCueQueue::TakeStackedRows(const CCueQueueRules& rules, const std::function<bool(const CCueRowEvent&)>& onRow) {
  const std::vector<Cue>& cues = m_cues;
  m_nDropped = 0;
  std::vector<size_t> shown;  // indexes of the cues on screen, in time order
  bool bEnded = false;        // the screen emptied at prevEnd
  int64_t prevEnd = 0;
  size_t next = 0;
  auto endOf = [&](size_t k) { return cues[k].bHasEnd ? std::max(cues[k].nEnd, cues[k].nStart) : INT64_MAX; };
  auto nextBoundary = [&] {
    int64_t t = next < cues.size() ? cues[next].nStart : INT64_MAX;
    for (size_t k : shown) t = std::min(t, endOf(k));
    return t;
  };
  while (true) {
    const int64_t t = nextBoundary();
    if (t == INT64_MAX) break;  // nothing starts or ends any more
    // What ends by t goes, what starts at t comes (each pass takes a start or ends a cue).
    shown.erase(std::remove_if(shown.begin(), shown.end(), [&](size_t k) { return endOf(k) <= t; }), shown.end());
    const bool wasEmpty = shown.empty();
    while (next < cues.size() && cues[next].nStart <= t) shown.push_back(next++);
    const size_t nMax = static_cast<size_t>(std::max(rules.nMaxStackedRows, 1));
    if (shown.size() > nMax) {
      m_nDropped += shown.size() - nMax;
      shown.erase(shown.begin(), shown.end() - static_cast<std::ptrdiff_t>(nMax));
    }
    if (shown.empty()) {
      prevEnd = t;
      bEnded = true;
      continue;
    }
    if (wasEmpty && bEnded && !(rules.bZeroEndIsNone && prevEnd == 0) && t > prevEnd + rules.nGapFrames) {
      if (!onRow({prevEnd, true, 0})) return;
    }
    bEnded = false;
    const int64_t after = nextBoundary();
    const int n = static_cast<int>(shown.size());
    for (int r = 0; r < n; ++r) {
      const size_t k = shown[static_cast<size_t>(r)];
      CCueRowEvent ev{t, false, cues[k].nPayload};
      ev.nRow = r;
      ev.nRows = n;
      ev.bLastUse = endOf(k) <= after;
      if (!onRow(ev)) return;
    }
  }
  if (rules.bClearAfterLast && bEnded) {
    onRow({prevEnd, true, 0});
  } else if (rules.bClearAlways) {
    onRow({bEnded ? prevEnd : 0, true, 0});
  }
}

std::vector<CCueRowEvent> CCueQueue::TakeRows(const CCueQueueRules& rules) {
  std::vector<CCueRowEvent> rows;
  rows.reserve(m_cues.size() * 2 + 1);
  TakeRows(rules, [&](const CCueRowEvent& row) {
    rows.push_back(row);
    return true;
  });
  return rows;
}
