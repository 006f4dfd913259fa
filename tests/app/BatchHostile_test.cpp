// Batch runs under hostile input, special files and signals: one row per case, each with its exit code (or
// the signal that ended the run), a line its standard error must hold, and what became of the output path:
// untouched, written through (a pipe or device stays what it was and got the captions) or replaced (the file
// the path names holds the new captions). No run leaves a save's temporary file behind, and none writes to a
// path under /dev: the pipes and devices are made in the test's scratch folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BatchTestUtil.h"

namespace {

namespace fs = std::filesystem;

enum class Output { Untouched, WrittenThrough, Replaced };

std::string Subrip(int cues) {
  std::string s;
  for (int i = 0; i < cues; ++i) {
    const int ms = i * 2000;
    char t[64];
    std::snprintf(t, sizeof t, "%02d:%02d:%02d,000 --> %02d:%02d:%02d,500", ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60 + 1);
    s += std::to_string(i + 1) + "\n" + t + "\nCaption " + std::to_string(i) + " of the file\nand its second line\n\n";
  }
  return s;
}

// One case's files and run. `out` is the output path the run is given.
struct CaseRun {
  CScratchDir dir;
  std::string in = dir / "in.srt";
  std::string out = dir / "out.vtt";
  std::vector<std::string> args;
  QuilloRunOptions options;
  std::string skip;             // a reason to skip the case on this machine
  std::thread helper;           // a pipe reader or a signal sender
  std::string received;         // what a pipe reader got
  std::string replacedFile;     // for Output::Replaced: the file the output path names
  std::function<void()> check;  // what else the case checks after the run

  void Args(std::vector<std::string> extra = {}) {
    args = {"-ImportType=65", "-ImportFile=" + in, "-ExportType=91", "-ExportOutFile=" + out};
    args.insert(args.begin(), extra.begin(), extra.end());
  }
  // Sends `sig` as soon as a save's temporary file appears beside the output: the run is stopped the moment the
  // file is seen, given the signal and continued, so the signal arrives while the save is in progress (the
  // output is megabytes, so the save outlasts the watcher's wake-up).
  void SignalDuringSave(int sig) {
    auto pid = std::make_shared<std::atomic<pid_t>>(0);
    const int fd = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(fd, dir.Path().c_str(), IN_CREATE);
    options.onStarted = [pid](pid_t p) { *pid = p; };
    helper = std::thread([fd, pid, sig] {
      alignas(inotify_event) char buf[4096];
      bool sent = false;
      while (!sent) {
        struct pollfd pfd {fd, POLLIN, 0};
        if (::poll(&pfd, 1, 30000) <= 0) break;
        ssize_t n = ::read(fd, buf, sizeof buf);
        for (ssize_t i = 0; i < n && !sent;) {
          auto* e = reinterpret_cast<inotify_event*>(buf + i);
          if (e->len && std::string(e->name).find(".tmp-") != std::string::npos && *pid > 0) {
            ::kill(*pid, SIGSTOP);
            ::kill(*pid, sig);
            ::kill(*pid, SIGCONT);
            sent = true;
          }
          i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
      }
      ::close(fd);
    });
  }
};

struct HostileCase {
  const char* name;
  int nExit;  // -1 when a signal ends the run
  int nSignal;
  const char* stderrHas;
  Output output;
  std::function<void(CaseRun&)> prepare;
};

bool IsRoot() { return ::geteuid() == 0; }

bool SanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

const std::vector<HostileCase>& Cases() {
  static const std::vector<HostileCase> cases = {
      // Fault 1: outputs that are not regular files.
      {"PipeOutputIsWrittenThrough", 0, 0, "", Output::WrittenThrough,
       [](CaseRun& r) {
         ::mkfifo(r.out.c_str(), 0600);
         // Opened without waiting for a writer; the reader gives up after 30 s without one.
         const int fd = ::open(r.out.c_str(), O_RDONLY | O_NONBLOCK);
         r.helper = std::thread([&r, fd] {
           char buf[4096];
           for (struct pollfd p {fd, POLLIN, 0}; fd >= 0 && ::poll(&p, 1, 30000) > 0;) {
             const ssize_t n = ::read(fd, buf, sizeof buf);
             if (n > 0) r.received.append(buf, size_t(n));
             if (n == 0 || (n < 0 && errno != EAGAIN)) break;
           }
           if (fd >= 0) ::close(fd);
         });
         r.check = [&r] { EXPECT_NE(r.received.find("WEBVTT"), std::string::npos) << r.received.substr(0, 80); };
         r.Args();
       }},
      {"DeviceOutputIsWrittenThrough", 0, 0, "", Output::WrittenThrough,
       [](CaseRun& r) {
         if (!IsRoot()) r.skip = "making a device node needs root";
         else ::mknod(r.out.c_str(), S_IFCHR | 0666, makedev(1, 3));  // the null device's numbers
         r.Args();
       }},
      {"SymlinkedOutputReplacesTheFileItNames", 0, 0, "", Output::Replaced,
       [](CaseRun& r) {
         fs::create_directories(r.dir.Path() / "real");
         r.replacedFile = r.dir / "real/target.vtt";
         WriteWholeFile(r.replacedFile, "old output");
         ::symlink("real/target.vtt", r.out.c_str());
         r.check = [&r] {
           EXPECT_TRUE(fs::is_symlink(r.out));
           EXPECT_EQ(fs::read_symlink(r.out), "real/target.vtt");
           for (auto& e : fs::directory_iterator(r.dir.Path() / "real"))
             EXPECT_EQ(e.path().filename(), "target.vtt");
         };
         r.Args();
       }},
      {"HardLinkedOutputIsReplacedNotWrittenThrough", 0, 0, "", Output::Replaced,
       [](CaseRun& r) {
         r.replacedFile = r.out;
         WriteWholeFile(r.out, "old output");
         ::link(r.out.c_str(), (r.dir / "other.vtt").c_str());
         r.check = [&r] { EXPECT_EQ(ReadWholeFile(r.dir / "other.vtt"), "old output"); };
         r.Args();
       }},
      {"FolderAsOutputFails", 201, 0, "the path is a folder", Output::Untouched,
       [](CaseRun& r) {
         fs::create_directories(r.out);
         r.Args();
       }},
      // Fault 2: inputs that are not regular files, and a file too large for the memory there is.
      {"PipeAsImportFileIsRefusedAtOnce", 100, 0, "Error: 9511", Output::Untouched,
       [](CaseRun& r) {
         r.in = r.dir / "in.fifo";
         ::mkfifo(r.in.c_str(), 0600);
         r.options.timeoutSeconds = 10;
         r.Args();
       }},
      {"DeviceAsImportFileIsRefused", 100, 0, "Error: 9511", Output::Untouched,
       [](CaseRun& r) {
         if (IsRoot()) {
           r.in = r.dir / "zero";
           ::mknod(r.in.c_str(), S_IFCHR | 0666, makedev(1, 5));  // the zero device's numbers
         } else {
           r.in = "/dev/zero";  // read only
         }
         r.options.timeoutSeconds = 10;
         r.Args();
       }},
      // A stray path argument that is a pipe is a file that cannot be opened, at once.
      {"PipeAsStrayPathIsRefusedAtOnce", 100, 0, "in.fifo", Output::Untouched,
       [](CaseRun& r) {
         ::mkfifo((r.dir / "in.fifo").c_str(), 0600);
         r.options.timeoutSeconds = 10;
         r.Args({r.dir / "in.fifo"});
       }},
      // Timed text nested 100,000 divisions deep is refused at the 65th level, for each id that reads it.
      {"DeeplyNestedTimedTextDivisionsAreRefused", 100, 0, "divisions of its body 65 levels deep", Output::Untouched,
       [](CaseRun& r) {
         r.in = r.dir / "deep.ttml";
         std::string xml = "<tt xmlns=\"http://www.w3.org/ns/ttml\"><body>";
         for (int i = 0; i < 100000; ++i) xml += "<div>";
         xml += "<p begin=\"1s\" end=\"2s\">deep</p>";
         for (int i = 0; i < 100000; ++i) xml += "</div>";
         WriteWholeFile(r.in, xml + "</body></tt>");
         r.check = [&r] {
           for (const char* id : {"110", "111", "112"}) {
             const QuilloRun again = RunQuillo({std::string("-ImportType=") + id, "-ImportFile=" + r.in,
                                                "-ExportType=91", "-ExportOutFile=" + r.out},
                                               r.dir / "config");
             EXPECT_EQ(again.nExitCode, 100) << id;
             EXPECT_NE(again.strErrors.find("65 levels deep"), std::string::npos) << id << again.strErrors;
           }
           EXPECT_EQ(ReadWholeFile(r.out), "old output");
         };
         r.args = {"-ImportType=75", "-ImportFile=" + r.in, "-ExportType=91", "-ExportOutFile=" + r.out};
       }},
      {"LargeTextUnderAMemoryLimitFailsWithItsErrorId", 100, 0, "Error: 9511", Output::Untouched,
       [](CaseRun& r) {
         // The sanitizer reserves more address space than any such limit allows.
         if (SanitizedBuild()) r.skip = "an address-space limit does not apply to the sanitizer build";
         r.in = r.dir / "big.txt";
         std::string text;
         while (text.size() < (24u << 20)) text += "caption words running on without a line end ";
         WriteWholeFile(r.in, text);
         r.options.wrapper = {"/usr/bin/prlimit", "--as=" + std::to_string(128u << 20), "--"};
         r.args = {"-ImportType=13", "-ImportFile=" + r.in, "-ExportType=91", "-ExportOutFile=" + r.out};
       }},
      // Fault 5: signals and a file-size limit during the save.
      {"SigtermDuringASaveRemovesTheTemporaryFile", -1, SIGTERM, "", Output::Untouched,
       [](CaseRun& r) {
         WriteWholeFile(r.in, Subrip(40000));
         r.SignalDuringSave(SIGTERM);
         r.Args();
       }},
      {"SigintDuringASaveRemovesTheTemporaryFile", -1, SIGINT, "", Output::Untouched,
       [](CaseRun& r) {
         WriteWholeFile(r.in, Subrip(40000));
         r.SignalDuringSave(SIGINT);
         r.Args();
       }},
      {"SighupDuringASaveRemovesTheTemporaryFile", -1, SIGHUP, "", Output::Untouched,
       [](CaseRun& r) {
         WriteWholeFile(r.in, Subrip(40000));
         r.SignalDuringSave(SIGHUP);
         r.Args();
       }},
      {"FileSizeLimitFailsTheWriteWith201", 201, 0, "File too large", Output::Untouched,
       [](CaseRun& r) {
         WriteWholeFile(r.in, Subrip(5000));
         r.options.wrapper = {"/usr/bin/prlimit", "--fsize=65536", "--"};
         r.Args();
       }},
  };
  return cases;
}

class BatchHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(BatchHostile, Run) {
  const HostileCase& c = GetParam();
  CaseRun r;
  WriteWholeFile(r.in, Subrip(3));
  // An existing regular output holds old bytes; a case may put something else at the path.
  c.prepare(r);
  if (!fs::exists(fs::symlink_status(r.out))) WriteWholeFile(r.out, "old output");
  if (!r.skip.empty()) {
    if (r.helper.joinable()) r.helper.detach();
    GTEST_SKIP() << r.skip;
  }
  struct stat before {};
  ::lstat(r.out.c_str(), &before);
  const std::string oldBytes = S_ISREG(before.st_mode) ? ReadWholeFile(r.out) : std::string();

  const QuilloRun run = RunQuillo(r.args, r.dir / "config", r.options);
  if (r.helper.joinable()) r.helper.join();

  EXPECT_EQ(run.nExitCode, c.nExit) << run.strErrors;
  EXPECT_NE(run.nExitCode, -2) << "the run did not end";
  EXPECT_EQ(run.nSignal, c.nSignal) << run.strErrors;
  EXPECT_NE(run.strErrors.find(c.stderrHas), std::string::npos) << run.strErrors;
  EXPECT_EQ(run.strErrors.find("bad_alloc"), std::string::npos) << run.strErrors;

  struct stat after {};
  ASSERT_EQ(::lstat(r.out.c_str(), &after), 0);
  switch (c.output) {
    case Output::Untouched:
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
      if (S_ISREG(after.st_mode)) {
        EXPECT_EQ(ReadWholeFile(r.out), oldBytes);
      }
      break;
    case Output::WrittenThrough:
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
      break;
    case Output::Replaced:
      EXPECT_NE(ReadWholeFile(r.replacedFile).find("WEBVTT"), std::string::npos);
      break;
  }
  if (r.check) r.check();
  for (auto& e : fs::recursive_directory_iterator(r.dir.Path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchHostile, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
