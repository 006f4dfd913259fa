// Serial data link with a reader thread that announces arrivals and line events to its owner.
#include "devices/CDataLinkSerial.h"

#include <poll.h>

#include <cerrno>

#include "platform/Clock.h"

namespace {

// IsValid accepts a rate only if it equals one of these, so the default Baud of 0 is refused too.
constexpr uint32_t kRates[] = {110,   300,   600,   1200,  2400,  4800,   9600,   14400,
                               19200, 38400, 56000, 57600, 115200, 128000, 256000};

constexpr int kInvalid = 87, kNotOpen = 110, kLineError = 1117, kNoStopEvent = 6, kNoThread = 155;

// The kernel's line counters and modem lines of a real port.
class CPortLineEvents final : public ISerialLineEvents {
public:
  // Finds line changes by XOR with the lines of the previous call: going from CTS and DSR to DSR
  // alone leaves only CTS different, so kLinkEvCts is set. The first call has nothing to compare
  // with and just records the lines, so a line already on at opening raises no event.
  uint32_t Poll(CSerialPort& port) override {
    uint32_t mask = 0;
    if (port.TakeLineErrors() != 0) mask |= kLinkEvErr;
    const uint32_t lines = port.ModemLines();
    if (m_bKnown) {
      const uint32_t changed = lines ^ m_nLines;
      if (changed & kSerialLineCts) mask |= kLinkEvCts;
      if (changed & kSerialLineDsr) mask |= kLinkEvDsr;
      if (changed & kSerialLineCd) mask |= kLinkEvRlsd;
      // Ring is reported only when the line comes on; the other three lines are reported in both
      // directions.
      if ((changed & kSerialLineRing) && (lines & kSerialLineRing)) mask |= kLinkEvRing;
    }
    m_nLines = lines;
    m_bKnown = true;
    return mask;
  }

private:
  uint32_t m_nLines = 0;
  bool m_bKnown = false;
};

}  // namespace

// The reader uses this object, and destroying a std::thread that is still joinable terminates the
// program, so it has to be joined here.
CDataLinkSerial::~CDataLinkSerial() { Close(); }

bool CDataLinkSerial::IsValid(const SerialLinkSettings& s) {
  bool rate = false;
  for (uint32_t r : kRates) rate = rate || r == s.Baud;
  return rate && s.DataBits >= 5 && s.DataBits <= 8 && s.Parity <= 4 && (s.StopBits == 1 || s.StopBits == 2) &&
         s.Flow <= 4 && s.InQueue >= 512 && s.OutQueue >= 512;
}

int CDataLinkSerial::Configure(const SerialLinkSettings& s) {
  if (!IsValid(s)) return kInvalid;
  m_settings = s;
  // Settings given while the link is closed are only stored; Open applies them.
  if (!m_bOpen) return 0;
  int rc = Apply();
  if (rc != 0) return m_nLastError = rc;
  if (m_settings.Options & 1) InitModem();
  m_lDataPending = 0;
  return 0;
}

int CDataLinkSerial::Apply() {
  SerialPortSettings p;
  p.nBaud = m_settings.Baud;
  p.nDataBits = m_settings.DataBits;
  p.nParity = m_settings.Parity;
  p.nStopBits = m_settings.StopBits == 2 ? 2 : 1;
  p.bXonXoffOut = m_settings.Flow == 1 || m_settings.Flow == 2;
  p.bXonXoffIn = m_settings.Flow == 1 || m_settings.Flow == 3;
  p.bRtsCts = m_settings.Flow == 4;
  p.bParityCheck = m_settings.Parity != 0;
  return m_port.Configure(p);
}

// Resets the modem, then turns echo and result codes off and sets answering on the first ring. The
// two pauses hold the caller for at least 600 ms. The "- 1" keeps the closing zero of each string
// off the line.
void CDataLinkSerial::InitModem() {
  static const char kReset[] = "ATZ\r", kAnswer[] = "ATE0Q1S0=1\r";
  Write(reinterpret_cast<const uint8_t*>(kReset), sizeof kReset - 1);
  SleepMilliseconds(500);
  Write(reinterpret_cast<const uint8_t*>(kAnswer), sizeof kAnswer - 1);
  SleepMilliseconds(100);
}

std::string CDataLinkSerial::DeviceName(const std::string& strPrefix, uint16_t nNumber) const {
  if (strPrefix == "COM") {
    CComPortMap defaults;
    return (m_pPorts != nullptr ? m_pPorts : &defaults)->NodeFor(nNumber);
  }
  return strPrefix + std::to_string(nNumber);
}

int CDataLinkSerial::Open(const std::string& strPrefix, uint16_t nNumber) {
  if (m_bOpen) Close();
  m_strPort = DeviceName(strPrefix, nNumber);
  int rc = m_port.Open(m_strPort);
  if (rc != 0) return m_nLastError = rc;
  // Configure refuses a rate of 0, so 0 here means that no settings were ever stored and the port
  // is left as it was opened.
  if (m_settings.Baud != 0) {
    rc = Apply();
    if (rc != 0) {
      m_port.Close();
      return m_nLastError = rc;
    }
  }
  rc = StartReader();
  if (rc != 0) {
    m_port.Close();
    return m_nLastError = rc;
  }
  m_bOpen = true;
  if (m_settings.Flow == 1 || m_settings.Flow == 3) m_port.SendXon();
  if (m_settings.Options & 1) InitModem();
  return 0;
}

// m_bOpen drops first so that Read refuses from then on, and the reader is joined before the port
// closes because it polls the port's descriptor. This must not run on the reader thread, which
// cannot join itself.
void CDataLinkSerial::Close() {
  m_bOpen = false;
  StopReader();
  if (m_port.IsOpen()) {
    m_port.PurgeInput();
    m_port.PurgeOutput();
    m_port.Close();
  }
}

int CDataLinkSerial::StartReader() {
  // Cleared before the thread starts: still set from the last StopReader, it would end the loop at
  // once.
  m_bStop = false;
  m_lDataPending = 0;
  try {
    m_reader = std::thread([this] { ReaderProc(); });
  } catch (const std::system_error&) {
    return kNoThread;
  }
  m_bReaderRunning = true;
  return 0;
}

int CDataLinkSerial::StopReader() {
  if (!m_bReaderRunning) return kNoStopEvent;
  m_bStop = true;
  // The reader may have ended by itself after an error, but it must still be joined before
  // m_reader can take a new thread.
  if (m_reader.joinable()) m_reader.join();
  m_bReaderRunning = false;
  return 0;
}

void CDataLinkSerial::ReaderProc() {
  CPortLineEvents portEvents;
  ISerialLineEvents* events = m_pLineEvents != nullptr ? m_pLineEvents : &portEvents;
  int error = 0;
  while (!m_bStop) {
    struct pollfd p = {m_port.Fd(), POLLIN, 0};
    // The 10 ms limit bounds how long a stop goes unnoticed and lets line events be polled while
    // no data comes. A call broken by a signal (EINTR) is no error; that round just goes on to the
    // line events.
    const int rc = ::poll(&p, 1, 10);
    if (rc < 0 && errno != EINTR) {
      error = errno;
      break;
    }
    if (rc > 0 && (p.revents & (POLLERR | POLLNVAL))) {
      error = EIO;
      break;
    }
    if (rc > 0 && (p.revents & POLLIN)) {
      long expected = 0;
      if (m_lDataPending.compare_exchange_strong(expected, 1)) Post(WM_DATALINK_DATA, 0);
      else SleepMilliseconds(1);   // announced and not yet read: do not spin on it
    }
    const uint32_t mask = events->Poll(m_port);
    if (mask & kLinkEvErr) Post(WM_DATALINK_EVENT, mask);
    if (mask & (kLinkEvCts | kLinkEvDsr | kLinkEvRlsd | kLinkEvRing)) Post(WM_DATALINK_EVENT, mask);
  }
  if (error != 0) {
    m_port.TakeLineErrors();
    m_nLastError = error;
    Post(WM_DATALINK_ERROR, static_cast<uintptr_t>(error));
  }
}

int CDataLinkSerial::Read(uint8_t* pBuffer, uint32_t nWanted, uint32_t* pRead) {
  m_lDataPending = 0;   // the next arrival is announced again
  if (!m_bOpen) return kNotOpen;
  if (pRead == nullptr || (pBuffer == nullptr && nWanted > 0)) return kInvalid;
  *pRead = 0;
  if (nWanted == 0) return 0;
  const int n = m_port.Read(pBuffer, nWanted, 0);
  if (n < 0) {
    m_port.TakeLineErrors();
    return m_nLastError = m_port.LastError();
  }
  *pRead = static_cast<uint32_t>(n);
  // With 1117 the bytes that were read are still delivered, and *pRead holds their count.
  return m_port.TakeLineErrors() != 0 ? kLineError : 0;
}

int CDataLinkSerial::Write(const uint8_t* pBuffer, uint32_t nCount) {
  if (!m_port.IsOpen()) return kNotOpen;
  if (pBuffer == nullptr && nCount > 0) return kInvalid;
  // The third argument grows by 100 for each byte on a base of 2000, so 20 bytes give 4000. The
  // cap at 10000 bytes holds it to 1002000, which fits an int for a count of any size.
  const int rc = m_port.Write(pBuffer, nCount, static_cast<int>(nCount > 10000 ? 10000 : nCount) * 100 + 2000);
  if (rc != 0) {
    m_port.TakeLineErrors();
    return m_nLastError = rc;
  }
  return 0;
}
