// CEA-708, CDP, line-21 and teletext codecs on one hour of captions (1200 pop-on captions of two lines,
// 29.97 frame/s): encoding the caption cache into caption distribution packets with the 608-to-708
// transcoders, decoding the packets back into 608 and 708 rows, parsing them, and the line-21 and
// teletext line codecs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "codec/CCapDecoder.h"
#include "codec/CCapEncoder.h"
#include "codec/CCdp.h"
#include "codec/CTeletextCache.h"
#include "codec/CTeletextDecoder.h"
#include "codec/CTeletextEncoder.h"
#include "codec/Cea608Codes.h"
#include "codec/Line21WaveformDecoder.h"
#include "codec/Line21WaveformGenerator.h"
#include "document/CCaptionCache.h"
#include "document/CaptionEmbedSettings.h"

namespace {

// Prepares caption data once and times the codecs over it. PopOn makes the 608 byte pairs of a
// caption, HourCache places 1200 of them in a cache, and HourPackets runs an encoder over that
// cache to get one packet per frame for the parse and decode benchmarks. Both results are function
// statics fetched before the timed loops, so building them is not measured. The line-21 and
// teletext benchmarks make their own input. The decode and teletext runs also report an error when
// fewer rows come back than captions went in.
constexpr int kFrames = 108000;  // one hour at 30 frames a second

void Pair(std::vector<uint8_t>& v, uint8_t b1, uint8_t b2, bool bTwice) {
  for (int i = 0; i < (bTwice ? 2 : 1); ++i) {
    v.push_back(b1);
    v.push_back(b2);
  }
}

void Command(std::vector<uint8_t>& v, Cea608Cmd cmd) {
  uint8_t b1, b2;
  Cea608CommandPair(cmd, 0, 0, b1, b2);
  Pair(v, b1, b2, true);
}

// One pop-on caption of two lines on rows 14 and 15.
std::vector<uint8_t> PopOn(int n) {
  // For n = 0 the result is 56 bytes: 12 for the three doubled commands, 8 for the two doubled
  // preambles, 16 and 20 for the text. At one pair a frame that takes 28 of the 90 frames before
  // the next caption.
  std::vector<uint8_t> v;
  Command(v, Cea608Cmd::RCL);
  Command(v, Cea608Cmd::ENM);
  const std::string lines[2] = {"CAPTION NUMBER " + std::to_string(n), "WITH ITS SECOND LINE"};
  for (int k = 0; k < 2; ++k) {
    const int nRow = 14 + k;
    // Rows 14 and 15 share a first byte, so the row bit, 0x20 in the second byte, has to tell them
    // apart: 0x50 without it, 0x70 with it.
    Pair(v, Cea608PreambleFirstByte(nRow), static_cast<uint8_t>(Cea608PreambleRowBit(nRow) ? 0x70 : 0x50), true);
    std::string t = lines[k];
    // Characters travel in pairs, so a line of odd length gets a trailing space; without it the
    // last character would be paired with the string's terminator.
    if (t.size() & 1) t += ' ';
    for (size_t i = 0; i < t.size(); i += 2) Pair(v, t[i], t[i + 1], false);
  }
  Command(v, Cea608Cmd::EOC);
  return v;
}

const CCaptionCache& HourCache() {
  static CCaptionCache cache = [] {
    CCaptionCache c;
    for (int i = 0; i < 1200; ++i) {
      std::vector<uint8_t> b = PopOn(i);
      // The last caption starts at frame 30 + 1199 * 90 = 107940, 60 frames before the end of the
      // hour.
      c.AddBytes(static_cast<uint32_t>(30 + i * 90), 0, b.data(), b.size());
    }
    return c;
  }();
  return cache;
}

const std::vector<CCdp>& HourPackets() {
  static std::vector<CCdp> packets = [] {
    std::vector<CCdp> v(kFrames);
    CaptionEmbedSettings settings;
    CCapEncoder enc;
    enc.Configure(0, 0, 0, &settings, true);
    // One encoder goes through the frames in order, because a caption's pairs are spread over many
    // packets and the encoder carries its place from call to call.
    for (CCdp& p : v) enc.EncodeFrame(p, &HourCache());
    return v;
  }();
  return packets;
}

void BM_EncodeCdpHour(benchmark::State& state) {
  const CCaptionCache& cache = HourCache();
  CaptionEmbedSettings settings;
  for (auto _ : state) {
    CCapEncoder enc;
    enc.Configure(0, 0, 0, &settings, true);
    CCdp cdp;
    size_t nBytes = 0;
    for (int f = 0; f < kFrames; ++f) {
      enc.EncodeFrame(cdp, &cache);
      nBytes += cdp.m_nLength;
    }
    benchmark::DoNotOptimize(nBytes);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_EncodeCdpHour)->Unit(benchmark::kMillisecond);

void BM_ParseCdpHour(benchmark::State& state) {
  const std::vector<CCdp>& packets = HourPackets();
  for (auto _ : state) {
    int nBad = 0;
    for (const CCdp& p : packets) {
      // A new object takes just the bytes, so Parse works from the wire form and not from fields
      // the encoder left in p.
      CCdp c;
      c.SetBytes(p.m_data, p.m_nLength);
      nBad += c.Parse() != kCdpOk;
    }
    benchmark::DoNotOptimize(nBad);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ParseCdpHour)->Unit(benchmark::kMillisecond);

void BM_DecodeCdpHour(benchmark::State& state) {
  const std::vector<CCdp>& packets = HourPackets();
  for (auto _ : state) {
    CCaptionRowCollector rows;
    CCapDecoder dec;
    dec.Init(nullptr, &rows, 1, 0);
    dec.SetOptions(state.range(0) ? 0x200 : 0x001, false, false, false, false, false);
    dec.BeginDecoding();
    for (size_t f = 0; f < packets.size(); ++f) dec.DecodeCdp(packets[f], static_cast<uint32_t>(f));
    dec.EndDecoding();
    if (rows.m_rows.size() < 1200) state.SkipWithError("captions lost");
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_DecodeCdpHour)->Arg(0)->Arg(1)->ArgNames({"service1"})->Unit(benchmark::kMillisecond);

void BM_Line21DecodeLine(benchmark::State& state) {
  CLine21WaveformGenerator gen;
  int16_t line[720];
  gen.GenerateRunIn(line, 16, 126, 24);
  gen.GenerateDataBits(line, 0x94, 0x2C);
  uint8_t s[720];
  for (int i = 0; i < 720; ++i) s[i] = static_cast<uint8_t>(line[i]);
  CLine21WaveformDecoder dec;
  for (auto _ : state) {
    uint8_t b1, b2;
    benchmark::DoNotOptimize(dec.DecodeLine(s, &b1, &b2));
  }
}
BENCHMARK(BM_Line21DecodeLine);

void BM_TeletextHour(benchmark::State& state) {
  // 1200 pages of two rows at 25 frame/s, encoded to OP-47 packets and decoded back.
  CTeletextCache cache;
  for (int i = 0; i < 1200; ++i) {
    std::vector<uint8_t> item;
    for (int r : {21, 23}) {
      std::vector<uint8_t> e(41, ' ');
      // Byte 0 holds the row and the text starts at byte 5, with bytes 1 to 4 left as spaces. The
      // longest text, 18 characters, ends at byte 22 of 0 to 40.
      e[0] = static_cast<uint8_t>(r);
      const std::string t = "SUBTITLE LINE " + std::to_string(i);
      for (size_t k = 0; k < t.size(); ++k) e[5 + k] = static_cast<uint8_t>(t[k]);
      item.insert(item.end(), e.begin(), e.end());
    }
    cache.AddItem(static_cast<uint32_t>(25 + i * 75), item.data(), item.size());
  }
  const int nFrames = 90000;
  for (auto _ : state) {
    CTeletextEncoder enc;
    CTeletextPageSettings ps;
    ps.m_nFillerType = 2;
    enc.SetPageSettings(ps);
    enc.Configure(2, 2, 0);
    CCaptionRowCollector rows;
    CTeletextDecoder dec;
    dec.Init(&rows, 888);
    uint8_t p1[CTeletextEncoder::kMaxSdpBytes], p2[CTeletextEncoder::kMaxSdpBytes];
    for (int f = 0; f < nFrames; ++f) {
      size_t n1, n2;
      const int n = enc.EncodeFrame(cache, p1, &n1, p2, &n2);
      if (n >= 1) dec.ProcessSdp(p1, n1, CTimecode(f, 2));
      if (n >= 2) dec.ProcessSdp(p2, n2, CTimecode(f, 2));
    }
    dec.Finish();
    if (rows.m_rows.size() < 1200) state.SkipWithError("pages lost");
  }
  state.SetItemsProcessed(state.iterations() * nFrames);
}
BENCHMARK(BM_TeletextHour)->Unit(benchmark::kMillisecond);

}  // namespace
