// The live distributor as the caption output sees it: it takes every packet sent to the caption device (to
// cut it into captions for the web caption targets) and drives the Cavena subtitle link over the device's
// TCP connection. The live captioning layer implements it; until then CNullBwkStream takes the bytes and
// refuses the Cavena login.
#pragma once

#include <cstdint>

struct CaptionDeviceBlock;

class IBwkStream {
public:
  virtual ~IBwkStream() = default;
  // A packet sent (or tried) on a channel.
  virtual void AddOutputBytes(const uint8_t* bytes, int length, uint16_t wChannelMask) = 0;
  // Sends what it holds for the Cavena device now (a flush marker of the output queue).
  virtual void FlushCavenaNow() = 0;
  // One pass of the output thread while the device is a Cavena STU.
  virtual void CavenaTick() = 0;
  virtual void StartCavena() = 0;
  virtual void StopCavena() = 0;
  // Logs in to the Cavena device on the block's connection: 0, or an error id (9217).
  virtual int LoginCavena(CaptionDeviceBlock& block) = 0;
};

class CNullBwkStream final : public IBwkStream {
public:
  void AddOutputBytes(const uint8_t*, int length, uint16_t) override {
    ++m_nPackets;
    m_nBytes += length > 0 ? length : 0;
  }
  void FlushCavenaNow() override { ++m_nFlushes; }
  void CavenaTick() override {}
  void StartCavena() override {}
  void StopCavena() override {}
  int LoginCavena(CaptionDeviceBlock&) override { return 9217; }

  int m_nPackets = 0;
  long m_nBytes = 0;
  int m_nFlushes = 0;
};
