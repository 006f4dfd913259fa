// The document's caption stream store (see CCapStream.h).
#include "document/CCapStream.h"

#include <algorithm>

bool CCapStream::AddPacket(int nSlot, const uint8_t* pBytes, size_t nCount, const CTimecode& tc) {
  if (!ValidSlot(nSlot)) return false;
  CCapStreamPacket packet;
  packet.m_bytes.assign(pBytes, pBytes + nCount);
  packet.m_tc = tc;
  auto& q = m_slots[nSlot];
  // Encoders add in time order, so the common case appends.
  if (q.empty() || q.back().m_tc.GetFrames() <= tc.GetFrames()) {
    q.push_back(std::move(packet));
  } else {
    auto it = std::upper_bound(q.begin(), q.end(), tc.GetFrames(),
                               [](int f, const CCapStreamPacket& p) { return f < p.m_tc.GetFrames(); });
    q.insert(it, std::move(packet));
  }
  m_used[nSlot] = true;
  return true;
}

void CCapStream::Clear() {
  for (auto& q : m_slots) q.clear();
  m_used.fill(false);
}

size_t CCapStream::GetMaxPacketCount() const {
  size_t n = 0;
  for (int i = 0; i < kCapStreamSlots; ++i) {
    if (m_used[i]) n = std::max(n, m_slots[i].size());
  }
  return n;
}

bool CCapStream::GetEarliestPacketTime(CTimecode& tc) const {
  bool found = false;
  for (int i = 0; i < kCapStreamSlots; ++i) {
    if (!m_used[i] || m_slots[i].empty()) continue;
    const CTimecode& t = m_slots[i].front().m_tc;
    if (!found || t.GetFrames() < tc.GetFrames()) tc = t;
    found = true;
  }
  return found;
}

bool CCapStream::GetLatestPacketTime(CTimecode& tc) const {
  bool found = false;
  for (int i = 0; i < kCapStreamSlots; ++i) {
    if (!m_used[i] || m_slots[i].empty()) continue;
    const CTimecode& t = m_slots[i].back().m_tc;
    if (!found || t.GetFrames() > tc.GetFrames()) tc = t;
    found = true;
  }
  return found;
}

bool CCapStream::IsSlotUsed(int nSlot) const { return ValidSlot(nSlot) && m_used[nSlot]; }

bool CCapStream::IsFirstPacketAt(const CTimecode& tc, int nSlot) const {
  if (!ValidSlot(nSlot) || m_slots[nSlot].empty()) return false;
  int64_t d = static_cast<int64_t>(m_slots[nSlot].front().m_tc.GetFrames()) - static_cast<int64_t>(tc.GetFrames());
  return d >= -1 && d <= 1;
}

const CCapStreamPacket* CCapStream::GetFirstPacket(int nSlot) const {
  if (!ValidSlot(nSlot) || m_slots[nSlot].empty()) return nullptr;
  return &m_slots[nSlot].front();
}

std::unique_ptr<CCapStreamPacket> CCapStream::TakeFirstPacket(int nSlot) {
  if (!ValidSlot(nSlot) || m_slots[nSlot].empty()) return nullptr;
  auto p = std::make_unique<CCapStreamPacket>(std::move(m_slots[nSlot].front()));
  m_slots[nSlot].pop_front();
  return p;
}

size_t CCapStream::GetPacketCount(int nSlot) const { return ValidSlot(nSlot) ? m_slots[nSlot].size() : 0; }

bool CCapStream::HasPackets() const {
  for (int i = 0; i < kCapStreamSlots; ++i) {
    if (m_used[i] && !m_slots[i].empty()) return true;
  }
  return false;
}
