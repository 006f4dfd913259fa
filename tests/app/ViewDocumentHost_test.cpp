// The document's host in the running editor (offscreen): what the document asks is answered by the view and
// the video control of a real movie: the movie's last time code, the frame rate and the settings' mode on a
// time-code mode change, the HD refusal of the caption device, the grid's selection, the edit stored before a
// save, the reader's option of file time codes, and the transcription video loop over the current row with
// its automatic pause.
#include <gtest/gtest.h>

#include "app/CCapFormView.h"
#include "app/CViewTranscriptTyping.h"
#include "app/CViewTransport.h"
#include "devices/CCaptionControl.h"
#include "devices/CTimecodeReader.h"
#include "document/CConfiguration.h"
#include "grid/CFormGrid.h"
#include "grid/GridColumns.h"
#include "tests/app/BatchTestUtil.h"
#include "tests/app/LiveShellSupport.h"
#include "tests/video/MediaFixtures.h"
#include "ui/core/CommandIds.h"
#include "video/CVideoCtrl.h"

namespace {

using liveshell::Boxes;
using liveshell::FreshUser;
using liveshell::RunningShell;

struct HostShell {
  FreshUser user;
  Boxes boxes;
  RunningShell shell;
  explicit HostShell(const std::string& name) : user(name) {}
  CQuilloDoc& Doc() { return shell.Doc(); }
  CCapFormView& View() { return shell.View(); }
  CConfiguration& Cfg() { return *shell.app.m_pConfiguration; }
  CVideoCtrl& Video() { return *shell.app.m_pVideoCtrl; }
  // The document's movie (29.97 frames a second) as the time source, opened in the video control.
  bool OpenMovie(const std::string& movie) {
    Doc().m_video.m_bMovieIsTimeSource = true;
    Doc().m_video.m_strMoviePath = std::u16string(movie.begin(), movie.end());
    return View().GetTransport()->SyncMovieWithDocument() && Video().IsFileOpen();
  }
};

TEST(ViewDocumentHost, TheViewIsTheDocumentsHost) {
  HostShell s("host-installed");
  ASSERT_TRUE(s.shell.ok);
  CQuilloDoc& doc = s.Doc();
  ASSERT_NE(nullptr, doc.GetHost());
  // The time-code mode goes to the settings and the document's frame rate to the video control.
  doc.m_video.m_nVideoFrameRate = 2;
  ASSERT_TRUE(doc.SetTimeCodeMode(2));
  EXPECT_EQ(2, s.Cfg().m_DatabaseTimeCodeMode);
  EXPECT_DOUBLE_EQ(0.025, s.Video().GetFrameRate());
  doc.m_video.m_nVideoFrameRate = 1;
  ASSERT_TRUE(doc.SetTimeCodeMode(0));
  EXPECT_EQ(0, s.Cfg().m_DatabaseTimeCodeMode);
  EXPECT_DOUBLE_EQ(0.02997, s.Video().GetFrameRate());
  // HD video modes: refused with the error box for a file device other than 40, 41 and 46.
  CCaptionControl& cc = *s.shell.app.m_pCaptionControl;
  const int device = cc.GetDeviceIndex();
  const int mode = doc.GetVideoMode();
  cc.SelectDevice(15);
  doc.SetVideoMode(4);
  EXPECT_EQ(mode, doc.GetVideoMode());
  ASSERT_FALSE(s.boxes.shown.empty());
  EXPECT_EQ("The selected device does not support HD video modes.", s.boxes.shown.back());
  cc.SelectDevice(46);
  doc.SetVideoMode(4);
  EXPECT_EQ(4, doc.GetVideoMode());
  doc.SetVideoMode(mode);
  cc.SelectDevice(device);
  // The grid's selection: two or more rows.
  CFormGridCore& g = s.View().GetGrid()->Core();
  int first = 0, last = 0;
  g.SelectRows(3, 3);
  EXPECT_FALSE(doc.GetSelectedRowRange(first, last));
  g.SelectRows(3, 5);
  ASSERT_TRUE(doc.GetSelectedRowRange(first, last));
  EXPECT_EQ(3, first);
  EXPECT_EQ(5, last);
  g.ClearSelection();
  // Saving stores the cell being edited first.
  g.MoveCurrentCell(4, COL_START);
  ASSERT_TRUE(g.ActivateEditor());
  g.OnEditorChanged("00:00:07:00", 11, 11);
  CScratchDir dir;
  ASSERT_TRUE(doc.OnSaveDocument(dir / "saved.cap"));
  EXPECT_EQ("00:00:07:00", doc.GetRow(4)->GetStartTimeText());
  EXPECT_TRUE(g.GetEditor().bActive);
  // The option of file time codes is the view's reader's.
  CTimecodeReader& reader = *s.View().GetTimecodeReader();
  doc.SetUseFileTimeCode(true);
  EXPECT_TRUE(reader.m_useScanned);
  EXPECT_TRUE(doc.GetUseFileTimeCode());
  doc.SetUseFileTimeCode(false);
  EXPECT_FALSE(reader.m_useScanned);
}

TEST(ViewDocumentHost, VideoEndTimeCodeOfTheOpenMovie) {
  HostShell s("host-end-timecode");
  ASSERT_TRUE(s.shell.ok);
  const std::string movie = mediatest::Mpeg2LongGop();  // 180 frames at 29.97 frames a second
  if (movie.empty()) GTEST_SKIP() << "ffmpeg is missing";
  CQuilloDoc& doc = s.Doc();
  ASSERT_TRUE(doc.SetTimeCodeMode(0));
  std::string text = "x";
  doc.GetVideoEndTimeCode(text);
  EXPECT_EQ("", text);  // no movie: what the wizards take for "no video loaded"
  ASSERT_TRUE(s.OpenMovie(movie)) << (s.boxes.shown.empty() ? "" : s.boxes.shown.back());
  doc.GetVideoEndTimeCode(text);
  EXPECT_EQ("00:00:05:29", text);
  s.Video().CloseVideoFile();
  doc.GetVideoEndTimeCode(text);
  EXPECT_EQ("", text);
  doc.m_video = {};
}

TEST(ViewDocumentHost, TranscriptionVideoLoopsOverTheCurrentRow) {
  HostShell s("host-transcription-loop");
  ASSERT_TRUE(s.shell.ok);
  const std::string movie = mediatest::Mpeg2LongGop();
  if (movie.empty()) GTEST_SKIP() << "ffmpeg is missing";
  CQuilloDoc& doc = s.Doc();
  CConfiguration& cfg = s.Cfg();
  CVideoCtrl& video = s.Video();
  CViewTransport& t = *s.View().GetTransport();
  CFormGridCore& g = s.View().GetGrid()->Core();
  ASSERT_TRUE(doc.SetTimeCodeMode(0));
  ASSERT_TRUE(s.OpenMovie(movie));
  const int mode = s.View().GetTimecodeReader()->GetReaderTimeCodeMode();
  // Row 2 runs from 1 s to 2 s (the next row's start); 250 ms before and after it at 30 frames a second.
  doc.SetStartTimeText(2, CTimecode(30, mode).GetText());
  doc.SetStartTimeText(3, CTimecode(60, mode).GetText());
  g.MoveCurrentCell(2, COL_TEXT);
  s.View().SetTranscriptionEditMode(false);  // on
  ASSERT_TRUE(doc.m_bTranscriptionMode2);
  cfg.m_TranscriptionMode2VideoLoopStartOffset = 250;
  cfg.m_TranscriptionMode2VideoLoopEndOffset = 250;
  ASSERT_TRUE(t.OnCommand(ID_VTR_PLAY));
  ASSERT_EQ(kTransportPlaying, t.m_transportState);
  int32_t frame = -1;
  // Inside the loop the movie plays on; at its end it goes back to 22 (1 s less 8 frames) and plays.
  doc.FollowTranscriptionTime(CTimecode(67, mode));
  ASSERT_TRUE(video.GetPosition(&frame));
  EXPECT_LT(frame, 22);  // not moved before the loop's end
  doc.FollowTranscriptionTime(CTimecode(68, mode));
  ASSERT_TRUE(video.GetPosition(&frame));
  EXPECT_EQ(22, frame);
  EXPECT_EQ(kTransportPlaying, t.m_transportState);
  EXPECT_FALSE(video.IsPaused());
  // With auto play/pause the loop's end pauses the movie at the loop's start; resume plays it again.
  cfg.m_TranscriptionMode2VideoLoopAutoPlayPause = 1;
  doc.FollowTranscriptionTime(CTimecode(90, mode));
  ASSERT_TRUE(video.GetPosition(&frame));
  EXPECT_EQ(22, frame);
  EXPECT_EQ(kTransportPaused, t.m_transportState);
  EXPECT_TRUE(video.IsPaused());
  s.View().GetTranscriptTyping()->PauseResumeTranscriptionVideo(true);
  EXPECT_EQ(kTransportPlaying, t.m_transportState);
  EXPECT_FALSE(video.IsPaused());
  // Outside the edit mode the readings leave the movie alone.
  cfg.m_TranscriptionMode2 = 0;
  doc.FollowTranscriptionTime(CTimecode(120, mode));
  EXPECT_FALSE(video.IsPaused());
  cfg.m_TranscriptionMode2 = 1;
  doc.FollowTranscriptionTime(CTimecode(40, mode));  // inside the loop
  EXPECT_EQ(kTransportPlaying, t.m_transportState);
  video.CloseVideoFile();
  s.View().SetTranscriptionEditMode(false);  // off again
  EXPECT_FALSE(doc.m_bTranscriptionMode2);
  cfg.m_TranscriptionMode2VideoLoopAutoPlayPause = 0;
  doc.m_video = {};
}

}  // namespace
