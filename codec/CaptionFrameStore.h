// Frame-keyed caption bytes in the nine 608 channels (CC1-CC4, T1-T4, XDS): what the caption stream
// builder produces and the caption encoder reads. ICaptionByteStore is the view both use, so the
// document's caption cache and caption stream store can stand behind it; CCaptionFrameStore is the
// in-memory form used for encoding runs, probes and tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct CaptionFrameEntry {
  uint32_t m_nFrame = 0;
  std::array<std::vector<uint8_t>, 9> m_bytes;  // per CaptionChannel 0-8
};

class ICaptionByteStore {
public:
  virtual ~ICaptionByteStore() = default;
  // 0 done, 1 channel above 8, 2 out of memory. Without bAlwaysAppend the bytes join the entry of that
  // frame, or a new entry is inserted in frame order; the channel is marked used.
  virtual int AddBytes(uint32_t nFrame, int nChannel, const uint8_t* pBytes, size_t nCount, bool bAlwaysAppend) = 0;
  virtual size_t GetEntryCount() const = 0;
  virtual const CaptionFrameEntry& GetEntry(size_t i) const = 0;  // in frame order
  virtual bool IsChannelUsed(int nChannel) const = 0;
  // Set by the stream builder when each control code was stored once (the encoder may double them).
  virtual void SetSingleControlCodes(bool b) = 0;
  virtual bool GetSingleControlCodes() const = 0;
};

class CCaptionFrameStore : public ICaptionByteStore {
public:
  int AddBytes(uint32_t nFrame, int nChannel, const uint8_t* pBytes, size_t nCount, bool bAlwaysAppend) override;
  size_t GetEntryCount() const override { return m_entries.size(); }
  const CaptionFrameEntry& GetEntry(size_t i) const override { return m_entries[i]; }
  bool IsChannelUsed(int nChannel) const override { return nChannel >= 0 && nChannel < 9 && m_used[nChannel]; }
  void SetSingleControlCodes(bool b) override { m_bSingleCodes = b; }
  bool GetSingleControlCodes() const override { return m_bSingleCodes; }
  void Clear() {
    m_entries.clear();
    m_used = {};
  }

private:
  std::vector<CaptionFrameEntry> m_entries;
  std::array<bool, 9> m_used{};
  bool m_bSingleCodes = false;
};
