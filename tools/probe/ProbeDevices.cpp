// quillo-probe device-frame and device-send: the device framing of bytes (Wohler packets, SkyMicro lines)
// and one row sent through the device facade, its output queue and a serial or TCP link.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/CCapTrigger.h"
#include "devices/CCaptionControl.h"
#include "devices/ICaptionDeviceHost.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CNativeFile.h"
#include "document/CQuilloDoc.h"
#include "platform/Reporter.h"
#include "tools/probe/Probe.h"

namespace {

// Keeps every write as one frame.
class FrameLink : public CCapDevLinkBase {
public:
  bool Write(const uint8_t* b, size_t n) override {
    m_frames.emplace_back(b, b + n);
    return true;
  }
  bool ReadByte(uint8_t&, int) override { return false; }
  void Drain() override {}
  std::vector<std::vector<uint8_t>> m_frames;
};

bool ParseHex(const std::string& s, std::vector<uint8_t>& out) {
  std::string h;
  for (char c : s)
    if (c != ' ' && c != ':') h += c;
  if (h.size() % 2 != 0) return false;
  for (size_t i = 0; i < h.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = h.substr(i, 2);
    const long v = std::strtol(pair.c_str(), &end, 16);
    if (end != pair.c_str() + 2) return false;
    out.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

class ProbeHost : public ICaptionDeviceHost {
public:
  void PostCommReport(int nKind, uint32_t nValue) override {
    std::fprintf(stderr, "link error kind %d value %u\n", nKind, nValue);
    ++m_nReports;
  }
  int m_nReports = 0;
};

}  // namespace

int ProbeDeviceFrame(const ProbeArgs& args) {
  const char* usage = "device-frame TYPE LEVEL HEX   (TYPE 44 Wohler, 45 SkyMicro; LEVEL the SkyMicro reply level)";
  std::vector<uint8_t> bytes;
  if (args.size() != 3 || !ParseHex(args[2], bytes)) return ProbeUsage(usage);
  const int type = std::atoi(args[0].c_str());
  const int level = std::atoi(args[1].c_str());
  if (type != kCapDevWohler && type != kCapDevSkyMicro) return ProbeUsage(usage);
  CCaptionControl cc;
  CaptionDeviceBlock b;
  CapDevInit(&b);
  CapDevSetType(&b, static_cast<unsigned>(type));
  FrameLink link;
  b.Link = &link;
  b.ReplyLevel = level;
  if (type == kCapDevSkyMicro) cc.ConfigureCdpOutput(b, false, false);
  link.m_frames.clear();
  const bool ok = cc.SendToDevice(b, bytes.data(), static_cast<int>(bytes.size()), false, false);
  for (const auto& f : link.m_frames) {
    for (size_t i = 0; i < f.size(); ++i) std::printf(i == 0 ? "%02X" : " %02X", f[i]);
    std::printf("\n");
  }
  return ok ? 0 : 1;
}

int ProbeDeviceSend(const ProbeArgs& args) {
  const char* usage = "device-send TYPE TARGET FILE.cap ROW   (TARGET a tty path or host:port)";
  if (args.size() != 4) return ProbeUsage(usage);
  const int type = std::atoi(args[0].c_str());
  const std::string& target = args[1];
  const int row = std::atoi(args[3].c_str());
  CQuilloDoc doc;
  int err = CNativeFile::Load(args[2], doc);
  if (err != 0) {
    std::fprintf(stderr, "Error: %d\n", err);
    return 1;
  }
  CSilentReporter rep;
  ProbeHost host;
  CCaptionControl cc;
  cc.SetReporter(&rep);
  cc.SetHost(&host);
  doc.SetRowFormatter(&cc);
  if (cc.SelectDevice(type) != 0) return ProbeUsage(usage);
  CaptionDeviceBlock& b = cc.GetBlock();
  const size_t colon = target.rfind(':');
  if (target[0] != '/' && colon != std::string::npos) {
    CaptionDeviceProfile p = b.Profile;
    p.Transport = 2;
    cc.SetProfile(&p, type);
    std::snprintf(b.IPAddr, sizeof b.IPAddr, "%s", target.substr(0, colon).c_str());
    b.IPPort = static_cast<uint16_t>(std::atoi(target.c_str() + colon + 1));
  } else {
    cc.GetComPortMap().Set(b.Profile.ComPort, target);
  }
  b.Channel = doc.GetProgramChannel();
  bool ok = cc.OpenDevice();
  if (ok) {
    uint16_t mode = 0;
    bool blank = false;
    ok = cc.SetChannelMask(b.Channel) && doc.FormatRowBytes(row, row, mode, blank);
    const int bytes = b.OutLen;
    if (ok) ok = blank ? cc.EraseCaption(true) : cc.QueueOutput();
    CCapTrigger* t = cc.GetTrigger();
    for (int i = 0; i < 10000 && t->FifoSize() > 0; ++i) SleepMilliseconds(1);
    SleepMilliseconds(50);
    std::printf("status=%d bytes=%d queued=%zu reports=%d\n", cc.GetError(), bytes, t->FifoSize(), host.m_nReports);
    cc.CloseDevice();
  } else {
    std::printf("status=%d\n", cc.GetError());
  }
  return ok && cc.GetError() == 0 ? 0 : 1;
}
