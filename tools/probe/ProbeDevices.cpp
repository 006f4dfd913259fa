// quillo-probe device-frame and device-send: the device framing of bytes (Wohler packets, SkyMicro lines)
// and one row sent through the device facade, its output queue and a serial or TCP link.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/CCapTrigger.h"
#include "devices/CCaptionControl.h"
#include "devices/CGridCaptionSender.h"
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
  // One vector per call keeps the boundaries between writes, which ProbeDeviceFrame prints as one
  // line each. Reporting success every time lets the sending code run on as if a device had taken
  // the bytes.
  bool Write(const uint8_t* b, size_t n) override {
    m_frames.emplace_back(b, b + n);
    return true;
  }
  // No reply ever arrives on this link, so a sender that polls for one gets false at once, without
  // waiting out its timeout.
  bool ReadByte(uint8_t&, int) override { return false; }
  void Drain() override {}
  std::vector<std::vector<uint8_t>> m_frames;
};

// Separators are dropped before the digits are paired, so "0D:0A", "0D 0A" and "0D0A" all give the
// bytes 0D 0A. An odd number of digits is refused, and an empty string succeeds with no bytes. On
// failure, out may already hold the pairs read before the bad one.
bool ParseHex(const std::string& s, std::vector<uint8_t>& out) {
  std::string h;
  for (char c : s)
    if (c != ' ' && c != ':') h += c;
  if (h.size() % 2 != 0) return false;
  for (size_t i = 0; i < h.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = h.substr(i, 2);
    const long v = std::strtol(pair.c_str(), &end, 16);
    // strtol stops at the first character that is not a hex digit: for "1G" it ends after one
    // character, not two, and the pair is refused.
    if (end != pair.c_str() + 2) return false;
    out.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

class ProbeHost : public ICaptionDeviceHost {
public:
  void PostCommReport(int nKind, uint32_t nValue) override {
    std::fprintf(stderr, "link error kind %d value %u\n", nKind, nValue);
    // The count ends up in the status line of ProbeDeviceSend as "reports".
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
  // The link has to be in the block before the configuration and the send, since both work on this
  // block.
  b.Link = &link;
  b.ReplyLevel = level;
  if (type == kCapDevSkyMicro) cc.ConfigureCdpOutput(b, false, false);
  // Drops whatever the configuration wrote to the link, so that the output shows only the frames
  // made from the given bytes.
  link.m_frames.clear();
  const bool ok = cc.SendToDevice(b, bytes.data(), static_cast<int>(bytes.size()), false, false);
  for (const auto& f : link.m_frames) {
    for (size_t i = 0; i < f.size(); ++i) std::printf(i == 0 ? "%02X" : " %02X", f[i]);
    std::printf("\n");
  }
  return ok ? 0 : 1;
}

namespace {

// The grid's side of a send: rows nFirst..nLast selected, nothing to show.
class ProbeGridHost final : public IGridSendHost {
public:
  ProbeGridHost(int nFirst, int nLast) : m_nFirst(nFirst), m_nLast(nLast) {}
  bool GetSelectedRows(int& nFirst, int& nLast) override {
    nFirst = m_nFirst;
    nLast = m_nLast;
    return true;
  }
  void SetCurrentCell(int nRow, int) override { m_nCurrent = nRow; }
  int CurrentRow() const override { return m_nCurrent; }

private:
  int m_nFirst, m_nLast, m_nCurrent = 1;
};

}  // namespace

int ProbeDeviceSend(const ProbeArgs& args) {
  const char* usage = "device-send TYPE TARGET FILE.cap ROW[-LAST]   (TARGET a tty path or host:port)";
  if (args.size() != 4) return ProbeUsage(usage);
  const int type = std::atoi(args[0].c_str());
  const std::string& target = args[1];
  // One row, or a caption of several rows as the grid sends a selection.
  const int first = std::atoi(args[3].c_str());
  const size_t dash = args[3].find('-');
  // For "5-7", atoi stops at the dash and first is 5, while last is read from behind the dash as
  // 7. Without a dash, last equals first and a single row is sent.
  const int last = dash == std::string::npos ? first : std::atoi(args[3].c_str() + dash + 1);
  if (first < 1 || last < first) return ProbeUsage(usage);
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
  // A leading slash marks a device path even when the path contains a colon. Otherwise the last
  // colon splits the target: "localhost:5000" gives the host "localhost" and port 5000.
  if (target[0] != '/' && colon != std::string::npos) {
    CaptionDeviceProfile p = b.Profile;
    p.Transport = 2;
    cc.SetProfile(&p, type);
    std::snprintf(b.IPAddr, sizeof b.IPAddr, "%s", target.substr(0, colon).c_str());
    b.IPPort = static_cast<uint16_t>(std::atoi(target.c_str() + colon + 1));
  } else {
    // The profile names its port by number, so the path is entered in the port map under that
    // number before the device is opened.
    cc.GetComPortMap().Set(b.Profile.ComPort, target);
  }
  b.Channel = doc.GetProgramChannel();
  bool ok = cc.OpenDevice();
  if (ok) {
    ProbeGridHost grid(first, last);
    CGridCaptionSender sender(doc, cc, grid);
    ok = sender.SendRowsToDevice(first, last);
    const int bytes = b.OutLen;
    // Closing stops the output thread and drops what it still holds: wait until every packet has gone out.
    CCapTrigger* t = cc.GetTrigger();
    // Sleeps at most 10000 times for 1 ms, about ten seconds or somewhat more, so a link that
    // never drains cannot hang the probe.
    for (int i = 0; i < 10000 && t->PendingItems() > 0; ++i) SleepMilliseconds(1);
    const size_t pending = t->PendingItems();
    const int failures = t->SendFailures();
    int status = cc.GetError();
    // An error already recorded by the control is kept. Only when there is none do packets left in
    // the queue or failed sends turn the result into a write failure, so a send that was queued
    // but not delivered does not count as success.
    if (status == 0 && (pending > 0 || failures > 0)) status = kCapDevStatusWriteFailed;
    std::printf("status=%d bytes=%d queued=%zu failed=%d reports=%d\n", status, bytes, pending, failures,
                host.m_nReports);
    cc.CloseDevice();
    ok = ok && status == 0;
  } else {
    std::printf("status=%d\n", cc.GetError());
  }
  // The error is read again after CloseDevice, so an error present at that point also gives exit
  // code 1.
  return ok && cc.GetError() == 0 ? 0 : 1;
}
