// Batch runs that fail: each ends with its exit code and one line on standard error saying why, and leaves the
// output path as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/BatchTestUtil.h"

namespace {

struct FailureCase {
  const char* name;
  std::vector<std::string> args;  // "IN" and "OUT" stand for the input and output paths
  std::string input;              // the input file's bytes ("" : the sample SCC)
  int nExit;
  const char* stderrText;         // a part of what standard error says
};

TEST(BatchFailures, ExitCodesMessagesAndTheOutputPath) {
  const std::string sample = ReadWholeFile(std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc");
  const FailureCase cases[] = {
      // Option errors, each with its reason.
      {"no import type", {"-ImportFile=IN", "-ExportType=04", "-ExportOutFile=OUT"}, "", 1, "No ImportType is given"},
      {"import type not taken", {"-ImportType=03", "-ImportFile=IN", "-ExportType=04", "-ExportOutFile=OUT"}, "", 1,
       "ImportType=3 is not an import type"},
      {"import file missing", {"-ImportType=04", "-ImportFile=/nonexistent/x.scc", "-ExportType=04", "-ExportOutFile=OUT"},
       "", 2, "The import file cannot be read: /nonexistent/x.scc"},
      {"export type not taken", {"-ImportType=04", "-ImportFile=IN", "-ExportType=03", "-ExportOutFile=OUT"}, "", 3,
       "ExportType=3 is not an export type"},
      {"no output file", {"-ImportType=04", "-ImportFile=IN", "-ExportType=04"}, "", 4, "No ExportOutFile is given."},
      {"no input video", {"-ImportType=04", "-ImportFile=IN", "-ExportType=42", "-ExportOutFile=OUT"}, "", 5,
       "ExportType=42 needs ExportInFile"},
      {"short start time code",
       {"-ImportType=04", "-ImportFile=IN", "-ExportType=69", "-ExportOutFile=OUT", "-ExportStartTimeCode=01:00"}, "",
       6, "ExportStartTimeCode=01:00 is not a time code"},
      {"trigger list without its file", {"-ImportType=83", "-ExportType=04", "-ExportOutFile=OUT"}, "", 8,
       "ImportType=83 needs CC4Triggers"},
      {"temporary folder", {"-ImportType=04", "-ImportFile=IN", "-ExportType=04", "-ExportOutFile=OUT",
                            "-TempFolder=/nonexistent/a/b"}, "", 9, "The TempFolder cannot be created: /nonexistent/a/b"},
      // An option written wrong is a path that cannot be opened.
      {"misspelt option", {"-ImportTyp=04", "-ImportType=04", "-ImportFile=IN", "-ExportType=04", "-ExportOutFile=OUT"},
       "", 100, "-ImportTyp=04: not a file, and not an option."},
      // No caption rows.
      {"no caption rows", {"-ImportType=04", "-ImportFile=IN", "-ExportType=04", "-ExportOutFile=OUT"},
       "Scenarist_SCC V1.0\r\n\r\n", 101, "The import file holds no caption rows"},
      // Free text has no times: a timed format writes nothing and says so.
      {"free text to SCC", {"-ImportType=13", "-ImportFile=IN", "-ExportType=04", "-ExportOutFile=OUT"},
       "Hello there\r\nA second caption\r\n", 205, "There are no caption rows with start times to export."},
      {"free text to SubRip", {"-ImportType=13", "-ImportFile=IN", "-ExportType=65", "-ExportOutFile=OUT"},
       "Hello there\r\n", 205, "There are no caption rows with start times to export."},
      {"free text to WebVTT", {"-ImportType=07", "-ImportFile=IN", "-ExportType=91", "-ExportOutFile=OUT"},
       "{\\rtf1 Hello there\\par}", 205, "There are no caption rows with start times to export."},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    CScratchDir dir;
    const std::string in = dir / "in.file";
    const std::string out = dir / "out.file";
    WriteWholeFile(in, c.input.empty() ? sample : c.input);
    WriteWholeFile(out, "the old output\n");
    std::vector<std::string> args;
    for (std::string a : c.args) {
      if (const size_t at = a.find("=IN"); at != std::string::npos && at + 3 == a.size()) a = a.substr(0, at + 1) + in;
      if (const size_t at = a.find("=OUT"); at != std::string::npos && at + 4 == a.size()) a = a.substr(0, at + 1) + out;
      args.push_back(a);
    }
    QuilloRun run = RunQuillo(args, dir / "config");
    EXPECT_EQ(run.nExitCode, c.nExit) << run.strErrors;
    EXPECT_NE(run.strErrors.find(c.stderrText), std::string::npos) << run.strErrors;
    EXPECT_EQ(ReadWholeFile(out), "the old output\n");  // untouched
  }
}

// BlankFrames N gives the captions N blank frames before the next one, for this run only (the device's own
// setting, two frames by default, otherwise).
TEST(BatchFailures, BlankFramesForTheRun) {
  CScratchDir dir;
  const std::string in = dir / "in.srt";
  WriteWholeFile(in, "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:02,000 --> 00:00:03,000\nB\n");
  const std::string plain = dir / "plain.srt", blank = dir / "blank.srt";
  ASSERT_EQ(RunQuillo({"-ImportType=65", "-ImportFile=" + in, "-ExportType=65", "-ExportOutFile=" + plain},
                      dir / "config").nExitCode, 0);
  QuilloRun run = RunQuillo({"-ImportType=65", "-ImportFile=" + in, "-ExportType=65", "-ExportOutFile=" + blank,
                             "-BlankFrames=3"}, dir / "config");
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  EXPECT_NE(ReadWholeFile(plain).find("--> 00:00:01,935"), std::string::npos) << ReadWholeFile(plain);
  EXPECT_NE(ReadWholeFile(blank).find("--> 00:00:01,901"), std::string::npos) << ReadWholeFile(blank);
}

// An SCC line whose time code cannot exist is skipped (with a log line), not moved to another time; frames
// past the rate are read as the time code reads them.
TEST(BatchFailures, ImpossibleSccTimeCodesAreSkipped) {
  CScratchDir dir;
  const std::string in = dir / "in.scc";
  WriteWholeFile(in,
                 "Scenarist_SCC V1.0\r\n\r\n"
                 "00:00:01:00\t9420 9420 94ae 94ae 9452 9452 c845 4c4c cf80 942f 942f\r\n\r\n"
                 "99:99:99:99\t9420 9420 94ae 94ae 9452 9452 5745 4c4c 942f 942f\r\n\r\n"
                 "-0:00:05:00\t9420 9420 94ae 94ae 9452 9452 5745 4c4c 942f 942f\r\n\r\n"
                 "00:00:03:45\t9420 9420 94ae 94ae 9452 9452 5745 4c4c 942f 942f\r\n\r\n");
  const std::string out = dir / "out.srt";
  QuilloRun run = RunQuillo({"-ImportType=04", "-ImportFile=" + in, "-ExportType=65", "-ExportOutFile=" + out},
                            dir / "config");
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  const std::string srt = ReadWholeFile(out);
  EXPECT_NE(srt.find("HELLO"), std::string::npos) << srt;
  // Only frames past the rate are read, modulo the rate: 03:45 is 03;15, and its End Of Caption eight pairs
  // later is frame 113 of the drop-frame document, 3.770 s.
  EXPECT_NE(srt.find("00:00:03,770 --> "), std::string::npos) << srt;
  EXPECT_EQ(srt.find("WELL"), srt.rfind("WELL")) << srt;
}

// A SubRip export of rows whose times go back ends with the ordering error on standard error, naming the row
// (a subtitle script whose second subtitle starts before the first), and leaves no output.
TEST(BatchFailures, SubRipExportOfTimesThatGoBackSaysWhichRow) {
  CScratchDir dir;
  const std::string in = dir / "s.sub";
  WriteWholeFile(in, "first\r\n5930\\5955\r\ncaf\r\n00:00:01:00\\00:00:02:00\r\n");
  const std::string out = dir / "o.srt";
  QuilloRun run = RunQuillo({"-ImportType=19", "-ImportFile=" + in, "-ExportType=65", "-ExportOutFile=" + out},
                            dir / "config");
  EXPECT_EQ(run.nExitCode, 200);
  EXPECT_NE(run.strErrors.find("The adjusted time code for row 2 is not ascending."), std::string::npos)
      << run.strErrors;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
