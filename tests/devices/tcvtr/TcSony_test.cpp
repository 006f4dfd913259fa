// Sony 9-pin decks on a pseudo-terminal peer that checks checksums and answers, refuses or stays silent.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/tcvtr/TimecodeDeviceLib.h"
#include "platform/CSerialPort.h"
#include "platform/Clock.h"
#include "tests/devices/TcvtrPeers.h"

namespace {

using devicetest::Hex;
using devicetest::ScriptedPeer;
using devicetest::SonyDeckState;

class SonyDeck : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_peer.Ok());
    m_map.Set(3, m_peer.SlavePath());
    TcGetDeviceInfo(kTcSonyBvu800, &m_d);
    m_d.pPortMap = &m_map;
    // Pseudo terminals here refuse a second parity setting on one node; the peers run without parity.
    m_d.parity = 0;
  }
  void OpenQuietly() {
    ASSERT_TRUE(TcOpen(&m_d));
    m_peer.WaitFor(6, 1000);   // local disable and the timer-mode sense
    m_peer.ClearReceived();
  }
  SonyDeckState m_st;
  ScriptedPeer m_peer{devicetest::SonyDeckScript(m_st)};
  CComPortMap m_map;
  TcDeviceInfo m_d;
};

TEST_F(SonyDeck, OpenDisablesLocalControlAndSensesTheTimerMode) {
  ASSERT_TRUE(TcOpen(&m_d));
  ASSERT_TRUE(m_peer.WaitFor(6, 1000));
  EXPECT_EQ(Hex(m_peer.Received()), "00 0C 0C 60 36 96");
  EXPECT_EQ(m_d.timeSenseData, 3u);
  EXPECT_EQ(m_d.commandDelayMs, 10u);
  EXPECT_EQ(m_d.lastCommandTick, 0u);
  EXPECT_TRUE(TcClose(&m_d));
  EXPECT_EQ(m_d.commHandle, nullptr);
}

TEST_F(SonyDeck, TransportCommandsCarryTheirChecksums) {
  OpenQuietly();
  EXPECT_TRUE(Sony9PinStop(&m_d));
  EXPECT_TRUE(Sony9PinRewind(&m_d));
  EXPECT_TRUE(Sony9PinShuttleForward(&m_d, 0));
  EXPECT_TRUE(Sony9PinShuttleReverse(&m_d, 7));
  EXPECT_TRUE(Sony9PinCue(&m_d, "01:02:03:04"));
  EXPECT_FALSE(Sony9PinCue(&m_d, "01:0x:03:04"));
  ASSERT_TRUE(m_peer.WaitFor(21, 1000));
  EXPECT_EQ(Hex(m_peer.Received()), "20 00 20 20 20 40 21 13 4A 7E 21 23 57 9B 24 31 04 03 02 01 5F");
}

TEST_F(SonyDeck, TimeReadMasksHoursAndRejectsShortOrBadReplies) {
  OpenQuietly();
  m_st.hours = 0x95;
  m_st.minutes = 0x23;
  m_st.seconds = 0x45;
  m_st.frames = 0x67;
  char text[kTcTextSize];
  ASSERT_TRUE(TcReadTimecode(&m_d, text));
  EXPECT_STREQ(text, "15:23:45:27");
  EXPECT_EQ(m_d.currentMode, 1);   // only the AEC box reads drop frame from the deck

  m_st.shortTime = true;
  EXPECT_FALSE(TcReadTimecode(&m_d, text));
  EXPECT_EQ(m_d.status, kTcNoReply);
  m_st.shortTime = false;
  m_st.badTimeSum = true;
  EXPECT_FALSE(TcReadTimecode(&m_d, text));
  EXPECT_EQ(m_d.status, kTcNoReply);
  m_st.badTimeSum = false;
  m_st.hours = 0x1A;
  EXPECT_FALSE(TcReadTimecode(&m_d, text));
  EXPECT_EQ(m_d.status, kTcBadValue);
  m_st.nakCmd2 = 0x0C;
  EXPECT_FALSE(TcReadTimecode(&m_d, text));
  EXPECT_EQ(m_d.status, kTcNoReply);
  m_st.nakCmd2 = -1;
  m_st.silent = true;
  const uint64_t t0 = MonotonicMilliseconds();
  EXPECT_FALSE(TcReadTimecode(&m_d, text));
  EXPECT_EQ(m_d.status, kTcNoReply);
  EXPECT_LT(MonotonicMilliseconds() - t0, 1500u);
}

TEST_F(SonyDeck, ExternalBoxTakesDropFrameFromTheFramesByte) {
  TcGetDeviceInfo(kTcAecExternalBox, &m_d);
  m_d.pPortMap = &m_map;
  m_d.parity = 0;
  m_d.options |= kTcOpt30Fps;
  m_d.configuredMode = 0;
  OpenQuietly();
  m_st.frames = 0x45;   // bit 6 set
  char text[kTcTextSize];
  ASSERT_TRUE(TcReadTimecode(&m_d, text));
  EXPECT_EQ(m_d.currentMode, 1);
  EXPECT_STREQ(text, "01:00:00:05");
}

TEST_F(SonyDeck, ByteDelayPacesEveryByte) {
  OpenQuietly();
  m_d.byteDelayMs = 5;
  const uint64_t t0 = MonotonicMilliseconds();
  EXPECT_TRUE(Sony9PinShuttleForward(&m_d, 2));   // three bytes and the checksum
  EXPECT_GE(MonotonicMilliseconds() - t0, 20u + 50u);
  ASSERT_TRUE(m_peer.WaitFor(4, 500));
  // Measured from the start of the send, which a peer held back by the machine's load cannot shorten: the last
  // byte leaves three delays after the first.
  const auto times = m_peer.ReceivedTimes();
  EXPECT_GE(times[3] - t0, 15u);
}

TEST_F(SonyDeck, StepFrameEndsWhenTheTimeCodeMovesOrAfter150Ms) {
  OpenQuietly();
  m_st.advanceOnShuttle = true;
  EXPECT_TRUE(Sony9PinStepFrame(&m_d, false));
  // Still after the move.
  auto got = m_peer.Received();
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(Hex(std::vector<uint8_t>(got.end() - 4, got.end())), "21 23 00 44");
  m_st.advanceOnShuttle = false;
  m_peer.ClearReceived();
  const uint64_t t0 = MonotonicMilliseconds();
  EXPECT_TRUE(Sony9PinStepFrame(&m_d, true));
  EXPECT_GE(MonotonicMilliseconds() - t0, 150u);
  got = m_peer.Received();
  EXPECT_EQ(Hex(std::vector<uint8_t>(got.begin() + 4, got.begin() + 8)), "21 23 2A 6E");
}

TEST_F(SonyDeck, ProbeOfAClosedRecordOpensReadsAndClosesAgain) {
  EXPECT_TRUE(TcProbe(&m_d));
  EXPECT_EQ(m_d.state, 0u);
  EXPECT_EQ(m_d.commHandle, nullptr);
  m_st.silent = true;
  EXPECT_FALSE(TcProbe(&m_d));
  EXPECT_EQ(m_d.status, kTcNoReply);
}

TEST_F(SonyDeck, APortThatCannotBeOpenedFailsWithStatus3) {
  // (An exclusive hold does not keep out a process with root rights, so a node that cannot be opened
  // stands for a port another program holds.)
  m_map.Set(3, "/nonexistent/ttyHeld");
  EXPECT_FALSE(TcOpen(&m_d));
  EXPECT_EQ(m_d.status, kTcOpenFailed);
  EXPECT_EQ(m_d.commHandle, nullptr);
}

TEST_F(SonyDeck, CommandsWithoutAPortSendNothing) {
  EXPECT_FALSE(Sony9PinPlay(&m_d));
  char text[kTcTextSize];
  EXPECT_EQ(Sony9PinReadTimecode(&m_d, text), kTcNoDevice);
  EXPECT_FALSE(Sony9PinStepFrame(&m_d, false));
  SleepMilliseconds(20);
  EXPECT_TRUE(m_peer.Received().empty());
}

}  // namespace
