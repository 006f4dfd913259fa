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

#include "media/CMediaCaptionStandIn.h"
#include "media/mpeg/CMpegFile.h"
#include "tests/formats/broadcast/CaptionDataTestUtil.h"

namespace {

namespace fs = std::filesystem;

const std::string kDir = std::string(QUILLO_CORPUS_DIR) + "/caption-inspector/";

std::string Shell(const std::string& cmd) {
  std::string out;
  if (std::FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The corpus video as MPEG-2 video with its caption data, made once per test run.
const std::string& Reencoded() {
  static std::string path;
  if (!path.empty()) return path;
  const std::string in = kDir + "BigBuckBunny_256x144-24fps.ts";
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

// The sorted words of a caption (extended characters make it "?": the reference does not draw them).
std::string Words(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return "?";
  std::istringstream in(text);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  std::sort(w.begin(), w.end());
  std::string out;
  for (const std::string& s : w) out += s + " ";
  return out;
}

// The quoted texts of a reference line.
std::string QuotedText(const std::string& line) {
  std::string text;
  for (size_t i = line.find('"'); i != std::string::npos; i = line.find('"', i + 1)) {
    size_t e = line.find("\" {", i + 1);
    if (e == std::string::npos) e = line.rfind('"');
    if (e <= i) break;
    text += line.substr(i + 1, e - i - 1) + " ";
    i = e;
  }
  return text;
}

// 608 reference: the caption loaded when an end of caption comes. 708: each line that writes text.
std::vector<std::string> Reference(const std::string& file, bool b608) {
  std::vector<std::string> out;
  std::ifstream in(kDir + file);
  std::string loaded;
  for (std::string line; std::getline(in, line);) {
    if (b608) {
      if (line.size() < 15 || line[2] != ':') continue;
      if (line.find("{EOC}") != std::string::npos && !loaded.empty()) {
        out.push_back(Words(loaded));
        loaded.clear();
      }
      if (line.find('"') != std::string::npos) loaded = QuotedText(line);
    } else if (line.find('"') != std::string::npos) {
      out.push_back(Words(QuotedText(line)));
    }
  }
  return out;
}

// The document's captions: rows with one start time form one.
std::vector<std::string> DocCaptions(const CQuilloDoc& doc) {
  std::vector<std::string> out;
  std::string last = "-";
  for (const auto& [text, start] : capdata::TextRows(doc)) {
    std::string t = text;
    std::replace(t.begin(), t.end(), '|', ' ');
    if (start != last || out.empty()) out.emplace_back();
    last = start;
    out.back() += t + " ";
  }
  for (std::string& c : out) c = Words(c);
  return out;
}

void ExpectSame(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  ASSERT_GE(want.size(), 10u);
  std::string a, b;
  for (const std::string& s : got) a += s + "\n";
  for (const std::string& s : want) b += s + "\n";
  ASSERT_EQ(got.size(), want.size()) << a << "----\n" << b;
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != "?" && want[i] != "?") {
      EXPECT_EQ(got[i], want[i]) << "caption " << i;
    }
}

TEST(MpegCorpus, Import51MatchesTheReferenceDecodesOfCc1AndService1) {
  if (Reencoded().empty()) GTEST_SKIP() << "corpus or ffmpeg not available";
  for (int service : {0, 4}) {
    SCOPED_TRACE(service);
    capdata::RunContext run;
    CMediaCaptionStandIn media;
    run.ctx.pMedia = &media;
    ImportOptions options;
    options.ImportFileType = 51;
    options.ImportFile = Reencoded();
    options.ImportService = service;
    CQuilloDoc doc;
    ASSERT_EQ(capdata::Import(doc, 51, std::string(), options, run), 0);
    std::vector<std::string> want =
        Reference(service == 0 ? "BigBuckBunny_256x144-24fps-C1.608" : "BigBuckBunny_256x144-24fps-S1.708",
                  service == 0);
    if (service == 4) {
      // The reference's heading line carries the text of the first packets, and its last line an empty
      // text; as the 708 decoder's own corpus test reads the reference, neither is a caption (the decoder
      // fed the original video's cc_data directly gives the same twelve captions as this import).
      while (!want.empty() && want.back().empty()) want.pop_back();
      ASSERT_FALSE(want.empty());
      want.erase(want.begin());
    }
    ExpectSame(DocCaptions(doc), want);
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
      std::istringstream lines(Shell("ffprobe -v error -select_streams v -show_entries frame=pict_type -of csv=p=0 '" +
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
      std::istringstream lines(Shell("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 '" +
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

}  // namespace
