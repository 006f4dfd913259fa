/*
 * Relays bytes between two serial ports in both directions and keeps a readable trace of what
 * passed. The links call PostLinkMessage, which queues under m_lock and wakes the window;
 * DispatchPending then hands the queued messages to OnLinkMessage, which reads from the link that
 * reported data, records the bytes and writes them to the other link. Open has to succeed before
 * traffic flows, and it refuses to bridge a port to itself. The queue is guarded for use by
 * several threads; the trace and the log have no lock, so they belong to the thread that
 * dispatches.
 */
#include "live/CBridgeDlg.h"

#include <cstdio>
#include <cstring>

#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "platform/Reporter.h"

namespace {

// The arguments come in a fixed order: text, number, code. A format with fewer conversions ignores
// the rest, as the event texts do. Results are cut at 255 characters.
std::string Format(const char* fmt, const std::string& s, int n, unsigned long code) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, s.c_str(), n, code);
  return buf;
}

}  // namespace

std::string BridgeDeviceSummary(CCaptionControl& facade) {
  CaptionDeviceProfile p{};
  const int nType = facade.GetDeviceIndex();
  facade.GetProfile(&p, nType);
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s\r\nCOM%d\r\n%d Baud\r\n%d Data bits\r\n", facade.GetDeviceName(nType).c_str(),
                p.ComPort, p.Baud, p.DataBits);
  std::string s = buf;
  s += p.StopBits == 2 ? "2 stop bits\r\n" : "1 stop bit\r\n";
  switch (p.Parity) {
    case 1: s += "odd parity"; break;
    case 2: s += "even parity"; break;
    case 3: s += "mark parity"; break;
    case 4: s += "space parity"; break;
    default: s += "no parity"; break;
  }
  return s;
}

CBridgeDlg::CBridgeDlg(CCaptionControl& facade, CConfiguration& config, IReporter& reporter)
    : m_facade(facade), m_config(config), m_reporter(reporter) {
  m_nPortA = m_config.m_BridgeModePort;
}

CBridgeDlg::~CBridgeDlg() { Close(); }

bool CBridgeDlg::Open() {
  const int nType = m_facade.GetDeviceIndex();
  CaptionDeviceProfile p{};
  m_facade.GetProfile(&p, nType);
  m_nPortB = p.ComPort;
  if (m_nPortA == m_nPortB) {
    m_reporter.Message("Error starting Bridge Mode.\n\nBridge mode is configured to use the same port as the device (COM" +
                           std::to_string(m_nPortB) + ").",
                       ReportIcon::Error);
    return false;
  }
  m_strBridgePort = "COM" + std::to_string(m_nPortA);
  m_strSummary = BridgeDeviceSummary(m_facade);
  SerialLinkSettings s;
  // A baud rate of zero or less becomes 9600; cast as it is, a negative one would turn into a huge
  // unsigned number.
  s.Baud = static_cast<uint32_t>(p.Baud > 0 ? p.Baud : 9600);
  s.DataBits = static_cast<uint8_t>(p.DataBits);
  s.Parity = static_cast<uint8_t>(p.Parity);
  s.StopBits = static_cast<uint8_t>(p.StopBits == 2 ? 2 : 1);
  s.Flow = 0;
  s.InQueue = s.OutQueue = 1024;
  for (CDataLinkSerial* link : {&m_linkA, &m_linkB}) {
    link->SetPortMap(&m_facade.GetComPortMap());
    link->Configure(s);
    link->SetOwner(this);
  }
  auto fail = [&](int nPort, int rc) {
    char text[512];
    std::snprintf(text, sizeof text, "Error Opening %s %d\n\nError code = %lu\n\n%s", "COM", nPort,
                  static_cast<unsigned long>(rc), std::strerror(rc));
    m_reporter.Message(text, ReportIcon::Error);
  };
  if (const int rc = m_linkA.Open("COM", static_cast<uint16_t>(m_nPortA)); rc != 0) {
    fail(m_nPortA, rc);
    return false;
  }
  if (const int rc = m_linkB.Open("COM", static_cast<uint16_t>(m_nPortB)); rc != 0) {
    // The bridge is opened whole or not at all: without the second port the first is released
    // again.
    m_linkA.Close();
    fail(m_nPortB, rc);
    return false;
  }
  if (m_changed) m_changed();
  return true;
}

void CBridgeDlg::Close() {
  m_linkA.Close();
  m_linkB.Close();
  std::lock_guard<std::mutex> lock(m_lock);
  m_queue.clear();
}

void CBridgeDlg::PostLinkMessage(uint32_t msg, uintptr_t wParam, CDataLink* pLink) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.push_back({msg, wParam, pLink});
  }
  // Called after the lock is released, so that the callback may call DispatchPending directly
  // without deadlock.
  if (m_wakeUp) m_wakeUp();
}

int CBridgeDlg::DispatchPending() {
  std::deque<Posted> q;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Swapping the queue out lets the handlers run without the lock; a message posted meanwhile
    // waits for the next call.
    q.swap(m_queue);
  }
  for (const Posted& p : q) OnLinkMessage(p.msg, p.wParam, p.pLink);
  return static_cast<int>(q.size());
}


void CBridgeDlg::OnLinkMessage(uint32_t msg, uintptr_t wParam, CDataLink* pLink) {
  if (pLink != &m_linkA && pLink != &m_linkB) return;   // another link's
  const bool bA = pLink == &m_linkA;
  const int nPort = bA ? m_nPortA : m_nPortB;
  if (msg == WM_DATALINK_DATA) {
    uint8_t buf[kReadBlock];
    uint32_t nRead = 0;
    const int rc = pLink->Read(buf, kReadBlock, &nRead);
    if (rc != 0) {
      AddLog(Format("%s %d Receive Error %lu", "COM", nPort, static_cast<unsigned long>(rc)));
      return;
    }
    if (nRead == 0) return;
    Traffic& t = m_traffic[bA ? 0 : 1];
    for (uint32_t i = 0; i < nRead; ++i) AddTraffic(t, buf[i]);
    CDataLink& other = bA ? static_cast<CDataLink&>(m_linkB) : static_cast<CDataLink&>(m_linkA);
    if (const int w = other.Write(buf, nRead); w != 0)
      AddLog(Format("%s %d Transmit Error %lu", "COM", nPort, static_cast<unsigned long>(w)));
    if (m_changed) m_changed();
  } else if (msg == WM_DATALINK_ERROR) {
    AddLog(Format("%s %d Error %lu", "COM", nPort, static_cast<unsigned long>(wParam)));
  } else if (msg == WM_DATALINK_EVENT) {
    static const struct {
      uint32_t bit;
      const char* fmt;
    } kEvents[] = {{kLinkEvCts, "%s %d CTS changed state"},
                   {kLinkEvDsr, "%s %d DSR changed state"},
                   {kLinkEvRlsd, "%s %d RLSD changed state"},
                   {kLinkEvErr, "%s %d Line status error occurred"},
                   {kLinkEvRing, "%s %d Ring signal detected"}};
    // One message can carry several bits, and each set bit found in the table gets its own log
    // entry.
    for (const auto& e : kEvents)
      if (wParam & e.bit) AddLog(Format(e.fmt, "COM", nPort, 0));
  }
  // WM_USER+224 and +225 are accepted and ignored.
}

void CBridgeDlg::AddTraffic(Traffic& t, uint8_t b) {
  // The test runs before the byte is added, so a line ends at 21 plain characters but can reach 24
  // columns: with 20 used, a group such as {0D} still goes on the same line.
  if (t.nColumns > kTrafficColumns) {
    t.text += '\n';
    ++t.nLines;
    t.nColumns = 0;
  }
  if (b >= 0x20 && b <= 0x7F) {
    t.text += static_cast<char>(b);
    t.nColumns += 1;
  } else {
    char hex[8];
    std::snprintf(hex, sizeof hex, "{%02X}", b);
    t.text += hex;
    t.nColumns += 4;
  }
  // nLines counts line feeds, so four of them mean five shown lines; a fifth drops the oldest
  // line.
  while (t.nLines > kShownLines - 1) {
    const size_t lf = t.text.find('\n');
    if (lf == std::string::npos) break;
    t.text.erase(0, lf + 1);
    --t.nLines;
  }
}

void CBridgeDlg::AddLog(const std::string& entry) {
  // Room is made before the entry is added: with five entries the oldest goes first. The count
  // relies on entries that contain no line feed themselves.
  while (m_nLogEntries > kShownLines - 1) {
    const size_t lf = m_strLog.find('\n');
    m_strLog.erase(0, lf == std::string::npos ? m_strLog.size() : lf + 1);
    --m_nLogEntries;
  }
  if (!m_strLog.empty()) m_strLog += '\n';
  m_strLog += entry;
  ++m_nLogEntries;
  if (m_changed) m_changed();
}

std::vector<std::string> CBridgeSettingsDlg::PortNames() {
  std::vector<std::string> v;
  for (int i = 1; i <= 10; ++i) v.push_back("COM" + std::to_string(i));
  return v;
}
