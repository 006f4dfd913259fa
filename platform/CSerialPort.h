// A serial port on a termios device node: framing and flow control, bounded reads and writes, the input and
// output queues, the kernel's line-error counters and the modem lines. Rates without a termios constant
// (14400, 56000, 128000, 256000 and any other) are set through termios2; mark and space parity use CMSPAR.
// Shared between device links as a reference-counted object (std::shared_ptr<CSerialPort>).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class CSettingsStore;

struct SerialPortSettings {
  uint32_t nBaud = 9600;
  int nDataBits = 8;      // 5 to 8
  int nParity = 0;        // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int nStopBits = 1;      // 1, anything else two
  bool bXonXoffOut = false;
  bool bXonXoffIn = false;
  bool bRtsCts = false;
  bool bParityCheck = true;  // mark received parity errors instead of passing the byte silently
};

// Line-error flags (TakeLineErrors) and modem-line flags (ModemLines).
constexpr uint32_t kSerialErrFrame = 0x0008;
constexpr uint32_t kSerialErrOverrun = 0x0002;
constexpr uint32_t kSerialErrParity = 0x0004;
constexpr uint32_t kSerialErrBreak = 0x0010;
constexpr uint32_t kSerialErrRxOver = 0x0001;
constexpr uint32_t kSerialLineCts = 0x0010;
constexpr uint32_t kSerialLineDsr = 0x0020;
constexpr uint32_t kSerialLineRing = 0x0040;
constexpr uint32_t kSerialLineCd = 0x0080;

class CSerialPort {
public:
  CSerialPort() = default;
  ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // Opens the node for reading and writing, exclusive, without becoming its controlling terminal, in raw
  // mode. 0 or the errno.
  int Open(const std::string& strPath);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }
  int Fd() const { return m_fd; }
  const std::string& Path() const { return m_strPath; }

  // 0 or the errno (EINVAL for settings the port cannot take).
  int Configure(const SerialPortSettings& s);

  // Writes every byte, waiting at most nTimeoutMs in all; 0 or the errno (ETIMEDOUT when time ran out).
  int Write(const uint8_t* p, size_t n, int nTimeoutMs);
  // Reads what is there, waiting up to nTimeoutMs for the first byte: the count (0 when none came), or -1
  // with LastError set.
  int Read(uint8_t* p, size_t n, int nTimeoutMs);
  int BytesWaiting() const;
  void PurgeInput();
  void PurgeOutput();
  // Waits up to nTimeoutMs until the output queue has gone out; FALSE when it did not.
  bool DrainOutput(int nTimeoutMs);
  // Transmits the XON character now.
  bool SendXon();

  // New line errors since the last call (kSerialErr... flags), from the kernel's counters; 0 where the
  // driver keeps none (pseudo terminals).
  uint32_t TakeLineErrors();
  // The modem input lines now (kSerialLine... flags); 0 where the driver has none.
  uint32_t ModemLines() const;

  int LastError() const { return m_nLastError; }

private:
  int m_fd = -1;
  std::string m_strPath;
  int m_nLastError = 0;
  bool m_bCountsKnown = false;
  int m_counts[5] = {};
};

// "COM n" to a device node: a per-port value of the settings, else the n-th standard serial node
// (/dev/ttyS0 for COM1).
class CComPortMap {
public:
  static constexpr const char* kSection = "Serial Ports";
  std::string NodeFor(int nPort) const;
  void Set(int nPort, const std::string& strNode) { m_nodes[nPort] = strNode; }
  // Reads "COM1" to "COM99" of the section.
  void Load(const CSettingsStore& store);

private:
  std::map<int, std::string> m_nodes;
};
