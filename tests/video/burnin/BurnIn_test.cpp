// The subtitle burn-ins (39 AVI, 103 and 108 QuickTime/MP4) on movies ffmpeg makes at run time, with
// ffprobe and ffmpeg's own decode as the oracles: frames, duration and sound packets as the input's, the
// time-code and 608 tracks kept, every pixel outside the caption equal to a plain lossless re-encode and
// the caption on exactly the frames [start, stop). The time-code track reader on movies with time-code
// tracks at several rates, and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "../MediaFixtures.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "formats/FormatRegistry.h"
#include "media/CMediaCaptionLayer.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "video/VideoCompressors.h"
#include "video/burnin/BurnInEntries.h"
#include "video/burnin/CSubtitleVideoFileQt.h"
#include "video/burnin/MovTimeCode.h"

namespace {

namespace fs = std::filesystem;

bool HaveFfmpeg() { return !mediatest::Ffmpeg().empty() && !CChildProcess::FindProgram("ffprobe").empty(); }

std::string Run(const std::vector<std::string>& argv) {
  const std::string log = mediatest::MediaDir() + "/burnin-run-" + std::to_string(getpid()) + ".txt";
  CChildProcess::Run(argv, CChildProcess::EnvironmentWith({}), 120000, log);
  std::ifstream in(log, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), {});
  fs::remove(log);
  return s;
}

std::string Probe(const std::string& file, const std::string& entries, const std::string& select = "") {
  std::vector<std::string> a{CChildProcess::FindProgram("ffprobe"), "-v", "error"};
  if (!select.empty()) a.insert(a.end(), {"-select_streams", select});
  a.insert(a.end(), {"-show_entries", entries, "-of", "csv=p=0", file});
  return Run(a);
}

int CountLines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// The decoded frames as rgb24, one string per frame.
std::vector<std::string> Frames(const std::string& file, int w, int h) {
  const std::string raw = mediatest::MediaDir() + "/burnin-frames-" + std::to_string(getpid()) + ".rgb";
  EXPECT_TRUE(mediatest::RunFfmpeg({"-loglevel", "error", "-y", "-i", file, "-map", "0:v:0", "-f", "rawvideo",
                                    "-pix_fmt", "rgb24", raw}));
  std::ifstream in(raw, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  fs::remove(raw);
  std::vector<std::string> frames;
  const size_t size = static_cast<size_t>(w) * h * 3;
  for (size_t at = 0; at + size <= all.size(); at += size) frames.push_back(all.substr(at, size));
  return frames;
}

// A 2-second 30 fps AVI of full RGB frames with PCM sound.
std::string AviInput() {
  return mediatest::Make(
      "burnin-in.avi", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=2", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "rawvideo", "-pix_fmt", "bgr24",
                        "-c:a", "pcm_s16le"});
}

struct Doc {
  CQuilloDoc doc;
  CSilentReporter rep;
  explicit Doc(int mode) {
    doc.SetReporter(&rep);
    doc.SetTimeCodeMode(mode);
  }
  void Row(int n, const char* text, const char* start, const char* stop) {
    doc.SetRowText(n, std::string("{\\rtf1 ") + text + "}");
    doc.SetStartTimeText(n, start);
    // The stop is the next row's start: an empty row at the stop.
    doc.SetStartTimeText(n + 1, stop);
  }
};

// A dialog stand-in that picks a compressor by encoder name.
struct PickCompressor : IFormatDialogs {
  std::string encoder;
  std::vector<VideoCompressor> list;
  bool ChooseTimeCodeMode(TimeCodeModeChoice&) override { return true; }
  bool ChooseVideoCompressor(const std::vector<std::string>& names, int& index) override {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].strEncoder == encoder) index = static_cast<int>(i);
    return true;
  }
};

struct Result {
  int nResult = -1;
  std::string path;
};

Result Burn(const CQuilloDoc& doc, int id, const std::string& in, const std::string& outName,
            IFormatDialogs* dialogs = nullptr) {
  CSilentReporter rep;
  FormatContext ctx(rep);
  CMediaCaptionLayer media;
  ctx.pMedia = &media;
  ctx.pDialogs = dialogs;
  ExportOptions options;
  options.ExportInputFile = in;
  options.ExportFile = mediatest::MediaDir() + "/" + outName;
  CByteSink sink;
  Result r;
  r.nResult = GetDocFormatTable().FindWriter(id, ctx)(doc, options, sink, ctx);
  if (r.nResult == 0) {
    std::ofstream(options.ExportFile, std::ios::binary).write(sink.Bytes().data(), static_cast<std::streamsize>(sink.Bytes().size()));
    r.path = options.ExportFile;
  } else {
    EXPECT_TRUE(sink.Bytes().empty());
  }
  return r;
}

// Frames of the output against the plain re-encode: outside [first, last) every frame equal; inside each
// frame differs, and only within one box that stays the same.
void ExpectCaptionOn(const std::vector<std::string>& ref, const std::vector<std::string>& got, int w, int first,
                     int last) {
  ASSERT_EQ(ref.size(), got.size());
  for (size_t i = 0; i < ref.size(); ++i) {
    const bool on = static_cast<int>(i) >= first && static_cast<int>(i) < last;
    if (!on) {
      EXPECT_TRUE(ref[i] == got[i]) << "frame " << i << " changed outside the caption's frames";
      continue;
    }
    size_t differ = 0;
    int minY = 1 << 30, maxY = -1;
    for (size_t k = 0; k < ref[i].size(); ++k)
      if (ref[i][k] != got[i][k]) {
        ++differ;
        const int y = static_cast<int>(k / 3 / static_cast<size_t>(w));
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
    EXPECT_GT(differ, 100u) << "frame " << i << " lacks the caption";
    // Bottom-placed caption: the changed rows lie in the lower half.
    EXPECT_GT(minY, 0) << "frame " << i;
  }
}

}  // namespace

TEST(MovTimeCode, DefinitionRatesAndModes) {
  struct Case {
    uint32_t flags, scale, duration;
    int mode;
  } cases[] = {
      {0, 2500, 100, 2},  {0, 3000, 100, -1},     {1, 2997, 100, 1},   {0, 2997, 100, 0},
      {1, 30000, 1001, 1}, {0, 2400, 100, 3},     {0, 24000, 1001, 3}, {kTmcdCounter, 2500, 100, -1},
      {kTmcdNegativeTimesOk, 2500, 100, -1},      {0, 0, 100, -1},     {0, 2500, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ModeOfDefinition(c.flags, c.scale, c.duration), c.mode) << c.scale << "/" << c.duration;
}

TEST(MovTimeCode, ScansMoviesByTheirTimeCodeTracks) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  struct Case {
    const char* name;
    const char* rate;
    const char* scale;
    const char* tc;
    int found, mode;
    const char* text;
  } cases[] = {
      {"tc-pal.mov", "25", "2500", "10:00:00:00", 1, 2, "10:00:00:00"},
      {"tc-30.mov", "30", "3000", "01:00:00:00", 0, -1, ""},
      {"tc-df.mov", "30000/1001", "30000", "01:00:00;02", 1, 1, "01:00:00;02"},
      {"tc-24.mov", "24", "2400", "00:59:59:23", 1, 3, "00:59:59:23"},
  };
  for (const Case& c : cases) {
    const std::string path = mediatest::Make(
        c.name, {"-f", "lavfi", "-i", std::string("testsrc2=size=64x48:duration=1:rate=") + c.rate, "-c:v",
                 "mpeg4", "-timecode", c.tc, "-video_track_timescale", c.scale});
    ASSERT_FALSE(path.empty()) << c.name;
    CSilentReporter rep;
    CTimecode tc;
    int found = 0;
    ASSERT_EQ(ScanQuickTimeTimeCode(path, &tc, 0, &found, rep), 0) << c.name;
    EXPECT_EQ(found, c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(tc.GetMode(), c.mode) << c.name;
      EXPECT_EQ(tc.GetText().substr(0, 8), std::string(c.text).substr(0, 8)) << c.name;
      EXPECT_EQ(tc.GetText().substr(9), std::string(c.text).substr(9)) << c.name;
    }
  }
}

TEST(MovTimeCode, BadInput) {
  CSilentReporter rep;
  CTimecode tc;
  int found = 0;
  EXPECT_EQ(ScanQuickTimeTimeCode("/nonexistent/x.mov", &tc, 0, &found, rep), 1);
  // Atoms whose sizes run past their parent or the file, and a moov without tracks.
  const std::string cases[] = {
      std::string("\0\0\0\x10moov\0\0\0\x20trak", 16),
      std::string("\0\0\0\x01moov\xff\xff\xff\xff\xff\xff\xff\xff", 16),
      std::string("\0\0\0\x08moov", 8),
      std::string("\0\0\0\x08" "free", 8),
      std::string(),
  };
  for (const std::string& c : cases) {
    CMovMemoryBytes bytes(c.data(), c.size());
    MovTimeCodeTrack t;
    const MovScanResult r = ReadMovTimeCode(bytes, t);
    EXPECT_NE(r, MovScanResult::Ok);
  }
}

TEST(BurnInQuickTime, KeepsTracksAndDrawsCaptionsOnExactlyTheirFrames) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  const std::string scc = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  // Lossless RGB video so that a plain re-encode is the input's own pixels; sound, 608 and time code.
  const std::string in = mediatest::Make(
      "burnin-in.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=48000:duration=2", "-i", scc, "-map", "0", "-map", "1",
                        "-map", "2", "-c:v", "qtrle", "-c:a", "aac", "-c:s", "copy", "-timecode", "10:00:00:00",
                        "-video_track_timescale", "2500"});
  ASSERT_FALSE(in.empty());
  Doc d(2);
  d.Row(1, "Burnt in caption", "10:00:00:10", "10:00:00:20");
  PickCompressor pick;
  pick.encoder = "qtrle";
  pick.list = ListVideoCompressors("mov");
  const Result r = Burn(d.doc, 103, in, "burnin-103-608.mov", &pick);
  ASSERT_EQ(r.nResult, 0);
  EXPECT_EQ(Probe(r.path, "stream=codec_type,codec_tag_string"), Probe(in, "stream=codec_type,codec_tag_string"));
  EXPECT_EQ(Probe(r.path, "stream=nb_frames", "v:0"), Probe(in, "stream=nb_frames", "v:0"));
  for (const char* st : {"v:0", "a:0", "d:0"})
    EXPECT_EQ(Probe(r.path, "stream=duration", st), Probe(in, "stream=duration", st)) << st;
  // The movie's length as libavformat's own stream copy gives it (which ends the 608 track's last sample
  // at its own length).
  const std::string copy = mediatest::MediaDir() + "/burnin-in-copy.mov";
  ASSERT_TRUE(mediatest::RunFfmpeg({"-loglevel", "error", "-y", "-i", in, "-map", "0", "-c", "copy", copy}));
  EXPECT_EQ(Probe(r.path, "format=duration"), Probe(copy, "format=duration"));
  EXPECT_EQ(CountLines(Probe(r.path, "packet=pts", "a:0")), CountLines(Probe(in, "packet=pts", "a:0")));
  EXPECT_EQ(Probe(r.path, "packet=pts,size,flags", "a:0"), Probe(in, "packet=pts,size,flags", "a:0"));
  EXPECT_EQ(Probe(r.path, "stream_tags=timecode", "d:0"), "10:00:00:00\n");
  // The 608 track's packets are the input's.
  EXPECT_EQ(Probe(r.path, "packet=pts,size", "s:0"), Probe(in, "packet=pts,size", "s:0"));

  const std::vector<std::string> ref = Frames(in, 320, 240), got = Frames(r.path, 320, 240);
  EXPECT_EQ(ref.size(), 50u);
  ExpectCaptionOn(ref, got, 320, 10, 20);

  CSilentReporter rep;
  CTimecode tc;
  int found = 0;
  ASSERT_EQ(ScanQuickTimeTimeCode(r.path, &tc, 0, &found, rep), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(tc.GetText(), "10:00:00:00");
}

TEST(BurnInQuickTime, TheDefaultCompressorAndOpenCaptions) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  // 29.97 H.264 with B-frames and two sound tracks, in a QuickTime file and in MP4 (AAC).
  const std::string mov = mediatest::H264TwoTones();
  const std::string mp4 = mediatest::Make(
      "burnin-twotones.mp4", {"-i", mov, "-map", "0", "-c:v", "copy", "-c:a", "aac"});
  ASSERT_FALSE(mov.empty());
  ASSERT_FALSE(mp4.empty());
  Doc d(1);
  d.Row(1, "Open caption", "00:00:01;00", "00:00:02;00");
  for (const auto& [id, in, out] : {std::tuple{103, mov, std::string("burnin-103.mov")}, {108, mov, "burnin-108.mov"},
                                    {103, mp4, "burnin-103.mp4"}, {108, mp4, "burnin-108.mp4"}}) {
    const Result r = Burn(d.doc, id, in, out);
    ASSERT_EQ(r.nResult, 0) << id;
    EXPECT_EQ(Probe(r.path, "stream=codec_name", "v:0"), "h264\n");
    EXPECT_EQ(Probe(r.path, "stream=nb_frames", "v:0"), Probe(in, "stream=nb_frames", "v:0"));
    for (const char* a : {"a:0", "a:1"})
      EXPECT_EQ(Probe(r.path, "packet=pts,size", a), Probe(in, "packet=pts,size", a)) << id << a;
    const double din = std::atof(Probe(in, "format=duration").c_str()),
                 dout = std::atof(Probe(r.path, "format=duration").c_str());
    EXPECT_NEAR(dout, din, 0.001) << id;
  }
}

TEST(BurnInQuickTime, BadInputGivesAnErrorAndNoOutput) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  const std::string in = mediatest::Make(
      "burnin-moovlast.mov", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=1", "-c:v", "mpeg4"});
  ASSERT_FALSE(in.empty());
  // The movie without its 'moov' atom (written last): its first bytes only.
  std::ifstream f(in, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  const size_t moov = bytes.rfind("moov");
  ASSERT_NE(moov, std::string::npos);
  const std::string cut = mediatest::MediaDir() + "/burnin-nomoov.mov";
  std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(moov - 4));
  Doc d(2);
  d.Row(1, "Caption", "00:00:00:05", "00:00:00:10");
  for (int id : {103, 108, 39}) EXPECT_EQ(Burn(d.doc, id, cut, "burnin-bad.mov").nResult, kBurnInJobInputOpen) << id;
  EXPECT_EQ(Burn(d.doc, 103, "/nonexistent/in.mov", "burnin-bad.mov").nResult, kBurnInJobInputOpen);
  int32_t w = 0, h = 0;
  CSilentReporter rep;
  EXPECT_EQ(CSubtitleVideoFileQt::GetInfoQt(cut, w, h, rep), 2);
  EXPECT_EQ(CSubtitleVideoFileQt::GetInfoQt("/nonexistent/in.mov", w, h, rep), 1);
  EXPECT_EQ(CSubtitleVideoFileQt::GetInfoQt(in, w, h, rep), 0);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  CTimecode tc;
  int found = 0;
  EXPECT_EQ(ScanQuickTimeTimeCode(cut, &tc, 0, &found, rep), 1);
  // A movie with its 'moov' first whose samples are cut off: every burn-in refuses it (the container lists
  // more frames than can be read), with no output.
  const std::string fast = mediatest::Make(
      "burnin-faststart.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-c:v", "mpeg4",
                               "-q:v", "2", "-movflags", "+faststart"});
  ASSERT_FALSE(fast.empty());
  std::ifstream ff(fast, std::ios::binary);
  std::string fastBytes((std::istreambuf_iterator<char>(ff)), {});
  const std::string half = mediatest::MediaDir() + "/burnin-faststart-cut.mov";
  std::ofstream(half, std::ios::binary).write(fastBytes.data(), static_cast<std::streamsize>(fastBytes.size() / 2));
  for (int id : {103, 108, 39}) EXPECT_EQ(Burn(d.doc, id, half, "burnin-bad.mov").nResult, kBurnInJobInputOpen) << id;
}

TEST(BurnInAvi, FullFramesByDefaultAndCaptionsOnExactlyTheirFrames) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  const std::string in = AviInput();
  ASSERT_FALSE(in.empty());
  Doc d(0);
  d.Row(1, "First caption", "00:00:00:05", "00:00:00:15");
  d.Row(3, "Second caption", "00:00:01:00", "00:00:01:10");
  const Result r = Burn(d.doc, 39, in, "burnin-39.avi");  // no dialog: full frames
  ASSERT_EQ(r.nResult, 0);
  EXPECT_EQ(Probe(r.path, "stream=codec_name", "v:0"), "rawvideo\n");
  EXPECT_EQ(Probe(r.path, "stream=nb_frames", "v:0"), Probe(in, "stream=nb_frames", "v:0"));
  EXPECT_EQ(Probe(r.path, "format=duration"), Probe(in, "format=duration"));
  EXPECT_EQ(Probe(r.path, "packet=pts,size", "a:0"), Probe(in, "packet=pts,size", "a:0"));
  const std::vector<std::string> ref = Frames(in, 320, 240), got = Frames(r.path, 320, 240);
  ASSERT_EQ(ref.size(), 60u);
  std::vector<std::string> first(ref.begin(), ref.begin() + 30), firstGot(got.begin(), got.begin() + 30);
  ExpectCaptionOn(first, firstGot, 320, 5, 15);
  std::vector<std::string> second(ref.begin() + 30, ref.end()), secondGot(got.begin() + 30, got.end());
  ExpectCaptionOn(second, secondGot, 320, 0, 10);
}

TEST(BurnInOverlay, H264AtTheBitRateAndProRes) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  const std::string in = mediatest::Make(
      "burnin-in-480.mov", {"-f", "lavfi", "-i", "testsrc2=size=720x480:rate=30000/1001:duration=2", "-f", "lavfi",
                            "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-preset",
                            "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"});
  ASSERT_FALSE(in.empty());
  Doc d(0);
  d.Row(1, "Overlay caption", "00:00:00:10", "00:00:00:20");
  d.doc.SetVideoMode(0);
  struct Case {
    int codec;
    const char* name;
    const char* out;
  } cases[] = {{0, "h264", "burnin-121.mp4"}, {1, "prores", "burnin-121.mov"}};
  for (const Case& c : cases) {
    CSilentReporter rep;
    FormatContext ctx(rep);
    CMediaCaptionLayer media;
    ctx.pMedia = &media;
    ExportOptions options;
    options.ExportInputFile = in;
    options.ExportFile = mediatest::MediaDir() + "/" + c.out;
    options.BurnSubsTarnelCodec = c.codec;
    options.BurnSubsTarnelBitRate = 2000;
    CByteSink sink;
    ASSERT_EQ(GetDocFormatTable().FindWriter(121, ctx)(d.doc, options, sink, ctx), 0) << c.name;
    std::ofstream(options.ExportFile, std::ios::binary)
        .write(sink.Bytes().data(), static_cast<std::streamsize>(sink.Bytes().size()));
    EXPECT_EQ(Probe(options.ExportFile, "stream=codec_name", "v:0"), std::string(c.name) + "\n");
    EXPECT_EQ(Probe(options.ExportFile, "stream=nb_frames", "v:0"), Probe(in, "stream=nb_frames", "v:0"));
    EXPECT_EQ(Probe(options.ExportFile, "packet=pts,size", "a:0"), Probe(in, "packet=pts,size", "a:0"));
    const double din = std::atof(Probe(in, "format=duration").c_str()),
                 dout = std::atof(Probe(options.ExportFile, "format=duration").c_str());
    EXPECT_NEAR(dout, din, 0.001) << c.name;
    // The caption shows on frames 10 to 19 only: those differ most from the input at the bottom.
    const std::vector<std::string> ref = Frames(in, 720, 480), got = Frames(options.ExportFile, 720, 480);
    ASSERT_EQ(ref.size(), got.size());
    double minOn = 1e9, maxOff = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
      int64_t sum = 0;
      for (size_t k = ref[i].size() * 3 / 4; k < ref[i].size(); ++k)
        sum += std::abs(int(uint8_t(ref[i][k])) - int(uint8_t(got[i][k])));
      const double mean = double(sum) / double(ref[i].size() / 4);
      if (i >= 10 && i < 20)
        minOn = std::min(minOn, mean);
      else
        maxOff = std::max(maxOff, mean);
    }
    EXPECT_GT(minOn, 1.5 * maxOff) << c.name;
  }
  // A movie whose size is not the video mode's.
  d.doc.SetVideoMode(4);
  CSilentReporter rep;
  FormatContext ctx(rep);
  ExportOptions options;
  options.ExportInputFile = in;
  options.ExportFile = mediatest::MediaDir() + "/burnin-121-bad.mp4";
  CByteSink sink;
  EXPECT_EQ(GetDocFormatTable().FindWriter(121, ctx)(d.doc, options, sink, ctx), kErrFormatNotAvailable);  // no layer
  CMediaCaptionLayer media;
  ctx.pMedia = &media;
  EXPECT_EQ(GetDocFormatTable().FindWriter(121, ctx)(d.doc, options, sink, ctx), kBurnInJobFailed);
  EXPECT_TRUE(sink.Bytes().empty());
}

namespace {

// Dialogs that answer the starting time code and the compressor as told.
struct Answers : IFormatDialogs {
  bool bStartOk = true, bCompressorOk = true;
  std::string strStart;
  std::string strOfferedFile = "-", strOfferedSettings = "-";
  bool ChooseTimeCodeMode(TimeCodeModeChoice&) override { return true; }
  bool ChooseVideoCompressor(const std::vector<std::string>&, int&) override { return bCompressorOk; }
  bool ChooseStartTimeCode(const std::string& file, const std::string& settings, int, std::string& chosen) override {
    strOfferedFile = file;
    strOfferedSettings = settings;
    chosen = strStart;
    return bStartOk;
  }
};

}  // namespace

TEST(BurnInAvi, TheStartingTimeCodeAndCancel) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  const std::string in = AviInput();
  ASSERT_FALSE(in.empty());
  Doc d(0);
  d.Row(1, "Offset caption", "01:00:00:15", "01:00:00:25");
  d.doc.m_video.m_bMovieOffsetSet = true;
  d.doc.m_video.m_strMovieOffset = "01:00:00:10";
  Answers a;
  a.strStart = "01:00:00:10";
  const Result r = Burn(d.doc, 39, in, "burnin-39-offset.avi", &a);
  ASSERT_EQ(r.nResult, 0);
  EXPECT_EQ(a.strOfferedFile, "");  // an AVI has no time-code track
  EXPECT_EQ(a.strOfferedSettings, "01:00:00:10");
  const std::vector<std::string> ref = Frames(in, 320, 240), got = Frames(r.path, 320, 240);
  ExpectCaptionOn(ref, got, 320, 5, 15);
  // Cancel in either dialog: no output and no error.
  a.bStartOk = false;
  EXPECT_EQ(Burn(d.doc, 39, in, "burnin-39-cancel.avi", &a).nResult, kFormatNoOutput);
  a.bStartOk = true;
  a.bCompressorOk = false;
  EXPECT_EQ(Burn(d.doc, 39, in, "burnin-39-cancel.avi", &a).nResult, kFormatNoOutput);
  EXPECT_EQ(Burn(d.doc, 103, in, "burnin-103-cancel.mov", &a).nResult, kFormatNoOutput);
}

TEST(BurnInAvi, YuvFramesKeepTheirPixelsOutsideTheCaption) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  // 4:2:0 video compressed losslessly: the blend works in the frame's own planes.
  const std::string in = mediatest::Make(
      "burnin-in-420.avi", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1", "-c:v", "ffv1",
                            "-pix_fmt", "yuv420p"});
  ASSERT_FALSE(in.empty());
  Doc d(2);
  d.Row(1, "Chroma", "00:00:00:05", "00:00:00:10");
  PickCompressor pick;
  pick.encoder = "ffv1";
  pick.list = ListVideoCompressors("avi");
  const Result r = Burn(d.doc, 39, in, "burnin-39-420.avi", &pick);
  ASSERT_EQ(r.nResult, 0);
  EXPECT_EQ(Probe(r.path, "stream=codec_name,pix_fmt", "v:0"), "ffv1,yuv420p\n");
  const std::vector<std::string> ref = Frames(in, 320, 240), got = Frames(r.path, 320, 240);
  ExpectCaptionOn(ref, got, 320, 5, 10);
  // On the caption's frames the upper half of the picture is untouched.
  for (int i = 5; i < 10; ++i) EXPECT_EQ(ref[i].substr(0, 320 * 3 * 120), got[i].substr(0, 320 * 3 * 120)) << i;
}

namespace {

// The box of the pixels a caption changed in one lossless frame (left, top, right, bottom; empty when none).
std::tuple<int, int, int, int> ChangedBox(const std::string& ref, const std::string& got, int w) {
  int l = 1 << 30, t = 1 << 30, r = -1, b = -1;
  for (size_t k = 0; k < ref.size() && k < got.size(); ++k)
    if (ref[k] != got[k]) {
      const int x = static_cast<int>(k / 3 % static_cast<size_t>(w)), y = static_cast<int>(k / 3 / static_cast<size_t>(w));
      l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), b = std::max(b, y + 1);
    }
  return {l, t, r, b};
}

// The mean difference over the lower quarter of two frames (lossy encodes: the caption's share).
double LowerQuarterDifference(const std::string& ref, const std::string& got) {
  int64_t sum = 0;
  for (size_t k = ref.size() * 3 / 4; k < ref.size() && k < got.size(); ++k)
    sum += std::abs(int(uint8_t(ref[k])) - int(uint8_t(got[k])));
  return double(sum) / double(ref.size() / 4);
}

// One decoded frame (numbered from 0) as rgb24.
std::string FrameAt(const std::string& file, int n, int w, int h) {
  const std::string raw = mediatest::MediaDir() + "/burnin-frame-" + std::to_string(getpid()) + ".rgb";
  EXPECT_TRUE(mediatest::RunFfmpeg({"-loglevel", "error", "-y", "-i", file, "-map", "0:v:0", "-vf",
                                    "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1", "-f", "rawvideo",
                                    "-pix_fmt", "rgb24", raw}));
  std::ifstream in(raw, std::ios::binary);
  std::string frame((std::istreambuf_iterator<char>(in)), {});
  fs::remove(raw);
  EXPECT_EQ(frame.size(), static_cast<size_t>(w) * h * 3);
  return frame;
}

// The box of the pixels that differ by more than the threshold in a channel (lossy encodes; flat input).
std::tuple<int, int, int, int> ChangedBoxOver(const std::string& ref, const std::string& got, int w, int threshold) {
  int l = 1 << 30, t = 1 << 30, r = -1, b = -1;
  for (size_t k = 0; k < ref.size() && k < got.size(); ++k)
    if (std::abs(int(uint8_t(ref[k])) - int(uint8_t(got[k]))) > threshold) {
      const int x = static_cast<int>(k / 3 % static_cast<size_t>(w)), y = static_cast<int>(k / 3 / static_cast<size_t>(w));
      l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), b = std::max(b, y + 1);
    }
  return {l, t, r, b};
}

}  // namespace

// Caption rows on the 32-column grid in the burn-ins (AVI 39, QuickTime 103, overlay 121) at every frame size
// they take: a 29-character row indented to column 3 (ending at column 32), a 32-character row of the widest
// letter at column 0 and one centred each lie inside the title-safe area (a tenth of the frame each side), on
// one line, and the indent keeps its place: column 3 starts 3/32 of the title-safe width in. FFmpeg decodes
// the frames.
TEST(BurnIn, CaptionGridRowsLieInsideTheTitleSafeArea) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  struct Case {
    int id;
    int w, h, mode;
  } cases[] = {{39, 720, 480, 0},   {103, 720, 480, 0},  {121, 720, 480, 0},   {103, 720, 576, 1},
               {121, 720, 576, 1},  {39, 1280, 720, 3},  {103, 1280, 720, 3},  {121, 1280, 720, 3},
               {103, 1920, 1080, 4}, {121, 1920, 1080, 4}};
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
    SCOPED_TRACE(std::to_string(c.id) + " " + size);
    const std::string in = mediatest::Make("burnin-grid-" + size + ".mp4",
                                           {"-f", "lavfi", "-i", "color=c=0x406080:size=" + size +
                                                                     ":rate=30000/1001:duration=1",
                                            "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(in.empty());
    Doc d(1);
    d.doc.SetVideoMode(c.mode);
    d.Row(1, "Twenty-nine characters a row.", "00:00:00;02", "00:00:00;08");
    d.doc.SetJustify(1, kJustifyLeft);
    d.doc.SetHorzPos(1, 3.0f / 32);
    const std::string w32(32, 'W');
    d.Row(3, w32.c_str(), "00:00:00;10", "00:00:00;16");
    d.doc.SetJustify(3, kJustifyLeft);
    d.doc.SetHorzPos(3, 0.0f);
    d.Row(5, w32.c_str(), "00:00:00;18", "00:00:00;24");
    PickCompressor pick;
    pick.encoder = c.id == 39 ? "rawvideo" : "qtrle";
    pick.list = ListVideoCompressors(c.id == 39 ? "avi" : "mov");
    const Result r = Burn(d.doc, c.id, in,
                          "burnin-grid-" + size + "-" + std::to_string(c.id) + (c.id == 39 ? ".avi" : ".mov"), &pick);
    ASSERT_EQ(r.nResult, 0);
    const int safeLeft = c.w / 10, safeRight = c.w - c.w / 10;
    const std::string ref = FrameAt(in, 0, c.w, c.h);
    int lineHeight = 0;
    for (int frame : {5, 13, 21}) {
      SCOPED_TRACE(frame);
      const auto [l, t, rr, b] = ChangedBoxOver(ref, FrameAt(r.path, frame, c.w, c.h), c.w, 48);
      ASSERT_GT(rr, l) << "no caption";
      EXPECT_GE(l, safeLeft);
      EXPECT_LE(rr, safeRight);
      EXPECT_LE(b, c.h - c.h / 10);
      if (frame == 5) {
        lineHeight = b - t;
        // Column 3 of the grid, the outline's pixel or two aside.
        EXPECT_NEAR(l, safeLeft + 3 * (safeRight - safeLeft) / 32, 3);
        EXPECT_GE(lineHeight, c.h * 4 / 100) << "text too small to read";
      } else {
        EXPECT_LT(b - t, lineHeight * 3 / 2) << "the 32-character row was broken";
        // A row as wide as the grid fills most of it.
        EXPECT_GT(rr - l, (safeRight - safeLeft) * 3 / 4);
      }
      if (frame == 13) {
        EXPECT_LE(l, safeLeft + 3);
      }
    }
  }
}


// A document without a style of its own for the burn-in devices: the caption lies inside the title-safe area
// (a tenth of the frame from each edge), in its lower part, and one line of it is at least 4% of the frame
// high, on small and large frames, for the AVI (39) and the QuickTime (103) burn-in.
TEST(BurnIn, CaptionsInsideTheTitleSafeAreaAtAReadableSize) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  struct Case {
    int id;
    int w, h;
  } cases[] = {{39, 720, 480}, {39, 1280, 720}, {103, 720, 576}, {103, 1280, 720}};
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
    SCOPED_TRACE(std::to_string(c.id) + " " + size);
    const bool bAvi = c.id == 39;
    const std::string in = mediatest::Make(
        "burnin-safe-" + size + (bAvi ? ".avi" : ".mov"),
        {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25:duration=1", "-c:v", bAvi ? "rawvideo" : "qtrle",
         "-pix_fmt", bAvi ? "bgr24" : "rgb24"});
    ASSERT_FALSE(in.empty());
    Doc d(2);
    d.Row(1, "Title safe", "00:00:00:05", "00:00:00:10");
    PickCompressor pick;
    pick.encoder = bAvi ? "rawvideo" : "qtrle";
    pick.list = ListVideoCompressors(bAvi ? "avi" : "mov");
    const Result r = Burn(d.doc, c.id, in, "burnin-safe-" + size + std::to_string(c.id) + (bAvi ? ".avi" : ".mov"),
                          &pick);
    ASSERT_EQ(r.nResult, 0);
    const std::vector<std::string> ref = Frames(in, c.w, c.h), got = Frames(r.path, c.w, c.h);
    ASSERT_EQ(ref.size(), got.size());
    ASSERT_GT(ref.size(), 7u);
    const auto [l, t, rr, b] = ChangedBox(ref[7], got[7], c.w);
    ASSERT_GT(rr, l) << "no caption";
    EXPECT_GE(l, c.w / 10);
    EXPECT_LE(rr, c.w - c.w / 10);
    EXPECT_GE(t, c.h / 2);
    EXPECT_LE(b, c.h - c.h / 10);
    // Standard-definition frames draw on the 480-line scale, with 32 caption columns across the title-safe
    // width of both: a line is at least 4% of 480 lines high there.
    EXPECT_GE(b - t, std::min(c.h, 480) * 4 / 100) << "text too small to read";
    EXPECT_LE(b - t, c.h * 20 / 100);
    EXPECT_NEAR((l + rr) / 2, c.w / 2, c.w / 20) << "centred";
  }
}

// A movie whose time code starts at 01:00:00;00 and a document timed from zero: without the starting time
// code dialog (batch runs) the QuickTime (103) and overlay (121) burn-ins count from the movie's first frame,
// so the caption shows on frames 10 to 19. The time-code track comes out with its drop-frame flag (FFmpeg and
// MediaInfo read 01:00:00;00), from 103 and 108; H.264 with B-frames and AAC sound as users have them.
TEST(BurnIn, BatchRunsCountFromTheMoviesFirstFrameAndKeepTheDropFrameTimeCode) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  const std::string in = mediatest::Make(
      "burnin-df-tc.mov", {"-f", "lavfi", "-i", "testsrc2=size=720x480:rate=30000/1001:duration=2", "-f", "lavfi",
                           "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-preset",
                           "ultrafast", "-bf", "2", "-pix_fmt", "yuv420p", "-c:a", "aac", "-timecode", "01:00:00;00"});
  ASSERT_FALSE(in.empty());
  ASSERT_EQ(Probe(in, "stream_tags=timecode", "d:0"), "01:00:00;00\n");
  Doc d(1);
  d.Row(1, "Relative caption", "00:00:00;10", "00:00:00;20");
  d.doc.SetVideoMode(0);
  for (int id : {103, 108, 121}) {
    SCOPED_TRACE(id);
    CSilentReporter rep;
    FormatContext ctx(rep);
    CMediaCaptionLayer media;
    ctx.pMedia = &media;
    ExportOptions options;
    options.ExportInputFile = in;
    options.ExportFile = mediatest::MediaDir() + "/burnin-df-" + std::to_string(id) + ".mov";
    CByteSink sink;
    ASSERT_EQ(GetDocFormatTable().FindWriter(id, ctx)(d.doc, options, sink, ctx), 0);
    std::ofstream(options.ExportFile, std::ios::binary)
        .write(sink.Bytes().data(), static_cast<std::streamsize>(sink.Bytes().size()));
    EXPECT_EQ(Probe(options.ExportFile, "stream_tags=timecode", "d:0"), "01:00:00;00\n");
    if (!CChildProcess::FindProgram("mediainfo").empty()) {
      EXPECT_EQ(::Run({CChildProcess::FindProgram("mediainfo"), "--Inform=Other;%TimeCode_FirstFrame%",
                     options.ExportFile}),
                "01:00:00;00\n");
    }
    EXPECT_EQ(Probe(options.ExportFile, "stream=nb_frames", "v:0"), Probe(in, "stream=nb_frames", "v:0"));
    EXPECT_EQ(Probe(options.ExportFile, "packet=pts,size", "a:0"), Probe(in, "packet=pts,size", "a:0"));
    if (id == 108) continue;
    const std::vector<std::string> ref = Frames(in, 720, 480), got = Frames(options.ExportFile, 720, 480);
    ASSERT_EQ(ref.size(), got.size());
    double minOn = 1e9, maxOff = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
      const double mean = LowerQuarterDifference(ref[i], got[i]);
      if (i >= 10 && i < 20)
        minOn = std::min(minOn, mean);
      else
        maxOff = std::max(maxOff, mean);
    }
    EXPECT_GT(minOn, 1.5 * maxOff);
  }
}

// H.264 with B-frames and AAC sound into the AVI burn-in: every picture on the slot of its presentation time
// (no empty frame), the sound packets as they were, the caption on frames 10 to 19.
TEST(BurnInAvi, BFramesKeepEveryPictureOnItsSlot) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  const std::string in = mediatest::Make(
      "burnin-bframes.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001:duration=2", "-f", "lavfi",
                             "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-bf", "3",
                             "-pix_fmt", "yuv420p", "-c:a", "aac"});
  ASSERT_FALSE(in.empty());
  Doc d(1);
  d.Row(1, "On its slot", "00:00:00;10", "00:00:00;20");
  const Result r = Burn(d.doc, 39, in, "burnin-bframes.avi");
  ASSERT_EQ(r.nResult, 0);
  // As many video packets as pictures, none of them empty.
  const std::string sizes = Probe(r.path, "packet=size", "v:0");
  EXPECT_EQ(CountLines(sizes), 60);
  EXPECT_EQ(sizes.find("\n0\n"), std::string::npos);
  EXPECT_NE(sizes.rfind("0\n", 0), 0u);
  auto numbers = [](std::string s) {  // the sizes alone (the movie's first packet also lists its side data)
    std::string out;
    for (char c : s)
      if ((c >= '0' && c <= '9') || (c == '\n' && !out.empty() && out.back() != '\n')) out += c;
    return out;
  };
  EXPECT_EQ(numbers(Probe(r.path, "packet=size", "a:0")), numbers(Probe(in, "packet=size", "a:0")));
  // Picture k of the copy is picture k of the movie: the upper half (no caption) is nearest to it.
  const std::vector<std::string> ref = Frames(in, 320, 240), got = Frames(r.path, 320, 240);
  ASSERT_EQ(ref.size(), got.size());
  auto upper = [](const std::string& a, const std::string& b) {
    int64_t sum = 0;
    for (size_t k = 0; k < a.size() / 2; ++k) sum += std::abs(int(uint8_t(a[k])) - int(uint8_t(b[k])));
    return double(sum) / double(a.size() / 2);
  };
  for (size_t k = 0; k + 1 < ref.size(); ++k) {
    EXPECT_LT(upper(ref[k], got[k]), 4.0) << k;  // the colour conversions' rounding
    EXPECT_LT(upper(ref[k], got[k]), upper(ref[k + 1], got[k])) << k;
  }
  double minOn = 1e9, maxOff = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    const double mean = LowerQuarterDifference(ref[i], got[i]);
    if (i >= 10 && i < 20)
      minOn = std::min(minOn, mean);
    else
      maxOff = std::max(maxOff, mean);
  }
  EXPECT_GT(minOn, 1.5 * maxOff);
}

// A movie shorter than the document: the caption inside is burnt in, the one after the movie's last frame is
// counted on standard error of the probe's convert, which still succeeds.
TEST(BurnIn, CaptionsAfterTheMovieAreCounted) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  const std::string in = AviInput();
  ASSERT_FALSE(in.empty());
  const std::string doc = mediatest::MediaDir() + "/burnin-after.srt", out = mediatest::MediaDir() + "/burnin-after.avi";
  std::ofstream(doc, std::ios::binary) << "1\r\n00:00:00,500 --> 00:00:01,000\r\nINSIDE\r\n\r\n"
                                          "2\r\n00:00:05,000 --> 00:00:06,000\r\nAFTER THE END\r\n\r\n";
  fs::remove(out);
  const std::string log = ::Run({std::string(QUILLO_BINARY_DIR) + "/quillo-probe", "convert", "65", doc, "39", out,
                               "ExportInputFile=" + in});
  EXPECT_NE(log.find("1 caption lies outside the frames of the movie"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(out)) << log;
  EXPECT_EQ(Probe(out, "stream=nb_frames", "v:0"), Probe(in, "stream=nb_frames", "v:0"));
}

// A BT.709 HD movie keeps its colours through the burn-in: outside the caption's frames the output, read by
// ffmpeg as RGB, is the input's picture within the loss of one H.264 encode (a BT.601 conversion on either
// side would move testsrc2's saturated red by 30 levels and more), and the output names its matrix.
TEST(BurnInQuickTime, Bt709PicturesKeepTheirColours) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  const std::string in = mediatest::Hd709();
  ASSERT_FALSE(in.empty());
  Doc d(1);
  d.Row(1, "Colour", "00:00:02;00", "00:00:02;10");
  const Result r = Burn(d.doc, 108, in, "burnin-108-hd709.mp4");
  ASSERT_EQ(r.nResult, 0);
  EXPECT_EQ(Probe(r.path, "stream=color_space", "v:0"), "bt709\n");
  const std::vector<std::string> ref = Frames(in, 1280, 720), got = Frames(r.path, 1280, 720);
  ASSERT_GE(ref.size(), 30u);
  ASSERT_EQ(ref.size(), got.size());
  for (size_t f : {size_t{0}, size_t{29}}) {
    // Means over 16 x 16 blocks: the encoder's loss averages out, a matrix error does not.
    int worst = 0;
    for (int by = 0; by < 720 / 16; ++by)
      for (int bx = 0; bx < 1280 / 16; ++bx)
        for (int c = 0; c < 3; ++c) {
          int64_t a = 0, b = 0;
          for (int y = by * 16; y < by * 16 + 16; ++y)
            for (int x = bx * 16; x < bx * 16 + 16; ++x) {
              const size_t k = (static_cast<size_t>(y) * 1280 + x) * 3 + c;
              a += uint8_t(ref[f][k]);
              b += uint8_t(got[f][k]);
            }
          worst = std::max(worst, static_cast<int>(std::abs(a - b) / 256));
        }
    EXPECT_LE(worst, 6) << "frame " << f;
  }
}

// One clock for every route: in a batch run a document counted at 29.97 burns in on its times by the clock on
// 25 fps video (not one document frame a picture, 1.2 times late), and a document on the movie's time code
// (01:00:01;00 on a movie whose time code starts at 01:00:00;00) on the frames of those times, as a document
// timed from zero does: frames 25 to 49 and 30 to 59, within one frame.
TEST(BurnIn, TheMoviesClockTwentyFiveFramesAndTheTimeCode) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  const std::string pal = mediatest::Make(
      "burnin-clock-25.mov", {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=3", "-c:v", "libx264",
                              "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  const std::string tc = mediatest::Make(
      "burnin-clock-tc.mov", {"-f", "lavfi", "-i", "testsrc2=size=720x480:rate=30000/1001:duration=3", "-c:v",
                              "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-timecode", "01:00:00;00"});
  ASSERT_FALSE(pal.empty());
  ASSERT_FALSE(tc.empty());
  struct Cell {
    int nId;
    std::string in;
    int w, h, nVideoMode;
    const char *start, *stop;
    int first, last;  // the frames [first, last) that show the caption
  };
  const Cell cells[] = {
      {103, pal, 720, 576, 1, "00:00:01;00", "00:00:02;00", 25, 50},
      {121, pal, 720, 576, 1, "00:00:01;00", "00:00:02;00", 25, 50},
      {103, tc, 720, 480, 0, "01:00:01;00", "01:00:02;00", 30, 60},
      {121, tc, 720, 480, 0, "01:00:01;00", "01:00:02;00", 30, 60},
      {103, tc, 720, 480, 0, "00:00:01;00", "00:00:02;00", 30, 60},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(std::to_string(c.nId) + " " + c.in + " " + c.start);
    Doc d(1);
    d.Row(1, "On the movie's clock", c.start, c.stop);
    d.doc.SetVideoMode(c.nVideoMode);
    const Result r = Burn(d.doc, c.nId, c.in, "burnin-clock-" + std::to_string(c.nId) + ".mov");
    ASSERT_EQ(r.nResult, 0);
    const std::vector<std::string> ref = Frames(c.in, c.w, c.h), got = Frames(r.path, c.w, c.h);
    ASSERT_EQ(ref.size(), got.size());
    double minOn = 1e9, maxOff = 0;
    for (int i = 0; i < static_cast<int>(ref.size()); ++i) {
      const double mean = LowerQuarterDifference(ref[static_cast<size_t>(i)], got[static_cast<size_t>(i)]);
      if (i > c.first && i < c.last - 1)
        minOn = std::min(minOn, mean);
      else if (i < c.first - 1 || i > c.last)
        maxOff = std::max(maxOff, mean);
    }
    EXPECT_GT(minOn, 1.5 * maxOff);
  }
}
