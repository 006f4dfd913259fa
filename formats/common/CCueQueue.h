// Cues of a text format on their way to caption rows. Rows carry start times only, so a cue's end becomes
// an empty (clear) row where the next cue does not follow closely, and after the last cue. The queue puts
// cues in time order (stable: cues at one time keep their file order) and fills a missing end with the
// next cue's start. Times are frame counts of the document's time-code mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

inline constexpr int kMaxStackedRows = 8;

struct CCueRowEvent {
  int64_t nStart = 0;
  bool bClear = false;    // an empty row that ends the caption before it
  uint32_t nPayload = 0;  // the cue's index as the reader added it (not set for clear rows)
  // With bStackOverlaps: the row's place among the rows of its caption (the cues shown together at nStart,
  // in time order), and whether the cue is shown for the last time.
  int nRow = 0;
  int nRows = 1;
  bool bLastUse = true;
  bool operator==(const CCueRowEvent&) const = default;
};

struct CCueQueueRules {
  int64_t nGapFrames = 5;        // a clear row goes in where the next start lies more than this after the end
  bool bSort = true;             // put the cues in time order first
  bool bZeroEndIsNone = true;    // an end at frame 0 makes no clear row between cues
  bool bClearAfterLast = true;   // the last end makes a clear row
  bool bClearAlways = false;     // ... even when no cue had an end (then at frame 0)
  // Cues whose times overlap are shown together: wherever a cue starts or ends while others show, a caption
  // of one row for each cue shown then follows (at most nMaxStackedRows, the latest cues).
  bool bStackOverlaps = false;
  int nMaxStackedRows = kMaxStackedRows;  // the rows of one stacked caption (the latest cues kept)
};

class CCueQueue {
public:
  void Add(int64_t start, std::optional<int64_t> end, uint32_t payload) {
    m_cues.push_back({start, end.value_or(0), payload, end.has_value()});
  }
  size_t Size() const { return m_cues.size(); }
  // With bStackOverlaps: the cues the last TakeRows left off a caption for more than nMaxStackedRows shown at
  // once (each counted once).
  size_t DroppedCues() const { return m_nDropped; }

  // The rows in order; the queue is empty afterwards.
  std::vector<CCueRowEvent> TakeRows(const CCueQueueRules& rules);
  // The same rows handed to `onRow` one by one, without a list of them; FALSE from onRow stops.
  void TakeRows(const CCueQueueRules& rules, const std::function<bool(const CCueRowEvent&)>& onRow);

private:
  void TakeStackedRows(const CCueQueueRules& rules, const std::function<bool(const CCueRowEvent&)>& onRow);
  struct Cue {
    int64_t nStart;
    int64_t nEnd;  // when bHasEnd
    uint32_t nPayload;
    bool bHasEnd;
  };
  std::vector<Cue> m_cues;
  size_t m_nDropped = 0;
};
