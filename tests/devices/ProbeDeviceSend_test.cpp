// `quillo-probe device-send TYPE TARGET FILE.cap ROW[-LAST]` sends rows of a caption file as the grid sends
// a selection, through the facade, its output queue and the link to a loopback TCP peer and to a pseudo
// terminal, waits until they have gone out and prints the status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <sstream>

#include "codec/CaptionRowDocWriter.h"
#include "document/CNativeFile.h"
#include "document/CQuilloDoc.h"
#include "tests/devices/DevicePeers.h"
#include "tests/devices/ModemPeer.h"

using namespace devicetest;
namespace fs = std::filesystem;

namespace {

struct ProbeRun {
  int nExit = -1;
  std::string strOut;
};

// Runs the probe with its standard output in a file; ends it after the time-out.
ProbeRun RunProbe(const std::vector<std::string>& args, const fs::path& dir) {
  ProbeRun run;
  std::string exe = std::string(QUILLO_BINARY_DIR) + "/quillo-probe";
  const std::string outPath = (dir / "probe-out.txt").string();
  std::vector<std::string> copy = args;
  std::vector<char*> argv{exe.data()};
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    bool ended = false;
    for (int tick = 0; tick < 3000 && !ended; ++tick) {
      if (::waitpid(pid, &status, WNOHANG) == pid) ended = true;
      else ::usleep(10000);
    }
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
      run.nExit = WEXITSTATUS(status);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream in(outPath);
  std::stringstream ss;
  ss << in.rdbuf();
  run.strOut = ss.str();
  return run;
}

class ProbeDeviceSend : public ::testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(fs::path(QUILLO_BINARY_DIR) / "quillo-probe")) GTEST_SKIP() << "quillo-probe is not built";
    // A folder of each test's own: ctest runs them side by side.
    m_dir = fs::path(QUILLO_BINARY_DIR) / "test-probe-device-send" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(m_dir);
    m_file = (m_dir / "two-rows.cap").string();
    ASSERT_EQ(SaveRows(m_file, {u"HELLO", u""}, true), 0);
  }
  // A document of bottom rows at frame 100; with bEachTimed FALSE only the first row has a start time, so the
  // rows are one caption.
  static int SaveRows(const std::string& path, std::initializer_list<const char16_t*> texts, bool bEachTimed) {
    CQuilloDoc doc;
    doc.RemoveRows(1, doc.GetRowCount());
    for (const char16_t* text : texts) {
      CaptionRowOut r;
      r.m_strText = text;
      r.m_vecAttr.assign(r.m_strText.size(), CaptionCharAttr());
      r.m_fVertPos = -2.0f;
      r.m_nStartFrame = 100;
      r.m_bHasStart = bEachTimed || doc.GetRowCount() == 0;
      CCaptionRowDocWriter w(doc, nullptr, doc.GetRowCount() + 1);
      w.WriteRow(r);
    }
    return CNativeFile::Save(doc, path);
  }
  fs::path m_dir;
  std::string m_file;
};

TEST_F(ProbeDeviceSend, ARowReachesALoopbackEncoder) {
  TcpPeer peer([](TcpPeer& p, CTcpSocket& s) {
    TcpPeer::Send(s, "*");
    p.Record(s);
  });
  const ProbeRun run = RunProbe({"device-send", "49", "127.0.0.1:" + std::to_string(peer.Port()), m_file, "1"}, m_dir);
  EXPECT_EQ(run.nExit, 0);
  EXPECT_EQ(run.strOut.rfind("status=0 bytes=", 0), 0u) << run.strOut;
  EXPECT_NE(run.strOut.find("queued=0 failed=0 reports=0"), std::string::npos) << run.strOut;
  ASSERT_TRUE(peer.WaitFor(10, 2000));
  EXPECT_TRUE(peer.Contains("HELLO"));   // the encoder adds the parity itself
}

TEST_F(ProbeDeviceSend, ABlankRowIsAnEraseOnASerialDecoder) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  const ProbeRun run = RunProbe({"device-send", "4", pty.SlavePath(), m_file, "2"}, m_dir);
  EXPECT_EQ(run.nExit, 0);
  EXPECT_EQ(run.strOut.rfind("status=0 ", 0), 0u) << run.strOut;
  const std::vector<uint8_t> got = pty.Read(1000, 500);
  // Erase Displayed Memory once in the initialisation and once more for the row.
  int erases = 0;
  for (size_t i = 0; i + 1 < got.size(); ++i)
    if (got[i] == 0x14 && got[i + 1] == 0x2C) ++erases;
  EXPECT_EQ(erases, 2);
  // Nobody listening at the address: the open fails and says so.
  uint16_t port;
  {
    CTcpListener gone;
    gone.Listen();
    port = gone.Port();
  }
  const ProbeRun refused = RunProbe({"device-send", "49", "127.0.0.1:" + std::to_string(port), m_file, "1"}, m_dir);
  EXPECT_EQ(refused.nExit, 1);
  EXPECT_EQ(refused.strOut, "status=9201\n");
}

TEST_F(ProbeDeviceSend, APopOnCaptionOfTwoRowsGoesOutWholeWithItsEndOfCaption) {
  // One caption of two rows: the second row has no start time of its own.
  const std::string file = (m_dir / "one-caption.cap").string();
  ASSERT_EQ(SaveRows(file, {u"ONE", u"TWO"}, false), 0);
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  const ProbeRun run = RunProbe({"device-send", "4", pty.SlavePath(), file, "1-2"}, m_dir);
  EXPECT_EQ(run.nExit, 0);
  EXPECT_EQ(run.strOut.rfind("status=0 ", 0), 0u) << run.strOut;
  const std::vector<uint8_t> got = pty.Read(1000, 500);
  const std::string wire(got.begin(), got.end());
  const size_t one = wire.find("ONE"), two = wire.find("TWO"), eoc = wire.rfind("\x14\x2F");
  ASSERT_NE(one, std::string::npos);
  ASSERT_NE(two, std::string::npos);
  ASSERT_NE(eoc, std::string::npos);  // without End Of Caption a pop-on caption is never shown
  EXPECT_LT(one, two);
  EXPECT_LT(two, eoc);
  // A first row past the last, or a range given backwards, is a usage error.
  EXPECT_EQ(RunProbe({"device-send", "4", pty.SlavePath(), file, "2-1"}, m_dir).nExit, 2);
}

}  // namespace

// `quillo-probe modem-dial TTY NUMBER` dials through the AT layer and prints each status text.
TEST(ProbeModemDial, PrintsEachStatusText) {
  const fs::path dir = fs::path(QUILLO_BINARY_DIR) / "test-probe-modem-dial";
  fs::create_directories(dir);
  struct {
    const char* result;
    const char* number;
    int exit;
    const char* want;
  } cases[] = {
      {"CONNECT 9600", "5551234", 0, "Dialing...\nConnected\n"},
      {"BUSY", "5551234", 1, "Dialing...\nLine is busy\nError: 9904 Modem line is busy\n"},
      {"NO DIALTONE", "1?5551234", 1,
       "Dialing Paused: Press OK when you are ready to continue dialing\nDialing...\n"
       "Disconnected  (No Dial Tone)\nError: 9905 The active modem connected was disconnected.\n"},
  };
  for (const auto& c : cases) {
    ModemPeer modem(c.result);
    ASSERT_TRUE(modem.Ok());
    const ProbeRun run = RunProbe({"modem-dial", modem.SlavePath(), c.number}, dir);
    EXPECT_EQ(run.nExit, c.exit) << c.result;
    EXPECT_EQ(run.strOut, c.want) << c.result;
  }
  const ProbeRun none = RunProbe({"modem-dial", "/dev/null-modem-missing", "1"}, dir);
  EXPECT_EQ(none.nExit, 1);
  EXPECT_EQ(none.strOut, "Error: 9900 Error initializing TAPI\n");
}
