// The links a caption device block sends through: a serial port ("COM n" mapped to a device node) and a TCP
// connection. One link object serves the facade's block and every copy of it (the output thread's): its
// lock keeps the packets of different senders apart, and a reconnection replaces the socket inside it, so
// no copy is left with a stale descriptor. A stop request makes paced sends and waits end at once.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "devices/capdev/ICapDevLink.h"
#include "platform/CSerialPort.h"
#include "platform/CTcpSocket.h"

class CCapDevLinkBase : public ICapDevLink {
public:
  void RequestStop(bool b) { m_bStop.store(b); }
  bool StopRequested() const override { return m_bStop.load(); }
  const std::atomic<bool>* StopFlag() const { return &m_bStop; }
  void SetClock(const IClock* p) { m_pClock = p; }
  const IClock& Clock() const override { return m_pClock != nullptr ? *m_pClock : ICapDevLink::Clock(); }
  void LockSend() override { m_mutex.lock(); }
  void UnlockSend() override { m_mutex.unlock(); }
  std::recursive_mutex& Mutex() { return m_mutex; }

protected:
  std::recursive_mutex m_mutex;
  std::atomic<bool> m_bStop{false};
  const IClock* m_pClock = nullptr;
};

class CCapDevSerialLink final : public CCapDevLinkBase {
public:
  explicit CCapDevSerialLink(const CComPortMap* pPorts = nullptr) : m_pPorts(pPorts) {}
  void SetPortMap(const CComPortMap* p) { m_pPorts = p; }

  // Opens "COM n" of the profile: 8 or 7 data bits, parity, one or two stop bits, XON/XOFF on output when
  // asked; queues purged. 0 or 3.
  int Open(const CaptionDeviceBlock& block, bool xonXoff) override;
  void Close() override;
  bool Write(const uint8_t* bytes, size_t count) override;
  bool ReadByte(uint8_t& byte, int timeoutMs) override;
  void Drain() override;
  void FlushOutput() override;
  int FailureKind() const override { return 2; }
  uint32_t FailureCode() const override { return m_nFailure; }
  uint32_t TakeLineErrors() override;
  bool IsOpen() const { return m_pPort != nullptr && m_pPort->IsOpen(); }
  // The port object, shared with whoever else uses the same port.
  std::shared_ptr<CSerialPort> Port() const { return m_pPort; }
  // Uses a port opened by someone else (a time-code reader's); Close then only lets go of it.
  void Borrow(std::shared_ptr<CSerialPort> p) { m_pPort = std::move(p); }

private:
  const CComPortMap* m_pPorts;
  std::shared_ptr<CSerialPort> m_pPort;
  uint32_t m_nFailure = 0;
};

class CCapDevTcpLink final : public CCapDevLinkBase {
public:
  // Connects to IPAddr:IPPort of the block (CapDevOpen's TCP branch): 0 or 3.
  int Open(const CaptionDeviceBlock& block, bool xonXoff) override;
  void Close() override;
  bool Write(const uint8_t* bytes, size_t count) override;
  bool ReadByte(uint8_t& byte, int timeoutMs) override;
  void Drain() override;
  int FailureKind() const override { return 3; }
  uint32_t FailureCode() const override { return m_nFailure; }

  // Connection management for the LAN connect: a new connection in place of the old one. 0 or the errno.
  int Connect(uint32_t nAddrNetOrder, uint16_t nPort, int nTimeoutMs);
  bool IsConnected() const;
  // Reads what is waiting without blocking (up to n bytes): the count, 0 for none, -1 when the peer ended
  // the stream or the connection failed.
  int ReadSome(uint8_t* p, size_t n);
  // TRUE when the peer has ended the stream or the connection failed (one look, no wait).
  bool PeerGone();
  // Milliseconds a write may wait for the peer to take the bytes before it counts as failed.
  void SetWriteTimeout(int nMs) { m_nWriteTimeoutMs = nMs; }

private:
  std::unique_ptr<CTcpSocket> m_pSocket;
  uint32_t m_nFailure = 0;
  int m_nWriteTimeoutMs = 5000;
};
