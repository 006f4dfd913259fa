// The media graph helper on files ffmpeg makes at test time: streams in place of pins, the video stream of a
// source, the audio delivered beside it, and the standard failure text.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Reporter.h"
#include "tests/video/MediaFixtures.h"
#include "video/directshow/CDxUtilities.h"

namespace {

struct InputCloser {
  void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

InputPtr Open(const std::string& path) {
  AVFormatContext* p = nullptr;
  if (path.empty() || avformat_open_input(&p, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  avformat_find_stream_info(p, nullptr);
  return InputPtr(p);
}

// Audio first, then video.
std::string AudioThenVideo() {
  return mediatest::Make("dx-audio-video.mkv",
                         {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-f", "lavfi", "-i",
                          "testsrc2=size=64x48:rate=25:duration=1", "-map", "0:a", "-map", "1:v", "-c:v", "ffv1",
                          "-c:a", "pcm_s16le"});
}
// Two video streams, the second 32x24, and no audio.
std::string TwoVideos() {
  return mediatest::Make("dx-two-videos.mkv",
                         {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=1", "-f", "lavfi", "-i",
                          "testsrc2=size=32x24:rate=25:duration=1", "-map", "0:v", "-map", "1:v", "-c:v", "ffv1"});
}

TEST(CDxUtilities, StreamsStandForPinsOfTheirDirection) {
  InputPtr in = Open(AudioThenVideo());
  if (!in) GTEST_SKIP() << "ffmpeg is not available";
  AVStream* s = reinterpret_cast<AVStream*>(1);
  EXPECT_EQ(CDxUtilities::GetPin(in.get(), DxDirection::Output, 1, &s), 0);
  EXPECT_EQ(s, in->streams[1]);
  // Past the streams of that direction: not found, and the out stream is cleared.
  EXPECT_EQ(CDxUtilities::GetPin(in.get(), DxDirection::Output, 2, &s), AVERROR_STREAM_NOT_FOUND);
  EXPECT_EQ(s, nullptr);
  // A demuxer has no inputs.
  EXPECT_EQ(CDxUtilities::GetPin(in.get(), DxDirection::Input, 0, &s), AVERROR_STREAM_NOT_FOUND);
  EXPECT_EQ(CDxUtilities::GetInPin(in.get(), 0), nullptr);
  EXPECT_EQ(CDxUtilities::GetPin(nullptr, DxDirection::Output, 0, &s), AVERROR(EINVAL));
  EXPECT_EQ(CDxUtilities::GetPin(in.get(), DxDirection::Output, 0, nullptr), AVERROR(EINVAL));
  // The first output whatever index is passed.
  EXPECT_EQ(CDxUtilities::GetOutPin(in.get(), 1), in->streams[0]);

  // A muxer's streams are its inputs.
  AVFormatContext* out = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&out, nullptr, "avi", nullptr), 0);
  AVStream* a = avformat_new_stream(out, nullptr);
  AVStream* b = avformat_new_stream(out, nullptr);
  EXPECT_EQ(CDxUtilities::GetInPin(out, 0), a);
  EXPECT_EQ(CDxUtilities::GetInPin(out, 1), b);
  EXPECT_EQ(CDxUtilities::GetInPin(out, 2), nullptr);
  EXPECT_EQ(CDxUtilities::GetOutPin(out), nullptr);
  avformat_free_context(out);
}

TEST(CDxUtilities, VideoOutputIsTheFirstVideoStream) {
  InputPtr mixed = Open(AudioThenVideo());
  InputPtr two = Open(TwoVideos());
  if (!mixed || !two) GTEST_SKIP() << "ffmpeg is not available";
  AVStream* s = nullptr;
  ASSERT_TRUE(CDxUtilities::FindFilterVideoOutputPin(mixed.get(), &s));
  EXPECT_EQ(s, mixed->streams[1]);  // the audio stream before it is passed over
  ASSERT_TRUE(CDxUtilities::FindFilterVideoOutputPin(two.get(), &s));
  EXPECT_EQ(s, two->streams[0]);
  EXPECT_EQ(s->codecpar->width, 64);
  EXPECT_FALSE(CDxUtilities::FindFilterVideoOutputPin(two.get(), nullptr));
}

TEST(CDxUtilities, AudioBesideTheVideoOrNone) {
  InputPtr mixed = Open(AudioThenVideo());
  InputPtr two = Open(TwoVideos());
  if (!mixed || !two) GTEST_SKIP() << "ffmpeg is not available";
  AVStream* s = nullptr;
  EXPECT_EQ(CDxUtilities::FindUpstreamAudioOutputPin(mixed.get(), mixed->streams[1], &s), 0);
  EXPECT_EQ(s, mixed->streams[0]);
  // Video alone: no audio, no error text needed.
  EXPECT_EQ(CDxUtilities::FindUpstreamAudioOutputPin(two.get(), two->streams[0], &s), AVERROR_STREAM_NOT_FOUND);
  EXPECT_EQ(s, nullptr);
  // A stream of another source, or no out argument.
  EXPECT_EQ(CDxUtilities::FindUpstreamAudioOutputPin(mixed.get(), two->streams[0], &s), AVERROR(EINVAL));
  EXPECT_EQ(CDxUtilities::FindUpstreamAudioOutputPin(mixed.get(), mixed->streams[1], nullptr), AVERROR(EINVAL));
}

TEST(CDxUtilities, ErrorTextNamesAndDescribesTheError) {
  EXPECT_EQ(CDxUtilities::ErrorBoxText("Error: can't load input video file.", 0), "Error: can't load input video file.");
  EXPECT_EQ(CDxUtilities::ErrorBoxText("Error: can't load input video file.", AVERROR(ENOENT)),
            "Error: can't load input video file.\n\nError code = AVERROR(ENOENT) (FFFFFFFE)\nDescription = "
            "No such file or directory");
  EXPECT_EQ(CDxUtilities::ErrorName(AVERROR_INVALIDDATA), "AVERROR_INVALIDDATA");
  EXPECT_EQ(CDxUtilities::ErrorDescription(AVERROR_INVALIDDATA), "Invalid data found when processing input");
  EXPECT_EQ(CDxUtilities::ErrorName(-5000), "Unknown");
  const std::string text = CDxUtilities::ErrorBoxText("Failed.", AVERROR_EOF);
  EXPECT_NE(text.find("\n\nError code = AVERROR_EOF (DFB9B0BB)\nDescription = End of file"), std::string::npos) << text;

  // Shown with the stop icon outside batch mode, logged in it.
  struct Recorder : CSilentReporter {
    bool bBatch = false;
    std::string strShown, strLogged;
    ReportIcon icon = ReportIcon::None;
    void Message(const std::string& t, ReportIcon i) override { strShown = t, icon = i; }
    void Log(const std::string& t) override { strLogged = t; }
    bool IsBatchMode() const override { return bBatch; }
  } r;
  CDxUtilities::ShowErrorBox(r, "Failed.", AVERROR_EOF);
  EXPECT_EQ(r.strShown, text);
  EXPECT_EQ(r.icon, ReportIcon::Error);
  // In batch mode too: there the message reaches standard error.
  r.bBatch = true;
  r.strShown.clear();
  CDxUtilities::ShowErrorBox(r, "Failed.", 0);
  EXPECT_EQ(r.strShown, "Failed.");
}

}  // namespace
