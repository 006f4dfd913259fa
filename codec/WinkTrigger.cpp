// Wink short triggers as line-21 data.
#include "codec/WinkTrigger.h"

#include "codec/XdsPacket.h"

int WinkSendSeconds(uint32_t nDurationFrames, int nTimeCodeMode) {
  uint64_t f = nDurationFrames, s;
  switch (nTimeCodeMode) {
    case 1: s = f * 1001 / 30000; break;  // 29.97 frames per second
    case 2: s = f / 25; break;
    case 3: s = f / 24; break;
    default: s = f / 30; break;
  }
  return s < 1 ? 1 : (s > 63 ? 63 : static_cast<int>(s));
}

std::vector<uint8_t> BuildWinkT2Bytes(const std::string& strText) {
  std::vector<uint8_t> v = {0x1C, 0x2A};
  for (char c : strText) {
    uint8_t b = static_cast<uint8_t>(c) & 0x7F;
    if (b >= 0x20) v.push_back(b);
  }
  if (v.size() & 1) v.push_back(0);
  return v;
}

std::vector<uint8_t> BuildWinkXdsPacket(const std::string& strXds) {
  return CXdsPacket::FromText(kXdsPrivate, 0x01, strXds).Build();
}
