// The device send of built bytes: Wohler packets, SkyMicro caption lines at each reply level, the Cavena
// type's dropped output, the KWV packet text, and the output queue's ordering rules.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "codec/CCdp.h"
#include "devices/CCapTrigger.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "tests/devices/DevicePeers.h"
#include "tests/devices/DeviceTestHost.h"
#include "tests/devices/RecordingLink.h"

using namespace devicetest;

namespace {

struct SendBlock {
  CaptionDeviceBlock b;
  RecordingLink link;
  explicit SendBlock(int type, uint16_t channel = kCapChanCC1) {
    CapDevInit(&b);
    CapDevSetType(&b, static_cast<unsigned>(type));
    b.Channel = channel;
    b.Link = &link;
    b.Profile.IsOpen = 1;
  }
};

TEST(DeviceSend, WohlerPacketSumsToZero) {
  CCaptionControl cc;
  SendBlock s(kCapDevWohler);
  const uint8_t in[] = {0x14, 0x2C, 0x41, 0x42};
  ASSERT_TRUE(cc.SendToDevice(s.b, in, 4, false, false));
  const std::vector<uint8_t> got = s.link.Written();
  ASSERT_EQ(got.size(), 9u);
  EXPECT_EQ(Hex({got.begin(), got.begin() + 7}), "01 31 09 94 2C C1 C2");
  EXPECT_EQ(got.back(), 0x04);
  EXPECT_EQ(std::accumulate(got.begin(), got.end(), 0u) % 256, 0u);
  // Field 2 and a control pair on an odd position: a pad byte first, "2" in the header.
  SendBlock f2(kCapDevWohler, kCapChanCC3);
  const uint8_t odd[] = {0x41, 0x15, 0x2C};
  ASSERT_TRUE(cc.SendToDevice(f2.b, odd, 3, false, false));
  const std::vector<uint8_t> g2 = f2.link.Written();
  EXPECT_EQ(Hex({g2.begin(), g2.begin() + 7}), "01 32 09 C1 80 15 2C");
  EXPECT_EQ(std::accumulate(g2.begin(), g2.end(), 0u) % 256, 0u);
  // A long send is cut into packets of at most 250 data bytes.
  SendBlock big(kCapDevWohler);
  std::vector<uint8_t> text(600, 'A');
  ASSERT_TRUE(cc.SendToDevice(big.b, text.data(), 600, false, false));
  const auto writes = big.link.Writes();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0][2], 255);
  EXPECT_EQ(writes[2][2], 100 + 5);
}

// Splits the written bytes into SOH .. ETX lines.
std::vector<std::string> Lines(const std::vector<uint8_t>& w) {
  std::vector<std::string> out;
  std::string cur;
  for (uint8_t b : w) {
    cur += static_cast<char>(b);
    if (b == 0x03) {
      out.push_back(cur);
      cur.clear();
    }
  }
  return out;
}

TEST(DeviceSend, SkyMicroRawLinesAtLevelsZeroAndOne) {
  CCaptionControl cc;
  const uint8_t in[] = {0x14, 0x2C};
  struct Case {
    int level;
    uint16_t channel;
    const char* want;
  } cases[] = {
      {0, kCapChanCC1, "01 41 94 2C 03"},
      {1, kCapChanCC1, "01 42 94 2C 80 80 03"},
      {1, kCapChanCC3, "01 42 80 80 94 2C 03"},
  };
  for (const Case& c : cases) {
    SendBlock s(kCapDevSkyMicro, c.channel);
    s.b.ReplyLevel = s.b.AppliedReplyLevel = c.level;
    ASSERT_TRUE(cc.SendToDevice(s.b, in, 2, false, false));
    EXPECT_EQ(Hex(s.link.Written()), c.want) << c.level;
  }
  // Pairing: a control pair moves to an even position; with DoubleCodes it goes twice.
  SendBlock s(kCapDevSkyMicro);
  const uint8_t mixed[] = {'A', 0x14, 0x2C};
  ASSERT_TRUE(cc.SendToDevice(s.b, mixed, 3, false, false));
  EXPECT_EQ(Hex(s.link.Written()), "01 41 C1 80 94 2C 03");
  SendBlock d(kCapDevSkyMicro);
  d.b.DoubleCodes = 1;
  ASSERT_TRUE(cc.SendToDevice(d.b, in, 2, false, false));
  EXPECT_EQ(Hex(d.link.Written()), "01 41 94 2C 94 2C 03");
}

TEST(DeviceSend, SkyMicroReportedLevelsReconfigureBeforeTheNextCaptionLine) {
  CCaptionControl cc;
  SendBlock s(kCapDevSkyMicro);
  // The device reports level 2 (23.976, four packets a line).
  s.link.Reply({0x01, 'Z', 'C', 0x03});
  const uint8_t in[] = {0x14, 0x2C, 'H', 'I'};
  ASSERT_TRUE(cc.SendToDevice(s.b, in, 4, false, false));
  EXPECT_EQ(s.b.ReplyLevel, 2);
  EXPECT_EQ(s.b.AppliedReplyLevel, 2);
  std::vector<std::string> lines = Lines(s.link.Written());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0][1], 'D');
  EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), 'Y'), 3);   // four packets
  EXPECT_EQ(lines[1][1], 'C');
  EXPECT_LE(lines.size(), 1u + 3u);   // two pairs need one line; one more at most
  // An unknown letter leaves the level.
  s.link.Clear();
  s.link.Reply({0x01, 'Z', 'K', 0x03});
  ASSERT_TRUE(cc.SendToDevice(s.b, nullptr, 0, false, false));
  EXPECT_EQ(s.b.ReplyLevel, 2);

  // From 5 to 8: one configuration line of two packets (59.94), then the caption line.
  SendBlock t(kCapDevSkyMicro);
  t.b.ReplyLevel = 5;
  ASSERT_TRUE(cc.ConfigureCdpOutput(t.b, false, false));
  t.link.Reply({0x01, 'Z', 'I', 0x03});
  ASSERT_TRUE(cc.SendToDevice(t.b, in, 4, false, false));
  lines = Lines(t.link.Written());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0][1], 'D');
  EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), 'Y'), 1);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l[1] == 'D'; }), 1);
  EXPECT_EQ(lines[1][1], 'C');
  EXPECT_LE(lines.size(), 8u + 1u);
}

TEST(DeviceSend, SkyMicroSendsAtMostEightCaptionLinesPerCall) {
  CCaptionControl cc;
  SendBlock s(kCapDevSkyMicro);
  s.b.ReplyLevel = 5;
  ASSERT_TRUE(cc.ConfigureCdpOutput(s.b, false, false));
  std::vector<uint8_t> text(400, 'A');
  ASSERT_TRUE(cc.SendToDevice(s.b, text.data(), 400, false, false));
  EXPECT_EQ(Lines(s.link.Written()).size(), 8u);
  // The rest goes out on the thread's empty passes.
  s.link.Clear();
  ASSERT_TRUE(cc.SendToDevice(s.b, nullptr, 0, false, false));
  EXPECT_EQ(Lines(s.link.Written()).size(), 8u);
}

TEST(DeviceSend, CavenaOutputIsDroppedUnlessForced) {
  CCaptionControl cc;
  SendBlock s(kCapDevCavenaStu);
  const uint8_t in[] = {'A', 'B'};
  EXPECT_TRUE(cc.SendToDevice(s.b, in, 2, false, false));
  EXPECT_TRUE(s.link.Written().empty());
  EXPECT_TRUE(cc.SendToDevice(s.b, in, 2, false, true));
  EXPECT_EQ(Hex(s.link.Written()), "41 42");
}

TEST(DeviceSend, KwvPacketText) {
  CCdp cdp;
  const uint8_t bytes[] = {0x96, 0x69, 0x10, 0xFA, 0x00, 0x00, 0xFA, 0x00, 0x00, 0xFA, 0x00, 0x00, 0x00, 0xAB};
  ASSERT_TRUE(cdp.SetBytes(bytes, sizeof bytes));
  std::string text;
  CCaptionControl::EncodeKwvLine(cdp, text);
  // 61 01 -> T, length 0E, 96 69 -> S, 10, three FA 00 00 -> I, 00 -> Z, AB, then the checksum.
  unsigned sum = 0x61 + 0x01 + sizeof bytes;
  for (uint8_t b : bytes) sum += b;
  char tail[3];
  std::snprintf(tail, sizeof tail, "%02X", sum & 0xFF);
  EXPECT_EQ(text, std::string("T0ES10IZAB") + tail);
}

TEST(DeviceSend, PassesWaitForTheEncodersAcknowledgement) {
  CCaptionControl cc;
  SendBlock s(kCapDevNorpak);
  s.link.Reply({'*'});
  const uint8_t in[] = {'A'};
  EXPECT_TRUE(cc.SendToDevice(s.b, in, 1, true, false));
  CManualClock clock(0, 50);
  s.link.SetClock(&clock);
  EXPECT_FALSE(cc.SendToDevice(s.b, in, 1, true, false));   // no "*" within the time-out
  EXPECT_EQ(s.b.Status, kCapDevStatusNoAck);
}

// ---- The queue ---------------------------------------------------------------------------------------------

TEST(CapTrigger, FieldClassesAndTimedOrder) {
  EXPECT_EQ(CaptionFieldClassOf(0x101), kCapClassXds);
  EXPECT_EQ(CaptionFieldClassOf(0x44), kCapClassField2);
  EXPECT_EQ(CaptionFieldClassOf(0), kCapClassField1);
  CCapTrigger t;
  const uint8_t a = 'a', b = 'b', c = 'c', d = 'd';
  ASSERT_TRUE(t.AddTimedItem(1, 1, 1, CTimecode(100, 0), 0, 1, &a));
  ASSERT_TRUE(t.AddTimedItem(1, 2, 2, CTimecode(50, 0), kCapItemAtEnd, 1, &b));   // to the end regardless
  ASSERT_TRUE(t.AddTimedItem(1, 3, 3, CTimecode(100, 0), 0, 1, &c));              // after the equal one
  ASSERT_TRUE(t.AddTimedItem(1, 4, 4, CTimecode(10, 0), 0x101, 1, &d));           // other flags: by time
  std::string order;
  while (auto item = t.RemoveTimedItem(2)) order += static_cast<char>(item->m_data[0]);
  EXPECT_EQ(order, "dabc");   // c goes before the first later item only
  EXPECT_EQ(t.PeekTimedItem(4), nullptr);
  // Class and mask are set together, as items derive the class.
  t.SetFieldClass(kCapChanXds | kCapChanCC1);
  EXPECT_EQ(t.CurrentClass(), kCapClassXds);
  t.ResetFieldClass();
  EXPECT_EQ(t.CurrentClass(), 0);
  std::vector<uint8_t> tooLong(201, 1);
  EXPECT_FALSE(t.SetField1Init(201, tooLong.data()));
  EXPECT_TRUE(t.GetInit(0).empty());
  EXPECT_TRUE(t.SetField1Init(200, tooLong.data()));
  EXPECT_EQ(t.GetInit(0).size(), 200u);
}

TEST(CapTrigger, ThreadSendsInitStringsOnClassChangesAndPostsTheErrorLog) {
  TestHost host;
  CCaptionControl cc;
  CNullBwkStream stream;
  CManualClock clock(0);
  CCapTrigger t;
  t.SetContext(&cc, &stream, &host, &clock);
  SendBlock s(kCapDevFleetmoorLive);
  s.b.Profile.Transport = 2;
  s.b.DisableEncoderKeepAlive = 1;
  t.SetDeviceBlock(&s.b);
  const uint8_t i1[] = {'1'}, i2[] = {'2'};
  t.SetField1Init(1, i1);
  t.SetField2Init(1, i2);
  t.SetXdsInit(0, nullptr);   // empty: a change to XDS sends nothing but changes the class
  t.ResetFieldClass();
  ASSERT_TRUE(t.StartThread());
  for (uint16_t mask : {kCapChanCC1, kCapChanCC1, kCapChanCC3, kCapChanXds, kCapChanCC1}) {
    const uint8_t x = static_cast<uint8_t>('a' + (mask & 7));
    t.QueueItem(t.CreateItem(mask, 1, &x));
  }
  const uint64_t deadline = MonotonicMilliseconds() + 2000;
  while (s.link.Written().size() < 8 && MonotonicMilliseconds() < deadline) SleepMilliseconds(2);
  clock.Advance(60000);   // no keep-alive while it is switched off
  SleepMilliseconds(50);
  const std::vector<uint8_t> w = s.link.Written();
  EXPECT_EQ(std::string(w.begin(), w.end()), "1bb2ea1b");
  EXPECT_EQ(stream.m_nPackets, 5);
  t.StopThread();

  // Ten logged errors are posted and the log emptied; a failing link logs its kind.
  s.b.DisableEncoderKeepAlive = 0;
  s.b.Profile.Transport = 0;
  for (int i = 0; i < 10; ++i) CapDevLogError(&s.b, 1 + i % 2, static_cast<uint32_t>(i));
  t.SetDeviceBlock(&s.b);
  ASSERT_TRUE(t.StartThread());
  const uint64_t d2 = MonotonicMilliseconds() + 2000;
  while (host.Reports().size() < 10 && MonotonicMilliseconds() < d2) SleepMilliseconds(2);
  t.StopThread();
  ASSERT_EQ(host.Reports().size(), 10u);
  EXPECT_EQ(host.Reports()[9], std::make_pair(2, 9u));
  EXPECT_EQ(t.GetDeviceBlock().ErrorCount, 0);
  EXPECT_TRUE(t.StartThread());
  EXPECT_TRUE(t.StartThread());   // running: only the FIFO is emptied
  t.StopThread();
}

TEST(CapTrigger, CavenaTypeSendsNoKeepAlive) {
  CCaptionControl cc;
  CNullBwkStream stream;
  CManualClock clock(0);
  CCapTrigger t;
  t.SetContext(&cc, &stream, nullptr, &clock);
  SendBlock s(kCapDevCavenaStu);
  s.b.Profile.Transport = 2;
  t.SetDeviceBlock(&s.b);
  ASSERT_TRUE(t.StartThread());
  clock.Advance(30000);
  SleepMilliseconds(50);
  t.StopThread();
  EXPECT_TRUE(s.link.Written().empty());
}

TEST(CapTrigger, AStopLetsThePacketBeingSentGoOutWholeAndDropsTheRest) {
  CCaptionControl cc;
  CNullBwkStream stream;
  CManualClock clock(0);
  CCapTrigger t;
  t.SetContext(&cc, &stream, nullptr, &clock);
  SendBlock s(kCapDevFleetmoorLive);
  s.b.DisableEncoderKeepAlive = 1;
  s.b.Profile.ByteWise = 1;
  s.b.Profile.ByteDelay = 25;  // six bytes take 150 ms
  t.SetDeviceBlock(&s.b);
  ASSERT_TRUE(t.StartThread());
  const uint8_t packet[] = {0x14, 0x20, 0x14, 0x2C, 0x14, 0x2F};
  const uint8_t later[] = {0x41, 0x42};
  t.QueueItem(t.CreateItem(kCapChanCC1, 6, packet));
  t.QueueItem(t.CreateItem(kCapChanCC1, 2, later));
  const uint64_t deadline = MonotonicMilliseconds() + 2000;
  while (s.link.Written().empty() && MonotonicMilliseconds() < deadline) SleepMilliseconds(1);
  EXPECT_EQ(t.PendingItems(), 2u);  // the packet in hand counts until it has gone out
  t.StopThread();
  const std::vector<uint8_t> w = s.link.Written();
  EXPECT_EQ(w, std::vector<uint8_t>(packet, packet + 6));
  EXPECT_EQ(t.PendingItems(), 0u);
  EXPECT_EQ(t.SendFailures(), 0);
}

}  // namespace
