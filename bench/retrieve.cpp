// Retrieve Caption: line-21 bytes from a retrieval device on a pseudo-terminal pair through the worker, the
// queue and the decoder into rows, in bytes per second.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "codec/ICaptionRowSink.h"
#include "devices/CCaptionControl.h"
#include "devices/CRetrieveCapture.h"
#include "platform/Clock.h"
#include "platform/Reporter.h"

namespace {

struct StillReader : IRetrieveReader {
  bool IsOpen() const override { return open; }
  bool OpenDevice() override { return open = true; }
  void CloseDevice() override { open = false; }
  bool ReadDeviceTimecode(CTimecode* p) override {
    *p = CTimecode(108000, 0);
    return true;
  }
  void SetCaptureEnabled(bool) override {}
  bool PopCaptureByte(uint8_t*) override { return false; }
  void FlushCapture() override {}
  bool open = false;
};

// Pop-on captions of 24 characters on CC1, as a type 21 device sends them (bit 7 cleared by the worker).
std::vector<uint8_t> Captions(int n) {
  std::vector<uint8_t> v;
  for (int i = 0; i < n; ++i) {
    const uint8_t head[] = {0x14, 0x20, 0x14, 0x20, 0x14, 0x70, 0x14, 0x70};
    v.insert(v.end(), head, head + sizeof head);
    for (int k = 0; k < 24; ++k) v.push_back(static_cast<uint8_t>('A' + (i + k) % 26));
    const uint8_t tail[] = {0x14, 0x2F, 0x14, 0x2F};
    v.insert(v.end(), tail, tail + sizeof tail);
  }
  return v;
}

void BM_RetrieveFromPtyToRows(benchmark::State& state) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    state.SkipWithError("no pseudo terminal");
    return;
  }
  char name[128] = {};
  ::ttyname_r(slave, name, sizeof name);
  struct termios t;
  ::tcgetattr(slave, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slave, TCSANOW, &t);
  CSilentReporter rep;
  CCaptionControl cc;
  cc.SetReporter(&rep);
  cc.m_nCaptureDevice = 21;
  cc.m_bCaptureVChip = cc.m_bCaptureWebTV = cc.m_bCaptureWinkT2 = cc.m_bCaptureWinkXDS = false;
  cc.SelectDevice(21);
  cc.GetComPortMap().Set(cc.GetBlock().Profile.ComPort, name);
  StillReader reader;
  CCapDecoder decoder;
  CCaptionRowCollector rows;
  const std::vector<uint8_t> bytes = Captions(static_cast<int>(state.range(0)));
  uint64_t total = 0;
  for (auto _ : state) {
    CRetrieveCapLogic logic(cc, reader, decoder, nullptr);
    logic.m_nDiscardMs = 0;
    rows.m_rows.clear();
    logic.BeginRun(&rows, 1, nullptr, 0);
    if (!logic.Start()) {
      state.SkipWithError("retrieval did not start");
      break;
    }
    // Timed: from the device's first byte to the last one decoded (not the device's open and close).
    const auto t0 = std::chrono::steady_clock::now();
    // The device sends; the window's side decodes as the bytes arrive.
    std::thread device([&] {
      size_t off = 0;
      while (off < bytes.size()) {
        struct pollfd p = {master, POLLOUT, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t w = ::write(master, bytes.data() + off, bytes.size() - off);
        if (w > 0) off += static_cast<size_t>(w);
      }
    });
    const uint64_t deadline = MonotonicMilliseconds() + 20000;
    while (logic.m_worker.Queued() < bytes.size() && MonotonicMilliseconds() < deadline) {
      if (!logic.OnQueue()) SleepMilliseconds(0);
    }
    while (logic.OnQueue()) {
    }
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    device.join();
    logic.Stop();
    logic.EndRun();
    total += bytes.size();
    benchmark::DoNotOptimize(rows.m_rows.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
  state.counters["rows"] = static_cast<double>(rows.m_rows.size());
  ::close(master);
  ::close(slave);
}
BENCHMARK(BM_RetrieveFromPtyToRows)->Arg(500)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
