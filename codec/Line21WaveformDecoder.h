// Line-21 waveform decoder: finds the CEA-608 clock run-in and start bits in one line of 720 luma samples
// and reads the two data bytes (EIA/CEA-608 line 21 data services). The slicing level is the midpoint of
// the line's lowest and highest sample; the bit phase is measured on the run-in itself.
#pragma once

#include <cstdint>

class CLine21WaveformDecoder {
public:
  static constexpr int kLineSamples = 720;
  // The smallest swing between the lowest and highest sample taken as a signal.
  static constexpr int kMinSwing = 32;

  // TRUE with both bytes (parity bits included) when a line-21 signal is found, else FALSE with 0, 0.
  bool DecodeLine(const uint8_t* pSamples, uint8_t* b1, uint8_t* b2) const;
};
