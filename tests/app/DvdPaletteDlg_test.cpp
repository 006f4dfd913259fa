// The DVD colour palette dialog: the entry first selected, the colour texts, OK and Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "app/AppResources.h"
#include "app/CDvdPaletteDlg.h"
#include "ui/core/Resources.h"
#include "ui/qt/CColorButton.h"
#include "ui/qt/Screenshot.h"

namespace {

// Checks the colour palette dialog at two levels: the rules object alone, without a window, then
// the real modal dialog driven by mouse clicks. Both tests share one palette of greys in which
// entries 5 and 9 are overwritten with the same colour. The window test needs the application and
// its resources in place before the dialog opens.
std::array<COLORREF, 16> Palette() {
  std::array<COLORREF, 16> p{};
  for (int i = 0; i < 16; ++i) p[static_cast<size_t>(i)] = static_cast<COLORREF>(0x101010 * i);
  p[5] = 0x00FF8040;
  p[9] = 0x00FF8040;  // the same colour twice: the first is selected
  return p;
}

// A COLORREF keeps red in its lowest byte, so 0x00FF8040 reads as red 0x40 = 64, green 0x80 = 128
// and blue 0xFF = 255.
TEST(DvdPaletteRules, InitialEntryAndTextsTable) {
  struct {
    COLORREF in;
    int entry;
    const char *red, *green, *blue;
  } cases[] = {
      {0x00FF8040, 5, "64", "128", "255"},
      {0x00303030, 3, "48", "48", "48"},
      {0x00ABCDEF, 0, "0", "0", "0"},  // not in the palette: entry 0
  };
  for (const auto& c : cases) {
    CDvdPaletteRules r(Palette(), c.in);
    EXPECT_EQ(r.InitialEntry(), c.entry);
    r.Select(r.InitialEntry());
    EXPECT_EQ(r.RedText(), c.red);
    EXPECT_EQ(r.GreenText(), c.green);
    EXPECT_EQ(r.BlueText(), c.blue);
  }
}

struct QtEnv {
  QtEnv() {
    // Qt picks its platform plugin when the application is constructed, so this must come first.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QApplication::instance()) app = new QApplication(argc, argv);
    InstallAppResources();
  }
  int argc = 1;
  char arg0[8] = "test";
  char* argv[2] = {arg0, nullptr};
  QApplication* app = nullptr;
};

TEST(DvdPaletteWindow, OkReturnsTheClickedSwatchCancelKeepsTheColour) {
  QtEnv env;
  for (int closeWith : {IDCANCEL, IDOK}) {
    COLORREF color = 0x00ABCDEF;
    // Queued before PickColor, which blocks in the modal dialog; the callback runs inside that
    // dialog's event loop and must close it.
    QTimer::singleShot(0, [closeWith] {
      auto* dlg = dynamic_cast<CDvdPaletteDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      EXPECT_EQ(dlg->GetControlText(1305), "0");  // entry 0 selected
      QTest::mouseClick(dlg->Swatch(9), Qt::LeftButton);
      EXPECT_EQ(dlg->GetControlText(1305), "64");
      EXPECT_EQ(dlg->GetControlText(1306), "128");
      EXPECT_EQ(dlg->GetControlText(1307), "255");
      if (closeWith == IDOK) SaveWidgetScreenshot(dlg, std::string(QUILLO_BINARY_DIR) + "/dvd-palette-dialog.png");
      QTest::mouseClick(qobject_cast<QPushButton*>(dlg->GetDlgItem(closeWith)), Qt::LeftButton);
    });
    const bool ok = CDvdPaletteDlg::PickColor(Palette(), color, nullptr);
    EXPECT_EQ(ok, closeWith == IDOK);
    // Cancel must leave the caller's colour untouched even though a swatch was clicked.
    EXPECT_EQ(color, closeWith == IDOK ? 0x00FF8040u : 0x00ABCDEFu);
  }
}

}  // namespace
