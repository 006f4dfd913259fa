// A video control with the virtual operations of the real one, driven by the tests: a position, a rate,
// and the record of the transport calls made.
#pragma once

#include <string>
#include <vector>

#include "devices/IVideoCtrl.h"

namespace devicetest {

// Lets a test set the state of a video control through public fields and read back what the code
// under test did. The transport methods update those fields and append a name to calls, mostly
// through Call, so both the order and the arguments can be checked. Nothing advances with time:
// position moves by a step, a seek or a direct assignment.
class FakeVideoCtrl : public IVideoCtrl {
public:
  bool IsFileOpen() const override { return open; }
  bool IsPlaying() const override { return playing; }
  bool IsPaused() const override { return paused; }
  bool IsQuickTimeEngine() const override { return quickTime; }
  bool IsMmfEngine() const override { return mmf; }
  bool IsSeekingOrFastShuttle() const override { return seeking; }
  void SetFrameRate(double d) override { rate = d; }
  double GetFrameRate() const override { return rate; }
  bool GetPosition(int32_t* p) const override {
    if (!open) return false;
    *p = position;
    return true;
  }
  bool GetDuration(int32_t* p, bool) override {
    *p = durationMs;
    return open;
  }
  // The position counts frames and rate is in frames per millisecond, so the quotient is in
  // milliseconds: frame 90 at 0.03 gives 3000. A rate of 0 gives 0 rather than a division by zero.
  bool GetPositionChecked(int32_t* p, bool) override {
    *p = rate > 0 ? static_cast<int32_t>(position / rate) : 0;
    return open;
  }
  bool OpenVideoFile(const std::u16string& s, bool qt, bool mf) override {
    calls.push_back("open");
    if (!openSucceeds) return false;
    open = true;
    // When both flags are passed mf wins, so an open never leaves quickTime and mmf both set.
    quickTime = qt && !mf;
    mmf = mf;
    path = s;
    return true;
  }
  bool CloseVideoFile() override {
    calls.push_back("close");
    open = false;
    return true;
  }
  bool ShowVideo(bool) override { return true; }
  bool Play() override { return Call("play", playing = true); }
  // The comma expression clears the flag but yields true; passing the assignment alone would
  // report a failed stop.
  bool Stop() override { return Call("stop", (playing = false, true)); }
  bool TogglePause(int) override { return Call("pause", (paused = !paused, true)); }
  bool Rewind() override { return Call("rewind", true); }
  bool FastForward() override { return Call("fastforward", true); }
  bool Shuttle(bool f) override {
    forward = f;
    return Call(f ? "shuttle+" : "shuttle-", true);
  }
  // An index above 10 is refused and the old one stays; the limit matches the 11 labels below.
  bool SetShuttleIndex(uint32_t i, bool) override {
    if (i > 10) return false;
    index = static_cast<int32_t>(i);
    return true;
  }
  int32_t GetShuttleIndex() const override { return index; }
  // A negative i asks for the current index, so -1 gives "1" at the default index 5.
  std::string GetShuttleRateLabel(int i) const override {
    static const char* k[11] = {"1/30", "1/10", "1/5", "1/2", "3/4", "1", "1.5", "2", "4", "6", "8"};
    const int n = i < 0 ? index : i;
    return n >= 0 && n <= 10 ? k[n] : "";
  }
  double GetShuttleRate() const override { return 1.0; }
  bool GetShuttleDirection() const override { return forward; }
  // The position stops at 0 but the name keeps the requested count: 5 back from frame 2 leaves 0
  // and records "step-5".
  bool StepFrames(bool f, int32_t n) override {
    position += f ? n : -n;
    if (position < 0) position = 0;
    return Call((f ? "step+" : "step-") + std::to_string(n), true);
  }
  bool SeekToFrame(uint32_t f) override {
    position = static_cast<int32_t>(f);
    return Call("seek" + std::to_string(f), true);
  }
  bool Eject() override { return Call("eject", (open = false, true)); }

  bool Call(const std::string& name, bool result) {
    calls.push_back(name);
    return result;
  }
  bool open = false, playing = false, paused = false, quickTime = false, mmf = true, seeking = false;
  bool forward = true, openSucceeds = true;
  double rate = 0.03;
  int32_t position = 0, durationMs = 60000, index = 5;
  std::u16string path;
  std::vector<std::string> calls;
};

}  // namespace devicetest
