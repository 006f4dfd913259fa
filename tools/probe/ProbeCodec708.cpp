// quillo-probe commands of this topic: caption distribution packets and CEA-708 services.
#include "tools/probe/Probe.h"

#include "codec/CCdp.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool ParseHex(const std::string& text, std::vector<uint8_t>& out) {
  int nHigh = -1;
  for (char ch : text) {
    if (std::isspace(static_cast<unsigned char>(ch))) continue;
    int v;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    else return false;
    if (nHigh < 0) nHigh = v;
    else {
      out.push_back(static_cast<uint8_t>(nHigh << 4 | v));
      nHigh = -1;
    }
  }
  return nHigh < 0;
}

}  // namespace

// cdp HEX: prints the parse result, frame rate, sequence counter, triplets and services of one packet.
int ProbeCdp(const ProbeArgs& args) {
  if (args.empty()) return ProbeUsage("cdp HEX");
  std::string text;
  for (const std::string& a : args) text += a;
  std::vector<uint8_t> bytes;
  if (!ParseHex(text, bytes)) {
    std::fprintf(stderr, "not a hexadecimal byte string\n");
    return 2;
  }
  CCdp cdp;
  if (!cdp.SetBytes(bytes.data(), bytes.size())) {
    std::fprintf(stderr, "packet longer than %zu bytes\n", CCdp::kMaxBytes);
    return 2;
  }
  const int nCode = cdp.Parse();
  std::printf("code=%d (%s)", nCode, CdpParseResultName(nCode));
  if (nCode == kCdpOk) {
    std::printf(" rate=%d seq=%u cc_count=%d triplets=", cdp.GetFrameRateCode(), cdp.m_wSequenceCounter,
                cdp.m_nTriplets);
    for (int i = 0; i < cdp.m_nTriplets; ++i)
      std::printf("%s%02X%02X%02X", i ? "," : "", cdp.m_triplets[i].m_nMarker, cdp.m_triplets[i].m_nData1,
                  cdp.m_triplets[i].m_nData2);
    std::printf(" services=");
    if (!cdp.m_serviceInfo.m_bPresent) std::printf("none");
    for (int i = 0; i < cdp.m_serviceInfo.m_nCount; ++i) {
      const uint8_t* e = cdp.m_serviceInfo.m_entries[i].m_bytes;
      const bool bDigital = (e[4] & 0x80) != 0;
      std::printf("%s%s%d:%c%c%c", i ? "," : "", bDigital ? "S" : "F", bDigital ? (e[4] & 0x3F) : (e[4] & 1) + 1,
                  e[1], e[2], e[3]);
    }
  }
  std::printf("\n");
  return nCode == kCdpOk ? 0 : 1;
}

int ProbeDecode708(const ProbeArgs&) {
  std::fprintf(stderr, "not available yet\n");
  return 2;
}
