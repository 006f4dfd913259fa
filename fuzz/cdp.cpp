// Fuzz target: caption distribution packets from random bytes, through the ANC lookup and the parser, and
// a parsed packet rebuilt and parsed again (Build must make what Parse accepts).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/CCdp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCdp cdp;
  if (!cdp.SetBytes(data, size)) {
    if (cdp.FindInAnc(data, size) != 0) return 0;
  }
  if (cdp.Parse() != kCdpOk) {
    CCdp anc;
    if (anc.FindInAnc(data, size) == 0) anc.Parse();
    return 0;
  }
  if (cdp.m_nTriplets > CCdp::kMaxTriplets || cdp.m_serviceInfo.m_nCount > CCdpServiceInfo::kMaxEntries)
    __builtin_trap();
  CCdp again = cdp;
  again.Build(cdp.m_nFrameRateByte);
  CCdp back;
  if (!back.SetBytes(again.m_data, again.m_nLength) || back.Parse() != kCdpOk) __builtin_trap();
  for (int i = 0; i < cdp.m_nTriplets; ++i)
    if (back.m_triplets[i].m_nData1 != cdp.m_triplets[i].m_nData1) __builtin_trap();
  return 0;
}
