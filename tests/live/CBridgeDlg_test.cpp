// Bridge mode between two pseudo-terminal pairs: one plays the other captioning system on the bridge port,
// the other the caption device. Bytes pass unchanged both ways; the traffic texts, the error log and the
// refusal of a bridge on the device's own port.
#include <gtest/gtest.h>

#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "live/CBridgeDlg.h"
#include "tests/devices/DevicePeers.h"
#include "tests/devices/DeviceTestHost.h"
#include "tests/live/LiveTestPty.h"

using namespace devicetest;

namespace {

// Both ends of the bridge, plus the objects the dialog is built on. Members are destroyed in
// reverse order, so the dialog, declared last, goes before the control, configuration and reporter
// it was given, and the pseudo terminals go last.
struct Bridge {
  livetest::ReopenablePty bridgePty, devicePty;
  ShowingReporter rep;
  CCaptionControl cc;
  CConfiguration config;
  std::unique_ptr<CBridgeDlg> dlg;
  // COM1 is the caption device and COM2 the other system. The default of 2 keeps the two apart,
  // while passing 1 makes both claim the same port.
  explicit Bridge(int nBridgePort = 2) {
    cc.GetComPortMap().Set(1, devicePty.SlavePath());
    cc.GetComPortMap().Set(2, bridgePty.SlavePath());
    cc.SelectDevice(kCapDevEegEn270);
    CaptionDeviceProfile p;
    // Reading the stored profile first keeps its other fields; only the port and line settings
    // that the summary text shows are overwritten.
    cc.GetProfile(&p, kCapDevEegEn270);
    p.ComPort = 1;
    p.Baud = 9600;
    p.DataBits = 8;
    p.Parity = 0;
    p.StopBits = 1;
    cc.SetProfile(&p, kCapDevEegEn270);
    config.m_BridgeModePort = nBridgePort;
    dlg = std::make_unique<CBridgeDlg>(cc, config, rep);
  }
  // Dispatches what the links post until the condition holds or two seconds pass.
  bool PumpUntil(const std::function<bool()>& done) {
    const uint64_t deadline = MonotonicMilliseconds() + 2000;
    while (MonotonicMilliseconds() < deadline) {
      dlg->DispatchPending();
      if (done()) return true;
      SleepMilliseconds(2);
    }
    // Nothing is dispatched after the last sleep, so this only evaluates the condition once more
    // before giving up.
    return done();
  }
};

TEST(BridgeDlg, BytesPassUnchangedBothWaysAndShowAsText) {
  Bridge b;
  ASSERT_TRUE(b.bridgePty.Ok() && b.devicePty.Ok());
  // The empty check keeps the failure text from indexing a reporter that has no messages.
  ASSERT_TRUE(b.dlg->Open()) << (b.rep.Messages().empty() ? "" : b.rep.Messages()[0]);
  EXPECT_EQ(b.dlg->BridgePortText(), "COM2");
  EXPECT_EQ(b.dlg->DeviceSummary(),
            b.cc.GetDeviceName(kCapDevEegEn270) + "\r\nCOM1\r\n9600 Baud\r\n8 Data bits\r\n1 stop bit\r\nno parity");
  // One printable byte and two that are not: the display writes the latter as hex in braces, while
  // the device must still receive the raw values.
  b.bridgePty.Write({0x41, 0x0D, 0x80});
  ASSERT_TRUE(b.PumpUntil([&] { return b.dlg->TrafficA() == "A{0D}{80}"; })) << b.dlg->TrafficA();
  EXPECT_EQ(Hex(b.devicePty.Read(3, 2000)), "41 0D 80");
  b.devicePty.Write({0x06});
  ASSERT_TRUE(b.PumpUntil([&] { return b.dlg->TrafficB() == "{06}"; }));
  EXPECT_EQ(Hex(b.bridgePty.Read(1, 2000)), "06");
  b.dlg->Close();
  EXPECT_FALSE(b.dlg->LinkA().IsOpen());
  EXPECT_FALSE(b.dlg->LinkB().IsOpen());
}

TEST(BridgeDlg, TrafficKeepsFiveLinesOfTwentyOneColumns) {
  Bridge b;
  ASSERT_TRUE(b.dlg->Open());
  // 21 plain characters fill a line; the 22nd starts the next one.
  std::vector<uint8_t> line(21, 'a');
  b.bridgePty.Write(line);
  b.bridgePty.Write({'b'});
  ASSERT_TRUE(b.PumpUntil([&] { return b.dlg->TrafficA() == std::string(21, 'a') + "\nb"; })) << b.dlg->TrafficA();
  // Lines 2 to 5 complete the five shown; the sixth pushes out the first.
  std::vector<uint8_t> more(20, 'b');
  // With the 20 b's this makes 83 bytes: the b already on the second line grows to 21, then three
  // full lines follow.
  for (char c : {'c', 'd', 'e'}) more.insert(more.end(), 21, static_cast<uint8_t>(c));
  b.bridgePty.Write(more);
  std::string five = std::string(21, 'a');
  for (char c : {'b', 'c', 'd', 'e'}) five += "\n" + std::string(21, c);
  ASSERT_TRUE(b.PumpUntil([&] { return b.dlg->TrafficA() == five; })) << b.dlg->TrafficA();
  b.bridgePty.Write({'f'});
  // Dropping 22 characters removes the 21 a's and their line break.
  ASSERT_TRUE(b.PumpUntil([&] { return b.dlg->TrafficA() == five.substr(22) + "\nf"; })) << b.dlg->TrafficA();
}

TEST(BridgeDlg, TheLogNamesLineEventsInOrderAndKeepsFiveEntries) {
  Bridge b;
  ASSERT_TRUE(b.dlg->Open());
  b.dlg->OnLinkMessage(WM_DATALINK_EVENT, kLinkEvCts | kLinkEvDsr, &b.dlg->LinkA());
  EXPECT_EQ(b.dlg->Log(), "COM 2 CTS changed state\nCOM 2 DSR changed state");
  b.dlg->OnLinkMessage(WM_DATALINK_ERROR, 5, &b.dlg->LinkB());
  // The flags are OR-ed, so their order here carries no meaning; the log's order is the handler's
  // own. These three entries make six in all, which pushes out the CTS line.
  b.dlg->OnLinkMessage(WM_DATALINK_EVENT, kLinkEvRing | kLinkEvErr | kLinkEvRlsd, &b.dlg->LinkB());
  EXPECT_EQ(b.dlg->Log(),
            "COM 2 DSR changed state\nCOM 1 Error 5\nCOM 1 RLSD changed state\nCOM 1 Line status error occurred\n"
            "COM 1 Ring signal detected");
  CDataLinkSerial stranger;
  b.dlg->OnLinkMessage(WM_DATALINK_ERROR, 7, &stranger);   // not one of the bridge's links
  EXPECT_EQ(b.dlg->Log().find("Error 7"), std::string::npos);
}

TEST(BridgeDlg, TheDevicesOwnPortIsRefusedByName) {
  Bridge b(1);
  EXPECT_FALSE(b.dlg->Open());
  ASSERT_EQ(b.rep.Messages().size(), 1u);
  EXPECT_EQ(b.rep.Messages()[0],
            "Error starting Bridge Mode.\n\nBridge mode is configured to use the same port as the device (COM1).");
  EXPECT_FALSE(b.dlg->LinkA().IsOpen());
}

TEST(BridgeDlg, AMissingDevicePortClosesTheBridgePortAgain) {
  Bridge b;
  // The dialog already exists, so the refusal below shows that Open uses the port map as it stands
  // then.
  b.cc.GetComPortMap().Set(1, "/nonexistent/tty-for-bridge-test");
  EXPECT_FALSE(b.dlg->Open());
  ASSERT_EQ(b.rep.Messages().size(), 1u);
  // A search limited to position 0 is a prefix test, leaving the text after the error code
  // unchecked.
  EXPECT_EQ(b.rep.Messages()[0].rfind("Error Opening COM 1\n\nError code = 2\n\n", 0), 0u) << b.rep.Messages()[0];
  EXPECT_FALSE(b.dlg->LinkA().IsOpen());
}

TEST(BridgeSettingsDlg, PortListAndChoice) {
  EXPECT_EQ(CBridgeSettingsDlg::PortNames().size(), 10u);
  EXPECT_EQ(CBridgeSettingsDlg::PortNames()[2], "COM3");
  // Ports count from 1 and list positions from 0: port 0 selects nothing, position 2 gives port 3,
  // and port 4 sits at position 3.
  CBridgeSettingsDlg none(0);
  EXPECT_EQ(none.Selection(), -1);
  none.Select(2);
  EXPECT_EQ(none.Port(), 3);
  EXPECT_EQ(CBridgeSettingsDlg(4).Selection(), 3);
}

}  // namespace
