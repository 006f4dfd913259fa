// The waveform cache: the samples against the WAV that ffmpeg writes with the same parameters, the file
// layout, the header checks before any allocation, rebuilding a stale cache, and the view's scrolling.
#include "video/CAudioWaveform.h"

#include "tests/video/MediaFixtures.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

std::string Bytes(std::initializer_list<uint32_t> words, size_t extra = 0) {
  std::string s;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((w >> (8 * i)) & 0xFF));
  s.append(extra, '\0');
  return s;
}

TEST(Waveform, CachePathReplacesDotsInTheFileNameOnly) {
  EXPECT_EQ(CAudioWaveform::WfmPathOf("a.b/clip.mov"), "a.b/clip_mov.wfm");
  EXPECT_EQ(CAudioWaveform::WfmPathOf("/x/show.final.mp4"), "/x/show_final_mp4.wfm");
  EXPECT_EQ(CAudioWaveform::WfmPathOf("plain"), "plain.wfm");
}

TEST(Waveform, ThreeTrackCacheMatchesFfmpegsWaves) {
  const std::string movie = mediatest::ThreeTones();
  if (movie.empty()) GTEST_SKIP();
  const std::string cache = CAudioWaveform::WfmPathOf(movie);
  std::filesystem::remove(cache);
  CMovieTrackList sel;
  for (int t : {2, 3, 4}) sel.Add({t, true, {}});
  CAudioWaveform wave;
  ASSERT_EQ(wave.LoadMovieWaveform(movie, sel), 0);
  CAudioWaveform::WfmFile f;
  ASSERT_EQ(CAudioWaveform::ReadWfmRaw(cache, &f), 0);
  EXPECT_EQ(f.nHeader, 12u);
  EXPECT_EQ(f.nTracks, 3u);
  EXPECT_EQ(std::filesystem::file_size(cache), 20u + f.nFrames * 6u);
  for (int t = 0; t < 3; ++t) {
    std::vector<int16_t> theirs;
    ASSERT_TRUE(mediatest::FfmpegWaveSamples(movie, t + 1, &theirs));
    const size_t n = t == 0 ? f.nFrames : std::min<size_t>(theirs.size(), f.nFrames);
    if (t == 0) {
      EXPECT_EQ(theirs.size(), f.nFrames);
    }
    int mismatches = 0;
    for (size_t i = 0; i < n; ++i) mismatches += f.frames[i * 3 + t] != theirs[i];
    EXPECT_EQ(mismatches, 0) << "track " << t + 1;
    // A shorter track is padded with silence.
    for (size_t i = theirs.size(); i < f.nFrames; ++i) EXPECT_EQ(f.frames[i * 3 + t], 0);
  }
  // The loaded samples average the enabled tracks.
  sel[1].m_bEnabled = false;
  ASSERT_EQ(wave.LoadMovieWaveform(movie, sel), 0);
  ASSERT_EQ(wave.Samples().size(), f.nFrames);
  for (size_t i = 0; i < 200; ++i) EXPECT_EQ(wave.Samples()[i], (f.frames[i * 3] + f.frames[i * 3 + 2]) / 2);
}

TEST(Waveform, StaleCacheIsRebuilt) {
  const std::string movie = mediatest::ThreeTones();
  if (movie.empty()) GTEST_SKIP();
  const std::string copy = mediatest::MediaDir() + "/stale-" + std::to_string(getpid()) + ".mov";
  std::filesystem::copy_file(movie, copy, std::filesystem::copy_options::overwrite_existing);
  const std::string cache = CAudioWaveform::WfmPathOf(copy);
  // A partial cache left behind, older than the movie.
  { std::ofstream(cache, std::ios::binary) << Bytes({0x12345678, 12, 1, 100000, 0}); }
  std::filesystem::last_write_time(cache, std::filesystem::last_write_time(copy) - std::chrono::hours(1));
  CAudioWaveform wave;
  EXPECT_EQ(wave.LoadMovieWaveform(copy, CMovieTrackList{}), 0);
  EXPECT_GT(wave.Samples().size(), 2900u);
  EXPECT_GT(wave.Largest(), 3000);  // the sine source is an eighth of full scale
  std::filesystem::remove(cache);
  std::filesystem::remove(copy);
  // A movie without sound: 302 and no cache.
  const std::string silent = mediatest::Still();
  if (!silent.empty()) {
    EXPECT_EQ(wave.LoadMovieWaveform(silent, CMovieTrackList{}), CAudioWaveform::kExtractDecode);
    EXPECT_FALSE(std::filesystem::exists(CAudioWaveform::WfmPathOf(silent)));
  }
  EXPECT_EQ(wave.LoadMovieWaveform(mediatest::MediaDir() + "/none.mov", CMovieTrackList{}), CAudioWaveform::kExtractOpen);
}

// The cache counts on movie time: sample 0 is the sound at the first frame. Against ffmpeg's own decode of
// the track, placed by ffprobe's start times of the sound and the video.
TEST(Waveform, SoundThatStartsLateOrEarlyLinesUpOnMovieTime) {
  for (auto make : {mediatest::LateSound, mediatest::EarlySound}) {
    const std::string movie = make();
    if (movie.empty()) GTEST_SKIP();
    const long video = mediatest::FfprobeStartMs(movie, "v"), sound = mediatest::FfprobeStartMs(movie, "a");
    ASSERT_GE(video, 0);
    ASSERT_GE(sound, 0);
    const long lead = sound - video;   // +1000 late, about -500 early
    ASSERT_GE(std::labs(lead), 400) << movie;
    std::vector<int16_t> theirs;
    ASSERT_TRUE(mediatest::FfmpegWaveSamples(movie, 1, &theirs));
    std::filesystem::remove(CAudioWaveform::WfmPathOf(movie));
    CAudioWaveform wave;
    ASSERT_EQ(wave.LoadMovieWaveform(movie, CMovieTrackList{}), 0);
    const std::vector<int16_t>& mine = wave.Samples();
    ASSERT_EQ(static_cast<long>(mine.size()), static_cast<long>(theirs.size()) + lead) << movie;
    int mismatches = 0;
    for (long i = 0; i < static_cast<long>(mine.size()); ++i) {
      const long j = i - lead;
      mismatches += mine[static_cast<size_t>(i)] != (j < 0 ? 0 : theirs[static_cast<size_t>(j)]);
    }
    EXPECT_EQ(mismatches, 0) << movie;
    std::filesystem::remove(CAudioWaveform::WfmPathOf(movie));
  }
}

// A movie replaced by another file with an older date: the cache records the size and time of the movie
// it was made of and is built again.
TEST(Waveform, ReplacedMovieWithAnOlderDateIsRebuilt) {
  const std::string a = mediatest::ThreeTones(), b = mediatest::LateSound();
  if (a.empty() || b.empty()) GTEST_SKIP();
  const std::string copy = mediatest::MediaDir() + "/replaced-" + std::to_string(getpid()) + ".mov";
  std::filesystem::copy_file(a, copy, std::filesystem::copy_options::overwrite_existing);
  const std::string cache = CAudioWaveform::WfmPathOf(copy);
  std::filesystem::remove(cache);
  CAudioWaveform first;
  ASSERT_EQ(first.LoadMovieWaveform(copy, CMovieTrackList{}), 0);
  std::filesystem::copy_file(b, copy, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::last_write_time(copy, std::filesystem::last_write_time(cache) - std::chrono::hours(24));
  CAudioWaveform second;
  ASSERT_EQ(second.LoadMovieWaveform(copy, CMovieTrackList{}), 0);
  std::vector<int16_t> theirs;
  ASSERT_TRUE(mediatest::FfmpegWaveSamples(b, 1, &theirs));
  const long lead = mediatest::FfprobeStartMs(b, "a") - mediatest::FfprobeStartMs(b, "v");
  ASSERT_EQ(static_cast<long>(second.Samples().size()), static_cast<long>(theirs.size()) + lead);
  EXPECT_EQ(second.Samples()[static_cast<size_t>(lead) + 100], theirs[100]);
  // Loaded again with nothing changed, the cache is kept.
  const auto made = std::filesystem::last_write_time(cache);
  CAudioWaveform third;
  ASSERT_EQ(third.LoadMovieWaveform(copy, CMovieTrackList{}), 0);
  EXPECT_EQ(std::filesystem::last_write_time(cache), made);
  std::filesystem::remove(cache);
  std::filesystem::remove(copy);
}

TEST(Waveform, HeaderChecksComeBeforeAllocation) {
  struct Case {
    const char* name;
    std::string bytes;
    int expected;
  };
  const Case cases[] = {
      {"empty", "", 101},
      {"bad magic", Bytes({0x87654321, 12, 1, 0, 0}), 102},
      {"no header length", std::string("\x78\x56\x34\x12", 4), 103},
      {"no frame count", Bytes({0x12345678, 12, 1}), 105},
      {"header below 8", Bytes({0x12345678, 4, 1, 0, 0}), 108},
      {"no tracks", Bytes({0x12345678, 12, 0, 0, 0}), 108},
      {"65 tracks", Bytes({0x12345678, 12, 65, 1, 0}, 130), 108},
      {"reserved bytes missing", Bytes({0x12345678, 40, 1, 0}), 106},
      {"huge frame count", Bytes({0x12345678, 12, 2, 0xFFFFFFFF, 0}, 8), 108},
      {"one sample short", Bytes({0x12345678, 12, 2, 3, 0}, 10), 108},
      {"exact", Bytes({0x12345678, 12, 2, 3, 0}, 12), 0},
      {"long header", Bytes({0x12345678, 16, 1, 2, 0, 0}, 4), 0},
  };
  for (const Case& c : cases) {
    CAudioWaveform w;
    EXPECT_EQ(w.LoadWfmBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), CMovieTrackList{}),
              c.expected)
        << c.name;
  }
  // A single-track file under a selection of several tracks includes that track.
  const std::string one = Bytes({0x12345678, 12, 1, 2, 0}) + std::string("\x10\x00\xF0\xFF", 4);
  CMovieTrackList sel;
  sel.Add({2, false, {}});
  sel.Add({3, true, {}});
  CAudioWaveform w;
  ASSERT_EQ(w.LoadWfmBytes(reinterpret_cast<const uint8_t*>(one.data()), one.size(), sel), 0);
  EXPECT_EQ(w.Samples(), (std::vector<int16_t>{16, -16}));
}

TEST(Waveform, ScrollKeepsThePositionInTheMiddle) {
  CAudioWaveform w;
  int32_t start = -1;
  w.SetPlaybackPosition(13000);
  EXPECT_TRUE(w.ComputeScrollStart(13000, 29000, 0, &start));
  EXPECT_EQ(start, 5000);
  w.SetPlaybackPosition(20000);
  EXPECT_FALSE(w.ComputeScrollStart(13000, 29000, 0, &start));
  EXPECT_EQ(start, 13000);
  // Never before the movie's first frame in document time.
  w.SetPlaybackPosition(100);
  EXPECT_TRUE(w.ComputeScrollStart(20000, 36000, 3000, &start));
  EXPECT_EQ(start, 3000);
  EXPECT_FALSE(w.ComputeScrollStart(5, 5, 0, &start));
}

}  // namespace
