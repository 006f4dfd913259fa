// Batch WebVTT export: WebVttSubtitleMode 1 lays the cues out as subtitles (the generic subtitle device and its
// wider rows) instead of 32-column line-21 captions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/BatchTestUtil.h"

namespace {

TEST(BatchWebVtt, SubtitleModeLaysCuesOutOnSubtitleRows) {
  CScratchDir dir;
  const std::string in = dir / "long.srt";
  WriteWholeFile(in, "1\r\n00:00:01,000 --> 00:00:03,000\r\nThis caption line is forty-five characters long\r\n\r\n");
  struct Case {
    const char* mode;
    const char* expected;
  } cases[] = {
      {"0", "This caption line is forty-five\ncharacters long\n"},
      {"1", "This caption line is forty-five characters long\n"},
  };
  for (const Case& c : cases) {
    const std::string out = dir / (std::string("out") + c.mode + ".vtt");
    QuilloRun run = RunQuillo({"-ImportType=65", "-ImportFile=" + in, "-ExportType=91", "-ExportOutFile=" + out,
                               std::string("-WebVttSubtitleMode=") + c.mode},
                              dir / "config");
    ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
    EXPECT_NE(ReadWholeFile(out).find(c.expected), std::string::npos) << "mode " << c.mode << ":\n"
                                                                    << ReadWholeFile(out);
  }
}

// Cue files that hold no cue are no caption rows (exit 101), as an SCC file without captions is; a WebVTT file
// whose cue text holds voice spans and references comes back without them.
TEST(BatchWebVtt, NoCueIsNoCaptionRowsAndMarkupIsNotText) {
  CScratchDir dir;
  struct Case {
    const char* type;
    const char* name;
    const char* text;
  } empty[] = {{"65", "e.srt", "\n\nno time line here\n"}, {"91", "e.vtt", "WEBVTT\n\n"}};
  for (const Case& c : empty) {
    const std::string in = dir / c.name;
    WriteWholeFile(in, c.text);
    const std::string out = dir / (std::string(c.name) + ".out");
    QuilloRun run = RunQuillo({std::string("-ImportType=") + c.type, "-ImportFile=" + in,
                               std::string("-ExportType=") + c.type, "-ExportOutFile=" + out},
                              dir / "config");
    EXPECT_EQ(run.nExitCode, 101) << c.name << run.strErrors;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
  }
  const std::string in = dir / "voices.vtt";
  WriteWholeFile(in, "WEBVTT\n\n00:01.000 --> 00:03.000\n<v Roger Bingham>We are in New York&nbsp;City\n");
  const std::string out = dir / "voices.out.vtt";
  QuilloRun run = RunQuillo({"-ImportType=91", "-ImportFile=" + in, "-ExportType=91", "-ExportOutFile=" + out},
                            dir / "config");
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  const std::string vtt = ReadWholeFile(out);
  EXPECT_EQ(vtt.find("Roger"), std::string::npos) << vtt;
  EXPECT_EQ(vtt.find("&lt;"), std::string::npos) << vtt;
  EXPECT_NE(vtt.find("We are in New York"), std::string::npos) << vtt;  // the space laid out on the device
}

// WebVTT back to WebVTT in every mode: bold, italic and underline stay around the text, a ruby annotation
// follows its base in parentheses, and a centred cue away from the middle keeps its position within one
// column (2.5% of the width).
TEST(BatchWebVtt, TagsRubyAndPositionComeBack) {
  CScratchDir dir;
  const std::string in = dir / "in.vtt";
  WriteWholeFile(in, "WEBVTT\n\n00:00:01.000 --> 00:00:03.000 align:center position:37%\n"
                     "<b>Bold</b> <i>it</i> <u>un</u> <ruby>base<rt>ann</rt></ruby>\n\n");
  const std::vector<std::vector<std::string>> modes = {{}, {"-OmitCueSettings=1"}, {"-WebVttSubtitleMode=1"}};
  for (const auto& extra : modes) {
    const std::string out = dir / "out.vtt";
    std::vector<std::string> args = {"-ImportType=91", "-ImportFile=" + in, "-ExportType=91", "-ExportOutFile=" + out};
    args.insert(args.end(), extra.begin(), extra.end());
    QuilloRun run = RunQuillo(args, dir / "config");
    const std::string mode = extra.empty() ? "default" : extra[0];
    ASSERT_EQ(run.nExitCode, 0) << mode << run.strErrors;
    const std::string vtt = ReadWholeFile(out);
    EXPECT_NE(vtt.find("<b>Bold</b> <i>it</i> <u>un</u> base(ann)\n"), std::string::npos) << mode << "\n" << vtt;
    if (extra.size() == 1 && extra[0] == "-OmitCueSettings=1") continue;
    const size_t at = vtt.find(" position:");
    ASSERT_NE(at, std::string::npos) << vtt;
    const int position = std::stoi(vtt.substr(at + 10));
    EXPECT_LE(std::abs(position - 37), 2.5) << mode << "\n" << vtt;
    EXPECT_NE(vtt.find("align:center"), std::string::npos) << vtt;
  }
}

// Two cues at the same times: through SCC and back both texts stay, and the WebVTT export puts them on two
// lines of the screen.
TEST(BatchWebVtt, CuesAtTheSameTimeStayVisibleInSccAndWebVtt) {
  CScratchDir dir;
  const std::string in = dir / "two.srt";
  WriteWholeFile(in, "1\r\n00:00:01,000 --> 00:00:03,000\r\nFirst speaker\r\n\r\n"
                     "2\r\n00:00:01,000 --> 00:00:03,000\r\nSecond speaker\r\n\r\n");
  auto run = [&](const std::string& type, const std::string& from, const std::string& outType, const std::string& to) {
    QuilloRun r = RunQuillo({"-ImportType=" + type, "-ImportFile=" + from, "-ExportType=" + outType, "-ExportOutFile=" + to},
                            dir / "config");
    EXPECT_EQ(r.nExitCode, 0) << r.strErrors;
  };
  run("65", in, "04", dir / "two.scc");
  run("04", dir / "two.scc", "65", dir / "back.srt");
  const std::string back = ReadWholeFile(dir / "back.srt");
  EXPECT_NE(back.find("First speaker\r\nSecond speaker\r\n"), std::string::npos) << back;
  run("65", in, "91", dir / "two.vtt");
  const std::string vtt = ReadWholeFile(dir / "two.vtt");
  const size_t first = vtt.find(" line:"), second = vtt.find(" line:", first + 1);
  ASSERT_NE(second, std::string::npos) << vtt;
  EXPECT_NE(vtt.substr(first, 9), vtt.substr(second, 9)) << vtt;
}

}  // namespace
