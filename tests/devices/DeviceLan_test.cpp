// Caption devices on TCP against loopback peers: the login, the encoder's prompt, refusals, the output
// queue's field changes, keep-alive and the reconnection of a lost link.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/CCapTrigger.h"
#include "devices/CCaptionControl.h"
#include "devices/CLanConnect.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "tests/devices/DevicePeers.h"
#include "tests/devices/DeviceTestHost.h"

using namespace devicetest;

namespace {

void Address(CaptionDeviceBlock& b, uint16_t port) {
  std::strcpy(b.IPAddr, "127.0.0.1");
  b.IPPort = port;
}

// A device block set up for TCP together with the link it uses. Link points at this object's own
// member, so a copy would still refer to the original's link: build it in place and do not copy
// it. The transport and address are written after the library's setup calls, so their defaults
// cannot replace them.
struct LanBlock {
  CaptionDeviceBlock b;
  CCapDevTcpLink link;
  explicit LanBlock(int type, uint16_t port) {
    CapDevInit(&b);
    CapDevSetType(&b, static_cast<unsigned>(type));
    b.Profile.Transport = 2;
    b.Link = &link;
    Address(b, port);
  }
};

TEST(LanConnect, LogsInOnMixedCasePromptsWithTheExactBytes) {
  TcpPeer peer([](TcpPeer& p, CTcpSocket& s) {
    TcpPeer::Send(s, "Welcome\r\nLogin: ");
    // The password prompt is held back until the whole user name has arrived, so the client has to
    // answer the two prompts in turn.
    p.ReadUntil(s, "operator", 2000);
    TcpPeer::Send(s, "PassWord: ");
    p.Record(s);
  });
  LanBlock l(kCapDevEegDe241cg, peer.Port());
  l.b.LanLogin = 1;
  std::strcpy(l.b.LanUserName, "operator");
  std::strcpy(l.b.LanPassword, "s3cret");
  // Starts at a value that success never gives, so the 0 checked below proves that Connect wrote
  // it.
  int error = -1;
  ASSERT_TRUE(CLanConnect::Connect(&l.b, false, false, LanConnectContext(), &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(l.b.Profile.IsOpen, 1);
  // 14 bytes are the 8 of "operator" and the 6 of "s3cret".
  ASSERT_TRUE(peer.WaitFor(14, 2000));
  EXPECT_EQ(peer.ReceivedText(), "operators3cret");   // no line ends
  l.link.Close();
}

TEST(LanConnect, LoginFailures) {
  CManualClock clock(0, 500);   // every reading moves 0.5 s on: the 10 s wait ends after a few polls
  LanConnectContext ctx;
  ctx.pClock = &clock;
  // Shared by the cases below through the context, so the final comparison checks that each
  // failure was shown exactly once and in order.
  std::vector<int> shown;
  ctx.showError = [&](int id) { shown.push_back(id); };
  {
    // Never prompts.
    TcpPeer peer([](TcpPeer& p, CTcpSocket& s) { p.Record(s); });
    LanBlock l(kCapDevEegDe241cg, peer.Port());
    l.b.LanLogin = 1;
    int error = 0;
    EXPECT_FALSE(CLanConnect::Connect(&l.b, false, false, ctx, &error));
    EXPECT_EQ(error, 9217);
    // A failed login has to undo the TCP connection that had already succeeded: the profile is not
    // marked open and the link is closed.
    EXPECT_EQ(l.b.Profile.IsOpen, 0);
    EXPECT_FALSE(l.link.IsConnected());
  }
  {
    // Ends the connection on the credentials.
    TcpPeer peer([](TcpPeer& p, CTcpSocket& s) {
      TcpPeer::Send(s, "username:\r");
      p.ReadUntil(s, "me", 2000);
      // The script ends here, and the peer then closes the socket. The client loses the connection
      // just as it sends its password, which counts as a failed login.
      TcpPeer::Send(s, "password:\r");
    });
    LanBlock l(kCapDevEegDe241cg, peer.Port());
    l.b.LanLogin = 1;
    std::strcpy(l.b.LanUserName, "me");
    std::strcpy(l.b.LanPassword, "pw");
    int error = 0;
    EXPECT_FALSE(CLanConnect::Connect(&l.b, false, false, ctx, &error));
    EXPECT_EQ(error, 9217);
  }
  {
    // Nobody listens.
    uint16_t port;
    {
      // Listening briefly yields a port number that was free a moment ago. Once the listener is
      // destroyed nobody answers there, so the connection itself fails, with 9201 instead of the
      // login error 9217.
      CTcpListener gone;
      gone.Listen();
      port = gone.Port();
    }
    LanBlock l(kCapDevEegDe241cg, port);
    int error = 0;
    EXPECT_FALSE(CLanConnect::Connect(&l.b, false, false, ctx, &error));
    EXPECT_EQ(error, 9201);
  }
  {
    // The Cavena login of the null live distributor.
    TcpPeer peer([](TcpPeer& p, CTcpSocket& s) { p.Record(s); });
    LanBlock l(kCapDevCavenaStu, peer.Port());
    CNullBwkStream stream;
    // A copy of the context with a stream added. It keeps the same clock and the same error
    // callback, so its failure lands in the same list.
    LanConnectContext c = ctx;
    c.pStream = &stream;
    int error = 0;
    EXPECT_FALSE(CLanConnect::Connect(&l.b, true, false, c, &error));
    EXPECT_EQ(error, 9217);
  }
  EXPECT_EQ(shown, (std::vector<int>{9217, 9217, 9201, 9217}));
  // An empty address: nothing shown, nothing tried.
  LanBlock l(kCapDevEegDe241cg, 1);
  l.b.IPAddr[0] = '\0';
  EXPECT_FALSE(CLanConnect::Connect(&l.b, false, false, ctx));
  EXPECT_EQ(shown.size(), 4u);
}

TEST(LanConnect, EvertzEncoderWaitsForItsPromptBeforeTheInitialisation) {
  std::atomic<size_t> early{0};
  TcpPeer peer([&](TcpPeer& p, CTcpSocket& s) {
    // Listens for 300 ms before prompting. Anything that arrives in that time was sent too early,
    // and the count is kept in an atomic because the peer's thread writes it.
    p.ReadSome(s, 1000, 300);
    early = p.Received().size();
    TcpPeer::Send(s, "*");
    p.Record(s);
  });
  LanBlock l(kCapDevEvertz, peer.Port());
  ASSERT_TRUE(CLanConnect::Connect(&l.b, true, false, LanConnectContext()));
  EXPECT_EQ(early.load(), 0u);
  ASSERT_TRUE(peer.WaitFor(3, 2000));
  EXPECT_EQ(peer.Received()[0], 0x03);   // the Evertz reset begins the initialisation
  l.link.Close();
  // Opened for retrieval it does not wait.
  TcpPeer quiet([](TcpPeer& p, CTcpSocket& s) { p.Record(s); });
  LanBlock r(kCapDevEvertz, quiet.Port());
  r.b.RetrieveMode = 1;
  // The quiet peer never sends a prompt, so finishing within 2 s shows that Connect did not wait
  // for one.
  const uint64_t t0 = MonotonicMilliseconds();
  ASSERT_TRUE(CLanConnect::Connect(&r.b, false, false, LanConnectContext()));
  EXPECT_LT(MonotonicMilliseconds() - t0, 2000u);
  r.link.Close();
}

// Runs the whole caption control against a peer, with a clock moved by hand. The host, reporter
// and clock are declared before cc, so they are destroyed after it and the pointers it holds stay
// valid to the end.
struct LanFacade {
  TestHost host;
  CSilentReporter rep;
  CManualClock clock{1000};
  CCaptionControl cc;
  LanFacade(int type, uint16_t port) {
    cc.SetHost(&host);
    cc.SetReporter(&rep);
    cc.SetClock(&clock);
    cc.SelectDevice(type);
    Address(cc.GetBlock(), port);
  }
  void Queue(uint16_t mask, const char* bytes) {
    CCapTrigger* t = cc.GetTrigger();
    // The length comes from strlen, so a packet queued this way cannot contain a zero byte.
    t->QueueItem(t->CreateItem(mask, static_cast<int>(std::strlen(bytes)), reinterpret_cast<const uint8_t*>(bytes)));
  }
};

std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(LanOutputQueue, FieldChangesSendTheirInitialisationStringsAndIdleLinksAreKeptAlive) {
  TcpPeer peer([](TcpPeer& p, CTcpSocket& s) {
    TcpPeer::Send(s, "*");
    p.Record(s);
  });
  LanFacade f(kCapDevFleetmoorLive, peer.Port());
  ASSERT_TRUE(f.cc.OpenDevice());
  ASSERT_TRUE(f.cc.IsLanLink());
  ASSERT_TRUE(peer.WaitFor(1, 2000));
  // The first byte shows that the initialisation has begun, and the pause lets the rest arrive.
  // Its length is then the offset at which the queued data starts.
  SleepMilliseconds(100);
  const size_t init = peer.Received().size();
  const std::string f1 = Text(f.cc.GetTrigger()->GetInit(0)), f2 = Text(f.cc.GetTrigger()->GetInit(1));
  ASSERT_FALSE(f1.empty());
  ASSERT_FALSE(f2.empty());
  f.Queue(kCapChanCC1, "AB");
  f.Queue(kCapChanCC3, "CD");
  CCapTrigger* t = f.cc.GetTrigger();
  auto marker = t->CreateItem(kCapChanCC1, 0, nullptr);
  marker->m_wFlags = kCapItemFlushMarker;
  t->QueueItem(std::move(marker));
  f.Queue(kCapChanCC1, "EF");
  f.Queue(kCapChanCC1, "GH");
  // The first packet needs no string because field 1 is already current after opening. CC3 lies in
  // the other field, so f2 goes before "CD", the return to CC1 puts f1 before "EF", and "GH" stays
  // in the same field.
  const std::string want = "AB" + f2 + "CD" + f1 + "EF" + "GH";
  ASSERT_TRUE(peer.WaitFor(init + want.size(), 3000));
  SleepMilliseconds(50);
  EXPECT_EQ(peer.ReceivedText().substr(init), want);   // the flush marker re-sends nothing

  // Idle: one 0x00 per 10 s of the clock.
  const size_t before = peer.Received().size();
  // 9990 ms is just short of the interval and must send nothing; 10 ms more completes it. The real
  // sleeps give the queue's thread time to notice the clock.
  f.clock.Advance(9990);
  SleepMilliseconds(60);
  EXPECT_EQ(peer.Received().size(), before);
  f.clock.Advance(10);
  ASSERT_TRUE(peer.WaitFor(before + 1, 2000));
  SleepMilliseconds(60);
  EXPECT_EQ(peer.Received().size(), before + 1);
  EXPECT_EQ(peer.Received().back(), 0x00);
  f.clock.Advance(10000);
  ASSERT_TRUE(peer.WaitFor(before + 2, 2000));
  EXPECT_TRUE(f.cc.CloseDevice());
  EXPECT_FALSE(f.cc.GetTrigger()->IsRunning());
}

TEST(LanOutputQueue, LostLinkReconnectsToTheRestartedPeerAndSendsThePacketOnce) {
  auto script = [](TcpPeer& p, CTcpSocket& s) {
    TcpPeer::Send(s, "*");
    p.Record(s);
  };
  auto first = std::make_unique<TcpPeer>(script);
  // The port is saved before the peer is destroyed, so that the second one can listen on the same
  // number.
  const uint16_t port = first->Port();
  LanFacade f(kCapDevFleetmoorLive, port);
  ASSERT_TRUE(f.cc.OpenDevice());
  ASSERT_TRUE(first->WaitFor(1, 2000));
  first.reset();   // the device goes away and comes back on the same port
  TcpPeer second(script, port);
  SleepMilliseconds(50);
  f.Queue(kCapChanCC1, "XY");
  ASSERT_TRUE(second.WaitFor(2, 5000));
  SleepMilliseconds(100);
  // An exact match, so it also shows that the reconnection did not repeat the initialisation
  // bytes.
  EXPECT_EQ(second.ReceivedText(), "XY");
  EXPECT_EQ(second.Connections(), 1);
  ASSERT_FALSE(f.host.Statuses().empty());
  EXPECT_EQ(f.host.Statuses().back().rfind("Connection lost!\nRe-connecting to 127.0.0.1", 0), 0u);
  // Report 4 is the one the next test expects when the link stays lost. A successful reconnection
  // must not raise it.
  for (const auto& r : f.host.Reports()) EXPECT_NE(r.first, 4);
  f.cc.CloseDevice();
}

TEST(LanOutputQueue, NoPeerAfterTheLossIsReportedOnce) {
  auto first = std::make_unique<TcpPeer>([](TcpPeer& p, CTcpSocket& s) {
    TcpPeer::Send(s, "*");
    p.Record(s);
  });
  LanFacade f(kCapDevFleetmoorLive, first->Port());
  ASSERT_TRUE(f.cc.OpenDevice());
  ASSERT_TRUE(first->WaitFor(1, 2000));
  first.reset();
  f.Queue(kCapChanCC1, "XY");
  const uint64_t deadline = MonotonicMilliseconds() + 5000;
  while (f.host.Reports().empty() && MonotonicMilliseconds() < deadline) SleepMilliseconds(5);
  // Extra time in which a repeated report would show up; without it the count of one would prove
  // little.
  SleepMilliseconds(200);
  int lost = 0;
  for (const auto& r : f.host.Reports()) lost += r.first == 4 ? 1 : 0;
  EXPECT_EQ(lost, 1);
  // Closing must not be held up by further attempts to reach the vanished peer.
  const uint64_t t0 = MonotonicMilliseconds();
  f.cc.CloseDevice();
  EXPECT_LT(MonotonicMilliseconds() - t0, 3000u);
}

TEST(LanOutputQueue, CavenaOnTheNullDistributorRefusesTheLogin) {
  TcpPeer peer([](TcpPeer& p, CTcpSocket& s) { p.Record(s); });
  LanFacade f(kCapDevCavenaStu, peer.Port());
  EXPECT_FALSE(f.cc.OpenDevice());
  // The control reports 9201 here, whereas CLanConnect itself gives 9217 for the same refused
  // login in LoginFailures.
  EXPECT_EQ(f.cc.GetError(), 9201);
  EXPECT_FALSE(f.cc.IsDeviceOpen());
}

TEST(LanOutputQueue, StopEndsInBoundedTimeWithASilentPeer) {
  // An EEG encoder on TCP waits up to 10 s for each acknowledgement; the peer never answers.
  TcpPeer peer([](TcpPeer& p, CTcpSocket& s) { p.Record(s); });
  LanFacade f(kCapDevNorpak, peer.Port());
  f.cc.GetBlock().DisableEncoderResponseChecks = 1;   // the open itself does not wait
  ASSERT_TRUE(f.cc.OpenDevice());
  CCapTrigger* t = f.cc.GetTrigger();
  CaptionDeviceBlock b = t->GetDeviceBlock();
  b.DisableEncoderResponseChecks = 0;
  // The thread is stopped before its block is replaced and started again afterwards, so it never
  // runs while the settings change.
  t->StopThread();
  t->SetDeviceBlock(&b);
  t->StartThread();
  f.Queue(kCapChanXds, "\x01\x05");   // XDS: sent with the reply check
  // Gives the thread time to send the packet and begin waiting for the reply. StopThread must then
  // break off that wait, since sitting out the full 10 s would fail the 1 s limit.
  SleepMilliseconds(100);
  const uint64_t t0 = MonotonicMilliseconds();
  t->StopThread();
  EXPECT_LT(MonotonicMilliseconds() - t0, 1000u);
  f.cc.CloseDevice();
}

}  // namespace
