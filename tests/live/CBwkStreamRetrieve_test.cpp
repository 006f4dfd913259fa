// The Retrieve Caption window's view of the live distributor: the pairs it hands over reach the web
// targets, the log file is offered while Uvault or YouTube Live runs, and each caption cut while it
// retrieves comes back to the window as WM_RETRIEVE_PROGRESS with lParam 100, whose monitor then shows the
// caption's text.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "codec/ICaptionRowSink.h"
#include "devices/CCaptionControl.h"
#include "devices/CRetrieveCapture.h"
#include "live/CBwkStreamRetrieve.h"
#include "platform/Reporter.h"
#include "tests/live/LiveTestSupport.h"
#include "ui/core/CCmdTarget.h"

using livetest::StreamFixture;

namespace {

struct IdleReader : IRetrieveReader {
  bool IsOpen() const override { return false; }
  bool OpenDevice() override { return false; }
  void CloseDevice() override {}
  bool ReadDeviceTimecode(CTimecode*) override { return false; }
  void SetCaptureEnabled(bool) override {}
  bool PopCaptureByte(uint8_t*) override { return false; }
  void FlushCapture() override {}
};

// The decoder's shapes: control codes as pairs, printable characters one by one.
void HandOverHi(IRetrieveDistributor& d) {
  d.AddRetrievedPair(0x14, 0x20, 0);
  d.AddRetrievedPair('H', 0, 0);
  d.AddRetrievedPair('I', 0, 0);
  d.AddRetrievedPair(0x14, 0x2F, 0);
}

}  // namespace

TEST(BwkStreamRetrieve, AnswersForTheTargetsAndAnnouncesCaptionsOnlyWhileRetrieving) {
  StreamFixture f;
  int announced = 0;
  CBwkStreamRetrieveAdapter dist(f.stream, [&] { ++announced; });
  EXPECT_FALSE(dist.AnyTargetActive());
  EXPECT_FALSE(dist.LogTargetActive());
  EXPECT_FALSE(dist.OpenLog(true));   // no target: no log
  f.Start(kStreamLiveTextStream, false);
  EXPECT_TRUE(dist.AnyTargetActive());
  EXPECT_FALSE(dist.LogTargetActive());   // the log file is Uvault's and YouTube Live's
  f.Start(kStreamUvault, false);
  EXPECT_TRUE(dist.LogTargetActive());
  EXPECT_EQ(dist.LogFileName(), f.logPath);
  ASSERT_TRUE(dist.OpenLog(true));
  // Not retrieving: the caption goes out but nobody is told.
  HandOverHi(dist);
  EXPECT_EQ(announced, 0);
  dist.SetRetrieving(true);
  HandOverHi(dist);
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(dist.GetLastCaptionText(), "HI");
  EXPECT_EQ(f.UvaultTexts(), (std::vector<std::string>{"HI", "HI"}));
  EXPECT_NE(f.Log().find("Caption Text = HI"), std::string::npos);
  dist.SetRetrieving(false);
  HandOverHi(dist);
  EXPECT_EQ(announced, 1);
  EXPECT_TRUE(dist.OpenLog(false));
  f.stream.StopTarget(kStreamUvault);
  f.stream.StopTarget(kStreamLiveTextStream);
}

TEST(BwkStreamRetrieve, TheWindowsMonitorShowsTheCutCaption) {
  StreamFixture f;
  f.Start(kStreamUvault, false);
  CSilentReporter rep;
  CCaptionControl cc;
  cc.SetReporter(&rep);
  IdleReader reader;
  CCapDecoder decoder;
  CRetrieveCapLogic* pLogic = nullptr;
  CBwkStreamRetrieveAdapter dist(f.stream, [&pLogic] {
    if (pLogic != nullptr) pLogic->OnRowWritten(0, 100);
  });
  CRetrieveCapLogic logic(cc, reader, decoder, &dist);
  pLogic = &logic;
  // The window: its message map records the progress messages and hands them to the rules.
  CMessageQueue queue;
  CCmdTarget window;
  std::vector<std::pair<intptr_t, intptr_t>> progress;
  window.OnMessage(WM_RETRIEVE_PROGRESS, [&](intptr_t w, intptr_t l) -> intptr_t {
    progress.emplace_back(w, l);
    logic.OnProgress(static_cast<int>(w), static_cast<int>(l));
    return 0;
  });
  const CMessageQueue::HWND hWnd = queue.Register(&window);
  CCaptionRowCollector rows;
  logic.BeginRun(&rows, 1, &queue, hWnd);
  logic.SetNoDocumentUpdate(true);
  EXPECT_TRUE(logic.GetEnables().distributor);
  // A two-row pop-on caption: its text, the rows joined by a blank, reaches the monitor.
  dist.AddRetrievedPair(0x14, 0x20, 0);
  dist.AddRetrievedPair(0x14, 0x50, 0);   // row 14
  for (char c : std::string("AB")) dist.AddRetrievedPair(static_cast<uint8_t>(c), 0, 0);
  dist.AddRetrievedPair(0x14, 0x70, 0);   // row 15: the text so far ends with CR LF
  for (char c : std::string("CD")) dist.AddRetrievedPair(static_cast<uint8_t>(c), 0, 0);
  dist.AddRetrievedPair(0x14, 0x2F, 0);
  queue.DispatchPending();
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0], (std::pair<intptr_t, intptr_t>{0, 100}));
  std::string last;
  f.stream.GetLastCaptionText(last);
  EXPECT_FALSE(last.empty());
  EXPECT_EQ(last, "AB\r\nCD");
  EXPECT_EQ(logic.m_strMonitor, "AB CD");
  logic.EndRun();
  // After the run the distributor announces nothing more.
  HandOverHi(dist);
  queue.DispatchPending();
  EXPECT_EQ(progress.size(), 1u);
  f.stream.StopTarget(kStreamUvault);
}

TEST(BwkStreamRetrieve, TheEndOfARunWaitsForANoticeBeingGiven) {
  // The window's notice may run on the output thread while the window's run ends on the UI thread: once
  // the run has ended, the notice is over and no other comes.
  StreamFixture f;
  f.Start(kStreamUvault, false);
  std::atomic<bool> inside{false}, finished{false};
  std::atomic<int> calls{0};
  CBwkStreamRetrieveAdapter dist(f.stream, [&] {
    ++calls;
    inside = true;
    SleepMilliseconds(200);
    finished = true;
  });
  dist.SetRetrieving(true);
  std::thread output([&] { HandOverHi(dist); });
  for (int i = 0; i < 2000 && !inside; ++i) SleepMilliseconds(1);
  ASSERT_TRUE(inside);
  dist.SetRetrieving(false);
  EXPECT_TRUE(finished);
  output.join();
  HandOverHi(dist);
  EXPECT_EQ(calls, 1);
  f.stream.StopTarget(kStreamUvault);
}
