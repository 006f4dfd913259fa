// The owner-drawn controls on real widgets (offscreen): the panel toggle button's looks, its press and
// release notices from mouse and keys, the colour swatch button, the colour combo box and menu, the combo box
// with grey items and the list box that takes dropped files; also the lock-key state of the status bar and the
// toolbar customisation dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QWidgetAction>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ui/core/CCmdTarget.h"
#include "ui/core/CommandIds.h"
#include "ui/qt/CColorButton.h"
#include "ui/qt/CColorComboBox.h"
#include "ui/qt/CColorMenu.h"
#include "ui/qt/CComboBoxWithGrays.h"
#include "ui/qt/CListBoxWithDrop.h"
#include "ui/qt/CEscapeKeyWatch.h"
#include "ui/qt/CLockKeyState.h"
#include "ui/qt/CToggleButton.h"
#include "ui/qt/CToolbarCustomizeDlg.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/Screenshot.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_uiqt";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

struct AppFirst {
  AppFirst() { App(); }
};

// A parent window with a message map that records the toggle notices it is posted.
struct NoticeParent : AppFirst, CCmdTarget {
  QWidget widget;
  CMessageQueue::HWND hWnd = 0;
  std::vector<std::pair<unsigned, intptr_t>> notices;
  NoticeParent() {
    App();
    for (unsigned m : {WM_TOGGLE_BUTTON_DOWN, WM_TOGGLE_BUTTON_UP, WM_FILES_DROPPED})
      OnMessage(m, [this, m](intptr_t w, intptr_t) -> intptr_t {
        notices.push_back({m, w});
        return 0;
      });
    hWnd = CUiLoop::Get().Messages().Register(this);
    SetWindowHandle(&widget, hWnd);
    widget.resize(200, 100);
  }
  ~NoticeParent() { CUiLoop::Get().Messages().Unregister(hWnd); }
  // The notices are posted, not sent: none arrives before the loop runs.
  std::vector<std::pair<unsigned, intptr_t>> Delivered() {
    CUiLoop::Get().Poll();
    return notices;
  }
};

using Notices = std::vector<std::pair<unsigned, intptr_t>>;

void Key(QWidget* w, QEvent::Type type, int key, bool bRepeat = false) {
  QKeyEvent e(type, key, Qt::NoModifier, QString(), bRepeat);
  QApplication::sendEvent(w, &e);
}

}  // namespace

TEST(ToggleButton, LooksInTheirOrderOfPrecedence) {
  NoticeParent parent;
  CToggleButton b(&parent.widget, ID_LIVE_CAPTION_SEND_TO_TOP);
  b.setGeometry(0, 0, 40, 24);
  QImage glyph(8, 8, QImage::Format_ARGB32_Premultiplied);
  glyph.fill(Qt::white);
  struct Case {
    const char* name;
    std::function<void(CToggleButton&)> set;
    QPoint at;
    COLORREF expected;
  } cases[] = {
      {"plain: only the fill", [](CToggleButton&) {}, {20, 12}, 0x7D7D7D},
      {"lit is darker", [](CToggleButton& t) { t.SetChecked(true); }, {20, 12}, 0x464646},
      {"pressed is darker", [](CToggleButton& t) { t.m_bPressed = true; }, {20, 12}, 0x464646},
      {"image centred", [&](CToggleButton& t) { t.SetImage(&glyph); }, {20, 12}, 0xFFFFFF},
      {"image leaves the edge", [&](CToggleButton& t) { t.SetImage(&glyph); }, {2, 2}, 0x7D7D7D},
      {"panel look", [](CToggleButton& t) { t.m_bPanelLook = true; t.SetText("x"); }, {20, 12}, 0x686868},
      {"account look", [](CToggleButton& t) { t.m_bAccountLook = true; }, {1, 1}, 0x7D7D7D},
      // The switch wins over every other member: its text is never drawn.
      {"switch knob on the left", [](CToggleButton& t) { t.m_bSwitchLook = true; t.SetText("WWWW"); }, {10, 12}, 0x909090},
      {"switch track on the right", [](CToggleButton& t) { t.m_bSwitchLook = true; t.SetText("WWWW"); }, {30, 12}, 0x494949},
      {"switch corner pixel", [](CToggleButton& t) { t.m_bSwitchLook = true; }, {2, 2}, 0x494949},
      {"switch off: knob on the right", [](CToggleButton& t) { t.m_bSwitchLook = true; t.m_bSwitchOn = false; }, {30, 12}, 0x909090},
  };
  for (const Case& c : cases) {
    CToggleButton t(&parent.widget, 1);
    t.setGeometry(0, 0, 40, 24);
    c.set(t);
    const QImage shot = t.grab().toImage();
    EXPECT_EQ(shot.pixel(c.at) & 0xFFFFFF, Rgb(c.expected) & 0xFFFFFF) << c.name;
  }
  // A switch with a text draws no text: its whole left knob is one colour.
  CToggleButton sw(&parent.widget, 2017);
  sw.setGeometry(0, 0, 40, 24);
  sw.m_bSwitchLook = true;
  sw.SetText("WWWWWWWW");
  const QImage s = sw.grab().toImage();
  for (int x = 3; x < 19; ++x)
    for (int y = 3; y < 21; ++y) ASSERT_EQ(s.pixel(x, y) & 0xFFFFFF, Rgb(0x909090) & 0xFFFFFF) << x << "," << y;
  SaveWidgetScreenshot(&sw, QUILLO_BINARY_DIR "/toggle-switch.png");
}

TEST(ToggleButton, PressAndReleaseArePostedToTheParentOnce) {
  NoticeParent parent;
  CToggleButton b(&parent.widget, ID_LIVE_CAPTION_SEND_TO_TOP);
  b.setGeometry(0, 0, 40, 24);
  // Space held with auto-repeat: one down, one up at the release; the release is consumed.
  Key(&b, QEvent::KeyPress, Qt::Key_Space);
  EXPECT_TRUE(parent.notices.empty()) << "posted, not sent";
  Key(&b, QEvent::KeyPress, Qt::Key_Space, true);
  Key(&b, QEvent::KeyPress, Qt::Key_Space, true);
  EXPECT_TRUE(b.IsPressed());
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
  QApplication::sendEvent(&b, &up);
  EXPECT_TRUE(up.isAccepted());
  EXPECT_FALSE(b.IsPressed());
  EXPECT_EQ(parent.Delivered(), (Notices{{WM_TOGGLE_BUTTON_DOWN, ID_LIVE_CAPTION_SEND_TO_TOP},
                                         {WM_TOGGLE_BUTTON_UP, ID_LIVE_CAPTION_SEND_TO_TOP}}));
  // Enter whose key-down chose a menu item lands its key-up here: nothing is released or posted.
  parent.notices.clear();
  QKeyEvent strayUp(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&b, &strayUp);
  EXPECT_FALSE(strayUp.isAccepted());
  EXPECT_TRUE(parent.Delivered().empty());
  // Enter pressed and released on the button: one down, one up.
  Key(&b, QEvent::KeyPress, Qt::Key_Return);
  Key(&b, QEvent::KeyRelease, Qt::Key_Return);
  EXPECT_EQ(parent.Delivered(), (Notices{{WM_TOGGLE_BUTTON_DOWN, ID_LIVE_CAPTION_SEND_TO_TOP},
                                         {WM_TOGGLE_BUTTON_UP, ID_LIVE_CAPTION_SEND_TO_TOP}}));
  // A mouse press and then the focus lost: the down notice only.
  parent.notices.clear();
  QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(10, 10));
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(&b, &out);
  EXPECT_FALSE(b.IsPressed());
  EXPECT_EQ(parent.Delivered(), (Notices{{WM_TOGGLE_BUTTON_DOWN, ID_LIVE_CAPTION_SEND_TO_TOP}}));
  // A full click: down then up.
  parent.notices.clear();
  QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(parent.Delivered(), (Notices{{WM_TOGGLE_BUTTON_DOWN, ID_LIVE_CAPTION_SEND_TO_TOP},
                                         {WM_TOGGLE_BUTTON_UP, ID_LIVE_CAPTION_SEND_TO_TOP}}));
  // A disabled button takes no press.
  parent.notices.clear();
  b.setEnabled(false);
  QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(parent.Delivered().empty());
  // Without a parent nothing is posted.
  CToggleButton orphan(nullptr, 5);
  orphan.resize(40, 24);
  QTest::mouseClick(&orphan, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(parent.Delivered().empty());
}

TEST(ColorButton, SwatchInsetAndGreyWhenInactive) {
  App();
  CColorButton b;
  b.resize(40, 24);
  b.m_color = 0x0000FF;  // red
  QImage shot = b.grab().toImage();
  EXPECT_EQ(shot.pixel(20, 12) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
  EXPECT_NE(shot.pixel(2, 2) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF) << "the colour is inset 5 pixels";
  b.m_bActive = false;
  shot = b.grab().toImage();
  EXPECT_NE(shot.pixel(20, 12) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
}

TEST(ColorComboBox, KindsFillTheirPalettesAndCustomColoursAreBounded) {
  App();
  CColorComboBox box;
  box.FillColors(2);  // not palette kind 2: the default palette, Black first
  ASSERT_EQ(box.count(), 8);
  EXPECT_EQ(box.itemData(0).toInt(), 8);
  EXPECT_EQ(box.currentIndex(), 0);
  box.FillColors(1);
  ASSERT_EQ(box.count(), 8);
  EXPECT_EQ(box.itemData(0).toInt(), 1);
  EXPECT_EQ(box.m_nKind, 1);
  box.FillColors(3);
  EXPECT_EQ(box.count(), 8);
  const COLORREF before = box.m_customColors[7];
  box.SetCustomColor(8, 0x123456);
  box.SetCustomColor(-1, 0x123456);
  EXPECT_EQ(box.m_customColors[7], before);
  box.SetCustomColor(0, 0x123456);
  EXPECT_EQ(box.m_customColors[0], 0x123456u);
}

TEST(ColorMenu, CheckMarksOnlyForAKindThatHasThem) {
  App();
  auto checkInk = [](int kind) {
    CColorMenu menu(kind);
    menu.CheckColorCommand(menu.actions().at(0)->data().toInt());
    QWidget* item = static_cast<QWidgetAction*>(menu.actions().at(0))->defaultWidget();
    item->resize(item->minimumSize());
    const QImage shot = item->grab().toImage();
    const QRgb back = shot.pixel(1, 1);
    int ink = 0;
    for (int x = 2; x < 16; ++x)
      for (int y = 0; y < shot.height(); ++y) ink += shot.pixel(x, y) != back;
    return ink;
  };
  EXPECT_EQ(checkInk(0), 0);
  EXPECT_GT(checkInk(1), 0);
  // Items are the palette rows in order, their commands the rows' ids.
  CColorMenu five(5);
  ASSERT_EQ(five.actions().size(), 17);
  EXPECT_EQ(five.actions().at(0)->data().toInt(), ID_COLOR_DEFAULT);
  EXPECT_EQ(five.actions().at(3)->data().toInt(), ID_COLOR_DARK_GREEN);
}

TEST(ComboBoxWithGrays, UnavailableItemsAreGreyButSelectable) {
  App();
  CComboBoxWithGrays box;
  box.AddItem("Ready", 4);
  box.AddItem("Not here", 76 | kComboItemUnavailable);
  EXPECT_FALSE(CComboBoxWithGrays::IsUnavailable(box.GetItemData(0)));
  EXPECT_TRUE(CComboBoxWithGrays::IsUnavailable(box.GetItemData(1)));
  EXPECT_EQ(box.GetItemData(1) & ~kComboItemUnavailable, 76);
  box.setCurrentIndex(1);
  EXPECT_EQ(box.currentIndex(), 1);
}

TEST(ListBoxWithDrop, ThreeFilesThreeLinesOneNotice) {
  NoticeParent parent;
  CListBoxWithDrop list(&parent.widget);
  const QString longPath = "/" + QString(300, 'a');
  list.DropFiles({"/tmp/one.scc", "/tmp/two.scc", longPath});
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(list.item(0)->text(), "/tmp/one.scc");
  EXPECT_EQ(list.item(2)->text().size(), 260);
  EXPECT_EQ(parent.Delivered(), (Notices{{WM_FILES_DROPPED, 0}}));
}

// Escape as long operations ask for it: a press is taken once; a release, a repeat or another key is none.
TEST(EscapeKey, PressTakenOnce) {
  App();
  CEscapeKeyWatch& watch = CEscapeKeyWatch::Get();
  watch.TakePress();
  QWidget w;
  w.show();
  Key(&w, QEvent::KeyPress, Qt::Key_A, false);
  Key(&w, QEvent::KeyRelease, Qt::Key_Escape, false);
  Key(&w, QEvent::KeyPress, Qt::Key_Escape, true);
  EXPECT_FALSE(watch.TakePress());
  Key(&w, QEvent::KeyPress, Qt::Key_Escape, false);
  EXPECT_TRUE(watch.TakePress());
  EXPECT_FALSE(watch.TakePress());
}

TEST(LockKeys, FollowTheLockKeysAndTheX11State) {
  App();
  CLockKeyState& s = CLockKeyState::Get();
  s.Reset();
  QWidget w;
  w.show();
  struct Step {
    int key;
    QEvent::Type type;
    bool repeat;
    bool caps, num;
  } steps[] = {
      {Qt::Key_CapsLock, QEvent::KeyPress, false, true, false},
      {Qt::Key_CapsLock, QEvent::KeyRelease, false, true, false},
      {Qt::Key_CapsLock, QEvent::KeyPress, true, true, false},  // a repeat is no second press
      {Qt::Key_NumLock, QEvent::KeyPress, false, true, true},
      {Qt::Key_A, QEvent::KeyPress, false, true, true},
      {Qt::Key_CapsLock, QEvent::KeyPress, false, false, true},
  };
  for (const Step& st : steps) {
    Key(&w, st.type, st.key, st.repeat);
    EXPECT_EQ(s.IsCapsLockOn(), st.caps) << st.key;
    EXPECT_EQ(s.IsNumLockOn(), st.num) << st.key;
  }
  // On X11 the event's own state (before the event) puts the tracker right.
  QKeyEvent lockedA(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 38, 0x02 | 0x10);
  s.OnKeyEvent(lockedA, true);
  EXPECT_TRUE(s.IsCapsLockOn());
  EXPECT_TRUE(s.IsNumLockOn());
  QKeyEvent capsOff(QEvent::KeyPress, Qt::Key_CapsLock, Qt::NoModifier, 66, 66, 0x02);
  s.OnKeyEvent(capsOff, true);
  EXPECT_FALSE(s.IsCapsLockOn());
  EXPECT_FALSE(s.IsNumLockOn());
  s.Reset();
}

TEST(ToolbarCustomize, ShowsHidesAndResets) {
  App();
  QWidget host;
  QToolBar a("Main", &host), b("VTR", &host);
  for (const char* t : {"New", "Open", "Save"}) a.addAction(t);
  a.addSeparator();
  a.addAction("Print");
  b.addAction("Play");
  host.show();
  int resets = 0;
  CToolbarCustomizeDlg dlg({&a, &b}, [&](QToolBar* bar) { resets += bar == &a; }, &host);
  QListWidget* bars = dlg.GetToolbarList();
  QListWidget* buttons = dlg.GetButtonList();
  ASSERT_EQ(bars->count(), 2);
  ASSERT_EQ(buttons->count(), 4) << "separators are not listed";
  EXPECT_EQ(buttons->item(3)->text(), "Print");
  // Unchecking a button hides it on the bar; unchecking a toolbar hides the bar.
  buttons->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(a.actions().at(1)->isVisible());
  bars->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(b.isHidden());
  // Reset shows every button of the chosen bar again and runs the owner's reset rules.
  dlg.GetResetButton()->click();
  EXPECT_TRUE(a.actions().at(1)->isVisible());
  EXPECT_EQ(buttons->item(1)->checkState(), Qt::Checked);
  EXPECT_EQ(resets, 1);
  dlg.SelectToolbar(1);
  EXPECT_EQ(buttons->count(), 1);
  EXPECT_EQ(buttons->item(0)->text(), "Play");
  dlg.show();
  SaveWidgetScreenshot(&dlg, QUILLO_BINARY_DIR "/toolbar-customize.png");
}
