// The non-linear shrink dialog: OK hands the anchors over and stays open with the reason when they are
// refused; Cancel keeps the text given.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CTimeToolDlgs.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"
#include "ui/qt/Screenshot.h"

namespace {

struct QtEnv {
  // The platform must be chosen before QApplication is constructed, because Qt reads the variable
  // at that point. Qt allows one application object in a process, so an existing one is kept.
  QtEnv() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QApplication::instance()) app = new QApplication(argc, argv);
  }
  int argc = 1;
  char arg0[8] = "test";
  char* argv[2] = {arg0, nullptr};
  QApplication* app = nullptr;
};

// findChild searches the whole widget tree and returns the first match, so the dialog must contain
// a button box that has the wanted button.
QPushButton* Button(QWidget* dlg, QDialogButtonBox::StandardButton which) {
  return dlg->findChild<QDialogButtonBox*>()->button(which);
}

TEST(NonLinearShrinkDialog, RefusedAnchorsKeepItOpenWithTheReason) {
  QtEnv env;
  std::vector<std::string> shown;
  // A real message box would wait for a user and block the test; the hook records the text and
  // answers at once.
  SetMessageBoxHook([&shown](const MessageBoxRequest& r) {
    shown.push_back(r.strText);
    return IDOK;
  });
  std::vector<std::string> offered;
  // An empty string means accepted; other text is the reason shown to the user.
  auto apply = [&offered](const std::string& text) {
    offered.push_back(text);
    return text.find("junk") != std::string::npos ? std::string("bad anchor") : std::string();
  };
  std::string anchors = "00:00:10:00=junk";
  // Edit blocks in its own event loop, so the clicks are queued first and run once that loop has
  // started.
  QTimer::singleShot(0, [&] {
    QWidget* dlg = QApplication::activeModalWidget();
    ASSERT_NE(dlg, nullptr);
    SaveWidgetScreenshot(dlg, QUILLO_BINARY_DIR "/nonlinear-shrink-dialog.png");
    QTest::mouseClick(Button(dlg, QDialogButtonBox::Ok), Qt::LeftButton);  // refused: stays open
    EXPECT_TRUE(dlg->isVisible());
    dlg->findChild<QPlainTextEdit*>()->setPlainText("00:00:10:00=00:00:09:00\n00:00:20:00=00:00:17:00");
    QTest::mouseClick(Button(dlg, QDialogButtonBox::Ok), Qt::LeftButton);
  });
  EXPECT_TRUE(CNonLinearShrinkDlg::Edit(nullptr, anchors, apply));
  EXPECT_EQ(anchors, "00:00:10:00=00:00:09:00\n00:00:20:00=00:00:17:00");
  // Each OK offers the text once: first the junk, then the corrected anchors. The first alone is
  // refused, so one message is shown.
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0], "00:00:10:00=junk");
  EXPECT_EQ(shown, std::vector<std::string>{"bad anchor"});

  QTimer::singleShot(0, [] {
    QWidget* dlg = QApplication::activeModalWidget();
    ASSERT_NE(dlg, nullptr);
    dlg->findChild<QPlainTextEdit*>()->setPlainText("changed");
    QTest::mouseClick(Button(dlg, QDialogButtonBox::Cancel), Qt::LeftButton);
  });
  EXPECT_FALSE(CNonLinearShrinkDlg::Edit(nullptr, anchors, apply));
  EXPECT_EQ(anchors, "00:00:10:00=00:00:09:00\n00:00:20:00=00:00:17:00");
  // Still two offers: Cancel closes without calling apply.
  EXPECT_EQ(offered.size(), 2u);
  // The hook refers to the local vector shown, so it is removed before that goes out of scope.
  SetMessageBoxHook({});
}

}  // namespace
