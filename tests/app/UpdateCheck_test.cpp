// The update check: the version line of a version file, the check against a loopback HTTP and HTTPS server
// (newer, equal, malformed, unreachable, silent, time-out, refused certificate), the daily check, and the
// "Quillora Downloads" dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "app/AppResources.h"
#include "app/ShellOpen.h"
#include "app/UpdateCheck.h"
#include "document/CConfiguration.h"
#include "document/ParseVersionString.h"
#include "tests/tools/LoopbackHttpServer.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"
#include "ui/qt/Screenshot.h"

using httptest::LoopbackHttpServer;
using httptest::ScriptedReply;
using httptest::ServerMode;

namespace {

TEST(UpdateVersionFile, VersionLineTable) {
  struct {
    const char* file;
    bool found;
    int line;
    const char* text;
    uint64_t value;
  } cases[] = {
      {"Morvane\r\nQuillora 8.3.1.0\r\nPelloran 9.0.0.0\r\n", true, 2, "8.3.1.0", 0x0008000300010000ull},
      {"Quillora version 8.3\r\n", true, 1, "8.3", 0},
      {"Quillora v8.4 (build 12)\r", true, 1, "8.412", 0},
      {"Header\nQuillora 8.3.1.0\nFooter 77\n", true, 1, "8.3.1.077", 0x000800030001004Dull},  // LF only: one line
      {"Quillora 1.2 Quillora 3.4\r", true, 1, "1.23.4", 0},
      {"quillora 8.3.1.0\r\nnothing\r\n", false, 3, "", 0},  // the last LF makes a line of its own
      {"", false, 0, "", 0},
  };
  for (const auto& c : cases) {
    const VersionFileLine v = FindVersionLine(c.file);
    EXPECT_EQ(v.bFound, c.found) << c.file;
    EXPECT_EQ(v.nLine, c.line) << c.file;
    EXPECT_EQ(v.strText, c.text) << c.file;
    if (c.found) {
      EXPECT_EQ(v.strText.empty() ? 0 : ParseVersionString(v.strText.c_str()), c.value) << c.file;
    }
  }
  EXPECT_EQ(ParseVersionString("70000.1.2.3") >> 48, 4464u);
  EXPECT_EQ(ParseVersionString(nullptr), 0x0008000300000EB5ull);
  // Bounded: an endless line or endless lines end the search.
  std::string longLine(100000, 'x');
  EXPECT_FALSE(FindVersionLine(longLine + " Quillora 9.9.9.9").bFound);  // past the line's bound
  std::string many;
  for (int i = 0; i < kMaxVersionFileLines + 5; ++i) many += "\r";
  EXPECT_FALSE(FindVersionLine(many + "Quillora 9.9.9.9").bFound);
}

struct Check {
  std::vector<std::string> shown;
  std::function<void(const std::string&)> show = [this](const std::string& s) { shown.push_back(s); };
  std::string text;
  uint64_t value = 0;
  bool Run(const UpdateEndpoints& ep, bool bSilent = false) {
    return CheckLatestVersion(ep, text, value, bSilent ? nullptr : &show);
  }
};

UpdateEndpoints Endpoints(const LoopbackHttpServer& s) {
  UpdateEndpoints ep;
  ep.strHomePage = s.BaseUrl() + "/";
  ep.strVersionFile = s.BaseUrl() + "/version.txt";
  ep.strCaFile = s.CaFile();
  ep.nTimeoutMs = 3000;
  return ep;
}

TEST(UpdateCheck, AgainstTheLoopbackServer) {
  LoopbackHttpServer server;
  ASSERT_TRUE(server.Ok());
  const UpdateEndpoints ep = Endpoints(server);
  // Newer: the text and the value; the request names the agent.
  server.Script(ScriptedReply::Body("home"));
  server.Script(ScriptedReply::Body("Morvane products\r\nQuillora 8.3.1.0\r\n"));
  Check newer;
  ASSERT_TRUE(newer.Run(ep));
  EXPECT_EQ(newer.text, "8.3.1.0");
  EXPECT_GT(newer.value, ParseVersionString(nullptr));
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[1].strTarget, "/version.txt");
  EXPECT_EQ(server.Requests()[1].Header("User-Agent"), "Morvane Quillora update agent");
  // Malformed: the syntax message, and nothing when silent.
  for (bool silent : {false, true}) {
    server.Script(ScriptedReply::Body("home"));
    server.Script(ScriptedReply::Body("Quillora version 8.3\r\n"));
    Check bad;
    EXPECT_FALSE(bad.Run(ep, silent));
    EXPECT_TRUE(bad.text.empty());
    if (silent) {
      EXPECT_TRUE(bad.shown.empty());
    } else {
      ASSERT_EQ(bad.shown.size(), 1u);
      EXPECT_NE(bad.shown[0].find("Syntax error reading line 1."), std::string::npos);
      EXPECT_NE(bad.shown[0].find("Unable to parse the version string."), std::string::npos);
    }
  }
  // A missing file (404) and a file without the product's line.
  server.Script(ScriptedReply::Body("home"));
  server.Script(ScriptedReply::Status(404, "none"));
  Check missing;
  EXPECT_FALSE(missing.Run(ep));
  ASSERT_EQ(missing.shown.size(), 1u);
  EXPECT_NE(missing.shown[0].find("unable to open version information file."), std::string::npos);
  server.Script(ScriptedReply::Body("home"));
  server.Script(ScriptedReply::Body("nothing here\r\n"));
  Check none;
  EXPECT_FALSE(none.Run(ep));
  ASSERT_EQ(none.shown.size(), 1u);
  EXPECT_NE(none.shown[0].find("Unable to read the version information file."), std::string::npos);
  // A server that never answers: the time-out ends the check with the connection message.
  server.Script(ScriptedReply::Silence());
  UpdateEndpoints quick = ep;
  quick.nTimeoutMs = 400;
  Check silence;
  EXPECT_FALSE(silence.Run(quick));
  ASSERT_EQ(silence.shown.size(), 1u);
  EXPECT_NE(silence.shown[0].find("no internet connection (can't access 127.0.0.1:"), std::string::npos);
  // Not http or https: no check, no message.
  UpdateEndpoints ftp = ep;
  ftp.strVersionFile = "ftp://127.0.0.1/version.txt";
  server.Script(ScriptedReply::Body("home"));
  Check other;
  EXPECT_FALSE(other.Run(ftp));
  EXPECT_TRUE(other.shown.empty());
  // Unreachable: the network message, and nothing in silent mode.
  server.Stop();
  for (bool silent : {false, true}) {
    Check gone;
    EXPECT_FALSE(gone.Run(ep, silent));
    EXPECT_EQ(gone.shown.size(), silent ? 0u : 1u);
    if (!silent) {
      EXPECT_NE(gone.shown[0].find("Error connecting to the Morvane web site."), std::string::npos);
    }
  }
}

TEST(UpdateCheck, HttpsIsVerified) {
  LoopbackHttpServer server(ServerMode::kHttps);
  ASSERT_TRUE(server.Ok());
  server.SetDefault(ScriptedReply::Body("Quillora 8.3.0.3765\r\n"));
  UpdateEndpoints ep = Endpoints(server);
  ep.strHomePage.clear();
  Check ok;
  ASSERT_TRUE(ok.Run(ep));
  EXPECT_EQ(ok.value, ParseVersionString(nullptr));
  // A certificate the trusted CA did not sign is refused.
  ep.strCaFile = server.WrongCaFile();
  Check refused;
  EXPECT_FALSE(refused.Run(ep));
  ASSERT_EQ(refused.shown.size(), 1u);
  EXPECT_NE(refused.shown[0].find("unable to open version information file."), std::string::npos);
}

TEST(UpdateCheck, DailyCheckOffersNewerOnlyAndStoresTheDate) {
  LoopbackHttpServer server;
  ASSERT_TRUE(server.Ok());
  CConfiguration cfg;
  cfg.m_UpdateVersionFileUrl = server.BaseUrl() + "/version.txt";
  cfg.m_DateOfLastUpdateCheck = 20261201;
  std::string latest;
  // An equal version: nothing offered, the date stored.
  server.Script(ScriptedReply::Body("Quillora 8.3.0.3765\r"));
  EXPECT_FALSE(DailyUpdateCheck(cfg, 20261227, latest));
  EXPECT_EQ(cfg.m_DateOfLastUpdateCheck, 20261227);
  // Already checked today: no request at all.
  const size_t before = server.RequestCount();
  EXPECT_FALSE(DailyUpdateCheck(cfg, 20261227, latest));
  EXPECT_EQ(server.RequestCount(), before);
  // The next day a newer version is offered.
  server.Script(ScriptedReply::Body("Quillora 8.4.0.1\r"));
  EXPECT_TRUE(DailyUpdateCheck(cfg, 20261228, latest));
  EXPECT_EQ(latest, "8.4.0.1");
  EXPECT_NE(UpdateAvailableText(latest).find("Version 8.4.0.1 is available"), std::string::npos);
  // A failed read keeps the date, so the check comes again.
  server.Script(ScriptedReply::Status(500));
  EXPECT_FALSE(DailyUpdateCheck(cfg, 20261229, latest));
  EXPECT_EQ(cfg.m_DateOfLastUpdateCheck, 20261228);
  // Without the version file's address there is no check.
  cfg.m_UpdateVersionFileUrl.clear();
  const size_t n = server.RequestCount();
  EXPECT_FALSE(DailyUpdateCheck(cfg, 20261230, latest));
  EXPECT_EQ(server.RequestCount(), n);
}

TEST(UpdateCheck, DownloadsDialogChecksAndGivesTheOptionBack) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  InstallAppResources();
  LoopbackHttpServer server;
  ASSERT_TRUE(server.Ok());
  server.SetDefault(ScriptedReply::Body("Quillora 8.4.0.1\r"));
  UpdateEndpoints ep = Endpoints(server);
  ep.strDownloadPage = "https://downloads.example.test/quillora";
  std::vector<std::string> opened;
  SetDesktopOpenHook([&](const std::string& t) {
    opened.push_back(t);
    return true;
  });
  SetMessageBoxHook([](const MessageBoxRequest&) { return IDOK; });
  int autoCheck = 1;
  QTimer::singleShot(0, [] {
    auto* d = dynamic_cast<CAutoUpdateDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetControlText(1632), "8.3.0.3765");
    EXPECT_FALSE(d->GetDlgItem(1638)->isEnabled());  // no support page set
    QTest::mouseClick(qobject_cast<QPushButton*>(d->GetDlgItem(1631)), Qt::LeftButton);
    EXPECT_EQ(d->GetControlText(1633), "8.4.0.1");
    QTest::mouseClick(qobject_cast<QPushButton*>(d->GetDlgItem(1635)), Qt::LeftButton);
    qobject_cast<QCheckBox*>(d->GetDlgItem(1640))->setChecked(false);
    SaveWidgetScreenshot(d, std::string(QUILLO_BINARY_DIR) + "/update-dialog.png");
    QTest::mouseClick(qobject_cast<QPushButton*>(d->GetDlgItem(IDCANCEL)), Qt::LeftButton);
  });
  CAutoUpdateDlg::Run(ep, autoCheck, nullptr);
  SetDesktopOpenHook({});
  SetMessageBoxHook({});
  EXPECT_EQ(autoCheck, 0);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://downloads.example.test/quillora");
}

}  // namespace
