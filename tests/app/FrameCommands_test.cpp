// The main frame's own commands on the running shell (offscreen): blank frames through their dialog, the
// AutoSync error checking switches and the AutoSync family's update rules, the transcription mode, the
// local documents, the communication monitor and its log, and the frozen size during an export.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/CCapFormView.h"
#include "app/CMainFrame.h"
#include "app/CMainFrameMessages.h"
#include "app/CQuilloApp.h"
#include "app/CCapExportSettingsDlg.h"
#include "app/CCheckRowsDlg.h"
#include "app/CPageSetupDlg.h"
#include "app/CShellDialogs.h"
#include "app/CTriggerDialogs.h"
#include "app/ShellOpen.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CVChipTriggerList.h"
#include "document/CWebTVTriggerList.h"
#include "document/CWinkTriggerList.h"
#include "grid/CFormGrid.h"
#include "grid/CFormGridCore.h"
#include "ui/core/Resources.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"
#include "ui/qt/Screenshot.h"
#include "LiveShellSupport.h"
#include "ui/core/CommandIds.h"

namespace fs = std::filesystem;

namespace {

// Every message box answered OK.
struct Shell : liveshell::FreshUser, liveshell::Boxes, liveshell::RunningShell {
  explicit Shell(const std::string& name) : liveshell::FreshUser(name, "test-frame-commands") {}
  // The menu item's state after its update rule ran.
  QAction* Updated(int id) {
    QAction* a = Frame().FindMenuAction(id);
    if (a) Frame().UpdateMenu(qobject_cast<QMenu*>(a->parent()));
    return a;
  }
};

TEST(FrameCommands, BlankFramesDialogStoresOnOkOnly) {
  Shell s("blank");
  ASSERT_TRUE(s.ok);
  CCaptionControl& cc = *s.app.m_pCaptionControl;
  cc.GetBlock().EnaBlankFrames = 0;
  cc.GetBlock().BlankFrames = 2;
  for (int closeWith : {IDCANCEL, IDOK}) {
    QTimer::singleShot(0, [closeWith, &s] {
      auto* d = dynamic_cast<CBlankFramesDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->GetControlText(1012), "2");
      d->SetCheck(1019, 1);
      d->SetControlText(1012, "5");
      if (closeWith == IDOK) SaveWidgetScreenshot(d, std::string(QUILLO_BINARY_DIR) + "/blank-frames-dialog.png");
      QTest::mouseClick(qobject_cast<QPushButton*>(d->GetDlgItem(closeWith)), Qt::LeftButton);
    });
    EXPECT_TRUE(s.Frame().ExecuteCommand(ID_SET_BLANK_FRAMES));
    EXPECT_EQ(cc.GetBlock().EnaBlankFrames, closeWith == IDOK ? 1 : 0);
    EXPECT_EQ(cc.GetBlock().BlankFrames, closeWith == IDOK ? 5 : 2);
  }
  // A text that is no number keeps the dialog open.
  QTimer::singleShot(0, [] {
    auto* d = dynamic_cast<CBlankFramesDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->SetControlText(1012, "many");
    QTest::mouseClick(qobject_cast<QPushButton*>(d->GetDlgItem(IDOK)), Qt::LeftButton);
    EXPECT_TRUE(d->isVisible());
    QTest::mouseClick(qobject_cast<QPushButton*>(d->GetDlgItem(IDCANCEL)), Qt::LeftButton);
  });
  s.Frame().ExecuteCommand(ID_SET_BLANK_FRAMES);
  EXPECT_EQ(cc.GetBlock().BlankFrames, 5);
}

TEST(FrameCommands, AutoSyncFamilyRulesAndErrorChecking) {
  Shell s("autosync");
  ASSERT_TRUE(s.ok);
  CConfiguration& cfg = *s.app.m_pConfiguration;
  CQuilloDoc& doc = *s.app.GetDocument();
  ASSERT_TRUE(s.app.m_pCaptionControl->IsCaptionDevice());
  cfg.m_CapAutoSyncErrorCheck = 1;
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_CAPTION_AUTOSYNC_ERROR_CHECKING));
  EXPECT_EQ(cfg.m_CapAutoSyncErrorCheck, 0);
  QAction* check = s.Updated(ID_CAPTION_AUTOSYNC_ERROR_CHECKING);
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->isEnabled());
  EXPECT_FALSE(check->isChecked());
  // A caption device: the caption AutoSync and AutoPreviewSync are offered; the subtitle ones are not.
  EXPECT_TRUE(s.Updated(ID_CAPTION_AUTOSYNC)->isEnabled());
  EXPECT_TRUE(s.Updated(ID_CAPTION_AUTOPREVIEW)->isEnabled());
  EXPECT_FALSE(s.Updated(ID_SUBTITLE_AUTOSYNC_ERROR_CHECKING)->isEnabled());
  // The display-only AutoSync runs: AutoSync is not offered, AutoPreviewSync is checked.
  doc.m_bAutoSyncRunning = doc.m_bAutoSyncDisplayOnly = true;
  EXPECT_FALSE(s.Updated(ID_CAPTION_AUTOSYNC)->isEnabled());
  EXPECT_TRUE(s.Updated(ID_CAPTION_AUTOPREVIEW)->isChecked());
  EXPECT_FALSE(s.Updated(ID_CAPTION_AUTOSYNC_ERROR_CHECKING)->isEnabled());
  doc.m_bAutoSyncRunning = doc.m_bAutoSyncDisplayOnly = false;
  // The transcription mode 2 stops the AutoSync commands, not the error checking.
  cfg.m_TranscriptionMode2 = 1;
  EXPECT_FALSE(s.Updated(ID_CAPTION_AUTOSYNC)->isEnabled());
  EXPECT_TRUE(s.Updated(ID_CAPTION_AUTOSYNC_ERROR_CHECKING)->isEnabled());
  // The old transcription mode is switched only while the mode 2 is off.
  const int before = cfg.m_TranscriptionMode;
  s.Frame().ExecuteCommand(ID_OLD_TRANSCRIPTION_MODE);
  EXPECT_EQ(cfg.m_TranscriptionMode, before);
  cfg.m_TranscriptionMode2 = 0;
  s.Frame().ExecuteCommand(ID_OLD_TRANSCRIPTION_MODE);
  EXPECT_NE(cfg.m_TranscriptionMode, before);
}

// The Help menu's local documents open from the program folder; a document that is missing, a launcher that
// fails and a support page without an address are each named in a message, and nothing is launched for them.
TEST(FrameCommands, LocalDocumentsOpenFromTheProgramFolder) {
  Shell s("docs");
  ASSERT_TRUE(s.ok);
  std::vector<std::string> opened, shown;
  bool bLaunches = true;
  SetDesktopOpenHook([&](const std::string& t) {
    opened.push_back(t);
    return bLaunches;
  });
  SetMessageBoxHook([&](const MessageBoxRequest& r) {
    shown.push_back(r.strText);
    return IDOK;
  });
  const fs::path folder = s.root / "install";
  fs::create_directories(folder);
  s.app.m_pConfiguration->m_ExePath = folder.string();
  const fs::path options = folder / "Quillora_CommandLine_Options.pdf";
  const fs::path quick = folder / "Pelloran and Quillora Quick Start Guide.pdf";
  // Missing: the message names the file looked for.
  s.Frame().ExecuteCommand(ID_COMMANDLINE_DOCUMENTATION_LOCAL);
  s.Frame().ExecuteCommand(ID_QUICK_START_GUIDE_LOCAL);
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find(options.string()), std::string::npos) << shown[0];
  EXPECT_NE(shown[1].find(quick.string()), std::string::npos) << shown[1];
  // Present: opened without a word.
  std::ofstream(options) << "%PDF-1.4\n";
  std::ofstream(quick) << "%PDF-1.4\n";
  shown.clear();
  s.Frame().ExecuteCommand(ID_COMMANDLINE_DOCUMENTATION_LOCAL);
  s.Frame().ExecuteCommand(ID_QUICK_START_GUIDE_LOCAL);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], options.string());
  EXPECT_EQ(opened[1], quick.string());
  EXPECT_TRUE(shown.empty());
  // A launcher that fails: the message names the file.
  bLaunches = false;
  s.Frame().ExecuteCommand(ID_QUICK_START_GUIDE_LOCAL);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(quick.string()), std::string::npos) << shown[0];
  // The support page: without an address the message names the setting; with one the address is opened, and
  // named when it cannot be.
  shown.clear();
  opened.clear();
  bLaunches = true;
  s.app.m_pConfiguration->m_UpdateSupportPageUrl.clear();
  s.Frame().ExecuteCommand(ID_ONLINE_TECHNICAL_SUPPORT);
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("UpdateSupportPageUrl"), std::string::npos) << shown[0];
  s.app.m_pConfiguration->m_UpdateSupportPageUrl = "https://support.example.com/quillora";
  s.Frame().ExecuteCommand(ID_ONLINE_TECHNICAL_SUPPORT);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://support.example.com/quillora");
  EXPECT_EQ(shown.size(), 1u);
  bLaunches = false;
  s.Frame().ExecuteCommand(ID_ONLINE_TECHNICAL_SUPPORT);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[1].find("https://support.example.com/quillora"), std::string::npos) << shown[1];
  SetDesktopOpenHook({});
  SetMessageBoxHook([](const MessageBoxRequest&) { return IDOK; });
  EXPECT_EQ(ProgramFolderDocument("", "a.pdf"), "a.pdf");
  EXPECT_EQ(ProgramFolderDocument("/x/", "a.pdf"), "/x/a.pdf");
}

TEST(FrameCommands, MonitorAndItsLog) {
  Shell s("monitor");
  ASSERT_TRUE(s.ok);
  CCaptionControl& cc = *s.app.m_pCaptionControl;
  s.Frame().ExecuteCommand(ID_COMM_MONITOR);
  EXPECT_TRUE(s.Frame().IsMonitorOn());
  EXPECT_EQ(cc.GetBlock().MonitorMsg, WM_COMM_REPORT);
  EXPECT_TRUE(s.Updated(ID_COMM_MONITOR)->isChecked());
  // A log file that cannot be created: the log stays closed and unchecked.
  s.Frame().m_chooseMonitorLogFile = [&] { return (s.root / "no-such-folder" / "log.txt").string(); };
  s.Frame().ExecuteCommand(ID_COMM_MONITOR_LOG_FILE);
  EXPECT_FALSE(s.Frame().IsMonitorLogOpen());
  EXPECT_FALSE(s.Updated(ID_COMM_MONITOR_LOG_FILE)->isChecked());
  const fs::path log = s.root / "monitor.txt";
  s.Frame().m_chooseMonitorLogFile = [&] { return log.string(); };
  s.Frame().ExecuteCommand(ID_COMM_MONITOR_LOG_FILE);
  ASSERT_TRUE(s.Frame().IsMonitorLogOpen());
  EXPECT_TRUE(s.Updated(ID_COMM_MONITOR_LOG_FILE)->isChecked());
  // Two monitored bytes, as the output thread posts them.
  auto* sink = static_cast<ICapDevMonitor*>(cc.GetBlock().MonitorWnd);
  ASSERT_NE(sink, nullptr);
  sink->Post(WM_COMM_REPORT, kCommMonitorByte, 0x41);
  sink->Post(WM_COMM_REPORT, kCommMonitorByte, 0x94);
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  s.Frame().ExecuteCommand(ID_COMM_MONITOR_LOG_FILE);  // closed: the lines are in the file
  EXPECT_FALSE(s.Frame().IsMonitorLogOpen());
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), CMainFrameMessages::MonitorLogLine(0x41) + CMainFrameMessages::MonitorLogLine(0x94));
  s.Frame().ExecuteCommand(ID_COMM_MONITOR);
  EXPECT_FALSE(s.Frame().IsMonitorOn());
}

TEST(FrameCommands, TheSizeIsFrozenWhileAnExportRuns) {
  Shell s("size");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  doc.m_bExportRunning = true;
  s.Frame().IdleUpdate();
  EXPECT_TRUE(s.Frame().IsSizeLocked());
  EXPECT_EQ(s.Frame().minimumSize(), s.Frame().size());
  EXPECT_EQ(s.Frame().maximumSize(), s.Frame().size());
  doc.m_bExportRunning = false;
  s.Frame().IdleUpdate();
  EXPECT_FALSE(s.Frame().IsSizeLocked());
  EXPECT_EQ(s.Frame().minimumSize(), QSize(0, 0));
}

TEST(FrameCommands, DownloadsSaysWhenTheUpdateCheckIsNotSetUp) {
  Shell s("downloads");
  ASSERT_TRUE(s.ok);
  std::vector<std::string> boxes;
  SetMessageBoxHook([&](const MessageBoxRequest& r) {
    boxes.push_back(r.strText);
    return IDOK;
  });
  s.app.m_pConfiguration->m_UpdateVersionFileUrl.clear();
  EXPECT_TRUE(s.Frame().ExecuteCommand(ID_DOWNLOADS));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("not set up"), std::string::npos);
  // The daily check does nothing either.
  s.Frame().RunDailyUpdateCheck(20991231);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_NE(s.app.m_pConfiguration->m_DateOfLastUpdateCheck, 20991231);
}

TEST(FrameCommands, TriggerCommandsReachTheGrid) {
  Shell s("triggers");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  CFormGridCore& g = s.Frame().GetActiveView()->GetGrid()->Core();
  while (doc.GetRowCount() < 3) doc.AppendEmptyRow();
  doc.SetVChipRatingSystem(2, 1);
  doc.SetVChipTVRating(2, 4);
  g.MoveCurrentCell(2, COL_TEXT);
  g.ClearSelection();
  QAction* del = s.Updated(ID_DELETE_RATING);
  ASSERT_NE(del, nullptr);
  EXPECT_TRUE(del->isEnabled());
  EXPECT_TRUE(g.OnUpdateRating(ID_VCHIP_US_TV_TV_PG).bCheck);        // TV-PG
  EXPECT_TRUE(g.OnUpdateContentFlag(ID_VCHIP_FLAG_DIALOG).bEnable);  // [D] with TV-PG
  EXPECT_TRUE(s.Frame().ExecuteCommand(ID_VCHIP_US_TV_TV_14));       // TV-14
  EXPECT_EQ(g.GetStoreValue(2, VALUE_VCHIP_TV), "5");
  EXPECT_TRUE(s.Frame().ExecuteCommand(ID_DELETE_RATING));
  uint16_t id = 0;
  doc.GetVChipTrigger(2, id);
  EXPECT_EQ(id, 0);
  EXPECT_FALSE(s.Updated(ID_DELETE_RATING)->isEnabled());
  // Edit Web-TV Link through its dialog.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&poll] {
    CWebTVLinkDlg* d = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* x = dynamic_cast<CWebTVLinkDlg*>(w); x && x->isVisible()) d = x;
    if (!d) return;
    poll.stop();
    d->SetControlText(3303, "http://example.test/more");
    SaveWidgetScreenshot(d, std::string(QUILLO_BINARY_DIR) + "/webtv-link-dialog.png");
    QTest::mouseClick(qobject_cast<QPushButton*>(d->GetDlgItem(IDOK)), Qt::LeftButton);
  });
  poll.start();
  EXPECT_TRUE(s.Frame().ExecuteCommand(ID_WEBTV_LINK));
  uint16_t link = 0;
  doc.GetWebTVLink(2, link);
  EXPECT_EQ(doc.GetWebTVTriggerList()->GetLinkText(link), u"http://example.test/more");
}

// A check box or radio button clicked on its indicator.
void ClickIndicator(QWidget* w) {
  auto* b = qobject_cast<QAbstractButton*>(w);
  ASSERT_NE(b, nullptr);
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
}

// Answers the dialogs of one command as they open: each script runs on the first visible dialog of its
// type (in order), then the button is pressed.
class DialogScript {
public:
  struct Step {
    std::function<QWidget*()> find;
    std::function<void(QWidget*)> fn;
    std::function<void(QWidget*)> press;
  };
  template <typename T>
  DialogScript& On(std::function<void(T*)> fn, int nButton = IDOK) {
    m_steps.push_back({[] () -> QWidget* {
                         for (QWidget* w : QApplication::topLevelWidgets())
                           if (auto* x = dynamic_cast<T*>(w); x && x->isVisible()) return x;
                         return nullptr;
                       },
                       [fn](QWidget* w) { fn(dynamic_cast<T*>(w)); },
                       [nButton](QWidget* w) {
                         if (auto* d = dynamic_cast<CDialog*>(w); d && nButton)
                           QTest::mouseClick(qobject_cast<QPushButton*>(d->GetDlgItem(nButton)), Qt::LeftButton);
                       }});
    return *this;
  }
  void Start() {
    m_poll.setInterval(10);
    QObject::connect(&m_poll, &QTimer::timeout, [this] {
      if (m_nNext >= m_steps.size()) return m_poll.stop();
      QWidget* w = m_steps[m_nNext].find();
      if (!w) return;
      // Run outside this timer's call: a script that opens another dialog must not block the polling.
      const Step step = m_steps[m_nNext++];
      QTimer::singleShot(0, [step, w] {
        step.fn(w);
        step.press(w);
      });
    });
    m_poll.start();
  }
  size_t Done() const { return m_nNext; }

private:
  std::vector<Step> m_steps;
  size_t m_nNext = 0;
  QTimer m_poll;
};

TEST(FrameCommands, TriggerDialogsFromTheView) {
  Shell s("trigger-dialogs");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  CFormGridCore& g = s.Frame().GetActiveView()->GetGrid()->Core();
  while (doc.GetRowCount() < 3) doc.AppendEmptyRow();
  g.MoveCurrentCell(2, COL_TEXT);
  g.ClearSelection();
  const size_t nPool = doc.GetWinkTriggerList()->GetCount();
  // Edit Short Trigger: a new trigger for row 2 through the selector and the trigger editor.
  {
    DialogScript script;
    script.On<CWinkSelectDlg>([](CWinkSelectDlg* d) { QTest::mouseClick(qobject_cast<QPushButton*>(d->GetDlgItem(2114)), Qt::LeftButton); }, 0)
        .On<CWinkTriggerEditDlg>([](CWinkTriggerEditDlg* d) {
          d->SetControlText(2121, "Offer");
          d->SetControlText(2124, "[W:offer]");
          d->SetControlText(2126, "offer");
        })
        .On<CWinkSelectDlg>([](CWinkSelectDlg*) {});
    script.Start();
    EXPECT_TRUE(s.Frame().ExecuteCommand(ID_EDIT_WINK_SHORT_TRIGGER));
    EXPECT_EQ(script.Done(), 3u);
  }
  std::vector<uint16_t> ids;
  doc.GetWinkTriggers(2, ids);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(doc.GetWinkTriggerList()->FindById(ids[0])->m_strName, u"Offer");
  EXPECT_EQ(doc.GetWinkTriggerList()->GetCount(), nPool + 1);
  // Edit Rating: MPAA PG-13 for rows 2 and 3.
  g.SelectRows(2, 3);
  {
    DialogScript script;
    script.On<CVChipTriggerDlg>([](CVChipTriggerDlg* d) {
      ClickIndicator(d->GetDlgItem(2903));
      qobject_cast<QComboBox*>(d->GetDlgItem(2907))->setCurrentIndex(3);
    });
    script.Start();
    EXPECT_TRUE(s.Frame().ExecuteCommand(ID_EDIT_V_CHIP_RATING));
    EXPECT_EQ(script.Done(), 1u);
  }
  uint16_t r2 = 0, r3 = 0;
  doc.GetVChipTrigger(2, r2);
  doc.GetVChipTrigger(3, r3);
  ASSERT_NE(r2, 0);
  EXPECT_EQ(r3, r2);
  EXPECT_EQ(doc.GetVChipTriggerList()->FindById(r2)->m_nMpaaRating, 3);
  EXPECT_TRUE(g.OnUpdateRating(ID_VCHIP_MPAA_PG_13).bCheck);  // PG-13
  // Each edit is one undo step: the rating goes, the short trigger stays.
  ASSERT_TRUE(g.Undo());
  doc.GetVChipTrigger(3, r3);
  EXPECT_EQ(r3, 0);
  ids.clear();
  doc.GetWinkTriggers(2, ids);
  EXPECT_EQ(ids.size(), 1u);
  // The two defaults dialogs on the current program's pools.
  {
    DialogScript script;
    script.On<CWinkPropertiesDlg>([](CWinkPropertiesDlg* d) { d->SetControlText(2101, "25"); })
        .On<CVChipPropertiesDlg>([](CVChipPropertiesDlg* d) { d->SetControlText(2181, "QNET"); });
    script.Start();
    EXPECT_TRUE(s.Frame().ExecuteCommand(ID_WINK_TRIGGER_DEFAULTS));
    EXPECT_TRUE(s.Frame().ExecuteCommand(ID_V_CHIP_PROPERTIES));
    EXPECT_EQ(script.Done(), 2u);
  }
  EXPECT_EQ(doc.GetWinkTriggerList()->m_wDefaults[0], 25);
  EXPECT_EQ(doc.GetVChipTriggerList()->m_strNetworkName, u"QNET");
}

TEST(FrameCommands, FinalCheckPageSetupAndEmbedSettings) {
  Shell s("final-check");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  CConfiguration& cfg = *s.app.m_pConfiguration;
  while (doc.GetRowCount() < 3) doc.AppendEmptyRow();
  // Final Checking: the options (a new word) and then the rows to check.
  std::vector<std::string> boxes;
  SetMessageBoxHook([&boxes](const MessageBoxRequest& r) {
    boxes.push_back(r.strText);
    return IDOK;
  });
  {
    DialogScript script;
    script.On<CVerifyDatabaseDlg>([](CVerifyDatabaseDlg* d) {
          ClickIndicator(d->GetDlgItem(1166));
        })
        .On<CCheckRowsDlg>([](CCheckRowsDlg* d) {
          EXPECT_TRUE(d->Accept());
          d->accept();
        }, 0);
    script.Start();
    EXPECT_TRUE(s.Frame().ExecuteCommand(ID_CAPTION_FINAL_CHECKING));
    EXPECT_EQ(script.Done(), 2u);
    EXPECT_FALSE(boxes.empty());  // the check ran and said how it ended
  }
  EXPECT_EQ(cfg.m_VerifyDBOpts, 0x7A);
  // Cancel in the options checks nothing.
  {
    DialogScript script;
    script.On<CVerifyDatabaseDlg>([](CVerifyDatabaseDlg* d) {
      ClickIndicator(d->GetDlgItem(1166));
    }, IDCANCEL);
    script.Start();
    const size_t nBoxes = boxes.size();
    EXPECT_TRUE(s.Frame().ExecuteCommand(ID_CAPTION_FINAL_CHECKING));
    EXPECT_EQ(script.Done(), 1u);
    EXPECT_EQ(boxes.size(), nBoxes);
  }
  EXPECT_EQ(cfg.m_VerifyDBOpts, 0x7A);

  // Page Setup: the grid's print settings.
  QAction* page = s.Updated(ID_FILE_PAGE_SETUP);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isEnabled());
  const int nTop = TheGridPrintSettings().nTop;
  {
    DialogScript script;
    script.On<CPageSetupDlg>([](CPageSetupDlg* d) { d->SetControlText(1155, "1.25"); });
    script.Start();
    EXPECT_TRUE(s.Frame().ExecuteCommand(ID_FILE_PAGE_SETUP));
    EXPECT_EQ(script.Done(), 1u);
  }
  EXPECT_EQ(TheGridPrintSettings().nTop, 120);
  TheGridPrintSettings().nTop = nTop;

  // The caption embedding settings an export asks for go into the document.
  {
    DialogScript script;
    script.On<CCapExportSettingsDlg>([](CCapExportSettingsDlg* d) {
      qobject_cast<QComboBox*>(d->GetDlgItem(4440))->setCurrentIndex(1);
    });
    script.Start();
    EXPECT_TRUE(s.Frame().EditCaptionEmbedSettings());
  }
  CaptionEmbedSettings embed;
  doc.GetCaptionExportSettings(embed, true);
  EXPECT_EQ(embed.m_programs[0].m_wChannelMask, 2);
  {
    DialogScript script;
    script.On<CCapExportSettingsDlg>([](CCapExportSettingsDlg*) {}, IDCANCEL);
    script.Start();
    EXPECT_FALSE(s.Frame().EditCaptionEmbedSettings());
  }
}

}  // namespace
