// The shell's small option dialogs: the stored words and their controls as tables, and each dialog run
// through QTest (OK stores, Cancel changes nothing, the enabling rules), with a screenshot of each.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/AppResources.h"
#include "app/CShellDialogs.h"
#include "document/CConfiguration.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"
#include "ui/qt/Screenshot.h"

namespace {

// The mapping functions are plain conversions, so these tests need no QtEnv and no dialog.
TEST(ShellDialogMappings, BreakWordsTable) {
  // Auto split: word -> radio; radio -> word.
  const int split[][2] = {{0x14, 2}, {0x02, 0}, {0x03, 1}, {0x07, 1}, {0x06, 0}, {0x00, 2}, {0x04, 2}};
  // In each row the low two bits of the word settle the radio: 2 gives radio 0, 3 gives radio 1
  // and 0 gives radio 2. So 0x14 and 0x04 both land on radio 2, and 0x07 on radio 1.
  for (const auto& c : split) EXPECT_EQ(AutoSplitBreakWordToRadio(c[0]), c[1]) << c[0];
  // The way back is not an exact inverse: 0x14 loads as radio 2, which is saved as 4, so the
  // higher bits of the word are not kept.
  EXPECT_EQ(AutoSplitRadioToBreakWord(0), 2);
  EXPECT_EQ(AutoSplitRadioToBreakWord(1), 3);
  EXPECT_EQ(AutoSplitRadioToBreakWord(2), 4);
  // Reformat: word -> radio and square-up; back.
  struct {
    int word, radio;
    // Square-up adds 8 to the word: 11 is 8 + 3, which is radio 2 with square-up, and 8 alone is
    // radio 0 with it. Without square-up, radio 0 is word 0 and radio r is word r + 1.
    bool square;
  } reformat[] = {{0, 0, false}, {2, 1, false}, {3, 2, false}, {4, 3, false}, {11, 2, true}, {12, 3, true}, {8, 0, true}};
  for (const auto& c : reformat) {
    bool sq = false;
    EXPECT_EQ(ReformatModeToRadio(c.word, sq), c.radio) << c.word;
    EXPECT_EQ(sq, c.square) << c.word;
    EXPECT_EQ(ReformatRadioToMode(c.radio, c.square), c.word) << c.word;
  }
}

TEST(ShellDialogMappings, JklTableAndVideoModes) {
  // One flag for each of the table's bits 0 to 22.
  int flags[23];
  // 0x7A002F has bits 0 to 3, 5, 17 and 19 to 22 set; bit 11 is added here to show that loading
  // drops it.
  JklTableToFlags(0x7A002F | (1 << 11), flags);
  EXPECT_EQ(flags[11], 0);  // the 0 speed is cleared on load
  for (int i : {0, 1, 2, 3, 5, 17, 19, 20, 21, 22}) EXPECT_EQ(flags[i], 1) << i;
  EXPECT_EQ(flags[4], 0);
  // Set by hand, so that the save direction is tested on its own: the result must lack 0x800.
  flags[11] = 1;
  EXPECT_EQ(JklFlagsToTable(flags), 0x7A002F);  // and on save
  // Modes 2 and 9 have no name of their own here and fall back to NTSC.
  const std::pair<int, const char*> modes[] = {{0, "NTSC"}, {1, "PAL"}, {2, "NTSC"}, {3, "HD720"},
                                               {4, "HD1080"}, {5, "UHD-1"}, {9, "NTSC"}};
  for (const auto& [m, name] : modes) EXPECT_STREQ(VideoModeName(m), name);
}

struct QtEnv {
  QtEnv() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QApplication::instance()) app = new QApplication(argc, argv);
    InstallAppResources();
    // Message boxes are answered with OK by the hook, so a test needs nobody to press a button.
    SetMessageBoxHook([](const MessageBoxRequest&) { return IDOK; });
  }
  // The hook is global, so it is taken out again before the next test.
  ~QtEnv() { SetMessageBoxHook({}); }
  int argc = 1;
  char arg0[8] = "test";
  char* argv[2] = {arg0, nullptr};
  QApplication* app = nullptr;
};

// Runs fn on the modal dialog once it shows, saves its picture, then presses the button.
void OnDialog(const std::string& shot, int nButton, std::function<void(CDialog*)> fn) {
  // Captures by value, because OnDialog returns before the timer fires. As the dialog call blocks,
  // OnDialog must be called before it.
  QTimer::singleShot(0, [=] {
    auto* d = dynamic_cast<CDialog*>(QApplication::activeModalWidget());
    if (!d) {
      ADD_FAILURE() << "no dialog for " << shot;
      return;
    }
    fn(d);
    // The picture comes after fn and shows the edits fn made; an empty name means no picture.
    if (!shot.empty()) SaveWidgetScreenshot(d, std::string(QUILLO_BINARY_DIR) + "/" + shot + ".png");
    QTest::mouseClick(qobject_cast<QPushButton*>(d->GetDlgItem(nButton)), Qt::LeftButton);
  });
}

// A control that does not exist counts as disabled.
bool Enabled(CDialog* d, int id) { return d->GetDlgItem(id) && d->GetDlgItem(id)->isEnabled(); }

TEST(ShellDialogs, AutoSaveAndAutoSplit) {
  QtEnv env;
  CConfiguration cfg;
  OnDialog("auto-save-dialog", IDOK, [](CDialog* d) {
    // A fresh configuration has auto save off, so its minutes field 1002 stays disabled until box
    // 1001 is checked.
    EXPECT_EQ(d->GetCheck(1001), 0);
    EXPECT_FALSE(Enabled(d, 1002));
    EXPECT_TRUE(Enabled(d, 1004));
    QTest::mouseClick(qobject_cast<QAbstractButton*>(d->GetDlgItem(1001)), Qt::LeftButton);
    EXPECT_TRUE(Enabled(d, 1002));
    d->SetControlText(1002, "25");
  });
  ASSERT_TRUE(CAutoSaveDlg::EditAutoSave(cfg, nullptr));
  EXPECT_EQ(cfg.m_AutoSave, 1);
  EXPECT_EQ(cfg.m_AutoSaveMin, 25);
  // Out of range keeps the dialog open; Cancel then changes nothing.
  OnDialog("", IDCANCEL, [](CDialog* d) {
    // The OK press inside the callback is refused because of the 1000, so the dialog is still
    // there for the Cancel that OnDialog presses afterwards.
    d->SetControlText(1004, "1000");
    QTest::mouseClick(qobject_cast<QPushButton*>(d->GetDlgItem(IDOK)), Qt::LeftButton);
    EXPECT_TRUE(d->isVisible());
  });
  EXPECT_FALSE(CAutoSaveDlg::EditAutoSave(cfg, nullptr));
  EXPECT_EQ(cfg.m_AutoBackupMin, 10);

  // The default break word 0x14 shows "Only when enough lines/cell are parsed." and stores 4.
  OnDialog("auto-split-dialog", IDOK, [](CDialog* d) {
    EXPECT_EQ(d->GetCheck(2149), 1);
    EXPECT_EQ(d->GetCheck(2155), 1);
    EXPECT_FALSE(Enabled(d, 2106));
    EXPECT_EQ(d->GetControlText(2106), "1");
    // Moves the roll-up choice from radio 2 to radio 1, which is stored as 3, while the other
    // break word keeps radio 2 and is stored as 4.
    d->SetCheck(2154, 1);
    d->SetCheck(2155, 0);
  });
  ASSERT_TRUE(CAutoSplitRowsDlg::EditAutoSplit(cfg, nullptr));
  EXPECT_EQ(cfg.m_AutoSplitRowsBreakOptions, 4);
  EXPECT_EQ(cfg.m_AutoSplitRowsRollupBreakOptions, 3);
  EXPECT_EQ(cfg.m_AutoSplitRowsRollupLinesPerCell, 1);
}

TEST(ShellDialogs, ReformatAlignmentAndVideoMode) {
  QtEnv env;
  // Mode 11 loads as radio 2 with square-up, and an untouched OK must put the same 11 together
  // again.
  int mode = 11, chars = 32, lines = 2;
  OnDialog("reformat-lines-dialog", IDOK, [](CDialog* d) {
    EXPECT_EQ(d->GetCheck(1125), 1);  // "All punctuation"
    EXPECT_EQ(d->GetCheck(1151), 1);
  });
  ASSERT_TRUE(CBreakLinesDlg::EditBreakSettings(mode, chars, lines, nullptr));
  EXPECT_EQ(mode, 11);

  // The alignment keeps its values for the run.
  CAlignTextBlock::Values() = {};
  // Values() is shared state that outlives a dialog, so it was reset just above to make this run
  // start from the defaults.
  OnDialog("align-text-dialog", IDOK, [](CDialog* d) {
    EXPECT_EQ(d->GetControlText(1428), "2");
    EXPECT_EQ(d->GetCheck(1387), 1);
    EXPECT_EQ(d->GetCheck(1384), 1);  // -2.0: the bottom
    d->SetControlText(1428, "3");
    d->SetCheck(1383, 1);
    d->SetCheck(1384, 0);
  });
  ASSERT_TRUE(CAlignTextBlock::EditAlignment(nullptr));
  EXPECT_EQ(CAlignTextBlock::Values().fVertPos, 0.0f);
  // Opened again without a reset: the 3 and the radio 1383 stored by the previous OK must show.
  OnDialog("", IDCANCEL, [](CDialog* d) {
    EXPECT_EQ(d->GetControlText(1428), "3");
    EXPECT_EQ(d->GetCheck(1383), 1);
  });
  EXPECT_FALSE(CAlignTextBlock::EditAlignment(nullptr));

  // The timecode choice goes in as 2, shown by radio 1703, and comes back as 3 once 1704 is
  // chosen.
  int tc = 2;
  OnDialog("change-video-mode-dialog", IDOK, [](CDialog* d) {
    EXPECT_EQ(d->GetControlText(1700), "from  NTSC  to  PAL.");
    EXPECT_EQ(d->GetCheck(1703), 1);
    d->SetCheck(1704, 1);
    d->SetCheck(1703, 0);
  });
  ASSERT_TRUE(CChangeVidModeDlg::ConfirmVideoMode(0, 1, tc, nullptr));
  EXPECT_EQ(tc, 3);
}

TEST(ShellDialogs, JklFoldersAndVerify) {
  QtEnv env;
  int flags[23];
  JklTableToFlags(0x7A002F, flags);
  OnDialog("jkl-speeds-dialog", IDOK, [](CDialog* d) {
    // The box ids run against the flags, id = 1998 - flag: 1976 is flag 22, 1980 is flag 18 and
    // 1987 is flag 11.
    EXPECT_EQ(d->GetCheck(1976), 1);  // +8: flag 22
    EXPECT_EQ(d->GetCheck(1980), 0);  // +1.5: flag 18
    EXPECT_FALSE(Enabled(d, 1987));   // the 0 speed
    d->SetCheck(1980, 1);
  });
  ASSERT_TRUE(CJklConfigDlg::EditJklSpeeds(flags, nullptr));
  EXPECT_EQ(flags[18], 1);
  EXPECT_EQ(flags[11], 0);

  CConfiguration cfg;
  const std::filesystem::path here = std::filesystem::current_path();
  std::vector<std::string> titles;
  // Stands in for the real folder window and records each title. It holds titles by reference, so
  // it is cleared after the dialog has run.
  CDefDirectoryDlg::FolderBrowser() = [&](const std::string& title, const std::string&) {
    titles.push_back(title);
    return std::string(QUILLO_BINARY_DIR);
  };
  OnDialog("default-folders-dialog", IDOK, [](CDialog* d) {
    QTest::mouseClick(qobject_cast<QPushButton*>(d->GetDlgItem(1018)), Qt::LeftButton);
    EXPECT_EQ(d->GetControlText(1014), QUILLO_BINARY_DIR);
  });
  ASSERT_TRUE(CDefDirectoryDlg::EditFolders(cfg, nullptr));
  CDefDirectoryDlg::FolderBrowser() = {};
  EXPECT_EQ(cfg.m_DefInputTempFolder, QUILLO_BINARY_DIR);
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0], "Choose Default TEMP Folder");
  EXPECT_EQ(std::filesystem::current_path(), here);  // only the File Open folder moves the current folder

  // Verify: the option word round trip and the enabling by device kind.
  CVerifyDatabaseDlg probe(true);
  // The options take ten bits, 0x3FF; the words tried are a mixed one, all bits, the top bit alone
  // and none.
  for (int word : {0x7B, 0x3FF, 0x200, 0}) {
    probe.FromOptions(word);
    EXPECT_EQ(probe.ToOptions(), word & 0x3FF);
  }
  OnDialog("verify-database-dialog", IDOK, [](CDialog* d) {
    EXPECT_TRUE(Enabled(d, 1173));
    EXPECT_FALSE(Enabled(d, 1035));
    EXPECT_TRUE(Enabled(d, 1168));   // 0x7B has 0x2
    EXPECT_FALSE(Enabled(d, 1180));  // and not 0x80
    EXPECT_FALSE(Enabled(d, 1976));
    // Box 1178 carries 0x80: checking it enables 1180 and 1976, and OK stores 0x7B | 0x80 = 0xFB.
    QTest::mouseClick(qobject_cast<QAbstractButton*>(d->GetDlgItem(1178)), Qt::LeftButton);
    EXPECT_TRUE(Enabled(d, 1180));
    EXPECT_TRUE(Enabled(d, 1976));
  });
  ASSERT_TRUE(CVerifyDatabaseDlg::EditVerifyOptions(cfg, true, nullptr));
  EXPECT_EQ(cfg.m_VerifyDBOpts, 0x7B | 0x80);
  // With the device kind passed as false, the enabling of 1173 and 1035 is the reverse of the run
  // above.
  OnDialog("", IDCANCEL, [](CDialog* d) {
    EXPECT_FALSE(Enabled(d, 1173));
    EXPECT_TRUE(Enabled(d, 1035));
  });
  EXPECT_FALSE(CVerifyDatabaseDlg::EditVerifyOptions(cfg, false, nullptr));
}

TEST(ShellDialogs, LiveConnectionsShareTheTimeOutAndLockWhileConnected) {
  QtEnv env;
  CConfiguration cfg;
  // Replaces the file chooser, so the press on 1897 fills field 1896 with this path at once.
  LogFileChooser() = [] { return std::string("/tmp/quillo-live-log.txt"); };
  OnDialog("youtube-config-dialog", IDOK, [](CDialog* d) {
    EXPECT_TRUE(d->GetControlText(1898).empty());
    d->SetControlText(1895, "7");
    QTest::mouseClick(qobject_cast<QPushButton*>(d->GetDlgItem(1897)), Qt::LeftButton);
    EXPECT_EQ(d->GetControlText(1896), "/tmp/quillo-live-log.txt");
  });
  ASSERT_TRUE(CYouTubeConfigDlg::EditYouTube(cfg, false, nullptr));
  LogFileChooser() = {};
  // The YouTube dialog writes its time-out to the Uvault field, so both connections share one
  // value.
  EXPECT_EQ(cfg.m_UvaultTimeOut, 7);
  OnDialog("uvault-config-dialog", IDOK, [](CDialog* d) {
    EXPECT_EQ(d->GetControlText(1850), "7");  // the YouTube dialog's time-out
    EXPECT_EQ(qobject_cast<QLineEdit*>(d->GetDlgItem(1848))->echoMode(), QLineEdit::Password);
    d->SetControlText(1848, "s3cret");
  });
  ASSERT_TRUE(CUvaultConfigDlg::EditUvault(cfg, false, nullptr));
  EXPECT_EQ(cfg.m_UvaultPassword, "s3cret");
  // Connected: the message, and only Cancel.
  OnDialog("uvault-config-connected", IDCANCEL, [](CDialog* d) {
    EXPECT_EQ(d->GetControlText(1851), "You must close the Uvault Connection to change the options.");
    // OK is locked as well, which leaves Cancel as the way to close the dialog.
    for (int id : {1847, 1848, 1849, 1850, IDOK, 1852, 1855}) EXPECT_FALSE(Enabled(d, id)) << id;
  });
  EXPECT_FALSE(CUvaultConfigDlg::EditUvault(cfg, true, nullptr));
  OnDialog("", IDCANCEL, [](CDialog* d) {
    EXPECT_EQ(d->GetControlText(1898), "You must close the YouTube Connection to change the options.");
    EXPECT_FALSE(Enabled(d, 1976));
  });
  EXPECT_FALSE(CYouTubeConfigDlg::EditYouTube(cfg, true, nullptr));
}

}  // namespace
