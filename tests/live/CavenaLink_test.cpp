// The Cavena STU subtitle link: the message builders and reply reader, then the whole road against a loopback
// STU: the caption facade opens a type-48 device, the distributor logs in, captions sent through the output
// queue arrive as subtitles, the keep-alive runs on the injected clock, and a silent or closed device fails
// as it should.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/CCapTrigger.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "live/CBwkStream.h"
#include "live/CavenaMessages.h"
#include "tests/devices/DeviceTestHost.h"
#include "tests/live/FakeStu.h"
#include "tests/live/LiveTestSupport.h"

using namespace livetest;
using stutest::FakeStu;
using stutest::StuMessage;

namespace {

// Checks the subtitle link at two levels: the message builders are compared byte for byte, and
// whole captions are followed from the facade's output queue to the messages FakeStu records.
// ParseSubtitle turns those recorded bytes back into Subtitle and Line values, so the link tests
// can compare text, numbers and positions. CavenaFixture wires the stream, the facade and both
// hosts together but leaves the device closed, so a test can change settings or the server's mode
// before OpenDevice. Two kinds of time are in play: the link's intervals follow the manual clock,
// while the waits for messages to arrive use real milliseconds.
struct Line {
  std::u16string text;
  uint16_t pos;
  uint8_t f1, f2;
};
// ok stays false until the whole message has been read, so the other fields may be half filled and
// count only when ok is true.
struct Subtitle {
  uint16_t number = 0;
  bool empty = false;
  std::vector<Line> lines;
  bool ok = false;
};

// Reads a subtitle message (75) back, checking each count against what is left.
Subtitle ParseSubtitle(const StuMessage& m) {
  Subtitle s;
  const auto& b = m.bytes;
  // The message header takes 13 bytes, so the body starts here.
  size_t p = 13;
  auto need = [&](size_t n) { return p + n <= b.size(); };
  auto u16 = [&] {
    const uint16_t v = static_cast<uint16_t>((b[p] << 8) | b[p + 1]);
    p += 2;
    return v;
  };
  // The length test comes first because u16 reads without checking. Five bytes cover t1, the 1 and
  // t2.
  if (!need(5) || m.Code() != 75) return s;
  const uint16_t t1 = u16();
  // t1 counts everything after itself: 13 header bytes plus its own 2 make 15. t2 sits 3 bytes
  // further on, after the 1 and its own 2 bytes, hence t1 - 3.
  if (t1 != b.size() - 15 || b[p++] != 1) return s;
  const uint16_t t2 = u16();
  if (t2 != t1 - 3 || !need(4)) return s;
  s.number = u16();
  if (b[p++] != 2) return s;
  const size_t lang = b[p++];
  // The extra byte is the empty flag that follows the language code.
  if (!need(lang + 1)) return s;
  p += lang;
  s.empty = b[p++] == 1;
  if (!s.empty) {
    if (!need(1)) return s;
    const int n = b[p++];
    for (int i = 0; i < n; ++i) {
      if (!need(5) || b[p++] != 1) return s;
      const uint16_t rest = u16();
      const uint16_t chars = u16();
      // rest covers the 2-byte character count, 2 bytes per character and 10 closing bytes. For
      // "ONE" that is 2 + 6 + 10 = 18, or 12 + 2 * 3.
      if (rest != 12 + 2 * chars || !need(2u * chars + 10)) return s;
      Line l;
      for (int c = 0; c < chars; ++c, p += 2) l.text.push_back(static_cast<char16_t>(b[p] | (b[p + 1] << 8)));
      if (b[p] != 0 || b[p + 1] != 2 || b[p + 4] != 0 || b[p + 5] != 4 || b[p + 6] != 2 || b[p + 7] != 0x40) return s;
      l.f1 = b[p + 2];
      l.f2 = b[p + 3];
      p += 8;
      l.pos = u16();
      s.lines.push_back(l);
    }
  }
  if (!need(1)) return s;
  ++p;  // subtitle type
  // Bytes left over after the subtitle type also make the message bad.
  s.ok = p == b.size();
  return s;
}

// Gives the facade the stream under test through the host interface. The pointer is null until the
// fixture sets it, and the host does not own the stream.
class StreamDeviceHost : public devicetest::TestHost {
public:
  IBwkStream* LiveDistributor() override { return m_pStream; }
  IBwkStream* m_pStream = nullptr;
};

// A caption facade whose device is the loopback STU and whose live distributor is under test.
struct CavenaFixture {
  FakeStu stu;
  StreamDeviceHost deviceHost;
  RecordingStreamHost streamHost;
  CSilentReporter rep;
  // One clock drives both the stream and the facade, so a single Advance moves them together.
  CManualClock clock{1000};
  CBwkStream stream;
  CCaptionControl cc;

  CavenaFixture() {
    deviceHost.m_pStream = &stream;
    stream.SetHost(&streamHost);
    stream.SetCaptionControl(&cc);
    stream.SetClock(&clock);
    cc.SetHost(&deviceHost);
    cc.SetReporter(&rep);
    cc.SetClock(&clock);
    cc.SelectDevice(kCapDevCavenaStu);
    std::strcpy(cc.GetBlock().IPAddr, "127.0.0.1");
    cc.GetBlock().IPPort = stu.Port();
  }
  // The device is closed in the destructor body, while the stream, hosts, clock and server still
  // exist; the members are destroyed only afterwards.
  ~CavenaFixture() { cc.CloseDevice(); }
  // Goes through the trigger's queue rather than straight to the stream, so the result arrives
  // later and the caller has to wait for it.
  void Queue(const std::vector<uint8_t>& bytes) {
    CCapTrigger* t = cc.GetTrigger();
    t->QueueItem(t->CreateItem(1, static_cast<int>(bytes.size()), bytes.data()));
  }
  // Filters out login and keep-alive messages, so index 0 is the first subtitle and not the first
  // message on the connection.
  std::vector<StuMessage> Subtitles() {
    std::vector<StuMessage> out;
    for (auto& m : stu.Messages())
      if (m.Code() == 75) out.push_back(m);
    return out;
  }
  bool WaitForSubtitles(size_t n, int nTimeoutMs = 3000) {
    // The deadline uses real time, because the manual clock stands still unless a test advances
    // it.
    const uint64_t end = MonotonicMilliseconds() + nTimeoutMs;
    while (Subtitles().size() < n && MonotonicMilliseconds() < end) SleepMilliseconds(5);
    return Subtitles().size() >= n;
  }
};

}  // namespace

TEST(CavenaMessages, StatusIdentificationAndControlBodies) {
  const auto status = BuildCavenaMessage(7, kCavenaStatus, CavenaStatusBody());
  // The leading 13 is the message's 15 bytes less the 2 of the length itself, low byte first. The
  // sequence number 7 and the code 21 follow, and the last two zeros are the body, an empty count.
  EXPECT_EQ(status, (std::vector<uint8_t>{13, 0, 7, 0, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  const auto id = CavenaIdentificationBody("Quillora", "8.3.0.3765");
  // A 2-byte total comes first, then three strings each with a 2-byte length. The third is not
  // passed in; its size matches the name's, 8 here and 16 when the name is cut. The total is 34,
  // so the leading count is 32.
  EXPECT_EQ(id.size(), 2u + 2 + 8 + 2 + 10 + 2 + 8);
  EXPECT_EQ((id[0] << 8) | id[1], static_cast<int>(id.size()) - 2);
  // Each string at most 16 bytes.
  const auto longId = CavenaIdentificationBody(std::string(40, 'P'), std::string(20, 'V'));
  EXPECT_EQ(longId.size(), 2u + 3 * (2 + 16));
  EXPECT_EQ((longId[2] << 8) | longId[3], 16);
  const auto control = CavenaSubtitleControlBody(6, 1, "ENG", 0);
  // The count 9 covers the bytes after it. The arguments 6 and 1 follow the fixed 2, the 3 is the
  // length of "ENG", and the subtitle type comes last.
  EXPECT_EQ(control, (std::vector<uint8_t>{0, 9, 2, 6, 1, 2, 3, 'E', 'N', 'G', 0}));
}

TEST(CavenaMessages, SubtitleLinesAndPositions) {
  const std::vector<uint16_t> codes = {'A', 0x0D, 0x0A, 0xA7, 0x7F, 'B'};
  const auto lines = CavenaCaptionLines(codes);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], u"A");
  // The carriage return stays as the first character of the following line while the line feed is
  // dropped. 0xA7 becomes a music note and 0x7F a space.
  EXPECT_EQ(lines[1], u"\r\u266A B");
  EXPECT_TRUE(CavenaCaptionLines({}).empty());
  // A fifth line is dropped.
  std::vector<uint16_t> five;
  for (int i = 0; i < 5; ++i) five.insert(five.end(), {static_cast<uint16_t>('1' + i), 0x0D, 0x0A});
  EXPECT_EQ(CavenaCaptionLines(five).size(), 4u);

  const std::vector<std::u16string> three = {u"a", u"b", u"c"};
  const struct {
    bool live;
    int row;
    std::vector<uint16_t> want;
  } cases[] = {
      {false, 14, {422, 452, 482}}, {true, 14, {452, 482, 512}}, {true, 1, {92, 122, 152}},
      {true, 0, {452, 482, 512}},   {true, 16, {452, 482, 512}},
  };
  // Lines stand 30 apart. Captions that are not live start at 422; live ones follow the row, but
  // rows 0 and 16 give the same places as row 14, with the third line at 512.
  for (const auto& c : cases) {
    const auto placed = PlaceCavenaLines(three, c.live, c.row, 2);
    std::vector<uint16_t> got;
    for (const auto& l : placed) {
      got.push_back(l.nVerticalPosition);
      EXPECT_EQ(l.nPlacement, c.live ? 1 : 0);
      // The indent of 2 is added only in live mode, so one letter becomes three characters.
      EXPECT_EQ(l.text.size(), c.live ? 3u : 1u);
    }
    EXPECT_EQ(got, c.want) << c.live << " " << c.row;
  }
}

TEST(CavenaMessages, ReplyReaderChecksLengths) {
  CCavenaReplyReader r;
  const auto ok = FakeStu::Reply(3, 118, {0, 1, 2});
  // Each byte but the last must ask for more; the reader finishes exactly on the length the reply
  // announced.
  for (size_t i = 0; i + 1 < ok.size(); ++i) EXPECT_EQ(r.Feed(ok[i]), CCavenaReplyReader::State::kMore);
  EXPECT_EQ(r.Feed(ok.back()), CCavenaReplyReader::State::kDone);
  EXPECT_EQ(r.Code(), 118);
  // The body {0, 1, 2} is a count of 1 followed by the status 2.
  EXPECT_EQ(r.Status(), 2);
  const struct {
    std::vector<uint8_t> head;
  } bad[] = {{{0xFF, 0xFF}}, {{0x4A, 0x04}}, {{5, 0}}, {{0, 0}}};
  for (const auto& b : bad) {
    r.Reset();
    EXPECT_EQ(r.Feed(b.head[0]), CCavenaReplyReader::State::kMore);
    EXPECT_EQ(r.Feed(b.head[1]), CCavenaReplyReader::State::kBad);
  }
  // A control reply without a body carries no status.
  r.Reset();
  for (uint8_t b : FakeStu::Reply(0, 118, {0, 0})) r.Feed(b);
  EXPECT_EQ(r.Status(), -1);
}

TEST(CavenaLink, OpeningTheDeviceLogsInAndCaptionsBecomeSubtitles) {
  CavenaFixture f;
  ASSERT_TRUE(f.cc.OpenDevice());
  EXPECT_TRUE(f.stream.IsCavenaLoggedIn());
  // The order matters: identification, then status, then subtitle control, all before OpenDevice
  // returns.
  EXPECT_EQ(f.stu.Codes(), (std::vector<uint16_t>{34, 21, 46}));
  const auto login = f.stu.Messages();
  EXPECT_EQ(login[1].bytes.size(), 15u);
  EXPECT_EQ(login[1].bytes[0], 13);
  EXPECT_EQ(login[0].Sequence(), 0);

  // Two rows of a pop-on caption: one subtitle of two lines at 422 and 452, the second after the CR.
  f.Queue(Cat({kRcl, {0x14, 0x40}, T("ONE"), {0x14, 0x60}, T("TWO"), kEoc}));
  ASSERT_TRUE(f.WaitForSubtitles(1));
  Subtitle s = ParseSubtitle(f.Subtitles()[0]);
  ASSERT_TRUE(s.ok);
  // Subtitles have their own count from 0, separate from the message sequence that the login has
  // already advanced.
  EXPECT_EQ(s.number, 0);
  ASSERT_EQ(s.lines.size(), 2u);
  EXPECT_EQ(s.lines[0].text, u"ONE");
  EXPECT_EQ(s.lines[1].text, u"\rTWO");
  EXPECT_EQ(s.lines[0].pos, 422);
  EXPECT_EQ(s.lines[1].pos, 452);
  EXPECT_EQ(s.lines[0].f1, 0);

  // Only control codes: the empty subtitle that clears the screen.
  f.Queue(Cat({kRcl, kEdm, kEoc}));
  ASSERT_TRUE(f.WaitForSubtitles(2));
  s = ParseSubtitle(f.Subtitles()[1]);
  ASSERT_TRUE(s.ok);
  EXPECT_TRUE(s.empty);
  EXPECT_TRUE(s.lines.empty());
  // An empty subtitle uses up a number like any other.
  EXPECT_EQ(s.number, 1);
  EXPECT_TRUE(f.stu.Faults().empty());
}

TEST(CavenaLink, LiveCaptioningPlacesRollUpLinesFromTheLiveRow) {
  CavenaFixture f;
  f.cc.m_nTannetYPos = 14;
  f.cc.SetLiveMode(true);
  CavenaSettings cs;
  cs.nLiveIndent = 1;
  f.stream.SetCavenaSettings(cs);
  ASSERT_TRUE(f.cc.OpenDevice());
  // With live captioning on a CR does not cut: three roll-up lines go together at the flush marker.
  f.Queue(Cat({kRu3, kCr, T("A"), kRu3, kCr, T("B"), kRu3, kCr, T("C")}));
  // A real pause gives a wrong early cut time to show up before the test asserts that nothing
  // came.
  SleepMilliseconds(100);
  EXPECT_TRUE(f.Subtitles().empty());
  f.cc.QueueStreamFlush();
  ASSERT_TRUE(f.WaitForSubtitles(1));
  const Subtitle s = ParseSubtitle(f.Subtitles()[0]);
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.lines.size(), 3u);
  EXPECT_EQ(s.lines[0].text, u" A");
  // The indent goes in front of the carriage return that opens the second line.
  EXPECT_EQ(s.lines[1].text, u" \rB");
  EXPECT_EQ(s.lines[2].pos, 512);
  EXPECT_EQ(s.lines[0].pos, 452);
  EXPECT_EQ(s.lines[1].pos, 482);
  EXPECT_EQ(s.lines[0].f1, 1);
  EXPECT_EQ(s.lines[0].f2, 1);
}

TEST(CavenaLink, SequenceNumbersWrapAndKeepAlivesRunEveryThreeSeconds) {
  CavenaFixture f;
  ASSERT_TRUE(f.cc.OpenDevice());
  // With the clock standing still no keep-alive falls due, so the server holds 3 login messages
  // followed by 260 subtitles.
  for (int i = 0; i < 260; ++i) f.Queue(Cat({kRcl, T("x"), kEoc}));
  ASSERT_TRUE(f.WaitForSubtitles(260, 10000));
  const auto msgs = f.stu.Messages();
  EXPECT_EQ(msgs[255].Sequence(), 255);
  // The sequence number wraps after 255, whereas the subtitle number below goes on to 259.
  EXPECT_EQ(msgs[256].Sequence(), 0);
  EXPECT_TRUE(f.stu.Faults().empty());
  EXPECT_EQ(ParseSubtitle(f.Subtitles()[259]).number, 259);

  // Idle: a status message each time 3 s have passed since the last message.
  const size_t before = f.stu.Messages().size();
  f.clock.Advance(2999);
  SleepMilliseconds(100);
  EXPECT_EQ(f.stu.Messages().size(), before);
  // The interval is inclusive: nothing at 2999 ms, a status message at exactly 3000.
  f.clock.Advance(1);
  ASSERT_TRUE(f.stu.WaitForCount(before + 1, 2000));
  SleepMilliseconds(100);
  EXPECT_EQ(f.stu.Messages().size(), before + 1);
  EXPECT_EQ(f.stu.Messages().back().Code(), 21);
  f.clock.Advance(3000);
  ASSERT_TRUE(f.stu.WaitForCount(before + 2, 2000));
  EXPECT_EQ(f.stu.Messages().back().Code(), 21);
}

TEST(CavenaLink, AnUnfinishedCaptionGoesAtTheTimeOutUnlessAnRclIsQueued) {
  CavenaFixture f;
  ASSERT_TRUE(f.cc.OpenDevice());
  f.Queue(Cat({{0x14, 0x40}, T("LATE")}));
  // Lets the queue hand the bytes to the stream before the clock moves; otherwise they would be
  // stamped later and the time-out would start later.
  SleepMilliseconds(50);
  f.clock.Advance(2000);   // well under the status interval, under the time-out
  SleepMilliseconds(50);
  EXPECT_TRUE(f.Subtitles().empty());
  // 2000 + 1001 = 3001 ms, since the caption time-out must be exceeded and not just reached. A
  // keep-alive falls due as well, but Subtitles leaves it out.
  f.clock.Advance(1001);
  ASSERT_TRUE(f.WaitForSubtitles(1));
  EXPECT_EQ(ParseSubtitle(f.Subtitles()[0]).lines.at(0).text, u"LATE");
  // A pop-on caption still loading is held.
  f.Queue(Cat({kRcl, T("HOLD")}));
  SleepMilliseconds(50);
  f.clock.Advance(10000);
  SleepMilliseconds(100);
  EXPECT_EQ(f.Subtitles().size(), 1u);
  f.Queue(kEoc);
  ASSERT_TRUE(f.WaitForSubtitles(2));
  EXPECT_EQ(ParseSubtitle(f.Subtitles()[1]).lines.at(0).text, u"HOLD");
}

TEST(CavenaLink, ASubtitleOf1100BytesOrMoreIsDropped) {
  CavenaFixture f;
  ASSERT_TRUE(f.cc.OpenDevice());
  // 540 characters are 1080 bytes of text alone.
  f.Queue(Cat({kRcl, T(std::string(540, 'w')), kEoc}));
  // Queued second on purpose: once it arrives, the long caption has been dealt with, and a single
  // subtitle proves it was dropped.
  f.Queue(Cat({kRcl, T("SHORT"), kEoc}));
  ASSERT_TRUE(f.WaitForSubtitles(1));
  SleepMilliseconds(100);
  ASSERT_EQ(f.Subtitles().size(), 1u);
  const Subtitle s = ParseSubtitle(f.Subtitles()[0]);
  EXPECT_EQ(s.lines.at(0).text, u"SHORT");
  EXPECT_EQ(s.number, 1);   // the dropped subtitle had its number
  EXPECT_TRUE(f.stu.Faults().empty());   // but no message number went missing
}

TEST(CavenaLink, SettingsComeFromTheConfiguration) {
  CConfiguration c;
  c.m_CavenaTimeOut = 1500;
  c.m_CavenaWritePriority = 9;
  c.m_CavenaSetting = 4;
  c.m_CavenaLOanguage = "SWE";
  c.m_CavenaSubtitleType = 3;
  CavenaFixture f;
  f.stream.CopyCavenaSettings(c);
  ASSERT_TRUE(f.cc.OpenDevice());
  const auto control = f.stu.Messages().at(2);
  // Skips the 13 header bytes to compare the body alone: priority 9, setting 4, the language with
  // its length, and type 3.
  EXPECT_EQ(std::vector<uint8_t>(control.bytes.begin() + 13, control.bytes.end()),
            (std::vector<uint8_t>{0, 9, 2, 9, 4, 2, 3, 'S', 'W', 'E', 3}));
}

TEST(CavenaLink, LoginFailures) {
  // codes shows how far the login got before it gave up. Only the silent server costs real time,
  // about 5 s of waiting for a reply; the other failures must return within 2 s.
  const struct {
    FakeStu::Mode mode;
    std::vector<uint16_t> codes;
    uint64_t atLeastMs;
  } cases[] = {
      {FakeStu::Mode::kSilent, {34}, 4900},
      {FakeStu::Mode::kGarbage, {34}, 0},
      {FakeStu::Mode::kWrongControlStatus, {34, 21, 46}, 0},
      {FakeStu::Mode::kCloseMidReply, {34}, 0},
  };
  for (const auto& c : cases) {
    CavenaFixture f;
    f.stu.SetMode(c.mode);
    const uint64_t t0 = MonotonicMilliseconds();
    EXPECT_FALSE(f.cc.OpenDevice());
    const uint64_t took = MonotonicMilliseconds() - t0;
    EXPECT_GE(took, c.atLeastMs);
    EXPECT_LT(took, c.atLeastMs > 0 ? 7000u : 2000u);
    EXPECT_FALSE(f.stream.IsCavenaLoggedIn());
    EXPECT_EQ(f.stu.Codes(), c.codes);
  }
  // A login on a block without a connection.
  CavenaFixture f;
  f.stu.SetMode(FakeStu::Mode::kGarbage);
  // The block is taken from a facade that never opened its device, so the login fails with its own
  // error code.
  CaptionDeviceBlock b;
  f.cc.GetDeviceBlock(&b);
  EXPECT_EQ(f.stream.LoginCavena(b), 9217);
}

TEST(CavenaLink, AClosedDeviceIsReconnectedOnceThenReported) {
  CavenaFixture f;
  ASSERT_TRUE(f.cc.OpenDevice());
  // Set after the login, so the message that triggers the close is the subtitle, which still
  // arrives.
  f.stu.SetMode(FakeStu::Mode::kCloseOnNext);
  f.Queue(Cat({kRcl, T("BYE"), kEoc}));
  ASSERT_TRUE(f.WaitForSubtitles(1));
  // The next keep-alive finds the connection gone; the one reconnection is refused.
  SleepMilliseconds(100);
  f.clock.Advance(3000);
  const uint64_t end = MonotonicMilliseconds() + 5000;
  while (f.streamHost.Reports().empty() && MonotonicMilliseconds() < end) SleepMilliseconds(10);
  // Two more intervals pass to show that the loss is reported once and not at each tick.
  f.clock.Advance(6000);
  SleepMilliseconds(200);
  EXPECT_EQ(f.streamHost.Reports(), (std::vector<std::pair<int, uint32_t>>{{4, 0}}));
  EXPECT_FALSE(f.stream.IsCavenaLoggedIn());
  EXPECT_EQ(f.stu.Connections(), 1);
}

TEST(CavenaLink, NothingIsTakenWhileTheLinkIsStopped) {
  CavenaFixture f;
  ASSERT_TRUE(f.cc.OpenDevice());
  f.cc.CloseDevice();
  EXPECT_FALSE(f.stream.IsCavenaActive());
  const std::vector<uint8_t> b = Cat({kRcl, T("x"), kEoc});
  // Calls the stream directly, past the closed device's queue. The flush and tick that follow
  // would send the caption if it had been taken.
  f.stream.AddOutputBytes(b.data(), static_cast<int>(b.size()), 1);
  f.stream.FlushCavenaNow();
  f.stream.CavenaTick();
  EXPECT_TRUE(f.Subtitles().empty());
}
