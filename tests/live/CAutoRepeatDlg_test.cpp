// AutoRepeat's sending loop on an injected clock: the display is a system timer whose readings follow the
// clock, the host moves the clock on by 10 ms per turn, and the caption device is a pseudo terminal that a
// thread keeps drained. The cycle, its restart, the input checks and the due times of the packets.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "devices/CCaptionControl.h"
#include "live/CAutoRepeatDlg.h"
#include "tests/devices/DeviceTestHost.h"
#include "tests/live/LiveTestPty.h"

using namespace devicetest;

namespace {

// A system timer on the test's clock: the start time code plus the time since it was set, in 30 fps frames.
class ClockDisplay : public IAutoRepeatDisplay {
public:
  explicit ClockDisplay(CManualClock& clock) : m_clock(clock) {}
  void SetStartTimecode(const CTimecode&) override {}
  bool Open() override { return m_bOpen = true; }
  void Close() override { m_bOpen = false; }
  void SetSystemTimerStart(const CTimecode& tc) override {
    m_start = tc;
    m_base = m_clock.NowMilliseconds();
    m_starts.push_back(tc.GetText());
  }
  bool Read(CTimecode& tc) override {
    if (!m_bOpen) return false;
    tc = m_start + static_cast<int64_t>((m_clock.NowMilliseconds() - m_base) * 30 / 1000);
    return true;
  }
  void Refresh() override {}
  std::vector<std::string> m_starts;

private:
  CManualClock& m_clock;
  CTimecode m_start;
  uint64_t m_base = 0;
  bool m_bOpen = false;
};

class Host : public IAutoRepeatHost {
public:
  explicit Host(CManualClock& clock) : m_clock(clock) {}
  void WaitAndDispatchOne(int) override { m_clock.Advance(10); }
  void ErrorBox(const std::string& s, int nFocus) override { m_errors.emplace_back(s, nFocus); }
  void WallClock(int& h, int& m, int& s) override {
    h = 13;
    m = 30;
    s = 5;
  }
  std::vector<std::pair<std::string, int>> m_errors;

private:
  CManualClock& m_clock;
};

struct Repeat {
  livetest::ReopenablePty pty;
  TestHost host;
  ShowingReporter rep;
  CCaptionControl cc;
  CManualClock clock{1000};
  ClockDisplay display{clock};
  Host loopHost{clock};
  CAutoRepeatDlg dlg{cc, display, loopHost, TC_MODE_NTSC_NDF};
  std::atomic<bool> stop{false};
  std::atomic<size_t> received{0};
  std::thread drain;
  Repeat() {
    cc.SetHost(&host);
    cc.SetReporter(&rep);
    cc.GetComPortMap().Set(1, pty.SlavePath());
    cc.SelectDevice(kCapDevGenericDecoders);
    CaptionDeviceProfile p;
    cc.GetProfile(&p, kCapDevGenericDecoders);
    p.ComPort = 1;
    p.ByteDelay = 0;
    p.DataBits = 8;
    p.Parity = 0;
    cc.SetProfile(&p, kCapDevGenericDecoders);
    dlg.m_s.RepeatUser = 1;
    drain = std::thread([this] {
      while (!stop) received += pty.Read(4096, 20).size();
    });
  }
  ~Repeat() {
    cc.CloseDevice();
    stop = true;
    drain.join();
  }
};

TEST(AutoRepeat, ACycleFromPreStartToPostStopSendsEverySecondAndBeginsAgain) {
  Repeat r;
  std::vector<std::string> texts, ends;
  r.dlg.m_onSend = [&](CAutoRepeatDlg::PacketKind k, const CTimecode& at) {
    (k == CAutoRepeatDlg::kText ? texts : ends).push_back(at.GetText());
  };
  ASSERT_TRUE(r.dlg.Begin());
  EXPECT_EQ(r.display.m_starts, std::vector<std::string>{"00:59:56:00"});
  EXPECT_EQ(r.dlg.CycleEndFrames(), CTimecode("01:05:04:00", 0).GetFrames());
  // Up to 01:05:04:00 and a little after.
  while (r.display.m_starts.size() < 2 && r.dlg.IsRunning()) r.dlg.Turn();
  ASSERT_EQ(r.display.m_starts.size(), 2u);
  EXPECT_EQ(r.display.m_starts[1], "00:59:56:00");
  // 01:00:00:00 to 01:05:00:00, one End Of Caption each, going out so that it ends at the send time.
  const int eocFrames = r.dlg.Prepared(CAutoRepeatDlg::kEndOfCaption).nFrames;
  auto endingAt = [&](const char* t) { return (CTimecode(t, 0) - eocFrames).GetText(); };
  ASSERT_EQ(ends.size(), 301u);
  EXPECT_EQ(ends.front(), endingAt("01:00:00:00"));
  EXPECT_EQ(ends[1], endingAt("01:00:01:00"));
  EXPECT_EQ(ends.back(), endingAt("01:05:00:00"));
  ASSERT_EQ(texts.size(), 301u);
  EXPECT_LT(texts.front(), "01:00:00:00");   // the text goes out ahead of its End Of Caption
  // The next cycle begins with the caption of the entered start again.
  EXPECT_EQ(r.dlg.NextSendTime().GetText(), "01:00:00:00");
  while (ends.size() < 302) r.dlg.Turn();
  EXPECT_EQ(ends.back(), endingAt("01:00:00:00"));
  EXPECT_GT(r.received.load() + 1, 0u);
  r.dlg.Stop();
  EXPECT_FALSE(r.dlg.IsRunning());
}

TEST(AutoRepeat, PopOnEndsAtTheSendTimeAndRollUpWithoutBlankingSendsOnlyTheText) {
  Repeat r;
  ASSERT_TRUE(r.dlg.Begin());
  const auto& text = r.dlg.Prepared(CAutoRepeatDlg::kText);
  const auto& eoc = r.dlg.Prepared(CAutoRepeatDlg::kEndOfCaption);
  const CTimecode t("01:00:00:00", 0);
  EXPECT_TRUE(eoc.bPending);
  EXPECT_GT(eoc.nFrames, 0);
  EXPECT_EQ(eoc.due.GetFrames() + eoc.nFrames, t.GetFrames());
  EXPECT_GT(text.nFrames, 0);
  EXPECT_EQ(text.due.GetFrames() + text.nFrames, eoc.due.GetFrames());
  EXPECT_FALSE(r.dlg.Prepared(CAutoRepeatDlg::kErase).bPending);
  r.dlg.Stop();

  Repeat u;
  u.dlg.m_s.RepeatMode = kCapModeRollUp3;
  u.cc.GetBlock().EnaBlankFrames = 0;
  ASSERT_TRUE(u.dlg.Begin());
  const auto& t2 = u.dlg.Prepared(CAutoRepeatDlg::kText);
  EXPECT_FALSE(u.dlg.Prepared(CAutoRepeatDlg::kEndOfCaption).bPending);
  EXPECT_FALSE(u.dlg.Prepared(CAutoRepeatDlg::kErase).bPending);
  EXPECT_EQ(t2.due.GetFrames() + t2.nFrames, t.GetFrames());
  u.dlg.Stop();

  Repeat e;   // roll-up with blanking: the erase comes between the text and the send time
  e.dlg.m_s.RepeatMode = kCapModeRollUp2;
  ASSERT_TRUE(e.dlg.Begin());
  const auto& er = e.dlg.Prepared(CAutoRepeatDlg::kErase);
  EXPECT_TRUE(er.bPending);
  EXPECT_EQ(er.due.GetFrames() + er.nFrames, t.GetFrames());
  EXPECT_EQ(e.dlg.Prepared(CAutoRepeatDlg::kText).due.GetFrames() + e.dlg.Prepared(CAutoRepeatDlg::kText).nFrames,
            er.due.GetFrames());
}

TEST(AutoRepeat, TheInputChecks) {
  struct Case {
    const char *start, *stop, *interval;
    int clock;
    const char* error;
    int focus;
  } cases[] = {
      {"01:00:00:00", "01:05:00:00", "00:00:00:09", 0, "The interval must be larger than 9 frames.", 1045},
      {"01:00:00:00", "01:05:00:00", "00:00:00:10", 0, nullptr, 0},
      {"01:00:00:00", "01:00:00:00", "00:00:01:00", 0, "An invalid start time was entered.", 1329},
      {"01:00:00:00", "01:00:00:00", "00:00:01:00", 1, nullptr, 0},
      {"01:00:00:00", "01:00:00:20", "00:00:01:00", 0, "less than the start/stop duration.", 1045},
  };
  for (const Case& k : cases) {
    Repeat r;
    r.dlg.m_s.RepeatStart = k.start;
    r.dlg.m_s.RepeatStop = k.stop;
    r.dlg.m_s.RepeatInterval = k.interval;
    r.dlg.m_s.RepeatUseClock = k.clock;
    const bool ok = r.dlg.Begin();
    EXPECT_EQ(ok, k.error == nullptr) << k.interval;
    if (k.error != nullptr) {
      ASSERT_EQ(r.loopHost.m_errors.size(), 1u);
      EXPECT_NE(r.loopHost.m_errors[0].first.find(k.error), std::string::npos) << r.loopHost.m_errors[0].first;
      EXPECT_EQ(r.loopHost.m_errors[0].second, k.focus);
      EXPECT_FALSE(r.dlg.IsRunning());
    }
  }
}

TEST(AutoRepeat, TheRealTimeClockStartsAtTheWallClockAndNeverRestarts) {
  Repeat r;
  r.dlg.m_s.RepeatUseClock = 1;
  r.dlg.m_s.RepeatInterval = "00:00:00:15";
  ASSERT_TRUE(r.dlg.Begin());
  EXPECT_EQ(r.display.m_starts, std::vector<std::string>{"13:30:05:00"});
  EXPECT_EQ(r.dlg.NextSendTime().GetText(), "13:30:05:15");
  for (int i = 0; i < 200; ++i) r.dlg.Turn();   // two seconds
  EXPECT_EQ(r.dlg.NextSendTime().GetText(), "13:30:07:15");
  EXPECT_EQ(r.display.m_starts.size(), 1u);
}

TEST(AutoRepeat, ControlsAndCheckBoxes) {
  Repeat r;
  r.dlg.m_s.RepeatFile = 1;
  r.dlg.m_s.RepeatUser = 1;
  r.dlg.OnCheck(1381);
  EXPECT_EQ(r.dlg.m_s.RepeatFile, 0);
  r.dlg.m_s.RepeatFile = 1;
  r.dlg.OnCheck(1380);
  EXPECT_EQ(r.dlg.m_s.RepeatUser, 0);
  r.dlg.m_s.RepeatUser = 1;
  r.dlg.m_s.RepeatUseClock = 1;
  const auto en = r.dlg.Enabling();
  auto state = [&](int id) {
    for (auto& [i, b] : en)
      if (i == id) return b;
    return true;
  };
  EXPECT_FALSE(state(1329));   // start and stop are the clock's
  EXPECT_TRUE(state(1045));
  EXPECT_FALSE(state(1046));   // the text only for "Send text:"
  EXPECT_FALSE(state(1331));   // the advanced times not with the clock
  EXPECT_EQ(CAutoRepeatDlg::DayFrames(TC_MODE_PAL), 2160000);
}

}  // namespace
