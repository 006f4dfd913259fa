// Speech-to-text jobs: the companion's arguments, the rows built from its result lines, progress and errors,
// the loopback listener's one client, and a whole job against a fake companion that records its arguments
// and plays scripted lines over the connection.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "live/CSpeechToTextJob.h"
#include "tests/formats/broadcast/ScriptTestTools.h"

using namespace scripttest;
namespace fs = std::filesystem;

namespace {

// Tests a speech-to-text job at two levels. Most tests call ResetRows, then ProcessLine for each
// companion line, then Finish with an exit code, which needs no process or socket. The others use
// Start and keep calling Poll until IsRunning is false, with a shell script as the companion, or
// drive the listening socket directly. Words collect in a pending row that enters the document
// only when a later word no longer fits; Finish writes what is left and an empty row at the end
// time. This reporter gives a preset answer to questions and remembers their text.
class CAskingReporter : public CSilentReporter {
public:
  ReportAnswer Ask(const std::string& text, ReportButtons, ReportAnswer, ReportIcon) override {
    m_strLastMessage = text;
    return answer;
  }
  ReportAnswer answer = ReportAnswer::Yes;
};

// to_string writes six decimals, so a start of 0.5 becomes "0.500000". The fields are separated by
// tabs, as the parser expects.
std::string Result(double start, double end, const std::string& word) {
  return "result:\t" + std::to_string(start) + "\t" + std::to_string(end) + "\t" + word;
}

TEST(SpeechToTextJob, CompanionArguments) {
  SpeechJobParams p;
  p.strCompanion = "/opt/quillora/stt/Parlevo.exe";
  p.strAccessKey = "AK";
  p.strSecretKey = "S K\"'$(x)";
  p.strProjectId = "42";
  p.strJobName = "My job";
  p.strMediaPath = "/media/caf\xC3\xA9 \"film\".mp4";
  // Each argument is one separate string, with quotes, spaces and "$(x)" passed through unchanged
  // rather than escaped for a shell. The port stands just before the media path.
  EXPECT_EQ((std::vector<std::string>{p.strCompanion, "-u", "AK", "-p", "S K\"'$(x)", "-pid", "42", "-n", "My job",
                                      "4711", p.strMediaPath}),
            CSpeechToTextJob::CompanionArgs(p, 4711));
  // Track 16 is accepted and puts "-t" at index 9, ahead of the port. Track 17 is out of range, so
  // the list falls back to its 11 entries.
  p.nDialogTrack = 16;
  EXPECT_EQ("-t", CSpeechToTextJob::CompanionArgs(p, 1).at(9));
  p.nDialogTrack = 17;
  EXPECT_EQ(11u, CSpeechToTextJob::CompanionArgs(p, 1).size());
}

TEST(SpeechToTextJob, RowsFromResultLines) {
  TestDoc d(0);
  for (int i = 0; i < 10; ++i) d.doc.AddRow();  // a new document's ten empty rows
  CSilentReporter reporter;
  CSpeechToTextJob job(d.doc, reporter);
  SpeechJobParams p;
  job.ResetRows(p);
  // Eight words of three letters fill a line of 32 ( " abc" x 8 ); the ninth starts line 2.
  double t = 0.0;
  // Each word takes four characters with its leading space, so eight make exactly 32. Sixteen
  // words fill both lines, and the pauses of 0.1 s between them are too short to force a wrap.
  for (int i = 0; i < 16; ++i, t += 0.2) job.ProcessLine(Result(t, t + 0.1, "abc"));
  EXPECT_EQ(10, d.doc.GetRowCount());  // no row complete yet
  // t is now 3.2 s, and this word opens the next row at frame 96, which is 00:00:03:06 at 30
  // frames a second.
  job.ProcessLine(Result(t, t + 0.1, "new"));  // does not fit line 2: the row takes the empty rows' place
  ASSERT_EQ(1, d.doc.GetRowCount());
  const std::string eight = "abc abc abc abc abc abc abc abc";
  EXPECT_EQ("00:00:00:00 " + eight + "|" + eight, Rows(d.doc)[0]);
  // "?" ends the line at once; a gap of 0.9 s wraps before the word.
  job.ProcessLine(Result(3.5, 3.6, "why?"));
  job.ProcessLine(Result(3.7, 3.8, "so"));  // line 2 now holds "so"; a row is added only on wrap
  job.ProcessLine(Result(4.7, 4.8, "late"));
  job.ProcessLine(Result(4.9, 5.0, "x"));
  // The pending row is written here, followed by a row without text at 5.0 s, the end of the last
  // word.
  job.Finish(0);
  EXPECT_EQ((std::vector<std::string>{"00:00:00:00 " + eight + "|" + eight, "00:00:03:06 new why?|so",
                                      "00:00:04:21 late x|", "00:00:05:00"}),
            Rows(d.doc));
  EXPECT_EQ("Finished", job.StatusText());
  EXPECT_EQ(0, reporter.m_nMessages);
}

TEST(SpeechToTextJob, ProgressErrorsAndExitCodes) {
  TestDoc d(0);
  CSilentReporter reporter;
  CSpeechToTextJob job(d.doc, reporter);
  job.ResetRows(SpeechJobParams{});
  job.ProcessLine("progress:\t45% done");
  EXPECT_EQ("Processing..45%", job.StatusText());
  // A value above 100, a number too large for an integer and a text without digits must each leave
  // the last good percentage standing.
  job.ProcessLine("progress:\t101%");
  job.ProcessLine("progress:\t99999999999999999999%");
  job.ProcessLine("progress:\tnone");
  EXPECT_EQ("Processing..45%", job.StatusText());
  job.ProcessLine("error:\tfirst");
  job.ProcessLine("error:\tUpload failed");
  job.ProcessLine("result:\t1\t2");  // cut: ignored
  // All the fields are present here but the start time is empty, so the line adds no word, just
  // like the cut one before it.
  job.ProcessLine("result:\t\t2\tword");
  job.ProcessLine("garbage \xFF\x01");
  // Exit code 1 raises no message even though error lines came in, and with no words collected not
  // even an end row is added.
  job.Finish(1);
  EXPECT_EQ(0, reporter.m_nMessages);  // 1 counts as success
  EXPECT_EQ(0, d.doc.GetRowCount());
  // The same job object is prepared for a second run; this time exit code 2 makes Finish report
  // the error text.
  job.ResetRows(SpeechJobParams{});
  job.ProcessLine("error:\tUpload failed");
  job.Finish(2);
  EXPECT_EQ("The Speech to Text Engine has stopped with an error.\n\nExit Code = 2\n\nError Message = Upload failed",
            reporter.m_strLastMessage);
}

TEST(SpeechToTextJob, StartOffsetShiftsRows) {
  TestDoc d(0);
  CSilentReporter reporter;
  CSpeechToTextJob job(d.doc, reporter);
  SpeechJobParams p;
  // One hour at 30 frames a second is 3600 x 30 = 108000 frames. The offset is added to the row's
  // start and to the closing row alike.
  p.nStartOffsetFrames = CTimecode("01:00:00:00", 0).GetFrames();
  EXPECT_EQ(108000, p.nStartOffsetFrames);
  job.ResetRows(p);
  job.ProcessLine(Result(1.0, 2.0, "one"));
  job.Finish(0);
  EXPECT_EQ((std::vector<std::string>{"01:00:01:00 one|", "01:00:02:00"}), Rows(d.doc));
}

TEST(SpeechToTextJob, ListenerTakesOneClientAndBoundedLines) {
  CServerSocket server;
  // Listen takes the port by reference and replaces the 0 with the one it was given; dial captures
  // the value afterwards.
  int port = 0;
  ASSERT_EQ(0, server.Listen(port));
  // The connection completes in the listener's backlog, so connect returns before the server has
  // accepted anything. Poll has to run before HasClient can be true.
  auto dial = [port] {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(0, ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
    return s;
  };
  const int first = dial();
  server.Poll();
  ASSERT_TRUE(server.HasClient());
  const int second = dial();
  server.Poll();
  EXPECT_EQ(1, server.RefusedConnections());
  char c;
  // A return of 0 means the peer closed the connection in order; the call blocks until that
  // happens.
  EXPECT_EQ(0, ::recv(second, &c, 1, 0));  // closed by the listener
  // Carriage returns end the lines and empty lines yield nothing. The run of x is ten characters
  // past the limit, and the final "thr" has no terminator.
  const std::string bytes = "one\r\n\r\r" + std::string(CServerSocket::kMaxLine + 10, 'x') + "\rtwo\rthr";
  ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::send(first, bytes.data(), bytes.size(), 0));
  std::string line;
  std::vector<std::string> lines;
  // The bytes may arrive in several pieces, so polling goes on until two lines are out or about a
  // second has passed.
  for (int i = 0; i < 200 && lines.size() < 2; ++i) {
    server.Poll();
    while (server.PopLine(line)) lines.push_back(line);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), lines);  // the over-long line is dropped, "thr" is not complete
  ::close(first);
  ::close(second);
  // Poll is also what notices that the client has closed its end.
  server.Poll();
  EXPECT_FALSE(server.HasClient());
  // Once the job's client has gone no other takes its place.
  const int third = dial();
  server.Poll();
  // The count is cumulative: the second client and this third one.
  EXPECT_EQ(2, server.RefusedConnections());
  ::close(third);
}

TEST(SpeechToTextJob, WholeJobWithAFakeCompanion) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // directory.
  const fs::path dir = fs::temp_directory_path() / ("quillo-stt-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path companion = dir / "Parlevo.exe";
  // Records its arguments, connects to the port (the argument before the media path) and plays its lines.
  std::ofstream(companion) << "#!/bin/bash\nprintf '%s\\n' \"$@\" > '" << (dir / "argv").string()
                           << "'\nport=${@: -2:1}\nexec 3<>/dev/tcp/127.0.0.1/$port\n"
                              "printf 'progress:\\t10\\r\\nresult:\\t0.5\\t0.9\\tHello\\r\\nresult:\\t1.0\\t1.4\\t"
                              "world.\\r\\nerror:\\tquota\\r\\n' >&3\nsleep 0.2\nexit 2\n";
  ::chmod(companion.c_str(), 0755);
  TestDoc d(0);
  CSilentReporter reporter;
  CSpeechToTextJob job(d.doc, reporter);
  SpeechJobParams p;
  p.strCompanion = companion.string();
  p.strAccessKey = "AK";
  p.strSecretKey = "SK";
  p.strProjectId = "7";
  p.strJobName = "job";
  p.strMediaPath = "/m/film.mp4";
  ASSERT_TRUE(job.Start(p));
  EXPECT_EQ("Processing..0%", job.StatusText());
  // The refusal must leave the running job undisturbed, as the rows checked below come from the
  // first Start.
  EXPECT_FALSE(job.Start(p));  // one job at a time
  // The job advances through Poll on this thread, so the loop has to keep calling it; it gives up
  // after about five seconds.
  for (int i = 0; i < 500 && job.IsRunning(); ++i) {
    job.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(job.IsRunning());
  // 0.5 s is frame 15. The pause of 0.1 s keeps both words on one line, and the closing row stands
  // at 1.4 s, frame 42 or 00:00:01:12.
  EXPECT_EQ((std::vector<std::string>{"00:00:00:15 Hello world.|", "00:00:01:12"}), Rows(d.doc));
  EXPECT_EQ("The Speech to Text Engine has stopped with an error.\n\nExit Code = 2\n\nError Message = quota",
            reporter.m_strLastMessage);
  std::ifstream argv(dir / "argv");
  std::string all((std::istreambuf_iterator<char>(argv)), {});
  // The script writes one argument per line, and "$@" leaves out the program name, so the file
  // begins with -u.
  EXPECT_EQ(0u, all.find("-u\nAK\n-p\nSK\n-pid\n7\n-n\njob\n")) << all;
  EXPECT_NE(std::string::npos, all.find("\n/m/film.mp4\n"));

  // A missing project id and a companion that cannot start.
  p.strProjectId.clear();
  EXPECT_FALSE(job.Start(p));
  EXPECT_EQ("Error starting Speech to Text Engine.\n\nInvalid Project ID.", reporter.m_strLastMessage);
  // The project id is restored so that the missing program is the one reason for the next failure.
  p.strProjectId = "7";
  p.strCompanion = (dir / "missing").string();
  EXPECT_FALSE(job.Start(p));
  // Error 2 is the system's ENOENT, no such file. The message must not contain the secret key,
  // which is among the arguments.
  EXPECT_EQ(0u, reporter.m_strLastMessage.find("Error starting Speech to Text Engine.\n\nError 2\n"));
  EXPECT_EQ(std::string::npos, reporter.m_strLastMessage.find("SK"));
  fs::remove_all(dir);
}

TEST(SpeechToTextJob, CancelClosesTheConnectionOnYes) {
  const fs::path dir = fs::temp_directory_path() / ("quillo-stc-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path companion = dir / "c";
  // This companion never connects and just ends after 0.3 s, long enough for both Cancel calls to
  // meet a running job.
  std::ofstream(companion) << "#!/bin/sh\nsleep 0.3\nexit 0\n";
  ::chmod(companion.c_str(), 0755);
  TestDoc d(0);
  CAskingReporter reporter;
  CSpeechToTextJob job(d.doc, reporter);
  SpeechJobParams p;
  p.strCompanion = companion.string();
  p.strProjectId = "1";
  ASSERT_TRUE(job.Start(p));
  // Answering No must leave the listener in place and the job going.
  reporter.answer = ReportAnswer::No;
  job.Cancel();
  EXPECT_NE(nullptr, job.Listener());
  reporter.answer = ReportAnswer::Yes;
  job.Cancel();
  EXPECT_EQ(CSpeechToTextJob::kCancelQuestion, reporter.m_strLastMessage);
  // Yes drops the listener at once but doesn't end the companion, so the job counts as running
  // until Poll sees the process exit.
  EXPECT_EQ(nullptr, job.Listener());
  EXPECT_TRUE(job.IsRunning());  // until the companion ends
  for (int i = 0; i < 300 && job.IsRunning(); ++i) {
    job.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(job.IsRunning());
  fs::remove_all(dir);
}

}  // namespace
