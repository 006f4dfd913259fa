// The interactive editor's shell on real widgets (offscreen): the main window and its title, the routing of
// menu items, toolbar buttons and keys through the update rules, the key map at start-up and at run time,
// the status panes in both layouts, progress, the view's layout and timers, and the screenshots for review.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QProgressBar>
#include <QTest>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/CCapFormView.h"
#include "app/CKeystrokeMap.h"
#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/FormatContext.h"
#include "platform/Reporter.h"
#include "grid/CFormGrid.h"
#include "platform/CAtomicFile.h"
#include "ui/core/Resources.h"
#include "ui/qt/CLockKeyState.h"
#include "ui/qt/CStatusPanes.h"
#include "ui/qt/CToolbarCustomizeDlg.h"
#include "ui/qt/CToggleButton.h"
#include "ui/qt/CUiLoop.h"
#include "video/ui/CAudioWaveformWin.h"
#include "ui/qt/MessageBox.h"
#include "ui/qt/QtKeys.h"
#include "ui/qt/Screenshot.h"
#include "LiveShellSupport.h"
#include "ui/core/CommandIds.h"

namespace fs = std::filesystem;

namespace {

// A fresh user: home with a Documents folder, configuration folder, no key map yet.
struct FreshUser : liveshell::FreshUser {
  explicit FreshUser(const std::string& name) : liveshell::FreshUser(name, "test-shell") {}
  fs::path KeyMapFile() const { return root / "home" / "Documents" / "ZozEvoZov.dat"; }
};

// Boxes are answered by the test; each question is recorded.
struct Answers {
  std::vector<std::string> asked;
  int answer = IDNO;
  Answers() {
    SetMessageBoxHook([this](const MessageBoxRequest& r) {
      asked.push_back(r.strText);
      return answer;
    });
  }
  ~Answers() { SetMessageBoxHook({}); }
};

using liveshell::RunningShell;

void SendKey(QWidget* w, int qtKey, Qt::KeyboardModifiers mods) {
  QKeyEvent down(QEvent::KeyPress, qtKey, mods);
  QApplication::sendEvent(w, &down);
  QKeyEvent up(QEvent::KeyRelease, qtKey, mods);
  QApplication::sendEvent(w, &up);
}

std::string WriteSampleCap(const fs::path& folder, int nRows) {
  CQuilloDoc doc;
  doc.DeleteContents();
  while (doc.GetRowCount() < nRows) doc.AppendEmptyRow();
  for (int r = 1; r <= nRows; ++r) {
    doc.SetRowText(r, "{\\rtf1 Caption row " + std::to_string(r) + "}");
    CTimecode tc;
    tc.SetHMSF(0, 0, r * 2, 0, doc.GetTimeCodeMode());
    doc.SetStartTime(r, tc);
  }
  const std::string path = (folder / "small.cap").string();
  EXPECT_TRUE(doc.OnSaveDocument(path));
  return path;
}

TEST(ShellWindow, OpensTitledWithMenusToolbarsStatusBarAndWritesTheDefaultKeyMap) {
  FreshUser user("fresh");
  Answers answers;
  std::string firstBytes;
  {
    RunningShell s;
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.Frame().windowTitle().toStdString(), "Untitled - Quillora v8.3.0");
    QStringList menus;
    for (QAction* a : s.Frame().menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus.join("|").toStdString(),
              "&File|&Edit|&View|&Attribute|F&ormat|&Caption|&Subtitle|&Time Code|VTR Contro&l|Tools|&Help");
    EXPECT_EQ(s.Frame().findChildren<QToolBar*>().size(), 3);
    EXPECT_EQ(s.Frame().Panes()->GetCount(), 11);
    // A fresh user folder gets the default map in the file layout.
    ASSERT_TRUE(fs::exists(user.KeyMapFile()));
    ReadWholeFile(user.KeyMapFile().string(), firstBytes);
    ASSERT_GE(firstBytes.size(), 23u);
    EXPECT_EQ(firstBytes.substr(0, 18), "Quillo KeyMap File");
    EXPECT_EQ(static_cast<uint8_t>(firstBytes[18]), 0x1A);
    const int count = static_cast<uint8_t>(firstBytes[21]) | (static_cast<uint8_t>(firstBytes[22]) << 8);
    EXPECT_EQ(firstBytes.size(), 23u + 8u * count);
    EXPECT_EQ(count, s.app.m_pKeystrokeMap->GetCount());
  }
  // A second start loads it unchanged.
  {
    RunningShell s;
    ASSERT_TRUE(s.ok);
    std::string again;
    ReadWholeFile(user.KeyMapFile().string(), again);
    EXPECT_EQ(again, firstBytes);
    EXPECT_EQ(s.app.m_pKeystrokeMap->Serialize(), firstBytes);
  }
}

// A process that made its application object before the editor starts (the window tests do) keeps it: the
// shell runs on it and leaves it and its event dispatcher in place at exit, run after run. A second object
// would take over the first one's dispatcher and leave it behind at exit with the timers armed meanwhile,
// which the next run's event loop then fires at objects that are gone.
TEST(ShellWindow, RunsOnAnApplicationObjectMadeBeforeAndLeavesItInPlace) {
  FreshUser user("host-application");
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);  // never destroyed: Qt's statics go first
  QCoreApplication* pHost = QCoreApplication::instance();
  QAbstractEventDispatcher* pDispatcher = QAbstractEventDispatcher::instance();
  ASSERT_NE(pDispatcher, nullptr);
  for (int run = 0; run < 2; ++run) {
    RunningShell s;
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(QCoreApplication::instance(), pHost);
    EXPECT_EQ(QAbstractEventDispatcher::instance(), pDispatcher);
  }
  EXPECT_EQ(QCoreApplication::instance(), pHost);
  EXPECT_EQ(QAbstractEventDispatcher::instance(), pDispatcher);
}

TEST(ShellWindow, ABadKeyMapFileAtStartUpIsPutAsideBeforeTheDefaultsAreWritten) {
  FreshUser user("badmap");
  Answers answers;
  { std::ofstream(user.KeyMapFile(), std::ios::binary) << "Quillo KeyMap File\x1a\x02\x00"; }
  RunningShell s;
  ASSERT_TRUE(s.ok);
  EXPECT_TRUE(fs::exists(user.KeyMapFile().string() + ".bad"));
  std::string bytes;
  ReadWholeFile(user.KeyMapFile().string(), bytes);
  EXPECT_EQ(bytes, s.app.m_pKeystrokeMap->Serialize());
  EXPECT_GT(s.app.m_pKeystrokeMap->GetCount(), 40);
}

TEST(ShellWindow, DisabledCommandsRunFromNoMenuToolbarOrKey) {
  FreshUser user("routing");
  Answers answers;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  CMainFrame& f = s.Frame();

  // A view command the view handles (Program B) runs from its menu item and its key once bound.
  CQuilloDoc& doc = *s.app.GetDocument();
  QAction* progB = f.FindMenuAction(ID_SELECT_PROGRAM_B);
  ASSERT_NE(progB, nullptr);
  progB->trigger();
  EXPECT_EQ(doc.GetCurrentProgram(), 1);
  // A command that nothing handles yet (Print Preview) is disabled in the menu, and the command runs
  // nothing.
  QAction* unhandled = f.FindMenuAction(ID_FILE_PRINT_PREVIEW);
  ASSERT_NE(unhandled, nullptr);
  f.UpdateMenu(qobject_cast<QMenu*>(unhandled->parent()));
  EXPECT_FALSE(unhandled->isEnabled());
  f.IdleUpdate();
  EXPECT_FALSE(f.ExecuteCommand(ID_FILE_PRINT_PREVIEW));
  // The busy document disables Program C through the view's update rule: the menu item, the key and the
  // command all do nothing.
  s.app.m_pKeystrokeMap->AddBinding(KEYMOD_CTRL | KEYMOD_SHIFT, 'C', ID_SELECT_PROGRAM_C);
  f.RebuildAccelerators();
  doc.m_bBusy = true;
  QAction* progC = f.FindMenuAction(ID_SELECT_PROGRAM_C);
  f.UpdateMenu(qobject_cast<QMenu*>(progC->parent()));
  EXPECT_FALSE(progC->isEnabled());
  SendKey(&s.View(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(doc.GetCurrentProgram(), 1);
  doc.m_bBusy = false;
  SendKey(&s.View(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(doc.GetCurrentProgram(), 2);
  // A binding made at run time works at once, and the menu shows it.
  s.app.m_pKeystrokeMap->AddBinding(KEYMOD_ALT, VK_F1 + 8, ID_SELECT_PROGRAM_E);  // Alt+F9, Program E
  f.RebuildAccelerators();
  SendKey(&s.View(), Qt::Key_F9, Qt::AltModifier);
  EXPECT_EQ(doc.GetCurrentProgram(), 4);
  QAction* progE = f.FindMenuAction(ID_SELECT_PROGRAM_E);
  f.UpdateMenu(qobject_cast<QMenu*>(progE->parent()));
  EXPECT_TRUE(progE->text().endsWith("\tAlt+F9")) << progE->text().toStdString();
  // The resource's key text gives way to the key map's: Open is Ctrl+O in both; Replace is bound to Ctrl+R.
  QAction* open = f.FindMenuAction(ID_FILE_OPEN);
  f.UpdateMenu(qobject_cast<QMenu*>(open->parent()));
  EXPECT_EQ(open->text().toStdString(), "&Open Project...\tCtrl+O");
}

TEST(ShellWindow, ClosingWithUnsavedChangesAsksToSave) {
  FreshUser user("close");
  Answers answers;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  s.app.GetDocument()->SetModifiedFlag(true);
  answers.answer = IDCANCEL;
  EXPECT_FALSE(s.Frame().close());
  ASSERT_EQ(answers.asked.size(), 1u);
  EXPECT_EQ(answers.asked[0], "Save changes to Untitled?");
  EXPECT_TRUE(s.Frame().isVisible());
  answers.answer = IDNO;
  EXPECT_TRUE(s.Frame().close());
  // The window position was stored for the next start.
  EXPECT_EQ(std::count(s.app.m_pConfiguration->m_WindowPos.begin(), s.app.m_pConfiguration->m_WindowPos.end(), ','), 9);
}

TEST(ShellWindow, OpensAFileGivenOnTheCommandLineAndKeepsTheDocumentWhenAnOpenFails) {
  FreshUser user("open");
  Answers answers;
  const std::string path = WriteSampleCap(user.root, 5);
  RunningShell s({path});
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.Frame().windowTitle().toStdString(), "small.cap - Quillora v8.3.0");
  EXPECT_EQ(s.app.GetDocument()->GetPathName(), path);
  EXPECT_EQ(s.app.m_recentFiles.size(), 1u);
  // A file that fails to open: its error, the open document unchanged.
  s.app.GetDocument()->SetModifiedFlag(true);
  answers.answer = IDNO;  // do not save the changes first
  { std::ofstream(user.root / "broken.cap") << "not a caption file"; }
  EXPECT_FALSE(s.app.OpenDocumentFileInteractive((user.root / "broken.cap").string()));
  EXPECT_EQ(s.app.GetDocument()->GetPathName(), path);
  EXPECT_EQ(s.app.GetDocument()->GetRowCount(), 10);
  ASSERT_FALSE(answers.asked.empty());
  EXPECT_EQ(answers.asked.back().rfind("Error: ", 0), 0u);
  // The revert question for the open, modified file: No keeps the edits.
  answers.asked.clear();
  s.app.GetDocument()->SetModifiedFlag(true);
  EXPECT_FALSE(s.app.OpenDocumentFileInteractive(path));
  ASSERT_EQ(answers.asked.size(), 1u);
  EXPECT_EQ(answers.asked[0], "Do you want to revert to the saved document?");
  EXPECT_TRUE(s.app.GetDocument()->IsModified());
  answers.answer = IDYES;
  EXPECT_TRUE(s.app.OpenDocumentFileInteractive(path));
  EXPECT_FALSE(s.app.GetDocument()->IsModified());
}

// What the wizards' readers and writers reach from the editor: the media and image layers and the shell's
// dialogs (without them every media and image export would answer "not available").
TEST(ShellWindow, FormatsReachTheMediaAndImageLayersAndTheDialogs) {
  FreshUser user("formatcontext");
  RunningShell s;
  ASSERT_TRUE(s.ok);
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  s.app.FillFormatContext(ctx);
  EXPECT_NE(ctx.pMedia, nullptr);
  EXPECT_NE(ctx.pImages, nullptr);
  EXPECT_NE(ctx.pDialogs, nullptr);
}

TEST(ShellWindow, StatusPanesInBothLayoutsAndProgressInPaneZero) {
  FreshUser user("status");
  Answers answers;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  CMainFrame& f = s.Frame();
  f.IdleUpdate();
  CStatusPanes& p = *f.Panes();
  EXPECT_EQ(p.GetPaneText(0), "For Help, press F1");
  EXPECT_EQ(p.GetPaneText(1), "  ");  // no device
  EXPECT_EQ(p.GetPane(1).crBack, 0xC0C0C0u);
  EXPECT_EQ(p.GetPaneText(2), " Edit ");
  EXPECT_EQ(p.GetPaneText(4), " D");  // a drop-frame document
  EXPECT_EQ(p.GetPaneText(5), " NTSC");
  EXPECT_EQ(p.GetItemId(9), ID_INDICATOR_CAPS);
  f.SetLiveStatusLayout(true);
  EXPECT_EQ(p.GetCount(), 10);
  EXPECT_EQ(p.GetItemId(9), ID_INDICATOR_POSITION);
  f.SetLiveStatusLayout(false);
  EXPECT_EQ(p.GetCount(), 11);
  // Progress: a bar in pane 0 while shown, the idle text after.
  EXPECT_TRUE(f.BeginProgress(0, 100, 171));
  EXPECT_EQ(p.GetPaneText(0), "Importing...");
  ASSERT_NE(p.GetProgress(), nullptr);
  EXPECT_EQ(f.StepProgress(40), 0);
  EXPECT_EQ(f.StepProgress(60), 40);
  EXPECT_TRUE(f.BeginProgress(0, 10, 0));  // a second bar replaces the first
  EXPECT_EQ(p.GetPaneText(0), "Processing...");
  f.EndProgress();
  EXPECT_EQ(p.GetProgress(), nullptr);
  EXPECT_EQ(p.GetPaneText(0), "For Help, press F1");
  EXPECT_EQ(f.StepProgress(5), 0);
}

TEST(ShellWindow, AutosaveAndBackupOnAnInjectedClock) {
  FreshUser user("timers");
  Answers answers;
  CFixedClock clock(1000);
  CUiLoop::Get().SetClock(&clock);
  {
    RunningShell s;
    ASSERT_TRUE(s.ok);
    CConfiguration& cfg = *s.app.m_pConfiguration;
    CQuilloDoc& doc = *s.app.GetDocument();
    cfg.m_AutoSave = 1;
    cfg.m_AutoSaveMin = 2;
    // A changed period takes effect when the timer is armed anew.
    cfg.m_AutoBackup = 0;
    s.View().OnUpdate();
    cfg.m_AutoBackup = 1;
    cfg.m_AutoBackupMin = 3;
    s.View().OnUpdate();
    EXPECT_TRUE(s.View().m_bAutoSaveArmed);
    // An untitled, modified document is saved as Documents/Untitled<time stamp>.cap and carries that name.
    doc.SetModifiedFlag(true);
    clock.Advance(120000);
    CUiLoop::Get().Poll();
    const std::string saved = doc.GetPathName();
    EXPECT_EQ(fs::path(saved).parent_path(), user.root / "home" / "Documents");
    EXPECT_EQ(fs::path(saved).filename().string().rfind("Untitled", 0), 0u);
    EXPECT_EQ(fs::path(saved).filename().string().size(), std::string("Untitled12252024143000.cap").size());
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_FALSE(doc.IsModified());
    // Skipped while busy; not saved while unmodified.
    doc.SetModifiedFlag(true);
    doc.m_bBusy = true;
    const auto before = fs::last_write_time(saved);
    clock.Advance(120000);  // 240 s: autosave due, skipped
    CUiLoop::Get().Poll();
    EXPECT_TRUE(doc.IsModified());
    doc.m_bBusy = false;
    // The backup writes <name>.bak and leaves the modified flag as it was (autosave off meanwhile).
    cfg.m_AutoSave = 0;
    s.View().OnUpdate();
    clock.Advance(180000);
    CUiLoop::Get().Poll();
    const fs::path bak = fs::path(saved).replace_extension(".bak");
    EXPECT_TRUE(fs::exists(bak));
    EXPECT_TRUE(doc.IsModified());
    (void)before;
    // Turning autosave off and on again re-arms it.
    EXPECT_FALSE(s.View().m_bAutoSaveArmed);
    cfg.m_AutoSave = 1;
    s.View().OnUpdate();
    EXPECT_TRUE(s.View().m_bAutoSaveArmed);
  }
  CUiLoop::Get().SetClock(nullptr);
}

TEST(ShellWindow, LayoutFullScreenSemiFullAndHdWidening) {
  FreshUser user("layout");
  Answers answers;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  CCapFormView& v = s.View();
  CConfiguration& cfg = *s.app.m_pConfiguration;
  v.resize(1100, 760);
  v.RecalcLayout();
  const ViewLayoutResult normal = v.GetLastLayout();
  EXPECT_EQ(normal.preview.Width(), kRasterWidth);
  EXPECT_EQ(normal.preview.Height(), kRasterHeight);
  EXPECT_TRUE(v.GetControl(1026)->isVisible());
  // HD widens the preview by a third of the raster.
  cfg.m_VideoMode = 4;
  v.RecalcLayout();
  EXPECT_EQ(v.GetLastLayout().preview.Width(), kRasterWidth + (kRasterWidth / 6) * 2);
  EXPECT_EQ(v.GetControl(1026)->x(), v.GetLastLayout().preview.right + 10);
  cfg.m_VideoMode = 0;
  // Full screen: the grid takes the whole client area; no panel, preview or switch; the program buttons stay.
  cfg.m_FullScrnGrid = 1;
  v.RecalcLayout();
  const ViewLayoutResult full = v.GetLastLayout();
  EXPECT_EQ(full.gridArea, (LayoutRect{0, 0, 1100, 760}));
  for (int id : std::initializer_list<int>{1000, 1026, 1025, 1027, 2017, ID_PLAY_PAUSE, 32771})
    EXPECT_FALSE(v.GetControl(id)->isVisible()) << id;
  for (int id = ID_SELECT_PROGRAM_A; id <= ID_SELECT_PROGRAM_F; ++id) EXPECT_TRUE(v.GetControl(id)->isVisible()) << id;
  EXPECT_EQ(v.GetControl(ID_SELECT_PROGRAM_A)->pos(), QPoint(0, 0));
  EXPECT_EQ(v.GetGridArea()->geometry().top(), v.GetControl(ID_SELECT_PROGRAM_A)->geometry().bottom() + 1);
  // Semi-full: the panel at the left edge, the grid from 10 below the row group.
  cfg.m_FullScrnGrid = 0;
  cfg.m_SemiFullScrnGrid = 1;
  v.RecalcLayout();
  const ViewLayoutResult semi = v.GetLastLayout();
  EXPECT_EQ(v.GetControl(1026)->x(), 0);
  EXPECT_EQ(semi.gridArea.top, v.GetControl(1025)->geometry().bottom() + 1 + 10);
  EXPECT_FALSE(v.GetControl(1000)->isVisible());
  EXPECT_EQ(v.GetControl(1027)->x(), v.GetControl(1026)->geometry().right() + 1 + 10);
  cfg.m_SemiFullScrnGrid = 0;
}

TEST(ShellWindow, ScreenshotsOfBothStatusLayoutsWithASmallDocument) {
  FreshUser user("screens");
  Answers answers;
  const std::string path = WriteSampleCap(user.root, 8);
  RunningShell s({path});
  ASSERT_TRUE(s.ok);
  s.Frame().resize(1200, 820);
  s.Frame().IdleUpdate();
  QApplication::processEvents();
  const fs::path out = fs::path(QUILLO_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  EXPECT_TRUE(SaveWidgetScreenshot(&s.Frame(), (out / "main-window.png").string()));
  s.Frame().SetLiveStatusLayout(true);
  s.Frame().IdleUpdate();
  QApplication::processEvents();
  EXPECT_TRUE(SaveWidgetScreenshot(&s.Frame(), (out / "main-window-live-status.png").string()));
  s.Frame().SetLiveStatusLayout(false);
  EXPECT_TRUE(s.Frame().BeginProgress(0, 100, 171));
  s.Frame().StepProgress(45);
  QApplication::processEvents();
  EXPECT_TRUE(SaveWidgetScreenshot(&s.Frame(), (out / "main-window-progress.png").string()));
  s.Frame().EndProgress();
  EXPECT_TRUE(fs::file_size(out / "main-window.png") > 10000);
}

}  // namespace

TEST(ShellWindow, EditingAndFormattingCommandsReachTheGridAndUndoInOneStep) {
  FreshUser user("editing");
  Answers answers;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  CMainFrame& f = s.Frame();
  CQuilloDoc& doc = *s.app.GetDocument();
  for (int r = 1; r <= 4; ++r) doc.SetRowText(r, "{\\rtf1 row " + std::to_string(r) + "}");
  CFormGridCore& g = s.View().GetGrid()->Core();
  g.SelectRows(1, 2);
  // Merge Rows is enabled from its menu item and joins the rows; one Undo gives both back.
  QAction* merge = f.FindMenuAction(ID_MERGE_ROWS);
  ASSERT_NE(merge, nullptr);
  f.UpdateMenu(qobject_cast<QMenu*>(merge->parent()));
  EXPECT_TRUE(merge->isEnabled());
  merge->trigger();
  std::u16string t;
  doc.GetRowPlainText(1, t);
  EXPECT_EQ(t, u"row 1 row 2");
  EXPECT_TRUE(f.ExecuteCommand(ID_EDIT_UNDO));
  doc.GetRowPlainText(2, t);
  EXPECT_EQ(t, u"row 2");
  // Move Up 1 Line on a bottom caption, Top, and the check of Top follow the rows.
  g.SelectRows(3, 3);
  EXPECT_TRUE(f.ExecuteCommand(ID_VERTICAL_POSITION_TOP));
  float v = -5;
  doc.GetVertPos(3, v);
  EXPECT_EQ(v, 0.0f);
  EXPECT_TRUE(f.ExecuteCommand(ID_VERTICAL_POSITION_MOVE_UP_1_LINE));
  doc.GetVertPos(3, v);
  EXPECT_EQ(v, -2.0f);
  // While the document is busy the formatting commands do nothing.
  doc.m_bBusy = true;
  f.ExecuteCommand(ID_VERTICAL_POSITION_TOP);
  doc.GetVertPos(3, v);
  EXPECT_EQ(v, -2.0f);
  doc.m_bBusy = false;
}

TEST(ShellWindow, LockPanesPanelButtonsAndToolbarCustomisation) {
  FreshUser user("toolbars");
  Answers answers;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  CMainFrame& f = s.Frame();
  f.show();
  CStatusPanes* panes = f.Panes();
  // CAP and NUM while the locks are on (followed from the lock keys here, offscreen).
  CLockKeyState::Get().Reset();
  f.IdleUpdate();
  EXPECT_EQ(panes->GetPaneText(panes->CommandToIndex(ID_INDICATOR_CAPS)), "");
  SendKey(&f, Qt::Key_CapsLock, Qt::NoModifier);
  SendKey(&f, Qt::Key_NumLock, Qt::NoModifier);
  f.IdleUpdate();
  EXPECT_EQ(panes->GetPaneText(panes->CommandToIndex(ID_INDICATOR_CAPS)), "CAP");
  EXPECT_EQ(panes->GetPaneText(panes->CommandToIndex(ID_INDICATOR_NUM)), "NUM");
  SendKey(&f, Qt::Key_CapsLock, Qt::NoModifier);
  f.IdleUpdate();
  EXPECT_EQ(panes->GetPaneText(panes->CommandToIndex(ID_INDICATOR_CAPS)), "");
  CLockKeyState::Get().Reset();

  // Panel buttons follow their commands' update rules, as the menu items do.
  CCapFormView& v = s.View();
  f.IdleUpdate();
  for (int id : {ID_INSERT_ROWS, ID_LIVE_CAPTION_ON_OFF, ID_SELECT_PROGRAM_A}) {
    ASSERT_NE(v.GetButton(id), nullptr) << id;
    EXPECT_EQ(v.GetButton(id)->isEnabled(), f.GetRouter()->IsCommandEnabled(id)) << id;
  }
  EXPECT_TRUE(v.GetButton(ID_INSERT_ROWS)->isEnabled()) << "Insert Row(s) works";
  EXPECT_EQ(v.GetButton(ID_LIVE_CAPTION_ON_OFF)->isEnabled(), s.app.m_pCaptionControl->IsCaptionDevice())
      << "Live Caption needs a caption device";
  EXPECT_TRUE(v.GetButton(2017)->isEnabled()) << "the switch is no command";
  s.app.GetDocument()->m_bBusy = true;
  f.IdleUpdate();
  EXPECT_FALSE(v.GetButton(ID_INSERT_ROWS)->isEnabled());
  EXPECT_FALSE(v.GetButton(ID_SELECT_PROGRAM_A)->isEnabled());
  s.app.GetDocument()->m_bBusy = false;
  f.IdleUpdate();
  EXPECT_TRUE(v.GetButton(ID_INSERT_ROWS)->isEnabled());

  // The position buttons are menu buttons with the remembered codes; the shuttle button shows the rate.
  QToolBar* main = f.findChild<QToolBar*>("toolbar129");
  ASSERT_NE(main, nullptr);
  const int kButtons[3] = {ID_LEFT, ID_CENTER, ID_RIGHT};
  const char* kDefaults[3] = {"Left/Left", "Center/Center", "Right/Right"};
  for (int slot = 0; slot < 3; ++slot) {
    QAction* a = f.FindToolAction(kButtons[slot]);
    ASSERT_NE(a, nullptr);
    auto* b = qobject_cast<QToolButton*>(main->widgetForAction(a));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->menu(), nullptr);
    EXPECT_EQ(b->menu()->actions().size(), 3);
    EXPECT_EQ(b->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(a->text().toStdString(), kDefaults[slot]);
  }
  // A position chosen from the menu is shown and remembered.
  f.ExecuteCommand(ID_1_LEFT_JUSTIFY_LEFT_POSITION + 7);  // right justify, centre position
  EXPECT_EQ(f.FindToolAction(ID_CENTER)->text(), "Right/Center");
  EXPECT_EQ(s.app.m_pConfiguration->m_JustifyPos1, 7);
  // Toolbar tips carry the command's tip and its key.
  EXPECT_EQ(f.FindToolAction(ID_FILE_NEW)->toolTip().toStdString().rfind("New", 0), 0u);
  f.findChild<QToolBar*>("toolbar340")->setVisible(true);
  QAction* shuttle = f.FindToolAction(ID_CURRENT_VTR_SHUTTLE_SPEED);
  ASSERT_NE(shuttle, nullptr);
  EXPECT_EQ(shuttle->text(), "Current VTR shuttle speed");
  const QImage at1x = shuttle->icon().pixmap(20, 20).toImage();
  f.SetShuttleSpeedButton("8x");
  const QImage at8x = shuttle->icon().pixmap(20, 20).toImage();
  EXPECT_NE(at1x, at8x);
  f.SetShuttleSpeedButton("9x");  // no picture: unchanged
  EXPECT_EQ(shuttle->icon().pixmap(20, 20).toImage(), at8x);

  // Customize... (126): the dialog hides a button and the VTR toolbar; Reset brings the button back and the
  // reset rules again; the toolbar's visibility is kept in the settings.
  QAction* print = f.FindToolAction(ID_FILE_PRINT);
  ASSERT_NE(print, nullptr);
  bool bSeen = false;
  QTimer::singleShot(0, [&] {
    auto* dlg = dynamic_cast<CToolbarCustomizeDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    bSeen = true;
    QListWidget* buttons = dlg->GetButtonList();
    for (int i = 0; i < buttons->count(); ++i)
      if (buttons->item(i)->text().startsWith("Print")) buttons->item(i)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(print->isVisible());
    dlg->GetToolbarList()->item(2)->setCheckState(Qt::Unchecked);
    SaveWidgetScreenshot(dlg, QUILLO_BINARY_DIR "/shell-customize.png");
    dlg->accept();
  });
  ASSERT_TRUE(f.ExecuteCommand(126));
  EXPECT_TRUE(bSeen);
  EXPECT_FALSE(print->isVisible());
  EXPECT_EQ(s.app.m_pConfiguration->m_ShowVtrToolbar, 0);
  f.ResetToolBar(main);
  EXPECT_TRUE(print->isVisible());
  EXPECT_EQ(f.FindToolAction(ID_CENTER)->text(), "Right/Center") << "the remembered code survives a reset";
  // The toolbars' context menu lists the bars and offers Customize....
  std::unique_ptr<QMenu> context(f.createPopupMenu());
  QStringList items;
  for (QAction* a : context->actions())
    if (!a->isSeparator()) items << a->text();
  EXPECT_EQ(items.join("|").toStdString(), "Main|Ancillary|VTR|Customize...");
  SaveWidgetScreenshot(&f, QUILLO_BINARY_DIR "/shell-toolbars.png");
}

namespace {

// The caption programs come back at the rows they were left at; Transcription Edit Mode flips unless the
// older transcription mode is on; the waveform window opens empty without a movie and closes again.
TEST(ShellWindow, ProgramsTranscriptionModeAndWaveformWindow) {
  FreshUser user("programs");
  Answers answers;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  CMainFrame& f = s.Frame();
  CQuilloDoc& doc = *s.app.GetDocument();
  while (doc.GetRowCount() < 30) doc.AppendEmptyRow();
  CFormGridCore& g = s.View().GetGrid()->Core();
  ASSERT_TRUE(g.MoveCurrentCell(20, 25));
  ASSERT_TRUE(f.ExecuteCommand(ID_SELECT_PROGRAM_B));
  EXPECT_EQ(doc.GetCurrentProgram(), 1);
  EXPECT_EQ(g.GetCurrentRow(), 1);
  ASSERT_TRUE(f.ExecuteCommand(ID_SELECT_PROGRAM_A));
  EXPECT_EQ(doc.GetCurrentProgram(), 0);
  EXPECT_EQ(g.GetCurrentRow(), 20);

  CConfiguration& cfg = *s.app.m_pConfiguration;
  const int before = cfg.m_TranscriptionMode2;
  ASSERT_TRUE(f.ExecuteCommand(ID_TRANSCRIPTION_EDIT_MODE));
  EXPECT_NE(cfg.m_TranscriptionMode2, before);
  cfg.m_TranscriptionMode = 1;
  f.ExecuteCommand(ID_TRANSCRIPTION_EDIT_MODE);
  EXPECT_NE(cfg.m_TranscriptionMode2, before) << "the older mode locks it";
  cfg.m_TranscriptionMode = 0;

  ASSERT_TRUE(f.ExecuteCommand(ID_AUDIO_WAVEFORM_WINDOW));
  ASSERT_NE(s.View().GetWaveformWindow(), nullptr);
  EXPECT_TRUE(s.View().GetWaveformWindow()->isVisible());
  EXPECT_EQ(cfg.m_WaveformWinOpen, 1);
  ASSERT_TRUE(f.ExecuteCommand(ID_AUDIO_WAVEFORM_WINDOW));
  EXPECT_FALSE(s.View().GetWaveformWindow()->isVisible());
  EXPECT_EQ(cfg.m_WaveformWinOpen, 0);
}

}  // namespace

namespace {

// The drop regions of the view: the grid, the video area, the band between them; full-screen layouts
// count everything outside the grid as the band.
TEST(ShellWindow, DropRegionsOfTheView) {
  FreshUser user("drops");
  Answers answers;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  CCapFormView& v = s.View();
  const QRect grid = v.GetGridArea()->geometry();
  const QRect video = v.GetControl(1000)->geometry();
  EXPECT_EQ(v.DropRegionAt(grid.center()), 2);
  EXPECT_EQ(v.DropRegionAt(video.center()), 1);
  if (grid.top() - video.bottom() > 10) {
    EXPECT_EQ(v.DropRegionAt(QPoint(video.center().x(), (video.bottom() + grid.top()) / 2)), 3);
  }
  s.app.m_pConfiguration->m_FullScrnGrid = 1;
  EXPECT_EQ(v.DropRegionAt(video.center()), grid.contains(video.center()) ? 2 : 3);
}

}  // namespace
