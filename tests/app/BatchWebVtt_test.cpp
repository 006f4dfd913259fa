// Batch WebVTT export: WebVttSubtitleMode 1 lays the cues out as subtitles (the generic subtitle device and its
// wider rows) instead of 32-column line-21 captions.
#include <gtest/gtest.h>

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

}  // namespace
