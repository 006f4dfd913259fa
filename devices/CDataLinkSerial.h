// A byte link whose owner is told by posted messages when data arrives (CDataLink), and its serial port
// implementation with a reader thread (CDataLinkSerial): the bridge relays between two of them. The links
// know nothing about captions. Results are 0 or an error code: 87 invalid settings or a null pointer,
// 110 the link is not open, 1117 a line error on the read, 6 no reader to stop, 155 no reader thread; the
// port's own failures give the system's errno.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/CSerialPort.h"

class CDataLink;

constexpr uint32_t WM_DATALINK_DATA = 1024 + 226;
constexpr uint32_t WM_DATALINK_ERROR = 1024 + 227;
constexpr uint32_t WM_DATALINK_EVENT = 1024 + 228;

// Comm event bits of WM_DATALINK_EVENT.
constexpr uint32_t kLinkEvRxChar = 0x0001;
constexpr uint32_t kLinkEvCts = 0x0008;
constexpr uint32_t kLinkEvDsr = 0x0010;
constexpr uint32_t kLinkEvRlsd = 0x0020;
constexpr uint32_t kLinkEvErr = 0x0080;
constexpr uint32_t kLinkEvRing = 0x0100;

// Where a link's notifications go (the owner's window or thread); posts never wait.
class IDataLinkOwner {
public:
  virtual ~IDataLinkOwner() = default;
  virtual void PostLinkMessage(uint32_t msg, uintptr_t wParam, CDataLink* pLink) = 0;
};

// The line events of a port (line errors, CTS, DSR, carrier detect, ring) since the last look: the kernel's
// counters and modem lines for a real port; tests drive their own.
class ISerialLineEvents {
public:
  virtual ~ISerialLineEvents() = default;
  virtual uint32_t Poll(CSerialPort& port) = 0;
};

class CDataLink {
public:
  virtual ~CDataLink() = default;
  virtual int Open(const std::string& strPrefix, uint16_t nNumber) = 0;
  virtual void Close() = 0;
  virtual int Read(uint8_t* pBuffer, uint32_t nWanted, uint32_t* pRead) = 0;
  virtual int Write(const uint8_t* pBuffer, uint32_t nCount) = 0;
  void SetOwner(IDataLinkOwner* p) { m_pOwner = p; }
  bool IsOpen() const { return m_bOpen; }

protected:
  void Post(uint32_t msg, uintptr_t wParam) {
    if (IDataLinkOwner* p = m_pOwner.load()) p->PostLinkMessage(msg, wParam, this);
  }
  std::atomic<bool> m_bOpen{false};
  std::atomic<IDataLinkOwner*> m_pOwner{nullptr};
};

struct SerialLinkSettings {
  uint32_t Baud = 0;
  uint8_t DataBits = 0;
  uint8_t Parity = 0;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t StopBits = 0;   // 1 or 2
  uint8_t Flow = 0;       // 0 none, 1 XON/XOFF both ways, 2 on output, 3 on input, 4 RTS/CTS
  uint32_t InQueue = 0;   // at least 512
  uint32_t OutQueue = 0;
  uint32_t Options = 0;   // bit 0: initialise a modem for auto-answer after opening
};

class CDataLinkSerial : public CDataLink {
public:
  CDataLinkSerial() = default;
  ~CDataLinkSerial() override;

  // "COM n" is mapped to its device node; any other prefix is a path that the number completes.
  void SetPortMap(const CComPortMap* p) { m_pPorts = p; }
  void SetLineEvents(ISerialLineEvents* p) { m_pLineEvents = p; }

  static bool IsValid(const SerialLinkSettings& s);
  int Configure(const SerialLinkSettings& s);
  const SerialLinkSettings& Settings() const { return m_settings; }
  std::string DeviceName(const std::string& strPrefix, uint16_t nNumber) const;

  int Open(const std::string& strPrefix, uint16_t nNumber) override;
  void Close() override;
  int Read(uint8_t* pBuffer, uint32_t nWanted, uint32_t* pRead) override;
  int Write(const uint8_t* pBuffer, uint32_t nCount) override;
  int LastError() const { return m_nLastError; }
  const std::string& PortName() const { return m_strPort; }

private:
  int Apply();
  void InitModem();
  int StartReader();
  int StopReader();
  void ReaderProc();

  std::string m_strPort;
  CSerialPort m_port;
  SerialLinkSettings m_settings;
  const CComPortMap* m_pPorts = nullptr;
  ISerialLineEvents* m_pLineEvents = nullptr;
  std::thread m_reader;
  std::atomic<bool> m_bStop{false};
  bool m_bReaderRunning = false;
  std::atomic<long> m_lDataPending{0};
  int m_nLastError = 0;
};
