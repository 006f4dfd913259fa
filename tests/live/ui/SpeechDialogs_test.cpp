// The speech-to-text windows on real widgets (offscreen): the cloud login, the job settings and the
// transcription edit mode settings, their checks and what they store.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/AppResources.h"
#include "document/CConfiguration.h"
#include "live/ui/CSpeechEngineCfgDlg.h"
#include "live/ui/CSpeechEnginePrjDlg.h"
#include "live/ui/CTranscriptionModeSettings.h"
#include "live/ui/CWaitChildDlg.h"
#include "platform/CChildProcess.h"
#include "ui/qt/Screenshot.h"
#include "ui/qt/MessageBox.h"

namespace {

// Gives each test an application and collects the text of message boxes in `messages`, answering
// them with OK, so that a test can check which refusals came and in what order.
class SpeechWindows : public ::testing::Test {
protected:
  void SetUp() override {
    // Qt picks its platform when the application is constructed, so this has to come first.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // One application for the whole test program: the live windows' tests keep theirs for all tests.
    if (!QApplication::instance()) m_pApp = std::make_unique<QApplication>(m_argc, m_argv);
    InstallAppResources();
    // The hook holds `this`; TearDown removes it before the fixture is destroyed.
    SetMessageBoxHook([this](const MessageBoxRequest& r) {
      messages.push_back(r.strText);
      return IDOK;
    });
  }
  void TearDown() override {
    SetMessageBoxHook(nullptr);
    m_pApp.reset();
  }
  std::vector<std::string> messages;

private:
  // QApplication keeps referring to argc and argv for as long as it lives. They are declared
  // before m_pApp so that they are destroyed after it.
  int m_argc = 1;
  char m_arg0[8] = "test";
  char* m_argv[2] = {m_arg0, nullptr};
  std::unique_ptr<QApplication> m_pApp;
};

// Runs the steps on the modal window in turn, one every 20 ms.
void OnModal(std::vector<std::function<void(CDialog&)>> steps) {
  // OnModal returns before the first step runs, so the steps and the index live on the heap and
  // the timer's callback keeps them alive.
  auto shared = std::make_shared<std::vector<std::function<void(CDialog&)>>>(std::move(steps));
  auto index = std::make_shared<size_t>(0);
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [shared, index, timer] {
    auto* dlg = dynamic_cast<CDialog*>(QApplication::activeModalWidget());
    // No dialog is open yet, or none is left: the step is kept for a later tick, not skipped.
    if (!dlg) return;
    // The index moves on before the step's body runs, so a step that enters an event loop of its
    // own is not started twice.
    if (*index < shared->size()) (*shared)[(*index)++](*dlg);
    // The timer has no parent and ends itself after the last step. It uses deleteLater because it
    // is still inside its own signal here.
    if (*index >= shared->size()) timer->deleteLater();
  });
  timer->start();
}

// click() does nothing on a disabled button, so the tests check isEnabled() separately where it
// matters.
void Press(CDialog& d, int id) { qobject_cast<QPushButton*>(d.GetDlgItem(id))->click(); }

TEST_F(SpeechWindows, LoginChecksAndStores) {
  CConfiguration cfg;
  cfg.m_SpeechToTextEngineUserName = "me@ex.com";
  // Each step ends with OK. A refused OK leaves the window open, so the next step finds the same
  // window with the values entered so far; only the third passes.
  OnModal({[](CDialog& d) {
             EXPECT_EQ("me@ex.com", d.GetControlText(2099));
             EXPECT_FALSE(d.GetDlgItem(2110)->isEnabled());
             d.SetControlText(2099, "");
             Press(d, IDOK);
           },
           [](CDialog& d) {
             d.SetControlText(2099, "you@ex.com");
             Press(d, IDOK);
           },
           [](CDialog& d) {
             d.SetControlText(2100, "pw");
             Press(d, IDOK);
           }});
  EXPECT_TRUE(CSpeechEngineCfgDlg::Run(cfg));
  // One message for each refused OK: in the first step the password was not filled in either, but
  // only the name is reported.
  EXPECT_EQ((std::vector<std::string>{"You must enter a User Name.", "You must enter a Password."}), messages);
  EXPECT_EQ("you@ex.com", cfg.m_SpeechToTextEngineUserName);
  EXPECT_EQ("pw", cfg.m_strCloudPassword);
}

TEST_F(SpeechWindows, LoginWhileConnectedOffersOnlyLogout) {
  CConfiguration cfg;
  // Two stored keys are what makes the window treat the user as connected: the fields and OK are
  // disabled and only 2110, the logout, can be pressed.
  cfg.m_SpeechToTextEngineAccessKey = "AK";
  cfg.m_SpeechToTextEngineSecretKey = "SK";
  OnModal({[](CDialog& d) {
    EXPECT_FALSE(d.GetDlgItem(2099)->isEnabled());
    EXPECT_FALSE(d.GetDlgItem(2100)->isEnabled());
    EXPECT_FALSE(d.GetDlgItem(IDOK)->isEnabled());
    EXPECT_TRUE(d.GetDlgItem(2110)->isEnabled());
    Press(d, 2110);
  }});
  // Logging out returns false, yet it does change the configuration: both keys are cleared.
  EXPECT_FALSE(CSpeechEngineCfgDlg::Run(cfg));
  EXPECT_TRUE(cfg.m_SpeechToTextEngineAccessKey.empty());
  EXPECT_TRUE(cfg.m_SpeechToTextEngineSecretKey.empty());
}

TEST_F(SpeechWindows, JobSettingsWithoutAMovie) {
  const std::string video = testing::TempDir() + "talk show.mp4";
  // The file must really exist, because OK checks for it on disk; the last part of this test shows
  // the refusal.
  std::ofstream(video) << "x";
  CConfiguration cfg;
  cfg.m_strSpeechJobVideoFile = video;
  cfg.m_SpeechToTextEngineUseVidedOptionsFileName = 1;
  const std::vector<std::string> names{"News (en) [p1]", "Doc (fr) [p2]"};
  OnModal({[](CDialog& d) {
             EXPECT_EQ(0, d.GetCheck(1976));
             EXPECT_FALSE(d.GetDlgItem(1976)->isEnabled());
             EXPECT_TRUE(d.GetDlgItem(2093)->isEnabled());
             // The job name is proposed from the video's path without its folder.
             EXPECT_EQ("talk show.mp4", d.GetControlText(2095));
             // 101 and then 0 are refused as characters per line, 40 is accepted.
             d.SetControlText(2107, "101");
             Press(d, IDOK);
           },
           [](CDialog& d) {
             d.SetControlText(2107, "0");
             Press(d, IDOK);
           },
           [](CDialog& d) {
             d.SetControlText(2107, "40");
             // The line length is now valid, so this OK gets as far as the time gap: 5001 ms is
             // refused, 900 is accepted in the next step.
             d.SetControlText(2105, "5001");
             Press(d, IDOK);
           },
           [](CDialog& d) {
             d.SetControlText(2105, "900");
             d.SetControlText(2095, "a \"b\"");
             Press(d, IDOK);
           },
           [](CDialog& d) {
             d.SetControlText(2095, "job");
             d.SetControlText(2114, "3");
             d.SetControlText(2106, "Doc (fr) [p2]");
             Press(d, IDOK);
           }});
  // The result is the position of the chosen name counted from 0: "Doc (fr) [p2]" is names[1].
  EXPECT_EQ(1, CSpeechEnginePrjDlg::Run(&names, cfg, ""));
  // Five presses of OK give four refusals: 101, 0, 5001 and the quotation marks.
  ASSERT_EQ(4u, messages.size());
  EXPECT_EQ("Job Name cannot contain quotation marks.", messages[3]);
  EXPECT_EQ(40, cfg.m_SpeechToTextEngineMaxCharsPerLine);
  EXPECT_EQ(900, cfg.m_SpeechToTextEngineTimeGapMilliSeconds);
  EXPECT_EQ(3, cfg.m_SpeechToTextEngineDialogTrack);
  EXPECT_EQ("job", cfg.m_strSpeechJobName);
  EXPECT_EQ(0, cfg.m_SpeechToTextEngineUseVidedOptionsFileName);
  // Without a list of names the call returns -1. No steps are queued for it, so a window opened
  // here would wait for good.
  EXPECT_EQ(-1, CSpeechEnginePrjDlg::Run(nullptr, cfg, ""));
  // A missing file is named; Cancel gives -2 and stores nothing.
  cfg.m_strSpeechJobVideoFile = "/no/such/file.mp4";
  // The refused OK leaves the window open, so the second step is needed to end it with Cancel.
  OnModal({[](CDialog& d) { Press(d, IDOK); }, [](CDialog& d) { Press(d, IDCANCEL); }});
  EXPECT_EQ(-2, CSpeechEnginePrjDlg::Run(&names, cfg, ""));
  EXPECT_EQ("Video file not found on disk\n\n/no/such/file.mp4", messages.back());
  std::filesystem::remove(video);
}

TEST_F(SpeechWindows, TranscriptionSettingsRanges) {
  CConfiguration cfg;
  OnModal({[](CDialog& d) {
             EXPECT_EQ("250", d.GetControlText(2104));
             d.SetControlText(2104, "5001");
             Press(d, IDOK);
           },
           [](CDialog& d) {
             // 0 and 5000 are the ends of the allowed range and both pass, while 5001 was refused.
             // That is why only one message is expected below.
             d.SetControlText(2104, "0");
             d.SetControlText(2105, "5000");
             d.SetCheck(1976, 1);
             Press(d, IDOK);
           }});
  EXPECT_TRUE(CTranscriptionModeSettings::Run(cfg));
  EXPECT_EQ(1u, messages.size());
  EXPECT_EQ(0, cfg.m_TranscriptionMode2VideoLoopStartOffset);
  EXPECT_EQ(5000, cfg.m_TranscriptionMode2VideoLoopEndOffset);
  EXPECT_EQ(1, cfg.m_TranscriptionMode2VideoLoopAutoPlayPause);
}

}  // namespace

namespace {

// The wait window of the aligner: it stays while the child runs, paints, ignores Escape, and closes
// itself once the child has ended.
TEST_F(SpeechWindows, WaitWindowStaysUntilTheChildEnds) {
  // One second leaves ample time for both steps, which come about 20 and 40 ms after the window
  // opens.
  CRunningChild child = CChildProcess::Spawn({CChildProcess::FindProgram("sh"), "-c", "sleep 1"},
                                             CChildProcess::EnvironmentWith({}));
  ASSERT_TRUE(child.IsStarted());
  // Both flags start false and are checked after the wait, so the test also fails if the window
  // never appears and the steps never run.
  bool shownWhileRunning = false, stillOpenAfterEscape = false;
  OnModal({[&](CDialog& d) {
             shownWhileRunning = d.isVisible() && !child.HasEnded();
             EXPECT_EQ(d.GetControlText(2125), "Waiting for process completion...");
             const std::string dir = std::string(QUILLO_BINARY_DIR) + "/test-output/live";
             std::filesystem::create_directories(dir);
             EXPECT_TRUE(SaveWidgetScreenshot(&d, dir + "/aligner-wait-window.png"));
           },
           [&](CDialog& d) {
             // QDialog answers the Escape key by calling reject(), so the direct call takes the
             // same path as the key.
             static_cast<QDialog&>(d).reject();  // Escape
             stillOpenAfterEscape = QApplication::activeModalWidget() == &d;
           }});
  const auto start = std::chrono::steady_clock::now();
  CWaitChildDlg wait;
  wait.WaitFor(child);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(shownWhileRunning);
  EXPECT_TRUE(stillOpenAfterEscape);
  EXPECT_TRUE(child.HasEnded());
  EXPECT_EQ(child.ExitCode(), 0);
  // The limits are wide on purpose: the child starts a little before the clock does, so the wait
  // can be shorter than its full second, and a busy machine can make it longer.
  EXPECT_GE(waited, std::chrono::milliseconds(800));
  EXPECT_LT(waited, std::chrono::milliseconds(2500));
  // A child that has already ended shows no window.
  const auto again = std::chrono::steady_clock::now();
  // The same window object is used again, now with an ended child, and has to return at once.
  wait.WaitFor(child);
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(100));
}

}  // namespace
