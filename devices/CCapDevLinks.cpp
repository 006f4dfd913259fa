// Serial and TCP links of the caption device blocks.
#include "devices/CCapDevLinks.h"

#include <cerrno>

#include "devices/capdev/CaptionDeviceBlock.h"

// ---- Serial ------------------------------------------------------------------------------------------------

int CCapDevSerialLink::Open(const CaptionDeviceBlock& block, bool xonXoff) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  Close();
  const CaptionDeviceProfile& p = block.Profile;
  CComPortMap defaults;
  const std::string node = (m_pPorts != nullptr ? m_pPorts : &defaults)->NodeFor(p.ComPort);
  auto port = std::make_shared<CSerialPort>();
  if (port->Open(node) != 0) return 3;
  SerialPortSettings s;
  s.nBaud = p.Baud > 0 ? static_cast<uint32_t>(p.Baud) : 9600;
  s.nDataBits = p.DataBits;
  s.nParity = p.Parity;
  s.nStopBits = p.StopBits == 1 ? 1 : 2;
  s.bXonXoffOut = xonXoff;
  if (port->Configure(s) != 0) return 3;
  port->PurgeInput();
  port->PurgeOutput();
  m_pPort = std::move(port);
  return 0;
}

void CCapDevSerialLink::Close() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_pPort.reset();   // the port closes when its last user lets go
}

bool CCapDevSerialLink::Write(const uint8_t* bytes, size_t count) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!IsOpen()) {
    m_nFailure = EBADF;
    return false;
  }
  // 100 ms per byte plus 2 s, as the port's write time-out.
  const int timeout = static_cast<int>(count > 100000 ? 100000 : count) * 100 + 2000;
  int rc = m_pPort->Write(bytes, count, timeout);
  m_nFailure = static_cast<uint32_t>(rc);
  return rc == 0;
}

bool CCapDevSerialLink::ReadByte(uint8_t& byte, int timeoutMs) {
  std::shared_ptr<CSerialPort> port;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    port = m_pPort;
  }
  if (port == nullptr || !port->IsOpen()) return false;
  return port->Read(&byte, 1, timeoutMs) == 1;
}

void CCapDevSerialLink::Drain() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (IsOpen()) m_pPort->PurgeInput();
}

void CCapDevSerialLink::FlushOutput() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (IsOpen()) m_pPort->DrainOutput(2000);
}

uint32_t CCapDevSerialLink::TakeLineErrors() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return IsOpen() ? m_pPort->TakeLineErrors() : 0;
}

// ---- TCP ---------------------------------------------------------------------------------------------------

int CCapDevTcpLink::Open(const CaptionDeviceBlock& block, bool) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (IsConnected()) return 3;
  char addr[sizeof block.IPAddr];
  std::copy(std::begin(block.IPAddr), std::end(block.IPAddr), addr);
  addr[sizeof addr - 1] = '\0';
  uint32_t a = 0;
  if (addr[0] == '\0' || CTcpSocket::Resolve(addr, a) != 0) return 3;
  return Connect(a, block.IPPort, 10000) == 0 ? 0 : 3;
}

int CCapDevTcpLink::Connect(uint32_t nAddr, uint16_t nPort, int nTimeoutMs) {
  auto s = std::make_unique<CTcpSocket>();
  int rc = s->Connect(nAddr, nPort, nTimeoutMs, &m_bStop);
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_pSocket != nullptr) m_pSocket->Close();
  if (rc != 0) {
    m_pSocket.reset();
    m_nFailure = static_cast<uint32_t>(rc);
    return rc;
  }
  m_pSocket = std::move(s);
  return 0;
}

void CCapDevTcpLink::Close() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_pSocket != nullptr) m_pSocket->Close();
  m_pSocket.reset();
}

bool CCapDevTcpLink::IsConnected() const { return m_pSocket != nullptr && m_pSocket->IsOpen(); }

bool CCapDevTcpLink::Write(const uint8_t* bytes, size_t count) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!IsConnected()) {
    m_nFailure = ENOTCONN;
    return false;
  }
  // A peer that has ended the stream takes the first write without complaint and loses it: look first.
  if (m_pSocket->PeerGone()) {
    m_nFailure = EPIPE;
    return false;
  }
  int rc = m_pSocket->Send(bytes, count, m_nWriteTimeoutMs);
  m_nFailure = static_cast<uint32_t>(rc);
  return rc == 0;
}

bool CCapDevTcpLink::ReadByte(uint8_t& byte, int timeoutMs) {
  // Reads wait outside the lock so that a sender on another thread is never held up by them; the socket
  // is only replaced under the lock, by a reconnection on the reading thread itself.
  CTcpSocket* s;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!IsConnected()) return false;
    s = m_pSocket.get();
  }
  return s->Recv(&byte, 1, timeoutMs) == 1;
}

int CCapDevTcpLink::ReadSome(uint8_t* p, size_t n) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!IsConnected()) return -1;
  return m_pSocket->Recv(p, n, 0);
}

bool CCapDevTcpLink::PeerGone() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return !IsConnected() || m_pSocket->PeerGone();
}

void CCapDevTcpLink::Drain() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!IsConnected()) return;
  // Only what is waiting now: a peer that keeps sending cannot hold the send up.
  int waiting = m_pSocket->BytesWaiting();
  uint8_t buf[256];
  while (waiting > 0) {
    int r = m_pSocket->Recv(buf, static_cast<size_t>(waiting < 256 ? waiting : 256), 0);
    if (r <= 0) break;
    waiting -= r;
  }
}
