// The shell services: the string table and the error text, the reporter of batch mode, string-id progress
// and the Escape question, the application log, and the batch dialog's job item.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/CBatchReporter.h"
#include "app/CQuilloApp.h"
#include "app/CStringTable.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "tests/app/BatchTestUtil.h"
#include "ui/core/CommandIds.h"

namespace {

// FormatErrorCode puts the number on the first line and the text after an empty line, so both
// parts of each expected string matter.
TEST(StringTable, ErrorTexts) {
  EXPECT_EQ(FormatErrorCode(9511), "Error: 9511\n\nAn error occurred opening the specified import file.");
  // An id without a string shows its number twice.
  EXPECT_EQ(FormatErrorCode(5), "Error: 5\n\nUnknown error: 5");
  EXPECT_STREQ(LoadStringText(170), "Processing");
  EXPECT_STREQ(LoadStringText(176), "Loading Database");
  EXPECT_STREQ(LoadStringText(ID_IDLE_MESSAGE), "For Help, press F1");
  EXPECT_STREQ(LoadStringText(111), "OLE initialization failed.  Make sure that the OLE libraries are the correct version.");
  // An id without a string gives a null pointer, not an empty string. A caller must test the
  // result before it builds a std::string from it, as CShownReporter::StringText does.
  EXPECT_EQ(LoadStringText(0), nullptr);
}

TEST(BatchReporter, ShowsNothingAndNeverWaits) {
  char buf[512] = {};
  // The stream writes into buf, so the test can read what would have gone to standard error. The
  // array starts zeroed and is larger than the text, so it stays terminated.
  std::FILE* errors = fmemopen(buf, sizeof(buf), "w");
  std::vector<std::string> log;
  CBatchReporter batch([&](const std::string& s) { log.push_back(s); }, errors);
  IReporter& r = batch;
  EXPECT_TRUE(r.IsBatchMode());
  // With nobody to answer, Ask returns the default answer handed in: No for the first question, Ok
  // for the second. The caller's default therefore decides what a batch run does.
  EXPECT_EQ(r.Ask("Abort Import ?", ReportButtons::YesNo, ReportAnswer::No), ReportAnswer::No);
  EXPECT_EQ(r.Ask("Continue?", ReportButtons::OkCancel, ReportAnswer::Ok), ReportAnswer::Ok);
  // False tells the caller that there is no progress bar. EscapeAbort is false as well, so a long
  // import goes on without asking.
  EXPECT_FALSE(r.BeginProgress(1, 100, 176));
  EXPECT_FALSE(r.EscapeAbort("Abort Import ?"));
  r.Message("note", ReportIcon::Information);
  r.Message("broken", ReportIcon::Error);
  // The stream is buffered, so it must be closed before buf is compared; until then the text may
  // not have arrived.
  std::fclose(errors);
  EXPECT_STREQ(buf, "broken\n");  // only errors reach standard error
  // The four entries are the two Ask calls and the two Message calls. BeginProgress and
  // EscapeAbort add nothing, and the note is logged although it stays off the error stream.
  EXPECT_EQ(log.size(), 4u);      // every question and message goes to the log
  EXPECT_EQ(r.StringText(191), "Exporting");
}

// A reporter of the interactive face, recording what it shows.
class CShownReporter : public IReporter {
public:
  void Message(const std::string&, ReportIcon) override {}
  // The default answer is ignored here, unlike in batch mode: the test sets m_answer to play the
  // user, and m_questions shows whether a question was put at all.
  ReportAnswer Ask(const std::string& text, ReportButtons, ReportAnswer, ReportIcon) override {
    m_questions.push_back(text);
    return m_answer;
  }
  // Start, step and end share one list, so a single comparison checks the values and also their
  // order.
  void ProgressStart(const std::string& text, int range) override { m_progress.push_back(text + "/" + std::to_string(range)); }
  void ProgressStep(int pos) override { m_progress.push_back(std::to_string(pos)); }
  void ProgressEnd() override { m_progress.push_back("end"); }
  bool EscapePressed() override { return m_bEscape; }
  void Log(const std::string&) override {}
  bool IsBatchMode() const override { return false; }
  // The null check comes first because a std::string must not be built from a null pointer.
  std::string StringText(int id) const override { return LoadStringText(id) ? LoadStringText(id) : ""; }

  std::vector<std::string> m_questions, m_progress;
  ReportAnswer m_answer = ReportAnswer::No;
  bool m_bEscape = false;
};

TEST(ShellProgress, StringIdsAndTheEscapeQuestion) {
  CShownReporter r;
  // The bar runs from 0, so the lower bound is subtracted: limits 1 and 101 give a range of 100,
  // position 51 is shown as 50 and 60 as 59. String id 0 gives the text "Processing...".
  EXPECT_TRUE(r.BeginProgress(1, 101, 0));
  // StepProgress answers in the caller's own numbers, not in those of the bar: the first step
  // returns the start position 1.
  EXPECT_EQ(r.StepProgress(51), 1);
  EXPECT_EQ(r.StepProgress(60), 51);  // the previous position
  r.EndProgress();
  r.EndProgress();  // a second end does nothing
  EXPECT_EQ(r.StepProgress(5), 0);   // no bar: nothing moves
  EXPECT_EQ(r.m_progress, (std::vector<std::string>{"Processing.../100", "50", "59", "end"}));
  // A new bar can begin once the former has ended. With a lower bound of 0 the range is the upper
  // bound itself, and the text comes from string 176 with dots added.
  EXPECT_TRUE(r.BeginProgress(0, 10, 176));
  EXPECT_EQ(r.m_progress.back(), "Loading Database.../10");

  EXPECT_FALSE(r.EscapeAbort("Abort Import ?"));  // no Escape: no question
  EXPECT_TRUE(r.m_questions.empty());
  r.m_bEscape = true;
  // Escape alone does not abort: the question is put and the answer No lets the work go on. Yes is
  // needed for true, so two questions are recorded in all.
  EXPECT_FALSE(r.EscapeAbort("Abort Import ?"));
  r.m_answer = ReportAnswer::Yes;
  EXPECT_TRUE(r.EscapeAbort("Abort Import ?"));
  EXPECT_EQ(r.m_questions, (std::vector<std::string>{"Abort Import ?", "Abort Import ?"}));
}

TEST(ApplicationLog, StartUpCommandLineErrorsAreWritten) {
  CScratchDir dir;
  QuilloRun run = RunQuillo({"-ImportType=04", "-ImportFile=" + (dir / "none.scc"), "-ExportType=04"}, dir / "config");
  EXPECT_EQ(run.nExitCode, 2);
  std::string log = ReadWholeFile(dir / "state/quillora/QuilloraLogFile.txt");
  // The type is logged as a number, so "04" appears as 4. The expected text stops at "ImportFile="
  // because the path after it depends on the scratch directory.
  EXPECT_NE(log.find("CQuilloApp::InitInstance() CLI ERROR CLI_BAD_IMPORT_FILE\r\nImportType=4\r\nImportFile="),
            std::string::npos)
      << log;
}

TEST(ApplicationLog, LaterMessagesOnlyWithTheLogSetting) {
  const std::string sample = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  for (int enabled : {0, 1}) {
    // Each pass has a directory of its own, so the second cannot find a log left by the first.
    CScratchDir dir;
    const std::string config = dir / "config";
    std::filesystem::create_directories(config);
    ::setenv("QUILLO_CONFIG_DIR", config.c_str(), 1);
    {
      // The settings are saved after the directory is set in the environment and before the
      // program runs, as the run has to find them there.
      CConfiguration cfg;
      cfg.m_EnableAppLogFile = enabled;
      ASSERT_TRUE(cfg.Save());
    }
    // The file w.txt is not created, so the job fails when it opens the word substitution file.
    // Both passes fail alike; the setting alone differs.
    QuilloRun run = RunQuillo({"-ImportType=04", "-ImportFile=" + sample, "-ExportType=04",
                               "-ExportOutFile=" + (dir / "o.scc"), "-WordSubstitution=" + (dir / "w.txt")},
                              config);
    EXPECT_EQ(run.nExitCode, 255);
    std::string log = ReadWholeFile(dir / "state/quillora/QuilloraLogFile.txt");
    // The comparison covers both passes: the message must be absent with 0 and present with 1.
    EXPECT_EQ(log.find("Error opening the Quillora word substitution file.") != std::string::npos, enabled == 1) << log;
  }
}

TEST(BatchDialogItem, OpensAndRunsTheJob) {
  CScratchDir dir;
  ::setenv("QUILLO_CONFIG_DIR", (dir / "config").c_str(), 1);
  const std::string sample = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  CQuilloApp app;
  // False does not mean failure here: the export file checked next proves that the job ran.
  EXPECT_FALSE(app.InitInstance({"-ImportType=04", "-ImportFile=" + sample, "-ExportType=04",
                                 "-ExportOutFile=" + (dir / "first.scc")}));
  ASSERT_TRUE(std::filesystem::exists(dir / "first.scc"));

  CMyCmdLineInfo item;
  item.ParseCommandLine({"-ImportType=04", "-ImportFile=" + (dir / "first.scc"), "-ExportType=21",
                         "-ExportOutFile=" + (dir / "second.cc")});
  // Starting from -1 shows that RunBatchJob sets both results, since 0 means success.
  int nOpen = -1, nJob = -1;
  app.RunBatchJob(item, nOpen, nJob);
  EXPECT_EQ(nOpen, 0);
  EXPECT_EQ(nJob, 0);
  EXPECT_EQ(ReadWholeFile(dir / "second.cc"), ReadWholeFile(dir / "first.scc"));
  EXPECT_FALSE(app.GetDocument()->IsModified());

  // The other fields of the item stay as parsed, so the missing import file is the sole cause of
  // the failure. nJob is 0 here too, so a caller has to look at nOpen to notice it.
  item.ImportFile = dir / "none.scc";
  app.RunBatchJob(item, nOpen, nJob);
  EXPECT_EQ(nOpen, 9511);  // the document's own error id
  EXPECT_EQ(nJob, 0);
  EXPECT_EQ(app.ExitInstance(), 0);
  // The directory was not created beforehand, so its absence shows that neither the jobs nor the
  // shutdown wrote settings there.
  EXPECT_FALSE(std::filesystem::exists(dir / "config"));
}

}  // namespace
