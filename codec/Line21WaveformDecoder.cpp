// Line-21 waveform decoder (EIA/CEA-608 line 21): slicing, run-in phase, start bits, 16 data bits.
#include "codec/Line21WaveformDecoder.h"

#include <cmath>

namespace {
constexpr double kBit = 858.0 / 32.0;  // samples per bit at 13.5 MHz
constexpr double kPi = 3.14159265358979323846;
constexpr int kRunInBits = 7;
constexpr int kDataBit0 = 10;  // after the run-in and the start bits 0 0 1
}  // namespace

bool CLine21WaveformDecoder::DecodeLine(const uint8_t* pSamples, uint8_t* b1, uint8_t* b2) const {
  *b1 = 0;
  *b2 = 0;
  if (!pSamples) return false;
  int nMin = 255, nMax = 0;
  for (int i = 0; i < kLineSamples; ++i) {
    if (pSamples[i] < nMin) nMin = pSamples[i];
    if (pSamples[i] > nMax) nMax = pSamples[i];
  }
  if (nMax - nMin < kMinSwing) return false;
  const int nSlice = (nMin + nMax) / 2;
  const int nHyst = (nMax - nMin) / 8;

  // The first rising edge: the first run-in cycle.
  int nEdge = -1;
  bool bLowSeen = false;
  for (int i = 0; i < kLineSamples; ++i) {
    if (pSamples[i] < nSlice - nHyst) bLowSeen = true;
    else if (bLowSeen && pSamples[i] > nSlice + nHyst) {
      nEdge = i;
      break;
    }
  }
  if (nEdge < 0) return false;
  // Measure the run-in phase over six whole cycles from the edge.
  const int nFrom = nEdge, nTo = static_cast<int>(nEdge + 6 * kBit);
  if (nTo > kLineSamples) return false;
  double mean = 0;
  for (int i = nFrom; i < nTo; ++i) mean += pSamples[i];
  mean /= (nTo - nFrom);
  double re = 0, im = 0;
  for (int i = nFrom; i < nTo; ++i) {
    const double w = 2.0 * kPi * (i + 0.5) / kBit;
    re += (pSamples[i] - mean) * std::cos(w);
    im -= (pSamples[i] - mean) * std::sin(w);
  }
  // The run-in is -cos(2 pi (x - start) / bit): its spectrum line has phase pi - 2 pi start / bit.
  double phase = std::atan2(-im, -re);  // = -2 pi start / bit (mod 2 pi)
  double start = -phase * kBit / (2.0 * kPi);
  // Of the starts one bit apart, take the one whose rising slope lies nearest the found edge.
  const double approx = nEdge - kBit / 4.0;
  start += std::round((approx - start) / kBit) * kBit;

  auto level = [&](double centre) {
    int c = static_cast<int>(std::floor(centre));
    if (c > kLineSamples - 2) c = kLineSamples - 2;
    if (c < 1) c = 1;
    return (pSamples[c - 1] + pSamples[c] + pSamples[c + 1]) / 3;
  };
  auto bitAt = [&](int nBit) { return level(start + (nBit + 0.5) * kBit) > nSlice; };
  // The run-in: troughs at every bit boundary, crests half way.
  for (int k = 0; k < kRunInBits; ++k) {
    const double crest = start + (k + 0.5) * kBit;
    if (crest < 1 || level(crest) <= nSlice) return false;
    if (k > 0 && level(start + k * kBit) > nSlice) return false;
  }
  if (bitAt(7) || bitAt(8) || !bitAt(9)) return false;
  if (start + (kDataBit0 + 15) * kBit >= kLineSamples - 1) return false;  // the last bit must begin inside
  unsigned nBits = 0;
  for (int j = 0; j < 16; ++j)
    if (bitAt(kDataBit0 + j)) nBits |= 1u << j;
  *b1 = static_cast<uint8_t>(nBits & 0xFF);
  *b2 = static_cast<uint8_t>(nBits >> 8);
  return true;
}
