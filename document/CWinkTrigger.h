// One Wink short trigger that caption rows carry: its name, how long it stays in force (a time code whose
// frame count over the frame rate gives seconds, sent as 1 to 63) and the text bytes it sends on T2 and in
// the XDS private-data packet.
#pragma once

#include <cstdint>
#include <string>

class CWinkTrigger {
public:
  uint16_t m_wId = 0;
  std::u16string m_strName;
  int32_t m_nTimeCodeMode = 0;  // mode of the duration time code
  uint32_t m_nDurationFrames = 0;
  std::string m_strText;  // 7-bit bytes sent on T2
  std::string m_strXds;   // bytes of the XDS private-data packet

  // The duration in whole seconds, brought to 1..63 as it is sent.
  int GetSendSeconds() const { return SendSecondsOf(m_nDurationFrames, m_nTimeCodeMode); }
  // The same for any duration in frames of a time-code mode.
  static int SendSecondsOf(uint32_t nDurationFrames, int nTimeCodeMode);
  bool operator==(const CWinkTrigger&) const = default;
};
