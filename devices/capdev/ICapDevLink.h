// The byte link a caption device is reached through (serial port, TCP connection, modem line). The block's
// sends and acknowledgement waits go through it; a block without a link reaches only the types that need
// no transport.
#pragma once

#include <cstddef>
#include <cstdint>

class ICapDevLink {
public:
  virtual ~ICapDevLink() = default;
  // Writes all bytes; false when the write failed.
  virtual bool Write(const uint8_t* bytes, size_t count) = 0;
  // Waits up to timeoutMs for one byte; false when none came.
  virtual bool ReadByte(uint8_t& byte, int timeoutMs) = 0;
  // Discards what the device has sent and not been read.
  virtual void Drain() = 0;
};
