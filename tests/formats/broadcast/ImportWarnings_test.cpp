// Faults of a caption file that the reader mends or skips are told on standard error in batch mode, each
// naming the line, subtitle or cue it changed: SCC time codes past the rate or impossible, SubRip times past
// the day. The editor gets one message at the end of the import listing them.
#include <gtest/gtest.h>

#include "../timedtext/TestTools.h"
#include "formats/common/ImportWarnings.h"
#include "platform/Reporter.h"
#include "tests/app/BatchTestUtil.h"

namespace {

QuilloRun Convert(const CScratchDir& dir, const std::string& type, const std::string& ext, const std::string& text) {
  WriteWholeFile(dir / ("in." + ext), text);
  std::filesystem::remove(dir / "out.srt");
  return RunQuillo({"-ImportType=" + type, "-ImportFile=" + dir / ("in." + ext), "-ExportType=65",
                    "-ExportOutFile=" + dir / "out.srt"},
                   dir / "config");
}

// An SCC line whose frames are past the rate is read modulo the rate (00:00:02:45 as 00:00:02:15, as the
// reader always has), and a line whose time code cannot exist (00:00:61;15) is skipped: both are named on
// standard error. A file of only impossible lines still exits 101, with the line named.
TEST(ImportWarnings, SccLinesPastTheRateOrImpossibleAreNamed) {
  const std::string header = "Scenarist_SCC V1.0\n\n";
  const std::string pop = "9420 9420 94d0 94d0 c1c2 942f 942f";  // "AB" in pop-on
  CScratchDir dir;
  const QuilloRun run = Convert(dir, "04", "scc",
                                header + "00:00:01:00\t" + pop + "\n\n00:00:02:45\t942c 942c\n\n00:00:61;15\t" + pop +
                                    "\n\n");
  EXPECT_EQ(run.nExitCode, 0) << run.strErrors;
  EXPECT_NE(run.strErrors.find("Warning: SCC line 5: the frames of the time code \"00:00:02:45\" are past the rate; "
                               "they are read modulo the rate."),
            std::string::npos)
      << run.strErrors;
  EXPECT_NE(run.strErrors.find("Warning: SCC line 7: the time code \"00:00:61;15\" cannot exist; the line is skipped."),
            std::string::npos)
      << run.strErrors;
  const QuilloRun only = Convert(dir, "04", "scc", header + "00:00:61;15\t" + pop + "\n");
  EXPECT_EQ(only.nExitCode, 101) << only.strErrors;
  EXPECT_NE(only.strErrors.find("SCC line 3: the time code \"00:00:61;15\" cannot exist"), std::string::npos)
      << only.strErrors;
}

// A SubRip cue at 25:00:00 is read at 23:00:00 (a time code holds no later hour), told once for the first.
TEST(ImportWarnings, SubRipHoursPastTheDayAreNamedOnce) {
  CScratchDir dir;
  const QuilloRun run = Convert(dir, "65", "srt",
                                "1\n25:00:00,000 --> 25:00:02,000\nLate\n\n2\n26:00:00,000 --> 26:00:02,000\nLater\n");
  EXPECT_EQ(run.nExitCode, 0) << run.strErrors;
  const std::string told = "Warning: line 2: the cue time \"25:00:00,000 --> 25:00:02,000\" is past 23:59:59";
  EXPECT_NE(run.strErrors.find(told), std::string::npos) << run.strErrors;
  EXPECT_EQ(run.strErrors.find("26:00:00"), std::string::npos) << run.strErrors;
}

// The editor's import ends with one message listing the first warnings and counting the rest; each one is
// also in the log.
TEST(ImportWarnings, TheEditorGetsOneMessage) {
  struct CEditor : CSilentReporter {
    bool IsBatchMode() const override { return false; }
    void Log(const std::string& line) override { logs.push_back(line); }
    std::vector<std::string> logs;
  } editor;
  {
    CImportWarnings warnings(&editor, "EBU STL file");
    for (int i = 1; i <= 12; ++i) warnings.Warn("Subtitle " + std::to_string(i) + " is odd.");
    EXPECT_EQ(editor.m_nMessages, 0);
  }
  EXPECT_EQ(editor.m_nMessages, 1);
  EXPECT_EQ(editor.logs.size(), 12u);
  EXPECT_EQ(editor.m_strLastMessage.rfind("EBU STL file:\n\nSubtitle 1 is odd.", 0), 0u) << editor.m_strLastMessage;
  EXPECT_NE(editor.m_strLastMessage.find("Subtitle 10 is odd.\n\n... and 2 more (see the log)."), std::string::npos)
      << editor.m_strLastMessage;
}

}  // namespace
