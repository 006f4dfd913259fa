// The document's shot-change list: the movie frames of the detected cuts and transitions, kept in ascending
// order of their first frame, with the searches the grid, the timing check and the snap use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ShotChangeItem {
  int32_t m_nType = 1;        // 1 cut, 2 gradual transition
  int32_t m_nFirstFrame = 0;
  int32_t m_nLastFrame = 0;
  bool operator==(const ShotChangeItem&) const = default;
};

class CShotChangeList {
public:
  bool IsEmpty() const { return m_items.empty(); }
  size_t GetCount() const { return m_items.size(); }
  const std::vector<ShotChangeItem>& GetItems() const { return m_items; }

  // Replaces the list (detection results); the items are sorted by first frame, duplicates dropped.
  void SetItems(std::vector<ShotChangeItem> items);
  // Appends an item (the detectors append in frame order; an item out of order is inserted in place).
  void Append(const ShotChangeItem& item);
  // Deletes every entry and resets both search cursors to -1.
  void Clear();

  // Inserts a cut at the frame and returns TRUE; FALSE without change when the frame is already listed or
  // the list is empty (shot changes are added only to a detected list).
  bool Add(int32_t nFrame);
  // Removes the entry at the frame; FALSE when it is not listed.
  bool Remove(int32_t nFrame);

  bool IsShotChangeFrame(int32_t nFrame) const;
  // The first shot change strictly after the frame; FALSE (out 0) when none.
  bool GetNext(int32_t nFrame, int32_t& nOut) const;
  // The first shot change at or after the frame; FALSE (out 0) when none.
  bool FindNext(int32_t nFrame, int32_t& nOut) const;
  // The last shot change strictly before the frame; FALSE (out 0) when none.
  bool GetPrevious(int32_t nFrame, int32_t& nOut) const;
  // TRUE when a shot change lies strictly between the two frames.
  bool HasBetween(int32_t nStart, int32_t nStop) const;
  // The frames of the shot changes from `nFromMs` to `nToMs` (inclusive), the movie running at the video
  // frame-rate index (0 30, 1 29.97, 2 25, 3 24, 4 23.976, 5 50, 6 59.94, 7 60).
  void GetInRange(int64_t nFromMs, int64_t nToMs, int nVideoFrameRate, std::vector<int32_t>& out) const;

  // Search cursors of the list (the playout and the waveform step through the list with them).
  int m_nCursor = -1;
  int m_nCursor2 = -1;

  bool operator==(const CShotChangeList& o) const { return m_items == o.m_items; }

private:
  std::vector<ShotChangeItem> m_items;
};
