// The JWD import's program choice on a real dialog (offscreen): the six programs, the stored choice selected,
// OK taking the operator's choice and Cancel keeping none.
#include "formats/ui/JwdOptionsDlgQt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QRadioButton>
#include <cstdlib>
#include <string>

#include "formats/broadcast/CJwdFile.h"
#include "ui/qt/Screenshot.h"

namespace {

void EnsureApplication() {
  if (QApplication::instance()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char arg0[] = "test_formatsui";
  static char* argv[] = {arg0, nullptr};
  new QApplication(argc, argv);
}

int g_pick = -1;         // the program the hook checks, -1 for Cancel
std::string g_checked;   // the radio button checked when the dialog opened
int g_buttons = 0;

void Choose(QDialog& dialog) {
  g_buttons = 0;
  for (QRadioButton* r : dialog.findChildren<QRadioButton*>()) {
    ++g_buttons;
    if (r->isChecked()) g_checked = r->text().toStdString();
  }
  SaveWidgetScreenshot(&dialog, std::string(QUILLO_BINARY_DIR) + "/screenshots/jwd-options.png");
  if (g_pick < 0) {
    dialog.reject();
    return;
  }
  dialog.findChild<QRadioButton*>(QString("program%1").arg(g_pick))->setChecked(true);
  dialog.accept();
}

TEST(JwdOptionsDlg, OkTakesTheChoiceAndCancelKeepsNone) {
  EnsureApplication();
  SetJwdOptionsTestHook(Choose);
  CJwdOptionsDlg dlg;
  dlg.SetProgram(1);
  g_pick = 2;
  EXPECT_TRUE(PresentJwdOptions(dlg));
  EXPECT_EQ(g_buttons, 6);
  EXPECT_EQ(g_checked, "Program B");  // the stored choice is selected when it opens
  EXPECT_EQ(dlg.m_nProgram, 2);
  g_pick = -1;
  EXPECT_FALSE(PresentJwdOptions(dlg));
  EXPECT_EQ(dlg.m_nProgram, 2);
  SetJwdOptionsTestHook(nullptr);
}

}  // namespace
