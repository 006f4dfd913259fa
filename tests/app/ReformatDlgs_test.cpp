// The roll-up and pop-on reformat option dialogs: what they show for the values given, what OK and Cancel
// hand back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "app/AppResources.h"
#include "app/CReformatDlgs.h"
#include "ui/core/Resources.h"
#include "ui/qt/Screenshot.h"

namespace {

// Every test builds one of these first, since the dialogs need a running QApplication and the
// resources that InstallAppResources sets up.
struct QtEnv {
  QtEnv() {
    // Must come before the QApplication, which picks its platform plugin while it is being
    // constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt allows one application object per process, so a later test reuses the one already there.
    if (!QApplication::instance()) app = new QApplication(argc, argv);
    InstallAppResources();
  }
  int argc = 1;
  char arg0[8] = "test";
  char* argv[2] = {arg0, nullptr};
  QApplication* app = nullptr;
};

// Runs `act` on the dialog once it is shown, then closes it with the button.
void WhenShown(std::function<void(CDialog&)> act, int closeWith) {
  // The dialog call blocks in its own event loop, so this has to be queued before that call; the
  // zero timer then fires inside the loop. The blocking also keeps locals that act captured by
  // reference alive.
  QTimer::singleShot(0, [act, closeWith] {
    auto* dlg = dynamic_cast<CDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    act(*dlg);
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg->GetDlgItem(closeWith)), Qt::LeftButton);
  });
}

// QAbstractButton covers both radios and check boxes; the id must name one of them, as the cast is
// not checked.
bool Checked(CDialog& d, int id) { return qobject_cast<QAbstractButton*>(d.GetDlgItem(id))->isChecked(); }

TEST(ReformatDialogs, RollUpDepthRadiosAndTheMinimumDuration) {
  QtEnv env;
  struct {
    // Depths outside 2 to 4 move to the nearer end: 1 selects radio 1524 and comes back as 2, 7
    // selects 1526 and comes back as 4.
    int depthIn, radio, depthOut;
  } cases[] = {{1, 1524, 2}, {3, 1525, 3}, {7, 1526, 4}};
  for (const auto& c : cases) {
    int depth = c.depthIn, frames = 30;
    bool force = false;
    WhenShown(
        [&](CDialog& d) {
          EXPECT_TRUE(Checked(d, c.radio)) << c.depthIn;
          EXPECT_FALSE(d.GetDlgItem(1423)->isEnabled());
          EXPECT_EQ(d.GetControlText(1453),
                    "For pop-on captions 30 frames are recommended.\nFor roll-up captions 20 frames are recommended.");
          // Checking the box enables the frames.
          QTest::mouseClick(qobject_cast<QCheckBox*>(d.GetDlgItem(1380)), Qt::LeftButton);
          EXPECT_TRUE(d.GetDlgItem(1423)->isEnabled());
          d.SetControlText(1423, "20");
          // Taken after the click and the edit, so the picture shows the frames field enabled with
          // 20 in it.
          if (c.depthIn == 3) SaveWidgetScreenshot(&d, std::string(QUILLO_BINARY_DIR) + "/rollup-dialog.png");
        },
        IDOK);
    ASSERT_TRUE(CConvertToRollDlg::EditRollUp(nullptr, depth, force, frames));
    EXPECT_EQ(depth, c.depthOut);
    EXPECT_TRUE(force);
    EXPECT_EQ(frames, 20);
  }
  int depth = 3, frames = 30;
  bool force = false;
  // Radio 1526 would give 4, but Cancel leaves the caller's depth at 3.
  WhenShown([](CDialog& d) { qobject_cast<QRadioButton*>(d.GetDlgItem(1526))->setChecked(true); }, IDCANCEL);
  EXPECT_FALSE(CConvertToRollDlg::EditRollUp(nullptr, depth, force, frames));
  EXPECT_EQ(depth, 3);
}

TEST(ReformatDialogs, PopOnLinesClampedAndChosen) {
  QtEnv env;
  struct {
    // Radios 1532 to 1535 stand for 1 to 4 lines; 0 is raised to 1 and 6 is lowered to 4 before a
    // radio is chosen.
    int in, radio, clamped;
  } cases[] = {{0, 1532, 1}, {6, 1535, 4}, {2, 1533, 2}};
  for (const auto& c : cases) {
    int lines = c.in;
    WhenShown([&](CDialog& d) { EXPECT_TRUE(Checked(d, c.radio)) << c.in; }, IDCANCEL);
    EXPECT_FALSE(CConvertToPopDlg::EditPopOnLines(nullptr, lines));
    EXPECT_EQ(lines, c.clamped);  // written back even on Cancel
  }
  int lines = 1;
  WhenShown([](CDialog& d) { qobject_cast<QRadioButton*>(d.GetDlgItem(1534))->setChecked(true); }, IDOK);
  ASSERT_TRUE(CConvertToPopDlg::EditPopOnLines(nullptr, lines));
  EXPECT_EQ(lines, 3);
}

}  // namespace
