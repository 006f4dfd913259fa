// Saves onto what is not a plain regular file (pipes, character devices, symbolic and hard links), saves cut
// short by a signal or a file-size limit, and whole-file reads of what is not a regular file or is too large.
#include "platform/CAtomicFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own and removes it afterwards. It is also cleared at the
// start, because a run that was killed never reached its TearDown.
class SpecialFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_dir = fs::path(QUILLO_BINARY_DIR) / "test-tmp" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }
  std::string P(const std::string& name) const { return (m_dir / name).string(); }
  // A file that cannot be opened gives an empty string, so a missing file shows up as a failed
  // comparison and not as an exception.
  static std::string Contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  // The names in a folder that look like a save's temporary file.
  static int TempFilesIn(const fs::path& dir) {
    int n = 0;
    // Counts only entries directly in the folder, by the ".tmp-" in their names; the comparison
    // adds 1 or 0.
    for (auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().find(".tmp-") != std::string::npos;
    return n;
  }
  fs::path m_dir;
};

TEST_F(SpecialFileTest, APipeIsWrittenThroughAndStaysAPipe) {
  const std::string fifo = P("out.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // The reader needs a thread of its own: opening a pipe waits for the other end, and 100000 bytes
  // are more than a Linux pipe holds by default, so the write needs someone draining it.
  std::thread reader([&] {
    int fd = ::open(fifo.c_str(), O_RDONLY);
    char buf[4096];
    // The loop ends when read returns 0, which happens once no writer has the pipe open.
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) received.append(buf, static_cast<size_t>(n));
    if (fd >= 0) ::close(fd);
  });
  CAtomicFile f;
  ASSERT_TRUE(f.Open(fifo)) << f.LastError();
  EXPECT_TRUE(f.WritesThrough());
  EXPECT_TRUE(f.TempPath().empty());
  EXPECT_TRUE(f.Write(std::string(100000, 'c')));
  EXPECT_TRUE(f.Commit()) << f.LastError();
  // The object f still exists here, so the join returns only because Commit has closed the pipe;
  // waiting for the destructor would hang the test.
  reader.join();
  EXPECT_EQ(received, std::string(100000, 'c'));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(TempFilesIn(m_dir), 0);
}

TEST_F(SpecialFileTest, APipeWhoseReaderLeftFailsTheWrite) {
  const std::string fifo = P("out.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader opens and leaves at once: the write gets EPIPE instead of the process dying of SIGPIPE.
  std::thread reader([&] {
    int fd = ::open(fifo.c_str(), O_RDONLY);
    if (fd >= 0) ::close(fd);
  });
  CAtomicFile f;
  ASSERT_TRUE(f.Open(fifo));
  // Joining before the write makes sure that the only reader has closed its end, so the result
  // does not depend on timing.
  reader.join();
  EXPECT_FALSE(f.Write(std::string(1 << 20, 'x')));
  // A failed write cannot be committed afterwards, and the message checked below still tells of
  // the pipe, not of the refused commit.
  EXPECT_FALSE(f.Commit());
  EXPECT_NE(f.LastError().find("pipe"), std::string::npos) << f.LastError();
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(SpecialFileTest, ACharacterDeviceIsWrittenThroughAndStaysADevice) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  const std::string dev = P("null");
  ASSERT_EQ(::mknod(dev.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);  // the null device's numbers
  ASSERT_TRUE(CAtomicFile::SaveWholeFile(dev, "captions"));
  EXPECT_TRUE(fs::is_character_file(dev));
  EXPECT_EQ(TempFilesIn(m_dir), 0);
}

// Each case makes a link, saves through it and checks that the link holds the same text while the
// file it names has the new contents. Relative targets count from the link's folder, so
// "../real/b.srt" in links leads to real/b.srt.
TEST_F(SpecialFileTest, LinksAreFollowedToTheFileTheyName) {
  fs::create_directories(m_dir / "real");
  fs::create_directories(m_dir / "links");
  struct Case {
    const char* name;
    std::string target;   // what the link holds
    std::string file;     // the file it names
    bool bFileExists;
  } cases[] = {
      {"absolute", P("real/a.srt"), P("real/a.srt"), true},
      {"relative", "../real/b.srt", P("real/b.srt"), true},
      {"dangling", "../real/new.srt", P("real/new.srt"), false},
      {"chain", "chain2", P("real/c.srt"), true},
  };
  // The second step of the "chain" case: chain leads to chain2, which leads to real/c.srt. It is
  // made first so that the chain is complete when saved to.
  ASSERT_EQ(::symlink("../real/c.srt", P("links/chain2").c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bFileExists) {
      Put(c.file, "old");
      fs::permissions(c.file, fs::perms::owner_read | fs::perms::owner_write);
    }
    const std::string link = P(std::string("links/") + c.name);
    ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0);
    std::string why;
    ASSERT_TRUE(CAtomicFile::SaveWholeFile(link, "new", &why)) << why;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link).string(), c.target);
    EXPECT_EQ(Contents(c.file), "new");
    if (c.bFileExists) {
      // The mode comes from the file behind the link and must survive the replacement.
      EXPECT_EQ(fs::status(c.file).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
    }
  }
  // Both folders are checked, since a temporary file could have been made beside the link as well
  // as beside the real file.
  EXPECT_EQ(TempFilesIn(m_dir / "real"), 0);
  EXPECT_EQ(TempFilesIn(m_dir / "links"), 0);
  // A loop of links is refused.
  ASSERT_EQ(::symlink("loop2", P("links/loop1").c_str()), 0);
  ASSERT_EQ(::symlink("loop1", P("links/loop2").c_str()), 0);
  std::string why;
  EXPECT_FALSE(CAtomicFile::SaveWholeFile(P("links/loop1"), "x", &why));
  EXPECT_FALSE(why.empty());
}

TEST_F(SpecialFileTest, AHardLinkedFileIsReplacedNotWrittenThrough) {
  Put(P("a.srt"), "old");
  ASSERT_EQ(::link(P("a.srt").c_str(), P("b.srt").c_str()), 0);
  ASSERT_TRUE(CAtomicFile::SaveWholeFile(P("a.srt"), "new"));
  EXPECT_EQ(Contents(P("a.srt")), "new");
  // The rename puts a new file under the name a.srt, while b.srt goes on naming the old one.
  // Writing in place would have changed both.
  EXPECT_EQ(Contents(P("b.srt")), "old");
}

TEST_F(SpecialFileTest, AFolderIsRefusedUntouched) {
  fs::create_directories(m_dir / "folder");
  std::string why;
  EXPECT_FALSE(CAtomicFile::SaveWholeFile(P("folder"), "x", &why));
  EXPECT_EQ(why, "the path is a folder");
  EXPECT_TRUE(fs::is_directory(P("folder")));
  EXPECT_EQ(TempFilesIn(m_dir), 0);
}

// Runs `body` in a child process and returns its wait status.
template <class F>
int InChild(F body) {
  // The child is a copy of the whole test process. It has to leave through _exit: returning would
  // run the remaining tests twice, and a normal exit would run the parent's exit handlers and
  // flush its copied output buffers.
  pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST_F(SpecialFileTest, ATerminatingSignalDuringASaveRemovesTheTemporaryFile) {
  // The default action of each of these signals ends the process without running destructors, so
  // the cleaning cannot rely on them.
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU}) {
    SCOPED_TRACE(sig);
    Put(P("out.scc"), "old");
    Put(P("pkg.smi"), "old smi");
    const int status = InChild([&] {
      // SIGQUIT and SIGXCPU dump core by default; a limit of 0 keeps core files from being
      // written.
      const struct rlimit noCore {0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      CAtomicFile f;
      // The exit codes 3 to 7 each name the step that went wrong. They all fail the parent's
      // check, because it expects a death by signal.
      if (!f.Open(P("out.scc")) || !f.Write("half of the new")) ::_exit(3);
      // A private folder with a file and a folder in it, and a package half written.
      std::string folder = P("work-XXXXXX");
      int slot = -1;
      // The text goes in as a pattern and is used afterwards as the path of the folder that was
      // made.
      if (!MakeSignalCleanedFolder(folder, slot) || slot < 0) ::_exit(6);
      Put(folder + "/copy-of-the-video.ts", std::string(100000, 'v'));
      // Nested folders show that the whole tree is removed, not just the files at its top.
      fs::create_directories(folder + "/inner/deeper");
      Put(folder + "/inner/deeper/part", "p");
      CAtomicFileSet package;
      if (!package.Begin(m_dir.string()) || !package.Add("pkg.smi", "new smi")) ::_exit(7);
      // One temporary file belongs to f and one to the package. Checking this before the signal
      // proves that there was something to clean.
      if (TempFilesIn(m_dir) != 2) ::_exit(4);
      ::raise(sig);
      ::_exit(5);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The process must still die of the signal it got, so that a parent or shell sees the true
    // cause.
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(TempFilesIn(m_dir), 0);
    EXPECT_EQ(Contents(P("out.scc")), "old");
    EXPECT_EQ(Contents(P("pkg.smi")), "old smi");
    // A reverse search from position 0 can only match at the start, so this tests whether the name
    // begins with "work-".
    for (auto& e : fs::directory_iterator(m_dir)) EXPECT_NE(e.path().filename().string().rfind("work-", 0), 0u);
  }
}

TEST_F(SpecialFileTest, APackageReplacesItsFilesOnlyOnceAllAreWritten) {
  Put(P("a.smi"), "old a");
  Put(P("b.asx"), "old b");
  ::chmod(P("a.smi").c_str(), 0640);
  {
    // The second file cannot be written (its path is a folder): no file is replaced.
    fs::create_directories(P("c.dat"));
    CAtomicFileSet package;
    ASSERT_TRUE(package.Begin(m_dir.string()));
    EXPECT_TRUE(package.Add("a.smi", "new a"));
    EXPECT_FALSE(package.Add("c.dat", "new c"));
    EXPECT_NE(package.LastError().find("c.dat: the path is a folder"), std::string::npos) << package.LastError();
    // After one failed Add the package takes no more files, even one that could be written, and
    // the commit is refused too.
    EXPECT_FALSE(package.Add("b.asx", "new b"));
    EXPECT_FALSE(package.Commit());
    EXPECT_EQ(Contents(P("a.smi")), "old a");
    EXPECT_EQ(Contents(P("b.asx")), "old b");
    // The package is still in scope, so its temporary files went at the failure and not in the
    // destructor.
    EXPECT_EQ(TempFilesIn(m_dir), 0);
  }
  {
    // Abandoned (the object goes without a commit): nothing is replaced.
    CAtomicFileSet package;
    ASSERT_TRUE(package.Begin(m_dir.string()));
    EXPECT_TRUE(package.Add("a.smi", "new a"));
  }
  EXPECT_EQ(Contents(P("a.smi")), "old a");
  EXPECT_EQ(TempFilesIn(m_dir), 0);
  {
    CAtomicFileSet package;
    ASSERT_TRUE(package.Begin(m_dir.string()));
    EXPECT_TRUE(package.Add("a.smi", "new a"));
    EXPECT_TRUE(package.Add("b.asx", "new b"));
    // A name that does not exist yet may be part of a package and appears with the commit.
    EXPECT_TRUE(package.Add("new.dat", "new dat"));
    EXPECT_EQ(Contents(P("a.smi")), "old a");  // nothing in place before the commit
    EXPECT_TRUE(package.Commit()) << package.LastError();
  }
  EXPECT_EQ(Contents(P("a.smi")), "new a");
  EXPECT_EQ(Contents(P("b.asx")), "new b");
  EXPECT_EQ(Contents(P("new.dat")), "new dat");
  EXPECT_EQ(fs::status(P("a.smi")).permissions() & fs::perms::all, fs::perms(0640));  // its mode kept
  EXPECT_EQ(TempFilesIn(m_dir), 0);
  CAtomicFileSet noFolder;
  EXPECT_FALSE(noFolder.Begin(P("missing/deeper")));
  EXPECT_NE(noFolder.LastError().find("No such file or directory"), std::string::npos) << noFolder.LastError();
}

TEST_F(SpecialFileTest, ANamedDescriptorIsWrittenWhereItStands) {
  Put(P("log.txt"), "earlier\n");
  // With O_APPEND each write goes to the end of the file, so "more" must follow "earlier" and not
  // overwrite it.
  const int fd = ::open(P("log.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Both spellings name the same open descriptor, so the two passes add one line each.
  for (const std::string& path : {"/dev/fd/" + std::to_string(fd), "/proc/self/fd/" + std::to_string(fd)}) {
    CAtomicFile f;
    ASSERT_TRUE(f.Open(path)) << f.LastError();
    EXPECT_TRUE(f.WritesThrough());
    EXPECT_TRUE(f.Write("more\n"));
    EXPECT_TRUE(f.Commit()) << f.LastError();
  }
  // fcntl would give -1 had Commit or the destructor closed this descriptor. The equal value shows
  // also that its close-on-exec flag is unchanged.
  EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC);  // the run's own descriptor stays open
  ::close(fd);
  EXPECT_EQ(Contents(P("log.txt")), "earlier\nmore\nmore\n");
  const int readOnly = ::open(P("log.txt").c_str(), O_RDONLY | O_CLOEXEC);
  CAtomicFile f;
  EXPECT_FALSE(f.Open("/dev/fd/" + std::to_string(readOnly)));
  EXPECT_NE(f.LastError().find("is not open for writing"), std::string::npos);
  ::close(readOnly);
  // The same number is refused again now that nothing is open under it. The object can be used for
  // another Open after a failed one.
  EXPECT_FALSE(f.Open("/dev/fd/" + std::to_string(readOnly)));
  EXPECT_NE(f.LastError().find("is not open"), std::string::npos);
  EXPECT_EQ(TempFilesIn(m_dir), 0);
}

TEST_F(SpecialFileTest, APipeWithoutAReaderFailsInsteadOfWaitingForEver) {
  ASSERT_EQ(::mkfifo(P("out.fifo").c_str(), 0600), 0);
  CAtomicFile f;
  EXPECT_FALSE(f.Open(P("out.fifo")));
  // This is the system's text for ENXIO, which a non-blocking open for writing gives on a pipe
  // without a reader. A blocking open would wait here.
  EXPECT_EQ(f.LastError(), "no process reads the pipe: No such device or address");
}

TEST_F(SpecialFileTest, OwnerOnlyFilesAreMode0600) {
  Put(P("old.log"), "typed before");
  ::chmod(P("old.log").c_str(), 0644);
  // The new file gets its mode when it is made. The old one starts as 0644 and must be narrowed
  // separately, since a creation mode has no effect on an existing file; its earlier text must be
  // gone as well.
  for (const char* name : {"new.log", "old.log"}) {
    SCOPED_TRACE(name);
    std::FILE* f = OpenOwnerOnlyFile(P(name));
    ASSERT_NE(f, nullptr);
    std::fputs("keystrokes\n", f);
    std::fclose(f);
    EXPECT_EQ(fs::status(P(name)).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Contents(P(name)), "keystrokes\n");
  }
}

TEST_F(SpecialFileTest, TheRegularFileCheckNamesWhatThePathIs) {
  std::string why;
  Put(P("file"), "x");
  EXPECT_TRUE(CheckRegularFile(P("file"), &why));
  ::mkfifo(P("fifo").c_str(), 0600);
  fs::create_directories(P("folder"));
  // The pipe has no writer, so a plain blocking open for reading would hang on it. The check has
  // to find out what the path is without waiting.
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {{P("fifo"), "the path is a pipe, not a regular file"},
               {P("folder"), "the path is a folder"},
               {"/dev/null", "the path is a device, not a regular file"},
               {P("missing"), "cannot open the file: No such file or directory"}};
  for (const auto& c : cases) {
    EXPECT_FALSE(CheckRegularFile(c.path, &why)) << c.path;
    EXPECT_EQ(why, c.reason);
  }
}

TEST_F(SpecialFileTest, AnIgnoredSignalStaysIgnored) {
  Put(P("out.scc"), "old");
  const int status = InChild([&] {
    ::signal(SIGHUP, SIG_IGN);
    CAtomicFile f;
    // In the child SIGHUP is ignored, as under nohup. Had the save put a handler of its own in
    // place, the raise below would end the process and the commit would never run.
    if (!f.Open(P("out.scc")) || !f.Write("new")) ::_exit(3);
    ::raise(SIGHUP);
    ::_exit(f.Commit() ? 0 : 4);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Contents(P("out.scc")), "new");
}

TEST_F(SpecialFileTest, AFileSizeLimitFailsTheSaveInsteadOfKillingTheProcess) {
  Put(P("out.scc"), "old");
  const int status = InChild([&] {
    // The limit is set in the child only, so the test process keeps its own. 100000 bytes go past
    // 4096, for which the system sends SIGXFSZ, deadly by default; with the signal held off, the
    // write fails with EFBIG, "File too large".
    struct rlimit rl {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    std::string why;
    const bool ok = CAtomicFile::SaveWholeFile(P("out.scc"), std::string(100000, 'x'), &why);
    ::_exit(ok ? 3 : why.find("too large") != std::string::npos ? 0 : 4);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Contents(P("out.scc")), "old");
  EXPECT_EQ(TempFilesIn(m_dir), 0);
}

TEST_F(SpecialFileTest, OnlyRegularFilesAreRead) {
  const std::string fifo = P("in.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(m_dir / "folder");
  struct Case {
    std::string path;
    const char* why;
  } cases[] = {
      {fifo, "the path is a pipe, not a regular file"},
      {"/dev/zero", "the path is a device, not a regular file"},
      {P("folder"), "the path is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The contents show whether a refused read has touched the caller's string.
    std::string out = "kept", why;
    // The time matters for the pipe, where a read could wait for a writer, and for /dev/zero,
    // which never comes to an end.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(ReadWholeFile(c.path, out, &why));
    // Refused at once: a pipe without a writer is never waited on.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(out, "kept");
  }
}

TEST_F(SpecialFileTest, AReadStopsAtItsLimit) {
  Put(P("big.txt"), std::string(5000, 'a'));
  std::string out = "kept", why;
  // The limit is the largest size allowed: 5000 bytes fail at 4999 and pass at 5000.
  EXPECT_FALSE(ReadWholeFile(P("big.txt"), out, &why, 4999));
  EXPECT_EQ(why, "the file is larger than 4999 bytes");
  EXPECT_EQ(out, "kept");
  EXPECT_TRUE(ReadWholeFile(P("big.txt"), out, &why, 5000));
  EXPECT_EQ(out.size(), 5000u);
  // A link to a regular file reads the file.
  ASSERT_EQ(::symlink("big.txt", P("link.txt").c_str()), 0);
  EXPECT_TRUE(ReadWholeFile(P("link.txt"), out));
}

}  // namespace
