// Wink short triggers as line-21 data.
#include "codec/WinkTrigger.h"

#include "codec/XdsPacket.h"

// Masks text to 7 bits and drops results below 0x20, so no control code can follow the Text
// Restart; the XDS form is left to CXdsPacket.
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
