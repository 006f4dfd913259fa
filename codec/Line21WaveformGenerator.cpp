// Line-21 waveform generator (EIA/CEA-608 line 21): run-in, start bits, data bits.
#include "codec/Line21WaveformGenerator.h"

#include <cmath>

namespace {
// Draws one line in two passes joined by member state. GenerateRunIn repaints the whole line and
// stores the two levels and the data start; GenerateDataBits then overwrites only the samples from
// that start on, so it has to run second on the same buffer. Positions are whole 1/32 samples, so
// the 26.8125-sample bit adds no rounding drift across the line.
constexpr int kRunInBits = 7;  // seven cycles of clock run-in, one bit period each
constexpr int kStartBits = 3;  // 0, 0, 1
constexpr double kPi = 3.14159265358979323846;
}  // namespace

void CLine21WaveformGenerator::GenerateRunIn(int16_t* pLine, int nBlankLevel, int nHighLevel, int nFirstSample) {
  m_nBlank = nBlankLevel;
  m_nHigh = nHighLevel;
  m_nFirstSample = nFirstSample;
  const int nStart = nFirstSample * kUnitsPerSample;
  m_nDataStartUnits = nStart + (kRunInBits + kStartBits) * kBitUnits;
  const int nRunInEnd = nStart + kRunInBits * kBitUnits;
  for (int i = 0; i < kLineSamples; ++i) {
    const int x = i * kUnitsPerSample + kUnitsPerSample / 2;  // centre of the sample
    double v = nBlankLevel;
    if (x >= nStart && x < nRunInEnd) {
      const double phase = 2.0 * kPi * (x - nStart) / kBitUnits;
      // The raised cosine is at blanking on each bit boundary and at the high level half way, so
      // it meets the two zero start bits without a step.
      v = nBlankLevel + (nHighLevel - nBlankLevel) * (1.0 - std::cos(phase)) / 2.0;
    } else if (x >= nRunInEnd + 2 * kBitUnits && x < m_nDataStartUnits) {
      v = nHighLevel;  // the start bit
    }
    pLine[i] = static_cast<int16_t>(std::lround(v));
  }
}

void CLine21WaveformGenerator::GenerateDataBits(int16_t* pLine, uint8_t b1, uint8_t b2) {
  const unsigned nBits = b1 | (unsigned(b2) << 8);
  const int nEnd = m_nDataStartUnits + 16 * kBitUnits;
  for (int i = 0; i < kLineSamples; ++i) {
    const int x = i * kUnitsPerSample + kUnitsPerSample / 2;
    if (x < m_nDataStartUnits) continue;
    if (x >= nEnd) {
      pLine[i] = static_cast<int16_t>(m_nBlank);
      continue;
    }
    // With first sample 0 the data starts at unit 8580: sample 294 (centre 9424) still falls in
    // bit 0, sample 295 (centre 9456) in bit 1.
    const int nBit = (x - m_nDataStartUnits) / kBitUnits;
    pLine[i] = static_cast<int16_t>(((nBits >> nBit) & 1) ? m_nHigh : m_nBlank);
  }
}
