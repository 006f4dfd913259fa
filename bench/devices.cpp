// Caption device output: FIFO throughput through the output thread to a loopback TCP sink, pacing accuracy
// of byte-wise sends against a pseudo-terminal peer (mean and worst deviation from the schedule), and the
// memory a queued item takes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "devices/CCapDevLinks.h"
#include "devices/CCapTrigger.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "platform/CTcpSocket.h"

namespace {

// Drives the caption output code from the sending side and watches the far end. The throughput run
// queues items on a trigger whose output thread writes them to a TCP socket, and a sink thread
// counts the bytes until the whole batch has arrived. The pacing run sends from a helper thread
// while the benchmark thread stamps what it reads from the pseudo terminal's master. The memory
// run fills a queue without starting its thread, so the items stay in it; its per-item figure is
// computed from sizes.
void BM_FifoToLoopbackSink(benchmark::State& state) {
  const int kItems = 2000;
  const int kBytes = static_cast<int>(state.range(0));
  CTcpListener listener;
  listener.Listen();
  std::atomic<bool> stop{false};
  std::atomic<long> received{0};
  std::thread sink([&] {
    std::unique_ptr<CTcpSocket> s;
    while (!stop && s == nullptr) s = listener.Accept(10);
    uint8_t buf[65536];
    while (!stop && s != nullptr) {
      // The 10 ms timeout brings the loop back to look at stop; a result of 0 adds nothing.
      int r = s->Recv(buf, sizeof buf, 10);
      if (r < 0) break;
      received += r;
    }
  });
  CCaptionControl cc;
  CCapDevTcpLink link;
  uint32_t addr = 0;
  CTcpSocket::Resolve("127.0.0.1", addr);
  link.Connect(addr, listener.Port(), 2000);
  CaptionDeviceBlock b;
  CapDevInit(&b);
  CapDevSetType(&b, kCapDevVBrick);
  b.Profile.Transport = 2;
  b.Link = &link;
  b.DisableEncoderKeepAlive = 1;
  CCapTrigger t;
  t.SetContext(&cc, nullptr, nullptr);
  t.SetDeviceBlock(&b);
  t.SetFieldClass(kCapChanCC1);
  std::vector<uint8_t> data(static_cast<size_t>(kBytes), 'A');
  t.StartThread();
  for (auto _ : state) {
    // received runs on across iterations, so a batch is counted from its value here: 2000 items of
    // 32 bytes are done when it has grown by 64000.
    const long start = received.load();
    for (int i = 0; i < kItems; ++i) t.QueueItem(t.CreateItem(kCapChanCC1, kBytes, data.data()));
    while (received.load() - start < static_cast<long>(kItems) * kBytes) std::this_thread::yield();
  }
  // The output thread stops first, while the sink is still reading. The sink is then joined
  // because it uses this function's locals.
  t.StopThread();
  stop = true;
  sink.join();
  state.SetItemsProcessed(state.iterations() * kItems);
  state.SetBytesProcessed(state.iterations() * kItems * kBytes);
}
BENCHMARK(BM_FifoToLoopbackSink)->Arg(32)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// Byte-wise sends paced nMs apart, timed at the master side of a pseudo terminal.
void BM_PacingAccuracy(benchmark::State& state) {
  const int delay = static_cast<int>(state.range(0));
  const int n = delay == 1 ? 400 : 60;
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    state.SkipWithError("no pseudo terminal");
    return;
  }
  char name[128] = {};
  ::ttyname_r(slave, name, sizeof name);
  CComPortMap ports;
  ports.Set(1, name);
  CCapDevSerialLink link(&ports);
  CaptionDeviceBlock b;
  CapDevInit(&b);
  CapDevSetType(&b, kCapDevGenericDecoders);
  b.Profile.ByteDelay = delay;
  b.Profile.Baud = 115200;
  b.Link = &link;
  link.Open(b, false);
  std::vector<uint8_t> data(static_cast<size_t>(n), 'A');
  double meanSum = 0, worst = 0;
  int runs = 0;
  for (auto _ : state) {
    std::vector<uint64_t> times;
    std::thread sender([&] { CapDevSendRaw(&b, data.data(), n, false); });
    while (static_cast<int>(times.size()) < n) {
      struct pollfd p = {master, POLLIN, 0};
      // Two seconds of silence end the run short, so a lost byte can't hang the benchmark.
      if (::poll(&p, 1, 2000) <= 0) break;
      uint8_t buf[256];
      ssize_t r = ::read(master, buf, sizeof buf);
      // Bytes that arrive in one read share a stamp, and the clock counts whole milliseconds, so
      // the deviations at a 1 ms delay are coarse.
      const uint64_t now = MonotonicMilliseconds();
      for (ssize_t i = 0; i < r; ++i) times.push_back(now);
    }
    sender.join();
    double sum = 0;
    for (size_t i = 1; i < times.size(); ++i) {
      // The schedule is counted from the first byte, so lateness that builds up shows: with a 17
      // ms delay byte 10 is due at 170 ms, and arriving at 173 ms is a deviation of 3.
      const double want = static_cast<double>(i) * delay;
      const double dev = std::fabs(static_cast<double>(times[i] - times[0]) - want);
      sum += dev;
      worst = std::max(worst, dev);
    }
    // The first byte is the reference and has no deviation of its own, hence the minus one.
    meanSum += times.size() > 1 ? sum / static_cast<double>(times.size() - 1) : 0;
    ++runs;
  }
  link.Close();
  ::close(slave);
  ::close(master);
  state.counters["mean_dev_ms"] = runs ? meanSum / runs : 0;
  state.counters["worst_dev_ms"] = worst;
}
BENCHMARK(BM_PacingAccuracy)->Arg(1)->Arg(17)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QueuedItemMemory(benchmark::State& state) {
  const int kBytes = static_cast<int>(state.range(0));
  std::vector<uint8_t> data(static_cast<size_t>(kBytes), 'A');
  for (auto _ : state) {
    CCapTrigger t;
    for (int i = 0; i < 1000; ++i) t.QueueItem(t.CreateItem(kCapChanCC1, kBytes, data.data()));
    benchmark::DoNotOptimize(t.FifoSize());
  }
  // The item record, its byte vector's allocation and the queue's pointer.
  state.counters["bytes_per_item"] =
      static_cast<double>(sizeof(CCapTriggerItem) + sizeof(void*) + static_cast<size_t>(kBytes));
}
BENCHMARK(BM_QueuedItemMemory)->Arg(32)->Arg(1100);

}  // namespace
