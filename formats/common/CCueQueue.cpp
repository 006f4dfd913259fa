// Cue queue: time order, missing ends and clear rows.
#include "formats/common/CCueQueue.h"

#include <algorithm>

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

std::vector<CCueRowEvent> CCueQueue::TakeRows(const CCueQueueRules& rules) {
  std::vector<CCueRowEvent> rows;
  rows.reserve(m_cues.size() * 2 + 1);
  TakeRows(rules, [&](const CCueRowEvent& row) {
    rows.push_back(row);
    return true;
  });
  return rows;
}
