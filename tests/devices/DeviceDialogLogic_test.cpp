// The device choice, connection, properties and Dial-Up dialogs' rules, without widgets.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/CCaptionControl.h"
#include "devices/CDeviceDialogLogic.h"
#include "devices/CDeviceSetupLogic.h"
#include "devices/CTapiDialLogic.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "platform/CSettingsStore.h"
#include "platform/Reporter.h"
#include "tests/devices/ModemPeer.h"
#include "ui/core/CCmdTarget.h"

// ---- Device choice ---------------------------------------------------------------------------------------

TEST(DeviceChoice, HdVideoModeWarnsForSubtitleDevicesOnly) {
  // OkWarning must depend on three things: subtitle mode (the false passed to Begin), a
  // high-definition video mode, and a device without support for it. Each later step changes one
  // of them and checks the result.
  CCaptionControl cc;
  CCapSubDeviceLogic d;
  d.Begin(cc, false, 4);
  d.SelectType(13);
  const std::string w = d.OkWarning();
  EXPECT_NE(w.find("(Current Video Mode = HD1080)\n\n"), std::string::npos);
  EXPECT_EQ(w.rfind("ERROR!!\n\nThe device you selected does not support HD video modes.\n\n", 0), 0u);
  EXPECT_NE(w.find("you must first select an SD video mode."), std::string::npos);
  // Type 41 gets no warning although the video mode is still 4, so the device decides here and not
  // the mode alone.
  d.SelectType(41);
  EXPECT_EQ(d.OkWarning(), "");
  CCapSubDeviceLogic c;
  c.Begin(cc, true, 4);
  c.SelectType(1);
  EXPECT_EQ(c.OkWarning(), "");
  d.SelectType(13);
  // The mode is set directly, with no new Begin. The text must therefore follow the current value:
  // mode 4 gave HD1080, mode 3 gives HD720.
  d.m_nVideoMode = 3;
  EXPECT_NE(d.OkWarning().find("HD720"), std::string::npos);
}

TEST(DeviceChoice, ListsTheModesDevicesAndCommitsTheChoice) {
  CCaptionControl cc;
  CCapSubDeviceLogic d;
  d.Begin(cc, true, 0);
  for (const DeviceListEntry& e : d.List()) EXPECT_TRUE(cc.IsCaptionDevice(e.nData)) << e.nData;
  EXPECT_EQ(d.Title(), "Caption Device");
  EXPECT_EQ(d.PropertiesLabel(), "Caption &Properties");
  d.SelectType(8);
  EXPECT_EQ(d.m_block.Profile.Type, 8);
  // The port is edited between BeginConfigure and EndConfigure, and Commit must carry it to the
  // control. A choice that never reached the control's block would fail at the ComPort check
  // below.
  d.BeginConfigure().ComPort = 5;
  d.EndConfigure(nullptr);
  d.Commit();
  EXPECT_EQ(cc.GetDeviceIndex(), 8);
  EXPECT_EQ(cc.GetBlock().Profile.ComPort, 5);
  EXPECT_EQ(cc.m_nPrevCapDevice, 8);
  struct {
    int type;
    bool configure, cavena;
  } cases[] = {{15, false, false}, {46, false, false}, {48, true, true}, {1, true, false}};
  CCapSubDeviceLogic s;
  s.Begin(cc, false, 0);
  for (auto& c : cases) {
    // One logic object goes through all four types, so SelectType has to work out both flags
    // afresh. Type 48 switches the Cavena flag on and type 1, next in the table, must switch it
    // off again.
    s.SelectType(c.type);
    EXPECT_EQ(s.ConfigureEnabled(), c.configure) << c.type;
    EXPECT_EQ(s.CavenaEnabled(), c.cavena) << c.type;
  }
}

// ---- Connection --------------------------------------------------------------------------------------------

namespace {

// Holds the two structures that Begin reads and Store writes. The profile is a separate copy taken
// after the type is set, so a test can change it without touching block.Profile.
struct Conn {
  explicit Conn(int type) {
    CapDevInit(&block);
    CapDevSetType(&block, static_cast<unsigned>(type));
    profile = block.Profile;
  }
  CaptionDeviceBlock block;
  CaptionDeviceProfile profile;
};

}  // namespace

TEST(ConnectionDialog, LanOnlyTypesForceTheLanLink) {
  for (int type : {48, 49}) {
    Conn c(type);
    // The login flag and user name are filled in so that the test can see Begin drop them. With an
    // empty block the checks below would pass without proving anything.
    c.block.LanLogin = 1;
    std::strcpy(c.block.LanUserName, "user");
    c.profile.Transport = 0;
    CCapSubConnectionLogic l;
    l.Begin(c.block, c.profile, nullptr);
    EXPECT_EQ(l.m_nLinkKind, 2);
    EXPECT_FALSE(l.m_bLogin);
    EXPECT_EQ(l.m_strUserName, "");
    const auto e = l.GetEnables();
    EXPECT_FALSE(e.serialRadio);
    EXPECT_FALSE(e.modemRadio);
    EXPECT_FALSE(e.login);
    EXPECT_TRUE(e.lanAddress);
    // Store has to write the dropped values back too: the old "user" in the block becomes an empty
    // string and transport 0 becomes 2.
    l.Store(c.block, c.profile);
    EXPECT_EQ(c.profile.Transport, 2);
    EXPECT_EQ(c.block.LanUserName[0], '\0');
  }
}

TEST(ConnectionDialog, LanTextsAreCutTo254Characters) {
  Conn c(1);
  CCapSubConnectionLogic l;
  l.Begin(c.block, c.profile, nullptr);
  l.m_strIPAddr = std::string(300, '1');
  // 255 is the first length over the limit, so it catches an off-by-one that the 300-character
  // address would miss. The strnlen calls below stay inside each field even if no terminator was
  // written.
  l.m_strPassword = std::string(255, 'p');
  l.m_strUserName = "";
  l.Store(c.block, c.profile);
  EXPECT_EQ(strnlen(c.block.IPAddr, sizeof c.block.IPAddr), 254u);
  EXPECT_EQ(strnlen(c.block.LanPassword, sizeof c.block.LanPassword), 254u);
  EXPECT_EQ(c.block.LanUserName[0], '\0');
}

TEST(ConnectionDialog, AListWithoutSelectionKeepsTheOldValue) {
  Conn c(1);
  c.profile.Baud = 14400;   // not in the list
  c.profile.ComPort = 3;
  CCapSubConnectionLogic l;
  l.Begin(c.block, c.profile, nullptr);
  // A position of -1 means that nothing in the list is selected. Positions count from 0, so port 3
  // shows as position 2, and position 0 is stored as port 1 further down.
  EXPECT_EQ(l.m_nBaud, -1);
  EXPECT_EQ(l.m_nPort, 2);
  l.m_nPort = 0;
  l.m_nParity = -1;
  // Read before Store, so the later comparison is against the value that Store was meant to leave
  // alone.
  const int parity = c.profile.Parity;
  l.Store(c.block, c.profile);
  EXPECT_EQ(c.profile.Baud, 14400);
  EXPECT_EQ(c.profile.Parity, parity);
  EXPECT_EQ(c.profile.ComPort, 1);
  // A listed rate is stored from its position.
  l.m_nBaud = 3;
  l.Store(c.block, c.profile);
  EXPECT_EQ(c.profile.Baud, 9600);
}

TEST(ConnectionDialog, CardAddressesAndTheRangeOfTheDelay) {
  Conn card(30);
  // Type 30 has an empty port list, so there is no position to store the address from, and Store
  // leaves 0 in place of 0x1A8.
  card.profile.IoAddress = 0x1A8;
  CCapSubConnectionLogic l;
  l.Begin(card.block, card.profile, nullptr);
  EXPECT_FALSE(l.m_bSerialMode);
  EXPECT_TRUE(l.PortList().empty());
  EXPECT_EQ(l.PortLabel(), "I/O address:");
  l.Store(card.block, card.profile);
  EXPECT_EQ(card.profile.IoAddress, 0);
  Conn c14(14);
  c14.profile.IoAddress = 0x2E8;
  // The same logic object is begun again with another type, so Begin must replace the list and the
  // position left by the card. Address 0x2E8 is the sixth of seven entries, hence position 5.
  l.Begin(c14.block, c14.profile, nullptr);
  ASSERT_EQ(l.PortList().size(), 7u);
  EXPECT_EQ(l.PortList()[5], "2E8");
  EXPECT_EQ(l.m_nPort, 5);
  // The pair 1000 and 999 marks the upper end of the accepted delay: the first is refused, the
  // second passes.
  l.m_nDelayMs = 1000;
  EXPECT_FALSE(l.Validate(nullptr));
  l.m_nDelayMs = 999;
  EXPECT_TRUE(l.Validate(nullptr));
}

TEST(ConnectionDialog, WithoutModemLinesAModemLinkShowsAsSerial) {
  Conn c(1);
  c.profile.Transport = 1;
  CTapiCtrl tapi;   // no modem ports
  CCapSubConnectionLogic l;
  l.Begin(c.block, c.profile, &tapi);
  // The stored transport 1 is a modem link, but with no modem port to offer it is shown as kind 0,
  // and the modem choice is disabled.
  EXPECT_EQ(l.m_nLinkKind, 0);
  EXPECT_FALSE(l.GetEnables().modemRadio);
  l.Store(c.block, c.profile);
  EXPECT_EQ(c.profile.TapiDevice, 1);   // at least 1
}

// ---- Properties sheet ----------------------------------------------------------------------------------------

TEST(SetupSheet, ControlPageMasksAndTheRowWidth) {
  CCaptionControl cc;
  cc.SelectDevice(1);
  // A reference into the control, so the values that End writes can be read through b without
  // fetching the block again.
  CaptionDeviceBlock& b = cc.GetBlock();
  // These values lie outside what the page can show. Mask 0x1FF comes back as 0xFF, keeping its
  // low eight bits. Channel 0x100 and foreground index 0 both show as position 0 and are stored as
  // 1.
  b.PassthroughMask = 0x1FF;
  b.Channel = 0x100;
  b.DefForgndIndex = 0;
  cc.m_nLiveCharsPerLine = 37;
  CCapSubSetupLogic s;
  s.Begin(cc, {});
  EXPECT_EQ(s.Kind(), SetupSheetKind::Caption);
  EXPECT_TRUE(s.m_control.m_bPass1);
  EXPECT_TRUE(s.m_control.m_bPass2);
  EXPECT_EQ(s.m_control.m_nChannel, 0);
  EXPECT_EQ(s.m_colors.m_nForeground, 0);
  s.m_control.m_strField2 = std::string(20, 'x');
  ASSERT_TRUE(s.Validate(nullptr));
  s.End(true);
  EXPECT_EQ(b.PassthroughMask, 0xFF);
  EXPECT_EQ(b.Channel, 1);
  EXPECT_EQ(b.DefForgndIndex, 1);
  EXPECT_EQ(std::string(b.Field2Str), std::string(20, 'x'));
  EXPECT_EQ(cc.m_nLiveCharsPerLine, 32);   // an EEG-style encoder
  EXPECT_EQ(b.EnaBlockRollUp, 0);
  cc.SelectDevice(33);
  cc.m_nLiveCharsPerLine = 37;
  CCapSubSetupLogic v;
  v.Begin(cc, {});
  v.End(true);
  EXPECT_EQ(cc.m_nLiveCharsPerLine, 37);   // the Virtual Encoder keeps it
}

TEST(SetupSheet, KindsRangesAndTranscoderMaps) {
  CCaptionControl cc;
  EXPECT_EQ(CCapSubSetupLogic::KindOf(cc, 46), SetupSheetKind::Subtitle);
  EXPECT_EQ(CCapSubSetupLogic::KindOf(cc, 14), SetupSheetKind::Card);
  EXPECT_EQ(CCapSubSetupLogic::KindOf(cc, 8), SetupSheetKind::Caption);
  cc.SelectDevice(8);
  // Each map packs one entry per byte, lowest byte first. In 0x0000FF02 the first entry is 0x02,
  // giving 2, and the second is 0xFF, of which the low six bits count.
  uint32_t service = 0x0000FF02, language = 0x00000003;
  CCapSubSetupLogic s;
  // The sheet gets the addresses of both maps and End writes through them, so the two variables
  // must live until End has run.
  s.Begin(cc, {&service, &language});
  EXPECT_EQ(s.m_control.m_service[0], 2);
  EXPECT_EQ(s.m_control.m_service[1], 6);   // 0x3F capped at 6
  EXPECT_EQ(s.m_control.m_language[0], 3);
  // A roll-up of 5 is refused and 4 is accepted, which fixes the upper limit.
  s.m_general.m_nRollUp = 5;
  EXPECT_FALSE(s.Validate(nullptr));
  s.m_general.m_nRollUp = 4;
  s.m_control.m_service[2] = 5;
  ASSERT_TRUE(s.Validate(nullptr));
  s.End(true);
  // Byte by byte from the low end: 0x82 is service 2 with the top bit set by End, 0x06 is the
  // capped second entry, 0x05 is the value chosen above, and the fourth stays 0. The language map
  // gets the same top bit.
  EXPECT_EQ(service, 0x00050682u);
  EXPECT_EQ(language & 0x80u, 0x80u);
  // Field 2 init: C3 on a type that takes it, not on type 1.
  s.m_control.m_nChannel = 2;
  s.m_control.m_nType = 3;
  EXPECT_TRUE(s.m_control.Field2Enabled());
  s.m_control.m_nType = 1;
  EXPECT_FALSE(s.m_control.Field2Enabled());
}

// ---- Dial-Up ---------------------------------------------------------------------------------------------

namespace {

// Stands in for the dialog window: it passes each call state message to OnCallState and notes when
// that returns true, the signal to start the call timer. The handler keeps a reference to the
// logic, which must outlive the window.
struct StateWindow : CCmdTarget {
  StateWindow(CTapiDialLogic& l) {
    OnMessage(WM_TAPI_CALL_STATE, [this, &l](intptr_t w, intptr_t r) {
      if (l.OnCallState(static_cast<int>(w), static_cast<uint32_t>(r))) timerStarted = true;
      return 0;
    });
  }
  bool timerStarted = false;
};

}  // namespace

TEST(DialUp, CanonicalNumberAndEnabling) {
  CTapiCtrl tapi;
  CTapiDialLogic l(tapi);
  l.m_countryCodes = {1, 44};
  l.m_countryNames = {"United States", "United Kingdom"};
  // The selection is an index into both country lists, so 1 picks code 44. The area code appears
  // in brackets only when it is not empty.
  l.m_nCountrySel = 1;
  l.m_strPhoneNumber = "79460000";
  EXPECT_EQ(l.CanonicalNumber(), "+44 79460000");
  l.m_strAreaCode = "20";
  EXPECT_EQ(l.CanonicalNumber(), "+44 (20) 79460000");
  EXPECT_FALSE(l.Enable().dial);   // no modem line
  l.m_lineNames = {"Modem on COM1"};
  l.m_lineNumbers = {0};
  EXPECT_TRUE(l.Enable().dial);
  l.m_strPhoneNumber.clear();
  EXPECT_FALSE(l.Enable().dial);
}

TEST(DialUp, ConnectsStartsTheTimerAndHangupKeepsItsText) {
  devicetest::ModemPeer modem;
  ASSERT_TRUE(modem.Ok());
  // Maps COM port 1 to the slave side of the peer's terminal, so dialling through modem port "1"
  // reaches the scripted modem.
  CComPortMap ports;
  ports.Set(1, modem.SlavePath());
  CTapiCtrl tapi;
  tapi.SetComPortMap(&ports);
  tapi.m_strModemPorts = "1";
  tapi.m_strPhoneNumber = "5551234";
  tapi.m_strCityCode = "212";
  tapi.SetEscapeGuardMs(20);
  CMessageQueue queue;
  tapi.SetMessageQueue(&queue);
  CTapiDialLogic l(tapi);
  StateWindow wnd(l);
  const CMessageQueue::HWND h = queue.Register(&wnd);
  // BeginRun switches off the notification of the main window while the dialog is up, and EndRun
  // switches it on again. The two calls belong together.
  ASSERT_TRUE(l.BeginRun());
  EXPECT_FALSE(tapi.GetNotifyMainWindow());
  EXPECT_EQ(l.m_strAreaCode, "212");   // the location's city code
  l.OnInitDialog(h);
  ASSERT_GE(l.m_nCountrySel, 0);
  l.OnDial();
  EXPECT_TRUE(modem.WaitCommand("ATD5551234", 2000));   // the location's own area code is not dialled
  const uint64_t deadline = MonotonicMilliseconds() + 3000;
  // Call states arrive as queued messages, so the handler runs only inside DispatchPending.
  // Without this pumping the status would never change, and the deadline keeps a failure from
  // hanging the test.
  while (!wnd.timerStarted && MonotonicMilliseconds() < deadline) {
    queue.DispatchPending();
    SleepMilliseconds(5);
  }
  EXPECT_TRUE(wnd.timerStarted);
  EXPECT_EQ(l.m_strStatus, "Connected");
  EXPECT_TRUE(l.Enable().hangup);
  l.OnHangup();
  EXPECT_EQ(l.m_strStatus, "Call aborted by user");
  EXPECT_FALSE(l.OnCallState(8, 1));   // a late state does not overwrite it
  EXPECT_EQ(l.m_strStatus, "Call aborted by user");
  CSettingsStore st;
  // With a settings store given, EndRun saves the dialled number under "Tapi", even though the
  // call was hung up.
  l.EndRun(false, &st);
  EXPECT_TRUE(tapi.GetNotifyMainWindow());
  std::string saved;
  EXPECT_TRUE(st.GetString("Tapi", "PhoneNum", saved));
  EXPECT_EQ(saved, "5551234");
}

TEST(DialUp, BusyShowsItsStatusText) {
  devicetest::ModemPeer modem("BUSY");
  ASSERT_TRUE(modem.Ok());
  CComPortMap ports;
  ports.Set(1, modem.SlavePath());
  CTapiCtrl tapi;
  tapi.SetComPortMap(&ports);
  tapi.m_strModemPorts = "1";
  tapi.m_strPhoneNumber = "5551234";
  CMessageQueue queue;
  tapi.SetMessageQueue(&queue);
  CTapiDialLogic l(tapi);
  StateWindow wnd(l);
  ASSERT_TRUE(l.BeginRun());
  l.OnInitDialog(queue.Register(&wnd));
  l.OnDial();
  const uint64_t deadline = MonotonicMilliseconds() + 3000;
  // A busy line never starts the timer, so this loop waits for the status text instead. It still
  // has to dispatch messages for that text to arrive.
  while (l.m_strStatus != "Line is busy" && MonotonicMilliseconds() < deadline) {
    queue.DispatchPending();
    SleepMilliseconds(5);
  }
  EXPECT_EQ(l.m_strStatus, "Line is busy");
  EXPECT_EQ(tapi.GetError(), 9904);
  EXPECT_TRUE(l.Enable().dial);   // the port was released: dial again
  l.EndRun(false, nullptr);
}
