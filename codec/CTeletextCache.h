// Teletext page cache: the subtitle pages of an export, each a frame-keyed item of 41-byte entries (a row
// number 1 to 23 with its 40 characters, or 26, a designation code and 13 enhancement triplets), read by the
// teletext encoder frame by frame. An item without entries is an erase page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct CTeletextCacheItem {
  static constexpr size_t kEntrySize = 41;
  uint32_t m_nFrame = 0;
  std::vector<uint8_t> m_data;
  size_t EntryCount() const { return m_data.size() / kEntrySize; }
};

class CTeletextCache {
public:
  // Appends the bytes to the item of that frame, or to a new item inserted in frame order; returns 3 and
  // changes nothing when that item already holds data, else 0.
  int AddItem(uint32_t nFrame, const uint8_t* pData, size_t nLength);

  const std::vector<CTeletextCacheItem>& Items() const { return m_items; }
  bool IsEmpty() const { return m_items.empty(); }

  int m_nVideoFrameRate = 2;  // VideoFrameRate index of the export
  int m_nTimeCodeMode = 2;    // time-code mode the item frames count in

private:
  std::vector<CTeletextCacheItem> m_items;
};
