// Caption data encoder: channel rings to line-21 pairs.
#include "codec/CCapEncoder.h"

#include "codec/CaptionPacing.h"
#include "codec/Cea608Codes.h"
#include "document/CCaptionCache.h"

namespace {
// One row per field, in the order GetNextPair searches, so a lower index wins when several rings
// hold bytes. The -1 only fills the shorter row and is skipped there.
constexpr int kFieldChannels[2][5] = {{0, 1, 4, 5, -1}, {2, 3, 6, 7, 8}};
}

CCapEncoder::CCapEncoder() = default;

// With bReset false the rings, the channel holding each field and the cache position survive, so
// queued bytes still go out after the change.
int CCapEncoder::Configure(int nVideoFrameRate, int nTimeCodeMode, uint32_t nStartFrame, bool bReset) {
  m_nTimeCodeMode = nTimeCodeMode;
  m_nStartFrame = nStartFrame;
  Configure708(nVideoFrameRate, nTimeCodeMode, nStartFrame, bReset);  // CDP pacing and frame rate (codec708)
  if (bReset) {
    for (auto& r : m_rings) r.clear();
    m_nActive[0] = m_nActive[1] = -1;
    m_nSourceChannel[0] = m_nSourceChannel[1] = -1;
    m_nNextEntry = 0;
    m_pLastCache = nullptr;
  }
  return static_cast<int>(FrameToPairSlot(nStartFrame, IsFilmPairPacing(nTimeCodeMode)));
}

void CCapEncoder::QueueCachedData(uint32_t nFrame, const CCaptionCache& cache) {
  // The position belongs to one cache object, told apart by address; passing another cache starts
  // again at its first entry.
  if (&cache != m_pLastCache) {
    m_pLastCache = &cache;
    m_nNextEntry = 0;
  }
  // Stops at the first entry later than nFrame, so entries must stand in frame order. Skipped
  // frames are caught up: a call for frame 10 after one for frame 5 takes the entries of 6 to 10.
  while (m_nNextEntry < cache.GetCount() && cache.GetEntry(m_nNextEntry).m_nFrame <= nFrame) {
    const CCaptionCacheEntry& e = cache.GetEntry(m_nNextEntry++);
    for (int c = 0; c < kCaptionCacheChannels; ++c) {
      const auto& b = e.m_data[c];
      if (b.empty()) continue;
      m_rings[c].insert(m_rings[c].end(), b.begin(), b.end());
      // Rings are kept at an even length, otherwise GetNextPair would join the last byte of one
      // block to the first of the next and split control codes.
      if (b.size() & 1) m_rings[c].push_back(0);
    }
  }
}

void CCapEncoder::GetNextPair(int nField, uint8_t* pB1, uint8_t* pB2) {
  *pB1 = *pB2 = 0;
  if (nField < 0 || nField > 1) return;
  int& active = m_nActive[nField];
  if (active < 0 || m_rings[active].empty()) {
    active = -1;
    for (int c : kFieldChannels[nField]) {
      if (c >= 0 && !m_rings[c].empty()) {
        active = c;
        break;
      }
    }
    if (active < 0) return;
  }
  auto& r = m_rings[active];
  *pB1 = r.front() & 0x7F;
  r.pop_front();
  if (!r.empty()) {
    *pB2 = r.front() & 0x7F;
    r.pop_front();
  }
}

void CCapEncoder::QueuePair(int nField, uint8_t b1, uint8_t b2, const CCaptionCache* pCache) {
  if (nField < 0 || nField > 1) return;
  b1 &= 0x7F;
  b2 &= 0x7F;
  if (b1 == 0 && b2 == 0) return;
  int& ch = m_nSourceChannel[nField];
  if (b1 >= 0x01 && b1 <= 0x0F && nField == 1) {
    ch = 8;  // XDS until its end code
  } else if (b1 >= 0x10 && b1 <= 0x1F && b2 >= 0x20) {
    Cea608Pair p = Cea608Classify(b1, b2);
    int base = nField * 2 + p.m_nDataChannel;
    // Codes that are neither text nor caption commands keep the mode the field was in; after XDS
    // or at the start that is caption mode. Field index 1 with data channel 1 gives base 3, or
    // ring 7 in text mode.
    bool bText = (ch >= 4 && ch < 8);
    if (p.m_kind == Cea608PairKind::Command && (p.m_cmd == Cea608Cmd::TR || p.m_cmd == Cea608Cmd::RTD)) bText = true;
    else if (p.m_kind == Cea608PairKind::Command &&
             (p.m_cmd == Cea608Cmd::RCL || p.m_cmd == Cea608Cmd::RDC || p.m_cmd == Cea608Cmd::RU2 ||
              p.m_cmd == Cea608Cmd::RU3 || p.m_cmd == Cea608Cmd::RU4))
      bText = false;
    ch = base + (bText ? 4 : 0);
  }
  // Characters that come before any control code belong to no known channel and are dropped.
  if (ch < 0) return;
  if (pCache && pCache->IsChannelUsed(ch)) return;
  m_rings[ch].push_back(b1);
  m_rings[ch].push_back(b2);
  // ch is a reference to the field's state, so this ends the XDS packet after its closing pair was
  // queued; later characters wait for a new code.
  if (b1 == 0x0F && ch == 8) ch = -1;
}

// Source and cache bytes go through the same rings, so the pair returned may be an older queued
// one and the source pair may leave on a later call.
void CCapEncoder::MergePair(uint32_t nFrame, int nField, uint8_t* pB1, uint8_t* pB2, const CCaptionCache& cache) {
  QueuePair(nField, *pB1, *pB2, &cache);
  QueueCachedData(nFrame, cache);
  GetNextPair(nField, pB1, pB2);
  *pB1 = Cea608OddParity(*pB1);
  *pB2 = Cea608OddParity(*pB2);
}

// Bytes may carry parity, since GetNextPair strips bit 7 on the way out.
void CCapEncoder::QueueChannelBytes(int nChannel, const uint8_t* pBytes, size_t nLength) {
  if (nChannel < 0 || nChannel > 8 || !pBytes) return;
  m_rings[nChannel].insert(m_rings[nChannel].end(), pBytes, pBytes + nLength);
  if (nLength & 1) m_rings[nChannel].push_back(0);
}

bool CCapEncoder::IsIdle() const {
  for (const auto& r : m_rings)
    if (!r.empty()) return false;
  return true;
}
