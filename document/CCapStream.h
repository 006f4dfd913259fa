// The document's caption stream store: 12 slots (CC1 to CC4, T1 to T4, WebTV, Wink, XDS and one spare),
// each a time-ordered list of encoded caption byte packets that the encoders fill through the device facade
// and the caption-data writers drain in time order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "document/CTimecode.h"

inline constexpr int kCapStreamSlots = 12;

enum CapStreamSlot : int {
  kSlotCC1 = 0, kSlotCC2 = 1, kSlotCC3 = 2, kSlotCC4 = 3,
  kSlotT1 = 4, kSlotT2 = 5, kSlotT3 = 6, kSlotT4 = 7,
  kSlotWebTV = 8, kSlotWink = 9, kSlotXds = 10, kSlotSpare = 11,
};

// A packet copied out of the stream.
struct CCapStreamPacket {
  std::vector<uint8_t> m_bytes;
  CTimecode m_tc;
  size_t GetCount() const { return m_bytes.size(); }
};

// A packet as it lies in the stream: its bytes stay valid until the stream next changes.
struct CCapStreamPacketView {
  const uint8_t* pBytes = nullptr;
  size_t nCount = 0;
  int nFrames = 0;
  int nMode = 0;
  CTimecode GetTime() const { return CTimecode(nFrames, nMode); }
};

class CCapStream {
public:
  // Adds a packet to a slot in time order (after packets of the same time) and marks the slot used. FALSE
  // for a slot outside 0 to 11, and for a slot that would hold 4 GB of bytes.
  bool AddPacket(int nSlot, const uint8_t* pBytes, size_t nCount, const CTimecode& tc);
  // Empties every slot, frees their memory and clears the used flags (start of an encode).
  void Clear();

  // The largest packet count of the used slots.
  size_t GetMaxPacketCount() const;
  // The earliest first-packet time of the used slots; FALSE when all are empty.
  bool GetEarliestPacketTime(CTimecode& tc) const;
  // The latest packet time of the used slots; FALSE when all are empty.
  bool GetLatestPacketTime(CTimecode& tc) const;
  bool IsSlotUsed(int nSlot) const;
  // TRUE when the slot's first packet lies within one frame of the time code (frame distance 0 or 1).
  bool IsFirstPacketAt(const CTimecode& tc, int nSlot) const;
  // The earliest packet of the slot without copying it; FALSE when the slot is empty.
  bool PeekFirstPacket(int nSlot, CCapStreamPacketView& view) const;
  // Removes the earliest packet of the slot; FALSE when the slot is empty.
  bool DropFirstPacket(int nSlot);
  // A copy of the earliest packet of the slot, or null; it stays in the slot. The copy is the slot's own and
  // lasts until the next GetFirstPacket of the slot, Clear or the end of the stream.
  const CCapStreamPacket* GetFirstPacket(int nSlot) const;
  // Removes the earliest packet of the slot and hands a copy of it to the caller; null when the slot is empty.
  std::unique_ptr<CCapStreamPacket> TakeFirstPacket(int nSlot);
  size_t GetPacketCount(int nSlot) const;
  // TRUE while any used slot still holds packets.
  bool HasPackets() const;

  // A writer that takes packets while the stream is being filled: called with a frame before which no
  // packet will be added any more. Empty: no one drains early. Clear keeps it.
  using EarlyDrainFn = std::function<void(CCapStream&, int nFloor)>;
  void SetEarlyDrain(EarlyDrainFn fn) { m_earlyDrain = std::move(fn); }
  // An encoder's promise that no packet it adds from now on lies before frame nFloor; hands a floor higher
  // than the last one to the early drain.
  void PromiseNoneBefore(int nFloor);

private:
  // One packet: its time, its place among the slot's packets added (packets of one time leave in the order
  // they came) and where its bytes lie in the slot's byte store.
  struct Record {
    int32_t nFrames;
    uint32_t nSeq;
    uint32_t nOffset;
    uint32_t nCount : 30;
    uint32_t nMode : 2;
  };
  // The packets of a slot: those added in time order in `records` from nHead on (those before it are taken),
  // those added earlier than the last in `late`, a heap with the earliest on top, and `nLateMax` the latest
  // of them. The slot's first packet is the earlier of the two fronts (the earlier added on a tie), so a
  // stream whose times go back (times that passed 24 hours and wrapped) costs no more than one in order.
  // Their bytes lie in `bytes` in the order they were added; nDeadBytes of them belong to taken packets.
  struct Slot {
    std::vector<Record> records;
    std::vector<Record> late;
    std::vector<uint8_t> bytes;
    size_t nHead = 0;
    size_t nDeadBytes = 0;
    uint32_t nNextSeq = 0;
    int32_t nLateMax = 0;
    bool MainEmpty() const { return nHead == records.size(); }
    bool Empty() const { return MainEmpty() && late.empty(); }
    // TRUE when the first packet is the top of `late`.
    bool FrontIsLate() const;
    const Record& Front() const { return FrontIsLate() ? late.front() : records[nHead]; }
    size_t Count() const { return records.size() - nHead + late.size(); }
  };
  static bool ValidSlot(int n) { return n >= 0 && n < kCapStreamSlots; }
  static void Compact(Slot& s);
  std::array<Slot, kCapStreamSlots> m_slots;
  std::array<bool, kCapStreamSlots> m_used{};
  mutable std::array<CCapStreamPacket, kCapStreamSlots> m_first;
  EarlyDrainFn m_earlyDrain;
  int m_nFloor = 0;
};
