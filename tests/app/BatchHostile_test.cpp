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
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BatchTestUtil.h"

namespace {

namespace fs = std::filesystem;

// Checked: the case's own check says what became of the output.
enum class Output { Untouched, WrittenThrough, Replaced, Checked };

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
  std::vector<std::shared_ptr<void>> keep;  // what the case holds until it ends (a mounted file system)
  std::string errors;           // the run's standard error, for the check

  void Args(std::vector<std::string> extra = {}) {
    args = {"-ImportType=65", "-ImportFile=" + in, "-ExportType=91", "-ExportOutFile=" + out};
    args.insert(args.begin(), extra.begin(), extra.end());
  }
  // Sends `sig` as soon as a save's temporary file appears beside the output: the run is stopped the moment the
  // file is seen, given the signal and continued, so the signal arrives while the save is in progress (the
  // output is megabytes, so the save outlasts the watcher's wake-up).
  void SignalDuringSave(int sig) { SignalWhenCreated(sig, dir.Path(), ".tmp-"); }
  // The same once a name holding `namePart` appears in `folder` (IN_CREATE), or once `events` name it (a
  // rename into place is IN_MOVED_TO).
  void SignalWhenCreated(int sig, const std::string& folder, const std::string& namePart,
                         uint32_t events = IN_CREATE) {
    auto pid = std::make_shared<std::atomic<pid_t>>(0);
    const int fd = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(fd, folder.c_str(), events);
    options.onStarted = [pid](pid_t p) { *pid = p; };
    helper = std::thread([fd, pid, sig, namePart] {
      alignas(inotify_event) char buf[4096];
      bool sent = false;
      while (!sent) {
        struct pollfd pfd {fd, POLLIN, 0};
        if (::poll(&pfd, 1, 30000) <= 0) break;
        ssize_t n = ::read(fd, buf, sizeof buf);
        for (ssize_t i = 0; i < n && !sent;) {
          auto* e = reinterpret_cast<inotify_event*>(buf + i);
          if (e->len && std::string(e->name).find(namePart) != std::string::npos && *pid > 0) {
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

// Mounts a 64 KiB file system at `folder` (made first) for the case; empty, or why it cannot be done here.
std::string MountSmallDisk(CaseRun& r, const std::string& folder) {
  fs::create_directories(folder);
  if (!IsRoot()) return "mounting a small file system needs root";
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0)
    return std::string("this machine does not let the test mount a file system: ") + std::strerror(errno);
  r.keep.push_back(std::shared_ptr<void>(nullptr, [folder](void*) { ::umount2(folder.c_str(), MNT_DETACH); }));
  return {};
}

// An MPEG-2 transport stream of `seconds` made by FFmpeg; empty, or why it cannot be made here.
// Video of `seconds`: MPEG-2 in a transport stream, or what FFmpeg's output options `coding` say.
std::string MakeTransportStream(const std::string& path, int seconds,
                                const std::string& coding = "-c:v mpeg2video -b:v 8M -f mpegts") {
  if (!fs::exists("/usr/bin/ffmpeg")) return "FFmpeg is not installed";
  const std::string cmd = "/usr/bin/ffmpeg -v error -y -f lavfi -i testsrc=size=720x480:rate=30000/1001 -t " +
                          std::to_string(seconds) + " " + coding + " '" + path + "' </dev/null";
  return std::system(cmd.c_str()) == 0 ? std::string() : "FFmpeg could not make the video";
}

// The number of times `part` occurs in `text`.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// A USF cue list in the folder `pkg` of the case, with its lines.
std::string UsfCueList(CaseRun& r, const std::string& lines) {
  fs::create_directories(r.dir.Path() / "pkg");
  const std::string path = r.dir / "pkg/cues.usf";
  WriteWholeFile(path, lines);
  return path;
}

void UsfArgs(CaseRun& r, int nType, const std::string& cueList) {
  r.out = r.dir / "out.xml";
  r.args = {"-ImportType=" + std::to_string(nType), "-ImportFile=" + cueList, "-ExportType=" + std::to_string(nType),
            "-ExportInFile=" + cueList, "-ExportOutFile=" + r.out};
}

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
      // The IMSC text document of the image layer keeps the same promises.
      {"ImscTextOfBytesThatAreNoCaptionFileKeepsTheOldOutput", 100, 0, "Error: 9511", Output::Untouched,
       [](CaseRun& r) {
         std::string junk;
         for (int i = 0; i < 3000; ++i) junk += static_cast<char>((i * 7919 + 13) % 256);
         r.in = r.dir / "junk.scc";
         WriteWholeFile(r.in, junk);
         r.args = {"-ImportType=04", "-ImportFile=" + r.in, "-ExportType=112", "-ExportOutFile=" + r.out};
       }},
      // Its paragraphs wait in the temporary folder, under the same limit.
      {"ImscTextOverAFileSizeLimitFailsSayingSo", 200, 0, "could not be kept in the temporary folder: File too large",
       Output::Untouched,
       [](CaseRun& r) {
         WriteWholeFile(r.in, Subrip(5000));
         r.options.wrapper = {"/usr/bin/prlimit", "--fsize=65536", "--"};
         r.args = {"-ImportType=65", "-ImportFile=" + r.in, "-ExportType=112", "-ExportOutFile=" + r.out};
       }},
  };
  return cases;
}

// The second round: media readers that open their path themselves, failures that said nothing, outputs that
// name an open descriptor, cue lists and scripts without cues, packages on a full disk, and every catchable
// terminating signal.
HostileCase FifoIntoMediaReader(const char* name, int nType) {
  return {name, 100, 0, "pipe, not a regular file", Output::Untouched, [nType](CaseRun& r) {
            r.in = r.dir / "in.fifo";
            ::mkfifo(r.in.c_str(), 0600);
            r.options.timeoutSeconds = 10;
            r.args = {"-ImportType=" + std::to_string(nType), "-ImportFile=" + r.in, "-ExportType=91",
                      "-ExportOutFile=" + r.out};
          }};
}

HostileCase SignalDuringASave(const char* name, int sig) {
  return {name, -1, sig, "", Output::Untouched, [sig](CaseRun& r) {
            WriteWholeFile(r.in, Subrip(40000));
            // No core file for the signals whose default action writes one.
            r.options.wrapper = {"/usr/bin/prlimit", "--core=0", "--"};
            r.SignalDuringSave(sig);
            r.Args();
          }};
}

// The captions embedded into a video (export 93, or another id) whose output lies on a full disk: the write
// fails with its reason while the video streams through, and only the old output is left there.
HostileCase FullOutputFolderDuringAnEmbedding(const char* name, const char* ext, const char* coding, int id = 93,
                                              int nExit = 255) {
  return {name, nExit, 0, "No space left on device", Output::Untouched, [ext, coding, id](CaseRun& r) {
            const std::string video = r.dir / (std::string("in") + ext);
            r.skip = MakeTransportStream(video, 6, coding);
            const std::string disk = r.dir / "disk";
            if (r.skip.empty()) r.skip = MountSmallDisk(r, disk);
            r.out = disk + "/out" + ext;
            WriteWholeFile(r.out, "old output");
            r.args = {"-ImportType=65", "-ImportFile=" + r.in, "-ExportType=" + std::to_string(id),
                      "-ExportInFile=" + video, "-ExportOutFile=" + r.out};
            r.check = [disk, ext] {
              for (auto& e : fs::directory_iterator(disk)) EXPECT_EQ(e.path().filename(), std::string("out") + ext);
            };
          }};
}

// A run started by a shell line that sets up the descriptor it inherits (its "$0" is the program, "$@" the
// arguments); `outPath` is the -ExportOutFile the run is given.
void ThroughShell(CaseRun& r, const std::string& shellLine, const std::string& outPath) {
  r.options.wrapper = {"/bin/bash", "-c", shellLine};
  r.args = {"-ImportType=65", "-ImportFile=" + r.in, "-ExportType=91", "-ExportOutFile=" + outPath};
}

const std::vector<HostileCase>& SecondRoundCases() {
  static const std::vector<HostileCase> cases = {
      // Media readers refuse a pipe at once, as every other reader does.
      FifoIntoMediaReader("PipeIntoTheMpegReader51IsRefusedAtOnce", 51),
      FifoIntoMediaReader("PipeIntoTheMpegReader52IsRefusedAtOnce", 52),
      FifoIntoMediaReader("PipeIntoTheMxfReader72IsRefusedAtOnce", 72),
      FifoIntoMediaReader("PipeIntoTheMediaReader85IsRefusedAtOnce", 85),
      // A failed import says why.
      {"FolderAsImportFileSaysItIsAFolder", 100, 0, "in.srt: the path is a folder", Output::Untouched,
       [](CaseRun& r) {
         fs::remove(r.in);
         fs::create_directories(r.in);
         r.Args();
       }},
      {"ImportOutOfMemorySaysSo", 100, 0, "not enough memory to read the file", Output::Untouched,
       [](CaseRun& r) {
         if (SanitizedBuild()) r.skip = "an address-space limit does not apply to the sanitizer build";
         r.in = r.dir / "big.txt";
         std::string text;
         while (text.size() < (24u << 20)) text += "caption words running on without a line end ";
         WriteWholeFile(r.in, text);
         r.options.wrapper = {"/usr/bin/prlimit", "--as=" + std::to_string(128u << 20), "--"};
         r.args = {"-ImportType=13", "-ImportFile=" + r.in, "-ExportType=91", "-ExportOutFile=" + r.out};
       }},
      // Outputs that name a descriptor of the run.
      {"DevStdoutIntoAPipeIsWrittenToThePipe", 0, 0, "", Output::Untouched,
       [](CaseRun& r) {
         const std::string got = r.dir / "received.vtt";
         ThroughShell(r, "set -o pipefail; \"$0\" \"$@\" | cat > '" + got + "'", "/dev/stdout");
         r.check = [got] { EXPECT_EQ(ReadWholeFile(got).find("\xEF\xBB\xBFWEBVTT"), 0u) << ReadWholeFile(got); };
       }},
      {"DevFdAppendedToKeepsTheEarlierContent", 0, 0, "", Output::WrittenThrough,
       [](CaseRun& r) {
         WriteWholeFile(r.out, "old output\n");
         ThroughShell(r, "exec \"$0\" \"$@\" 5>>'" + r.out + "'", "/dev/fd/5");
         r.check = [&r] {
           const std::string bytes = ReadWholeFile(r.out);
           EXPECT_EQ(bytes.find("old output\n\xEF\xBB\xBFWEBVTT"), 0u) << bytes;
         };
       }},
      {"ProcSelfFdTruncatedByTheShellHoldsTheOutput", 0, 0, "", Output::WrittenThrough,
       [](CaseRun& r) {
         WriteWholeFile(r.out, "old output\n");
         ThroughShell(r, "exec \"$0\" \"$@\" 5>'" + r.out + "'", "/proc/self/fd/5");
         r.check = [&r] { EXPECT_EQ(ReadWholeFile(r.out).find("\xEF\xBB\xBFWEBVTT"), 0u); };
       }},
      {"ClosedDescriptorAsOutputFails", 201, 0, "/dev/fd/9: descriptor 9 is not open", Output::Untouched,
       [](CaseRun& r) { ThroughShell(r, "exec \"$0\" \"$@\" 9>&-", "/dev/fd/9"); }},
      {"PipeOutputWithoutAReaderFailsInsteadOfWaiting", 201, 0, "no process reads the pipe", Output::Untouched,
       [](CaseRun& r) {
         ::mkfifo(r.out.c_str(), 0600);
         r.options.timeoutSeconds = 10;
         r.Args();
       }},
      // USF cue lists.
      {"UsfFileWithoutSubtitlesKeepsTheOldOutput", 204, 0, "The cue list holds no subtitles", Output::Untouched,
       [](CaseRun& r) { UsfArgs(r, 104, UsfCueList(r, "")); }},
      {"UsfBytesThatAreNoCueListKeepTheOldOutput", 204, 0, "The cue list holds no subtitles", Output::Untouched,
       [](CaseRun& r) {
         std::string junk = "\x89PNG\r\n\x1A\n";
         std::mt19937 random(47);
         while (junk.size() < 4096) junk.push_back(static_cast<char>(random() & 0xFF));
         UsfArgs(r, 105, UsfCueList(r, junk));
       }},
      {"UsfImageThatIsMissingIsNamed", 204, 0, "pkg/gone.yc\n\nThe file could not be located", Output::Untouched,
       [](CaseRun& r) { UsfArgs(r, 104, UsfCueList(r, "SUBTITLE 00:00:01:00 gone.yc 10 20\r\n")); }},
      {"UsfImageLinkedOutsideTheFolderIsNotRead", 204, 0, "outside the cue list's folder", Output::Untouched,
       [](CaseRun& r) {
         const std::string cues = UsfCueList(r, "SUBTITLE 00:00:01:00 img.yc 10 20\r\n");
         std::string image = "UYC ";
         image.resize(64, '\x10');
         WriteWholeFile(r.dir / "secret.yc", image);
         ::symlink("../secret.yc", (r.dir / "pkg/img.yc").c_str());
         UsfArgs(r, 104, cues);
       }},
      {"UsfImageClimbingOutOfTheFolderIsNamed", 204, 0, "The image ../x.yc lies outside", Output::Untouched,
       [](CaseRun& r) { UsfArgs(r, 105, UsfCueList(r, "SUBTITLE 00:00:01:00 ../x.yc 10 20\r\n")); }},
      // Spruce STL lines without times, and control characters in SubRip and WebVTT text.
      {"SpruceStlLineWithoutTimesIsNoCue", 101, 0, "holds no caption rows", Output::Untouched,
       [](CaseRun& r) {
         r.in = r.dir / "in.stl";
         WriteWholeFile(r.in, "garbage , without , times\r\n");
         r.args = {"-ImportType=12", "-ImportFile=" + r.in, "-ExportType=91", "-ExportOutFile=" + r.out};
       }},
      {"SpruceStlRandomBytesWithoutDigitsGiveNoCue", 101, 0, "holds no caption rows", Output::Untouched,
       [](CaseRun& r) {
         r.in = r.dir / "in.stl";
         std::mt19937 random(12);
         std::string junk;
         while (junk.size() < 4096) {
           const char c = static_cast<char>(random() & 0xFF);
           if (c < '0' || c > '9') junk.push_back(c);
         }
         WriteWholeFile(r.in, junk);
         r.args = {"-ImportType=12", "-ImportFile=" + r.in, "-ExportType=91", "-ExportOutFile=" + r.out};
       }},
      {"WebVttTextDropsControlCharacters", 0, 0, "", Output::Replaced,
       [](CaseRun& r) {
         WriteWholeFile(r.in, "1\n00:00:01,000 --> 00:00:02,000\nab\x01" "c\x1B[31md\x07" "e\tf\n\n");
         r.replacedFile = r.out;
         r.check = [&r] { EXPECT_NE(ReadWholeFile(r.out).find("abc[31mde\tf\n"), std::string::npos); };
         r.Args();
       }},
      {"SubRipTextDropsControlCharacters", 0, 0, "", Output::Checked,
       [](CaseRun& r) {
         WriteWholeFile(r.in, "1\n00:00:01,000 --> 00:00:02,000\nab\x01" "c\x1B[31md\x07" "e\tf\n\n");
         r.out = r.dir / "out.srt";
         r.check = [&r] { EXPECT_NE(ReadWholeFile(r.out).find("\r\nabc[31mde\tf\r\n"), std::string::npos); };
         r.args = {"-ImportType=65", "-ImportFile=" + r.in, "-ExportType=65", "-ExportOutFile=" + r.out};
       }},
      // A package on a full disk keeps every old file.
      {"SamiPackageOnAFullDiskKeepsEveryOldFile", 201, 0, "No space left on device", Output::Untouched,
       [](CaseRun& r) {
         const std::string disk = r.dir / "disk";
         r.skip = MountSmallDisk(r, disk);
         WriteWholeFile(r.in, Subrip(3000));
         r.out = disk + "/BwkMediaPlayer.smi";
         WriteWholeFile(r.out, "old smi");
         WriteWholeFile(disk + "/BwkMediaPlayer.asx", "old asx");
         r.check = [&r, disk] {
           EXPECT_EQ(ReadWholeFile(disk + "/BwkMediaPlayer.asx"), "old asx");
           std::vector<std::string> names;
           for (auto& e : fs::directory_iterator(disk)) names.push_back(e.path().filename().string());
           EXPECT_EQ(names.size(), 2u) << names.back();
         };
         r.args = {"-ImportType=65", "-ImportFile=" + r.in, "-ExportType=29", "-ExportOutFile=" + r.out};
       }},
      // H.264 in a transport stream is spliced on its way through the remux, as MPEG-2 video is: a temporary
      // folder with room for the caption work file alone is enough, and nothing is left in it.
      {"SmallTemporaryFolderIsEnoughForAnH264TransportStreamEmbedding", 0, 0, "", Output::Checked,
       [](CaseRun& r) {
         const std::string video = r.dir / "in.ts";
         // longer than the captions, which must fit the video
         r.skip = MakeTransportStream(video, 6, "-c:v libx264 -preset ultrafast -bf 2 -f mpegts");
         if (r.skip.empty()) r.skip = MountSmallDisk(r, r.dir / "tmp");
         r.options.extraEnv = {"TMPDIR=" + (r.dir / "tmp")};
         r.out = r.dir / "out.ts";
         r.args = {"-ImportType=65", "-ImportFile=" + r.in, "-ExportType=87", "-ExportInFile=" + video,
                   "-ExportOutFile=" + r.out};
         r.check = [&r, video] {
           EXPECT_TRUE(fs::is_empty(r.dir / "tmp"));
           EXPECT_GT(fs::file_size(r.out), fs::file_size(video));
         };
       }},
      // A full temporary folder while the ATSC export puts captions into a transport stream, a
      // full output folder while a captioned video is written (the transport stream and the elementary stream
      // routes), and a signal while an elementary stream is spliced: the old output stays and no work file is
      // left.
      {"FullTemporaryFolderDuringAnAtscTransportStreamExportFails", 255, 0, "", Output::Untouched,
       [](CaseRun& r) {
         const std::string video = r.dir / "in.ts";
         r.skip = MakeTransportStream(video, 6);
         if (r.skip.empty()) r.skip = MountSmallDisk(r, r.dir / "tmp");
         r.options.extraEnv = {"TMPDIR=" + (r.dir / "tmp")};
         r.out = r.dir / "out.ts";
         r.args = {"-ImportType=65", "-ImportFile=" + r.in, "-ExportType=51", "-UseManzanita=1",
                   "-ExportInFile=" + video, "-ExportOutFile=" + r.out};
         r.check = [&r] { EXPECT_TRUE(fs::is_empty(r.dir / "tmp")); };
       }},
      FullOutputFolderDuringAnEmbedding("FullOutputFolderDuringATransportStreamEmbeddingKeepsTheOldOutput", ".ts",
                                        "-c:v mpeg2video -b:v 8M -f mpegts"),
      FullOutputFolderDuringAnEmbedding("FullOutputFolderDuringAnElementaryStreamEmbeddingKeepsTheOldOutput", ".m2v",
                                        "-c:v mpeg2video -b:v 8M -f mpeg2video"),
      FullOutputFolderDuringAnEmbedding("FullOutputFolderDuringADvdProgramStreamExportKeepsTheOldOutput", ".mpg",
                                        "-c:v mpeg2video -b:v 8M -f dvd", 51, 201),
      {"SignalDuringAnElementaryStreamEmbeddingRemovesItsWorkFolder", -1, SIGTERM, "", Output::Untouched,
       [](CaseRun& r) {
         const std::string video = r.dir / "in.m2v";
         r.skip = MakeTransportStream(video, 20, "-c:v mpeg2video -b:v 8M -f mpeg2video");
         fs::create_directories(r.dir / "tmp");
         r.options.extraEnv = {"TMPDIR=" + (r.dir / "tmp")};
         r.SignalWhenCreated(SIGTERM, r.dir / "tmp", "quillo-");
         r.out = r.dir / "out.m2v";
         r.args = {"-ImportType=65", "-ImportFile=" + r.in, "-ExportType=93", "-ExportInFile=" + video,
                   "-ExportOutFile=" + r.out};
         r.check = [&r] { EXPECT_TRUE(fs::is_empty(r.dir / "tmp")); };
       }},
      // The IMSC text captions' body goes to a private temporary file before the regions are known: a full
      // temporary folder halfway through the rows fails the export, leaving the old output and no work file.
      {"FullTemporaryFolderDuringAnImscTextExportKeepsTheOldOutput", 200, 0, "No space left on device",
       Output::Untouched,
       [](CaseRun& r) {
         r.skip = MountSmallDisk(r, r.dir / "tmp");
         r.options.extraEnv = {"TMPDIR=" + (r.dir / "tmp")};
         WriteWholeFile(r.in, Subrip(3000));  // about 400 KB of body
         r.out = r.dir / "out.ttml";
         r.args = {"-ImportType=65", "-ImportFile=" + r.in, "-ExportType=110", "-ExportOutFile=" + r.out};
         r.check = [&r] { EXPECT_TRUE(fs::is_empty(r.dir / "tmp")); };
       }},
      // Timed text read as a stream is known whole before a row is taken: a fault after thousands of
      // paragraphs refuses the file with the fault's place, as a tree reader would, and writes nothing.
      {"TimedTextMalformedNearItsEndIsRefusedWithTheFaultsPlace", 100, 0,
       "not well-formed XML: Start-end tags mismatch at line 3004, column 9.", Output::Untouched,
       [](CaseRun& r) {
         r.in = r.dir / "late.ttml";
         std::string xml = "<?xml version=\"1.0\"?>\n<tt xmlns=\"http://www.w3.org/ns/ttml\">\n<body><div>\n";
         for (int i = 0; i < 3000; ++i)
           xml += "<p begin=\"" + std::to_string(i * 2) + "s\" end=\"" + std::to_string(i * 2 + 1) + "s\">Line " +
                  std::to_string(i) + "</p>\n";
         WriteWholeFile(r.in, xml + "</div></bod></tt>\n");
         r.out = r.dir / "out.srt";
         r.args = {"-ImportType=75", "-ImportFile=" + r.in, "-ExportType=65", "-ExportOutFile=" + r.out};
       }},
      // Every terminating signal that can be caught removes the save's temporary file.
      SignalDuringASave("SigquitDuringASaveRemovesTheTemporaryFile", SIGQUIT),
      SignalDuringASave("Sigusr1DuringASaveRemovesTheTemporaryFile", SIGUSR1),
      SignalDuringASave("Sigusr2DuringASaveRemovesTheTemporaryFile", SIGUSR2),
      SignalDuringASave("SigalrmDuringASaveRemovesTheTemporaryFile", SIGALRM),
      SignalDuringASave("SigvtalrmDuringASaveRemovesTheTemporaryFile", SIGVTALRM),
      SignalDuringASave("SigprofDuringASaveRemovesTheTemporaryFile", SIGPROF),
      SignalDuringASave("SigxcpuDuringASaveRemovesTheTemporaryFile", SIGXCPU),
      // ... and the private work folder of an embedding export, with the copy of the video in it.
      {"SignalDuringAnEmbeddingRemovesItsWorkFolder", -1, SIGUSR1, "", Output::Untouched,
       [](CaseRun& r) {
         const std::string video = r.dir / "in.ts";
         r.skip = MakeTransportStream(video, 20);
         fs::create_directories(r.dir / "tmp");
         r.options.extraEnv = {"TMPDIR=" + (r.dir / "tmp")};
         r.SignalWhenCreated(SIGUSR1, r.dir / "tmp", "quillo-");
         r.out = r.dir / "out.ts";
         r.args = {"-ImportType=65", "-ImportFile=" + r.in, "-ExportType=93", "-ExportInFile=" + video,
                   "-ExportOutFile=" + r.out};
         r.check = [&r] { EXPECT_TRUE(fs::is_empty(r.dir / "tmp")); };
       }},
      // ... and of a media import, which reads the captions out into a folder of its own.
      {"SignalDuringAMediaImportRemovesItsWorkFolder", -1, SIGTERM, "", Output::Untouched,
       [](CaseRun& r) {
         r.in = r.dir / "in.ts";
         r.skip = MakeTransportStream(r.in, 4);
         fs::create_directories(r.dir / "tmp");
         r.options.extraEnv = {"TMPDIR=" + (r.dir / "tmp")};
         r.SignalWhenCreated(SIGTERM, r.dir / "tmp", "quillo-");
         r.args = {"-ImportType=85", "-ImportFile=" + r.in, "-ExportType=91", "-ExportOutFile=" + r.out};
         r.check = [&r] { EXPECT_TRUE(fs::is_empty(r.dir / "tmp")); };
       }},
      // Warnings and reasons.
      {"OptionValueLeftUnreadIsWarnedOf", 0, 0, "Warning: -ImportType=: the value is not read", Output::Replaced,
       [](CaseRun& r) {
         r.replacedFile = r.out;
         r.Args();
         r.args.insert(r.args.begin() + 1, "-ImportType=");
       }},
      {"TimesThatWrapPast24HoursAreWarnedOfOnce", 0, 0, "Warning: row 3: its start time passed 24 hours and wrapped to 00:00:00:00.",
       Output::Replaced,
       [](CaseRun& r) {
         r.replacedFile = r.out;
         r.check = [&r] { EXPECT_EQ(Count(r.errors, "Warning:"), 1u) << r.errors; };
         r.Args({"-TcRipple=23:59:58:00"});
       }},
      {"TriggerListNamesTheRuleItBroke", 8, 0, "trigger 2 is earlier than the trigger before it", Output::Untouched,
       [](CaseRun& r) {
         r.args = {"-ImportType=83", "-CC4Triggers=01:00:05:00,\"First\",01:00:00:00,\"Second\"", "-ExportType=65",
                   "-ExportOutFile=" + r.out};
       }},
  };
  return cases;
}

// The third round: failures that said nothing, the files an export reads besides the document, and outputs
// that are special.

// A fontconfig setup that knows no font at all: every caption font is one that cannot be used.
void WithoutFonts(CaseRun& r) {
  WriteWholeFile(r.dir / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  r.options.extraEnv.push_back("FONTCONFIG_FILE=" + (r.dir / "fonts.conf"));
}

// A damaged SUBTITLE line after a good one: the cue list is refused with the line's number.
HostileCase UsfLineCutShort(const char* name, int nType) {
  return {name, 204, 0, "pkg/cues.usf\n\nSyntax error in USF file, line 2", Output::Untouched, [nType](CaseRun& r) {
            UsfArgs(r, nType, UsfCueList(r, "SUBTITLE 00:00:02:04 0001.uyc 0 221\nSUBTITLE 00:00:0"));
          }};
}

// A script whose second start time comes before the first: the export refuses it, naming the row.
HostileCase StartTimesGoingBackwards(const char* name, int nType) {
  return {name, 200, 0, "The adjusted time code for row 2 is not ascending", Output::Untouched, [nType](CaseRun& r) {
            r.in = r.dir / "in.sub";
            WriteWholeFile(r.in, "first\r\n5930\\5955\r\ncaf\r\n00:00:01:00\\00:00:02:00\r\n");
            r.out = r.dir / "out.txt";
            r.args = {"-ImportType=19", "-ImportFile=" + r.in, "-ExportType=" + std::to_string(nType),
                      "-ExportOutFile=" + r.out};
          }};
}

// The export's input file is a pipe, a device or a folder: refused at once with its reason, as an import
// file is, before the writer opens it.
enum class InputKind { Pipe, Device, Folder };
HostileCase ExportInputThatIsNoFile(const char* name, int nType, InputKind kind, std::vector<std::string> extra = {}) {
  const char* why = kind == InputKind::Pipe     ? "in.video: the path is a pipe, not a regular file"
                    : kind == InputKind::Device ? "in.video: the path is a device, not a regular file"
                                                : "in.video: the path is a folder";
  return {name, 203, 0, why, Output::Untouched, [nType, kind, extra](CaseRun& r) {
            const std::string video = r.dir / "in.video";
            if (kind == InputKind::Pipe) ::mkfifo(video.c_str(), 0600);
            if (kind == InputKind::Folder) fs::create_directories(video);
            if (kind == InputKind::Device && !IsRoot()) r.skip = "making a device node needs root";
            if (kind == InputKind::Device && IsRoot()) ::mknod(video.c_str(), S_IFCHR | 0666, makedev(1, 5));  // zero
            r.options.timeoutSeconds = 20;
            r.out = r.dir / "out.video";
            r.args = {"-ImportType=65", "-ImportFile=" + r.in, "-ExportType=" + std::to_string(nType),
                      "-ExportInFile=" + video, "-ExportOutFile=" + r.out};
            r.args.insert(r.args.end(), extra.begin(), extra.end());
            // Refused before any work: the refusal does not wait on the pipe or read the device.
            auto started = std::make_shared<std::chrono::steady_clock::time_point>();
            r.options.onStarted = [started](pid_t) { *started = std::chrono::steady_clock::now(); };
            r.check = [started] { EXPECT_LT(std::chrono::steady_clock::now() - *started, std::chrono::seconds(10)); };
          }};
}

// The captions into a video for an export that has none of the files it needs beside the program (a prototype
// MXF file, the AAF writer) or a video it does not take: the reason, not just the exit code.
HostileCase ExportIntoAQuickTimeMovie(const char* name, int nType, int nExit, const char* stderrHas) {
  return {name, nExit, 0, stderrHas, Output::Untouched, [nType](CaseRun& r) {
            const std::string video = r.dir / "v.mov";
            r.skip = MakeTransportStream(video, 3, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
            r.out = r.dir / "out.x";
            r.args = {"-ImportType=65", "-ImportFile=" + r.in, "-ExportType=" + std::to_string(nType),
                      "-ExportInFile=" + video, "-ExportOutFile=" + r.out};
          }};
}

// The black caption videos for editing systems without the end of their range.
HostileCase NleVideoWithoutAnEnd(const char* name, int nType) {
  return {name, 200, 0, "No end time code is given (ExportEndTimeCode)", Output::Untouched, [nType](CaseRun& r) {
            r.out = r.dir / "out.mov";
            r.args = {"-ImportType=65", "-ImportFile=" + r.in, "-ExportType=" + std::to_string(nType),
                      "-ExportOutFile=" + r.out};
          }};
}

// The captions embedded into MPEG-2 video while the temporary folder is full: the caption work file cannot be
// written, and the run says so.
HostileCase FullTemporaryFolderForTheCaptionWorkFile(const char* name, int nType) {
  return {name, 200, 0, "BwkExtractTemp2.kwv could not be written: cannot write the temporary file: No space left",
          Output::Untouched, [nType](CaseRun& r) {
            const std::string video = r.dir / "in.m2v";
            r.skip = MakeTransportStream(video, 30, "-c:v mpeg2video -b:v 1M -f mpeg2video");
            if (r.skip.empty()) r.skip = MountSmallDisk(r, r.dir / "tmp");
            // Captions every 100 ms over the 30 s movie: a caption work file of about 90 KB, larger than the
            // 64 KB folder.
            std::string srt;
            for (int i = 0; i < 300; ++i) {
              char t[64];
              const int a = i * 100, b = a + 90;
              std::snprintf(t, sizeof t, "00:00:%02d,%03d --> 00:00:%02d,%03d", a / 1000, a % 1000, b / 1000, b % 1000);
              srt += std::to_string(i + 1) + "\n" + t + "\nCaption " + std::to_string(i) + " of the file\nand its second line\n\n";
            }
            WriteWholeFile(r.in, srt);
            r.options.extraEnv = {"TMPDIR=" + (r.dir / "tmp")};
            r.out = r.dir / "out.m2v";
            r.args = {"-ImportType=65", "-ImportFile=" + r.in, "-ExportType=" + std::to_string(nType),
                      "-ExportInFile=" + video, "-ExportOutFile=" + r.out};
            r.check = [&r] { EXPECT_TRUE(fs::is_empty(r.dir / "tmp")); };
          }};
}

// A file the job reads for an option (a word list, a remux template) that is a pipe; with `bVideo` the export
// is given a transport stream to read as well.
HostileCase OptionFileThatIsAPipe(const char* name, int nExit, const char* option, int nType, bool bVideo = false,
                                  std::vector<std::string> extra = {}) {
  return {name, nExit, 0, "list.fifo: the path is a pipe, not a regular file", Output::Untouched,
          [option, nType, bVideo, extra](CaseRun& r) {
            const std::string fifo = r.dir / "list.fifo";
            ::mkfifo(fifo.c_str(), 0600);
            r.options.timeoutSeconds = 20;
            r.out = r.dir / "out.file";
            r.args = {"-ImportType=65", "-ImportFile=" + r.in, "-ExportType=" + std::to_string(nType),
                      "-ExportOutFile=" + r.out, std::string("-") + option + "=" + fifo};
            if (bVideo) {
              r.skip = MakeTransportStream(r.dir / "in.ts", 6);
              r.args.push_back("-ExportInFile=" + (r.dir / "in.ts"));
            }
            r.args.insert(r.args.end(), extra.begin(), extra.end());
          }};
}

const std::vector<HostileCase>& ThirdRoundCases() {
  static const std::vector<HostileCase> cases = {
      // Failures that ended without a word: each names what, which file or which row.
      {"ImscTextWithAFontThatCannotBeUsedNamesTheFont", 215, 0,
       "the caption font \"Courier", Output::Untouched,
       [](CaseRun& r) {
         WithoutFonts(r);
         r.in = r.dir / "in.stl";
         WriteWholeFile(r.in, "$FontName           = Courier New\r\n$FontSize           = 9\r\n"
                              "00:00:02:04 , 00:00:03:28 ,Quillora sample captions\r\n");
         r.out = r.dir / "out.ttml";
         r.args = {"-ImportType=12", "-ImportFile=" + r.in, "-ExportType=112", "-ExportOutFile=" + r.out};
       }},
      UsfLineCutShort("UsfLineCutShortNamesItsLineFor104", 104),
      UsfLineCutShort("UsfLineCutShortNamesItsLineFor105", 105),
      StartTimesGoingBackwards("StartTimesGoingBackwardsNameTheRowFor10", 10),
      StartTimesGoingBackwards("StartTimesGoingBackwardsNameTheRowFor49", 49),
      StartTimesGoingBackwards("StartTimesGoingBackwardsNameTheRowFor66", 66),
      StartTimesGoingBackwards("StartTimesGoingBackwardsNameTheRowFor65", 65),
      FullTemporaryFolderForTheCaptionWorkFile("FullTemporaryFolderForTheCaptionWorkFileOf87SaysSo", 87),
      FullTemporaryFolderForTheCaptionWorkFile("FullTemporaryFolderForTheCaptionWorkFileOf93SaysSo", 93),
      NleVideoWithoutAnEnd("NleSubtitleVideoWithoutAnEndTimeCodeSaysSo", 89),
      NleVideoWithoutAnEnd("NleTeletextVideoWithoutAnEndTimeCodeSaysSo", 106),
      ExportIntoAQuickTimeMovie("WindowsMediaScriptIntoAMovieSaysWhy", 56, 200, "v.mov"),
      ExportIntoAQuickTimeMovie("KwvMergeOfAMovieSaysWhy", 70, 200, "File signature not found"),
      {"AafWithoutItsPrototypeSaysWhy73", 200, 0, "Error exporting AAF file.\n\nError opening prototype MXF file.",
       Output::Untouched,
       [](CaseRun& r) {
         r.out = r.dir / "out.aaf";
         r.args = {"-ImportType=65", "-ImportFile=" + r.in, "-ExportType=73", "-ExportOutFile=" + r.out};
       }},
      {"AafOfAMovieForItsKwvFileSaysWhy74", 200, 0, "Error exporting AAF file.", Output::Untouched,
       [](CaseRun& r) {
         ExportIntoAQuickTimeMovie("", 74, 200, "").prepare(r);
         r.out = r.dir / "out.aaf";
         r.args.back() = "-ExportOutFile=" + r.out;
       }},
      // The MXF insertions' refusals of a video that is no MXF file.
      {"MxfInsertionIntoAMovieSaysWhy72", 204, 0, "not an MXF file", Output::Untouched,
       [](CaseRun& r) { ExportIntoAQuickTimeMovie("", 72, 204, "").prepare(r); }},
      {"MxfTeletextInsertionIntoAMovieSaysWhy101", 204, 0, "not an MXF file", Output::Untouched,
       [](CaseRun& r) { ExportIntoAQuickTimeMovie("", 101, 204, "").prepare(r); }},
      {"TimedTextOverTheXmlLimitGivesItsReason", 100, 0,
       "big.ttml: the XML file of 67108964 bytes is larger than 67108864 bytes (64 MiB)", Output::Untouched,
       [](CaseRun& r) {
         r.in = r.dir / "big.ttml";
         std::string xml = "<tt xmlns=\"http://www.w3.org/ns/ttml\"><body><div><p begin=\"1s\" end=\"2s\">big</p>";
         xml.resize((64u << 20) + 100 - 18, ' ');
         WriteWholeFile(r.in, xml + "</div></body></tt>");
         r.args = {"-ImportType=75", "-ImportFile=" + r.in, "-ExportType=91", "-ExportOutFile=" + r.out};
       }},
      {"SccOfOtherTextGivesItsReason", 100, 0,
       "The file is not an SCC file: line 1 is neither the \"Scenarist_SCC V1.0\" header nor a line of SCC data",
       Output::Untouched,
       [](CaseRun& r) {
         r.in = r.dir / "in.scc";
         WriteWholeFile(r.in, "WEBVTT\n\n00:01.000 --> 00:02.000\nnot SCC\n");
         r.args = {"-ImportType=04", "-ImportFile=" + r.in, "-ExportType=91", "-ExportOutFile=" + r.out};
       }},
      // The file an export reads besides the document is checked as the import file is.
      ExportInputThatIsNoFile("PipeAsTheVideoOfAnAtscExportIsRefusedAtOnce", 51, InputKind::Pipe),
      ExportInputThatIsNoFile("PipeAsTheVideoOfAnAtscRemuxIsRefusedAtOnce", 51, InputKind::Pipe, {"-UseManzanita=1"}),
      ExportInputThatIsNoFile("PipeAsTheVideoOfADvExportIsRefusedAtOnce", 42, InputKind::Pipe),
      ExportInputThatIsNoFile("DeviceAsTheVideoOfADvExportIsRefused", 42, InputKind::Device),
      ExportInputThatIsNoFile("FolderAsTheVideoOf86IsRefused", 86, InputKind::Folder),
      ExportInputThatIsNoFile("FolderAsTheVideoOf87IsRefused", 87, InputKind::Folder),
      ExportInputThatIsNoFile("FolderAsTheVideoOf93IsRefused", 93, InputKind::Folder),
      ExportInputThatIsNoFile("FolderAsTheVideoOf120IsRefused", 120, InputKind::Folder),
      ExportInputThatIsNoFile("DeviceAsTheVideoOf93IsRefused", 93, InputKind::Device),
      // ... and so are the files options name.
      OptionFileThatIsAPipe("PipeAsTheWordListIsRefusedAtOnce", 255, "WordSubstitution", 91),
      OptionFileThatIsAPipe("PipeAsTheRemuxTemplateIsRefusedAtOnce", 255, "ManzanitaTemplateConfigFile", 51, true,
                            {"-UseManzanita=1"}),
      // A web package into a folder that does not exist is no zip file that could not be opened.
      {"WebPackageIntoAMissingFolderGivesTheRealReason", 201, 0,
       "nofolder: cannot make a temporary folder: No such file or directory", Output::Untouched,
       [](CaseRun& r) {
         r.check = [&r] {
           EXPECT_EQ(r.errors.find("zip file"), std::string::npos) << r.errors;
           EXPECT_FALSE(fs::exists(r.dir / "nofolder"));
         };
         r.args = {"-ImportType=65", "-ImportFile=" + r.in, "-ExportType=29",
                   "-ExportOutFile=" + (r.dir / "nofolder/BwkMediaPlayer.smi")};
       }},
      // Special outputs.
      {"DevStdinAsOutputIsRefusedAsItsDescriptorIs", 201, 0, "/dev/stdin: descriptor 0 is not open for writing",
       Output::Untouched,
       [](CaseRun& r) { ThroughShell(r, "exec \"$0\" \"$@\" <'" + r.out + "'", "/dev/stdin"); }},
      {"PipeOutputWithoutAReaderFailsAfterTwoSeconds", 201, 0, "no process reads the pipe", Output::Untouched,
       [](CaseRun& r) {
         ::mkfifo(r.out.c_str(), 0600);
         r.options.timeoutSeconds = 10;
         auto started = std::make_shared<std::chrono::steady_clock::time_point>();
         r.options.onStarted = [started](pid_t) { *started = std::chrono::steady_clock::now(); };
         r.check = [started] {
           EXPECT_LT(std::chrono::steady_clock::now() - *started, std::chrono::milliseconds(3500));
         };
         r.Args();
       }},
      {"SignalAfterTheRenameEndsTheRunWithSuccess", 0, 0, "", Output::Replaced,
       [](CaseRun& r) {
         WriteWholeFile(r.in, Subrip(40000));
         r.replacedFile = r.out;
         r.SignalWhenCreated(SIGTERM, r.dir.Path(), "out.vtt", IN_MOVED_TO);
         r.Args();
       }},
      {"FontLibraryThatCannotBeLoadedLeavesNoTemporary", 127, 0, "could not be loaded", Output::Untouched,
       [](CaseRun& r) {
         // A library of the system under the font libraries' names: it loads, and has none of their functions.
         fs::create_directories(r.dir.Path() / "lib");
         std::string stand;
         for (const char* lib : {"/lib/x86_64-linux-gnu/libdl.so.2", "/usr/lib/x86_64-linux-gnu/libdl.so.2",
                                 "/lib64/libdl.so.2", "/lib/libdl.so.2"})
           if (stand.empty() && fs::exists(lib)) stand = lib;
         if (stand.empty()) r.skip = "no small library of the system stands in for the font libraries";
         for (const char* name : {"libfreetype.so.6", "libfontconfig.so.1", "libpng16.so.16"})
           if (!stand.empty()) fs::copy_file(stand, r.dir / (std::string("lib/") + name));
         r.options.extraEnv = {"LD_LIBRARY_PATH=" + (r.dir / "lib")};
         r.out = r.dir / "out.ttml";
         r.args = {"-ImportType=65", "-ImportFile=" + r.in, "-ExportType=112", "-ExportOutFile=" + r.out};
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
  // Every failure says why: no run ends with a non-zero exit and nothing on standard error.
  if (run.nExitCode > 0) {
    EXPECT_NE(run.strErrors, "") << "exit " << run.nExitCode << " without a reason";
  }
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
    case Output::Checked:
      break;
  }
  r.errors = run.strErrors;
  if (r.check) r.check();
  for (auto& e : fs::recursive_directory_iterator(r.dir.Path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchHostile, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(SecondRound, BatchHostile, ::testing::ValuesIn(SecondRoundCases()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(ThirdRound, BatchHostile, ::testing::ValuesIn(ThirdRoundCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
