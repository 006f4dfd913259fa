// Cue queue: time order, missing ends and clear rows.
#include "formats/common/CCueQueue.h"

#include <algorithm>

std::vector<CCueRowEvent> CCueQueue::TakeRows(const CCueQueueRules& rules) {
  std::vector<Cue> cues;
  cues.swap(m_cues);
  if (rules.bSort && !std::is_sorted(cues.begin(), cues.end(),
                                     [](const Cue& a, const Cue& b) { return a.nStart < b.nStart; })) {
    std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) { return a.nStart < b.nStart; });
  }
  // A cue without an end lasts until the next one starts.
  for (size_t i = 0; i + 1 < cues.size(); ++i) {
    if (!cues[i].nEnd) cues[i].nEnd = cues[i + 1].nStart;
  }

  std::vector<CCueRowEvent> rows;
  rows.reserve(cues.size() * 2 + 1);
  std::optional<int64_t> prevEnd;
  for (const Cue& cue : cues) {
    if (prevEnd && !(rules.bZeroEndIsNone && *prevEnd == 0) && cue.nStart > *prevEnd + rules.nGapFrames) {
      rows.push_back({*prevEnd, true, 0});
    }
    rows.push_back({cue.nStart, false, cue.nPayload});
    prevEnd = cue.nEnd;
  }
  if (rules.bClearAfterLast && prevEnd) {
    rows.push_back({*prevEnd, true, 0});
  } else if (rules.bClearAlways) {
    rows.push_back({prevEnd.value_or(0), true, 0});
  }
  return rows;
}
