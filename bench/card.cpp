// The subtitle card: captions of 200 characters built into card commands (colour changing at every
// character, which is refused for passing the output limit, and at every second character, which fits),
// and one font's 224-query width calculation against a scripted Codi unit on a pseudo terminal.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "devices/CCaptionControl.h"
#include "devices/capdev/CapDevCard.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "tests/devices/CodiPeer.h"

namespace {

// Times the encoding of one four-row caption, built beforehand; every is the number of characters
// that share a colour before it changes.
void BuildCaptions(benchmark::State& state, int every) {
  CaptionDeviceBlock b;
  CapDevInit(&b);
  CapDevSetType(&b, kCapDevChyronPcCodi);
  b.SubtitleCard = CapDevCardRoutines();
  b.CharsPerLine = 50;
  std::u16string text;
  std::vector<uint16_t> attribs;
  for (int r = 0; r < 4; ++r) {
    if (r) {
      text += u'\r';
      // The row break needs an attribute too, or all later attributes would slip one character
      // against the text. The 200 characters and three breaks make 203 entries.
      attribs.push_back(7);
    }
    for (int i = 0; i < 50; ++i) {
      text += static_cast<char16_t>(u'a' + (i % 26));
      // Colours cycle from 1 to 8, and the count runs on across rows. With every = 2, characters 0
      // and 1 get 1, characters 2 and 3 get 2, and row 1 begins with 50 / 2 = 25, so colour 2.
      attribs.push_back(static_cast<uint16_t>(1 + ((r * 50 + i) / every) % 8));
    }
  }
  int64_t fitted = 0;
  for (auto _ : state) {
    CaptionLayoutInfo info = {};
    info.Mode = kCapModePopOn;
    info.Justify = kCapJustLeft;
    info.BaseRow = 300;
    info.FirstAttr = 7;
    info.HasAttribs = 1;
    fitted += CapDevEncodeCaption(&b, &info, false, text.data(), static_cast<int>(text.size()), attribs.data());
    benchmark::DoNotOptimize(b.Out);
  }
  state.counters["captions/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // The encoder's results are averaged over the passes, so the figure does not grow with the
  // iteration count.
  state.counters["fitted"] = static_cast<double>(fitted) / static_cast<double>(state.iterations());
}

void BM_Card200CharsColourEveryChar(benchmark::State& state) { BuildCaptions(state, 1); }
void BM_Card200CharsColourEverySecondChar(benchmark::State& state) { BuildCaptions(state, 2); }

void BM_CardWidthCalculationOnPty(benchmark::State& state) {
  devicetest::PtyPair pty;
  devicetest::CodiPeer peer(pty);
  for (int n = 1; n <= 8; ++n) peer.fonts[n] = "F" + std::to_string(n);
  peer.Start();
  CCaptionControl cc;
  // Port 1 is mapped to the slave end of the pseudo terminal before the device is opened, so the
  // open reaches the scripted peer and not a real serial port.
  cc.GetComPortMap().Set(1, pty.SlavePath());
  cc.SelectDevice(kCapDevChyronCodi);
  cc.m_PrepareCodiFontsOnOpen = 0;
  if (!cc.OpenDevice()) {
    state.SkipWithError("the scripted unit did not open");
    return;
  }
  for (auto _ : state) {
    // The counter is an int because a uint8_t could never pass 255 and the loop would not end.
    // Codes 32 to 255 make the 224 queries that the rate below is based on.
    for (int code = 32; code <= 255; ++code) {
      uint8_t w = 0;
      if (!CapDevCardGetCharWidth(&cc.GetBlock(), 1, static_cast<uint8_t>(code), &w)) state.SkipWithError("no width");
    }
  }
  state.counters["queries/s"] =
      benchmark::Counter(224.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // The device is closed while the peer still runs, so the other end is there for anything closing
  // sends.
  cc.CloseDevice();
  peer.Stop();
}

}  // namespace

BENCHMARK(BM_Card200CharsColourEveryChar);
BENCHMARK(BM_Card200CharsColourEverySecondChar);
BENCHMARK(BM_CardWidthCalculationOnPty)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
