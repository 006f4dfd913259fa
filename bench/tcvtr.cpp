// Benchmarks of the time-code reader: system-timer reads, a Sony 9-pin time read over a pseudo-terminal
// deck, and the in-progress shortcut while a 1 kHz AutoSync-style loop reads the same reader.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "devices/CTimecodeReader.h"
#include "devices/tcvtr/TimecodeDeviceLib.h"
#include "platform/CSerialPort.h"
#include "tests/devices/TcTestHost.h"
#include "tests/devices/TcvtrPeers.h"

namespace {

void BM_SystemTimerRead(benchmark::State& state) {
  TcDeviceInfo d;
  TcGetDeviceInfo(kTcSystemTimer, &d);
  TcOpen(&d);
  char text[kTcTextSize];
  for (auto _ : state) {
    TcReadTimecode(&d, text);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SystemTimerRead);

void BM_SonyTimeReadRoundTrip(benchmark::State& state) {
  devicetest::SonyDeckState st;
  devicetest::ScriptedPeer peer(devicetest::SonyDeckScript(st));
  CComPortMap map;
  map.Set(3, peer.SlavePath());
  TcDeviceInfo d;
  TcGetDeviceInfo(kTcSonyBvu800, &d);
  d.parity = 0;
  d.pPortMap = &map;
  TcOpen(&d);
  d.type = kTcAecExternalBox;   // without the 10 ms settle of the BVU-800: the round trip alone
  char text[kTcTextSize];
  for (auto _ : state) {
    if (!TcReadTimecode(&d, text)) state.SkipWithError("read failed");
  }
  state.SetItemsProcessed(state.iterations());
  TcClose(&d);
}
BENCHMARK(BM_SonyTimeReadRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Timer-7 reads of the UI thread while another thread reads the same reader every millisecond.
void BM_ReadWithAutoSyncLoop(benchmark::State& state) {
  devicetest::TcTestHost host;
  CTimecodeReader reader;
  reader.SetHost(&host);
  TcDeviceInfo d;
  TcGetDeviceInfo(kTcSystemTimer, &d);
  reader.SetDeviceInfo(&d);
  reader.OpenDevice(false, false);
  std::atomic<bool> stop{false};
  std::atomic<long> autosync{0};
  std::thread worker([&] {
    while (!stop) {
      CTimecode t;
      reader.ReadDeviceTimecode(&t);
      ++autosync;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (auto _ : state) {
    CTimecode t;
    reader.ReadDeviceTimecode(&t);
    benchmark::DoNotOptimize(t);
  }
  stop = true;
  worker.join();
  state.SetItemsProcessed(state.iterations());
  state.counters["autosync_reads"] = static_cast<double>(autosync.load());
}
BENCHMARK(BM_ReadWithAutoSyncLoop)->UseRealTime();

}  // namespace
