// A caption program's pool of V-chip ratings. Rows refer to entries by id (1 to 65535; 0 is "no rating");
// equal ratings share one entry. The pool also holds the program's V-chip properties: the network name and
// call letters and, per XDS packet class, whether and how often it is sent.
// The caption output thread reads the pool while the operator edits, so every access takes the pool's lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/CVChipTrigger.h"
#include "document/TriggerPool.h"

// XDS packet classes whose sending the V-chip properties control.
enum VChipPacketClass : int {
  kVChipPacketContentAdvisory = 0,  // current class, content advisory
  kVChipPacketProgramLength = 1,    // current class, length and time-in-show
  kVChipPacketProgramName = 2,      // current class, program name
  kVChipPacketNetworkName = 3,      // channel class, network name
  kVChipPacketCallLetters = 4,      // channel class, call letters
  kVChipPacketClassCount = 5,
};

// Option bits of the V-chip properties.
enum VChipSendOptionBits : uint16_t { kVChipSendTwice = 0x08 };

struct VChipPacketSend {
  bool m_bSend = true;
  int32_t m_nIntervalSeconds = 10;
  bool operator==(const VChipPacketSend&) const = default;
};

class CVChipTriggerList {
public:
  CVChipTriggerList() = default;

  // The trigger with that id, or null. The pointer stays valid until the entry is removed.
  const CVChipTrigger* FindById(uint16_t wId) const;
  // The id of an equal trigger in the pool, or the lowest free id under which a copy is added. FALSE (id 0)
  // when the pool is full.
  bool FindOrAdd(const CVChipTrigger& trigger, uint16_t& wId);
  // Puts a trigger under a given id (the native file loads the pool this way). FALSE for id 0.
  bool SetAt(uint16_t wId, const CVChipTrigger& trigger);
  bool Remove(uint16_t wId);
  // Drops every entry that no id of `used` refers to.
  void RemoveUnused(const std::vector<bool>& used);
  void RemoveAll();
  size_t GetCount() const;
  // The ids in ascending order.
  std::vector<uint16_t> GetIds() const;

  // V-chip properties of the program.
  std::u16string m_strNetworkName;
  std::u16string m_strCallLetters;
  std::array<VChipPacketSend, kVChipPacketClassCount> m_packets{};
  uint16_t m_wSendOptions = 0;  // VChipSendOptionBits

  bool operator==(const CVChipTriggerList& other) const;

private:
  TriggerPool<CVChipTrigger> m_pool;
};
