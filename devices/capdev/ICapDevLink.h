// The byte link a caption device is reached through (serial port, TCP connection, modem line). The block's
// sends, reads and acknowledgement waits go through it; a block without a link reaches only the types that
// need no transport. One link object serves every copy of a block, so a reconnection that replaces the
// connection inside it leaves no copy with a stale one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Clock.h"

struct CaptionDeviceBlock;

class ICapDevLink {
public:
  virtual ~ICapDevLink() = default;
  // Writes all bytes; false when the write failed (FailureKind and FailureCode say how).
  virtual bool Write(const uint8_t* bytes, size_t count) = 0;
  // Waits up to timeoutMs for one byte; false when none came.
  virtual bool ReadByte(uint8_t& byte, int timeoutMs) = 0;
  // Discards what the device has sent and not been read.
  virtual void Drain() = 0;

  // Opens the transport for the block's profile (serial port with or without XON/XOFF output flow control,
  // or the TCP connection to IPAddr:IPPort): 0, or the status 3.
  virtual int Open(const CaptionDeviceBlock& block, bool xonXoff) { return 0; }
  virtual void Close() {}
  // Lets the output queue go out (serial ports, before an acknowledgement is awaited).
  virtual void FlushOutput() {}
  // The error-log kind of the last failed write (2 serial write failure, 3 socket failure) and its code.
  virtual int FailureKind() const { return 2; }
  virtual uint32_t FailureCode() const { return 0; }
  // Serial line errors (framing, overrun, parity flags) seen since the last call; 0 for other links.
  virtual uint32_t TakeLineErrors() { return 0; }
  // A stop was asked for: paced sends and waits end at once.
  virtual bool StopRequested() const { return false; }
  // The clock of the link's waits (tests fix it).
  virtual const IClock& Clock() const {
    static const CMonotonicClock clock;
    return clock;
  }
  // Held around every packet, so senders on different threads never interleave their bytes.
  virtual void LockSend() {}
  virtual void UnlockSend() {}
};

// Receives each byte a monitored block writes (the communications monitor); MonitorWnd of the block points
// at one.
class ICapDevMonitor {
public:
  virtual ~ICapDevMonitor() = default;
  virtual void Post(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;
};
