// AutoSync and live captioning in the running editor (offscreen): the status blink of the view (timer
// 4369) and the frame's mode pane, AutoRepeat running the view's reader on the system timer and giving it
// back when AutoSync stops, and the document's movie playing with AutoSync.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/CCapFormView.h"
#include "devices/CCaptionControl.h"
#include "devices/CTimecodeReader.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "tests/app/LiveShellSupport.h"
#include "ui/core/CommandIds.h"
#include "ui/qt/CStatusPanes.h"
#include "video/CVideoCtrl.h"

using liveshell::Boxes;
using liveshell::FreshUser;
using liveshell::RunningShell;

namespace {

constexpr int kModePane = ID_INDICATOR_OPERATING_MODE;

struct Shell : RunningShell {
  CCapFormView& View() { return *Frame().GetActiveView(); }
  bool BlinkArmed() { return CUiLoop::Get().Timers().IsArmed(&View(), IDT_STATUS_BLINK); }
  // The settings of an AutoSync run on the virtual encoder, and a document of nRows rows two seconds apart
  // from 00:00:00:00.
  CQuilloDoc& Prepare(bool bMovie, bool bRepeat, int nRows) {
    CConfiguration& cfg = *app.m_pConfiguration;
    cfg.m_BlinkAutoSyncStatus = 1;
    cfg.m_EnaAutosyncPlayback = bMovie ? 1 : 0;
    cfg.m_CapAutoSyncErrorCheck = 0;
    cfg.m_RepeatFile = bRepeat ? 1 : 0;
    app.m_pCaptionControl->SelectDevice(kCapDevVirtualEncoder);
    CQuilloDoc& doc = *app.GetDocument();
    doc.RemoveRows(1, doc.GetRowCount());
    for (int r = 1; r <= nRows; ++r) {
      doc.AppendEmptyRow();
      doc.SetRowText(r, "{\\rtf1 Row " + std::to_string(r) + "}");
      doc.SetStartTime(r, CTimecode((r - 1) * 60, doc.GetTimeCodeMode()));
    }
    return doc;
  }
  const CStatusPanes::Pane& ModePane() {
    Frame().IdleUpdate();
    return Frame().Panes()->GetPane(Frame().Panes()->CommandToIndex(kModePane));
  }
};

}  // namespace

TEST(PlayoutShell, LiveCaptioningBlinksTheModePaneWhileTheSettingIsOn) {
  FreshUser user("live-blink");
  Boxes boxes;
  Shell s;
  ASSERT_TRUE(s.ok);
  CConfiguration& cfg = *s.app.m_pConfiguration;
  s.app.m_pCaptionControl->SelectDevice(kCapDevVirtualEncoder);
  cfg.m_BlinkAutoSyncStatus = 1;
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_LIVE_CAPTION_ON_OFF));
  ASSERT_TRUE(s.View().IsLive());
  EXPECT_TRUE(s.View().IsStatusBlinking());
  EXPECT_TRUE(s.BlinkArmed());
  EXPECT_EQ(CUiLoop::Get().Timers().GetPeriod(&s.View(), IDT_STATUS_BLINK), 700u);
  EXPECT_EQ(s.Frame().m_bLiveBlinkOn, 1);   // shown at once
  EXPECT_EQ(s.ModePane().strText, " Live ");
  EXPECT_EQ(s.ModePane().crText, 0xFFFFFFu);
  // The device link is down: blue, whatever the phase.
  EXPECT_EQ(s.ModePane().crBack, 0xC00000u);
  s.View().OnTimer(IDT_STATUS_BLINK);
  EXPECT_EQ(s.Frame().m_bLiveBlinkOn, 0);
  s.View().OnTimer(IDT_STATUS_BLINK);
  EXPECT_EQ(s.Frame().m_bLiveBlinkOn, 1);
  EXPECT_EQ(s.Frame().m_bStatusBlinkOn, 0);   // the AutoSync phase is not touched
  // Live captioning off: the blink stops.
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_LIVE_CAPTION_ON_OFF));
  EXPECT_FALSE(s.View().IsLive());
  EXPECT_FALSE(s.View().IsStatusBlinking());
  EXPECT_FALSE(s.BlinkArmed());
  EXPECT_EQ(s.Frame().m_bLiveBlinkOn, 0);
  EXPECT_EQ(s.ModePane().strText, " Edit ");
  // With the setting off nothing blinks.
  cfg.m_BlinkAutoSyncStatus = 0;
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_LIVE_CAPTION_ON_OFF));
  EXPECT_FALSE(s.BlinkArmed());
  EXPECT_EQ(s.ModePane().crBack, 0xC00000u);
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_LIVE_CAPTION_ON_OFF));
}

TEST(PlayoutShell, AutoRepeatRunsTheReaderOnTheSystemTimerAndTheBlinkFollowsAutoSync) {
  FreshUser user("repeat");
  Boxes boxes;
  Shell s;
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = s.Prepare(false, true, 3);
  s.app.m_pConfiguration->m_RepeatPreStart = "00:00:04:00";
  // The view's reader reads a movie before AutoSync; it is closed.
  CTimecodeReader& reader = *s.View().GetTimecodeReader();
  TcDeviceInfo movie;
  TcGetDeviceInfo(kTcVideoPlayback, &movie);
  reader.SetDeviceInfo(&movie);
  ASSERT_FALSE(reader.IsOpen());
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_CAPTION_AUTOSYNC));
  ASSERT_TRUE(doc.m_bAutoSyncRunning) << (boxes.shown.empty() ? "" : boxes.shown[0]);
  EXPECT_TRUE(doc.m_bAutoRepeatRunning);
  // The system timer counts from the first row less the pre-start, kept at zero.
  EXPECT_EQ(reader.GetType(), kTcSystemTimer);
  EXPECT_TRUE(reader.IsOpen());
  CTimecode now;
  ASSERT_TRUE(reader.ReadTimecode(&now));
  EXPECT_LT(now.GetFrames(), 60);
  EXPECT_TRUE(s.View().IsStatusBlinking());
  EXPECT_EQ(s.ModePane().strText, " AutoSync ");
  EXPECT_EQ(s.ModePane().crBack, 0x008000u);
  s.View().OnTimer(IDT_STATUS_BLINK);
  EXPECT_EQ(s.ModePane().crBack, 0xC0C0C0u);
  // Stop: the reader has its own record again and is closed as it was; the blink ends.
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_CAPTION_AUTOSYNC));
  EXPECT_FALSE(doc.m_bAutoSyncRunning);
  EXPECT_FALSE(doc.m_bAutoRepeatRunning);
  EXPECT_EQ(reader.GetType(), kTcVideoPlayback);
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_FALSE(s.View().IsStatusBlinking());
  EXPECT_FALSE(s.BlinkArmed());
  EXPECT_EQ(s.Frame().m_bStatusBlinkOn, 0);
}

TEST(PlayoutShell, AutoSyncPlaysTheDocumentsMovieAndStopsIt) {
  const std::filesystem::path movie =
      std::filesystem::path(QUILLO_CORPUS_DIR) / "caption-inspector" / "BigBuckBunny_160x90-24fps.mov";
  if (!std::filesystem::is_regular_file(movie)) GTEST_SKIP() << "corpus missing";
  FreshUser user("movie");
  Boxes boxes;
  Shell s;
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = s.Prepare(true, false, 1);
  CVideoCtrl& video = *s.app.m_pVideoCtrl;
  // A movie that is not on the disk: AutoSync does not start and says why.
  doc.m_video.m_bMovieIsTimeSource = true;
  doc.m_video.m_strMoviePath = u"/nonexistent/movie.mov";
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_CAPTION_AUTOSYNC));
  EXPECT_FALSE(doc.m_bAutoSyncRunning);
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_NE(boxes.shown.back().find("Video file not found"), std::string::npos) << boxes.shown.back();
  // The document's movie opens and plays with AutoSync, and stops with it.
  const std::string path = movie.string();
  doc.m_video.m_strMoviePath = std::u16string(path.begin(), path.end());
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_CAPTION_AUTOSYNC));
  ASSERT_TRUE(doc.m_bAutoSyncRunning);
  EXPECT_TRUE(video.IsFileOpen());
  EXPECT_TRUE(video.IsPlaying());
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_CAPTION_AUTOSYNC));
  EXPECT_FALSE(doc.m_bAutoSyncRunning);
  EXPECT_FALSE(video.IsPlaying());
}
