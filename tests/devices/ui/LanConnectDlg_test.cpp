// The LAN connection window on real widgets (offscreen) against loopback peers: the status text while it
// connects and logs in, the end with OK, Cancel during a login wait, a refused connection's error shown on
// the window's thread, and the device facade opening a TCP device through the window. A screenshot of the
// window goes into the build folder for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/AppResources.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "devices/ui/CLanConnectDlg.h"
#include "tests/devices/DevicePeers.h"
#include "tests/devices/DeviceTestHost.h"
#include "ui/qt/Screenshot.h"

using namespace devicetest;

namespace {

// Each test has its own application object, as the other window tests of this folder do.
class LanConnectWindow : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    m_pApp = std::make_unique<QApplication>(m_argc, m_argv);
    InstallAppResources();
  }
  void TearDown() override { m_pApp.reset(); }

private:
  int m_argc = 1;
  char m_arg0[8] = "test";
  char* m_argv[2] = {m_arg0, nullptr};
  std::unique_ptr<QApplication> m_pApp;
};

// Runs `act` once on the open connection window (polled every 10 ms while a modal loop runs); stops
// looking after 5 s.
class OnWindow {
public:
  explicit OnWindow(std::function<void(CLanConnectDlg&)> act) : m_act(std::move(act)) {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      if (++m_nTicks > 500) m_timer.stop();
      auto* dlg = dynamic_cast<CLanConnectDlg*>(QApplication::activeModalWidget());
      if (dlg == nullptr || !dlg->isVisible()) return;
      m_timer.stop();
      m_bSeen = true;
      m_act(*dlg);
    });
    m_timer.start();
  }
  bool Seen() const { return m_bSeen; }

private:
  std::function<void(CLanConnectDlg&)> m_act;
  QTimer m_timer;
  int m_nTicks = 0;
  bool m_bSeen = false;
};

struct LanBlock {
  CaptionDeviceBlock b;
  CCapDevTcpLink link;
  LanBlock(int type, uint16_t port) {
    CapDevInit(&b);
    CapDevSetType(&b, static_cast<unsigned>(type));
    b.Profile.Transport = 2;
    b.Link = &link;
    std::strcpy(b.IPAddr, "127.0.0.1");
    b.IPPort = port;
  }
};

std::string ScreenshotPath(const char* name) {
  const std::filesystem::path dir = std::filesystem::path(QUILLO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

TEST_F(LanConnectWindow, ShowsItsStatusWhileLoggingInAndEndsWithOk) {
  std::atomic<bool> go{false};
  TcpPeer peer([&](TcpPeer& p, CTcpSocket& s) {
    // The prompts come once the test has looked at the window.
    for (int i = 0; i < 300 && !go && !p.Stopping(); ++i) SleepMilliseconds(10);
    TcpPeer::Send(s, "Login: ");
    p.ReadUntil(s, "operator", 2000);
    TcpPeer::Send(s, "PASSWORD: ");
    p.Record(s);
  });
  LanBlock l(kCapDevEegDe241cg, peer.Port());
  l.b.LanLogin = 1;
  std::strcpy(l.b.LanUserName, "operator");
  std::strcpy(l.b.LanPassword, "s3cret");
  std::string shownText, title;
  bool cancelVisible = false;
  OnWindow look([&](CLanConnectDlg& dlg) {
    shownText = dlg.GetDlgItemText(IDC_LAN_STATUS);
    title = dlg.windowTitle().toStdString();
    cancelVisible = dlg.GetDlgItem(IDCANCEL) != nullptr && dlg.GetDlgItem(IDCANCEL)->isVisible();
    EXPECT_TRUE(SaveWidgetScreenshot(&dlg, ScreenshotPath("lan-connect.png")));
    go = true;
  });
  int error = -1;
  ASSERT_TRUE(CLanConnectDlg::Connect(&l.b, false, false, LanConnectContext(), &error));
  EXPECT_TRUE(look.Seen());
  EXPECT_EQ(error, 0);
  EXPECT_EQ(title, "LAN Connect");
  EXPECT_TRUE(cancelVisible);
  EXPECT_EQ(shownText, "Connecting to 127.0.0.1\n(Port " + std::to_string(peer.Port()) + ")\n\nPlease wait...");
  EXPECT_EQ(l.b.Profile.IsOpen, 1);
  EXPECT_TRUE(l.link.IsConnected());
  ASSERT_TRUE(peer.WaitFor(14, 2000));
  EXPECT_EQ(peer.ReceivedText(), "operators3cret");
  l.link.Close();
}

TEST_F(LanConnectWindow, CancelEndsTheLoginWaitAndClosesTheConnection) {
  std::atomic<bool> peerSawClose{false};
  TcpPeer peer([&](TcpPeer& p, CTcpSocket& s) {
    p.Record(s);   // never prompts
    peerSawClose = !p.Stopping();
  });
  LanBlock l(kCapDevEegDe241cg, peer.Port());
  l.b.LanLogin = 1;
  std::vector<int> shown;
  LanConnectContext ctx;
  ctx.showError = [&](int id) { shown.push_back(id); };
  OnWindow cancel([&](CLanConnectDlg& dlg) {
    // Long enough for the connection to stand and the login wait to begin.
    SleepMilliseconds(200);
    QTest::mouseClick(dlg.GetDlgItem(IDCANCEL), Qt::LeftButton);
  });
  const uint64_t t0 = MonotonicMilliseconds();
  int error = -1;
  EXPECT_FALSE(CLanConnectDlg::Connect(&l.b, false, false, ctx, &error));
  EXPECT_TRUE(cancel.Seen());
  EXPECT_LT(MonotonicMilliseconds() - t0, 3000u);   // the 10 s login wait did not run out
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(shown.empty());                        // a cancel is no error
  EXPECT_EQ(l.b.Profile.IsOpen, 0);
  EXPECT_EQ(l.b.Profile.Socket, 0);
  EXPECT_FALSE(l.link.IsConnected());
  EXPECT_FALSE(l.link.StopRequested());              // the link is ready for the next attempt
  for (int i = 0; i < 200 && !peerSawClose; ++i) SleepMilliseconds(10);
  EXPECT_TRUE(peerSawClose);
}

TEST_F(LanConnectWindow, FailuresAreShownOnTheWindowsThreadAndEndWithCancel) {
  const std::thread::id uiThread = std::this_thread::get_id();
  std::vector<std::pair<int, bool>> shown;   // id, shown on the window's thread
  LanConnectContext ctx;
  ctx.showError = [&](int id) { shown.emplace_back(id, std::this_thread::get_id() == uiThread); };
  {
    uint16_t port;
    {
      CTcpListener gone;
      gone.Listen();
      port = gone.Port();
    }
    LanBlock l(kCapDevEegDe241cg, port);
    int error = 0;
    EXPECT_FALSE(CLanConnectDlg::Connect(&l.b, false, false, ctx, &error));
    EXPECT_EQ(error, 9201);
    EXPECT_EQ(l.b.Profile.IsOpen, 0);
  }
  {
    // A Cavena device on the null live distributor: the login is refused.
    TcpPeer peer([](TcpPeer& p, CTcpSocket& s) { p.Record(s); });
    LanBlock l(kCapDevCavenaStu, peer.Port());
    CNullBwkStream stream;
    LanConnectContext c = ctx;
    c.pStream = &stream;
    int error = 0;
    EXPECT_FALSE(CLanConnectDlg::Connect(&l.b, true, false, c, &error));
    EXPECT_EQ(error, 9217);
    EXPECT_FALSE(l.link.IsConnected());
  }
  EXPECT_EQ(shown, (std::vector<std::pair<int, bool>>{{9201, true}, {9217, true}}));
  // What needs no connection opens no window.
  OnWindow never([](CLanConnectDlg&) { ADD_FAILURE() << "a window was shown"; });
  LanBlock empty(kCapDevEegDe241cg, 1);
  empty.b.IPAddr[0] = '\0';
  EXPECT_FALSE(CLanConnectDlg::Connect(&empty.b, false, false, ctx));
  empty.b.Profile.IsOpen = 1;
  std::strcpy(empty.b.IPAddr, "127.0.0.1");
  EXPECT_TRUE(CLanConnectDlg::Connect(&empty.b, false, false, ctx));
  EXPECT_FALSE(CLanConnectDlg::Connect(nullptr, false, false, ctx));
  QApplication::processEvents();
  EXPECT_FALSE(never.Seen());
}

TEST_F(LanConnectWindow, TheFacadeOpensATcpDeviceThroughTheWindow) {
  std::atomic<bool> go{false};
  TcpPeer peer([&](TcpPeer& p, CTcpSocket& s) {
    // The encoder's prompt comes once the test has looked at the window.
    for (int i = 0; i < 300 && !go && !p.Stopping(); ++i) SleepMilliseconds(10);
    TcpPeer::Send(s, "*");
    p.Record(s);
  });
  TestHost host;
  ShowingReporter rep;
  CCaptionControl cc;
  cc.SetHost(&host);
  cc.SetReporter(&rep);
  CLanConnectUi ui;
  cc.SetLanConnectUi(&ui);
  cc.SelectDevice(kCapDevFleetmoorLive);
  std::strcpy(cc.GetBlock().IPAddr, "127.0.0.1");
  cc.GetBlock().IPPort = peer.Port();
  std::string status;
  OnWindow look([&](CLanConnectDlg& dlg) {
    status = dlg.GetDlgItemText(IDC_LAN_STATUS);
    go = true;
  });
  ASSERT_TRUE(cc.OpenDevice());
  EXPECT_TRUE(look.Seen());
  EXPECT_EQ(status.rfind("Connecting to 127.0.0.1\n", 0), 0u);
  EXPECT_TRUE(host.Statuses().empty());   // the window showed the status, not the host
  EXPECT_TRUE(cc.IsDeviceOpen());
  EXPECT_TRUE(cc.CloseDevice());
  EXPECT_TRUE(rep.Messages().empty());
}

}  // namespace
