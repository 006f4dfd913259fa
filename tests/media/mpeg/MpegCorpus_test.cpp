// The corpus video with real 608 and 708 captions, re-encoded to MPEG-2 by ffmpeg with its A/53 caption data
// kept: import 51 of CC1 and of 708 service 1 against the independent reference decodes beside the video,
// and the picture index against ffprobe's coded and display order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "media/CMediaCaptionLayer.h"
#include "media/mpeg/CMpegFile.h"
#include "tests/formats/broadcast/CaptionDataTestUtil.h"
#include "document/CTimecode.h"
#include "tests/media/CorpusCaptionReference.h"
#include "tests/media/outside/MediaTestFiles.h"
#include "tests/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// The corpus video as MPEG-2 video with its caption data, made once per test run.
const std::string& Reencoded() {
  static std::string path;
  if (!path.empty()) return path;
  const std::string in = corpusref::kDir + "BigBuckBunny_256x144-24fps.ts";
  const std::string out = (fs::temp_directory_path() / ("quillo-bbb-" + std::to_string(getpid()) + ".m2v")).string();
  if (fs::exists(in) && std::system(("ffmpeg -v error -y -i '" + in + "' -c:v mpeg2video -q:v 4 -a53cc 1 -an '" +
                                     out + "' >/dev/null 2>&1").c_str()) == 0)
    path = out;
  return path;
}

struct RemoveReencoded : ::testing::Environment {
  void TearDown() override {
    if (!Reencoded().empty()) fs::remove(Reencoded());
  }
};
const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new RemoveReencoded);

TEST(MpegCorpus, Import51MatchesTheReferenceDecodesOfCc1AndService1) {
  if (Reencoded().empty()) GTEST_SKIP() << "corpus or ffmpeg not available";
  for (int service : {0, 4}) {
    SCOPED_TRACE(service);
    capdata::RunContext run;
    CMediaCaptionLayer media;
    run.ctx.pMedia = &media;
    ImportOptions options;
    options.ImportFileType = 51;
    options.ImportFile = Reencoded();
    options.ImportService = service;
    CQuilloDoc doc;
    ASSERT_EQ(capdata::Import(doc, 51, std::string(), options, run), 0);
    const std::vector<std::string> want = corpusref::ReferenceAsImported(service == 0);
    corpusref::ExpectSame(corpusref::DocCaptions(doc), want);
  }
}

TEST(MpegCorpus, PictureIndexFollowsFfprobeCodedAndDisplayOrder) {
  if (Reencoded().empty()) GTEST_SKIP() << "corpus or ffmpeg not available";
  for (const char* extra : {"-bf 2 -g 12 -f mpeg2video", "-bf 2 -g 12 -f vob"}) {
    SCOPED_TRACE(extra);
    const std::string file =
        (fs::temp_directory_path() / ("quillo-order-" + std::to_string(getpid()) + ".mpg")).string();
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=d=2:size=320x240:rate=24000/1001 -c:v mpeg2video " +
                           std::string(extra) + " '" + file + "'").c_str()),
              0);
    // ffprobe: picture types in display order; coded order from the packets.
    std::string shown, coded;
    {
      std::istringstream lines(ShellOutput("ffprobe -v error -select_streams v -show_entries frame=pict_type -of csv=p=0 '" +
                                     file + "'"));
      for (std::string l; std::getline(lines, l);)
        if (l.size() == 1 && l[0] >= 'A' && l[0] <= 'Z') shown += l[0];
    }
    CMpegInput in;
    ASSERT_TRUE(in.Open(file));
    MpegStreamIndex index;
    index.pInput = &in;
    ASSERT_EQ(CMpegFile::BuildStreamIndex(index, nullptr), 0);
    std::string ours(shown.size(), '-'), oursCoded;
    int base = 0;
    for (size_t r = 0; r < index.codes.size(); ++r) {
      if (index.codes[r].nStartCode != 0xB8 || index.codes[r].IsContinuation()) continue;
      const int n = CMpegFile::AnalyzeGop(index, static_cast<int>(r));
      for (int i = 0; i < n; ++i) {
        const GopPicture& p = index.gop.pictures[static_cast<size_t>(i)];
        const char type = " IPB"[p.nCodingType & 3];
        oursCoded += type;
        const size_t at = static_cast<size_t>(base + p.nDisplayIndex);
        if (p.nDisplayIndex >= 0 && at < ours.size()) ours[at] = type;
      }
      base += n;
    }
    {
      std::istringstream lines(ShellOutput("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 '" +
                                     file + "'"));
      for (std::string l; std::getline(lines, l);)
        if (!l.empty() && (l[0] == 'K' || l[0] == '_')) coded += l[0] == 'K' ? 'I' : '.';
    }
    EXPECT_EQ(ours, shown);
    ASSERT_EQ(oursCoded.size(), coded.size());
    for (size_t i = 0; i < coded.size(); ++i)
      if (coded[i] == 'I') {
        EXPECT_EQ(oursCoded[i], 'I') << i;  // key pictures in the same coded places
      }
    fs::remove(file);
  }
}

// The corpus video in the three program-stream flavours FFmpeg writes, with its A/53 caption data kept: an
// MPEG-1 system stream ("-f mpeg": MPEG-1 pack and packet headers around MPEG-2 video), a VOB and a DVD
// stream. Import 51 reads each with the words FFmpeg's decoder reads and within one frame of its times.
TEST(MpegCorpus, Import51OfEachProgramStreamFlavourMatchesFfmpeg) {
  const std::string in = corpusref::kDir + "BigBuckBunny_256x144-24fps.ts";
  if (!fs::exists(in)) GTEST_SKIP() << "corpus not available";
  CScratchDir dir;
  for (const char* format : {"mpeg", "vob", "dvd"}) {
    SCOPED_TRACE(format);
    const std::string ps = dir / (std::string(format) + ".mpg");
    ASSERT_TRUE(mediatest::Ffmpeg("-i '" + in + "' -c:v mpeg2video -q:v 4 -a53cc 1 -c:a mp2 -f " + format + " '" + ps +
                                  "'"));
    CQuilloDoc doc;
    ASSERT_EQ(mediatest::ImportMedia(doc, 51, ps), 0);
    std::vector<std::pair<double, std::string>> got;
    std::string last;
    const double rate = 30000.0 / 1001;  // the document's 29.97 time code
    for (const auto& [text, start] : capdata::TextRows(doc)) {
      std::string t = text;
      std::replace(t.begin(), t.end(), '|', ' ');
      if (got.empty() || start != last) got.push_back({CTimecode(start, doc.GetTimeCodeMode()).GetFrames() / rate, ""});
      last = start;
      got.back().second += t + " ";
    }
    const std::vector<mediatest::SrtCue> want = mediatest::FfmpegCaptions(ps);
    ASSERT_GT(want.size(), 5u);
    ASSERT_GE(got.size(), want.size());
    auto words = [](std::string t) {
      for (size_t at = t.find("\xE2\x80\x99"); at != std::string::npos; at = t.find("\xE2\x80\x99")) t.replace(at, 3, "'");
      for (size_t at = t.find("\xC2\xA0"); at != std::string::npos; at = t.find("\xC2\xA0")) t.replace(at, 2, " ");
      return corpusref::Words(t);
    };
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(words(got[i].second), words(want[i].strText)) << i;
      EXPECT_NEAR(got[i].first, want[i].dStart, 1001.0 / 24000 + 0.002) << i;
    }
  }
}

}  // namespace
