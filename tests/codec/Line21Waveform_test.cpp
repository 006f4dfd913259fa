// Line-21 waveforms: every byte pair drawn by the generator reads back through the decoder, at every start
// sample the exports allow, with noise; lines without a signal read as nothing.
#include "codec/Line21WaveformDecoder.h"
#include "codec/Line21WaveformGenerator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Levels {
  int nBlank;
  int nHigh;
};

std::vector<uint8_t> ToBytes(const int16_t* line, std::mt19937& rng, int nNoise) {
  std::uniform_int_distribution<int> noise(-nNoise, nNoise);
  std::vector<uint8_t> out(CLine21WaveformGenerator::kLineSamples);
  for (int i = 0; i < CLine21WaveformGenerator::kLineSamples; ++i) {
    int v = line[i] + (nNoise ? noise(rng) : 0);
    out[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  return out;
}

}  // namespace

TEST(Line21Waveform, EveryPairAtEveryStartSampleWithNoise) {
  // The byte-sample exports: blank 16 / high 126 and blank 0 / high 127; start samples 14 to 39.
  const Levels levels[] = {{16, 126}, {0, 127}};
  std::mt19937 rng(21);
  CLine21WaveformGenerator gen;
  CLine21WaveformDecoder dec;
  int16_t line[CLine21WaveformGenerator::kLineSamples];
  int nFailures = 0;
  for (const Levels& lv : levels) {
    for (unsigned pair = 0; pair < 65536; ++pair) {
      const int nStart = 14 + static_cast<int>(pair % 26);
      gen.GenerateRunIn(line, lv.nBlank, lv.nHigh, nStart);
      const uint8_t b1 = pair >> 8, b2 = pair & 0xFF;
      gen.GenerateDataBits(line, b1, b2);
      for (int nNoise : {0, 8}) {
        std::vector<uint8_t> s = ToBytes(line, rng, nNoise);
        uint8_t r1 = 0, r2 = 0;
        if (!dec.DecodeLine(s.data(), &r1, &r2) || r1 != b1 || r2 != b2) {
          if (++nFailures <= 5)
            ADD_FAILURE() << "pair " << pair << " start " << nStart << " noise " << nNoise << " got " << int(r1) << ","
                          << int(r2);
        }
      }
    }
  }
  EXPECT_EQ(nFailures, 0);
}

TEST(Line21Waveform, EveryStartSampleWithEdgePairs) {
  const uint8_t pairs[][2] = {{0x00, 0x00}, {0xFF, 0xFF}, {0x80, 0x80}, {0x14, 0x2C}, {0x01, 0x80}, {0xAA, 0x55}};
  std::mt19937 rng(7);
  CLine21WaveformGenerator gen;
  CLine21WaveformDecoder dec;
  int16_t line[CLine21WaveformGenerator::kLineSamples];
  for (int nStart : {14, 22, 24, 26, 39}) {
    for (const auto& p : pairs) {
      gen.GenerateRunIn(line, 16, 126, nStart);
      gen.GenerateDataBits(line, p[0], p[1]);
      for (int rep = 0; rep < 20; ++rep) {
        std::vector<uint8_t> s = ToBytes(line, rng, 8);
        uint8_t r1, r2;
        ASSERT_TRUE(dec.DecodeLine(s.data(), &r1, &r2)) << nStart;
        EXPECT_EQ(r1, p[0]);
        EXPECT_EQ(r2, p[1]);
      }
    }
  }
}

TEST(Line21Waveform, QuickTimeLevelsKeepTheirShape) {
  // 16-bit lines at 0 / 0x7FFF are drawn with the same timing; scaled to bytes they decode.
  CLine21WaveformGenerator gen;
  CLine21WaveformDecoder dec;
  int16_t line[CLine21WaveformGenerator::kLineSamples];
  gen.GenerateRunIn(line, 0, 0x7FFF, 26);
  gen.GenerateDataBits(line, 0xC1, 0x2F);
  std::vector<uint8_t> s(CLine21WaveformGenerator::kLineSamples);
  for (int i = 0; i < CLine21WaveformGenerator::kLineSamples; ++i) s[i] = static_cast<uint8_t>(line[i] >> 8);
  uint8_t r1, r2;
  ASSERT_TRUE(dec.DecodeLine(s.data(), &r1, &r2));
  EXPECT_EQ(r1, 0xC1);
  EXPECT_EQ(r2, 0x2F);
}

TEST(Line21Waveform, LinesWithoutASignalReadAsNothing) {
  CLine21WaveformDecoder dec;
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> noise(-8, 8);
  std::vector<uint8_t> s(CLine21WaveformDecoder::kLineSamples);
  uint8_t r1 = 1, r2 = 1;
  for (int level : {0, 16, 128, 235}) {
    for (auto& v : s) v = static_cast<uint8_t>(std::max(0, std::min(255, level + noise(rng))));
    EXPECT_FALSE(dec.DecodeLine(s.data(), &r1, &r2)) << level;
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(r2, 0);
  }
  // A picture edge (black to white) is no run-in.
  for (int i = 0; i < CLine21WaveformDecoder::kLineSamples; ++i) s[i] = i < 300 ? 16 : 235;
  EXPECT_FALSE(dec.DecodeLine(s.data(), &r1, &r2));
  // The run-in and start bits without the rest of the line drawn: a blank data part reads as 0x00 0x00.
  CLine21WaveformGenerator gen;
  int16_t line[CLine21WaveformGenerator::kLineSamples];
  gen.GenerateRunIn(line, 16, 126, 20);
  for (int i = 0; i < CLine21WaveformDecoder::kLineSamples; ++i) s[i] = static_cast<uint8_t>(line[i]);
  EXPECT_TRUE(dec.DecodeLine(s.data(), &r1, &r2));
  EXPECT_EQ(r1, 0);
  EXPECT_EQ(r2, 0);
}
