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

class SpecialFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_dir = fs::path(QUILLO_BINARY_DIR) / "test-tmp" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }
  std::string P(const std::string& name) const { return (m_dir / name).string(); }
  static std::string Contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  // The names in a folder that look like a save's temporary file.
  static int TempFilesIn(const fs::path& dir) {
    int n = 0;
    for (auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().find(".tmp-") != std::string::npos;
    return n;
  }
  fs::path m_dir;
};

TEST_F(SpecialFileTest, APipeIsWrittenThroughAndStaysAPipe) {
  const std::string fifo = P("out.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    int fd = ::open(fifo.c_str(), O_RDONLY);
    char buf[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) received.append(buf, static_cast<size_t>(n));
    if (fd >= 0) ::close(fd);
  });
  CAtomicFile f;
  ASSERT_TRUE(f.Open(fifo)) << f.LastError();
  EXPECT_TRUE(f.WritesThrough());
  EXPECT_TRUE(f.TempPath().empty());
  EXPECT_TRUE(f.Write(std::string(100000, 'c')));
  EXPECT_TRUE(f.Commit()) << f.LastError();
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
  reader.join();
  EXPECT_FALSE(f.Write(std::string(1 << 20, 'x')));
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
      EXPECT_EQ(fs::status(c.file).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
    }
  }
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
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    Put(P("out.scc"), "old");
    const int status = InChild([&] {
      CAtomicFile f;
      if (!f.Open(P("out.scc")) || !f.Write("half of the new")) ::_exit(3);
      if (TempFilesIn(m_dir) != 1) ::_exit(4);
      ::raise(sig);
      ::_exit(5);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(TempFilesIn(m_dir), 0);
    EXPECT_EQ(Contents(P("out.scc")), "old");
  }
}

TEST_F(SpecialFileTest, AnIgnoredSignalStaysIgnored) {
  Put(P("out.scc"), "old");
  const int status = InChild([&] {
    ::signal(SIGHUP, SIG_IGN);
    CAtomicFile f;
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
    std::string out = "kept", why;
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
