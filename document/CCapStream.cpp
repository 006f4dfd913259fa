// The document's caption stream store (see CCapStream.h).
#include "document/CCapStream.h"

#include <algorithm>
#include <limits>

namespace {

// Taken packets are dropped from a slot that is not yet empty once there are this many and they are at least
// half of the slot's packets, so that a slot that is added to and taken from by turns stays small.
constexpr size_t kCompactAfter = 4096;
constexpr size_t kMaxPacketBytes = (size_t(1) << 30) - 1;

}  // namespace

namespace {

// Heap order of the late packets: the earliest on top, the earlier added first on a tie.
struct LaterRecord {
  template <typename R>
  bool operator()(const R& a, const R& b) const {
    return a.nFrames != b.nFrames ? a.nFrames > b.nFrames : a.nSeq > b.nSeq;
  }
};

}  // namespace

bool CCapStream::Slot::FrontIsLate() const {
  if (late.empty()) return false;
  if (MainEmpty()) return true;
  return LaterRecord()(records[nHead], late.front());
}

bool CCapStream::AddPacket(int nSlot, const uint8_t* pBytes, size_t nCount, const CTimecode& tc) {
  if (!ValidSlot(nSlot)) return false;
  Slot& s = m_slots[nSlot];
  if ((s.nHead >= kCompactAfter && s.nHead * 2 >= s.records.size()) ||
      (s.nDeadBytes >= (kCompactAfter << 4) && s.nDeadBytes * 2 >= s.bytes.size()))
    Compact(s);
  if (nCount > kMaxPacketBytes || s.bytes.size() > std::numeric_limits<uint32_t>::max() - nCount) return false;
  Record rec;
  rec.nFrames = tc.GetFrames();
  rec.nSeq = s.nNextSeq++;
  rec.nOffset = static_cast<uint32_t>(s.bytes.size());
  rec.nCount = static_cast<uint32_t>(nCount);
  rec.nMode = static_cast<uint32_t>(tc.GetMode());
  s.bytes.insert(s.bytes.end(), pBytes, pBytes + nCount);
  // Encoders add in time order, so the common case appends; a packet earlier than the last goes to the late
  // heap, and so does every packet while the in-order ones are all taken and late ones remain (the latest
  // packet is then the latest of either).
  if (s.MainEmpty() ? s.late.empty() : s.records.back().nFrames <= rec.nFrames) {
    s.records.push_back(rec);
  } else {
    s.nLateMax = s.late.empty() ? rec.nFrames : std::max(s.nLateMax, rec.nFrames);
    s.late.push_back(rec);
    std::push_heap(s.late.begin(), s.late.end(), LaterRecord());
  }
  m_used[nSlot] = true;
  return true;
}

void CCapStream::Compact(Slot& s) {
  std::vector<uint8_t> bytes;
  size_t nLive = 0;
  for (size_t i = s.nHead; i < s.records.size(); ++i) nLive += s.records[i].nCount;
  for (const Record& r : s.late) nLive += r.nCount;
  bytes.reserve(nLive);
  auto move = [&](Record& r) {
    const uint8_t* p = s.bytes.data() + r.nOffset;
    r.nOffset = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), p, p + r.nCount);
  };
  for (size_t i = s.nHead; i < s.records.size(); ++i) {
    Record r = s.records[i];
    move(r);
    s.records[i - s.nHead] = r;
  }
  for (Record& r : s.late) move(r);
  s.records.resize(s.records.size() - s.nHead);
  s.nHead = 0;
  s.nDeadBytes = 0;
  s.bytes = std::move(bytes);
}

void CCapStream::Clear() {
  for (Slot& s : m_slots) s = Slot();
  for (CCapStreamPacket& p : m_first) p = CCapStreamPacket();
  m_used.fill(false);
  m_nFloor = 0;
}

size_t CCapStream::GetMaxPacketCount() const {
  size_t n = 0;
  for (int i = 0; i < kCapStreamSlots; ++i) {
    if (m_used[i]) n = std::max(n, GetPacketCount(i));
  }
  return n;
}

bool CCapStream::GetEarliestPacketTime(CTimecode& tc) const {
  const Record* pBest = nullptr;
  for (int i = 0; i < kCapStreamSlots; ++i) {
    if (!m_used[i] || m_slots[i].Empty()) continue;
    const Record& r = m_slots[i].Front();
    if (!pBest || r.nFrames < pBest->nFrames) pBest = &r;
  }
  if (pBest) tc = CTimecode(pBest->nFrames, static_cast<int>(pBest->nMode));
  return pBest != nullptr;
}

bool CCapStream::GetLatestPacketTime(CTimecode& tc) const {
  bool bAny = false;
  int32_t nBest = 0;
  uint32_t nMode = 0;
  for (int i = 0; i < kCapStreamSlots; ++i) {
    if (!m_used[i] || m_slots[i].Empty()) continue;
    const Slot& slot = m_slots[i];
    // The latest of the in-order packets is later than every late one added while they were there; once they
    // are all taken, late packets only are added.
    const int32_t nFrames = slot.MainEmpty() ? slot.nLateMax : slot.records.back().nFrames;
    if (!bAny || nFrames > nBest) {
      nBest = nFrames;
      nMode = slot.MainEmpty() ? slot.late.front().nMode : slot.records.back().nMode;
    }
    bAny = true;
  }
  if (bAny) tc = CTimecode(nBest, static_cast<int>(nMode));
  return bAny;
}

bool CCapStream::IsSlotUsed(int nSlot) const { return ValidSlot(nSlot) && m_used[nSlot]; }

bool CCapStream::IsFirstPacketAt(const CTimecode& tc, int nSlot) const {
  if (!ValidSlot(nSlot) || m_slots[nSlot].Empty()) return false;
  int64_t d = static_cast<int64_t>(m_slots[nSlot].Front().nFrames) - static_cast<int64_t>(tc.GetFrames());
  return d >= -1 && d <= 1;
}

bool CCapStream::PeekFirstPacket(int nSlot, CCapStreamPacketView& view) const {
  if (!ValidSlot(nSlot) || m_slots[nSlot].Empty()) return false;
  const Slot& s = m_slots[nSlot];
  const Record& r = s.Front();
  view.pBytes = s.bytes.data() + r.nOffset;
  view.nCount = r.nCount;
  view.nFrames = r.nFrames;
  view.nMode = static_cast<int>(r.nMode);
  return true;
}

bool CCapStream::DropFirstPacket(int nSlot) {
  if (!ValidSlot(nSlot) || m_slots[nSlot].Empty()) return false;
  Slot& s = m_slots[nSlot];
  if (s.FrontIsLate()) {
    s.nDeadBytes += s.late.front().nCount;
    std::pop_heap(s.late.begin(), s.late.end(), LaterRecord());
    s.late.pop_back();
  } else {
    s.nDeadBytes += s.records[s.nHead].nCount;
    if (++s.nHead == s.records.size()) {
      s.records.clear();
      s.nHead = 0;
    }
  }
  if (s.Empty()) {
    // Emptied: the next packet starts the slot afresh in the memory it already has.
    s.bytes.clear();
    s.nDeadBytes = 0;
    s.nNextSeq = 0;
  }
  return true;
}

const CCapStreamPacket* CCapStream::GetFirstPacket(int nSlot) const {
  CCapStreamPacketView v;
  if (!PeekFirstPacket(nSlot, v)) return nullptr;
  CCapStreamPacket& p = m_first[nSlot];
  p.m_bytes.assign(v.pBytes, v.pBytes + v.nCount);
  p.m_tc = v.GetTime();
  return &p;
}

std::unique_ptr<CCapStreamPacket> CCapStream::TakeFirstPacket(int nSlot) {
  CCapStreamPacketView v;
  if (!PeekFirstPacket(nSlot, v)) return nullptr;
  auto p = std::make_unique<CCapStreamPacket>();
  p->m_bytes.assign(v.pBytes, v.pBytes + v.nCount);
  p->m_tc = v.GetTime();
  DropFirstPacket(nSlot);
  return p;
}

size_t CCapStream::GetPacketCount(int nSlot) const {
  return ValidSlot(nSlot) ? m_slots[nSlot].Count() : 0;
}

bool CCapStream::HasPackets() const {
  for (int i = 0; i < kCapStreamSlots; ++i) {
    if (m_used[i] && !m_slots[i].Empty()) return true;
  }
  return false;
}

void CCapStream::PromiseNoneBefore(int nFloor) {
  if (nFloor <= m_nFloor) return;
  m_nFloor = nFloor;
  if (m_earlyDrain) m_earlyDrain(*this, nFloor);
}
