// Validation of the batch options: every rule in its order, as option errors and as process exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CMyCmdLineInfo.h"
#include "app/CommandLineValidation.h"
#include "tests/app/BatchTestUtil.h"

namespace {

// One command line that must fail, with the number it must fail with. Both parameterised tests
// below read the same row, so expected is the option error and the process exit code at once.
struct ValidationCase {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the scratch folder
  // A number from 1 to 9; 0 would mean an accepted command line, which AcceptedCommandLines
  // covers.
  int expected;
};

// Works on copies, so the shared kCases rows keep their "@" and each test can fill in its own
// folder.
std::vector<std::string> Expand(const std::vector<std::string>& args, const CScratchDir& dir) {
  std::vector<std::string> out;
  for (std::string a : args) {
    // The search starts again from the front after each replacement, so the folder's path must not
    // hold an "@" itself.
    size_t at;
    while ((at = a.find('@')) != std::string::npos) a.replace(at, 1, dir.Path().string());
    out.push_back(a);
  }
  return out;
}

// A row is valid up to the rule it names, so the first failing rule decides the number:
// ImportFileMissing passes the type check with 04 and stops at 2. The last row breaks two rules.
// Its import type alone would give 1, but the temporary folder that can't be created replaces that
// with 9.
const ValidationCase kCases[] = {
    {"ImportTypeNotInList", {"-ImportType=03", "-ImportFile=@/in.scc", "-ExportType=04", "-ExportOutFile=@/o.scc"}, 1},
    {"ImportTypeSingleDigitIgnored", {"-ImportType=4", "-ImportFile=@/in.scc", "-ExportType=04", "-ExportOutFile=@/o.scc"}, 1},
    {"ImportFileMissing", {"-ImportType=04", "-ExportType=04", "-ExportOutFile=@/o.scc"}, 2},
    {"ImportFileNotThere", {"-ImportType=04", "-ImportFile=@/none.scc", "-ExportType=04", "-ExportOutFile=@/o.scc"}, 2},
    {"ExportTypeNotInList", {"-ImportType=04", "-ImportFile=@/in.scc", "-ExportType=05", "-ExportOutFile=@/o.scc"}, 3},
    {"ExportTypeMissing", {"-ImportType=04", "-ImportFile=@/in.scc", "-ExportOutFile=@/o.scc"}, 3},
    {"NoOutputFile", {"-ImportType=04", "-ImportFile=@/in.scc", "-ExportType=04"}, 4},
    {"EmbedWithoutVideo", {"-ImportType=04", "-ImportFile=@/in.scc", "-ExportType=42", "-ExportOutFile=@/o"}, 5},
    {"Type50WithoutVideoOrEnd", {"-ImportType=04", "-ImportFile=@/in.scc", "-ExportType=50", "-ExportOutFile=@/o"}, 5},
    {"Type120WithoutVideo", {"-ImportType=04", "-ImportFile=@/in.scc", "-ExportType=120", "-ExportOutFile=@/o"}, 5},
    {"ShortStartTimeCode",
     {"-ImportType=04", "-ImportFile=@/in.scc", "-ExportType=42", "-ExportOutFile=@/o", "-ExportInFile=@/v.mpg",
      "-ExportStartTimeCode=01:00:00:0"},
     6},
    // Rule 6 for type 86 comes after the start-time-code check.
    {"StartTimeCodeBeforeType86",
     {"-ImportType=04", "-ImportFile=@/in.scc", "-ExportType=84", "-ExportOutFile=@/o", "-ExportStartTimeCode=1"}, 6},
    {"TriggerImportWithoutTriggers", {"-ImportType=83", "-ExportType=04", "-ExportOutFile=@/o.scc"}, 8},
    {"TempFolderNotCreated",
     {"-ImportType=04", "-ImportFile=@/in.scc", "-ExportType=04", "-ExportOutFile=@/o.scc", "-TempFolder=@/no/such"},
     9},
    {"TempFolderReplacesEarlierError", {"-ImportType=03", "-TempFolder=@/no/such"}, 9},
};

// gtest builds a new fixture for each test, so no row sees files left behind by another.
class Validation : public ::testing::TestWithParam<ValidationCase> {
protected:
  // The import file has to exist, or the rows aimed at rules 3 and later would already stop at 2.
  void SetUp() override { WriteWholeFile(m_dir / "in.scc", "Scenarist_SCC V1.0\r\n\r\n"); }
  CScratchDir m_dir;
};

TEST_P(Validation, OptionError) {
  CMyCmdLineInfo info;
  info.ParseCommandLine(Expand(GetParam().args, m_dir));
  // Stops here if parsing recognised no options, since the result below would then say nothing
  // about the rule.
  ASSERT_TRUE(info.HasOptions());
  EXPECT_EQ(ValidateCommandLine(info, {}), GetParam().expected);
}

TEST_P(Validation, ProcessExitCode) {
  // Only a path: nothing creates it beforehand, so its existence after the run would mean that the
  // program wrote settings.
  std::string config = m_dir / "config";
  QuilloRun run = RunQuillo(Expand(GetParam().args, m_dir), config);
  EXPECT_EQ(run.nExitCode, GetParam().expected) << run.strErrors;
  // A failed batch run writes no settings and leaves no output file.
  EXPECT_FALSE(std::filesystem::exists(config));
  EXPECT_FALSE(std::filesystem::exists(m_dir / "o.scc"));
}

// The row's name becomes the last part of the test name, as in
// Rules/Validation.OptionError/NoOutputFile. gtest therefore needs the names to be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Rules, Validation, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ValidationRules, AcceptedCommandLines) {
  CScratchDir dir;
  WriteWholeFile(dir / "in.scc", "Scenarist_SCC V1.0\r\n");
  const std::vector<std::vector<std::string>> accepted = {
      // A 10-character start time code is fine for an export that does not check it.
      {"-ImportType=04", "-ImportFile=@/in.scc", "-ExportType=04", "-ExportOutFile=@/o", "-ExportStartTimeCode=01:00:00:0"},
      // Type 50 with only the end time code.
      {"-ImportType=04", "-ImportFile=@/in.scc", "-ExportType=50", "-ExportOutFile=@/o", "-ExportEndTimeCode=01:00:00:00"},
      // A trigger import needs no import file.
      {"-ImportType=83", "-CC4Triggers=@/t.txt", "-ExportType=04", "-ExportOutFile=@/o"},
      // An existing temporary folder is fine; a new one is created.
      {"-ImportType=04", "-ImportFile=@/in.scc", "-ExportType=04", "-ExportOutFile=@/o", "-TempFolder=@"},
      {"-ImportType=04", "-ImportFile=@/in.scc", "-ExportType=04", "-ExportOutFile=@/o", "-TempFolder=@/tmp1"},
      // Names in any case, three prefixes.
      {"/importtype=04", "--IMPORTFILE=@/in.scc", "-exporttype=04", "-exportoutfile=@/o"},
  };
  for (const auto& args : accepted) {
    CMyCmdLineInfo info;
    std::vector<std::string> expanded;
    for (std::string a : args) {
      size_t at;
      while ((at = a.find('@')) != std::string::npos) a.replace(at, 1, dir.Path().string());
      expanded.push_back(a);
    }
    info.ParseCommandLine(expanded);
    // Argument 2 is the export type in each list above, which tells the cases apart in a failure
    // message. A new list needs at least three arguments.
    EXPECT_EQ(ValidateCommandLine(info, {}), 0) << expanded[2];
  }
  // Validation is not a pure check: the accepted -TempFolder=@/tmp1 made this folder.
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "tmp1"));
}

// Out-of-range mode values are cut down to their low bits instead of being refused: 7 becomes 3, 9
// becomes 1 and 6 becomes 2. The results are stored back in info, so they are read after the
// validation.
TEST(ValidationRules, Masks) {
  CScratchDir dir;
  // Zero bytes are enough here, as validation accepts an empty import file.
  WriteWholeFile(dir / "in.scc", "");
  CMyCmdLineInfo info;
  info.ParseCommandLine({"-ImportType=04", "-ImportFile=" + (dir / "in.scc"), "-ExportType=04",
                         "-ExportOutFile=x", "-ImportTimeCodeMode=7", "-TcConvert=9", "-VideoTimeCodeMode=6"});
  EXPECT_EQ(ValidateCommandLine(info, {}), 0);
  EXPECT_EQ(info.ImportTimeCodeMode, 3);
  EXPECT_EQ(info.TcConvert, 1);
  EXPECT_EQ(info.VideoTimeCodeMode, 2);
}

TEST(ValidationRules, ImportFileFailuresAreLogged) {
  CMyCmdLineInfo info;
  // No output file is named either, but the import file is checked first, so the result is 2 and
  // not 4.
  info.ParseCommandLine({"-ImportType=04", "-ImportFile=/no/such/file.scc", "-ExportType=04"});
  std::string log;
  EXPECT_EQ(ValidateCommandLine(info, [&](const std::string& t) { log += t; }), 2);
  // rfind with position 0 tests for a prefix. The text stops at m_size= because the value for a
  // file that is not there is left open. The type given as 04 is logged as the number 4.
  EXPECT_EQ(log.rfind("CQuilloApp::InitInstance() CLI ERROR CLI_BAD_IMPORT_FILE\r\nImportType=4\r\n"
                      "ImportFile=/no/such/file.scc\r\nFileStatus.m_size=", 0), 0u) << log;
  EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");
}

// Linux keeps only the low 8 bits of an exit status, so 9511 would arrive as 39 and 256 as
// success. Codes from 0 to 255 pass unchanged; larger and negative ones become 255.
TEST(ExitCode, LinuxRange) {
  EXPECT_EQ(ToProcessExitCode(0, nullptr), 0);
  EXPECT_EQ(ToProcessExitCode(201, nullptr), 201);
  EXPECT_EQ(ToProcessExitCode(255, nullptr), 255);
  EXPECT_EQ(ToProcessExitCode(9511, nullptr), 255);
  EXPECT_EQ(ToProcessExitCode(-1, nullptr), 255);
  char buf[256] = {};
  std::FILE* f = fmemopen(buf, sizeof(buf), "w");
  ToProcessExitCode(9511, f);
  // The stream is buffered, so the text is sure to be in buf only after the close.
  std::fclose(f);
  EXPECT_STREQ(buf, "Error: 9511\n\nAn error occurred opening the specified import file.\n");
}

// 501 is the exit code of HD video without the HD target, not the string of the same number (a menu item's).
TEST(ExitCode, JobCodeAbove255IsNotReadAsAStringId) {
  char buf[256] = {};
  std::FILE* f = fmemopen(buf, sizeof(buf), "w");
  // The process code is capped as for 9511, but the printed line keeps the real number and adds no
  // message text.
  EXPECT_EQ(ToProcessExitCode(501, f), 255);
  std::fclose(f);
  EXPECT_STREQ(buf, "Error: 501\n");
}

}  // namespace
