// The main view's transport commands on a fake video control and the deck front end: seeks, the speed
// text, the "JKL" positions, frame advance, the foot pedal and the missing movie.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "app/CViewTransport.h"
#include "devices/CTimecodeReader.h"
#include "devices/CVtrControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "platform/TextEncoding.h"
#include "tests/devices/FakeVideoCtrl.h"
#include "tests/devices/TcTestHost.h"
#include "ui/core/CommandIds.h"

using namespace devicetest;

namespace {

// The reader and the transport under test share one fake video control, so a command sent to t can
// be judged by the fake's position, index and calls. gtest builds a new fixture for each test, so
// no member state carries over.
class Transport : public ::testing::Test {
protected:
  void SetUp() override {
    m_strMovie = std::string(QUILLO_BINARY_DIR) + "/test-tmp-transport-movie.mp4";
    // The file has to exist, since a missing one is reported instead of opened. The temporary
    // stream closes at the end of the statement, which writes the text out.
    std::ofstream(m_strMovie) << "movie";
    host.pDoc = &doc;
    reader.SetHost(&host);
    reader.SetVideo(&video);
    deck.SetHost(&host);
    deck.SetReader(&reader);
    CViewTransport::Links l;
    l.pVideo = &video;
    l.pDeck = &deck;
    l.pReader = &reader;
    l.pConfig = &host.config;
    l.pReporter = &host.reporter;
    l.document = [this] { return &doc; };
    t.SetLinks(l);
  }
  // Sets one timecode mode in the document, the reader's device and the configuration, so the
  // three agree. The movie's rate is set apart from it and may differ.
  void UseMovie(int tcMode, int rateIndex) {
    doc.SetTimeCodeMode(tcMode, false, false);
    doc.m_video.m_nVideoFrameRate = static_cast<int16_t>(rateIndex);
    doc.m_video.m_bMovieIsTimeSource = true;
    doc.m_video.m_strMoviePath = std::u16string(m_strMovie.begin(), m_strMovie.end());
    TcDeviceInfo d;
    TcGetDeviceInfo(kTcVideoPlayback, &d);
    // The mode replaces the low three bits and the other options stay, so tcMode must lie in 0 to
    // 7.
    d.options = (d.options & ~7u) | static_cast<uint32_t>(tcMode);
    reader.SetDeviceInfo(&d);
    host.config.m_DatabaseTimeCodeMode = tcMode;
  }
  std::string m_strMovie;
  TcTestHost host;
  CQuilloDoc doc;
  FakeVideoCtrl video;
  CTimecodeReader reader;
  CVtrControl deck;
  // Declared last, so it is destroyed first, while the objects its links point to still exist.
  CViewTransport t;
};

// One second is 25 frames in the PAL document and the 50 fps movie has two for each: 25 * 2 = 50.
// The seek itself opens the movie.
TEST_F(Transport, PalDocumentWithA50FpsMovieSeeksToTwiceTheFrames) {
  UseMovie(2, 5);
  t.SeekToTimeCode("00:00:01:00", false);
  ASSERT_TRUE(video.open);
  EXPECT_EQ(video.position, 50);
}

TEST_F(Transport, RememberedSeeksRunOnce) {
  UseMovie(0, 0);
  t.SeekToTimeCode("00:00:02:00", true);
  // Moving the fake back by hand shows whether the next seek runs: skipped, it stays at 0; run, it
  // lands on 2 * 30 = 60.
  video.position = 0;
  reader.ReadDeviceTimecode(nullptr);   // the reader (opened with the movie) is back at 0
  t.SeekToTimeCode("00:00:02:00", true);
  EXPECT_EQ(video.position, 0);
  t.SeekToTimeCode("00:00:02:00", false);
  EXPECT_EQ(video.position, 60);
}

TEST_F(Transport, SpeedTextFollowsTheState) {
  UseMovie(0, 0);
  video.index = 3;
  t.OnCommand(ID_VTR_SHUTTLE_FORWARD);
  EXPECT_EQ(t.m_speedText, "+1/2");
  video.index = 10;
  t.OnCommand(ID_VTR_SHUTTLE_REVERSE);
  EXPECT_EQ(t.m_speedText, "-8");
  t.OnCommand(ID_VTR_REWIND);
  // Rewinding keeps the last speed text and stores the state it interrupted as the previous one.
  EXPECT_EQ(t.m_speedText, "-8");
  EXPECT_EQ(t.m_previousTransportState, kTransportShuttleReverse);
  t.OnCommand(ID_VTR_STOP);
  EXPECT_EQ(t.m_speedText, "0");
}

TEST_F(Transport, JklPositions) {
  UseMovie(0, 0);
  // Position 11 is the centre and sets index 5. Elsewhere the index is the distance from the
  // centre less one: 5 gives 6 - 1 = 5, 22 gives 11 - 1 = 10.
  const int cases[][2] = {{0, 10}, {11, 5}, {22, 10}, {5, 5}, {17, 5}, {10, 0}, {12, 0}};
  for (const auto& [pos, index] : cases) {
    t.SetJklPosition(pos);
    EXPECT_EQ(video.index, index) << pos;
  }
  host.config.m_JklSpeedsTable = (1 << 17) | (1 << 19);
  // Upwards from 11 the nearest enabled bit is 17, ahead of 19; downwards none is set, hence -1.
  EXPECT_EQ(t.FindEnabledJklPosition(11, true), 17);
  EXPECT_EQ(t.FindEnabledJklPosition(11, false), -1);
  video.index = 3;
  video.forward = false;
  // Backwards at index 3 the mapping inverts to 11 - 1 - 3 = 7.
  EXPECT_EQ(t.GetJklPosition(), 7);
}

TEST_F(Transport, BothPedalsOnPalStepBackBeforePlaying) {
  UseMovie(2, 2);
  reader.OpenDevice(false, false);
  host.config.m_VpedalReleaseBackSeconds = 3;
  ASSERT_TRUE(t.SyncMovieWithDocument());
  video.position = 200;
  // Clearing the record after the sync leaves just the pedal's own calls. The 3 seconds at 25 fps
  // are 75 frames, so 200 becomes 125 before play starts.
  video.calls.clear();
  t.OnPedal(true, true, true);
  EXPECT_EQ(video.position, 125);
  EXPECT_EQ(video.calls, (std::vector<std::string>{"step-75", "play"}));
  t.OnPedal(false, false, false);
  EXPECT_EQ(t.m_transportState, kTransportPaused);
  t.OnPedal(true, true, false);
  EXPECT_EQ(t.m_transportState, kTransportRewinding);
}

TEST_F(Transport, AMissingMovieIsReportedOncePerPath) {
  UseMovie(0, 0);
  doc.m_video.m_strMoviePath = u"/nonexistent/movie.mp4";
  EXPECT_FALSE(t.SyncMovieWithDocument());
  EXPECT_FALSE(t.SyncMovieWithDocument());
  ASSERT_EQ(host.reporter.Messages().size(), 1u);
  EXPECT_NE(host.reporter.Messages()[0].find("Video file not found on disk"), std::string::npos);
}

// U+1F600 is four bytes in UTF-8 but a surrogate pair in UTF-16, so converting each unit alone
// would give another file name.
TEST_F(Transport, AMovieNamedBeyondTheBasicPlaneIsFound) {
  const std::string strMovie = std::string(QUILLO_BINARY_DIR) + "/test-tmp-transport-\xF0\x9F\x98\x80.mp4";
  std::ofstream(strMovie) << "movie";
  UseMovie(0, 0);
  doc.m_video.m_strMoviePath = AsciiToUtf16(QUILLO_BINARY_DIR) + u"/test-tmp-transport-\U0001F600.mp4";
  EXPECT_TRUE(t.SyncMovieWithDocument());
  EXPECT_TRUE(video.open);
  EXPECT_TRUE(host.reporter.Messages().empty());
  std::remove(strMovie.c_str());
}

TEST_F(Transport, DeckFrameAdvanceWithoutARunningReaderWarns) {
  TcGetDeviceInfo(kTcPanasonicAg2580, &deck.m_device);
  host.config.m_FrameAdvanceStepSize = 10;
  t.OnCommand(ID_VTR_FRAME_ADVANCE_FORWARD);
  ASSERT_EQ(host.reporter.Messages().size(), 1u);
  EXPECT_EQ(host.reporter.Messages()[0].rfind("Error - Cannot frame advance/reverse.", 0), 0u);
}

TEST_F(Transport, VideoPlaybackDeckKeepsTheViewsState) {
  t.OnCommand(ID_VTR_PLAY);
  EXPECT_EQ(t.m_transportState, kTransportPlaying);
  t.OnCommand(ID_PLAY_PAUSE);
  EXPECT_EQ(t.m_transportState, kTransportPaused);
  EXPECT_TRUE(t.Eject());
  // The state changes and the eject succeed without a call reaching the video control.
  EXPECT_TRUE(video.calls.empty());
}

}  // namespace
