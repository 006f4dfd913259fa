// Child processes: started without waiting, polled, waited for with a bound, ended with the helpers they
// started; and the waiting run on top of that.
#include "platform/CChildProcess.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string Sh() { return CChildProcess::FindProgram("sh"); }

// A process id that no longer runs (or is a zombie nobody reaps).
bool Gone(pid_t pid) { return ::kill(pid, 0) != 0; }

TEST(ChildProcess, SpawnReturnsAtOnceAndPollsToTheExitCode) {
  const auto start = std::chrono::steady_clock::now();
  CRunningChild child = CChildProcess::Spawn({Sh(), "-c", "sleep 0.3; exit 7"}, CChildProcess::EnvironmentWith({}));
  ASSERT_TRUE(child.IsStarted()) << child.Error();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_FALSE(child.Poll());
  EXPECT_FALSE(child.HasEnded());
  // A bounded wait that is too short comes back without the end.
  EXPECT_FALSE(child.Wait(50));
  ASSERT_TRUE(child.Wait(5000));
  EXPECT_EQ(child.ExitCode(), 7);
  EXPECT_FALSE(child.WasTerminated());
  EXPECT_TRUE(child.Poll()) << "the end stays";
}

TEST(ChildProcess, RefusedStartsAndEndingTheGroup) {
  // No absolute path, or nothing there: not started, with the reason.
  CRunningChild relative = CChildProcess::Spawn({"sh", "-c", "true"}, {});
  EXPECT_FALSE(relative.IsStarted());
  EXPECT_FALSE(relative.Error().empty());
  CRunningChild missing = CChildProcess::Spawn({"/nonexistent/program"}, {});
  EXPECT_FALSE(missing.IsStarted());
  // Terminate ends the child and what it started; the handle's end does the same.
  const std::string pidFile = std::string(QUILLO_BINARY_DIR) + "/test-child-helper.pid";
  std::filesystem::remove(pidFile);
  pid_t helper = 0;
  {
    CRunningChild child =
        CChildProcess::Spawn({Sh(), "-c", "sleep 30 & echo $! > '" + pidFile + "'; wait"}, CChildProcess::EnvironmentWith({}));
    ASSERT_TRUE(child.IsStarted());
    for (int i = 0; i < 100 && helper == 0; ++i) {
      std::ifstream(pidFile) >> helper;
      if (helper == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GT(helper, 0);
    const pid_t pid = child.Pid();
    child.Terminate();
    EXPECT_TRUE(child.HasEnded());
    EXPECT_TRUE(child.WasTerminated());
    EXPECT_EQ(child.ExitCode(), -1);
    EXPECT_TRUE(Gone(pid));
  }
  for (int i = 0; i < 100 && !Gone(helper); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(Gone(helper));
  // A handle dropped while its child runs ends it.
  pid_t dropped = 0;
  {
    CRunningChild child = CChildProcess::Spawn({Sh(), "-c", "sleep 30"}, CChildProcess::EnvironmentWith({}));
    dropped = child.Pid();
    CRunningChild moved = std::move(child);
    EXPECT_EQ(child.Pid(), -1);
    EXPECT_EQ(moved.Pid(), dropped);
  }
  EXPECT_TRUE(Gone(dropped));
  std::filesystem::remove(pidFile);
}

TEST(ChildProcess, RunWaitsWithItsLimitAndKeepsTheOutput) {
  const std::string out = std::string(QUILLO_BINARY_DIR) + "/test-child-run.txt";
  ChildProcessResult r = CChildProcess::Run({Sh(), "-c", "echo hello; echo oops >&2; exit 3"},
                                            CChildProcess::EnvironmentWith({}), 5000, out);
  EXPECT_TRUE(r.bStarted);
  EXPECT_FALSE(r.bTimedOut);
  EXPECT_EQ(r.nExitCode, 3);
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "hello\noops\n");
  std::filesystem::remove(out);
  // The limit ends it; no limit waits for it.
  const auto start = std::chrono::steady_clock::now();
  r = CChildProcess::Run({Sh(), "-c", "sleep 30"}, {}, 200);
  EXPECT_TRUE(r.bTimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  r = CChildProcess::Run({Sh(), "-c", "sleep 0.2; exit 0"}, {}, 0);
  EXPECT_EQ(r.nExitCode, 0);
}

}  // namespace
