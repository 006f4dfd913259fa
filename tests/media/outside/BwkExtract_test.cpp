// The caption extraction library in process: the corpus transport stream's captions extracted (import 85)
// against the independent reference decodes, the media probe and the start time code it gives, and the
// result codes of inputs it cannot read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "document/CTimecode.h"
#include "media/CMediaCaptionLayer.h"
#include "media/outside/CBwkExtract.h"
#include "tests/formats/broadcast/CaptionDataTestUtil.h"
#include "tests/media/CorpusCaptionReference.h"
#include "tests/media/outside/MediaTestFiles.h"
#include "tests/TestFiles.h"

namespace {

namespace fs = std::filesystem;

const std::string kCorpusTs = corpusref::kDir + "BigBuckBunny_256x144-24fps.ts";

TEST(BwkExtract, CorpusTransportStreamGivesTheReferenceCc1AndService1) {
  if (!fs::exists(kCorpusTs)) GTEST_SKIP() << "corpus not available";
  for (int service : {0, 4}) {
    SCOPED_TRACE(service);
    CQuilloDoc doc;
    ASSERT_EQ(mediatest::ImportMedia(doc, 85, kCorpusTs, service), 0);
    corpusref::ExpectSame(corpusref::DocCaptions(doc), corpusref::ReferenceAsImported(service == 0));
  }
}

TEST(BwkExtract, KwvFileHasOneCdpLinePerFrameAtTheVideoRate) {
  if (!fs::exists(kCorpusTs)) GTEST_SKIP() << "corpus not available";
  CScratchDir dir;
  CSilentReporter reporter;
  const std::string kwv = (dir / "x.kwv");
  ASSERT_EQ(CBwkExtract(reporter).Extract(kCorpusTs, kwv, 4), 0);
  std::ifstream in(kwv);
  std::string line, first;
  int data = 0;
  bool bRate = false;
  while (std::getline(in, line)) {
    if (line.rfind("Time Code Rate=", 0) == 0) bRate = line.find("24") != std::string::npos;
    if (line.size() > 12 && line[2] == ':' && line[5] == ':') {
      if (first.empty()) first = line.substr(0, 11);
      ++data;
    }
  }
  EXPECT_TRUE(bRate);
  EXPECT_EQ(first, "00:00:00:00");  // option 4: the file starts at zero
  // ffprobe counts the frames of the video: one line each.
  const std::string n = ShellOutput("ffprobe -v error -select_streams v -count_frames -show_entries "
                                         "stream=nb_read_frames -of csv=p=0 '" + kCorpusTs + "'");
  EXPECT_EQ(data, std::atoi(n.c_str()));
}

TEST(BwkExtract, InputsItCannotReadGiveTheirCodes) {
  CScratchDir dir;
  CSilentReporter reporter;
  const std::string kwv = (dir / "out.kwv");
  std::ofstream((dir / "text.txt")) << "not a media file\n";
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i sine=d=1 '" + (dir / "sound.wav") + "'"));
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=1:size=160x120:rate=30 -c:v mpeg2video '" +
                                (dir / "plain.m2v") + "'"));
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=1:size=160x120:rate=15 -c:v mpeg2video -f mpegts '" +
                                (dir / "rate15.ts") + "'"));
  const struct {
    std::string file;
    int code;
  } cases[] = {
      {(dir / "missing.ts"), kMediaOpenFailed},     {(dir / "text.txt"), kMediaOpenFailed},
      {(dir / "sound.wav"), kMediaFormatUnsupported}, {(dir / "plain.m2v"), kMediaNoCaptions},
      {(dir / "rate15.ts"), kMediaRateUnsupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(CBwkExtract(reporter).Extract(c.file, kwv, 0), c.code);
    EXPECT_FALSE(fs::exists(kwv));  // no caption file without captions
  }
}

TEST(BwkExtract, StartTimecodeOfTheRateWindows) {
  const struct {
    int num, den;
    bool bDrop;
    int64_t first;
    int result, mode, frames;
  } cases[] = {
      {24012, 1000, false, 10, 9914, -1, 0},   // exactly 24.012: no window
      {23988, 1000, false, 10, 9914, -1, 0},   // exactly 23.988: neither film window
      {50, 1, false, 90001, 0, 2, 45000},      // halved, truncated
      {30000, 1001, false, 300, 0, 0, 300},    // 29.97 without the drop-frame flag: non-drop
      {30000, 1001, true, 300, 0, 1, 300},
      {60000, 1001, true, 7, 0, 1, 3},
      {24000, 1001, false, 5, 0, 3, 5},
      {25, 1, false, 5, 0, 2, 5},
      {15, 1, false, 5, 9914, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.num);
    MediaFileInfo info;
    info.nRateNumerator = c.num;
    info.nRateDenominator = c.den;
    info.bDropFrame = c.bDrop;
    info.nFirstFrame = c.first;
    CTimecode tc;
    bool bFound = true;
    EXPECT_EQ(MediaStartTimecodeOf(0, info, tc, bFound), c.result);
    EXPECT_EQ(bFound, c.result == 0);
    if (c.result == 0) {
      EXPECT_EQ(tc.GetMode(), c.mode);
      EXPECT_EQ(tc.GetFrames(), c.frames);
    }
  }
  CTimecode tc;
  bool bFound = true;
  EXPECT_EQ(MediaStartTimecodeOf(kMediaOpenFailed, MediaFileInfo{}, tc, bFound), 9920);
  EXPECT_FALSE(bFound);
}

TEST(BwkExtract, MediaInfoReadsTheTimeCodeTrackOfAFiftyFrameMovie) {
  CScratchDir dir;
  const std::string mov = (dir / "pal50.mov");
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=2:size=160x120:rate=50 -c:v mpeg4 -timecode 00:30:00:01 '" +
                                mov + "'"));
  MediaFileInfo info;
  ASSERT_EQ(CBwkExtract::GetMediaInfo(mov, info), 0);
  EXPECT_EQ(info.nFirstFrame, 90001);
  EXPECT_EQ(info.nDurationFrames, 100);
  EXPECT_EQ(double(info.nRateNumerator) / info.nRateDenominator, 50.0);
  CTimecode tc;
  bool bFound = false;
  ASSERT_EQ(GetMediaStartTimecode(std::u16string(mov.begin(), mov.end()), tc, bFound), 0);
  EXPECT_TRUE(bFound);
  EXPECT_EQ(tc.GetFrames(), 45000);
  EXPECT_EQ(tc.GetMode(), 2);

  const std::string ntsc = (dir / "df.mov");
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=1:size=160x120:rate=30000/1001 -c:v mpeg4 "
                                "-timecode '01:00:00;00' '" + ntsc + "'"));
  ASSERT_EQ(CBwkExtract::GetMediaInfo(ntsc, info), 0);
  EXPECT_TRUE(info.bDropFrame);
  EXPECT_EQ(info.nFirstFrame, CTimecode("01:00:00:00", 1).GetFrames());
  EXPECT_EQ(CBwkExtract::GetMediaInfo((dir / "none.mov"), info), kMediaOpenFailed);
}

// Import 85 against FFmpeg's decode of the same captions: the corpus's 23.976 transport stream (A/53 in
// H.264) and a QuickTime 608 track made by FFmpeg from an SCC file, whose samples hold the pairs of many
// frames. The same words in each caption, each starting within one frame of FFmpeg's time at the video's
// rate, which the document takes.
TEST(BwkExtract, CaptionsReadAtFfmpegsTimesAndWords) {
  if (!fs::exists(kCorpusTs)) GTEST_SKIP() << "corpus not available";
  CScratchDir dir;
  const std::string mov = dir / "c608.mov";
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=size=160x120:rate=30000/1001 -i '" + corpusref::kDir +
                                "Plan9fromOuterSpace.scc' -t 90 -map 0:v -map 1:s -c:v mpeg4 -c:s copy '" + mov + "'"));
  struct Case {
    std::string path;
    bool bTrack;
    int nRate;  // the VideoFrameRate index the document takes
    double dRate;
  };
  const Case cases[] = {{kCorpusTs, false, 4, 24000.0 / 1001}, {mov, true, 1, 30000.0 / 1001}};
  auto words = [](std::string t) {
    // FFmpeg's apostrophe and its no-break space (the 608 transparent space) as the document writes them.
    for (size_t at = t.find("\xE2\x80\x99"); at != std::string::npos; at = t.find("\xE2\x80\x99")) t.replace(at, 3, "'");
    for (size_t at = t.find("\xC2\xA0"); at != std::string::npos; at = t.find("\xC2\xA0")) t.replace(at, 2, " ");
    return corpusref::Words(t);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CQuilloDoc doc;
    ASSERT_EQ(mediatest::ImportMedia(doc, 85, c.path), 0);
    EXPECT_EQ(doc.GetVideoFrameRate(), c.nRate);
    EXPECT_TRUE(doc.m_video.m_bFrameRateOfMovie);
    // The document's captions: rows of one start time make one.
    std::vector<std::pair<double, std::string>> got;
    std::string last;
    for (const auto& [text, start] : capdata::TextRows(doc)) {
      std::string t = text;
      std::replace(t.begin(), t.end(), '|', ' ');
      if (got.empty() || start != last)
        got.push_back({CTimecode(start, doc.GetTimeCodeMode()).GetFrames() / c.dRate, ""});
      last = start;
      got.back().second += t + " ";
    }
    const std::vector<mediatest::SrtCue> want = mediatest::FfmpegCaptions(c.path, c.bTrack);
    ASSERT_GT(want.size(), 5u);
    ASSERT_GE(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(words(got[i].second), words(want[i].strText)) << i;
      EXPECT_NEAR(got[i].first, want[i].dStart, 1.0 / c.dRate + 0.002) << i << " " << want[i].strText;
    }
  }
}

// The KWV file's frame lines (the header's writing time left out).
std::string KwvFrameLines(const std::string& path) {
  std::ifstream in(path);
  std::string line, all;
  while (std::getline(in, line))
    if (line.size() > 12 && line[2] == ':' && line[5] == ':') all += line + "\n";
  return all;
}

// The extraction without decoding (which bRead says it takes) and the decoder's give the same frame lines.
void ExpectTheDecodersFile(const CScratchDir& dir, const std::string& path, bool bRead) {
  SCOPED_TRACE(path);
  std::string lines[2];
  for (int decode = 0; decode < 2; ++decode) {
    CSilentReporter reporter;
    CBwkExtract extract(reporter);
    extract.DecodeEveryPicture(decode == 1);
    const std::string kwv = dir / "x.kwv";
    ASSERT_EQ(extract.Extract(path, kwv, 0), 0);
    EXPECT_EQ(extract.ReadUserData(), decode == 0 && bRead);
    lines[decode] = KwvFrameLines(kwv);
  }
  EXPECT_GT(lines[1].size(), 1000u);
  EXPECT_TRUE(lines[0] == lines[1]);
}

// An input made by FFmpeg from a source: its name, FFmpeg's arguments, and whether extraction reads it
// without decoding.
struct MadeInput {
  std::string name, args;
  bool bRead;
};
using Inputs = std::vector<std::pair<std::string, bool>>;

// The inputs made from source number n, and the one at nEdit (an MP4) copied from 1.3 s: an edit list, the
// pictures before it in the file marked discarded.
Inputs MakeInputs(const CScratchDir& dir, int n, const std::string& src, const std::vector<MadeInput>& made,
                  size_t nEdit) {
  Inputs inputs;
  for (const MadeInput& m : made) {
    const std::string path = dir / (std::to_string(n) + m.name);
    EXPECT_TRUE(mediatest::Ffmpeg("-i '" + src + "' -an " + m.args + " '" + path + "'")) << path;
    inputs.push_back({path, m.bRead});
  }
  const std::string edit = dir / (std::to_string(n) + "edit.mov");
  EXPECT_TRUE(mediatest::Ffmpeg("-ss 1.3 -i '" + inputs[nEdit].first + "' -c copy '" + edit + "'"));
  inputs.push_back({edit, true});
  return inputs;
}

// The corpus's captioned H.264 transport streams; none when the corpus is not there.
std::vector<std::string> CaptionedCorpusStreams() {
  const std::string kMuxjs = std::string(QUILLO_CORPUS_DIR) + "/muxjs/";
  const std::vector<std::string> sources = {kCorpusTs, kMuxjs + "sintel-captions.ts",
                                            kMuxjs + "multi-channel-608-captions.ts"};
  for (const std::string& s : sources)
    if (!fs::exists(s)) return {};
  return sources;
}

// A stream from its nPacket-th transport packet on (188 bytes each, whatever the stream): it opens in the
// middle of a GOP.
std::string CutStream(const std::string& from, const std::string& to, int nPacket) {
  EXPECT_EQ(std::system(("tail -c +" + std::to_string(188 * nPacket + 1) + " '" + from + "' > '" + to + "'").c_str()), 0);
  return to;
}

// MPEG-2 user data read without decoding gives the decoder's file, frame for frame: FFmpeg-made MPEG-2
// with B-pictures in transport streams (open GOPs, and one cut in the middle so that it opens on pictures the
// decoder drops, and soft 3:2 pulldown film), MP4 (closed GOPs) and Matroska, captioned from the corpus's transport
// streams; and in program streams (whose packets FFmpeg leaves partly without times, and a DVD's) and raw
// elementary streams (interlaced, the pulldown film, and two streams one after the other), where the pictures
// go in the decoder's order.
TEST(BwkExtract, UserDataReadWithoutDecodingGivesTheDecodersFile) {
  const std::vector<std::string> sources = CaptionedCorpusStreams();
  if (sources.empty()) GTEST_SKIP() << "corpus not available";
  CScratchDir dir;
  const std::vector<MadeInput> made = {
      {"open.ts", "-c:v mpeg2video -bf 2 -g 12 -b:v 1M", true},
      {"b3.mkv", "-c:v mpeg2video -bf 3 -g 18 -b:v 1M", true},
      // FFmpeg's program stream leaves the time off some packets: the decoder's order and times.
      {"ps.mpg", "-c:v mpeg2video -bf 2 -g 12 -b:v 1M -f vob", true},
      {"dvd.mpg", "-target ntsc-dvd -b:v 1M", true},
      {"es.m2v", "-c:v mpeg2video -bf 2 -g 12 -b:v 1M -f mpeg2video", true},
      {"ilme.m2v", "-c:v mpeg2video -b:v 1M -flags +ilme+ildct -top 1 -g 15 -bf 2 -f mpeg2video", true},
      {"closed.mp4", "-c:v mpeg2video -bf 2 -g 15 -flags +cgop -sc_threshold 1000000000 -b:v 1M", true},
      {"h264.ts", "-c:v copy", true},
  };
  int n = 0;
  for (const std::string& src : sources) {
    Inputs inputs = MakeInputs(dir, n, src, made, 6);
    inputs.push_back({CutStream(inputs[0].first, dir / (std::to_string(n) + "cut.ts"), 300), true});
    // The program stream cut as the transport stream is: its first packet is the end of a picture whose
    // header is gone, and the reading decodes.
    inputs.push_back({CutStream(inputs[2].first, dir / (std::to_string(n) + "cut.mpg"), 300), false});
    // Two elementary streams one after the other: a sequence end code in the middle.
    const std::string twice = dir / (std::to_string(n) + "twice.m2v");
    WriteWholeFile(twice, ReadWholeFile(inputs[4].first) + ReadWholeFile(inputs[4].first));
    inputs.push_back({twice, true});
    // Film coded at 23.976 without B-pictures and flagged for 3:2 pulldown, in a transport stream.
    const std::string film = dir / (std::to_string(n) + "film.m2v"), pulldown = dir / (std::to_string(n) + "pulldown.ts");
    ASSERT_TRUE(mediatest::Ffmpeg("-i '" + src + "' -an -r 24000/1001 -c:v mpeg2video -bf 0 -b:v 1M -f mpeg2video '" + film + "'"));
    WriteWholeFile(film, mediatest::SoftPulldown(ReadWholeFile(film)));
    ASSERT_TRUE(mediatest::Ffmpeg("-fflags +genpts -i '" + film + "' -c copy -f mpegts '" + pulldown + "'"));
    inputs.push_back({pulldown, true});
    inputs.push_back({film, true});
    ++n;
    for (const auto& [path, bRead] : inputs) ExpectTheDecodersFile(dir, path, bRead);
  }
}

// H.264 SEI captions read without decoding give the decoder's file, frame for frame: the corpus's streams as
// they are (Main profile with B-frames at 23.976, Baseline at 24 and 29.97), and x264 re-encodes of them with
// their captions: B-pyramids, open GOPs, 25 fps, MBAFF interlacing, in transport streams, MP4 (length-prefixed
// units, an edit list), QuickTime with a time-code track, Matroska and raw Annex B streams (by picture order
// count), and streams that open in the middle of a GOP (the
// pictures before the first IDR picture the decoder drops; where an I-picture or a recovery point comes first
// its recovery rules decide, and the reading decodes).
TEST(BwkExtract, SeiCaptionsReadWithoutDecodingGiveTheDecodersFile) {
  const std::vector<std::string> sources = CaptionedCorpusStreams();
  if (sources.empty()) GTEST_SKIP() << "corpus not available";
  CScratchDir dir;
  const std::string x264 = "-c:v libx264 -preset veryfast -b:v 400k ";
  const std::vector<MadeInput> made = {
      {"copy.ts", "-c:v copy", true},
      {"pyramid.ts", x264 + "-bf 3 -x264-params b-pyramid=normal:keyint=48", true},
      {"open.ts", x264 + "-bf 2 -x264-params open-gop=1:keyint=24", true},
      {"pal.ts", x264 + "-r 25 -bf 3", true},
      {"mbaff.ts", x264 + "-vf scale=320:240 -flags +ildct+ilme -top 1", true},
      {"pyramid.mp4", x264 + "-bf 3 -x264-params b-pyramid=normal:keyint=48", true},
      {"pyramid.mkv", x264 + "-bf 3 -x264-params b-pyramid=strict", true},
      {"timecode.mov", x264 + "-bf 2 -timecode 01:00:00:00", true},
      // Raw streams: the pictures by their order counts (type 0; type 2 without B-frames).
      {"pyramid.264", x264 + "-bf 3 -x264-params b-pyramid=normal:keyint=48 -f h264", true},
      {"mbaff.264", x264 + "-vf scale=320:240 -flags +ildct+ilme -top 1 -f h264", true},
      {"nob.264", x264 + "-bf 0 -f h264", true},
  };
  int n = 0;
  for (const std::string& src : sources) {
    Inputs inputs = MakeInputs(dir, n, src, made, 5);
    // The closed-GOP stream and the open-GOP one from their 150th transport packets: both open on pictures
    // the decoder drops; the open GOP's first key picture is an I-picture with a recovery point.
    for (const auto& [from, bRead] : {std::pair<size_t, bool>{1, true}, {2, false}})
      inputs.push_back({CutStream(inputs[from].first, dir / (std::to_string(n) + "cut" + std::to_string(from) + ".ts"), 150), bRead});
    ++n;
    for (const auto& [path, bRead] : inputs) ExpectTheDecodersFile(dir, path, bRead);
  }
}

}  // namespace
