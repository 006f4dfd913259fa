// Every route that puts captions into a movie takes the movie's clock: a SubRip document (seconds) into 25 fps
// video, a document on the movie's time code and one timed from zero, 59.94p, soft pulldown, and a movie that
// ends before the document. Each output is read back by FFmpeg (with -data_field first and as users run it
// first, without), every caption within one frame of its time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/broadcast/KwvCaptionFile.h"
#include "formats/common/IMediaCaptionLayer.h"
#include "tests/TestFiles.h"
#include "tests/formats/broadcast/CaptionDataTestUtil.h"
#include "tests/media/outside/MediaTestFiles.h"

namespace {

namespace fs = std::filesystem;

enum class Read { Cc, Track, Mxf };

std::vector<mediatest::SrtCue> ReadBack(const std::string& path, Read how, bool bDefaultField) {
  if (how == Read::Track) return mediatest::FfmpegCaptions(path, true);
  if (how == Read::Cc) return mediatest::FfmpegCaptions(path, false, bDefaultField);
  return mediatest::SrtCues(ShellOutput("ffmpeg -nostdin -v error -eia608_extract 1 -i '" + path +
                                        "' -map 0:s -f srt - 2>/dev/null"));
}

std::string Cues(const std::string& hours, const std::vector<std::pair<double, std::string>>& cues) {
  std::string srt;
  int n = 0;
  for (const auto& [t, text] : cues) {
    auto stamp = [&](double s) {
      char b[32];
      const int ms = static_cast<int>(s * 1000 + 0.5);
      std::snprintf(b, sizeof b, "%s:%02d:%02d,%03d", hours.c_str(), ms / 60000, ms / 1000 % 60, ms % 1000);
      return std::string(b);
    };
    srt += std::to_string(++n) + "\r\n" + stamp(t) + " --> " + stamp(t + 1.5) + "\r\n" + text + "\r\n\r\n";
  }
  return srt;
}

void ExpectAt(const std::vector<mediatest::SrtCue>& got, const std::vector<std::pair<double, std::string>>& want,
              double dFrame) {
  std::string all;
  for (const mediatest::SrtCue& c : got) all += std::to_string(c.dStart) + " " + c.strText + "\n";
  ASSERT_EQ(got.size(), want.size()) << all;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].strText, want[i].second) << all;
    EXPECT_NEAR(got[i].dStart, want[i].first, dFrame + 0.002) << want[i].second << "\n" << all;
  }
}

struct Cell {
  const char* name;
  int nId;
  const char* ffmpeg;  // the movie: sources, codec and container options (12 s)
  const char* ext;
  const char* hours;   // of the document's times: "00" from zero, "01" on the movie's time code
  Read how;
  double dRate;
  bool bDefaultField;  // FFmpeg's default read shows the captions too
};

const std::vector<std::pair<double, std::string>> kCues = {{1.0, "FIRST WORDS"}, {4.0, "SECOND LINE"},
                                                           {7.5, "THE LAST ONE"}};

// dFrames: how near each caption must be to its time, in frames of the movie.
void RunCells(const std::vector<Cell>& cells, double dFrames = 1.0) {
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.name);
    CScratchDir dir;
    const std::string in = dir / (std::string("in") + c.ext), out = dir / (std::string("out") + c.ext);
    ASSERT_TRUE(mediatest::Ffmpeg(std::string(c.ffmpeg) + " -t 12 '" + in + "'"));
    const CQuilloDoc doc = capdata::DocFromSrt(Cues(c.hours, kCues));
    std::string bytes, message;
    ASSERT_EQ(mediatest::ExportMedia(doc, c.nId, in, bytes, &message), 0) << message;
    WriteWholeFile(out, bytes);
    ExpectAt(ReadBack(out, c.how, false), kCues, dFrames / c.dRate);
    if (c.bDefaultField) ExpectAt(ReadBack(out, c.how, true), kCues, dFrames / c.dRate);
  }
}

constexpr double kNtsc = 30000.0 / 1001;

// A SubRip document (its times are seconds) into 25 fps video, by every route that takes 25 fps: each caption
// on its time, where one 29.97 document frame a 25 Hz picture put them 1.2 times late.
TEST(MediaClock, SubRipTimesIntoTwentyFiveFramesASecondStaySeconds) {
  RunCells({
      {"86 H.264 in MOV", 86, "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine -c:v libx264 -c:a aac", ".mov",
       "00", Read::Track, 25, false},
      {"87 H.264 in TS", 87, "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine -c:v libx264 -c:a mp2 -f mpegts",
       ".ts", "00", Read::Cc, 25, true},
      {"93 MPEG-2 ES", 93, "-f lavfi -i testsrc2=size=320x240:rate=25 -c:v mpeg2video -f mpeg2video", ".m2v", "00",
       Read::Cc, 25, true},
      {"51 PAL DVD program stream", 51,
       "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine -target pal-dvd", ".mpg", "00", Read::Cc, 25, true},
      {"72 MXF", 72,
       "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -c:v mpeg2video "
       "-pix_fmt yuv422p -b:v 6M -c:a pcm_s16le -f mxf",
       ".mxf", "00", Read::Mxf, 25, false},
  });
}

// Ten hours into the day (a 25 fps master's time code, 10:00:00:00) a SubRip document on that time code puts
// each caption on its own frame, as it does from zero: the document's 29.97 frames are carried to 25 by the
// time they show, not by the exact 30000/1001 rate, which moves them a frame by then.
TEST(MediaClock, TenHoursIntoTheDayAFiftyHertzMovieTakesTheSubRipTimesOnTheirOwnFrames) {
  RunCells(
      {
          {"86 H.264 in MOV", 86,
           "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine -c:v libx264 -c:a aac -timecode 10:00:00:00",
           ".mov", "10", Read::Track, 25, false},
          {"93 MPEG-2 ES", 93, "-f lavfi -i testsrc2=size=320x240:rate=25 -c:v mpeg2video -timecode 10:00:00:00 "
           "-f mpeg2video", ".m2v", "10", Read::Cc, 25, true},
          {"72 MXF", 72,
           "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -c:v mpeg2video "
           "-pix_fmt yuv422p -b:v 6M -c:a pcm_s16le -timecode 10:00:00:00 -f mxf",
           ".mxf", "10", Read::Mxf, 25, false},
      },
      0.5);
}

// One rule of time zero: a document on the movie's time code (01:00:00;00) and one timed from zero both land on
// the same frames, in a MOV time-code track's movie and in MPEG-2 whose GOP headers carry the time code; the
// field-1 pair first in each picture, so FFmpeg's default read shows them too (interlaced, top field first).
TEST(MediaClock, TheMoviesTimeCodeOrItsFirstFrameByTheCaptionsItHolds) {
  const char* kMov = "-f lavfi -i testsrc2=size=320x240:rate=30000/1001 -f lavfi -i sine -c:v libx264 -bf 2 -c:a aac "
                     "-timecode '01:00:00;00'";
  const char* kEs = "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -c:v mpeg2video -b:v 4M -flags +ilme+ildct "
                    "-top 1 -g 15 -bf 2 -timecode '01:00:00;00' -f mpeg2video";
  const char* kTs = "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i sine -c:v mpeg2video -b:v 4M "
                    "-flags +ilme+ildct -top 1 -g 15 -bf 2 -timecode '01:00:00;00' -c:a mp2 -f mpegts";
  const char* kMxf = "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i sine=sample_rate=48000 -c:v "
                     "mpeg2video -pix_fmt yuv422p -b:v 6M -c:a pcm_s16le -timecode '01:00:00;00' -f mxf";
  const char* kDvd = "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i sine -target ntsc-dvd -g 15 "
                     "-timecode '01:00:00;00'";
  std::vector<Cell> cells;
  for (const char* hours : {"01", "00"}) {
    cells.push_back({"86", 86, kMov, ".mov", hours, Read::Track, kNtsc, false});
    cells.push_back({"93 ES", 93, kEs, ".m2v", hours, Read::Cc, kNtsc, true});
    cells.push_back({"51 ES", 51, kEs, ".m2v", hours, Read::Cc, kNtsc, true});
    cells.push_back({"51 TS", 51, kTs, ".ts", hours, Read::Cc, kNtsc, true});
    cells.push_back({"33 DVD", 33, kDvd, ".mpg", hours, Read::Cc, kNtsc, false});
    cells.push_back({"72 MXF", 72, kMxf, ".mxf", hours, Read::Mxf, kNtsc, false});
  }
  RunCells(cells);
}

// 59.94 progressive video on 51, 87 and 86; 23.976 film sent with 3:2 soft pulldown on 51 (its elementary stream
// and a transport stream of it), where a picture of three fields carries the start of the next caption frame
// as the user-data splice of 93 does.
TEST(MediaClock, FiftyNineNinetyFourAndSoftPulldown) {
  RunCells({
      {"51 59.94p", 51, "-f lavfi -i testsrc2=size=720x480:rate=60000/1001 -c:v mpeg2video -b:v 6M -f mpeg2video",
       ".m2v", "00", Read::Cc, 60000.0 / 1001, true},
      {"87 59.94p", 87, "-f lavfi -i testsrc2=size=320x240:rate=60000/1001 -f lavfi -i sine -c:v libx264 -c:a mp2 "
       "-f mpegts", ".ts", "00", Read::Cc, 60000.0 / 1001, true},
      {"86 59.94p", 86, "-f lavfi -i testsrc2=size=320x240:rate=60000/1001 -f lavfi -i sine -c:v libx264 -c:a aac",
       ".mov", "00", Read::Track, 60000.0 / 1001, false},
  });
  CScratchDir dir;
  const std::string film = dir / "film.m2v", es = dir / "pulldown.m2v", ts = dir / "pulldown.ts";
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc2=size=720x480:rate=24000/1001 -t 12 -c:v mpeg2video -bf 0 "
                                "-f mpeg2video '" + film + "'"));
  WriteWholeFile(es, mediatest::SoftPulldown(ReadWholeFile(film)));
  ASSERT_TRUE(mediatest::Ffmpeg("-fflags +genpts -i '" + es + "' -c copy -f mpegts '" + ts + "'"));
  const std::vector<std::pair<double, std::string>> cues = {
      {1.0, "ONE"}, {3.0, "THREE"}, {5.5, "FIVE AND A HALF"}, {8.0, "EIGHT"}, {10.25, "TEN AND A QUARTER"}};
  const CQuilloDoc doc = capdata::DocFromSrt(Cues("00", cues));
  for (const std::string& in : {es, ts}) {
    SCOPED_TRACE("51 soft pulldown " + in);
    std::string bytes, message;
    ASSERT_EQ(mediatest::ExportMedia(doc, 51, in, bytes, &message), 0) << message;
    const std::string out = dir / ("out51" + fs::path(in).extension().string());
    WriteWholeFile(out, bytes);
    ExpectAt(mediatest::FfmpegCaptions(out), cues, 1.0 / kNtsc);
    ExpectAt(mediatest::FfmpegCaptions(out, false, true), cues, 1.0 / kNtsc);
  }
}

// A movie that ends before some captions: those are left out and counted in a warning and the output is
// written (a raw elementary stream is counted to its last picture, not guessed from its bit rate); a movie no
// caption falls in is refused with both spans named and no output.
TEST(MediaClock, CaptionsPastTheEndAreLeftOutAndCountedNoneInsideIsRefused) {
  CScratchDir dir;
  const std::string m2v = dir / "short.m2v", h264 = dir / "short.h264", mov = dir / "tc.mov", ts = dir / "h.ts";
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 6 -c:v mpeg2video -b:v 8M "
                                "-flags +ilme+ildct -top 1 -g 15 -bf 2 -f mpeg2video '" + m2v + "'"));
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=30000/1001 -t 6 -c:v libx264 -bf 2 "
                                "-bsf:v h264_mp4toannexb -f h264 '" + h264 + "'"));
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=30000/1001 -t 6 -c:v libx264 "
                                "-timecode '01:00:00;00' '" + mov + "'"));
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=30000/1001 -t 6 -c:v libx264 -f mpegts '" +
                                ts + "'"));
  const std::vector<std::pair<double, std::string>> inside = {{1.0, "EARLY WORDS"}, {3.0, "STILL INSIDE"}};
  const CQuilloDoc longer =
      capdata::DocFromSrt(Cues("00", {{1.0, "EARLY WORDS"}, {3.0, "STILL INSIDE"}, {8.0, "TOO LATE"}, {20.0, "LATER"}}));
  for (const auto& [id, path] : std::vector<std::pair<int, std::string>>{{93, m2v}, {87, h264}, {51, m2v}}) {
    SCOPED_TRACE(std::to_string(id) + " " + path);
    std::string bytes, message;
    capdata::RunContext run;
    CMediaCaptionLayer media;
    run.ctx.pMedia = &media;
    ExportOptions options;
    options.ExportInputFile = path;
    ASSERT_EQ(capdata::Export(longer, id, bytes, options, run), 0) << run.reporter.m_strLastMessage;
    EXPECT_NE(run.reporter.m_strLastMessage.find("2 captions lie outside the frames of the movie"), std::string::npos)
        << run.reporter.m_strLastMessage;
    const std::string out = dir / (std::to_string(id) + fs::path(path).extension().string());
    WriteWholeFile(out, bytes);
    std::string timed = out;
    if (id == 87) {  // a raw H.264 stream has no times of its own: FFmpeg codes it again at its rate
      timed = dir / "timed.mkv";
      ASSERT_TRUE(mediatest::Ffmpeg("-r 30000/1001 -i '" + out + "' -c:v libx264 -a53cc 1 '" + timed + "'"));
    }
    ExpectAt(mediatest::FfmpegCaptions(timed), inside, 1.0 / kNtsc);
  }
  // None inside: the document on an hour the movie does not have, into a movie without a time code; the
  // movie's time code and frames named.
  const CQuilloDoc elsewhere = capdata::DocFromSrt(Cues("02", {{1.0, "ELSEWHERE"}}));
  struct Refused {
    int nId;
    std::string path;
    int nError;
    const char* spans;
  };
  const Refused refused[] = {
      {86, mov, kErrMediaPastEnd, "its time code from 01:00:00:00 to 01:00:0"},
      {87, ts, kErrMediaPastEnd, "its frames run from 00:00:00:00 to 00:00:0"},
      {93, m2v, kErrMediaPastEnd, "its frames run from 00:00:00:00 to 00:00:0"},
      {51, m2v, kErrMpegPastEnd, "its frames run from 00:00:00:00 to 00:00:0"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(std::to_string(r.nId) + " " + r.path);
    std::string bytes, message;
    EXPECT_EQ(mediatest::ExportMedia(elsewhere, r.nId, r.path, bytes, &message), r.nError) << message;
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(message.find("None of the captions starts inside the movie"), std::string::npos) << message;
    EXPECT_NE(message.find(r.spans), std::string::npos) << message;
  }
  // Another movie under the route's name is named for what it is, not refused for where the captions fall.
  const std::string misnamed = dir / "mp4.mpg";
  fs::copy_file(mov, misnamed);
  std::string bytes, message;
  EXPECT_EQ(mediatest::ExportMedia(elsewhere, 51, misnamed, bytes, &message), kErrMpegNotMpeg) << message;
  EXPECT_NE(message.find("Error scanning MPEG video file."), std::string::npos) << message;
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
