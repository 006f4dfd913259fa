// The caption-sync client's windows on real widgets (offscreen): the job list and the buttons as the client
// sets them, the close box, the account window writing the settings, and the job window's values.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "app/AppResources.h"
#include "document/CConfiguration.h"
#include "live/ui/CAutoMatchConfig.h"
#include "live/ui/CAutoMatchDlg.h"
#include "live/ui/CNewAutoMatchJobDlg.h"

namespace {

class AutoMatchWindows : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // One application for the whole test program: the live windows' tests keep theirs for all tests.
    if (!QApplication::instance()) m_pApp = std::make_unique<QApplication>(m_argc, m_argv);
    InstallAppResources();
  }
  void TearDown() override { m_pApp.reset(); }

private:
  int m_argc = 1;
  char m_arg0[8] = "test";
  char* m_argv[2] = {m_arg0, nullptr};
  std::unique_ptr<QApplication> m_pApp;
};

// Runs `act` on the active modal window once it is shown.
void OnModal(std::function<void(QWidget*)> act) {
  QTimer::singleShot(20, [act] {
    if (QWidget* w = QApplication::activeModalWidget()) act(w);
  });
}

TEST_F(AutoMatchWindows, JobListAndButtons) {
  AutoMatchJobList jobs;
  for (int state : {AM_OK_TO_UPLOAD, AM_RESULT_READY}) {
    jobs.push_back(std::make_unique<AutoMatchJob>());
    jobs.back()->strJobId = "240101_00000" + std::to_string(state);
    jobs.back()->strTextFile = "/x/t" + std::to_string(state) + ".txt";
    jobs.back()->strAudioFile = "/x/a.wav";
    jobs.back()->nState = state;
  }
  AutoMatchKeys keys;
  CConfiguration cfg;
  CAutoMatchDlg dlg(jobs, keys, cfg);
  dlg.show();
  QApplication::processEvents();
  auto* list = qobject_cast<QListWidget*>(dlg.GetDlgItem(1464));
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(2, list->count());
  EXPECT_EQ("240101_000003\tt3.txt\ta.wav\tOK to Upload", list->item(0)->text().toStdString());
  EXPECT_EQ(0, list->currentRow());
  EXPECT_TRUE(dlg.GetDlgItem(1466)->isEnabled());   // Upload
  EXPECT_FALSE(dlg.GetDlgItem(1467)->isEnabled());  // Download
  list->setCurrentRow(1);
  EXPECT_FALSE(dlg.GetDlgItem(1466)->isEnabled());
  EXPECT_TRUE(dlg.GetDlgItem(1467)->isEnabled());
  EXPECT_EQ("", dlg.GetControlText(1480));  // the status line starts empty
  // The account was settled when the window opened.
  EXPECT_EQ(6u, cfg.m_SubAccountName.size());
  EXPECT_EQ(cfg.m_SubAccountName, cfg.m_AuthorizationKeyName);
  // The close box ends the window while no connection is open.
  dlg.close();
  EXPECT_FALSE(dlg.isVisible());
}

TEST_F(AutoMatchWindows, AccountWindowWritesTheSettings) {
  CConfiguration cfg;
  cfg.m_SubAccountName = "old";
  OnModal([](QWidget* w) {
    auto* dlg = dynamic_cast<CAutoMatchConfig*>(w);
    ASSERT_NE(nullptr, dlg);
    EXPECT_EQ("old", dlg->GetControlText(1492));
    dlg->SetControlText(1492, "new");
    dlg->SetControlText(1493, "code");
    qobject_cast<QPushButton*>(dlg->GetDlgItem(1))->click();
  });
  EXPECT_TRUE(CAutoMatchConfig::OnConfigure(cfg, nullptr));
  EXPECT_EQ("new", cfg.m_SubAccountName);
  EXPECT_EQ("code", cfg.m_AuthorizationKeyName);
  OnModal([](QWidget* w) { qobject_cast<QPushButton*>(dynamic_cast<CDialog*>(w)->GetDlgItem(2))->click(); });
  EXPECT_FALSE(CAutoMatchConfig::OnConfigure(cfg, nullptr));
  EXPECT_EQ("new", cfg.m_SubAccountName);
}

TEST_F(AutoMatchWindows, JobWindowShowsAndReturnsItsValues) {
  CNewAutoMatchJobDlg dlg;
  dlg.m_strTitle = "Edit Existing Auto Match Job";
  dlg.m_strJobId = "240101_000001";
  dlg.m_strTextFile = "/x/t.txt";
  dlg.m_nDisplayMode = 2;
  dlg.m_nPosition = 1;
  OnModal([](QWidget* w) {
    auto* d = dynamic_cast<CNewAutoMatchJobDlg*>(w);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("Edit Existing Auto Match Job", d->windowTitle().toStdString());
    EXPECT_EQ("240101_000001", d->GetControlText(1475));
    EXPECT_EQ("Roll-Up, 3 Lines", d->GetControlText(1477));
    EXPECT_EQ("Top", d->GetControlText(1476));
    qobject_cast<QComboBox*>(d->GetDlgItem(1477))->setCurrentIndex(1);
    d->SetControlText(1473, "/x/a.mp3");
    qobject_cast<QPushButton*>(d->GetDlgItem(1))->click();
  });
  ASSERT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ(1, dlg.m_nDisplayMode);
  EXPECT_EQ(1, dlg.m_nPosition);
  EXPECT_EQ("/x/a.mp3", dlg.m_strAudioFile);
  EXPECT_EQ("/x/t.txt", dlg.m_strTextFile);
}

}  // namespace
