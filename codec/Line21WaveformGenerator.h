// Line-21 waveform generator: draws the CEA-608 closed-caption line (seven cycles of clock run-in, the
// start bits 0 0 1 and 16 data bits at 32 times the line rate) into a 720-sample line sampled at 13.5 MHz,
// as video exports write it into the picture (EIA/CEA-608, line 21 waveform).
#pragma once

#include <cstdint>

class CLine21WaveformGenerator {
public:
  static constexpr int kLineSamples = 720;
  // One bit lasts 858 / 32 samples at 13.5 MHz; positions are kept in 1/32 of a sample.
  static constexpr int kBitUnits = 858;
  static constexpr int kUnitsPerSample = 32;

  CLine21WaveformGenerator() = default;

  // Fills the line with the blanking level, draws the clock run-in from the first sample and the start bits,
  // and remembers where the data bits begin and the two levels.
  void GenerateRunIn(int16_t* pLine, int nBlankLevel, int nHighLevel, int nFirstSample);
  // Writes the 16 data bits (b1 then b2, least significant bit first, parity bits as given) after the run-in
  // and the blanking level from their end to the end of the line. Samples beyond the line are not drawn.
  void GenerateDataBits(int16_t* pLine, uint8_t b1, uint8_t b2);

  int GetFirstSample() const { return m_nFirstSample; }

private:
  int m_nBlank = 0;
  int m_nHigh = 127;
  int m_nFirstSample = 0;
  int m_nDataStartUnits = 0;  // first data bit, in 1/32 sample from sample 0
};
