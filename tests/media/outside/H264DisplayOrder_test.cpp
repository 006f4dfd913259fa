// The display order of H.264 pictures from their headers is the order FFmpeg's decoder shows them in, on the
// streams encoders make (B pictures in a pyramid, none, CAVLC, interlaced macroblock pairs, 4:4:4, scaling
// matrices, open GOPs); a stream the headers cannot tell alone (cut after its IDR picture) is left to a decode.
#include "media/outside/H264DisplayOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestFiles.h"
#include "tests/media/outside/MediaTestFiles.h"

namespace {

// FFmpeg's display order of the stream's pictures: each shown frame's packet position, ranked among the
// positions of the packets in coded order, given its place in the output.
std::vector<int64_t> FfprobeDisplayOrder(const std::string& path) {
  auto numbers = [](const std::string& text) {
    std::vector<int64_t> v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) v.push_back(std::stoll(line));
    return v;
  };
  const std::vector<int64_t> coded =
      numbers(ShellOutput("ffprobe -v error -show_entries packet=pos -of csv=p=0 '" + path + "'"));
  const std::vector<int64_t> shown =
      numbers(ShellOutput("ffprobe -v error -show_entries frame=pkt_pos -of csv=p=0 '" + path + "'"));
  std::vector<int64_t> display(coded.size(), -1);
  for (size_t k = 0; k < shown.size(); ++k) {
    const auto at = std::find(coded.begin(), coded.end(), shown[k]);
    if (at != coded.end()) display[static_cast<size_t>(at - coded.begin())] = static_cast<int64_t>(k);
  }
  return display;
}

TEST(H264DisplayOrder, HeadersGiveTheDecodersOrderOnEncodedStreams) {
  struct Case {
    const char* name;
    const char* args;
  };
  const Case cases[] = {
      {"pyramid", "-c:v libx264 -bf 3 -b_strategy 2 -x264-params b-pyramid=normal:keyint=30"},
      {"no B pictures", "-c:v libx264 -bf 0"},
      {"baseline CAVLC", "-c:v libx264 -profile:v baseline"},
      {"interlaced", "-c:v libx264 -bf 2 -flags +ildct+ilme -x264-params tff=1"},
      {"open GOP, weighted", "-c:v libx264 -bf 2 -x264-params open-gop=1:keyint=24:weightp=2:weightb=1"},
      {"4:4:4, scaling matrix", "-c:v libx264 -pix_fmt yuv444p -bf 2 -x264-params cqm=jvt"},
  };
  CScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "v.h264";
    ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc2=size=176x144:rate=30000/1001 -t 3 " + std::string(c.args) +
                                  " -f h264 '" + path + "'"));
    const std::string s = ReadWholeFile(path);
    const std::vector<int64_t> expected = FfprobeDisplayOrder(path);
    ASSERT_EQ(expected.size(), 90u);
    EXPECT_EQ(H264DisplayOrderFromHeaders(s, SplitH264NalUnits(s)), expected);
  }
}

TEST(H264DisplayOrder, AStreamThatDoesNotBeginWithAnIdrPictureIsLeftToADecode) {
  CScratchDir dir;
  const std::string path = dir / "v.h264";
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc2=size=176x144:rate=25 -t 2 -c:v libx264 -bf 2 -g 100 -f h264 '" +
                                path + "'"));
  const std::string s = ReadWholeFile(path);
  const std::vector<H264NalUnit> nals = SplitH264NalUnits(s);
  ASSERT_EQ(H264DisplayOrderFromHeaders(s, nals).size(), 50u);
  // The parameter sets kept, the IDR picture cut out: the pictures before the next one are not shown.
  std::string cut;
  for (const H264NalUnit& u : nals)
    if (u.nType != 5) cut += s.substr(u.nStart, u.nEnd - u.nStart);
  EXPECT_TRUE(H264DisplayOrderFromHeaders(cut, SplitH264NalUnits(cut)).empty());
}

}  // namespace
