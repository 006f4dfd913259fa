// The video control: units and their rounding, frame seeks and steps on real movies (against ffmpeg's
// frames), the transport and shuttle tables with the emulated shuttle, errors, and the simulated capture.
#include "video/CVideoCtrl.h"

#include "document/CTimecode.h"
#include "platform/Reporter.h"
#include "tests/video/MediaFixtures.h"
#include "video/MovieTime.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the window that owns the control. Nothing fires here by itself: SetTimer only
// notes the request, and a test plays the timer by calling OnTimer. running holds the id started
// last, with 0 for none, so it follows one timer at a time; KillTimer clears it only for the same
// id, so killing some other timer does not hide one that still runs.
class FakeHost : public IVideoCtrlHost {
public:
  void SetTimer(int id, int ms) override { timers.push_back({id, ms}); running = id; }
  void KillTimer(int id) override { if (running == id) running = 0; }
  void ShowSurface(bool b) override { shown = b; }
  void RepaintSurface() override { ++repaints; }
  std::vector<std::pair<int, int>> timers;
  int running = 0;
  bool shown = false;
  int repaints = 0;
};

// The order of the members matters. The control is given pointers to the reporter and the clock,
// so both must be constructed before it, and they are destroyed after it; the host stands above it
// for the same reason. The clock starts at 5000 and moves only when a test calls Advance.
struct Ctrl {
  CSilentReporter reporter;
  CFixedClock clock{5000};
  FakeHost host;
  CVideoCtrl video{&reporter, &clock};
  Ctrl() { video.SetHost(&host); }
  bool Open(const std::string& movie, bool qt = false, bool mmf = true) { return video.OpenVideoFile(movie, qt, mmf); }
  // The helpers return a value, so they cannot use the ASSERT macros, which need a void function.
  // They start from -1 instead: when the call fails and writes nothing, the test's own comparison
  // fails as well.
  int32_t Frame() {
    int32_t f = -1;
    EXPECT_TRUE(video.GetPosition(&f));
    return f;
  }
  int64_t Hns() {
    int64_t h = -1;
    EXPECT_TRUE(video.GetPositionHns(&h, false));
    return h;
  }
  // Reads the index of the picture the player has decoded, while Frame() works from the control's
  // position. Tests check both, since a seek could move the position and still leave the wrong
  // picture up.
  int ShownFrame() {
    DecodedPicture pic;
    EXPECT_TRUE(video.GetPlayer()->GetPicture(&pic));
    return static_cast<int>(pic.nFrameIndex);
  }
};

TEST(VideoCtrl, UnitsAndRounding) {
  const std::string movie = mediatest::H264TwoTones();
  if (movie.empty()) GTEST_SKIP();
  Ctrl c;
  ASSERT_TRUE(c.Open(movie));
  // Rates are held in frames per millisecond, so 29.97 frames a second is 0.02997.
  EXPECT_DOUBLE_EQ(c.video.GetFrameRate(), 0.02997);
  // 1 001 000 units: frame 2 (2.99... truncated), 100 ms (rounded).
  ASSERT_TRUE(c.video.SetPositionHns(1001000, true, true));
  // A unit is 100 ns, so 1 001 000 units are 100.1 ms, and 100.1 x 0.02997 = 2.999997. Rounding
  // would give frame 3 here; the position in frames must be cut off, not rounded.
  EXPECT_EQ(c.Frame(), 2);
  int32_t ms = -1;
  ASSERT_TRUE(c.video.GetPositionChecked(&ms, true));
  EXPECT_EQ(ms, 100);
  // SeekToFrame(0) targets 0.1 frame: 33 367 units.
  ASSERT_TRUE(c.video.SeekToFrame(0));
  // 0.1 / 0.02997 = 3.33667 ms, which rounds to 33 367 units. Aiming a little inside the frame
  // keeps the truncation above from falling back to the frame before.
  EXPECT_EQ(c.Hns(), 33367);
  // The frame already shown: nothing happens.
  ASSERT_TRUE(c.video.SetPositionHns(1001000, true, true));
  const int64_t before = c.Hns();
  ASSERT_TRUE(c.video.SeekToFrame(2));
  // The position stood close to the end of frame 2, so a seek that was really carried out would
  // have moved it towards the frame's start and changed this value.
  EXPECT_EQ(c.Hns(), before);
  // Cached duration in frames: 6 s at 29.97 is 180 frames.
  int32_t frames = 0;
  ASSERT_TRUE(c.video.GetCachedDuration(&frames));
  // 180 frames of 1001/30 ms last 6006 ms, and 6006 x 0.02997 = 179.9998. A truncated count would
  // be 179, so the duration is rounded where the position is truncated.
  EXPECT_EQ(frames, 180);
  // Steps clamp at the cached duration and at 0.
  int64_t dur = 0;
  ASSERT_TRUE(c.video.GetDurationHns(&dur, true));
  ASSERT_TRUE(c.video.SeekToFrame(175));
  ASSERT_TRUE(c.video.StepFrames(true, 30));
  // 175 + 30 = 205 lies beyond the 180 frames, so the step ends on the exact duration and not on a
  // frame's start. Backwards, 3 - 10 would be -7 and ends at 0.
  EXPECT_EQ(c.Hns(), dur);
  ASSERT_TRUE(c.video.SeekToFrame(3));
  ASSERT_TRUE(c.video.StepFrames(false, 10));
  EXPECT_EQ(c.Hns(), 0);
  EXPECT_EQ(c.ShownFrame(), 0);
  // Closed: the cached duration is 0 and FALSE.
  c.video.CloseVideoFile();
  EXPECT_FALSE(c.video.GetCachedDuration(&frames));
  // The variable still held 180 from the call above, so the 0 proves that the failing call writes
  // its output too.
  EXPECT_EQ(frames, 0);
}

TEST(VideoCtrl, MovieTimeConversions) {
  // 1001 ticks of 1/600 s are 1.668333 s, and both results drop the remainder: 1668 ms and 16 683
  // 333 units. Backwards, 1 000 000 units are 0.1 s, or 60 ticks. The fixed-point rate has 16
  // fraction bits: 0.03333 x 65536 = 2184.3 becomes 2184, and -2 x 65536 = -131072 keeps its sign.
  EXPECT_EQ(MovieTimeToMs(1001, 600), 1668);
  EXPECT_EQ(MovieTimeToHns(1001, 600), 16683333);
  EXPECT_EQ(HnsToMovieTime(1000000, 600), 60);
  EXPECT_EQ(RateToFixed(0.03333), 2184);
  EXPECT_EQ(RateToFixed(-2.0), -131072);
  EXPECT_DOUBLE_EQ(CVideoCtrl::FrameRateOfIndex(2), 0.025);
  EXPECT_DOUBLE_EQ(CVideoCtrl::FrameRateOfIndex(9), 0.02997);
}

// Holds the function that makes the movie, not its path. The parameter list is evaluated while the
// tests are being registered, so a path there would have to be made before any test runs; this way
// it is made inside the test, which can also skip when the result is empty.
struct StepCase {
  const char* name;
  std::string (*make)();
};
class CtrlSeek : public ::testing::TestWithParam<StepCase> {};

// SeekToFrame(N) shows ffmpeg's frame N, and steps by 1, 10 and 30 both ways land on the frames counted.
TEST_P(CtrlSeek, SeeksAndStepsLandOnFfmpegsFrames) {
  const std::string movie = GetParam().make();
  if (movie.empty()) GTEST_SKIP();
  Ctrl c;
  ASSERT_TRUE(c.Open(movie, false, false));
  ASSERT_TRUE(c.video.SeekToFrame(40));
  EXPECT_EQ(c.Frame(), 40);
  EXPECT_EQ(c.ShownFrame(), 40);
  DecodedPicture pic;
  ASSERT_TRUE(c.video.GetPlayer()->GetPicture(&pic));
  std::string mine, theirs;
  ASSERT_TRUE(c.video.GetPlayer()->GetRawPicture(&mine));
  // ffmpeg is asked for the player's own pixel format, so the two buffers can be compared byte for
  // byte with no conversion between them. The comparison sits in EXPECT_TRUE because EXPECT_EQ
  // would print both raw pictures on a mismatch.
  ASSERT_TRUE(mediatest::FfmpegRawFrame(movie, 40, pic.strPixelFormat, &theirs));
  EXPECT_TRUE(mine == theirs);
  // The count runs on through the loop without a new seek: 41, 40, 50, 40, 70, 40. An error of one
  // frame in any step is therefore carried into the checks after it.
  int expected = 40;
  for (int step : {1, 10, 30}) {
    for (bool fwd : {true, false}) {
      ASSERT_TRUE(c.video.StepFrames(fwd, step));
      expected += fwd ? step : -step;
      EXPECT_EQ(c.Frame(), expected) << "step " << step << (fwd ? " forward" : " back");
      EXPECT_EQ(c.ShownFrame(), expected);
    }
  }
  // From 40 this lands on 70. The bytes are compared again because the loop checked only frame
  // numbers, and a step may reach its picture by another way than a seek.
  ASSERT_TRUE(c.video.StepFrames(true, 30));
  ASSERT_TRUE(c.video.GetPlayer()->GetPicture(&pic));
  ASSERT_TRUE(c.video.GetPlayer()->GetRawPicture(&mine));
  ASSERT_TRUE(mediatest::FfmpegRawFrame(movie, c.ShownFrame(), pic.strPixelFormat, &theirs));
  EXPECT_TRUE(mine == theirs) << "frame " << c.ShownFrame();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CtrlSeek,
                         ::testing::Values(StepCase{"mpeg2", mediatest::Mpeg2LongGop},
                                           StepCase{"h264", mediatest::H264TwoTones}, StepCase{"dv", mediatest::Dv}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VideoCtrl, OpenFailuresAndEngines) {
  const std::string movie = mediatest::H264TwoTones();
  if (movie.empty()) GTEST_SKIP();
  Ctrl c;
  EXPECT_FALSE(c.video.OpenVideoFile(std::string("/nonexistent/x.mov"), false, true));
  EXPECT_NE(c.reporter.m_strLastMessage.find("Video file not found on disk"), std::string::npos);
  EXPECT_FALSE(c.video.IsFileOpen());
  // Both flags: the media-foundation engine.
  ASSERT_TRUE(c.video.OpenVideoFile("  " + movie + " ", true, true));
  // The path was passed with blanks on both sides, so the successful open also shows that they are
  // trimmed.
  EXPECT_TRUE(c.video.IsMmfEngine());
  EXPECT_FALSE(c.video.IsQuickTimeEngine());
  ASSERT_TRUE(c.video.OpenVideoFile(movie, true, false));
  EXPECT_TRUE(c.video.IsQuickTimeEngine());
  EXPECT_FALSE(c.video.IsMmfEngine());
  EXPECT_FALSE(c.video.IsAudioOnly());
  // Transport without a movie: 9822.
  c.video.CloseVideoFile();
  EXPECT_FALSE(c.video.Play());
  EXPECT_EQ(c.reporter.m_strLastMessage, "No video file is loaded.");
  // Damaged input: an empty and a truncated file open nothing and say 9814.
  const std::string dir = mediatest::MediaDir();
  std::string bytes;
  {
    std::ifstream in(movie, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    bytes = ss.str();
  }
  const std::string cut = dir + "/truncated.mov";
  { std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 3); }
  // The temporary stream creates the file and is destroyed at the end of its statement, which
  // leaves zero bytes on disk. The truncated file is closed in the same way, so its bytes are
  // written out before the control opens it.
  const std::string empty = dir + "/zero.mov";
  { std::ofstream(empty, std::ios::binary); }
  for (const std::string& bad : {cut, empty}) {
    EXPECT_FALSE(c.video.OpenVideoFile(bad, false, true)) << bad;
    EXPECT_NE(c.reporter.m_strLastMessage.find("Error rendering the video file."), std::string::npos);
    EXPECT_FALSE(c.video.IsFileOpen());
  }
}

TEST(VideoCtrl, DamagedStreamsKeepTheLastGoodFrame) {
  const std::string movie = mediatest::Mpeg2LongGop();
  if (movie.empty()) GTEST_SKIP();
  std::string bytes;
  {
    std::ifstream in(movie, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    bytes = ss.str();
  }
  // Cut mid-group, and garbage over a stretch of the middle.
  const std::string dir = mediatest::MediaDir();
  const std::string cut = dir + "/cut-midgop.mpg";
  { std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2 + 777); }
  std::string corrupt = bytes;
  // Every seventh byte over 20 000 bytes from the first third on is changed, about 2858 in all.
  // XOR with a nonzero value alters each byte it touches, the file keeps its length, and the start
  // stays intact so that the movie can still be opened. The second bound matters for a file too
  // short to hold the whole stretch.
  for (size_t i = corrupt.size() / 3; i < corrupt.size() / 3 + 20000 && i < corrupt.size(); i += 7) corrupt[i] ^= 0x5A;
  const std::string bad = dir + "/corrupt.mpg";
  { std::ofstream(bad, std::ios::binary) << corrupt; }
  for (const std::string& f : {cut, bad}) {
    Ctrl c;
    ASSERT_TRUE(c.Open(f)) << f;
    // The results are ignored on purpose: a target may lie in the damaged part or past the end.
    // What counts is that the seeks, the last of them backwards, and ten seconds of playing after
    // them still leave a picture to fetch.
    for (uint32_t n : {10u, 60u, 90u, 150u, 400u, 5u}) c.video.SeekToFrame(n);
    ASSERT_TRUE(c.video.Play());
    for (int i = 0; i < 100; ++i) {
      c.clock.Advance(100);
      c.video.OnIdle();
    }
    DecodedPicture pic;
    EXPECT_TRUE(c.video.GetPlayer()->GetPicture(&pic));
  }
}

TEST(VideoCtrl, TransportStatesAndTogglePause) {
  const std::string movie = mediatest::H264TwoTones();
  if (movie.empty()) GTEST_SKIP();
  Ctrl c;
  ASSERT_TRUE(c.Open(movie));
  EXPECT_FALSE(c.video.IsPlaying());
  EXPECT_FALSE(c.video.TogglePause());  // stopped: nothing
  ASSERT_TRUE(c.video.Play());
  EXPECT_TRUE(c.video.IsPlaying());
  EXPECT_FLOAT_EQ(c.video.GetPlayer()->GetRate(), 1.0f);
  // Paused from play: still playing, rate 0.
  ASSERT_TRUE(c.video.TogglePause());
  // Pausing does not end the playing state. IsPlaying stays true and IsPaused tells the two apart,
  // so code that needs to know whether pictures move must ask both.
  EXPECT_TRUE(c.video.IsPlaying());
  EXPECT_TRUE(c.video.IsPaused());
  EXPECT_FLOAT_EQ(c.video.GetPlayer()->GetRate(), 0.0f);
  ASSERT_TRUE(c.video.TogglePause());
  EXPECT_FALSE(c.video.IsPaused());
  EXPECT_FLOAT_EQ(c.video.GetPlayer()->GetRate(), 1.0f);
  // Shuttle at 1/2 forward: the player's own rate; paused and resumed in the same direction.
  ASSERT_TRUE(c.video.SetShuttleIndex(3, false));
  ASSERT_TRUE(c.video.Shuttle(true));
  EXPECT_FLOAT_EQ(c.video.GetPlayer()->GetRate(), 0.5f);
  // Forward rates up to 2x are the player's own, so no timer is started for them.
  EXPECT_FALSE(c.video.IsShuttleTimerRunning());
  ASSERT_TRUE(c.video.TogglePause());
  EXPECT_TRUE(c.video.IsPaused());
  EXPECT_TRUE(c.video.IsPlaying());
  ASSERT_TRUE(c.video.TogglePause());
  EXPECT_FALSE(c.video.IsPaused());
  EXPECT_FLOAT_EQ(c.video.GetPlayer()->GetRate(), 0.5f);
  // Applying a new row while shuttling.
  ASSERT_TRUE(c.video.SetShuttleIndex(6, true));
  // The second argument decides whether a row is only selected or also applied at once: with false
  // the rate waited for Shuttle, with true it changes in the running shuttle. Rows end at 10, so
  // 11 is refused and row 6 stays selected.
  EXPECT_FLOAT_EQ(c.video.GetPlayer()->GetRate(), 1.5f);
  EXPECT_FALSE(c.video.SetShuttleIndex(11, true));
  EXPECT_EQ(c.video.GetShuttleIndex(), 6);
  ASSERT_TRUE(c.video.Stop());
  EXPECT_FALSE(c.video.IsPlaying());
  // -1 asks for the label of the selected row, and a row outside the table gives an empty text.
  // The selection outlives Stop, so the rate is still 1.5.
  EXPECT_EQ(c.video.GetShuttleRateLabel(-1), "1.5x");
  EXPECT_EQ(c.video.GetShuttleRateLabel(11), "");
  EXPECT_DOUBLE_EQ(c.video.GetShuttleRate(), 1.5);
}

// The step is the distance in milliseconds that one timer tick moves the movie. It is written
// without a sign; the test adds the sign from the direction.
struct EmuCase {
  int row;
  bool forward;
  int32_t step;  // 0: the player plays it
};
class EmulatedShuttle : public ::testing::TestWithParam<EmuCase> {};

TEST_P(EmulatedShuttle, RowsBeyond2xAndReverseRatesRunOnTheTimer) {
  const std::string movie = mediatest::H264TwoTones();
  if (movie.empty()) GTEST_SKIP();
  const EmuCase& e = GetParam();
  Ctrl c;
  ASSERT_TRUE(c.Open(movie));
  // Slow rows start near the end they run to, so the run stays short.
  const uint32_t from = e.step == 0 || e.step >= 100 ? 3000 : e.forward ? 6006 - 10 * e.step : 10 * e.step;
  // A tick of row 3 backwards moves 16 ms, so that run starts at 160 ms and needs 10 ticks. Steps
  // of 100 ms and more start at 3000 and are there quickly anyway, 600 ms in 5 ticks backwards.
  ASSERT_TRUE(c.video.SetPosition(from, true, true));
  ASSERT_TRUE(c.video.SetShuttleIndex(static_cast<uint32_t>(e.row), false));
  ASSERT_TRUE(c.video.Shuttle(e.forward));
  EXPECT_TRUE(c.video.IsPlaying());
  EXPECT_EQ(c.video.GetShuttleDirection(), e.forward);
  // This depends on the row alone and not on the timer: row 7 backwards runs on the timer and
  // still does not count as fast.
  EXPECT_EQ(c.video.IsSeekingOrFastShuttle(), e.row > 7);
  if (e.step == 0) {
    EXPECT_FALSE(c.video.IsShuttleTimerRunning());
    EXPECT_FLOAT_EQ(c.video.GetPlayer()->GetRate(), static_cast<float>(kShuttleRateTable[e.row].dRate));
    return;
  }
  ASSERT_TRUE(c.video.IsShuttleTimerRunning());
  EXPECT_EQ(c.host.running, CVideoCtrl::kTimerShuttleEmulation);
  EXPECT_EQ(c.host.timers.back().second, 25);
  EXPECT_EQ(c.video.GetEmulatedStep(), e.forward ? e.step : -e.step);
  // The player is held at rate 0 while the timer moves the position. If it ran as well, the movie
  // would advance between ticks and the exact sum checked below would not hold.
  EXPECT_FLOAT_EQ(c.video.GetPlayer()->GetRate(), 0.0f);
  c.video.OnTimer(CVideoCtrl::kTimerShuttleEmulation);
  int32_t ms = 0;
  ASSERT_TRUE(c.video.GetPositionChecked(&ms, false));
  EXPECT_EQ(ms, static_cast<int32_t>(from) + (e.forward ? e.step : -e.step));
  // Run to the end (or the start): the control stops there.
  for (int i = 0; i < 20000 && c.video.IsPlaying(); ++i) c.video.OnTimer(CVideoCtrl::kTimerShuttleEmulation);
  EXPECT_FALSE(c.video.IsPlaying());
  EXPECT_FALSE(c.video.IsShuttleTimerRunning());
  EXPECT_EQ(c.host.running, 0);
  ASSERT_TRUE(c.video.GetPositionChecked(&ms, false));
  int32_t dur = 0;
  ASSERT_TRUE(c.video.GetDuration(&dur, false));
  // The last step is cut to fit. Forward by 600 from 3000 the ticks reach 6000, and the next one
  // would be 6600, past the 6006 ms of the movie, so the position must end on the duration itself.
  EXPECT_EQ(ms, e.forward ? dur : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, EmulatedShuttle,
                         ::testing::Values(EmuCase{8, true, 150}, EmuCase{9, true, 300}, EmuCase{10, true, 600},
                                           EmuCase{10, false, 600}, EmuCase{8, false, 150}, EmuCase{0, false, 1},
                                           EmuCase{3, false, 16}, EmuCase{7, false, 66}, EmuCase{5, false, 33},
                                           EmuCase{7, true, 0}, EmuCase{0, true, 0}, EmuCase{4, true, 0}));

TEST(VideoCtrl, FastForwardAndRewindUseRow10) {
  const std::string movie = mediatest::H264TwoTones();
  if (movie.empty()) GTEST_SKIP();
  Ctrl c;
  ASSERT_TRUE(c.Open(movie));
  ASSERT_TRUE(c.video.FastForward());
  // Row 10 is used for this run only and is not stored as the selection. That is why the resume
  // further down goes on at row 7, selected without any call here, and not at 600 ms a tick.
  EXPECT_EQ(c.video.GetEmulatedStep(), 600);
  EXPECT_TRUE(c.video.IsSeekingOrFastShuttle());
  // Paused from a shuttle, then resumed at the selected row in the remembered direction.
  ASSERT_TRUE(c.video.TogglePause());
  EXPECT_FALSE(c.video.IsShuttleTimerRunning());
  EXPECT_FALSE(c.video.IsSeekingOrFastShuttle());
  ASSERT_TRUE(c.video.TogglePause());
  EXPECT_EQ(c.video.GetEmulatedStep(), 0) << "row 7 forward is the player's own 2x";
  EXPECT_FLOAT_EQ(c.video.GetPlayer()->GetRate(), 2.0f);
  ASSERT_TRUE(c.video.Rewind());
  EXPECT_EQ(c.video.GetEmulatedStep(), -600);
  EXPECT_FALSE(c.video.GetShuttleDirection());
  ASSERT_TRUE(c.video.Play());
  EXPECT_FALSE(c.video.IsShuttleTimerRunning());
  // Play sets the remembered direction back to forward, so a later resume does not run backwards
  // because of an earlier Rewind.
  EXPECT_TRUE(c.video.GetShuttleDirection());
}

TEST(VideoCtrl, PlaysToTheEndOnTheFakeClock) {
  const std::string movie = mediatest::H264TwoTones();
  if (movie.empty()) GTEST_SKIP();
  Ctrl c;
  ASSERT_TRUE(c.Open(movie));
  ASSERT_TRUE(c.video.Play());
  c.clock.Advance(2003);  // frame 60 begins at 2002.0 ms
  c.video.OnIdle();
  // The one millisecond beyond the frame's start is needed: 2002 x 0.02997 = 59.99994 would
  // truncate to 59, while 2003 x 0.02997 = 60.03 gives 60.
  EXPECT_EQ(c.Frame(), 60);
  EXPECT_EQ(c.ShownFrame(), 60);
  c.clock.Advance(10000);
  c.video.OnIdle();
  EXPECT_FALSE(c.video.IsPlaying());
  // The clock is now far past the end. Playing stops by itself and the last of the 180 pictures,
  // index 179, stays up.
  EXPECT_EQ(c.ShownFrame(), 179);
}

TEST(VideoCtrl, SimulatedCapture) {
  // An empty path does not skip this test, since capture needs no movie; only the part that opens
  // one is left out.
  const std::string movie = mediatest::H264TwoTones();
  CSimCaptureDevices sim({{"Sim Card A", {kConnectorComposite, kConnectorSVideo, kConnectorTuner}},
                          {"Sim Cam", {}}});
  CSilentReporter reporter;
  FakeHost host;
  CVideoCtrl video(&reporter, nullptr, nullptr, &sim);
  video.SetHost(&host);
  video.EnumerateCaptureDevices();
  EXPECT_FALSE(video.HasCaptureDevices()) << "capture is off by default";
  video.SetCaptureEnabled(true);
  video.EnumerateCaptureDevices();
  ASSERT_EQ(video.GetCaptureDeviceCount(), 2);
  EXPECT_EQ(video.GetCaptureDeviceName(1), "Sim Cam");
  EXPECT_FALSE(video.SelectCaptureDevice(2, 0, false));
  ASSERT_TRUE(video.SelectCaptureDevice(0, 1, true));
  ASSERT_EQ(video.GetCaptureInputCount(), 3);
  EXPECT_EQ(video.GetCaptureInputName(0), "Video Composite");
  EXPECT_EQ(video.GetCaptureInputName(1), "Video SVideo");
  EXPECT_EQ(video.GetCaptureInputName(2), "Video Tuner");
  EXPECT_EQ(sim.m_nInput, 1);
  ASSERT_TRUE(video.StartPreview());
  EXPECT_TRUE(video.IsPreviewing());
  EXPECT_TRUE(video.HasCaptureMenu());
  // The input entries follow the separator; choosing one keeps the preview running.
  const auto menu = video.GetCaptureMenu();
  // The three inputs are the last entries, so input i stands at 3 + i: the checked entry 4 is
  // input 1, chosen above, and entry 5 switches to input 2.
  ASSERT_EQ(menu.size(), 6u);
  EXPECT_EQ(menu[0].strText, "Video Format...");
  EXPECT_TRUE(menu[4].bChecked);
  ASSERT_TRUE(video.OnCaptureMenuCommand(menu[5].nCommand));
  EXPECT_EQ(sim.m_nInput, 2);
  EXPECT_EQ(video.GetCaptureInput(), 2);
  EXPECT_TRUE(video.IsPreviewing());
  EXPECT_TRUE(sim.IsStreaming());
  // Still the first start: the input was changed under the running stream, without a stop and
  // restart.
  EXPECT_EQ(sim.m_nStreamStarts, 1);
  ASSERT_TRUE(video.PausePreview(true));
  EXPECT_TRUE(video.IsPreviewPaused());
  ASSERT_TRUE(video.PausePreview(false));
  // Opening a movie ends the preview.
  if (!movie.empty()) {
    ASSERT_TRUE(video.OpenVideoFile(movie, false, true));
    EXPECT_FALSE(video.IsPreviewing());
    EXPECT_FALSE(sim.IsStreaming());
    // And the preview closes the movie.
    ASSERT_TRUE(video.StartPreview());
    EXPECT_FALSE(video.IsFileOpen());
  }
  video.CloseAll();
  EXPECT_FALSE(video.IsPreviewing());
  EXPECT_EQ(sim.m_nOpen, -1);
}

// The format and settings behind the capture menu's two dialogs.
TEST(VideoCtrl, SimulatedCaptureFormatsAndSettings) {
  CSimCaptureDevices sim({{"Sim Card A", {kConnectorComposite, kConnectorSVideo}}});
  CSilentReporter reporter;
  FakeHost host;
  CVideoCtrl video(&reporter, nullptr, nullptr, &sim);
  video.SetHost(&host);
  CaptureFormat f;
  EXPECT_FALSE(video.GetCaptureFormat(&f)) << "no device open";
  EXPECT_TRUE(video.GetCaptureFormats().empty());
  EXPECT_FALSE(video.SetCaptureControl(0x00980900, 10));
  video.SetCaptureEnabled(true);
  video.EnumerateCaptureDevices();
  ASSERT_TRUE(video.SelectCaptureDevice(0, 1, true));
  ASSERT_TRUE(video.StartPreview());
  const std::vector<CaptureFormat> formats = video.GetCaptureFormats();
  ASSERT_EQ(formats.size(), 3u);
  ASSERT_TRUE(video.GetCaptureFormat(&f));
  EXPECT_EQ(FourccText(f.nFourcc), "YUYV");
  EXPECT_EQ(f.nWidth, 640);
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  // A new format: the device takes it between a stop and a restart of the preview, the input kept.
  ASSERT_TRUE(video.SetCaptureFormat(formats[2]));
  EXPECT_EQ(sim.m_nFormatsSetWhileStreaming, 0);
  EXPECT_TRUE(video.IsPreviewing());
  // The second start, against one when only the input changes. The input is checked after it
  // because a restart must not fall back to the device's first input.
  EXPECT_EQ(sim.m_nStreamStarts, 2);
  EXPECT_EQ(sim.m_nInput, 1);
  ASSERT_TRUE(sim.GetPicture(&px, &w, &h));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(FourccText(formats[2].nFourcc), "RGB3");
  // A refused format closes the device; the preview opens it afresh with its first format.
  sim.m_bRefuseNextFormat = true;
  EXPECT_FALSE(video.SetCaptureFormat(formats[1]));
  EXPECT_TRUE(video.IsPreviewing());
  ASSERT_TRUE(video.GetCaptureFormat(&f));
  // The fallback is the device's first format, not the 320 wide one that was in use before the
  // refusal. The chosen input is set again all the same.
  EXPECT_TRUE(f.SameAs(formats[0]));
  EXPECT_EQ(sim.m_nInput, 1);
  // An unknown format is refused as well.
  EXPECT_FALSE(video.SetCaptureFormat({0x34324D48, "", 7, 7}));
  // Settings: clamped to their ranges; a menu takes only its own values; unknown ids fail.
  ASSERT_TRUE(video.SetCaptureControl(0x00980900, 999));
  ASSERT_TRUE(video.SetCaptureControl(0x00980918, 2));
  EXPECT_FALSE(video.SetCaptureControl(0x00980918, 5));
  EXPECT_FALSE(video.SetCaptureControl(0x12345678, 1));
  const std::vector<CaptureControl> controls = video.GetCaptureControls();
  ASSERT_EQ(controls.size(), 3u);
  // 999 was accepted and cut to the upper limit of 255. The menu setting was refused for 5 and so
  // keeps the 2 set before it.
  EXPECT_EQ(controls[0].nValue, 255);
  EXPECT_EQ(controls[2].nValue, 2);
  EXPECT_TRUE(video.IsPreviewing()) << "settings leave the preview running";
  video.CloseAll();
}

TEST(VideoCtrl, EjectClosesAndSetsEjected) {
  const std::string movie = mediatest::H264TwoTones();
  if (movie.empty()) GTEST_SKIP();
  Ctrl c;
  ASSERT_TRUE(c.Open(movie));
  ASSERT_TRUE(c.video.Play());
  ASSERT_TRUE(c.video.Eject());
  EXPECT_TRUE(c.video.IsEjected());
  EXPECT_FALSE(c.video.IsActive());
}

}  // namespace

namespace {

// The frames of the player's frame table reached by time code: the editor's time code of frame N (at the
// movie's own rate, or counted in a movie whose rate varies) seeks the video window to ffmpeg's frame N.
struct TimecodeCase {
  const char* name;
  std::string (*make)();
  double framesPerMs;
  int mode;
};
class CtrlTimecode : public ::testing::TestWithParam<TimecodeCase> {};

TEST_P(CtrlTimecode, TimecodeOfFrameShowsFfmpegsFrame) {
  const TimecodeCase& tc = GetParam();
  const std::string movie = tc.make();
  if (movie.empty()) GTEST_SKIP();
  const std::vector<int> keys = mediatest::FfprobeKeyFrames(movie);
  // The list has one entry for each frame of the movie, key frame or not, so its size serves as
  // the frame count below.
  ASSERT_GT(keys.size(), 60u);
  Ctrl c;
  ASSERT_TRUE(c.Open(movie, false, false));
  // Must come before the duration is read, because the duration in frames is worked out with this
  // rate.
  c.video.SetFrameRate(tc.framesPerMs);
  int32_t frames = 0;
  ASSERT_TRUE(c.video.GetCachedDuration(&frames));
  EXPECT_EQ(frames, static_cast<int32_t>(keys.size())) << tc.name;
  const std::vector<int> table = mediatest::TableFrames(keys);
  DecodedPicture pic;
  std::string first;
  // The size of the first raw picture is passed on so that ffmpeg's output can be divided into
  // frames.
  ASSERT_TRUE(c.video.GetPlayer()->GetPicture(&pic) && c.video.GetPlayer()->GetRawPicture(&first));
  std::map<int, std::string> theirs;
  ASSERT_TRUE(mediatest::FfmpegRawFrames(movie, table, pic.strPixelFormat, first.size(), &theirs));
  for (int n : table) {
    // The number goes to text and back before the seek, as an entry typed in the editor would. In
    // PAL mode frame 75 becomes 00:00:03:00 and must come back as 75; an error in either direction
    // ends on another picture.
    const std::string text = CTimecode(n, tc.mode).GetText();
    ASSERT_TRUE(c.video.SeekToFrame(static_cast<uint32_t>(CTimecode(text, tc.mode).GetFrames())));
    EXPECT_EQ(c.Frame(), n) << tc.name << " " << text;
    EXPECT_EQ(c.ShownFrame(), n) << tc.name << " " << text;
    std::string mine;
    ASSERT_TRUE(c.video.GetPlayer()->GetRawPicture(&mine));
    EXPECT_TRUE(mine == theirs[n]) << tc.name << " " << text << " differs from ffmpeg's frame";
  }
  // Steps count frames too.
  ASSERT_TRUE(c.video.SeekToFrame(10));
  ASSERT_TRUE(c.video.StepFrames(true, 7));
  EXPECT_EQ(c.ShownFrame(), 17) << tc.name;
  ASSERT_TRUE(c.video.StepFrames(false, 3));
  EXPECT_EQ(c.ShownFrame(), 14) << tc.name;
}

// The modes used here skip no numbers: PAL counts 25 and non-drop NTSC 30 to the second, also for
// a movie at 29.97. So each frame number has one time code and the way back is exact.
INSTANTIATE_TEST_SUITE_P(
    Containers, CtrlTimecode,
    ::testing::Values(TimecodeCase{"avi_h264_bframes", mediatest::AviH264BFrames, 0.025, TC_MODE_PAL},
                      TimecodeCase{"avi_mpeg4_bframes", mediatest::AviMpeg4BFrames, 0.025, TC_MODE_PAL},
                      TimecodeCase{"mkv_h264", mediatest::MkvH264, 0.02997, TC_MODE_NTSC_NDF},
                      TimecodeCase{"webm_vp8", mediatest::WebmVp8, 0.02997, TC_MODE_NTSC_NDF},
                      TimecodeCase{"ts_mpeg2", mediatest::TsMpeg2, 0.02997, TC_MODE_NTSC_NDF},
                      TimecodeCase{"mp4_variable_rate", mediatest::Mp4VariableRate, 0.03, TC_MODE_NTSC_NDF}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
