// The editor's windows as a user meets them (offscreen, through the real main window and its keys): Help and
// F1 open the user guide beside the program, the grid's first view, and the windows beside the main one.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/CCapFormView.h"
#include "app/CMainFrame.h"
#include "document/CConfiguration.h"
#include "formats/ui/ExportOptionPages.h"
#include "tests/app/LiveShellSupport.h"

namespace fs = std::filesystem;
using liveshell::Boxes;
using liveshell::FreshUser;
using liveshell::RunningShell;

namespace {

TEST(ShellHelp, F1AndTheHelpMenuOpenTheUserGuideOfTheProgramFolder) {
  FreshUser user("help-guide");
  Boxes boxes;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  std::vector<std::string> opened;
  g_userGuideLaunchHook = [&](const std::string& p) {
    opened.push_back(p);
    return true;
  };
  const fs::path folder = fs::path(QUILLO_BINARY_DIR) / "test-live-shell" / "help-guide" / "install";
  fs::create_directories(folder);
  s.app.m_pConfiguration->m_ExePath = folder.string();
  // Without the guide: the message names the file looked for, nothing is launched.
  QTest::keyClick(&s.Frame(), Qt::Key_F1);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown[0].find((folder / "Quillora-UserGuide.pdf").string()), std::string::npos) << boxes.shown[0];
  EXPECT_TRUE(opened.empty());
  // With it: F1 from the grid, and Help > User Guide (Local).
  std::ofstream(folder / "Quillora-UserGuide.pdf") << "%PDF-1.4\n";
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &s.Frame();
  QTest::keyClick(focus, Qt::Key_F1);
  QAction* item = s.Frame().FindMenuAction(33220);
  ASSERT_NE(item, nullptr);
  item->trigger();
  g_userGuideLaunchHook = nullptr;
  EXPECT_EQ(boxes.shown.size(), 1u);
  ASSERT_EQ(opened.size(), 2u);
  for (const std::string& p : opened) EXPECT_EQ(p, (folder / "Quillora-UserGuide.pdf").string());
}

TEST(ShellHelp, TheBuildPutsTheUserGuideBesideTheProgram) {
  // Made by the build where the office converter runs; a PDF when it is there.
  const fs::path pdf = fs::path(QUILLO_BINARY_DIR) / "Quillora-UserGuide.pdf";
  if (!fs::exists(pdf)) GTEST_SKIP() << "the build made no user guide (no office converter)";
  std::ifstream in(pdf, std::ios::binary);
  char head[5] = {};
  in.read(head, 5);
  EXPECT_EQ(std::string(head, 5), "%PDF-");
  EXPECT_GT(fs::file_size(pdf), 10000u);
}

}  // namespace
