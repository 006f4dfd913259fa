// Closing the editor while a long operation holds the document: the main window refuses and says why.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/CCapFormView.h"
#include "app/CMainFrame.h"
#include "grid/CFormGrid.h"
#include "tests/app/LiveShellSupport.h"

using liveshell::Boxes;
using liveshell::FreshUser;
using liveshell::RunningShell;

namespace {

TEST(ShellClose, ExitWhileTheSpellingCheckRunsIsRefused) {
  FreshUser user("close-spelling");
  Boxes boxes;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  CFormGrid* grid = s.Frame().GetActiveView()->GetGrid();
  ASSERT_NE(grid, nullptr);
  grid->Core().m_bSpellCheckRunning = true;  // the check waits in its dialog
  s.Frame().show();
  EXPECT_FALSE(s.Frame().close());
  EXPECT_TRUE(s.Frame().isVisible());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0],
            "Spell Check is still in progress.\n\nYou must stop the Spell Check operation before terminating the "
            "application.");
  grid->Core().m_bSpellCheckRunning = false;
}

}  // namespace
