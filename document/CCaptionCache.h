// Frame-keyed cache of raw caption bytes: entries in frame order, each with nine byte arrays, one per caption
// channel (0 CC1 .. 3 CC4, 4 T1 .. 7 T4, 8 XDS). The caption stream builder and the caption-data readers fill
// it; the caption encoder and the caption-data writers read it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int kCaptionCacheChannels = 9;

struct CCaptionCacheEntry {
  uint32_t m_nFrame = 0;
  std::array<std::vector<uint8_t>, kCaptionCacheChannels> m_data;

  // The byte pairs of the longest channel: the frames its sending takes, one pair a frame.
  size_t PairCount() const {
    size_t n = 0;
    for (const auto& b : m_data) n = std::max(n, (b.size() + 1) / 2);
    return n;
  }
  // TRUE when a pair of it starts with a character (not a control code): the entry carries caption words.
  bool HasText() const {
    for (const auto& b : m_data)
      for (size_t i = 0; i < b.size(); i += 2)
        if ((b[i] & 0x7F) >= 0x20) return true;
    return false;
  }
};

class CCaptionCache {
public:
  // Result codes of AddBytes.
  enum { kAddOk = 0, kAddBadChannel = 1, kAddNoMemory = 2 };

  // Adds bytes of one channel at a frame. With bAlwaysAppend clear the bytes join the entry of that frame,
  // or a new entry goes before the first later frame (or at the end); with it set a new entry is appended.
  // The channel is marked used. Returns kAddOk, kAddBadChannel (channel above 8) or kAddNoMemory.
  int AddBytes(uint32_t nFrame, int nChannel, const uint8_t* pBytes, size_t nCount, bool bAlwaysAppend = false);

  bool IsChannelUsed(int nChannel) const {
    return nChannel >= 0 && nChannel < kCaptionCacheChannels && m_used[nChannel];
  }
  size_t GetCount() const { return m_entries.size(); }
  bool IsEmpty() const { return m_entries.empty(); }
  const CCaptionCacheEntry& GetEntry(size_t i) const { return m_entries[i]; }
  const std::vector<CCaptionCacheEntry>& GetEntries() const { return m_entries; }
  // The entry of a frame, or null.
  const CCaptionCacheEntry* FindFrame(uint32_t nFrame) const;
  void RemoveAll();
  // Removes the entries `drop` is TRUE for, keeping the others in order; the count removed.
  template <class Pred>
  size_t RemoveEntriesIf(Pred drop) {
    const size_t before = m_entries.size();
    std::erase_if(m_entries, drop);
    return before - m_entries.size();
  }

  // Set by the caption stream builder when it stored each control code once.
  bool m_bSingleControlCodes = false;

private:
  std::vector<CCaptionCacheEntry> m_entries;
  std::array<bool, kCaptionCacheChannels> m_used{};
};
