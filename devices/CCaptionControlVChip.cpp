// Caption device facade: V-chip programme information sent as XDS packets (CEA-608-E 9.5.1.2, 9.5.1.5,
// 9.5.2.1 and 9.5.2.2).
#include <vector>

#include "codec/XdsPacket.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CVChipTriggerList.h"
#include "platform/Clock.h"

namespace {

// Builds the XDS packets for a programme's rating, length, network name and call letters and sends
// them on the XDS channel. SendVChipPackets first collects the packets the trigger list enables,
// then switches the channel mask, sends them in one or two passes, and puts the old mask back.
// Each packet carries its code, its characters without the framing bytes, and its repeat interval.
struct VChipPacket {
  uint16_t wCode;
  std::vector<uint8_t> data;   // the informational characters with their pad
  int nIntervalSeconds;
};

// The characters between the packet's type and its end code, as the encoders' XDS inserts take them.
std::vector<uint8_t> InformationalBytes(const CXdsPacket& x) {
  const std::vector<uint8_t> all = x.Build();
  // Two bytes are dropped at each end, so a built packet of 8 bytes yields 4. Anything shorter
  // than 4 has no such ends and yields nothing.
  if (all.size() < 4) return {};
  return std::vector<uint8_t>(all.begin() + 2, all.end() - 2);
}

// Class in the high byte, type in the low one: class 1 with type 5 gives 0x0105.
uint16_t CodeOf(const CXdsPacket& x) { return static_cast<uint16_t>(x.m_nClass << 8 | x.m_nType); }

}  // namespace

bool CCaptionControl::SendVChipPackets(const CVChipTriggerList* pList, const CVChipTrigger* pRating,
                                       int nLengthSeconds, int nElapsedSeconds) {
  m_nError = 0;
  // Stands in for the list's send options when pList is null. It must outlive the lambda below,
  // which returns a reference to it.
  const VChipPacketSend always;
  auto props = [&](int nClass) -> const VChipPacketSend& { return pList != nullptr ? pList->m_packets[nClass] : always; };
  std::vector<VChipPacket> packets;
  auto add = [&](int nClass, const CXdsPacket& x) {
    if (props(nClass).m_bSend) packets.push_back({CodeOf(x), InformationalBytes(x), props(nClass).m_nIntervalSeconds});
  };
  // Without a rating only a content advisory of N/A is prepared; length, name and call letters are
  // left out.
  if (pRating == nullptr) {
    CVChipTrigger none;
    none.m_nRatingSystem = kVChipMpaa;
    none.m_nMpaaRating = 0;   // N/A
    add(kVChipPacketContentAdvisory, CXdsPacket::FromVChip(none));
  } else {
    add(kVChipPacketContentAdvisory, CXdsPacket::FromVChip(*pRating));
    add(kVChipPacketProgramLength, CXdsPacket::FromProgramLength(nLengthSeconds, nElapsedSeconds));
    if (pList != nullptr) {
      const std::string name(pList->m_strNetworkName.begin(), pList->m_strNetworkName.end());
      const std::string call(pList->m_strCallLetters.begin(), pList->m_strCallLetters.end());
      if (!name.empty()) add(kVChipPacketNetworkName, CXdsPacket::FromText(kXdsChannel, kXdsTypeNetworkName, name));
      if (!call.empty()) add(kVChipPacketCallLetters, CXdsPacket::FromText(kXdsChannel, kXdsTypeCallLetters, call));
    }
  }
  // Returns before the output or the channel mask has been touched.
  if (packets.empty()) return true;

  const uint16_t wSaved = m_wChannelMask;
  ClearOutput();
  if (!SetChannelMask(kCapChanXds)) return false;
  const bool twice = pList != nullptr && (pList->m_wSendOptions & kVChipSendTwice);
  bool ok = true;
  // A failed packet leaves the inner loop, and the test of ok prevents a second pass.
  for (int pass = 0; pass < (twice ? 2 : 1) && ok; ++pass) {
    if (pass > 0) SleepMilliseconds(20);
    for (const VChipPacket& p : packets) {
      ClearOutput();
      ok = SendXdsPacket(p.wCode, p.data.data(), static_cast<int>(p.data.size()), true, 0, p.nIntervalSeconds, 0);
      if (!ok) break;
    }
  }
  ClearOutput();
  // Whatever is queued next goes out on the caption channel again, not as XDS.
  const int error = m_nError;
  // The send error was copied first because this call may change m_nError. If sending went well,
  // an error from restoring the mask still makes the result false.
  SetChannelMask(wSaved);
  if (error != 0) m_nError = error;
  return ok && m_nError == 0;
}
