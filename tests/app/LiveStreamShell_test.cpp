// The live distributor in the running editor (offscreen): the three target commands and their menu checks,
// the frame's stream timer 30 that the distributor arms and kills, the tick it forwards, and a failed post's
// WM_COMM_REPORT reaching the frame, which stops the target and shows its message.
#include <gtest/gtest.h>

#include "app/CMainFrameMessages.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "live/CBwkStream.h"
#include "platform/Clock.h"
#include "tests/app/LiveShellSupport.h"
#include "tests/tools/LoopbackHttpServer.h"
#include "ui/core/CommandIds.h"

using httptest::LoopbackHttpServer;
using httptest::ScriptedReply;
using liveshell::Boxes;
using liveshell::FreshUser;

namespace {

struct RunningShell : liveshell::RunningShell {
  CBwkStream& Stream() { return *app.m_pBwkStream; }
  bool TimerArmed() const { return CUiLoop::Get().Timers().IsArmed(app.GetMainFrame(), IDT_STREAM_TICK); }
};

// RCL, "HI", EOC on CC1.
const std::vector<uint8_t> kHiCaption = {0x14, 0x20, 'H', 'I', 0x14, 0x2F};

}  // namespace

TEST(LiveStreamShell, TargetCommandsToggleTheirTargetAndTheStreamTimer) {
  FreshUser user("toggle");
  Boxes boxes;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  LoopbackHttpServer server;
  ASSERT_TRUE(server.Ok());
  server.SetDefault(ScriptedReply::Body("accepted"));   // good for all three targets
  CConfiguration& cfg = *s.app.m_pConfiguration;
  cfg.m_UvaultUrl = server.BaseUrl() + "/uvault";
  cfg.m_UvaultId = "station";
  cfg.m_UvaultPassword = "pw";
  cfg.m_YouTubeUrl = server.BaseUrl() + "/yt?cid=1";
  cfg.m_YouTubeTimeOffset = -45;
  s.app.m_pCaptionControl->m_strMessageEntryLiveUrl = server.BaseUrl() + "/lts";
  s.app.m_pCaptionControl->m_nMessageEntryMeetingId = 12;

  for (int id : {ID_UVAULT_CONNECTION, ID_LIVE_TEXT_STREAM, ID_YOUTUBE_LIVE_CONNECTION})
    EXPECT_FALSE(s.Checked(id)) << id;
  EXPECT_FALSE(s.TimerArmed());
  // Uvault on: settings copied, target running, menu checked, timer 30 at 500 ms.
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_UVAULT_CONNECTION));
  EXPECT_TRUE(s.Stream().IsTargetActive(kStreamUvault));
  EXPECT_EQ(s.Stream().GetTargetSettings().strUvaultUrl, server.BaseUrl() + "/uvault");
  EXPECT_TRUE(s.Checked(ID_UVAULT_CONNECTION));
  EXPECT_FALSE(s.Checked(ID_LIVE_TEXT_STREAM));
  EXPECT_TRUE(s.TimerArmed());
  EXPECT_EQ(CUiLoop::Get().Timers().GetPeriod(&s.Frame(), IDT_STREAM_TICK), 500u);
  // LiveTextStream takes the facade's values; YouTube Live its own, the offset kept within 30 s.
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_LIVE_TEXT_STREAM));
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_YOUTUBE_LIVE_CONNECTION));
  EXPECT_TRUE(s.Checked(ID_LIVE_TEXT_STREAM));
  EXPECT_TRUE(s.Checked(ID_YOUTUBE_LIVE_CONNECTION));
  const StreamTargetSettings set = s.Stream().GetTargetSettings();
  EXPECT_EQ(set.strLiveTextStreamUrl, server.BaseUrl() + "/lts");
  EXPECT_EQ(set.nMeetingId, 12);
  EXPECT_EQ(set.strYouTubeUrl, server.BaseUrl() + "/yt?cid=1");
  EXPECT_EQ(set.nYouTubeTimeOffset, -30);
  // The caption output's bytes reach the targets that run.
  s.Stream().AddOutputBytes(kHiCaption.data(), static_cast<int>(kHiCaption.size()), 1);
  ASSERT_TRUE(s.Stream().WaitForPosts(5000));
  bool uvault = false, lts = false;
  for (const auto& r : server.Requests()) {
    uvault = uvault || r.strTarget.rfind("/uvault", 0) == 0;
    lts = lts || r.strTarget.rfind("/lts/postmsg.php", 0) == 0;
  }
  EXPECT_TRUE(uvault);
  EXPECT_TRUE(lts);
  EXPECT_TRUE(s.Stream().AnyTargetActive());
  ASSERT_TRUE(s.PumpUntil([] { return CUiLoop::Get().Messages().PendingCount() == 0; }));
  EXPECT_TRUE(boxes.shown.empty());
  // Each command again stops its target; the timer goes with the last one.
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_UVAULT_CONNECTION));
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_YOUTUBE_LIVE_CONNECTION));
  EXPECT_FALSE(s.Checked(ID_UVAULT_CONNECTION));
  EXPECT_TRUE(s.TimerArmed());
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_LIVE_TEXT_STREAM));
  EXPECT_FALSE(s.Stream().AnyTargetActive());
  EXPECT_FALSE(s.TimerArmed());
  EXPECT_TRUE(boxes.shown.empty());
}

TEST(LiveStreamShell, TheFramesTimerDrivesTheCaptionTimeOut) {
  FreshUser user("tick");
  Boxes boxes;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  LoopbackHttpServer server;
  ASSERT_TRUE(server.Ok());
  server.SetDefault(ScriptedReply::Body("<result>ok</result>"));
  CManualClock clock(100000);
  s.Stream().SetClock(&clock);
  s.app.m_pConfiguration->m_UvaultUrl = server.BaseUrl() + "/uvault";
  s.app.m_pConfiguration->m_UvaultTimeOut = 3;
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_UVAULT_CONNECTION));
  // A roll-up line that never sees its CR: only the time-out ends it.
  const std::vector<uint8_t> open = {0x14, 0x25, 'O', 'K'};
  s.Stream().AddOutputBytes(open.data(), static_cast<int>(open.size()), 1);
  s.Frame().OnTimer(IDT_STREAM_TICK);
  ASSERT_TRUE(s.Stream().WaitForPosts(3000));
  EXPECT_EQ(server.RequestCount(), 0u);
  clock.Advance(3500);
  s.Frame().OnTimer(IDT_STREAM_TICK);
  ASSERT_TRUE(s.Stream().WaitForPosts(5000));
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_NE(server.Requests()[0].strBody.find("OK"), std::string::npos);
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_UVAULT_CONNECTION));
  s.Stream().SetClock(nullptr);
}

TEST(LiveStreamShell, AFailedPostReachesTheFrameWhichStopsTheTargetAndShowsWhy) {
  FreshUser user("fail");
  Boxes boxes;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  LoopbackHttpServer server;
  ASSERT_TRUE(server.Ok());
  server.SetDefault(ScriptedReply::Status(500, "down"));
  s.app.m_pConfiguration->m_UvaultUrl = server.BaseUrl() + "/uvault";
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_UVAULT_CONNECTION));
  ASSERT_TRUE(s.TimerArmed());
  s.Stream().AddOutputBytes(kHiCaption.data(), static_cast<int>(kHiCaption.size()), 1);
  ASSERT_TRUE(s.Stream().WaitForPosts(5000));
  // The worker posted WM_COMM_REPORT source 7; the frame stops the target (and its timer) and shows the
  // queued message once.
  ASSERT_TRUE(s.PumpUntil([&] { return !boxes.shown.empty(); }));
  EXPECT_FALSE(s.Stream().IsTargetActive(kStreamUvault));
  EXPECT_FALSE(s.TimerArmed());
  EXPECT_FALSE(s.Checked(ID_UVAULT_CONNECTION));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown[0].find("Uvault"), std::string::npos) << boxes.shown[0];
  EXPECT_NE(s.Frame().GetMessages()->EventListText().find("No Errors"), std::string::npos);
  // The command starts it again.
  server.SetDefault(ScriptedReply::Body("<result>ok</result>"));
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_UVAULT_CONNECTION));
  EXPECT_TRUE(s.Stream().IsTargetActive(kStreamUvault));
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_UVAULT_CONNECTION));
}

TEST(LiveStreamShell, TheDistributorOutlivesTheFrameWithoutCallingIt) {
  FreshUser user("teardown");
  Boxes boxes;
  CQuilloApp app;
  ASSERT_TRUE(app.InitInstance({}));
  LoopbackHttpServer server;
  ASSERT_TRUE(server.Ok());
  server.SetDefault(ScriptedReply::Status(500));
  app.m_pConfiguration->m_UvaultUrl = server.BaseUrl() + "/uvault";
  ASSERT_TRUE(app.GetMainFrame()->ExecuteCommand(ID_UVAULT_CONNECTION));
  app.GetMainFrame()->close();
  // The frame is gone at exit while the target still runs; a failing post after that reports to no one.
  app.m_pBwkStream->AddOutputBytes(kHiCaption.data(), static_cast<int>(kHiCaption.size()), 1);
  app.ExitInstance();
  EXPECT_EQ(app.m_pBwkStream, nullptr);
}
