// The movie player: exact seeks against ffmpeg's own decode, clocked playback, the rate rules, the
// overlay's checks and the sound-track mix.
#include "video/CFfPlayer.h"

#include "tests/video/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

namespace {

// Position of the middle of frame n at 30000/1001 frames a second, in 100 ns.
int64_t FrameHns(int n, double fps) { return static_cast<int64_t>((n + 0.5) / fps * 1e7); }

struct SeekCase {
  const char* name;
  std::string (*make)();
  double fps;
  std::vector<int> frames;
};

class PlayerSeek : public ::testing::TestWithParam<SeekCase> {};

TEST_P(PlayerSeek, LandsOnFfmpegsFrame) {
  const SeekCase& c = GetParam();
  const std::string movie = c.make();
  if (movie.empty()) GTEST_SKIP() << "ffmpeg could not make the fixture";
  CFixedClock clock;
  CFfPlayer player(&clock);
  ASSERT_EQ(player.OpenURL(movie), 0) << player.LastError();
  for (int n : c.frames) {
    ASSERT_EQ(player.SetPositionHNS(FrameHns(n, c.fps)), 0);
    DecodedPicture pic;
    ASSERT_TRUE(player.GetPicture(&pic));
    EXPECT_EQ(pic.nFrameIndex, n) << c.name;
    std::string mine, theirs;
    ASSERT_TRUE(player.GetRawPicture(&mine));
    ASSERT_TRUE(mediatest::FfmpegRawFrame(movie, n, pic.strPixelFormat, &theirs));
    ASSERT_EQ(mine.size(), theirs.size()) << c.name << " frame " << n;
    EXPECT_TRUE(mine == theirs) << c.name << " frame " << n << " differs from ffmpeg's";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PlayerSeek,
    ::testing::Values(SeekCase{"mpeg2", mediatest::Mpeg2LongGop, 30000.0 / 1001, {0, 1, 14, 16, 44, 100, 46, 3, 170}},
                      SeekCase{"h264", mediatest::H264TwoTones, 30000.0 / 1001, {0, 2, 29, 31, 95, 7, 170}},
                      SeekCase{"dv", mediatest::Dv, 30000.0 / 1001, {0, 1, 33, 59, 12}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Player, FakeClockPlaysExactlyAndStopsAtTheEnd) {
  const std::string movie = mediatest::H264TwoTones();
  if (movie.empty()) GTEST_SKIP();
  CFixedClock clock(1000);
  CFfPlayer player(&clock);
  ASSERT_EQ(player.OpenURL(movie), 0);
  int64_t pos = -1;
  ASSERT_EQ(player.GetCurrentPosition(&pos), 0);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(player.GetState(), kPlayerStarted);
  ASSERT_EQ(player.Play(), 0);
  clock.Advance(1001);  // 30 frames at 29.97
  player.Tick();
  ASSERT_EQ(player.GetCurrentPosition(&pos), 0);
  EXPECT_EQ(pos, 10010000);
  DecodedPicture pic;
  ASSERT_TRUE(player.GetPicture(&pic));
  EXPECT_EQ(pic.nFrameIndex, 30);
  ASSERT_EQ(player.SetRate(2.0f), 0);
  clock.Advance(1001);  // 60 more frames
  player.Tick();
  ASSERT_TRUE(player.GetPicture(&pic));
  EXPECT_EQ(pic.nFrameIndex, 90);
  int64_t dur = 0;
  ASSERT_EQ(player.GetDuration(&dur), 0);
  clock.Advance(60000);
  player.Tick();
  EXPECT_EQ(player.GetState(), kPlayerStopped);
  ASSERT_EQ(player.GetCurrentPosition(&pos), 0);
  EXPECT_EQ(pos, dur);
  ASSERT_TRUE(player.GetPicture(&pic));
  EXPECT_EQ(pic.nFrameIndex, 179);  // the last of 6 s
}

// The session's operations that a rate change made, from the trace.
std::vector<std::string> RateOps(const CFfPlayer& p, size_t from) {
  std::vector<std::string> ops(p.TraceLines().begin() + static_cast<std::ptrdiff_t>(from), p.TraceLines().end());
  for (std::string& s : ops) {
    if (s.rfind("SynchronousStart", 0) == 0) s = "start";
  }
  return ops;
}

TEST(Player, RateRules) {
  const std::string movie = mediatest::H264TwoTones();
  if (movie.empty()) GTEST_SKIP();
  CFixedClock clock;
  CFfPlayer player(&clock);
  ASSERT_EQ(player.OpenURL(movie), 0);
  // 0 to 2 goes through 1.0; leaving 0 stops and restarts.
  size_t mark = player.TraceLines().size();
  ASSERT_EQ(player.SetRate(2.0f), 0);
  EXPECT_EQ(RateOps(player, mark), (std::vector<std::string>{"SynchronousStop", "SynchronousSetRate 1.000", "start",
                                                             "SynchronousSetRate 2.000"}));
  // 2 to 1 and 1 to 2 change only the rate.
  mark = player.TraceLines().size();
  ASSERT_EQ(player.SetRate(1.0f), 0);
  ASSERT_EQ(player.SetRate(2.0f), 0);
  EXPECT_EQ(RateOps(player, mark),
            (std::vector<std::string>{"SynchronousSetRate 1.000", "SynchronousSetRate 2.000"}));
  // 2 to 0: through 1, then stop, rate 0 and a restart on the same frame.
  clock.Advance(500);
  player.Tick();
  DecodedPicture before, after;
  ASSERT_TRUE(player.GetPicture(&before));
  int64_t posBefore = 0, posAfter = 0;
  player.GetCurrentPosition(&posBefore);
  mark = player.TraceLines().size();
  ASSERT_EQ(player.SetRate(0.0f), 0);
  EXPECT_EQ(RateOps(player, mark), (std::vector<std::string>{"SynchronousSetRate 1.000", "SynchronousStop",
                                                             "SynchronousSetRate 0.000", "start"}));
  ASSERT_TRUE(player.GetPicture(&after));
  player.GetCurrentPosition(&posAfter);
  EXPECT_EQ(before.nFrameIndex, after.nFrameIndex);
  EXPECT_EQ(posBefore, posAfter);
  clock.Advance(5000);
  player.Tick();
  player.GetCurrentPosition(&posAfter);
  EXPECT_EQ(posBefore, posAfter) << "rate 0 holds the position";
  // Rates the engine does not play itself are refused (the control emulates them).
  EXPECT_EQ(player.SetRate(4.0f), CFfPlayer::kErrRateUnsupported);
  EXPECT_EQ(player.SetRate(-1.0f), CFfPlayer::kErrRateUnsupported);
}

TEST(Player, OverlayChecksRectangleAndArray) {
  const std::string movie = mediatest::H264TwoTones();
  if (movie.empty()) GTEST_SKIP();
  CFixedClock clock;
  CFfPlayer player(&clock);
  std::vector<uint32_t> px(3840 * 2160, 0xFF00FF00u);
  // Not open: refused.
  EXPECT_EQ(player.SetBitmapImage(true, px.data(), px.size(), {0, 0, 10, 10}, {}), CFfPlayer::kErrFail);
  ASSERT_EQ(player.OpenURL(movie), 0);
  EXPECT_EQ(player.SetBitmapImage(true, px.data(), px.size(), {0, 0, 3840, 2160}, {}), 0);
  EXPECT_TRUE(player.OverlayShown());
  // A caption right of 3480 is kept: the surface is 3840 wide.
  EXPECT_EQ(player.OverlayPixels()[3800], 0xFF00FF00u);
  EXPECT_EQ(player.SetBitmapImage(true, px.data(), px.size(), {0, 0, 3841, 10}, {}), CFfPlayer::kErrFail);
  EXPECT_EQ(player.SetBitmapImage(true, px.data(), px.size(), {0, 0, 100, 2161}, {}), CFfPlayer::kErrFail);
  EXPECT_EQ(player.SetBitmapImage(true, px.data(), 99, {0, 0, 10, 10}, {}), CFfPlayer::kErrFail);
  EXPECT_EQ(player.SetBitmapImage(true, px.data(), 100, {0, 0, 10, 10}, {}), 0);
  EXPECT_EQ(player.ClearBitmapImage(), 0);
  EXPECT_FALSE(player.OverlayShown());
}

// Power of one frequency in interleaved stereo (Goertzel on the left channel).
double Tone(const std::vector<int16_t>& s, double hz) {
  const double w = 2 * M_PI * hz / IAudioSink::kRate;
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < s.size(); i += 2) {
    const double v = s[i] + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = v;
  }
  return s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
}

TEST(Player, SoundTracksMixAndDisable) {
  const std::string movie = mediatest::H264TwoTones();
  if (movie.empty()) GTEST_SKIP();
  CFixedClock clock;
  CRecordingAudioSink sink;
  CFfPlayer player(&clock, &sink);
  ASSERT_EQ(player.OpenURL(movie), 0);
  CMovieTrackList tracks;
  player.GetSoundTracks(&tracks);
  ASSERT_EQ(tracks.GetCount(), 2u);
  EXPECT_EQ(tracks[0].m_nTrack, 2);
  EXPECT_EQ(tracks[1].m_nTrack, 3);
  ASSERT_EQ(player.Play(), 0);
  clock.Advance(1000);
  player.Tick();
  ASSERT_GT(sink.m_samples.size(), 20000u);
  const double both440 = Tone(sink.m_samples, 440), both1000 = Tone(sink.m_samples, 1000);
  EXPECT_GT(both440, 1e9);
  EXPECT_GT(both1000, 1e9);
  // Track 3 (1000 Hz) off: the 440 Hz tone stays as it was.
  tracks[1].m_bEnabled = false;
  ASSERT_TRUE(player.SetSoundTracks(tracks));
  sink.m_samples.clear();
  clock.Advance(1000);
  player.Tick();
  ASSERT_GT(sink.m_samples.size(), 20000u);
  EXPECT_GT(Tone(sink.m_samples, 440), 1e9);
  EXPECT_LT(Tone(sink.m_samples, 1000), Tone(sink.m_samples, 440) / 1000);
  // Sound only at 1x.
  ASSERT_EQ(player.SetRate(2.0f), 0);
  EXPECT_FALSE(sink.m_bActive);
}

TEST(Player, BadFilesFailToOpenWithoutCrashing) {
  const std::string dir = mediatest::MediaDir();
  const std::string empty = dir + "/empty.mp4";
  { std::ofstream(empty, std::ios::binary); }
  CFfPlayer player;
  EXPECT_LT(player.OpenURL(empty), 0);
  EXPECT_LT(player.OpenURL(dir + "/no-such-file.mov"), 0);
  EXPECT_EQ(player.GetState(), kPlayerClosed);
  int64_t pos = 0;
  EXPECT_LT(player.GetCurrentPosition(&pos), 0);
}

}  // namespace

namespace {

// The picture converted for display is ffmpeg's own conversion of that frame (bicubic, default matrix).
TEST(Player, RgbPictureMatchesFfmpegsConversion) {
  const std::string movie = mediatest::H264TwoTones();
  if (movie.empty()) GTEST_SKIP();
  CFixedClock clock;
  CFfPlayer player(&clock);
  ASSERT_EQ(player.OpenURL(movie), 0);
  ASSERT_EQ(player.SetPositionHNS(FrameHns(31, 30000.0 / 1001)), 0);
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(player.GetRgbPicture(&px, &w, &h));
  std::string theirs;
  ASSERT_TRUE(mediatest::FfmpegRawFrame(movie, 31, "bgra", &theirs));
  ASSERT_EQ(theirs.size(), px.size() * 4);
  EXPECT_EQ(std::memcmp(theirs.data(), px.data(), theirs.size()), 0);
}

}  // namespace

namespace {

// Container x codec x frame: the frames 0, 1, the second key frame and its neighbours, the middle and the
// last one (counted and placed by ffprobe) are each ffmpeg's decode of that frame, pixel for pixel, and
// carry their own numbers.
struct FrameCase {
  const char* name;
  std::string (*make)();
  double fps;     // the constant rate, 0 for a movie whose rate varies
};

class PlayerFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(PlayerFrames, EachFrameIsFfmpegsFrame) {
  const FrameCase& c = GetParam();
  const std::string movie = c.make();
  if (movie.empty()) GTEST_SKIP() << "ffmpeg could not make the fixture";
  const std::vector<int> keys = mediatest::FfprobeKeyFrames(movie);
  ASSERT_GT(keys.size(), 60u) << "ffprobe could not list the frames";
  CFixedClock clock;
  CFfPlayer player(&clock);
  ASSERT_EQ(player.OpenURL(movie), 0) << player.LastError();
  EXPECT_EQ(player.FrameCount(), static_cast<int64_t>(keys.size())) << c.name;
  EXPECT_EQ(player.IsVariableFrameRate(), c.fps == 0) << c.name;
  const std::vector<int> table = mediatest::TableFrames(keys);
  std::map<int, std::string> theirs, theirsBgra;
  {
    DecodedPicture pic;
    std::string first;
    ASSERT_TRUE(player.GetPicture(&pic) && player.GetRawPicture(&first));
    ASSERT_TRUE(mediatest::FfmpegRawFrames(movie, table, pic.strPixelFormat, first.size(), &theirs)) << c.name;
    // The picture shown: ffmpeg's own conversion for display (its matrix and range from the stream).
    ASSERT_TRUE(mediatest::FfmpegRawFrames(movie, table, "bgra", static_cast<size_t>(pic.nWidth) * pic.nHeight * 4,
                                           &theirsBgra))
        << c.name;
  }
  for (int n : table) {
    // By the frame's number, and for a constant-rate movie by the middle of its interval in time.
    std::vector<int64_t> positions{player.FramePositionHns(n)};
    if (c.fps > 0) positions.push_back(FrameHns(n, c.fps));
    for (int64_t hns : positions) {
      ASSERT_EQ(player.SetPositionHNS(hns), 0);
      DecodedPicture pic;
      ASSERT_TRUE(player.GetPicture(&pic));
      EXPECT_EQ(pic.nFrameIndex, n) << c.name << " at " << hns;
      EXPECT_EQ(player.FrameAtHns(hns), n) << c.name << " at " << hns;
      std::string mine;
      ASSERT_TRUE(player.GetRawPicture(&mine));
      EXPECT_TRUE(mine == theirs[n]) << c.name << " frame " << n << " differs from ffmpeg's";
      std::vector<uint32_t> px;
      int32_t w = 0, h = 0;
      ASSERT_TRUE(player.GetRgbPicture(&px, &w, &h));
      EXPECT_EQ(mediatest::BgraDifferences(px, theirsBgra[n]), "") << c.name << " frame " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Containers, PlayerFrames,
    ::testing::Values(FrameCase{"avi_h264_bframes", mediatest::AviH264BFrames, 25},
                      FrameCase{"avi_mpeg4_bframes", mediatest::AviMpeg4BFrames, 25},
                      FrameCase{"mkv_h264", mediatest::MkvH264, 30000.0 / 1001},
                      FrameCase{"webm_vp8", mediatest::WebmVp8, 30000.0 / 1001},
                      FrameCase{"ts_mpeg2", mediatest::TsMpeg2, 30000.0 / 1001},
                      FrameCase{"mov_h264", mediatest::H264TwoTones, 30000.0 / 1001},
                      FrameCase{"mp4_variable_rate", mediatest::Mp4VariableRate, 0},
                      FrameCase{"mkv_variable_rate", mediatest::MkvVariableRate, 0},
                      FrameCase{"webm_variable_rate", mediatest::WebmVariableRate, 0},
                      FrameCase{"ts_variable_rate", mediatest::TsVariableRate, 0},
                      FrameCase{"ts_remuxed_variable_rate", mediatest::TsRemuxedVariableRate, 0},
                      FrameCase{"mp4_hd_bt709", mediatest::Hd709, 30000.0 / 1001},
                      FrameCase{"mp4_360x240", mediatest::W360, 30000.0 / 1001},
                      FrameCase{"mp4_426x240", mediatest::W426, 30000.0 / 1001}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Pictures converted for display at every width and in every sampling, against ffmpeg's conversion: the
// first, the middle and the last frame at the movie's size, then the window's sizes as the pop-up preview
// is dragged wider one pixel at a time (the scaler stores past a row whose width is not a multiple of 16).
struct PictureCase {
  const char* name;
  std::string (*make)();
};

class PlayerPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PlayerPictures, ShownAsFfmpegConvertsThem) {
  const PictureCase& c = GetParam();
  const std::string movie = c.make();
  if (movie.empty()) GTEST_SKIP() << "no fixture";
  CFixedClock clock;
  CFfPlayer player(&clock);
  ASSERT_EQ(player.OpenURL(movie), 0) << player.LastError();
  const int64_t count = player.FrameCount();
  ASSERT_GT(count, 0);
  DecodedPicture pic;
  ASSERT_TRUE(player.GetPicture(&pic));
  const std::vector<int> frames{0, static_cast<int>(count / 2), static_cast<int>(count - 1)};
  std::map<int, std::string> theirs;
  ASSERT_TRUE(mediatest::FfmpegRawFrames(movie, frames, "bgra", static_cast<size_t>(pic.nWidth) * pic.nHeight * 4,
                                         &theirs));
  for (int n : frames) {
    ASSERT_EQ(player.SetPositionHNS(player.FramePositionHns(n)), 0);
    ASSERT_TRUE(player.GetPicture(&pic));
    EXPECT_EQ(pic.nFrameIndex, n) << c.name;
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(player.GetRgbPicture(&px, &w, &h));
    EXPECT_EQ(w, pic.nWidth);
    EXPECT_EQ(h, pic.nHeight);
    EXPECT_EQ(mediatest::BgraDifferences(px, theirs[n]), "") << c.name << " frame " << n;
  }
  for (int w = 417; w <= 434; ++w) {
    std::vector<uint32_t> px;
    int32_t gotW = 0, gotH = 0;
    const int h = w * 9 / 16 + (w & 1);
    ASSERT_TRUE(player.GetRgbPicture(&px, &gotW, &gotH, w, h));
    EXPECT_EQ(gotW, w);
    EXPECT_EQ(gotH, h);
    EXPECT_EQ(px.size(), static_cast<size_t>(w) * h);
  }
}

std::string Muxjs608() { return mediatest::Corpus("muxjs/multi-channel-608-captions.ts"); }

INSTANTIATE_TEST_SUITE_P(
    Widths, PlayerPictures,
    ::testing::Values(PictureCase{"w320", [] { return mediatest::Sized(320, 240); }},
                      PictureCase{"w360", [] { return mediatest::Sized(360, 240); }},
                      PictureCase{"w426", [] { return mediatest::Sized(426, 240); }},
                      PictureCase{"w428", [] { return mediatest::Sized(428, 240); }},
                      PictureCase{"w430", [] { return mediatest::Sized(430, 240); }},
                      PictureCase{"odd_444", [] { return mediatest::Sized(427, 241, "yuv444p"); }},
                      PictureCase{"odd_height_422", [] { return mediatest::Sized(426, 241, "yuv422p"); }},
                      PictureCase{"hd_bt709", mediatest::Hd709},
                      PictureCase{"one_frame", mediatest::OneFrame},
                      PictureCase{"muxjs_608_ts", Muxjs608}),
    [](const auto& info) { return std::string(info.param.name); });

// Time stamps that start over in the middle of a transport stream: the movie opens, every seek shows a
// picture and the first one is ffmpeg's first.
TEST(Player, TimeStampsThatStartOverShowPictures) {
  const std::string movie = mediatest::TsTimesStartOver();
  if (movie.empty()) GTEST_SKIP();
  CFixedClock clock;
  CFfPlayer player(&clock);
  ASSERT_EQ(player.OpenURL(movie), 0) << player.LastError();
  ASSERT_GT(player.FrameCount(), 0);
  for (int64_t n : {int64_t{0}, player.FrameCount() / 2, player.FrameCount() - 1, int64_t{7}}) {
    EXPECT_EQ(player.SetPositionHNS(player.FramePositionHns(n)), 0);
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    EXPECT_TRUE(player.GetRgbPicture(&px, &w, &h));
    EXPECT_EQ(w, 176);
  }
  ASSERT_EQ(player.SetPositionHNS(0), 0);
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(player.GetRgbPicture(&px, &w, &h));
  std::string theirs;
  ASSERT_TRUE(mediatest::FfmpegRawFrame(movie, 0, "bgra", &theirs));
  EXPECT_EQ(mediatest::BgraDifferences(px, theirs), "");
}

}  // namespace
