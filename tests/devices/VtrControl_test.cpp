// The deck front end on pseudo-terminal decks: the commands by family, the error box, the shuttle speed
// scales, the transport state and "Video Playback", which has no deck.
#include <gtest/gtest.h>

#include "devices/CVtrControl.h"
#include "devices/TcvtrStrings.h"
#include "tests/devices/TcTestHost.h"
#include "tests/devices/TcvtrPeers.h"

using namespace devicetest;

namespace {

// Drives the deck front end against a scripted Sony deck on a pseudo terminal and compares the
// exact bytes the deck receives with the state and error the front end records. The fixture opens
// the deck and discards the opening traffic, so a test sees just the bytes of its own commands.
// Later tests use no deck, a port that cannot be opened, and stored settings. Members are
// destroyed in reverse order, so the deck goes before the host it points to.
class SonyVtr : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(peer.Ok());
    host.ports.Set(3, peer.SlavePath());
    deck.SetHost(&host);
    TcGetDeviceInfo(kTcSonyBvu800, &deck.m_device);
    deck.m_device.parity = 0;   // pseudo terminals here refuse a second parity setting on one node
    ASSERT_TRUE(deck.Open());
    // Opening sends bytes of its own; without this wait they could arrive after the clear and mix
    // with a test's bytes.
    peer.WaitFor(6, 1000);
    peer.ClearReceived();
  }
  int Errors() {
    int n = 0;
    // rfind with position 0 matches at the start of the message alone, and the comparison adds 0
    // or 1.
    for (const std::string& m : host.reporter.Messages()) n += m.rfind("Error: 9004", 0) == 0;
    return n;
  }
  SonyDeckState st;
  ScriptedPeer peer{SonyDeckScript(st)};
  TcTestHost host;
  CVtrControl deck;
};

TEST_F(SonyVtr, RewindStopsFirst) {
  ASSERT_TRUE(deck.Rewind());
  ASSERT_TRUE(peer.WaitFor(6, 500));
  // Two three-byte commands, each ending in the sum of its bytes: 20+00=20 for the stop, then
  // 20+20=40 for the rewind.
  EXPECT_EQ(Hex(peer.Received()), "20 00 20 20 20 40");
  EXPECT_EQ(deck.m_transportState, kVtrRewind);
}

TEST_F(SonyVtr, AFailedStopSendsNoRewindAndShows9004Once) {
  deck.m_device.commHandle.reset();   // the port is gone: every send fails
  deck.m_device.state |= kTcStateOpen;
  EXPECT_FALSE(deck.Rewind());
  // A second message would mean the rewind was still tried after the stop had failed.
  EXPECT_EQ(Errors(), 1);
  EXPECT_EQ(deck.m_error, IDS_VTR_COMMAND_ERROR);
  EXPECT_TRUE(peer.Received().empty());
}

TEST_F(SonyVtr, ShuttleSpeedsAndTheStill) {
  deck.m_transportState = kVtrShuttleForward;
  deck.SetShuttleSpeed(9);
  // 9 is cut to 7, the highest step of this deck.
  EXPECT_EQ(deck.m_shuttleSpeed, 7);
  ASSERT_TRUE(peer.WaitFor(4, 500));
  EXPECT_EQ(Hex(peer.Received()), "21 13 57 8B");   // the new speed goes out at once
  EXPECT_EQ(deck.GetShuttleSpeedText(), "5x");
  EXPECT_DOUBLE_EQ(deck.GetShuttleSpeedValue(), 5.0);
  peer.ClearReceived();
  // Writing the field directly sends nothing, so the next bytes come from ShuttleForward alone.
  deck.m_shuttleSpeed = 0;
  EXPECT_TRUE(deck.ShuttleForward());
  ASSERT_TRUE(peer.WaitFor(4, 500));
  EXPECT_EQ(Hex(peer.Received()), "21 23 00 44");
  EXPECT_EQ(deck.m_transportState, kVtrShuttleForward);
}

TEST_F(SonyVtr, TogglePauseAndTheRememberedState) {
  ASSERT_TRUE(deck.Play());
  ASSERT_TRUE(deck.TogglePause());
  EXPECT_EQ(deck.m_transportState, kVtrStill);
  ASSERT_TRUE(deck.TogglePause());
  EXPECT_EQ(deck.m_transportState, kVtrPlay);
  peer.ClearReceived();
  EXPECT_EQ(deck.GetStatus(), kVtrPlay);
  // Gives a stray status query time to arrive; GetStatus must answer from the remembered state.
  SleepMilliseconds(30);
  EXPECT_TRUE(peer.Received().empty());
}

TEST_F(SonyVtr, ANakStillCountsAsSentButSilenceDoesNotFailTheCommand) {
  st.nakCmd2 = 0x01;
  EXPECT_TRUE(deck.Play());
  EXPECT_EQ(Errors(), 0);
}

TEST(VtrControl, VideoPlaybackSendsNothingAndRecordsTheState) {
  TcTestHost host;
  CVtrControl deck;
  deck.SetHost(&host);
  EXPECT_TRUE(deck.Play());
  EXPECT_EQ(deck.m_transportState, kVtrPlay);
  EXPECT_TRUE(deck.Cue("01:00:00:00"));
  EXPECT_EQ(deck.m_transportState, kVtrCue);
  EXPECT_TRUE(deck.StepFrame(true));
  EXPECT_TRUE(deck.Eject());
  EXPECT_TRUE(host.reporter.Messages().empty());
}

TEST(VtrControl, PanasonicScaleAndOpenFailure) {
  TcTestHost host;
  host.ports.Set(3, "/nonexistent/tty-deck");
  CVtrControl deck;
  deck.SetHost(&host);
  TcGetDeviceInfo(kTcPanasonicAg5710, &deck.m_device);
  // An impossible start value, so the 0 below shows that the clamped speed was stored although the
  // deck did not open.
  deck.m_shuttleSpeed = -1;
  EXPECT_EQ(deck.GetMaxShuttleSpeed(), 5);
  deck.SetShuttleSpeed(-1);   // the status query cannot open the deck
  EXPECT_EQ(deck.m_shuttleSpeed, 0);
  EXPECT_EQ(deck.m_error, IDS_VTR_OPEN_ERROR);
  ASSERT_FALSE(host.reporter.Messages().empty());
  EXPECT_EQ(host.reporter.Messages()[0].rfind("Error: 9003\n\n", 0), 0u);
  EXPECT_EQ(deck.GetShuttleSpeedText(), "0");
}

TEST(VtrControl, StoredSettingsAndAForeignShuttleSpeed) {
  TcTestHost host;
  host.profile.SetInt("VTR", "CurDevice", 11);
  host.profile.SetInt("VTR", "ShuttleSpeed", 7);
  host.profile.SetString("TimecodeReader", "Reader11", "1,0002,2580,1,7,1,30,9");
  CVtrControl deck;
  deck.SetHost(&host);
  deck.LoadSettings();
  EXPECT_EQ(deck.m_device.type, kTcPanasonicAg5710);
  EXPECT_EQ(deck.m_device.port, 2u);
  // The stored 7 is above this deck's maximum of 5 and is lowered on loading.
  EXPECT_EQ(deck.m_shuttleSpeed, 5);
  deck.m_device.port = 5;
  EXPECT_TRUE(deck.SaveDeviceConfig(&deck.m_device));
  std::string s;
  host.profile.GetString("TimecodeReader", "Reader11", s);
  // Just the port field changes, still padded to four digits.
  EXPECT_EQ(s, "1,0005,2580,1,7,1,30,9");
}

}  // namespace
