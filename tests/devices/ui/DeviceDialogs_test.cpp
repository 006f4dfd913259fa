// The device windows on real widgets (offscreen): the Dial-Up window against a scripted modem on a
// pseudo-terminal pair, the HD warning of the device choice, the connection window's OK without a baud
// selection, the properties sheet with pages added by factory, and Retrieve Caption's Start and Stop.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "codec/ICaptionRowSink.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "devices/ui/CDeviceDialogs.h"
#include "devices/ui/CRetrieveCapDlg.h"
#include "devices/ui/CTapiDialDlg.h"
#include "platform/Reporter.h"
#include "tests/devices/ModemPeer.h"
#include "ui/qt/MessageBox.h"

namespace {

// Drives modal device windows from inside their own event loops and checks what they leave behind
// in the controls and profiles. A test prepares its devices, arms an OnModal helper with the
// actions to perform, then calls the window's static Run, which blocks until those actions or the
// window itself close it. The modem and retrieval tests put a pseudo-terminal in place of the
// serial port, so bytes pass through the real port code. The fixture supplies a fresh offscreen
// QApplication for each test and removes any message box hook afterwards.
class DeviceWindows : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    m_pApp = std::make_unique<QApplication>(m_argc, m_argv);
  }
  void TearDown() override {
    SetMessageBoxHook(nullptr);
    m_pApp.reset();
  }

private:
  int m_argc = 1;
  char m_arg0[8] = "test";
  char* m_argv[2] = {m_arg0, nullptr};
  std::unique_ptr<QApplication> m_pApp;
};

// Runs `act` on the modal window of type T once it shows (polled every 10 ms, for at most 5 s).
template <class T>
class OnModal {
public:
  // Create this before the blocking Run call: the timer first ticks in the event loop that Run
  // starts. The callback captures this, so the object has to stay in scope until Run returns.
  explicit OnModal(std::function<void(T&)> act) : m_act(std::move(act)) {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      // 500 ticks of 10 ms give the 5 seconds. After that the action is not tried again, and
      // Seen() stays false if the window never came.
      if (++m_nTicks > 500) m_timer.stop();
      // Windows of another type are passed over and polling goes on. With T = QDialog, however,
      // whichever dialog is modal at that tick is taken.
      auto* w = dynamic_cast<T*>(QApplication::activeModalWidget());
      if (w == nullptr || !w->isVisible()) return;
      // The timer stops before the action runs, because actions call QTest::qWait, and a tick
      // inside that nested loop would start the action a second time.
      m_timer.stop();
      m_bSeen = true;
      m_act(*w);
    });
    m_timer.start();
  }
  bool Seen() const { return m_bSeen; }

private:
  std::function<void(T&)> m_act;
  QTimer m_timer;
  int m_nTicks = 0;
  bool m_bSeen = false;
};

// Finds the button by its role and not by its text, so the lookup does not depend on the caption.
// The result is null if the window has no button box.
QPushButton* OkButton(QWidget& w) {
  auto* box = w.findChild<QDialogButtonBox*>();
  return box != nullptr ? box->button(QDialogButtonBox::Ok) : nullptr;
}
QPushButton* CancelButton(QWidget& w) {
  auto* box = w.findChild<QDialogButtonBox*>();
  return box != nullptr ? box->button(QDialogButtonBox::Cancel) : nullptr;
}

}  // namespace

TEST_F(DeviceWindows, DialUpClosesWithOkOneSecondAfterConnect) {
  devicetest::ModemPeer modem("CONNECT 9600");
  ASSERT_TRUE(modem.Ok());
  CComPortMap ports;
  // The port number must agree with m_strModemPorts below, which lists the ports the dialler may
  // use.
  ports.Set(1, modem.SlavePath());
  CTapiCtrl tapi;
  tapi.SetComPortMap(&ports);
  tapi.m_strModemPorts = "1";
  tapi.m_strPhoneNumber = "5551234";
  // Hanging up a modem involves a silent guard time around its escape sequence; 20 ms keeps the
  // test short.
  tapi.SetEscapeGuardMs(20);
  uint64_t clicked = 0;
  std::string status;
  OnModal<CTapiDialDlg> act([&](CTapiDialDlg& d) {
    ASSERT_TRUE(d.DialButton()->isEnabled());
    // Taken before the click, so the measured span covers the dialling as well as the delay before
    // closing and cannot come out shorter than that delay.
    clicked = MonotonicMilliseconds();
    d.DialButton()->click();
  });
  const bool ok = CTapiDialDlg::Run(tapi, nullptr, nullptr);
  const uint64_t ended = MonotonicMilliseconds();
  EXPECT_TRUE(act.Seen());
  EXPECT_TRUE(ok);
  EXPECT_TRUE(tapi.IsConnected());
  EXPECT_GE(ended - clicked, static_cast<uint64_t>(CTapiDialDlg::kConnectedCloseMs));
  EXPECT_TRUE(tapi.GetNotifyMainWindow());
  // The caption transport has the port now.
  const uint8_t b[] = {0x94, 0x2C};
  EXPECT_TRUE(tapi.Link().Write(b, 2));
  EXPECT_TRUE(modem.WaitData(2, 2000));
  // A successful dial leaves the connection open after the window has gone, so it is shut down
  // here while the port map and the modem peer still exist.
  tapi.Shutdown();
}

TEST_F(DeviceWindows, DialUpHangupShowsCallAbortedAndCancelReleases) {
  devicetest::ModemPeer modem("");   // the dial is never answered
  ASSERT_TRUE(modem.Ok());
  CComPortMap ports;
  ports.Set(1, modem.SlavePath());
  CTapiCtrl tapi;
  tapi.SetComPortMap(&ports);
  tapi.m_strModemPorts = "1";
  tapi.m_strPhoneNumber = "5551234";
  std::string status;
  OnModal<CTapiDialDlg> act([&](CTapiDialDlg& d) {
    d.DialButton()->click();
    // Runs the event loop so that the dial is under way before Hangup is checked and pressed.
    QTest::qWait(100);
    EXPECT_TRUE(d.HangupButton()->isEnabled());
    d.HangupButton()->click();
    // Copied while the window is still there, since Run owns it and the label cannot be read after
    // Run returns.
    status = d.StatusLabel()->text().toStdString();
    EXPECT_TRUE(d.DialButton()->isEnabled());
    d.reject();
  });
  EXPECT_FALSE(CTapiDialDlg::Run(tapi, nullptr, nullptr));
  EXPECT_EQ(status, "Call aborted by user");
  EXPECT_FALSE(tapi.IsInUse());
}

TEST_F(DeviceWindows, DeviceChoiceWarnsInHd1080AndStaysOpen) {
  std::vector<std::string> boxes;
  SetMessageBoxHook([&](const MessageBoxRequest& r) {
    boxes.push_back(r.strText);
    return 1;
  });
  CCaptionControl cc;
  cc.m_nPrevSubDevice = 13;
  bool stillOpen = false;
  OnModal<QDialog> act([&](QDialog& d) {
    OkButton(d)->click();
    // A refused OK has to leave the window visible. Cancel then follows, as Run would otherwise
    // keep waiting.
    stillOpen = d.isVisible();
    CancelButton(d)->click();
  });
  // The 4 is the video mode that the warning reports as HD1080.
  EXPECT_FALSE(CCapSubDeviceDlg::Run(nullptr, cc, false, 4));
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("(Current Video Mode = HD1080)"), std::string::npos);
}

TEST_F(DeviceWindows, ConnectionOkWithoutBaudKeepsTheOldBaud) {
  CaptionDeviceBlock block;
  CapDevInit(&block);
  CapDevSetType(&block, 1);
  CaptionDeviceProfile p = block.Profile;
  p.Baud = 14400;
  OnModal<QDialog> act([&](QDialog& d) {
    auto combos = d.findChildren<QComboBox*>();
    ASSERT_GE(combos.size(), 2);
    // 14400 selects no entry in the list, so the index is -1. OK must not turn that into a rate,
    // and the profile keeps its 14400.
    EXPECT_EQ(combos[1]->currentIndex(), -1);   // the baud list
    OkButton(d)->click();
  });
  EXPECT_TRUE(CCapSubConnectionDlg::EditConnection(nullptr, block, p, nullptr));
  EXPECT_EQ(p.Baud, 14400);
}

namespace {

// The counter is reached through a pointer because the sheet owns the pages, and they may be gone
// by the time the test reads the number of Store calls.
struct NamedPage : CSetupSheetPage {
  NamedPage(std::string t, int* pStores, QWidget* parent) : CSetupSheetPage(parent), title(std::move(t)), stores(pStores) {}
  std::string Title() const override { return title; }
  void Store() override { ++*stores; }
  std::string title;
  int* stores;
};

}  // namespace

TEST_F(DeviceWindows, SheetTakesTheCardPagesFromFactoriesAndOpensOnTheFontPage) {
  int stores = 0;
  std::vector<SetupPageFactory> f;
  for (const char* t : {"Control", "General", "Font", "Colors"})
    f.push_back([t, &stores](CCaptionControl&, QWidget* parent) {
      return std::make_unique<NamedPage>(t, &stores, parent);
    });
  // The factory list is static and outlives this test, while its lambdas hold a reference to the
  // local stores. It is emptied again below, before that reference would dangle.
  CCapSubSetupSheet::SetCardPageFactories(f);
  CCaptionControl cc;
  cc.SelectDevice(14);
  std::vector<std::string> titles;
  int current = -1;
  OnModal<QDialog> act([&](QDialog& d) {
    auto* tabs = d.findChild<QTabWidget*>();
    for (int i = 0; i < tabs->count(); ++i) titles.push_back(tabs->tabText(i).toStdString());
    current = tabs->currentIndex();
    OkButton(d)->click();
  });
  EXPECT_TRUE(CCapSubSetupSheet::Run(nullptr, cc, true));
  EXPECT_EQ(titles, (std::vector<std::string>{"Control", "General", "Font", "Colors"}));
  // The true passed to Run asks for the font page, which is third in factory order and so has
  // index 2.
  EXPECT_EQ(current, 2);
  // One OK stores each of the four pages once, including those that were not shown.
  EXPECT_EQ(stores, 4);
  EXPECT_EQ(cc.m_CodiSettingsChanged, 1);
  CCapSubSetupSheet::SetCardPageFactories({});
  // A subtitle device shows the subtitle General page only.
  cc.SelectDevice(46);
  titles.clear();
  OnModal<QDialog> sub([&](QDialog& d) {
    auto* tabs = d.findChild<QTabWidget*>();
    for (int i = 0; i < tabs->count(); ++i) titles.push_back(tabs->tabText(i).toStdString());
    CancelButton(d)->click();
  });
  EXPECT_FALSE(CCapSubSetupSheet::Run(nullptr, cc, false));
  EXPECT_EQ(titles, (std::vector<std::string>{"General"}));
}

namespace {

// Reports a fixed time code and has no captured bytes to give, so the captions decoded in these
// tests can only have come from the pseudo-terminal.
struct IdleReader : IRetrieveReader {
  bool IsOpen() const override { return open; }
  bool OpenDevice() override { return open = true; }
  void CloseDevice() override { open = false; }
  bool ReadDeviceTimecode(CTimecode* p) override {
    *p = CTimecode(300, 0);
    return true;
  }
  void SetCaptureEnabled(bool) override {}
  bool PopCaptureByte(uint8_t*) override { return false; }
  void FlushCapture() override {}
  bool open = false;
};

}  // namespace

// A retrieval device (type 21) on a PTY pair, with the window's rules over it.
struct RetrieveRig {
  // Declaration order matters: the logic works on cc, reader and decoder by reference, so it comes
  // last and is destroyed first.
  devicetest::PtyPair pty;
  CSilentReporter rep;
  CCaptionControl cc;
  IdleReader reader;
  CCapDecoder decoder;
  std::unique_ptr<CRetrieveCapLogic> pLogic;
  RetrieveRig() {
    cc.SetReporter(&rep);
    cc.m_nCaptureDevice = 21;
    cc.m_bCaptureVChip = cc.m_bCaptureWebTV = cc.m_bCaptureWinkT2 = cc.m_bCaptureWinkXDS = false;
    cc.SelectDevice(21);
    // The port number is read from the profile, so the device must be selected before its port can
    // be mapped to the pseudo-terminal.
    cc.GetComPortMap().Set(cc.GetBlock().Profile.ComPort, pty.SlavePath());
    pLogic = std::make_unique<CRetrieveCapLogic>(cc, reader, decoder);
    // Input that arrives just after Start is discarded for this long. The tests wait 80 ms before
    // writing, well beyond the 20 ms.
    pLogic->m_nDiscardMs = 20;
  }
};

TEST_F(DeviceWindows, RetrieveStartDecodesThroughTheWindowsQueue) {
  RetrieveRig rig;
  ASSERT_TRUE(rig.pty.Ok());
  devicetest::PtyPair& pty = rig.pty;
  CRetrieveCapLogic& logic = *rig.pLogic;
  CCaptionRowCollector rows;
  std::string processed;
  OnModal<CRetrieveCapDlg> act([&](CRetrieveCapDlg& d) {
    d.StartButton()->click();
    EXPECT_TRUE(logic.m_bRetrieving);
    QTest::qWait(80);
    const std::vector<uint8_t> bytes = {0x14, 0x20, 0x14, 0x70, 'O', 'K', 0x14, 0x2F};
    pty.Write(bytes);
    // Waits by running the event loop, because the window's queue is emptied there. A plain sleep
    // would block the decoding it waits for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rows.m_rows.empty(); }, 3000));
    processed = d.ProcessedLabel()->text().toStdString();
    d.StopButton()->click();
    EXPECT_FALSE(logic.m_bRetrieving);
    d.reject();
  });
  EXPECT_EQ(CRetrieveCapDlg::Run(logic, &rows, 1), 1);
  ASSERT_FALSE(rows.m_rows.empty());
  EXPECT_EQ(rows.m_rows[0].m_strText, u"OK");
  EXPECT_EQ(processed, "1");
}

// The unattended start (YouTubeLive=1): the window checks "Disable Database Updatinig" and presses Start by
// itself, so what is read goes only to the relay and no row is written.
TEST_F(DeviceWindows, RetrieveStartsByItselfForAnUnattendedRelay) {
  RetrieveRig rig;
  ASSERT_TRUE(rig.pty.Ok());
  devicetest::PtyPair& pty = rig.pty;
  CRetrieveCapLogic& logic = *rig.pLogic;
  CCaptionRowCollector rows;
  bool started = false, noDocument = false;
  OnModal<CRetrieveCapDlg> act([&](CRetrieveCapDlg& d) {
    // Nothing clicks Start here. The wait ends as soon as the window has started by itself, and
    // the flag is copied next for checking after Run.
    started = QTest::qWaitFor([&] { return logic.m_bRetrieving; }, 3000);
    noDocument = logic.m_bNoDocumentUpdate;
    QTest::qWait(80);
    pty.Write(std::vector<uint8_t>{0x14, 0x20, 0x14, 0x70, 'O', 'K', 0x14, 0x2F});
    // No row is expected, so there is no condition to wait for. The fixed 300 ms gives the bytes
    // time to be read, without which an empty list would prove nothing.
    QTest::qWait(300);
    d.StopButton()->click();
    d.reject();
  });
  // The last argument asks for the unattended start. The same bytes gave one row in the test
  // above, so the empty list comes from m_bNoDocumentUpdate.
  EXPECT_EQ(CRetrieveCapDlg::Run(logic, &rows, 1, nullptr, {}, true), 1);
  EXPECT_TRUE(started);
  EXPECT_TRUE(noDocument);
  EXPECT_TRUE(rows.m_rows.empty());
}
