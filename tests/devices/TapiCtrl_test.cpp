// The dial-up line over an AT modem on a pseudo-terminal pair: result codes, the dial's parts, the call
// states posted to the Dial-Up window, the port lent to the caption transport, and the reconnection request.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "devices/CCaptionControl.h"
#include "devices/CModemResults.h"
#include "devices/CTapiCtrl.h"
#include "platform/CSettingsStore.h"
#include "platform/Reporter.h"
#include "tests/devices/ModemPeer.h"
#include "ui/core/CCmdTarget.h"

using devicetest::ModemPeer;

namespace {
// Shows its messages (a silent reporter counts as batch mode, where nothing is shown).
struct ShownReporter : CSilentReporter {
  bool IsBatchMode() const override { return false; }
};
}  // namespace

// The raw string keeps its backslashes, so the parser itself must decode the escapes. The pair
// d83d/de00 combines as 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600, which is F0 9F 98 80 in UTF-8.
TEST(TapiCountries, IsoListNamesDecodeTheirEscapes) {
  const auto iso = CTapiCtrl::ParseIsoCountries(
      R"([{"alpha_2": "AX", "name": "\u00c5land \ud83d\ude00", "numeric": "248"},)"
      R"( {"alpha_2": "ZZ", "name": "a\ud83d b\ude00", "common_name": "c\u20acd", "numeric": "999"}])");
  ASSERT_EQ(iso.size(), 2u);
  EXPECT_EQ(iso.at("AX").first, "\xC3\x85land \xF0\x9F\x98\x80");
  EXPECT_EQ(iso.at("AX").second, 248u);
  // The literal is split before "d" because d is a hex digit: joined, the escape \xAC would
  // swallow it.
  EXPECT_EQ(iso.at("ZZ").first, "c\xE2\x82\xAC" "d");  // the common name wins
  // This entry has no common name, so the decoded "name" shows. It has no "numeric" either and is
  // still listed.
  EXPECT_EQ(CTapiCtrl::ParseIsoCountries(R"([{"alpha_2": "ZZ", "name": "a\ud83d b\ude00"}])").at("ZZ").first,
            "a\xEF\xBF\xBD b\xEF\xBF\xBD");  // halves apart: U+FFFD each
}

// A result word must end at the line's end or at a space: "CONNECT 9600/ARQ" is a Connect, while
// "CONNECTED" and "OKAY" are Other. Case and outer blanks don't matter, and an echoed command such
// as "ATZ" is Other, so echo can't pass for a reply.
TEST(ModemResults, ClassifiesVerboseAndShortForms) {
  struct Case {
    const char* line;
    ModemResult r;
  } cases[] = {
      {"OK", ModemResult::Ok},           {"0", ModemResult::Ok},
      {"CONNECT", ModemResult::Connect}, {"CONNECT 9600/ARQ", ModemResult::Connect},
      {"1", ModemResult::Connect},       {"BUSY", ModemResult::Busy},
      {"7", ModemResult::Busy},          {"NO CARRIER", ModemResult::NoCarrier},
      {"no carrier", ModemResult::NoCarrier}, {"NO DIALTONE", ModemResult::NoDialtone},
      {"NO ANSWER", ModemResult::NoAnswer}, {"ERROR", ModemResult::Error},
      {"  OK  ", ModemResult::Ok},       {"ATZ", ModemResult::Other},
      {"CONNECTED", ModemResult::Other}, {"OKAY", ModemResult::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(CModemResultScanner::Classify(c.line), c.r) << c.line;
}

TEST(ModemResults, ScannerCutsLinesAndDropsOverlongOnes) {
  CModemResultScanner scan;
  std::vector<ModemResult> got;
  // The input mixes line ends on purpose: CR LF, a bare LF after BUSY and a bare CR after NO
  // CARRIER each complete a line. The blank line between OK and BUSY must yield nothing, or the
  // list would hold extra results.
  const std::string in = "\r\nOK\r\n\r\nBUSY\n" + std::string(200, 'A') + "OK\r\nNO CARRIER\r";
  for (char c : in) {
    ModemResult r = scan.Feed(static_cast<uint8_t>(c));
    // Feed returns None for a byte that completes no result, so what is collected is one entry per
    // finished line.
    if (r != ModemResult::None) got.push_back(r);
  }
  // The overlong line (which ends in "OK") is one Other, never an OK.
  const std::vector<ModemResult> want = {ModemResult::Ok, ModemResult::Busy, ModemResult::Other,
                                         ModemResult::NoCarrier};
  EXPECT_EQ(got, want);
}

// A part ending in ";" leaves the modem in command mode, so another ATD can follow once the prompt
// is answered. With caps 0 the W in "1W5551234" splits the number, but without partial dialing the
// string stays whole. Neighbouring question marks count as one pause, a leading one makes no empty
// part, and a trailing one still leaves "34;" with its prompt.
TEST(ModemResults, DialStringSplitsAtModifiersTheModemLacks) {
  struct Case {
    const char* in;
    uint32_t caps;
    bool partial;
    std::vector<std::pair<std::string, std::string>> parts;
  } cases[] = {
      {"1?5551234", kModemDialCaps, true,
       {{"1;", "Press OK when you are ready to continue dialing"}, {"5551234", ""}}},
      {"9W5551234", kModemDialCaps, true, {{"9W5551234", ""}}},
      {"1W5551234", 0, true, {{"1;", "Wait for the second dial tone"}, {"5551234", ""}}},
      {"?5551234", kModemDialCaps, true, {{"5551234", ""}}},
      {"1W5551234", 0, false, {{"1W5551234", ""}}},
      {"12??34?", kModemDialCaps, true,
       {{"12;", "Press OK when you are ready to continue dialing"},
        {"34;", "Press OK when you are ready to continue dialing"}}},
      {"", kModemDialCaps, true, {}},
  };
  for (const Case& c : cases) {
    std::vector<ModemDialPart> parts = SplitDialString(c.in, c.caps, c.partial);
    // The sizes must match before the loop, which uses one index for both lists.
    ASSERT_EQ(parts.size(), c.parts.size()) << c.in;
    for (size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].strDigits, c.parts[i].first) << c.in;
      EXPECT_EQ(parts[i].strPrompt, c.parts[i].second) << c.in;
    }
  }
}

TEST(TapiTexts, StatusAndDisconnectTexts) {
  EXPECT_EQ(CTapiCtrl::GetCallStatusText(5), "Line is busy");
  EXPECT_EQ(CTapiCtrl::GetCallStatusText(13), "Connected");
  EXPECT_EQ(CTapiCtrl::GetCallStatusText(0), "");
  EXPECT_EQ(CTapiCtrl::GetCallStatusText(99), "");
  EXPECT_EQ(CTapiCtrl::GetDisconnectText(0x40), "No Answer");
  EXPECT_EQ(CTapiCtrl::GetDisconnectText(0x1000), "No Dial Tone");
  EXPECT_EQ(CTapiCtrl::GetDisconnectText(0), "???");
  EXPECT_EQ(CTapiCtrl::GetDisconnectText(0x3), "???");
}

namespace {

// The Dial-Up window and the main window as message targets: what they were posted.
struct Recorder : CCmdTarget {
  // The handler captures this, so a Recorder must stay where it was built; the fixture holds its
  // two as plain members. Each pair is the message's first and second parameter, which for a call
  // state are the status and the reason.
  explicit Recorder(unsigned msg) {
    OnMessage(msg, [this](intptr_t w, intptr_t l) {
      got.emplace_back(static_cast<int>(w), static_cast<int>(l));
      return 0;
    });
  }
  std::vector<std::pair<int, int>> got;
};

class TapiFixture : public ::testing::Test {
protected:
  // COM3 is mapped to the pseudo-terminal's slave side, so the control opens it like a real port.
  // Both windows are registered with the queue first, because their handles are what the control
  // is given.
  void SetUp() override {
    ASSERT_TRUE(modem.Ok());
    ports.Set(3, modem.SlavePath());
    tapi.SetComPortMap(&ports);
    tapi.SetReporter(&reporter);
    tapi.m_strModemPorts = "3";
    tapi.SetWaitMs(2000, 500);
    tapi.SetEscapeGuardMs(50);
    tapi.SetMessageQueue(&queue);
    hStatus = queue.Register(&status);
    hMain = queue.Register(&main);
    tapi.RegisterStatusWindow(hStatus);
    tapi.SetMainWindow(hMain);
    // The prompt is recorded and returns at once, standing for a user who confirms immediately; a
    // dial in parts therefore runs on without help.
    tapi.SetPrompt([this](const std::string& title, const std::string& text) {
      prompts.push_back(title + "|" + text);
    });
  }
  // The control shuts down while the peer is still running, so commands sent during shutdown still
  // have a modem at the other end.
  void TearDown() override {
    tapi.Shutdown();
    modem.Stop();
  }
  // Delivers posted messages until pred holds or the time runs out.
  template <class Pred>
  bool PumpUntil(Pred pred, int nTimeoutMs = 3000) {
    // Posted messages reach the recorders when this thread dispatches them, so a plain sleep would
    // never show a new state. The last dispatch and test after the loop catch a message posted
    // during the final sleep.
    const uint64_t deadline = MonotonicMilliseconds() + nTimeoutMs;
    while (MonotonicMilliseconds() < deadline) {
      queue.DispatchPending();
      if (pred()) return true;
      SleepMilliseconds(5);
    }
    queue.DispatchPending();
    return pred();
  }
  // Drops the reasons, so a test can compare the order of states alone.
  std::vector<int> StatusCodes() const {
    std::vector<int> v;
    for (auto& p : status.got) v.push_back(p.first);
    return v;
  }

  // The control is declared after the map, reporter, queue and recorders it points to, so it is
  // destroyed before them.
  ModemPeer modem;
  CComPortMap ports;
  CSilentReporter reporter;
  CMessageQueue queue;
  Recorder status{WM_TAPI_CALL_STATE};
  Recorder main{WM_DEVICE_RECONNECT};
  CMessageQueue::HWND hStatus = 0, hMain = 0;
  CTapiCtrl tapi;
  std::vector<std::string> prompts;
};

}  // namespace

TEST(TapiCtrl, NoModemPortFailsInitWith9900) {
  CTapiCtrl tapi;
  ShownReporter rep;
  tapi.SetReporter(&rep);
  EXPECT_FALSE(tapi.Init());
  EXPECT_EQ(tapi.GetError(), 9900);
  // ShowError reports through the reporter, and this one denies batch mode; with the silent
  // reporter nothing would be shown.
  EXPECT_TRUE(tapi.ShowError());
  EXPECT_EQ(rep.m_strLastMessage, "Error initializing TAPI");
}

TEST(TapiCtrl, APortThatNeverAnswersIsNoLine) {
  ModemPeer mute("", false);
  ASSERT_TRUE(mute.Ok());
  CComPortMap ports;
  ports.Set(2, mute.SlavePath());
  CTapiCtrl tapi;
  tapi.SetComPortMap(&ports);
  // The list may contain blanks, and a number absent from the port map must not stop the search or
  // cause a crash.
  tapi.m_strModemPorts = "2, 7";   // COM7 does not exist
  tapi.SetWaitMs(500, 200);
  const uint64_t t0 = MonotonicMilliseconds();
  EXPECT_FALSE(tapi.Init());
  EXPECT_EQ(tapi.GetError(), 9900);
  EXPECT_LT(MonotonicMilliseconds() - t0, 2000u);
  // Shows that the port was opened and probed, so the failure comes from the missing answer and
  // not from a port that couldn't be opened.
  EXPECT_TRUE(mute.HasCommand("AT"));
}

TEST_F(TapiFixture, ListsTheAnsweringPortAsALine) {
  std::vector<std::string> names;
  std::vector<int> numbers;
  ASSERT_TRUE(tapi.ListLines(names, numbers));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "Modem on COM3");
  // The number is the line's index in the list, not the COM number 3.
  EXPECT_EQ(numbers[0], 0);
}

TEST_F(TapiFixture, ConnectLendsThePortToTheTransport) {
  tapi.m_strModemInitString = "AT&F1";
  ASSERT_TRUE(tapi.Dial("5551234", "5551234"));
  ASSERT_TRUE(PumpUntil([&] { return tapi.IsConnected(); }));
  EXPECT_TRUE(modem.HasCommand("ATZ"));
  EXPECT_TRUE(modem.HasCommand("AT&F1"));
  EXPECT_TRUE(modem.HasCommand("ATD5551234"));
  // IsConnected can turn true just after a dispatch, before state 13 has been delivered, so the
  // posted state needs a wait of its own.
  ASSERT_TRUE(PumpUntil([&] { return !StatusCodes().empty() && StatusCodes().back() == 13; }));
  // Comparing the whole sequence also catches a state posted twice or out of order.
  EXPECT_EQ(StatusCodes(), (std::vector<int>{0, 2, 13}));
  // Caption bytes go out on the modem port, the device's bytes come back through the link.
  const uint8_t out[] = {0x94, 0x20, 0xC1, 0xC2};
  // Three of the four bytes have the top bit set, so the comparison also shows that the link
  // passes all eight bits unchanged.
  ASSERT_TRUE(tapi.Link().Write(out, sizeof out));
  ASSERT_TRUE(modem.WaitData(4, 2000));
  EXPECT_EQ(modem.Data(), std::vector<uint8_t>(out, out + 4));
  modem.Send(std::string("*"));
  uint8_t b = 0;
  ASSERT_TRUE(tapi.Link().ReadByte(b, 2000));
  EXPECT_EQ(b, '*');
  tapi.HangUp();
  EXPECT_FALSE(tapi.IsConnected());
  // The peer may see the command a little after HangUp returns, hence a wait here, while
  // IsConnected is already false.
  EXPECT_TRUE(modem.WaitCommand("ATH0", 2000));
  EXPECT_TRUE(main.got.empty());
}

// Busy has its own status 5 with reason 0. The other results share status 8 and differ in the
// reason, and ERROR alone gives 9903 where the lost or unanswered calls give 9905.
TEST_F(TapiFixture, BusyAndOtherFailuresEndTheCall) {
  struct Case {
    const char* result;
    int status;
    int reason;
    int error;
  } cases[] = {
      {"BUSY", 5, 0, 9904},
      {"NO CARRIER", 8, 0x1, 9905},
      {"NO ANSWER", 8, 0x40, 9905},
      {"NO DIALTONE", 8, 0x1000, 9905},
      {"ERROR", 8, 0x2, 9903},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that the last entry checked below can't be left from the call
    // before.
    status.got.clear();
    modem.m_strDialResult = c.result;
    ASSERT_TRUE(tapi.Dial("5551234", "5551234")) << c.result;
    // The next Dial would be refused while this call is in use, so each case runs until the line
    // is free.
    ASSERT_TRUE(PumpUntil([&] { return !tapi.IsInUse(); })) << c.result;
    // The outcome is deliberately not asserted: this just gives the final state time to arrive,
    // and the checks below name the case and the values that differ.
    PumpUntil([&] { return !StatusCodes().empty() && StatusCodes().back() == c.status; }, 500);
    ASSERT_FALSE(status.got.empty()) << c.result;
    EXPECT_EQ(status.got.back().first, c.status) << c.result;
    EXPECT_EQ(status.got.back().second, c.reason) << c.result;
    EXPECT_EQ(tapi.GetError(), c.error) << c.result;
    EXPECT_FALSE(tapi.IsConnected());
  }
  EXPECT_EQ(CTapiCtrl::GetCallStatusText(5), "Line is busy");
  EXPECT_TRUE(main.got.empty());   // no reconnection for a call that never connected
  // The port was released: the next dial opens it again and connects.
  modem.m_strDialResult = "CONNECT";
  ASSERT_TRUE(tapi.Dial("1", "1"));
  EXPECT_TRUE(PumpUntil([&] { return tapi.IsConnected(); }));
}

TEST_F(TapiFixture, SilenceAfterTheDialEndsWith9903) {
  modem.m_strDialResult = "";
  // Replaces the fixture's 2000 ms with 300 ms. The dial command is accepted, so Dial returns
  // true, and the error appears later, when the wait for a result runs out.
  tapi.SetWaitMs(300, 500);
  ASSERT_TRUE(tapi.Dial("5551234", "5551234"));
  ASSERT_TRUE(PumpUntil([&] { return !tapi.IsInUse(); }, 3000));
  EXPECT_EQ(tapi.GetError(), 9903);
}

TEST_F(TapiFixture, LostCarrierWhileConnectedAsksTheMainWindowOnce) {
  ASSERT_TRUE(tapi.Dial("5551234", "5551234"));
  ASSERT_TRUE(PumpUntil([&] { return tapi.IsConnected(); }));
  modem.DropCarrier();
  ASSERT_TRUE(PumpUntil([&] { return !tapi.IsInUse() && !main.got.empty(); }));
  // A predicate that is never true pumps for the full 100 ms, which gives a second, unwanted
  // request the chance to arrive before the count is checked.
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(main.got.size(), 1u);
  EXPECT_EQ(status.got.back(), (std::pair<int, int>{8, 1}));
  EXPECT_EQ(tapi.GetError(), 9905);
  uint8_t b;
  // Once the carrier is lost the link has nothing to read, so the transport gets a failure instead
  // of stale data.
  EXPECT_FALSE(tapi.Link().ReadByte(b, 10));
  // With the Dial-Up window's flag off there is no request.
  main.got.clear();
  tapi.SetNotifyMainWindow(false);
  ASSERT_TRUE(tapi.Dial("5551234", "5551234"));
  ASSERT_TRUE(PumpUntil([&] { return tapi.IsConnected(); }));
  modem.DropCarrier();
  ASSERT_TRUE(PumpUntil([&] { return !tapi.IsInUse(); }));
  PumpUntil([] { return false; }, 100);
  EXPECT_TRUE(main.got.empty());
}

TEST_F(TapiFixture, QuestionMarkDialsInPartsWithAPrompt) {
  ASSERT_TRUE(tapi.Dial("1?5551234", "1?5551234"));
  ASSERT_TRUE(PumpUntil([&] { return tapi.IsConnected(); }));
  const std::vector<std::string> cmds = modem.Commands();
  // Gives a command's position, or the list's size when it is missing. That is why the two checks
  // against the size must pass before the order means anything.
  auto at = [&](const std::string& c) { return std::find(cmds.begin(), cmds.end(), c) - cmds.begin(); };
  ASSERT_LT(at("ATD1;"), static_cast<long>(cmds.size()));
  ASSERT_LT(at("ATD5551234"), static_cast<long>(cmds.size()));
  EXPECT_LT(at("ATD1;"), at("ATD5551234"));
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], "Dialing Paused|Press OK when you are ready to continue dialing");
}

TEST_F(TapiFixture, EmptyNumberIs9902AndASecondDialIsRefused) {
  EXPECT_FALSE(tapi.Dial("", ""));
  EXPECT_EQ(tapi.GetError(), 9902);
  // A number that carries a command of its own is refused before anything is sent.
  EXPECT_FALSE(tapi.Dial("555\rATS0=1", "555"));
  EXPECT_EQ(tapi.GetError(), 9902);
  // The CR would have ended the dial command and made the rest a second command, so the modem's
  // log must not contain it.
  EXPECT_FALSE(modem.HasCommand("ATS0=1"));
  ASSERT_TRUE(tapi.Dial("5", "5"));
  // Dial returns before the call is settled, and the line counts as in use from then on, not just
  // once connected.
  EXPECT_FALSE(tapi.Dial("6", "6"));   // a call is in use
}

TEST(TapiCtrl, SettingsKeepTheirValuesAndDefaults) {
  CSettingsStore st;
  st.SetString("Tapi", "ModemPorts", "1,3");
  st.SetString("Tapi", "PhoneNum", "5551234");
  st.SetInt("Tapi", "CurCountry", 826);
  CTapiCtrl a;
  a.m_strAreaCode = "212";
  a.LoadSettings(st);
  EXPECT_EQ(a.m_strModemPorts, "1,3");
  EXPECT_EQ(a.m_strPhoneNumber, "5551234");
  EXPECT_EQ(a.m_strAreaCode, "212");   // absent: the present value stays
  EXPECT_EQ(a.m_nCurCountry, 826u);
  CSettingsStore out;
  a.SaveSettings(out);
  std::string s;
  // GetString returns whether the key exists, so empty settings are written too. A later load then
  // finds an empty value and not an absent key, which would leave the old one in place.
  EXPECT_TRUE(out.GetString("Tapi", "OutsideLinePrefix", s));
  EXPECT_TRUE(out.GetString("Tapi", "ModemInitString", s));
  EXPECT_EQ(s, "");
}

TEST(TapiCtrl, CountriesAndTranslation) {
  const TapiCountry* us = CTapiCtrl::FindCountry(840);
  ASSERT_NE(us, nullptr);
  EXPECT_EQ(us->nDialCode, 1u);
  const TapiCountry* uk = CTapiCtrl::FindCountry(826);
  ASSERT_NE(uk, nullptr);
  EXPECT_EQ(uk->nDialCode, 44u);
  EXPECT_EQ(uk->strName, "United Kingdom");
  CTapiCtrl t;
  std::vector<std::string> names;
  std::vector<int> codes;
  int cur = -1;
  ASSERT_TRUE(t.ListCountries(names, codes, &cur));
  // The control has had no country set, and the index returned is that of country 840, so this is
  // the default.
  ASSERT_GE(cur, 0);
  EXPECT_EQ(names[static_cast<size_t>(cur)], us->strName);
  EXPECT_GT(names.size(), 200u);
  t.m_strCityCode = "212";
  t.m_strOutsideLinePrefix = "9,";
  // The country and city codes match the control's own, so both are dropped: "9," + "5551234".
  // Another city adds "1" and its code, and another country adds "011", its dial code and the city
  // code.
  EXPECT_EQ(t.GetDialableString("+1 (212) 5551234"), "9,5551234");
  EXPECT_EQ(t.GetDialableString("+1 (415) 5551234"), "9,14155551234");
  EXPECT_EQ(t.GetDialableString("+44 (20) 79460000"), "9,011442079460000");
  // Without a leading "+" the text is passed through as typed, with no outside-line prefix.
  EXPECT_EQ(t.GetDialableString("5551234"), "5551234");
}

namespace {

// The Dial-Up window as the facade sees it: dials the saved number and waits for the call state.
struct FakeDialUi : ITapiDialUi {
  // Blocks until the call connects, ends or takes 3 seconds. It polls the control's state
  // directly, so no message queue is needed, and a call that fails early returns false without
  // waiting out the limit.
  bool RunDial(CTapiCtrl& tapi) override {
    ++runs;
    if (!tapi.Dial("5551234", "5551234")) return false;
    const uint64_t deadline = MonotonicMilliseconds() + 3000;
    while (MonotonicMilliseconds() < deadline && tapi.IsInUse() && !tapi.IsConnected()) SleepMilliseconds(5);
    return tapi.IsConnected();
  }
  int runs = 0;
};

}  // namespace

TEST(TapiFacade, AModemDeviceSendsItsCaptionsOverTheCall) {
  ModemPeer modem;
  ASSERT_TRUE(modem.Ok());
  CCaptionControl cc;
  CSilentReporter rep;
  cc.SetReporter(&rep);
  FakeDialUi ui;
  cc.SetTapiDialUi(&ui);
  cc.GetComPortMap().Set(4, modem.SlavePath());
  cc.GetTapi().m_strModemPorts = "4";
  cc.GetTapi().SetEscapeGuardMs(20);
  ASSERT_EQ(cc.SelectDevice(kCapDevTimeCodeL21), 0);
  CaptionDeviceProfile p;
  ASSERT_TRUE(cc.GetProfile(&p, kCapDevTimeCodeL21));
  // Together with TapiDevice these settings route OpenDevice through the dial window, as the
  // single run counted below shows.
  p.Transport = 1;
  p.TapiDevice = 1;
  cc.SetProfile(&p, kCapDevTimeCodeL21);
  cc.SelectDevice(kCapDevTimeCodeL21);
  ASSERT_TRUE(cc.OpenDevice()) << cc.GetError();
  EXPECT_EQ(ui.runs, 1);
  EXPECT_TRUE(cc.GetTapi().IsConnected());
  ASSERT_TRUE(cc.SetChannelMask(kCapChanCC1));
  CaptionLayoutInfo info = {};
  info.Mode = kCapModePopOn;
  info.BaseRow = 15;
  info.Justify = kCapJustLeft;
  ASSERT_TRUE(cc.EncodeCaptionText(u"HELLO", &info));
  // A copy, so the search below doesn't depend on what queueing does to the block.
  const std::vector<uint8_t> caption(cc.GetBlock().Out, cc.GetBlock().Out + cc.GetBlock().OutLen);
  // An empty sequence would be found in whatever data arrived, and the search would prove nothing.
  ASSERT_FALSE(caption.empty());
  ASSERT_TRUE(cc.QueueOutput());
  // The caption's bytes reach the modem's data side.
  bool found = false;
  const uint64_t deadline = MonotonicMilliseconds() + 3000;
  while (!found && MonotonicMilliseconds() < deadline) {
    const std::vector<uint8_t> d = modem.Data();
    // A search and not a comparison, since other bytes may come before or after the caption.
    found = std::search(d.begin(), d.end(), caption.begin(), caption.end()) != d.end();
    if (!found) SleepMilliseconds(10);
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(cc.CloseDevice());
  EXPECT_FALSE(cc.GetTapi().IsInUse());
}

TEST(TapiFacade, WithoutADialWindowAModemDeviceDoesNotOpen) {
  CCaptionControl cc;
  CSilentReporter rep;
  cc.SetReporter(&rep);
  ASSERT_EQ(cc.SelectDevice(1), 0);
  CaptionDeviceProfile p;
  cc.GetProfile(&p, 1);
  p.Transport = 1;
  p.TapiDevice = 1;
  cc.SetProfile(&p, 1);
  cc.SelectDevice(1);
  EXPECT_FALSE(cc.OpenDevice());
  EXPECT_EQ(cc.GetError(), 9201);
}

// A modem that answers with endless garbage (no line ends) or talks without end while connected: the reply
// wait ends at its limit with 9903, and the bytes kept for the transport stay bounded.
TEST(TapiBadPeers, GarbageAndEndlessTalkAreBounded) {
  devicetest::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  std::atomic<bool> stop{false};
  std::atomic<bool> answerAt{true};
  // While answerAt is set the peer replies to a bare "AT" and ignores other commands. Once it is
  // cleared, each pass writes 256 bytes without a line end. Both flags are atomic because the test
  // thread changes them while the peer runs.
  std::thread peer([&] {
    std::string line;
    while (!stop) {
      for (uint8_t b : pty.Read(1, 5)) {
        if (b != '\r') {
          line.push_back(static_cast<char>(b));
          continue;
        }
        if (line == "AT" && answerAt) pty.Write({'\r', '\n', 'O', 'K', '\r', '\n'});
        line.clear();
      }
      if (!answerAt) pty.Write(std::vector<uint8_t>(256, 'x'));
    }
  });
  CComPortMap ports;
  ports.Set(1, pty.SlavePath());
  CTapiCtrl tapi;
  tapi.SetComPortMap(&ports);
  tapi.m_strModemPorts = "1";
  tapi.SetWaitMs(400, 500);
  ASSERT_TRUE(tapi.Init());
  answerAt = false;   // from now on: garbage only
  const uint64_t t0 = MonotonicMilliseconds();
  // Dial itself fails here, unlike the silent modem above, because no valid reply arrives to the
  // commands sent before the number.
  EXPECT_FALSE(tapi.Dial("5551234", "5551234"));
  EXPECT_EQ(tapi.GetError(), 9903);
  // The reply limit is 400 ms; staying under 2 seconds shows that arriving bytes don't keep
  // extending the wait.
  EXPECT_LT(MonotonicMilliseconds() - t0, 2000u);
  EXPECT_FALSE(tapi.IsInUse());
  stop = true;
  // The thread uses the pair and both flags by reference, so it must end before they go out of
  // scope.
  peer.join();
}

TEST_F(TapiFixture, ConnectedDataIsKeptUpToItsLimit) {
  ASSERT_TRUE(tapi.Dial("5551234", "5551234"));
  ASSERT_TRUE(PumpUntil([&] { return tapi.IsConnected(); }));
  // Sends 40 * 1024 = 40960 bytes while nobody reads the link.
  for (int i = 0; i < 40; ++i) modem.Send(std::vector<uint8_t>(1024, 0x55));
  SleepMilliseconds(300);
  size_t n = 0;
  uint8_t b;
  while (tapi.Link().ReadByte(b, 50)) ++n;
  // Reading until a 50 ms gap gives exactly the limit, so the surplus was discarded and not
  // delivered later.
  EXPECT_EQ(n, CTapiCtrl::kMaxReceived);
}
