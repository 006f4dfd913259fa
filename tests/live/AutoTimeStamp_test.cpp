// Automatic time stamping against a fake Java launcher that records its arguments and the script it was
// given, and writes a scripted result file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/CQuilloDocServices.h"
#include "live/CAutoTimeStamp.h"
#include "platform/CChildProcess.h"
#include "tests/formats/broadcast/ScriptTestTools.h"
#include "tests/TestFiles.h"

using namespace scripttest;
namespace fs = std::filesystem;

namespace {

void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A scratch folder with the fake launcher: it writes its arguments one a line to "argv", copies the
// script to "script", and copies "result" (when there is one) to the result path it was given.
struct FakeAligner {
  fs::path dir;
  fs::path launcher;
  fs::path temp;
  FakeAligner() {
    char pattern[] = "/tmp/quillo-ats-test-XXXXXX";
    dir = mkdtemp(pattern);
    temp = dir / "tmp";
    fs::create_directory(temp);
    launcher = dir / "java";
    WriteAll(launcher, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir.string() + "/argv'\ncp \"$4\" '" + dir.string() +
                           "/script'\n[ -f '" + dir.string() + "/result' ] && cp '" + dir.string() +
                           "/result' \"$6\"\nexit 3\n");
    chmod(launcher.c_str(), 0755);
  }
  ~FakeAligner() { fs::remove_all(dir); }
  AutoTimeStampSettings Settings(bool bBatch = true) const {
    AutoTimeStampSettings s;
    s.strProgramFolder = "/opt/quillora";
    s.strJavaLauncher = launcher.string();
    s.strTempFolder = temp.string();
    s.bBatchMode = bBatch;
    return s;
  }
  std::vector<std::string> Argv() const {
    std::vector<std::string> out;
    std::istringstream in(ReadWholeFile(dir / "argv"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  bool TempIsEmpty() const { return fs::is_empty(temp); }
};

class CSelectionHost : public IDocumentHost {
public:
  CSelectionHost(int first, int last) : m_nFirst(first), m_nLast(last) {}
  bool GetSelectedRowRange(int& nFirst, int& nLast) override {
    nFirst = m_nFirst;
    nLast = m_nLast;
    return true;
  }
  int m_nFirst, m_nLast;
};

class CInteractiveReporter : public CSilentReporter {
public:
  bool IsBatchMode() const override { return false; }
};

// A PAL document of rows "r1".."rN" without start times, video frame-rate index 2 (25 fps).
void FillRows(TestDoc& d, int n) {
  d.doc.m_video.m_nVideoFrameRate = 2;
  for (int i = 1; i <= n; ++i) d.Add("", "r" + std::to_string(i));
}

struct RowTime {
  std::string start;
  int confidence;
};
RowTime TimeOf(const CQuilloDoc& doc, int nRow) {
  int c = -1;
  doc.GetConfidence(nRow, c);
  return {doc.GetRow(nRow)->GetStartTimeText(), c};
}

TEST(AutoTimeStamp, ArgumentsScriptAndOneTimedRow) {
  FakeAligner fake;
  WriteAll(fake.dir / "result", "1000\t2500\t87\n");
  TestDoc d(2);
  FillRows(d, 1);
  CSilentReporter reporter;
  CAutoTimeStamp stamping(reporter, fake.Settings());
  EXPECT_EQ(0, stamping.Import("/media/My Film.mxf", d.doc));
  EXPECT_EQ(0, stamping.CommandLineExitCode());
  const std::vector<std::string> argv = fake.Argv();
  ASSERT_EQ(7u, argv.size());
  EXPECT_EQ("-Xmx1023m", argv[0]);
  EXPECT_EQ("-jar", argv[1]);
  EXPECT_EQ("/opt/quillora/autotimestamp.jar", argv[2]);
  EXPECT_EQ("My Film_ATS_Script.txt", fs::path(argv[3]).filename());
  EXPECT_EQ(fake.temp, fs::path(argv[3]).parent_path().parent_path());  // a private folder of the run
  EXPECT_EQ("/media/My Film.mxf", argv[4]);
  EXPECT_EQ("My Film_ATS_Result.txt", fs::path(argv[5]).filename());
  EXPECT_EQ("-s", argv[6]);
  EXPECT_EQ("r1\r\n", ReadWholeFile(fake.dir / "script"));
  EXPECT_EQ("00:00:01:00", TimeOf(d.doc, 1).start);
  EXPECT_EQ(87, TimeOf(d.doc, 1).confidence);
  // The closing out time goes to a new row after the last.
  ASSERT_EQ(2, d.doc.GetRowCount());
  EXPECT_EQ("00:00:02:13", TimeOf(d.doc, 2).start);  // 2.5 s at 25 fps
  EXPECT_TRUE(fake.TempIsEmpty());
}

TEST(AutoTimeStamp, GapsInsertEmptyRows) {
  FakeAligner fake;
  // 1000-2000, then starts 6 frames (240 ms) and 5 frames (200 ms) after the previous end, then one before it.
  WriteAll(fake.dir / "result", "1000\t2000\t50\n2240\t3000\t60\n3200\t4000\t70\n3900\t5000\t80\n");
  TestDoc d(2);
  FillRows(d, 4);
  CSilentReporter reporter;
  CAutoTimeStamp(reporter, fake.Settings()).Import("/m/a.wav", d.doc);
  ASSERT_EQ(6, d.doc.GetRowCount());
  EXPECT_EQ("00:00:01:00", TimeOf(d.doc, 1).start);
  EXPECT_EQ("00:00:02:00", TimeOf(d.doc, 2).start);  // the inserted empty row at the previous end
  EXPECT_EQ(50, TimeOf(d.doc, 2).confidence);
  EXPECT_TRUE(CAutoTimeStamp::GetRowPlainText(2, d.doc).empty());
  EXPECT_EQ("00:00:02:06", TimeOf(d.doc, 3).start);
  EXPECT_EQ("00:00:03:05", TimeOf(d.doc, 4).start);  // 5 frames: no row
  EXPECT_EQ("00:00:03:23", TimeOf(d.doc, 5).start);  // before the previous end: no row
  EXPECT_EQ("00:00:05:00", TimeOf(d.doc, 6).start);
  EXPECT_EQ(u"r4", CAutoTimeStamp::GetRowPlainText(5, d.doc));
}

TEST(AutoTimeStamp, ResultLinesAreReadLooselyAndBounded) {
  uint32_t s = 9, e = 9, c = 9;
  EXPECT_FALSE(CAutoTimeStamp::ParseResultLine(" \t \r", s, e, c));
  ASSERT_TRUE(CAutoTimeStamp::ParseResultLine("\t\t87", s, e, c));  // trimmed: the values shift forward
  EXPECT_EQ(87u, s);
  EXPECT_EQ(0u, e);
  ASSERT_TRUE(CAutoTimeStamp::ParseResultLine("1x2\t3 4\t5\t6\t7", s, e, c));
  EXPECT_EQ(12u, s);
  EXPECT_EQ(34u, e);
  EXPECT_EQ(5u, c);
  ASSERT_TRUE(CAutoTimeStamp::ParseResultLine("99999999999999999999999999\t1", s, e, c));
  EXPECT_EQ(UINT32_MAX, s);  // saturates
  EXPECT_EQ(1u, e);
}

TEST(AutoTimeStamp, EmptyLinesShortAndLongResults) {
  FakeAligner fake;
  // An empty line leaves its row and the previous end; the line after the last line feed is empty too.
  WriteAll(fake.dir / "result", "1000\t2000\t40\n\n3000\t4000\t90\n");
  TestDoc d(2);
  FillRows(d, 6);
  d.doc.SetStartTimeText(2, "00:00:09:00");
  d.doc.SetStartTimeText(6, "00:00:20:00");
  CSilentReporter reporter;
  CAutoTimeStamp(reporter, fake.Settings()).Import("/m/a.wav", d.doc);
  ASSERT_EQ(7, d.doc.GetRowCount());  // one empty row for the gap before row 3
  EXPECT_EQ("00:00:01:00", TimeOf(d.doc, 1).start);
  EXPECT_EQ("00:00:09:00", TimeOf(d.doc, 2).start);  // empty line: unchanged
  EXPECT_EQ("00:00:02:00", TimeOf(d.doc, 3).start);  // inserted at the end of row 1
  EXPECT_EQ("00:00:03:00", TimeOf(d.doc, 4).start);
  EXPECT_EQ("", TimeOf(d.doc, 5).start);             // the empty line after the last line feed
  EXPECT_EQ("00:00:04:00", TimeOf(d.doc, 6).start);  // the closing out time
  EXPECT_EQ("00:00:20:00", TimeOf(d.doc, 7).start);  // later rows keep theirs

  // More lines than rows: the extra lines are not read; a row is appended for the out time.
  FakeAligner more;
  WriteAll(more.dir / "result", "1000\t2000\t1\n3000\t4000\t2\n5000\t6000\t3\n");
  TestDoc m(2);
  FillRows(m, 1);
  CAutoTimeStamp(reporter, more.Settings()).Import("/m/a.wav", m.doc);
  ASSERT_EQ(2, m.doc.GetRowCount());
  EXPECT_EQ("00:00:02:00", TimeOf(m.doc, 2).start);

  // A result without a single time changes nothing; garbage and endless lines end the reading.
  FakeAligner none;
  WriteAll(none.dir / "result", "");
  TestDoc n(2);
  FillRows(n, 3);
  CAutoTimeStamp(reporter, none.Settings()).Import("/m/a.wav", n.doc);
  ASSERT_EQ(3, n.doc.GetRowCount());
  for (int i = 1; i <= 3; ++i) EXPECT_EQ("", TimeOf(n.doc, i).start);
  FakeAligner endless;
  WriteAll(endless.dir / "result", "1000\t2000\t5\n" + std::string(5000, '7') + "\n3000\t4000\t5\n");
  TestDoc l(2);
  FillRows(l, 3);
  CAutoTimeStamp(reporter, endless.Settings()).Import("/m/a.wav", l.doc);
  EXPECT_EQ("00:00:01:00", TimeOf(l.doc, 1).start);
  // The endless line's first 3,000 digits, saturated, are its start; the line after it is never read.
  for (int i = 1; i <= l.doc.GetRowCount(); ++i) EXPECT_NE("00:00:03:00", TimeOf(l.doc, i).start) << i;
}

TEST(AutoTimeStamp, SelectedRangeAndOffset) {
  FakeAligner fake;
  WriteAll(fake.dir / "result", "1000\t2000\t10\n2000\t3000\t20\n3000\t4000\t30\n4000\t5000\t40\n5000\t6000\t50\n");
  TestDoc d(2);
  FillRows(d, 12);
  d.doc.m_video.m_bMovieOffsetSet = true;
  d.doc.m_video.m_strMovieOffset = "01:00:00:00";
  d.doc.SetStartTimeText(5, "01:00:00:10");
  d.doc.SetStartTimeText(9, "01:00:02:00");
  CSelectionHost host(5, 9);
  d.doc.SetHost(&host);
  CInteractiveReporter reporter;
  CAutoTimeStamp stamping(reporter, fake.Settings(false));
  stamping.Import("/m/a.wav", d.doc);
  d.doc.SetHost(nullptr);
  const std::vector<std::string> argv = fake.Argv();
  ASSERT_EQ(10u, argv.size());
  EXPECT_EQ((std::vector<std::string>{"-in", "400", "-out", "2000"}), std::vector<std::string>(argv.begin() + 6, argv.end()));
  EXPECT_EQ("r5\r\nr6\r\nr7\r\nr8\r\nr9\r\n", ReadWholeFile(fake.dir / "script"));
  EXPECT_EQ("01:00:01:00", TimeOf(d.doc, 5).start);
  EXPECT_EQ("01:00:05:00", TimeOf(d.doc, 9).start);
  EXPECT_EQ("01:00:06:00", TimeOf(d.doc, 10).start);  // the out time
  EXPECT_EQ(12, d.doc.GetRowCount());
  EXPECT_EQ("", TimeOf(d.doc, 4).start);

  // One selected row is no range: the whole program, no "-in" or "-out", and no "-s" outside batch mode.
  FakeAligner one;
  TestDoc o(2);
  FillRows(o, 3);
  CSelectionHost single(2, 2);
  o.doc.SetHost(&single);
  CAutoTimeStamp(reporter, one.Settings(false)).Import("/m/a.wav", o.doc);
  o.doc.SetHost(nullptr);
  EXPECT_EQ(6u, one.Argv().size());
  EXPECT_EQ("r1\r\nr2\r\nr3\r\n", ReadWholeFile(one.dir / "script"));
}

TEST(AutoTimeStamp, FailuresGiveTheirExitCodes) {
  TestDoc d(2);
  FillRows(d, 2);
  CSilentReporter reporter;
  {
    // No launcher.
    FakeAligner fake;
    AutoTimeStampSettings s = fake.Settings();
    s.strJavaLauncher = (fake.dir / "no-such-java").string();
    CAutoTimeStamp stamping(reporter, s);
    stamping.Import("/m/a.wav", d.doc);
    EXPECT_EQ(CAutoTimeStamp::kExitNoResult, stamping.CommandLineExitCode());
    EXPECT_EQ(1, reporter.m_nMessages);  // batch mode gives the reason too (on standard error)
    EXPECT_TRUE(fake.TempIsEmpty());
  }
  {
    // The launcher runs but leaves no result.
    FakeAligner fake;
    CAutoTimeStamp stamping(reporter, fake.Settings());
    stamping.Import("/m/a.wav", d.doc);
    EXPECT_EQ(CAutoTimeStamp::kExitNoResult, stamping.CommandLineExitCode());
  }
  {
    // No temporary folder for the script.
    FakeAligner fake;
    AutoTimeStampSettings s = fake.Settings();
    s.strTempFolder = (fake.dir / "missing").string();
    CAutoTimeStamp stamping(reporter, s);
    stamping.Import("/m/a.wav", d.doc);
    EXPECT_EQ(CAutoTimeStamp::kExitScriptNotCreated, stamping.CommandLineExitCode());
    EXPECT_FALSE(fs::exists(fake.dir / "argv"));  // the aligner was not run
  }
  {
    // Outside batch mode the reason is shown.
    FakeAligner fake;
    CInteractiveReporter shown;
    CAutoTimeStamp stamping(shown, fake.Settings(false));
    stamping.Import("/m/a.wav", d.doc);
    EXPECT_EQ("Error performing Auto Time Stamp.\n\nThe Java Auto Time Stamp utility did not create an output "
              "file.\n\nMake sure the Java VM software is installed properly.\n",
              shown.m_strLastMessage);
  }
  for (int i = 1; i <= 2; ++i) EXPECT_EQ("", TimeOf(d.doc, i).start);
  CSilentReporter r2;
  CAutoTimeStamp reader(r2, AutoTimeStampSettings{});
  EXPECT_EQ(-1, reader.ImportResultFile("/nonexistent/result.txt", d.doc, 0, 25.0));
  EXPECT_EQ(CAutoTimeStamp::kExitResultNotOpened, reader.CommandLineExitCode());
}

TEST(AutoTimeStamp, ScriptJoinsDisplayLinesAndKeepsLinesInStep) {
  FakeAligner fake;
  TestDoc d(2);
  d.Add("", "one|two");
  d.Add("");
  d.Add("", "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D");
  CSilentReporter reporter;
  CAutoTimeStamp(reporter, fake.Settings()).Import("/m/a.wav", d.doc);
  EXPECT_EQ("one two\r\n\r\ncaf\xE9 ?q?\r\n", ReadWholeFile(fake.dir / "script"));
}

}  // namespace

namespace {

// Interactive runs hand the running aligner to the settings' wait (the view's wait window); batch runs
// wait for it themselves.
TEST(AutoTimeStamp, InteractiveRunsWaitThroughTheGivenWait) {
  FakeAligner fake;
  WriteAll(fake.dir / "result", "1000\t2500\t87\n");
  // The launcher takes a moment before it writes its result.
  const std::string slow = ReadWholeFile(fake.launcher);
  WriteAll(fake.launcher, "#!/bin/sh\nsleep 0.3\n" + slow.substr(slow.find('\n') + 1));
  TestDoc d(2);
  FillRows(d, 1);
  CInteractiveReporter reporter;
  AutoTimeStampSettings s = fake.Settings(false);
  int polls = 0;
  bool runningAtFirst = false;
  s.waitForAligner = [&](CRunningChild& child) {
    runningAtFirst = !child.Poll();
    while (!child.Wait(20)) ++polls;  // a window would paint between these
  };
  CAutoTimeStamp(reporter, s).Import("/m/a.wav", d.doc);
  EXPECT_TRUE(runningAtFirst);
  EXPECT_GT(polls, 3);
  EXPECT_EQ("00:00:01:00", TimeOf(d.doc, 1).start);
  // A wait that gives up early: the run still waits for the aligner's end, and reads its result.
  TestDoc e(2);
  FillRows(e, 1);
  s.waitForAligner = [](CRunningChild&) {};
  CAutoTimeStamp(reporter, s).Import("/m/a.wav", e.doc);
  EXPECT_EQ("00:00:01:00", TimeOf(e.doc, 1).start);
  // Batch mode never calls it.
  TestDoc b(2);
  FillRows(b, 1);
  bool called = false;
  AutoTimeStampSettings batch = fake.Settings(true);
  batch.waitForAligner = [&](CRunningChild&) { called = true; };
  CSilentReporter quiet;
  CAutoTimeStamp(quiet, batch).Import("/m/a.wav", b.doc);
  EXPECT_FALSE(called);
  EXPECT_EQ("00:00:01:00", TimeOf(b.doc, 1).start);
  EXPECT_TRUE(fake.TempIsEmpty());
}

}  // namespace
