// Set Vertical Alignment on the running shell (offscreen): the alignment window's choice turned into the
// positions by line count for the selected rows of a subtitle device; a caption device has no such command.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "app/CCapFormView.h"
#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "app/CShellDialogs.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGrid.h"
#include "ui/qt/CDialog.h"
#include "ui/qt/MessageBox.h"
#include "LiveShellSupport.h"
#include "ui/core/CommandIds.h"

namespace fs = std::filesystem;

namespace {

// Every message box answered OK.
struct AlignShell : liveshell::FreshUser, liveshell::Boxes, liveshell::RunningShell {
  AlignShell() : liveshell::FreshUser("", "test-align-vertically") {}
  // Rows of one, two and three lines at the middle of the screen, all selected.
  void Rows() {
    const char* texts[] = {"{\\rtf1 One line}", "{\\rtf1 Two\\par lines}", "{\\rtf1 Three\\par lines\\par here}"};
    for (int r = 1; r <= 3; ++r) {
      Doc().SetRowText(r, texts[r - 1]);
      Doc().SetVertPos(r, 0.5f);
    }
    app.GetMainFrame()->GetActiveView()->GetGrid()->Core().SelectRows(1, 3);
  }
  float Vert(int r) {
    float v = 99;
    Doc().GetVertPos(r, v);
    return v;
  }
  // Runs the command with the window's choice: lines, top alignment, forced to the bottom.
  void Run(int nLines, bool bTopAlign, bool bBottom) {
    CAlignTextBlock::Values() = {};
    QTimer::singleShot(0, [=] {
      auto* d = dynamic_cast<CDialog*>(QApplication::activeModalWidget());
      if (!d) {
        ADD_FAILURE() << "no alignment window";
        return;
      }
      d->SetControlText(1428, std::to_string(nLines));
      d->SetCheck(1387, bTopAlign ? 1 : 0);
      d->SetCheck(1388, bTopAlign ? 0 : 1);
      d->SetCheck(1383, bBottom ? 0 : 1);
      d->SetCheck(1384, bBottom ? 1 : 0);
      QTest::mouseClick(qobject_cast<QPushButton*>(d->GetDlgItem(IDOK)), Qt::LeftButton);
    });
    EXPECT_TRUE(app.GetMainFrame()->ExecuteCommand(ID_ALIGN_TEXT_BLOCKS));
  }
};

TEST(AlignVerticallyShell, SubtitleDevicePositionsByLineCount) {
  AlignShell s;
  ASSERT_TRUE(s.ok);
  // A caption device: the command is for subtitle devices only.
  s.app.m_pCaptionControl->SelectDevice(kCapDevEegEn270);
  s.Rows();
  EXPECT_FALSE(s.app.GetMainFrame()->ExecuteCommand(ID_ALIGN_TEXT_BLOCKS));
  EXPECT_FLOAT_EQ(s.Vert(1), 0.5f);
  // A subtitle device, top alignment at the top: every block of up to the limit at 0.0.
  s.app.m_pCaptionControl->SelectDevice(kCapDevGenericSubtitles);
  s.app.GetMainFrame()->GetActiveView()->RebuildRenderState();
  s.Rows();
  s.Run(3, true, false);
  for (int r = 1; r <= 3; ++r) EXPECT_FLOAT_EQ(s.Vert(r), 0.0f) << r;
  // Top alignment at the bottom: the sample renders give one start line for blocks of one and two lines,
  // inside the screen; the three-line block keeps its place.
  s.Rows();
  s.Run(2, true, true);
  EXPECT_FLOAT_EQ(s.Vert(1), s.Vert(2));
  EXPECT_GT(s.Vert(1), 0.0f);
  EXPECT_LT(s.Vert(1), 1.0f);
  EXPECT_FLOAT_EQ(s.Vert(3), 0.5f);
  // Bottom alignment at the top: the tallest block (two lines) at 0.0, the one-line block lower by the
  // difference of the heights, so that both end on one line.
  s.Rows();
  s.Run(2, false, false);
  EXPECT_FLOAT_EQ(s.Vert(2), 0.0f);
  EXPECT_GT(s.Vert(1), 0.0f);
  EXPECT_LT(s.Vert(1), 0.5f);
  EXPECT_FLOAT_EQ(s.Vert(3), 0.5f);
  // Bottom alignment at the bottom: every block of up to the limit at -2.0.
  s.Rows();
  s.Run(3, false, true);
  for (int r = 1; r <= 3; ++r) EXPECT_FLOAT_EQ(s.Vert(r), -2.0f) << r;
}

}  // namespace
