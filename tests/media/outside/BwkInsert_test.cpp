// Caption insertion: the corpus captions extracted into a KWV file and spliced into a caption-free H.264 byte
// stream as SEI units (ffmpeg's subcc and MediaInfo read them back; removing the units gives the input
// again), and into a QuickTime movie as a 'c608' track (extracted again to the same captions).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "formats/FormatRegistry.h"
#include "formats/broadcast/KwvCaptionFile.h"
#include "media/CMediaCaptionLayer.h"
#include "media/outside/CBwkExtract.h"
#include "media/outside/CaptionSideData.h"
#include "media/outside/H264DisplayOrder.h"
#include "tests/formats/broadcast/CaptionDataTestUtil.h"
#include "tests/media/CorpusCaptionReference.h"
#include "tests/media/outside/MediaTestFiles.h"
#include "tests/TestFiles.h"

namespace {

namespace fs = std::filesystem;

const std::string kCorpusTs = corpusref::kDir + "BigBuckBunny_256x144-24fps.ts";

// The captions of an SRT text (one a cue) as sorted words.
std::vector<std::string> SrtCaptions(const std::string& srt) {
  std::vector<std::string> out;
  std::istringstream in(srt);
  std::string line, cue;
  auto flush = [&] {
    if (!cue.empty()) out.push_back(corpusref::Words(cue));
    cue.clear();
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      flush();
    } else if (line.find("-->") == std::string::npos && line.find_first_not_of("0123456789") != std::string::npos) {
      // Tags the SRT writer adds for styles are no words.
      std::string plain;
      bool bTag = false;
      for (char c : line) {
        if (c == '<' || c == '{') bTag = true;
        if (!bTag) plain.push_back(c);
        if (c == '>' || c == '}') bTag = false;
      }
      // The decoder's hard spaces ("\\h") are spaces.
      for (size_t h = plain.find("\\h"); h != std::string::npos; h = plain.find("\\h")) plain.replace(h, 2, " ");
      cue += plain + " ";
    }
  }
  flush();
  return out;
}

class BwkInsert : public ::testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(kCorpusTs)) GTEST_SKIP() << "corpus not available";
    kwv = (dir / "corpus.kwv");
    ASSERT_EQ(CBwkExtract(reporter).Extract(kCorpusTs, kwv, 4), 0);
  }
  CScratchDir dir;
  CSilentReporter reporter;
  std::string kwv;
};

TEST_F(BwkInsert, SeiUnitsInAnH264StreamReadBackAsCc1AndChangeNothingElse) {
  const std::string plain = (dir / "plain.h264"), out = (dir / "out.h264");
  // B pictures: the captions must follow display order, not coded order.
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=29:size=160x120:rate=24000/1001 -c:v libx264 -bf 2 -g 24 "
                                "-f h264 '" + plain + "'"));
  ASSERT_EQ(CBwkExtract(reporter).Insert(plain, kwv, out, 0, CBwkExtract::kInsertUserData), 0);

  // Without the caption SEI units the output is the input, byte for byte.
  const std::string in = ReadWholeFile(plain), got = ReadWholeFile(out);
  std::string stripped;
  size_t at = 0, nSei = 0;
  for (const H264NalUnit& u : SplitH264NalUnits(got))
    if (u.nType == 6 && got.compare(u.nHeader + 1, 1, "\x04") == 0 && got.compare(u.nHeader + 6, 4, "GA94") == 0) {
      stripped += got.substr(at, u.nStart - at);
      at = u.nEnd;
      ++nSei;
    }
  stripped += got.substr(at);
  EXPECT_EQ(stripped, in);
  EXPECT_GT(nSei, 600u);

  // The spliced stream extracts to the captions again.
  CQuilloDoc doc;
  ASSERT_EQ(mediatest::ImportMedia(doc, 85, out), 0);
  corpusref::ExpectSame(corpusref::DocCaptions(doc), corpusref::ReferenceAsImported(true));
}

TEST_F(BwkInsert, SeiUnitsInATransportStreamReadByFfmpegAndMediaInfo) {
  const std::string plain = (dir / "plain.ts"), out = (dir / "out.ts");
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=29:size=160x120:rate=24000/1001 -f lavfi -i sine=d=29 "
                                "-c:v libx264 -bf 2 -g 24 -c:a mp2 -f mpegts '" + plain + "'"));
  ASSERT_EQ(CBwkExtract(reporter).Insert(plain, kwv, out, 0, CBwkExtract::kInsertUserData), 0)
      << reporter.m_strLastLog;
  const std::string srt = ShellOutput("ffmpeg -nostdin -v error -data_field first -f lavfi -i \"movie='" + out +
                                           "'[out0+subcc]\" -map 0:s -c:s srt -f srt -");
  corpusref::ExpectSame(SrtCaptions(srt), corpusref::ReferenceAsImported(true));
  const std::string info = ShellOutput("mediainfo '" + out + "'");
  EXPECT_NE(info.find("EIA-608"), std::string::npos) << info;
  // The sound's packets as they were.
  const std::string hashes = "ffprobe -v error -show_data_hash MD5 -show_entries packet=data_hash -of csv=p=0 "
                             "-select_streams a '";
  const std::string want = ShellOutput(hashes + plain + "' | grep -o 'MD5:[0-9a-f]*'");
  EXPECT_GT(want.size(), 1000u);
  EXPECT_TRUE(ShellOutput(hashes + out + "' | grep -o 'MD5:[0-9a-f]*'") == want);
}

TEST_F(BwkInsert, H264OrderFromTheHeadersGivesTheBytesOfADecodesAndAStreamTheyCannotTellIsDecoded) {
  // A B-pyramid stream; and one whose headers fail some way in (a stream cut after its IDR picture joined on
  // to a whole one), which is spliced again with a decode's order.
  const std::string whole = (dir / "whole.h264"), part = (dir / "part.h264"), joined = (dir / "joined.h264");
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=29:size=160x120:rate=24000/1001 -c:v libx264 -bf 3 "
                                "-x264-params b-pyramid=normal:keyint=48 -f h264 '" + whole + "'"));
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=2:size=160x120:rate=24000/1001 -c:v libx264 -bf 2 "
                                "-g 100 -f h264 '" + part + "'"));
  const std::string w = ReadWholeFile(whole), p = ReadWholeFile(part);
  std::string cut;
  for (const H264NalUnit& u : SplitH264NalUnits(p))
    if (u.nType != 5) cut += p.substr(u.nStart, u.nEnd - u.nStart);
  WriteWholeFile(joined, p + cut);
  ASSERT_FALSE(H264DisplayOrderFromHeaders(w, SplitH264NalUnits(w)).empty());
  ASSERT_FALSE(H264DisplayOrderFromHeaders(p, SplitH264NalUnits(p)).empty());
  ASSERT_TRUE(H264DisplayOrderFromHeaders(p + cut, SplitH264NalUnits(p + cut)).empty());
  for (const std::string& es : {whole, joined}) {
    // A raw stream's packets have no times: a movie gives them, the transport stream takes them from it.
    const std::string ts = es + ".ts";
    ASSERT_TRUE(mediatest::Ffmpeg("-framerate 24000/1001 -f h264 -i '" + es + "' -c copy -f mp4 '" + es + ".mp4'"));
    ASSERT_TRUE(mediatest::Ffmpeg("-i '" + es + ".mp4' -c copy -f mpegts '" + ts + "'"));
    for (const std::string& in : {es, ts}) {
      SCOPED_TRACE(in);
      std::string outs[2];
      for (int decode : {0, 1}) {
        CBwkExtract insert(reporter);
        insert.DecodeEveryPicture(decode == 1);
        outs[decode] = in + (decode ? ".decoded" : ".headers");
        ASSERT_EQ(insert.Insert(in, kwv, outs[decode], 0, CBwkExtract::kInsertUserData), 0) << reporter.m_strLastLog;
      }
      const std::string a = ReadWholeFile(outs[0]);
      EXPECT_GT(a.size(), ReadWholeFile(in).size());
      EXPECT_TRUE(a == ReadWholeFile(outs[1]));
    }
  }
}

// The editor's reporter: the bar's steps, and Escape pressed (and the question answered Yes) once the bar
// reaches nStopAt.
class CProgressReporter : public CSilentReporter {
public:
  explicit CProgressReporter(int nStopAt) : m_nStopAt(nStopAt) {}
  bool IsBatchMode() const override { return false; }
  void ProgressStep(int n) override { m_steps.push_back(n); }
  bool EscapePressed() override { return !m_steps.empty() && m_steps.back() >= m_nStopAt; }
  ReportAnswer Ask(const std::string&, ReportButtons, ReportAnswer, ReportIcon) override { return ReportAnswer::Yes; }
  std::vector<int> m_steps;

private:
  int m_nStopAt;
};

TEST_F(BwkInsert, TheBarRunsToTheEndAndEscapeStopsTheSpliceWithNoOutput) {
  const struct {
    const char* name;
    const char* args;
  } cases[] = {
      {"h264.ts", "-f lavfi -i sine=d=29 -c:v libx264 -bf 2 -c:a mp2 -f mpegts"},
      {"m2v.ts", "-f lavfi -i sine=d=29 -c:v mpeg2video -bf 2 -c:a mp2 -f mpegts"},
      {"raw.h264", "-c:v libx264 -bf 2 -f h264"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir / c.name, out = dir / (std::string("out-") + c.name);
    ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=29:size=160x120:rate=24000/1001 " + std::string(c.args) +
                                  " '" + in + "'"));
    CProgressReporter whole(101);
    ASSERT_EQ(CBwkExtract(whole).Insert(in, kwv, out, 0, CBwkExtract::kInsertUserData), 0);
    ASSERT_FALSE(whole.m_steps.empty());
    EXPECT_TRUE(std::is_sorted(whole.m_steps.begin(), whole.m_steps.end()));
    EXPECT_EQ(whole.m_steps.back(), 100);
    fs::remove(out);
    CProgressReporter stopped(50);
    EXPECT_EQ(CBwkExtract(stopped).Insert(in, kwv, out, 0, CBwkExtract::kInsertUserData), kMediaAbandoned);
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(BwkInsert, Mpeg2UserDataReadsBackAsCc1AndChangesNothingElse) {
  // An elementary stream: without the caption user data the output is the input.
  const std::string es = (dir / "plain.m2v"), esOut = (dir / "out.m2v");
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=29:size=160x120:rate=24000/1001 -c:v mpeg2video -bf 2 -g 12 "
                                "-f mpeg2video '" + es + "'"));
  ASSERT_EQ(CBwkExtract(reporter).Insert(es, kwv, esOut, 0, CBwkExtract::kInsertUserData), 0);
  const std::string in = ReadWholeFile(es), got = ReadWholeFile(esOut);
  const std::string ud("\x00\x00\x01\xB2GA94\x03", 9);
  std::string stripped;
  size_t at = 0, n = 0;
  for (size_t p = got.find(ud); p != std::string::npos; p = got.find(ud, p + 1)) {
    stripped += got.substr(at, p - at);
    at = got.find(std::string("\x00\x00\x01", 3), p + 4);
    ASSERT_NE(at, std::string::npos);
    ++n;
  }
  stripped += got.substr(at);
  EXPECT_EQ(stripped, in);
  EXPECT_GT(n, 600u);

  // A transport stream: ffmpeg's caption decoder reads CC1.
  const std::string ts = (dir / "plain.ts"), tsOut = (dir / "out.ts");
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=29:size=160x120:rate=24000/1001 -c:v mpeg2video -bf 2 -g 12 "
                                "-f mpegts '" + ts + "'"));
  ASSERT_EQ(CBwkExtract(reporter).Insert(ts, kwv, tsOut, 0, CBwkExtract::kInsertUserData), 0) << reporter.m_strLastLog;
  const std::string srt = ShellOutput("ffmpeg -nostdin -v error -data_field first -f lavfi -i \"movie='" + tsOut +
                                           "'[out0+subcc]\" -map 0:s -c:s srt -f srt -");
  corpusref::ExpectSame(SrtCaptions(srt), corpusref::ReferenceAsImported(true));
}

TEST_F(BwkInsert, C608TrackOfAMovieExtractsToTheSameCaptions) {
  const std::string plain = (dir / "plain.mov"), out = (dir / "out.mov");
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=29:size=160x120:rate=24000/1001 -f lavfi -i sine=d=29 "
                                "-c:v mpeg4 -c:a pcm_s16le '" + plain + "'"));
  ASSERT_EQ(CBwkExtract(reporter).Insert(plain, kwv, out, 0, CBwkExtract::kInsertQuickTime608), 0);
  const std::string streams =
      ShellOutput("ffprobe -v error -show_entries stream=codec_tag_string -of csv=p=0 '" + out + "'");
  EXPECT_NE(streams.find("c608"), std::string::npos) << streams;
  CQuilloDoc doc;
  ASSERT_EQ(mediatest::ImportMedia(doc, 85, out), 0);
  corpusref::ExpectSame(corpusref::DocCaptions(doc), corpusref::ReferenceAsImported(true));
}

TEST_F(BwkInsert, InputsItCannotWriteIntoGiveTheirCodesAndNoFile) {
  const std::string out = (dir / "out.bin");
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=1:size=160x120:rate=24000/1001 -c:v mpeg4 '" +
                                (dir / "v.avi") + "'"));
  EXPECT_EQ(CBwkExtract(reporter).Insert((dir / "v.avi"), kwv, out, 0, CBwkExtract::kInsertUserData),
            kMediaCodecUnsupported);
  EXPECT_EQ(CBwkExtract(reporter).Insert((dir / "v.avi"), kwv, out, 0, CBwkExtract::kInsertQuickTime608),
            kMediaFormatUnsupported);
  EXPECT_EQ(CBwkExtract(reporter).Insert((dir / "none.mov"), kwv, out, 0, 16), kMediaOpenFailed);
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace

namespace {

// Each caption of the document read back at its time, within one frame of the video.
void ExpectCaptionsAt(const std::vector<mediatest::SrtCue>& got,
                      const std::vector<std::pair<double, std::string>>& want, double dFrame) {
  std::string all;
  for (const mediatest::SrtCue& c : got) all += std::to_string(c.dStart) + " " + c.strText + "\n";
  ASSERT_EQ(got.size(), want.size()) << all;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].strText, want[i].second);
    EXPECT_NEAR(got[i].dStart, want[i].first, dFrame + 0.002) << want[i].second;
  }
}

// A web movie's 'c608' track: FFmpeg reads every caption on its frame, a time-code track stays with its
// time code, and the video and sound packets are the input's.
TEST(BwkInsertRoutes, C608TrackOfTheWebMovieExportIsTimedOnTheVideosFrames) {
  struct Case {
    const char* name;
    const char* ffmpeg;  // input options of the movie
    const char* hours;   // the document's hour (the movie's time code)
    int nMode;           // the document's time-code mode (the video's rate's)
    double dRate;
    const char* timecode;  // of the output's time-code track, "" for none
  };
  const Case cases[] = {
      {"29.97 H.264 with B-frames and a time-code track",
       "-f lavfi -i testsrc2=size=320x240:rate=30000/1001 -f lavfi -i sine -t 12 -c:v libx264 -bf 2 -c:a aac "
       "-timecode '01:00:00;00'",
       "01", 1, 30000.0 / 1001, "01:00:00;00"},
      {"25 fps MPEG-4 without time code",
       "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine -t 12 -c:v mpeg4 -c:a pcm_s16le", "00", 2, 25, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScratchDir dir;
    const std::string in = dir / "in.mov", out = dir / "out.mov";
    ASSERT_TRUE(mediatest::Ffmpeg(std::string(c.ffmpeg) + " '" + in + "'"));
    const std::string h = c.hours;
    CQuilloDoc doc;
    doc.SetTimeCodeMode(c.nMode);
    capdata::RunContext run;
    ImportOptions io;
    io.ImportFileType = 65;
    io.ImportFrameRate = c.nMode == 2 ? 2 : 1;  // the SRT's clock times on frames of the video's rate
    ASSERT_EQ(capdata::Import(doc, 65, "1\r\n" + h + ":00:01,000 --> " + h + ":00:03,000\r\nFIRST WORDS\r\n\r\n"
                                               "2\r\n" + h + ":00:05,000 --> " + h + ":00:07,000\r\nSECOND LINE\r\n\r\n"
                                               "3\r\n" + h + ":00:10,000 --> " + h + ":00:11,000\r\nLAST ONE\r\n\r\n", io, run),
              0);
    ASSERT_EQ(doc.GetTimeCodeMode(), c.nMode);
    std::string bytes, message;
    ASSERT_EQ(mediatest::ExportMedia(doc, 86, in, bytes, &message), 0) << message;
    WriteWholeFile(out, bytes);
    ExpectCaptionsAt(mediatest::FfmpegCaptions(out, true),
                     {{1.0, "FIRST WORDS"}, {5.0, "SECOND LINE"}, {10.0, "LAST ONE"}}, 1.0 / c.dRate);
    const std::string tags = ShellOutput("ffprobe -v error -show_entries stream=codec_tag_string:stream_tags=timecode "
                                         "-of csv=p=0 '" + out + "'");
    EXPECT_NE(tags.find("c608"), std::string::npos) << tags;
    if (*c.timecode) {
      EXPECT_NE(tags.find(std::string("tmcd,") + c.timecode), std::string::npos) << tags;
    }
    EXPECT_NE(ShellOutput("mediainfo '" + out + "'").find("EIA-608"), std::string::npos);
    for (const char* sel : {"v", "a"}) {
      const std::string want = mediatest::PacketHashes(in, sel);
      EXPECT_GT(want.size(), 1000u) << sel;
      EXPECT_TRUE(mediatest::PacketHashes(out, sel) == want) << sel;
    }
  }
}

// The pictures FFmpeg's decoder shows of a video, and how many of them carry A/53 caption data (ffprobe).
std::pair<size_t, size_t> ShownAndCaptionedPictures(const std::string& path) {
  const std::string frames = ShellOutput("ffprobe -v error -select_streams v -show_entries frame=key_frame:"
                                         "frame_side_data=side_data_type -of csv=p=0 '" + path + "'");
  size_t nPictures = 0, nCc = 0;
  std::istringstream lines(frames);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("0", 0) == 0 || line.rfind("1", 0) == 0) ++nPictures;
    if (line.find("A53") != std::string::npos) ++nCc;
  }
  return {nPictures, nCc};
}

// The user-data exports into every kind of file their row offers: FFmpeg reads the captions on their frames
// and every picture carries cc_data (A/53 sends it in each picture, padding when there is nothing to say).
TEST(BwkInsertRoutes, UserDataExportsCarryCcDataInEveryPictureOfEachFileTheyOffer) {
  struct Maker {
    int nId;
    const char* ext;
    const char* ffmpeg;  // codec and container options
  };
  const Maker makers[] = {
      {87, ".ts", "-c:v libx264 -bf 2 -c:a mp2 -f mpegts"},   {87, ".m2t", "-c:v libx264 -bf 2 -c:a mp2 -f mpegts"},
      {87, ".h264", "-c:v libx264 -bf 2 -an -f h264"},        {87, ".264", "-c:v libx264 -bf 2 -an -f h264"},
      {93, ".m2v", "-c:v mpeg2video -bf 2 -an -f mpeg2video"}, {93, ".ts", "-c:v mpeg2video -bf 2 -c:a mp2 -f mpegts"},
  };
  // Every pattern of 87's filter is a file it takes.
  std::string filter = FindExportRow(87)->pszFilter;
  for (size_t at = 0; at < filter.size();) {
    const size_t end = std::min(filter.find(';', at), filter.size());
    const std::string ext = filter.substr(at + 1, end - at - 1);
    EXPECT_TRUE(std::any_of(std::begin(makers), std::end(makers),
                            [&](const Maker& m) { return m.nId == 87 && ext == m.ext; }))
        << ext;
    at = end + 1;
  }
  const CQuilloDoc doc = capdata::DocFromSrt("1\r\n00:00:01,000 --> 00:00:02,000\r\nEARLY WORDS\r\n\r\n"
                                             "2\r\n00:00:03,000 --> 00:00:04,000\r\nTHE LAST CAPTION\r\n\r\n");
  for (const Maker& m : makers) {
    SCOPED_TRACE(std::to_string(m.nId) + m.ext);
    CScratchDir dir;
    const std::string in = dir / (std::string("in") + m.ext), out = dir / (std::string("out") + m.ext);
    ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=8:size=320x240:rate=30000/1001 -f lavfi -i sine=d=8 " +
                                  std::string(m.ffmpeg) + " '" + in + "'"));
    std::string bytes, message;
    ASSERT_EQ(mediatest::ExportMedia(doc, m.nId, in, bytes, &message), 0) << message;
    WriteWholeFile(out, bytes);
    // A raw H.264 stream has no times of its own (FFmpeg cannot copy it into a container either): FFmpeg
    // codes it again at the rate it was made with, its decoder's A/53 data passed on to the new stream.
    std::string timed = out;
    if (std::string(m.ffmpeg).find("-f h264") != std::string::npos) {
      timed = dir / "timed.mkv";
      ASSERT_TRUE(mediatest::Ffmpeg("-r 30000/1001 -i '" + out + "' -c:v libx264 -a53cc 1 '" + timed + "'"));
    }
    ExpectCaptionsAt(mediatest::FfmpegCaptions(timed), {{1.0, "EARLY WORDS"}, {3.0, "THE LAST CAPTION"}},
                     1001.0 / 30000);
    const auto [nPictures, nCc] = ShownAndCaptionedPictures(out);
    EXPECT_GT(nPictures, 230u);
    EXPECT_EQ(nCc, nPictures);
    if (std::string(m.ffmpeg).find("mp2") != std::string::npos) {
      EXPECT_TRUE(mediatest::PacketHashes(out, "a") == mediatest::PacketHashes(in, "a"));
    }
  }
}

// MPEG-2 video as FFmpeg writes and cuts it: the captions go into the pictures in the order FFmpeg's decoder
// shows them (a mapping in coded order would scramble the 608 pairs of B pictures and the words with them),
// and each picture it shows carries cc_data, but a picture it never shows (the B pictures of an open GOP cut
// at its key frame) and the blank picture a decoder starts with when the stream starts at a P picture.
TEST(BwkInsertRoutes, Mpeg2CaptionsGoIntoThePicturesInTheOrderADecoderShowsThem) {
  struct Case {
    const char* name;
    const char* ffmpeg;  // the video's codec and container options
    const char* ext;
    int nCut;  // 1: copied from 2.3 s on with FFmpeg; 2: the bytes from a P picture a quarter into the file on,
               // behind the sequence header
    size_t nBlank;  // the pictures shown without cc_data
  };
  const Case cases[] = {
      {"open GOPs cut at a key frame", "-c:v mpeg2video -bf 2 -g 15 -c:a mp2 -f mpegts", ".ts", 1, 0},
      {"closed GOPs", "-c:v mpeg2video -bf 2 -g 12 -flags +cgop -sc_threshold 1000000000 -an -f mpeg2video", ".m2v", 0, 0},
      {"interlaced, top field first", "-c:v mpeg2video -bf 2 -flags +ilme+ildct -top 1 -an -f mpeg2video", ".m2v", 0, 0},
      {"a stream that starts at a P picture", "-c:v mpeg2video -bf 2 -g 15 -an -f mpeg2video", ".m2v", 2, 1},
  };
  CQuilloDoc doc = capdata::DocFromSrt("1\r\n00:00:01,000 --> 00:00:02,000\r\nEARLY WORDS\r\n\r\n"
                                       "2\r\n00:00:03,000 --> 00:00:04,000\r\nTHE LAST CAPTION\r\n\r\n");
  // The streams cut by bytes keep the GOP time codes of the whole movie: the start given (-VideoOffset) holds
  // the captions to the first frame shown, as the cases count.
  doc.m_video.m_bMovieOffsetSet = true;
  doc.m_video.m_strMovieOffset = "00:00:00:00";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScratchDir dir;
    const std::string made = dir / (std::string("made") + c.ext), in = dir / (std::string("in") + c.ext),
                      out = dir / (std::string("out") + c.ext);
    ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=" + std::to_string(c.nCut ? 10 : 8) +
                                  ":size=320x240:rate=30000/1001 -f lavfi -i sine=d=10 " + c.ffmpeg + " '" + made + "'"));
    if (c.nCut == 1) {
      ASSERT_TRUE(mediatest::Ffmpeg("-ss 2.3 -i '" + made + "' -c copy -f mpegts '" + in + "'"));
    } else if (c.nCut == 2) {
      const std::string v = ReadWholeFile(made);
      const size_t gop = v.find(std::string("\0\0\1\xB8", 4));
      size_t at = v.size() / 4;
      while ((at = v.find(std::string("\0\0\1\0", 4), at + 4)) != std::string::npos && ((v[at + 5] >> 3) & 7) != 2) {
      }
      ASSERT_NE(gop, std::string::npos);
      ASSERT_NE(at, std::string::npos);
      WriteWholeFile(in, v.substr(0, gop) + v.substr(at));
    } else {
      fs::copy_file(made, in);
    }
    std::string bytes, message;
    ASSERT_EQ(mediatest::ExportMedia(doc, 93, in, bytes, &message), 0) << message;
    WriteWholeFile(out, bytes);
    ExpectCaptionsAt(mediatest::FfmpegCaptions(out), {{1.0, "EARLY WORDS"}, {3.0, "THE LAST CAPTION"}}, 1001.0 / 30000);
    const auto [nPictures, nCc] = ShownAndCaptionedPictures(out);
    EXPECT_GT(nPictures, 150u);
    EXPECT_EQ(nCc + c.nBlank, nPictures);
  }
}

// Film at 23.976 frame/s sent as 29.97 with soft pulldown (every other picture shows three fields): each picture
// carries the caption data of the fields it shows, 3 608 pairs and cc_count 30 in a picture of three fields, 2
// and 20 in one of two, so FFmpeg reads the captions at the document's times, in the elementary stream and in
// a transport stream alike (one 29.97 caption frame a picture put them a quarter late: 1.25, 3.75, 6.9, 10 s).
TEST(BwkInsertRoutes, Mpeg2SoftPulldownPicturesCarryTheCaptionsOfTheFieldsTheyShow) {
  const CQuilloDoc doc = capdata::DocFromSrt(
      "1\r\n00:00:01,000 --> 00:00:02,000\r\nONE\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nTHREE\r\n\r\n"
      "3\r\n00:00:05,500 --> 00:00:06,500\r\nFIVE AND A HALF\r\n\r\n4\r\n00:00:08,000 --> 00:00:09,000\r\nEIGHT\r\n\r\n");
  CScratchDir dir;
  const std::string film = dir / "film.m2v", es = dir / "pulldown.m2v", ts = dir / "pulldown.ts";
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=10:size=320x240:rate=24000/1001 -c:v mpeg2video -bf 0 -an "
                                "-f mpeg2video '" + film + "'"));
  WriteWholeFile(es, mediatest::SoftPulldown(ReadWholeFile(film)));
  ASSERT_TRUE(mediatest::Ffmpeg("-fflags +genpts -i '" + es + "' -c copy -f mpegts '" + ts + "'"));
  for (const std::string& in : {es, ts}) {
    SCOPED_TRACE(in);
    std::string bytes, message;
    ASSERT_EQ(mediatest::ExportMedia(doc, 93, in, bytes, &message), 0) << message;
    const std::string out = dir / ("out" + fs::path(in).extension().string());
    WriteWholeFile(out, bytes);
    // FFmpeg's read-back: 1.001, 3.003, 5.506 and 8.008 s.
    ExpectCaptionsAt(mediatest::FfmpegCaptions(out),
                     {{1.0, "ONE"}, {3.0, "THREE"}, {5.5, "FIVE AND A HALF"}, {8.0, "EIGHT"}}, 1001.0 / 30000);
    // The A/53 blocks of the pictures: cc_count and 608 pairs.
    std::map<std::string, int> kinds;
    const std::string ga94("\0\0\1\xB2GA94\x03", 9);
    for (size_t at = bytes.find(ga94); at != std::string::npos && at + 11 <= bytes.size(); at = bytes.find(ga94, at + 9)) {
      const int count = bytes[at + 9] & 0x1F;
      int pairs = 0;
      for (int k = 0; k < count && at + 14 + 3 * k <= bytes.size(); ++k) pairs += (bytes[at + 11 + 3 * k] & 0x03) <= 1;
      ++kinds[std::to_string(count) + "/" + std::to_string(pairs)];
    }
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"20/2", 120}, {"30/3", 120}}));
  }
}

// Movies the insertions cannot carry the captions into: each is refused with its error id, the message
// says why where the id alone does not, and no output is written.
TEST(BwkInsertRoutes, BadInputIsRefusedWithTheReasonAndNoOutput) {
  CScratchDir dir;
  const std::string five = dir / "five.mov", cut = dir / "cut.ts";
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=10:size=160x120:rate=30000/1001 -c:v mpeg4 '" + (dir / "v.avi") + "'"));
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=10:size=160x120:rate=30000/1001 -c:v libx264 '" + (dir / "v.mp4") + "'"));
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=5:size=160x120:rate=30000/1001 -c:v libx264 '" + five + "'"));
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=5:size=160x120:rate=30000/1001 -c:v libx264 -f mpegts '" +
                                (dir / "five.ts") + "'"));
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=20:size=160x120:rate=30000/1001 -c:v mpeg2video -f mpegts '" +
                                cut + "'"));
  fs::resize_file(cut, fs::file_size(cut) / 8);  // a transport stream cut short: about 2.5 s are left
  std::ofstream(dir / "junk.ts") << std::string(50000, 'J');
  std::string mov = ReadWholeFile(five);
  mov.resize(mov.size() / 2);  // the index at its end is gone
  WriteWholeFile(dir / "half.mov", mov);
  const CQuilloDoc doc = capdata::DocFromSrt("1\r\n00:00:01,000 --> 00:00:02,000\r\nIN TIME\r\n\r\n"
                                             "2\r\n00:00:08,000 --> 00:00:09,000\r\nTOO LATE\r\n\r\n");
  // No caption before the movies' end: refused (a caption past the end beside one inside is left out and
  // counted, see MediaClock).
  const CQuilloDoc late = capdata::DocFromSrt("1\r\n00:00:08,000 --> 00:00:09,000\r\nTOO LATE\r\n\r\n");
  struct Case {
    int nId;
    std::string input;
    int nError;
    const char* message;  // in the last message, "" when the id says it
    const CQuilloDoc* pDoc;
  };
  const Case cases[] = {
      {86, dir / "v.avi", kErrMediaFormat, "", &doc},
      {87, dir / "v.mp4", kErrMediaFormat, "", &doc},
      {87, dir / "junk.ts", kErrMediaOpen, "", &doc},     // not a movie: named with the reason beside the id
      {86, dir / "half.mov", kErrMediaOpen, "", &doc},    // no 'moov' atom: the same
      {86, five, kErrMediaPastEnd, "the captions start from 00:00:08:00", &late},
      {87, dir / "five.ts", kErrMediaPastEnd, "None of the captions starts inside the movie", &late},
      {93, cut, kErrMediaPastEnd, "None of the captions starts inside the movie", &late},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nId) + " " + c.input);
    std::string bytes, message;
    EXPECT_EQ(mediatest::ExportMedia(*c.pDoc, c.nId, c.input, bytes, &message), c.nError) << message;
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

}  // namespace
