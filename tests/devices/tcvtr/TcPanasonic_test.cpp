// Panasonic decks on pseudo-terminal peers: the STX/ETX protocol's queries, time reads and transitions, and
// the ASCII words.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/tcvtr/TimecodeDeviceLib.h"
#include "platform/CSerialPort.h"
#include "platform/Clock.h"
#include "tests/devices/TcvtrPeers.h"

namespace {

using devicetest::Hex;
using devicetest::PanaDeckState;
using devicetest::ScriptedPeer;

// Tests the Panasonic code on two levels: the parsing functions get reply bytes directly, and the
// command functions talk to a scripted deck over a pseudo terminal. The deck's state sets what it
// answers to a query and collects the commands it receives. Most command tests set an operation,
// call one function and compare the list, which shows that the code asks for the deck's state with
// QOP before it decides what to send.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A speed digit is accepted only within range: OF3 gives state 64 at speed 3, but OF7 gives 0 for
// both. OLP and OPP share state 4, and an unknown code gives state 0.
TEST(PanaStxParse, OperationTable) {
  struct Case {
    const char* reply;
    uint32_t state;
    int speed;
  } cases[] = {{"\x02OF3\x03", 64, 3}, {"\x02OF7\x03", 0, 0}, {"\x02OR0\x03", 32, 0}, {"\x02OSP\x03", 1, 0},
               {"\x02OLP\x03", 4, 0},  {"\x02OPP\x03", 4, 0}, {"\x02SCS\x03", 128, 0}, {"\x02OPL\x03", 2, 0},
               {"\x02ORW\x03", 8, 0},  {"\x02XYZ\x03", 0, 0}};
  for (const Case& c : cases) {
    // Starting both outputs at 99 shows that the parser writes them even for codes it does not
    // know.
    uint32_t state = 99;
    int speed = 99;
    const auto b = Bytes(c.reply);
    PanaStxParseOperation(b.data(), static_cast<int>(b.size()), &state, &speed);
    EXPECT_EQ(state, c.state) << c.reply;
    EXPECT_EQ(speed, c.speed) << c.reply;
  }
}

TEST(PanaStxParse, RepliesAndTimes) {
  char text[kTcTextSize];
  const auto twelve = Bytes("\x02QCD1234567\x03");
  // STX, three letters, seven digits and ETX make 12 bytes. Seven digits leave out the leading
  // zero of the hour, so 1234567 reads as 01:23:45:67.
  ASSERT_EQ(twelve.size(), 12u);
  ASSERT_EQ(PanaStxParseTimeReply(twelve.data(), 12, text), kTcOk);
  EXPECT_STREQ(text, "01:23:45:67");
  // A reply of the wrong length counts as no reply, while one of the right length with a letter
  // among its digits counts as a bad value.
  const auto ten = Bytes("\x02QCD12345\x03");
  EXPECT_EQ(PanaStxParseTimeReply(ten.data(), static_cast<int>(ten.size()), text), kTcNoReply);
  const auto letters = Bytes("\x02QCD12A4567\x03");
  EXPECT_EQ(PanaStxParseTimeReply(letters.data(), 12, text), kTcBadValue);
  // The literal is split because E is a hexadecimal digit and would otherwise be taken into the
  // \x02 escape.
  const auto er = Bytes("\x02""ER001\x03");
  EXPECT_FALSE(PanaStxJudgeReply(er.data(), static_cast<int>(er.size()), true));
  const uint8_t etx = 0x03;
  EXPECT_TRUE(PanaStxJudgeReply(&etx, 1, true));
  const auto garbage = Bytes("ABC\x03");
  EXPECT_FALSE(PanaStxJudgeReply(garbage.data(), 4, true));
  const auto nak = Bytes("\x15\x31");
  EXPECT_TRUE(PanaStxJudgeReply(nak.data(), 2, true));
  // Passing 11 of the 12 bytes cuts off the ETX, and the reply is refused as incomplete.
  EXPECT_FALSE(PanaStxJudgeReply(twelve.data(), 11, false));
}

// Opens a record on a scripted deck before each test. The opening may send commands too, so tests
// that compare raw bytes clear what was received first.
class PanaDeck : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_peer.Ok());
    // The map leads port 3 to the peer's terminal and must be in the record before TcOpen.
    m_map.Set(3, m_peer.SlavePath());
    TcGetDeviceInfo(kTcPanasonicAg5710, &m_d);
    m_d.pPortMap = &m_map;
    m_d.parity = 0;   // pseudo terminals here refuse a second parity setting on one node
    ASSERT_TRUE(TcOpen(&m_d));
  }
  // Returns a copy made under the lock that guards the state shared with the deck's script.
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> l(m_st.mutex);
    return m_st.commands;
  }
  // Must stay above m_peer, whose script is built on this state and uses it until the peer is
  // destroyed.
  PanaDeckState m_st;
  ScriptedPeer m_peer{devicetest::PanaDeckScript(m_st)};
  CComPortMap m_map;
  TcDeviceInfo m_d;
};

TEST_F(PanaDeck, QueryAndTimeRead) {
  uint32_t state = 0;
  int speed = 0;
  {
    std::lock_guard<std::mutex> l(m_st.mutex);
    m_st.operation = "OF3";
  }
  ASSERT_TRUE(PanaStxQueryOperation(&m_d, &state, &speed));
  EXPECT_EQ(state, 64u);
  EXPECT_EQ(speed, 3);
  char text[kTcTextSize];
  ASSERT_TRUE(TcReadTimecode(&m_d, text));
  EXPECT_STREQ(text, "01:23:45:67");
  // A short time and an error reply end in the same status, so a caller cannot tell them apart.
  m_st.shortTime = true;
  EXPECT_FALSE(TcReadTimecode(&m_d, text));
  EXPECT_EQ(m_d.status, kTcNoReply);
  m_st.shortTime = false;
  m_st.errorReply = true;
  EXPECT_FALSE(TcReadTimecode(&m_d, text));
  EXPECT_EQ(m_d.status, kTcNoReply);
}

TEST_F(PanaDeck, CueSendsSearchThenTheTimeDigits) {
  m_peer.ClearReceived();
  ASSERT_TRUE(PanaStxCue(&m_d, "01:02:03:04"));
  const auto got = m_peer.Received();
  // QOP, SMF, then the cue message.
  ASSERT_EQ(got.size(), 5u + 5u + 14u);
  EXPECT_EQ(Hex(std::vector<uint8_t>(got.end() - 14, got.end())),
            "02 53 43 53 3A 20 31 30 32 30 33 30 34 03");
  EXPECT_EQ(Commands(), (std::vector<std::string>{"QOP", "SMF", "SCS: 1020304"}));
}

TEST_F(PanaDeck, PauseWhileShuttlingAtSpeedZeroSendsNothing) {
  {
    std::lock_guard<std::mutex> l(m_st.mutex);
    // OF0 is forward shuttle at speed 0, where the picture already stands still, so the query is
    // enough.
    m_st.operation = "OF0";
  }
  EXPECT_TRUE(PanaStxPause(&m_d));
  EXPECT_EQ(Commands(), (std::vector<std::string>{"QOP"}));
}

TEST_F(PanaDeck, TransitionsStopFirstAndClampTheSpeed) {
  {
    std::lock_guard<std::mutex> l(m_st.mutex);
    m_st.operation = "SCS";
  }
  // The deck is searching, so a stop goes out before the shuttle, and speed 9 is held to the
  // highest, 5.
  EXPECT_TRUE(PanaStxShuttleForward(&m_d, 9));
  EXPECT_EQ(Commands(), (std::vector<std::string>{"QOP", "OSP", "OSF:5"}));
  {
    std::lock_guard<std::mutex> l(m_st.mutex);
    m_st.commands.clear();
    m_st.operation = "OPP";
  }
  // Play from still toggles the pause first.
  EXPECT_TRUE(PanaStxPlay(&m_d));
  // The second QOP belongs to the pause step, which asks for the state itself before sending OPA.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"QOP", "QOP", "OPA", "OPL"}));
  {
    std::lock_guard<std::mutex> l(m_st.mutex);
    m_st.commands.clear();
    // A deck in reverse shuttle is stopped before its counter is reset.
    m_st.operation = "OR2";
  }
  EXPECT_TRUE(PanaStxCounterReset(&m_d));
  EXPECT_EQ(Commands(), (std::vector<std::string>{"QOP", "OSP", "CRT"}));
}

TEST_F(PanaDeck, AFailedQuerySendsNothingMore) {
  // Without an answer the deck's state is unknown, so play gives up after its query and reports
  // failure.
  m_st.silent = true;
  EXPECT_FALSE(PanaStxPlay(&m_d));
  EXPECT_EQ(Commands(), (std::vector<std::string>{"QOP"}));
}

TEST(PanaAscii, WordsAndTheFixedRead) {
  ScriptedPeer peer(devicetest::PanaAsciiScript());
  ASSERT_TRUE(peer.Ok());
  CComPortMap map;
  map.Set(3, peer.SlavePath());
  TcDeviceInfo d;
  TcGetDeviceInfo(kTcPanasonicAg2580, &d);
  d.pPortMap = &map;
  ASSERT_TRUE(TcOpen(&d));
  peer.ClearReceived();
  EXPECT_TRUE(PanaAsciiStep(&d, true));
  // The bytes spell "STEP-" with CR and LF: this protocol sends plain words without STX and ETX.
  EXPECT_EQ(Hex(peer.Received()), "53 54 45 50 2D 0D 0A");
  char text[kTcTextSize] = "xxxxxxxxxxx";
  // Reading the time fails for this type even while it is open, but the text is still set to
  // zeros.
  EXPECT_FALSE(TcReadTimecode(&d, text));
  EXPECT_EQ(d.status, kTcNoDevice);
  EXPECT_STREQ(text, "00:00:00:00");
  // Cleared so that the comparison sees only what closing sends, which is a stop command.
  peer.ClearReceived();
  EXPECT_TRUE(TcClose(&d));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(peer.Received().data()), peer.Received().size()), "STOP\r\n");
}

}  // namespace
