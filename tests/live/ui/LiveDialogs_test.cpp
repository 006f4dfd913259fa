// The live caption windows offscreen: an option dialog refusing OK with its own check, and the bridge
// window relaying between two pseudo-terminal pairs while it is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/AppResources.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "live/ui/CAutoRepeatDlgWnd.h"
#include "live/ui/CBridgeDlgWnd.h"
#include "live/ui/CLiveOptionDlg.h"
#include "tests/devices/DevicePeers.h"
#include "tests/devices/DeviceTestHost.h"
#include "tests/live/LiveTestPty.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"

using namespace devicetest;

namespace {

// Runs `act` once on the open modal window (polled every 10 ms); stops looking after 5 s.
template <class W>
class OnWindow {
public:
  // Construct this before the call that opens the window: DoModal and Run block until the window
  // ends, and the timer fires from the event loop they run. The callback holds `this`, so the
  // object must also outlive that call.
  explicit OnWindow(std::function<void(W&)> act) : m_act(std::move(act)) {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      // 500 ticks of 10 ms make the 5 s. The tick that passes the limit still takes one last look.
      if (++m_nTicks > 500) m_timer.stop();
      // A modal window of another class gives null here, and the timer simply tries again at its
      // next tick.
      auto* w = dynamic_cast<W*>(QApplication::activeModalWidget());
      if (w == nullptr || !w->isVisible()) return;
      // Stopped before `act` runs: an action that processes events itself, as the bridge test
      // does, would otherwise let the timer fire again and start the action a second time inside
      // the first.
      m_timer.stop();
      m_act(*w);
    });
    m_timer.start();
  }

private:
  std::function<void(W&)> m_act;
  QTimer m_timer;
  int m_nTicks = 0;
};

// A failed ASSERT leaves only this helper; the calling test goes on with its next step.
void SetEdit(CDialog& d, int id, const char* text) {
  auto* e = qobject_cast<QLineEdit*>(d.GetDlgItem(id));
  ASSERT_NE(e, nullptr) << id;
  e->setText(QString::fromUtf8(text));
}

// The cast to QAbstractButton lets one helper serve push buttons, radio buttons and check boxes.
// click() runs the handlers before it returns, so the caller can check the result at once.
void Click(CDialog& d, int id) {
  auto* b = qobject_cast<QAbstractButton*>(d.GetDlgItem(id));
  ASSERT_NE(b, nullptr) << id;
  b->click();
}

TEST(LiveOptionWindows, SendOptionsRefuseEqualTimeOutsAndStoreMilliseconds) {
  InstallAppResources();
  std::vector<std::string> boxes;
  SetMessageBoxHook([&](const MessageBoxRequest& r) {
    boxes.push_back(r.strText);
    return IDOK;
  });
  CCaptionControl cc;
  CLiveSendOpts rules(cc);
  int result = 0;
  OnWindow<CLiveOptionDlg> act([&](CLiveOptionDlg& d) {
    // Equal values are the edge case: the close time-out (1046) must be greater than the flush
    // time-out (1045), so 2.0 against 2.0 is refused.
    SetEdit(d, 1045, "2.0");
    SetEdit(d, 1046, "2.0");
    Click(d, 1);
    EXPECT_TRUE(d.isVisible());   // refused, still open
    // 1.2345 s is 1234.5 ms and is stored as 1234: the part below a millisecond is dropped, not
    // rounded up.
    SetEdit(d, 1045, "1.2345");
    SetEdit(d, 1046, "3");
    Click(d, 1);
  });
  CLiveOptionDlg dlg(rules);
  result = dlg.DoModal();
  // The hook refers to the local `boxes`, so it must be gone before the test returns.
  SetMessageBoxHook(nullptr);
  EXPECT_EQ(result, IDOK);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("must be\ngreater than the flush"), std::string::npos);
  rules.Store(cc);
  EXPECT_EQ(cc.m_nLiveFlushLastTimeOut, 1234);
  EXPECT_EQ(cc.m_nLiveCloseDeviceTimeout, 3000);
}

TEST(LiveOptionWindows, AllAttributesShowsRowEightForTheCentreAndTheActualWidth) {
  InstallAppResources();
  CTannetAllAttribs rules(32, 0, 3, -1.0f);
  OnWindow<CLiveOptionDlg> act([&](CLiveOptionDlg& d) {
    EXPECT_EQ(d.GetCheck(1397), 1);   // "Row 8"
    Click(d, 1385);                   // "Indent = 8"
    // 32 columns less an indent of 8 leave 24.
    EXPECT_EQ(d.GetDlgItemText(1030), "24");
    Click(d, 1);
  });
  CLiveOptionDlg dlg(rules);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Row 8 counted from 1 lies 7 rows below the top, hence 7/15.
  EXPECT_FLOAT_EQ(rules.VertPos(), 7.0f / 15.0f);
  EXPECT_EQ(rules.Indent(), 8);
}

TEST(BridgeWindow, RelaysWhileOpenAndShowsTheTraffic) {
  InstallAppResources();
  livetest::ReopenablePty bridgePty, devicePty;
  ShowingReporter rep;
  CCaptionControl cc;
  CConfiguration cfg;
  cc.GetComPortMap().Set(1, devicePty.SlavePath());
  cc.GetComPortMap().Set(2, bridgePty.SlavePath());
  cc.SelectDevice(kCapDevEegEn270);
  CaptionDeviceProfile p;
  cc.GetProfile(&p, kCapDevEegEn270);
  p.ComPort = 1;
  // With 8 data bits and no parity the byte 0x80 can pass through unchanged.
  p.DataBits = 8;
  p.Parity = 0;
  cc.SetProfile(&p, kCapDevEegEn270);
  cfg.m_BridgeModePort = 2;
  std::string shown;
  std::vector<uint8_t> atDevice;
  OnWindow<CBridgeDlgWnd> act([&](CBridgeDlgWnd& w) {
    bridgePty.Write({0x41, 0x0D, 0x80});
    const uint64_t deadline = MonotonicMilliseconds() + 2000;
    // This action runs inside a timer callback, which holds up the window's own event loop, so
    // events are processed here until the label has text or 2 s have passed.
    while (MonotonicMilliseconds() < deadline) {
      QApplication::processEvents();
      shown = qobject_cast<QLabel*>(w.GetDlgItem(1816))->text().toStdString();
      if (!shown.empty()) break;
    }
    atDevice = devicePty.Read(3, 2000);
    Click(w, 1);   // Exit
  });
  EXPECT_EQ(CBridgeDlgWnd::Run(cc, cfg, rep), IDOK);
  EXPECT_EQ(Hex(atDevice), "41 0D 80");
  // A printable byte is shown as its character and the others as hex in braces: 0x41 gives A, 0x0D
  // gives {0D}.
  EXPECT_EQ(shown, "A{0D}{80}");
}

TEST(AutoRepeatWindow, ANineFrameIntervalIsRefusedAndTheSettingsAreStored) {
  InstallAppResources();
  std::vector<std::string> boxes;
  SetMessageBoxHook([&](const MessageBoxRequest& r) {
    boxes.push_back(r.strText);
    return IDOK;
  });
  CCaptionControl cc;
  CConfiguration cfg;
  cfg.m_RepeatUser = 1;
  CTimecodeReader viewReader;
  OnWindow<CAutoRepeatDlgWnd> act([&](CAutoRepeatDlgWnd& w) {
    // Nine frames is the highest value still refused, as the interval must be larger than that.
    SetEdit(w, 1045, "00:00:00:09");
    Click(w, 1014);   // Start: refused before any sending
    EXPECT_FALSE(w.Rules().IsRunning());
    EXPECT_EQ(w.GetCheck(1015), 1);
    Click(w, 1005);
  });
  EXPECT_TRUE(CAutoRepeatDlgWnd::Run(cfg, cc, viewReader));
  SetMessageBoxHook(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "An invalid interval time was entered.\n\nThe interval must be larger than 9 frames.");
  // The refused interval is stored as typed: the check belongs to Start, not to closing the
  // window.
  EXPECT_EQ(cfg.m_RepeatInterval, "00:00:00:09");
}

}  // namespace
