// Serial time-code readers on pseudo-terminal peers: the Ultech encoders asked with SOH R CR or a BEL, and
// the BCD TC-100.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/tcvtr/TimecodeDeviceLib.h"
#include "platform/CSerialPort.h"
#include "platform/Clock.h"
#include "tests/devices/TcvtrPeers.h"

namespace {

using devicetest::Hex;
using devicetest::ScriptedPeer;

// Checks how the time-code readers turn raw bytes from a serial device into text and a status. The
// parsing helpers are called directly with good and bad bytes, while the reader tests open a
// device record against a scripted peer and compare both the text and the exact request sent. A
// record is filled by type first, then given its port map, then opened, and reads follow. Failed
// reads are judged by the status left in the record.
TEST(UltechParse, BcdBytesOffsetBy0x20) {
  struct Case {
    uint8_t b[4];
    int status;
    const char* text;
  } cases[] = {
      {{0x21, 0x50, 0x79, 0x49}, kTcOk, "01:30:59:29"}, {{0x44, 0x20, 0x20, 0x20}, kTcBadValue, ""},
      {{0x1F, 0x20, 0x20, 0x20}, kTcBadValue, ""},      {{0x20, 0x80, 0x20, 0x20}, kTcBadValue, ""},
      {{0x20, 0x20, 0x20, 0x50}, kTcBadValue, ""},      {{0x2A, 0x20, 0x20, 0x20}, kTcBadValue, ""},
      {{0x43, 0x79, 0x79, 0x49}, kTcOk, "23:59:59:29"},
  };
  // A byte is BCD plus 0x20, so 0x79 gives 59 and 0x49 gives 29. The refused rows each break one
  // rule: 0x44 is hour 24, 0x1F lies below the offset, 0x80 is minute 60, 0x50 is frame 30, and
  // 0x2A leaves 0x0A, which is no BCD digit.
  for (const Case& c : cases) {
    char text[kTcTextSize] = "";
    EXPECT_EQ(UltechParseReply(c.b, text), c.status) << Hex({c.b, c.b + 4});
    if (c.status == kTcOk) {
      EXPECT_STREQ(text, c.text);
    }
  }
}

class UltechReader : public ::testing::Test {
protected:
  void Start(uint16_t type) {
    ASSERT_TRUE(m_peer.Ok());
    m_map.Set(3, m_peer.SlavePath());
    TcGetDeviceInfo(type, &m_d);
    // The map is set after TcGetDeviceInfo has filled the record, and must outlive it because the
    // record keeps a pointer.
    m_d.pPortMap = &m_map;
    ASSERT_TRUE(TcOpen(&m_d));
  }
  ScriptedPeer m_peer{devicetest::UltechScript({0x21, 0x50, 0x79, 0x49})};
  CComPortMap m_map;
  TcDeviceInfo m_d;
};

TEST_F(UltechReader, AsksWithSohRCrUnlessSharedWithAnInsertaCapEncoder) {
  Start(kTcUltechInsertaCap);
  char text[kTcTextSize];
  ASSERT_TRUE(TcReadTimecode(&m_d, text));
  EXPECT_STREQ(text, "01:30:59:29");
  EXPECT_EQ(Hex(m_peer.Received()), "01 52 0D");
  m_peer.ClearReceived();
  m_d.bellQuery = 1;
  ASSERT_TRUE(TcReadTimecode(&m_d, text));
  EXPECT_EQ(Hex(m_peer.Received()), "07");
}

TEST_F(UltechReader, DisplayaCapKeepsSohRCrWithTheBellFlag) {
  Start(kTcUltechDisplayaCap);
  // The same flag that switches the other encoder to 07 has no effect on this type.
  m_d.bellQuery = 1;
  char text[kTcTextSize];
  ASSERT_TRUE(TcReadTimecode(&m_d, text));
  EXPECT_EQ(Hex(m_peer.Received()), "01 52 0D");
}

TEST(UltechReaderSilence, NoReplyIsStatus9WithinTheTimeOuts) {
  ScriptedPeer peer([](std::vector<uint8_t>& p) {
    p.clear();
    return std::vector<uint8_t>{0x21, 0x50};   // two of the four bytes
  });
  CComPortMap map;
  map.Set(3, peer.SlavePath());
  TcDeviceInfo d;
  TcGetDeviceInfo(kTcUltechInsertaCap, &d);
  d.pPortMap = &map;
  ASSERT_TRUE(TcOpen(&d));
  char text[kTcTextSize];
  const uint64_t t0 = MonotonicMilliseconds();
  EXPECT_FALSE(TcReadTimecode(&d, text));
  EXPECT_EQ(d.status, kTcNoReply);
  EXPECT_LT(MonotonicMilliseconds() - t0, 1500u);
}

TEST(BcdReader, KeepsTheTimeCharactersOfTheLine) {
  ScriptedPeer peer(devicetest::BcdScript("01:02:03:04"));
  CComPortMap map;
  map.Set(3, peer.SlavePath());
  TcDeviceInfo d;
  TcGetDeviceInfo(kTcBcdTc100, &d);
  d.pPortMap = &map;
  ASSERT_TRUE(TcOpen(&d));
  char text[kTcTextSize];
  ASSERT_TRUE(TcReadTimecode(&d, text));
  EXPECT_STREQ(text, "01:02:03:04");
  EXPECT_EQ(Hex(peer.Received()), "4C");
  // A probe of a record that asks for VITC sends V.
  peer.ClearReceived();
  d.state |= kTcStateVitc;
  EXPECT_TRUE(TcProbe(&d));
  EXPECT_EQ(Hex(peer.Received()), "56");
}

TEST(BcdReader, GarbageAndDigitsOutOfPlace) {
  char kept[kTcTextSize] = {};
  int n = 0;
  // The filter takes one byte per call and n counts what it kept: 0x01, both z and the newline are
  // dropped, which leaves 11 characters.
  for (char c : std::string("\x01zz01:02:03:04\n")) BcdKeepByte(static_cast<uint8_t>(c), kept, &n);
  EXPECT_EQ(n, 11);
  EXPECT_EQ(BcdCheckText(kept), kTcOk);
  // Length and characters are right here, 11 digits and colons, so the refusal comes from their
  // positions alone.
  EXPECT_EQ(BcdCheckText("0102:03:04:"), kTcBadValue);

  ScriptedPeer peer(devicetest::BcdScript("01:0"));   // a short line, then silence
  CComPortMap map;
  map.Set(3, peer.SlavePath());
  TcDeviceInfo d;
  TcGetDeviceInfo(kTcBcdTc100, &d);
  d.pPortMap = &map;
  ASSERT_TRUE(TcOpen(&d));
  char text[kTcTextSize];
  EXPECT_FALSE(TcReadTimecode(&d, text));
  EXPECT_EQ(d.status, kTcNoReply);
  EXPECT_STREQ(text, "00:00:00:00");
}

}  // namespace
