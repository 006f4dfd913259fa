// The serial transport the serial families share, the record's tick and the wait between commands.
#include "platform/CSerialPort.h"
#include "platform/Clock.h"
#include "devices/tcvtr/TimecodeDeviceLib.h"

namespace {

// Carries bytes between the device families and a serial port with bounded waits. TcSerialOpen
// hands out a port only once it is fully configured, and the read, write, purge and flush helpers
// accept a null or closed handle and then do nothing. Reads may return fewer bytes than asked, so
// callers compare the count. The record's tick comes from its own clock if it has one and is used
// to space commands, while read deadlines use the monotonic clock.
constexpr int kReadIntervalMs = 100;
// Time per byte plus a fixed part: reading 4 bytes may take 4 * 100 + 500 = 900 ms.
constexpr int kReadPerByteMs = 100;
constexpr int kReadTotalMs = 500;
constexpr int kWritePerByteMs = 100;
constexpr int kWriteTotalMs = 2000;

}  // namespace

uint32_t TcTick(const TcDeviceInfo* p) {
  const uint64_t now = (p != nullptr && p->pClock != nullptr) ? p->pClock->NowMilliseconds() : MonotonicMilliseconds();
  // Cut to 32 bits, so it wraps after about 49.7 days; compare ticks by unsigned difference.
  return static_cast<uint32_t>(now);
}

void TcWaitSinceLastCommand(TcDeviceInfo* p, uint32_t ms) {
  if (p == nullptr || p->lastCommandTick == 0) return;
  const uint32_t now = TcTick(p);
  if (now < p->lastCommandTick) return;  // the tick wrapped: do not wait
  const uint32_t elapsed = now - p->lastCommandTick;
  // Sleeps only for the rest: with 150 ms asked and 40 gone, 110 remain.
  if (elapsed < ms) SleepMilliseconds(ms - elapsed);
}

bool TcSerialOpen(uint16_t port, uint32_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits,
                  std::shared_ptr<CSerialPort>& handle, bool bXonXoff, const CComPortMap* pMap) {
  // The old port is let go first, so the same node can be opened again, and a failure leaves the
  // handle null.
  handle.reset();
  const std::string node = pMap != nullptr ? pMap->NodeFor(port) : CComPortMap().NodeFor(port);
  auto p = std::make_shared<CSerialPort>();
  if (p->Open(node) != 0) return false;
  SerialPortSettings s;
  s.nBaud = baud;
  s.nDataBits = dataBits;
  s.nParity = parity;
  // Any value other than 1, zero included, means two stop bits.
  s.nStopBits = stopBits == 1 ? 1 : 2;
  s.bXonXoffOut = bXonXoff;
  s.bXonXoffIn = false;
  s.bRtsCts = false;
  s.bParityCheck = true;
  if (p->Configure(s) != 0) return false;  // the port closes with the object
  p->PurgeInput();
  p->PurgeOutput();
  handle = std::move(p);
  return true;
}

int TcSerialRead(const std::shared_ptr<CSerialPort>& h, uint8_t* p, int n) {
  if (h == nullptr || !h->IsOpen() || p == nullptr || n <= 0) return 0;
  h->TakeLineErrors();
  const uint64_t deadline = MonotonicMilliseconds() + static_cast<uint64_t>(kReadPerByteMs * n + kReadTotalMs);
  int got = 0;
  while (got < n) {
    const uint64_t now = MonotonicMilliseconds();
    if (now >= deadline) break;
    int wait = static_cast<int>(deadline - now);
    // The first byte may use the whole time; after that a gap of 100 ms ends the read.
    if (got > 0 && wait > kReadIntervalMs) wait = kReadIntervalMs;
    const int r = h->Read(p + got, static_cast<size_t>(n - got), wait);
    if (r <= 0) break;
    got += r;
  }
  return got;
}

bool TcSerialWrite(const std::shared_ptr<CSerialPort>& h, const uint8_t* p, int n) {
  if (h == nullptr || !h->IsOpen() || n < 0) return false;
  h->TakeLineErrors();
  // An empty write succeeds, but only on an open port.
  if (n == 0) return true;
  return h->Write(p, static_cast<size_t>(n), kWritePerByteMs * n + kWriteTotalMs) == 0;
}

void TcSerialPurgeInput(const std::shared_ptr<CSerialPort>& h) {
  if (h != nullptr && h->IsOpen()) h->PurgeInput();
}

void TcSerialFlush(const std::shared_ptr<CSerialPort>& h) {
  if (h != nullptr && h->IsOpen()) h->DrainOutput(kWriteTotalMs);
}

void TcSerialClose(std::shared_ptr<CSerialPort>* pHandle) {
  // This drops one reference; the port closes when the last owner lets go.
  if (pHandle != nullptr) pHandle->reset();
}

// Opens without XON/XOFF, unlike UltechOpen, and sends nothing to the device, so success says only
// that the port could be set up.
int TcOpenSerialDevice(TcDeviceInfo* p) {
  return TcSerialOpen(static_cast<uint16_t>(p->port), p->baudRate, p->parity, p->dataBits, p->stopBits,
                      p->commHandle, false, p->pPortMap)
             ? kTcOk
             : kTcOpenFailed;
}

int TcCloseSerialDevice(TcDeviceInfo* p) {
  TcSerialClose(&p->commHandle);
  return kTcOk;
}
