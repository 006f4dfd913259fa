// Live captioning: keystroke-to-wire latency of the live caption control on a pseudo-terminal device
// (from the space that makes a word due to its first byte at the device), and AutoSync's due-time lag
// (from the first reading at or past an item's time code to the worker taking it).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "devices/CCapTrigger.h"
#include "devices/CCaptionControl.h"
#include "document/CQuilloDoc.h"
#include "live/CAutoSync.h"
#include "live/CVudeDirtionCtrl.h"

namespace {

// Measures two delays with its own clock readings, handed to the benchmark as manual time. In the
// keystroke run a Pty stands in for the serial device: the caption control opens the slave side by
// name, and WaitFor watches the master for the typed letter. In the AutoSync run RunningReader
// supplies a running time code and notes when a watched frame is reached, the callback notes when
// the item is taken, and the lag is the difference. A mutex and an atomic guard what that run
// shares between threads.
struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    int s = -1;
    if (::openpty(&master, &s, nullptr, nullptr, nullptr) != 0) return;
    char name[128] = {};
    ::ttyname_r(s, name, sizeof name);
    slave = name;
    // Raw mode stops the terminal layer from echoing or translating bytes, such as a carriage
    // return into a newline, so the master reads what was sent.
    struct termios t;
    ::tcgetattr(s, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(s, TCSANOW, &t);
    ::close(s);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
  // Waits for a byte equal to `want`; drains everything before it.
  bool WaitFor(uint8_t want, int timeoutMs) {
    const uint64_t deadline = MonotonicMilliseconds() + timeoutMs;
    while (MonotonicMilliseconds() < deadline) {
      struct pollfd p = {master, POLLIN, 0};
      if (::poll(&p, 1, 1) <= 0) continue;
      uint8_t buf[512];
      const ssize_t r = ::read(master, buf, sizeof buf);
      for (ssize_t i = 0; i < r; ++i)
        if (buf[i] == want) return true;
    }
    return false;
  }
  void Drain() {
    uint8_t buf[512];
    // This ends when nothing is waiting because the master is non-blocking; a blocking read would
    // hang here.
    while (::read(master, buf, sizeof buf) > 0) {
    }
  }
};

void OpenSerialFacade(CCaptionControl& cc, Pty& pty) {
  cc.GetComPortMap().Set(1, pty.slave);
  cc.SelectDevice(kCapDevGenericDecoders);
  CaptionDeviceProfile p;
  // Starting from the current profile keeps the fields not set here. The byte delay becomes 0 so
  // that pacing doesn't add to the latency.
  cc.GetProfile(&p, kCapDevGenericDecoders);
  p.ComPort = 1;
  p.ByteDelay = 0;
  p.DataBits = 8;
  p.Parity = 0;
  cc.SetProfile(&p, kCapDevGenericDecoders);
  cc.OpenDevice();
  SleepMilliseconds(100);
  pty.Drain();
}

class BenchHost : public ILiveCaptionHost {
public:
  CTimerSet& Timers() override { return m_timers; }
  void PostToSelf(const LiveKeyMessage&) override {}
  bool HasParent() const override { return false; }

private:
  CMonotonicClock m_clock;
  // Built from m_clock, so it has to be declared after it.
  CTimerSet m_timers{m_clock};
};

void BM_KeystrokeToWire(benchmark::State& state) {
  Pty pty;
  CCaptionControl cc;
  OpenSerialFacade(cc, pty);
  CQuilloDoc doc;
  BenchHost host;
  CVudeDirtionCtrl live(host);
  live.Start(&doc, &cc, nullptr, nullptr, 1, nullptr, 12, true);
  // A first word goes through untimed, so that start-up output is out of the way.
  live.OnChar('w');
  live.OnChar(' ');
  pty.WaitFor('w', 2000);
  char c = 'a';
  int n = 0;
  for (auto _ : state) {
    // The letter is typed before the clock starts, since the space is what makes the word due. It
    // differs from the letter before, so a late copy of that one isn't taken for it.
    live.OnChar(static_cast<uint8_t>(c));
    const auto t0 = std::chrono::steady_clock::now();
    live.OnChar(' ');
    const bool ok = pty.WaitFor(static_cast<uint8_t>(c), 2000);
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    if (!ok) state.SkipWithError("the word never reached the device");
    c = c == 'z' ? 'a' : static_cast<char>(c + 1);
    // A new line every ten words, before the line would wrap.
    if (++n % 10 == 0) {
      live.OnChar('\r');
      pty.Drain();
    }
  }
  cc.CloseDevice();
}
BENCHMARK(BM_KeystrokeToWire)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

// A reader at 30 frames per second on the monotonic clock; it notes when it first gave a frame count at or
// past the watched one.
class RunningReader : public IAutoSyncReader {
public:
  bool ReadDeviceTimecode(CTimecode* pOut) override {
    // Counting starts at frame 1000: 500 ms after construction the reading is 15 + 1000 = 1015.
    const int f = static_cast<int>((MonotonicMilliseconds() - m_base) * 30 / 1000) + 1000;
    *pOut = CTimecode(f, 0);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Zero in m_reached means not reached yet, so the first reading at or past the frame is kept
    // and later ones leave it alone.
    if (m_watch > 0 && f >= m_watch && m_reached == 0) m_reached = Now();
    return true;
  }
  void UpdateDisplays() override {}
  int Frame() const { return static_cast<int>((MonotonicMilliseconds() - m_base) * 30 / 1000) + 1000; }
  void Watch(int f) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_watch = f;
    m_reached = 0;
  }
  int64_t Reached() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reached;
  }
  static int64_t Now() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

private:
  uint64_t m_base = MonotonicMilliseconds();
  std::mutex m_mutex;
  int m_watch = 0;
  int64_t m_reached = 0;
};

void BM_AutoSyncDueLag(benchmark::State& state) {
  CCapTrigger trigger;
  RunningReader reader;
  std::atomic<int64_t> taken{0};
  CAutoSync sync([&](unsigned m, intptr_t, intptr_t) {
    if (m == WM_AUTOSYNC_SHOW_ROWS) taken = RunningReader::Now();
  });
  sync.Start(&trigger, &reader, 0);
  for (auto _ : state) {
    // Two frames ahead leaves about 33 to 67 ms to queue the item before it is due.
    const int due = reader.Frame() + 2;
    taken = 0;
    // The watch and the cleared taken must be in place before the item is queued, or the worker
    // could take it first and its time would be lost.
    reader.Watch(due);
    trigger.AddTimedItem(kCapChanCC1, 1, 1, CTimecode(due, 0), 0x20, 0, nullptr);
    const uint64_t deadline = MonotonicMilliseconds() + 2000;
    while (taken == 0 && MonotonicMilliseconds() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(50));
    const int64_t lag = taken - reader.Reached();
    // The lag is in microseconds and the benchmark wants seconds: 250 becomes 0.00025.
    state.SetIterationTime(lag > 0 ? lag / 1e6 : 0.0);
  }
  sync.Stop();
}
BENCHMARK(BM_AutoSyncDueLag)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace
