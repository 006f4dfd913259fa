// Retrieve Caption from retrieval devices on pseudo-terminal pairs: the worker's short polls, the byte
// adjustments, the queue, the decoding from the current row with the reader's time codes, the hand-over to
// the live distributor, and the capture settings.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "codec/ICaptionRowSink.h"
#include "devices/CCaptionControl.h"
#include "devices/CRetrieveCapture.h"
#include "platform/Reporter.h"
#include "tests/devices/DevicePeers.h"

using devicetest::PtyPair;

namespace {

// The reader: a fixed time code, a capture ring the test fills.
struct FakeReader : IRetrieveReader {
  bool IsOpen() const override { return open; }
  // Clearing canOpen lets a test make the start of a retrieval fail.
  bool OpenDevice() override {
    open = canOpen;
    return open;
  }
  void CloseDevice() override { open = false; }
  // The time code never moves, so a decoded row must start at exactly frame 108000.
  bool ReadDeviceTimecode(CTimecode* p) override {
    *p = CTimecode(108000, 0);
    return true;
  }
  void SetCaptureEnabled(bool b) override { capture = b; }
  // The test fills the ring while a retrieval is polling it, so both sides take the lock.
  bool PopCaptureByte(uint8_t* p) override {
    std::lock_guard<std::mutex> lock(m);
    if (ring.empty()) return false;
    *p = ring.front();
    ring.erase(ring.begin());
    return true;
  }
  void FlushCapture() override {}
  bool open = false, canOpen = true, capture = false;
  std::mutex m;
  std::vector<uint8_t> ring;
};

struct RecordingDistributor : IRetrieveDistributor {
  void AddRetrievedPair(uint8_t b1, uint8_t b2, int ch) override { pairs.push_back({b1, b2, ch}); }
  bool AnyTargetActive() const override { return true; }
  bool LogTargetActive() const override { return false; }
  std::string LogFileName() const override { return {}; }
  // Succeeds only when the log is being switched on and the test has allowed it.
  bool OpenLog(bool b) override { return b && logOpens; }
  // The line break and the last bytes give the monitor text something to convert; a test below
  // expects "A B " and one sign.
  std::string GetLastCaptionText() const override { return "A\r\nB \xC3\xA2\xC2\x99\xC2\xAA"; }
  void SetRetrieving(bool) override {}
  struct P {
    uint8_t b1, b2;
    int ch;
  };
  std::vector<P> pairs;
  bool logOpens = false;
};

// A pop-on caption "HELLO!" on CC1 (field 1) or CC3 (field 2 control codes), with odd parity set.
std::vector<uint8_t> PopOn(bool cc3) {
  const uint8_t c = cc3 ? 0x15 : 0x14;
  // Three control pairs, each sent twice, make 12 bytes and the text adds 6: the 18 that the tests
  // wait for.
  std::vector<uint8_t> v = {c, 0x20, c, 0x20, c, 0x70, c, 0x70, 'H', 'E', 'L', 'L', 'O', '!', c, 0x2F, c, 0x2F};
  for (uint8_t& b : v) {
    int ones = __builtin_popcount(b);
    // An even count of ones gets bit 7: 0x14 has two and becomes 0x94, while 0x20 has one and
    // stays.
    if ((ones & 1) == 0) b |= 0x80;
  }
  return v;
}

class RetrieveFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Ok());
    cc.SetReporter(&rep);
    cc.m_nCaptureDevice = 21;
    // With the other services off, only the caption channels decide the mask.
    cc.m_bCaptureVChip = cc.m_bCaptureWebTV = cc.m_bCaptureWinkT2 = cc.m_bCaptureWinkXDS = false;
    ASSERT_EQ(cc.SelectDevice(21), 0);
    // The port number comes from the selected device's block, so the device has to be selected
    // first.
    cc.GetComPortMap().Set(cc.GetBlock().Profile.ComPort, pty.SlavePath());
    logic.m_nDiscardMs = 50;
  }
  // Ends the run after a failed assertion too, while the rows and the other members still exist.
  void TearDown() override { logic.EndRun(); }
  // The device sends its bytes once the discard time has passed.
  void Send(const std::vector<uint8_t>& b) {
    // 120 ms leaves a margin over the 50 ms discard time set in SetUp; earlier bytes could be
    // thrown away.
    SleepMilliseconds(120);
    pty.Write(b);
  }
  bool WaitQueued(uint64_t n, int ms = 3000) {
    const uint64_t deadline = MonotonicMilliseconds() + ms;
    while (logic.m_worker.Queued() < n && MonotonicMilliseconds() < deadline) SleepMilliseconds(5);
    // Checks once more, so bytes that arrive in the last sleep still count.
    return logic.m_worker.Queued() >= n;
  }

  PtyPair pty;
  CSilentReporter rep;
  CCaptionControl cc;
  FakeReader reader;
  CCapDecoder decoder;
  RecordingDistributor dist;
  // Built from the members above, so it must be declared after them.
  CRetrieveCapLogic logic{cc, reader, decoder, &dist};
  CCaptionRowCollector rows;
};

}  // namespace

TEST(RetrieveRules, MasksChannelsAndByteAdjustments) {
  RetrieveChecks c;
  c.c1 = true;
  c.c3 = true;
  c.field = 1;
  // c1 and c3 are bits 0x1 and 0x4. The field then keeps one of them: field 1 leaves 0x4 and field
  // 0 leaves 0x1.
  EXPECT_EQ(RetrievalMask(CaptureChannels(c, false), 1), 0x4);
  EXPECT_EQ(RetrievalMask(CaptureChannels(c, false), 0), 0x1);
  RetrieveChecks none;
  none.c1 = false;
  // With nothing checked the result falls back to channel 1 instead of an empty mask.
  EXPECT_EQ(CaptureChannels(none, true), 1);
  RetrieveChecks wink;
  wink.c1 = false;
  wink.winkT2 = true;
  // The second argument adds 0x100 to the 0x20 of winkT2.
  EXPECT_EQ(CaptureChannels(wink, true), 0x120);
  EXPECT_EQ(CaptureChannels(wink, false), 0x20);
  // Types 3 and 8 set bit 7 from the mask: 0x4 turns 0x41 into 0xC1, and 0x1 turns 0xC1 into 0x41.
  // Type 20 refuses the markers 0xF0 and 0xE0, types 21 and 43 clear bit 7, and type 34 leaves the
  // byte as it is.
  struct {
    int type;
    uint16_t mask;
    uint8_t in, out;
    bool pass;
  } cases[] = {
      {3, 0x4, 0x41, 0xC1, true},  {3, 0x1, 0xC1, 0x41, true},  {8, 0x8, 0x20, 0xA0, true},
      {20, 0x1, 0xF0, 0xF0, false}, {20, 0x1, 0xE0, 0xE0, false}, {20, 0x1, 0xC1, 0xC1, true},
      {21, 0x4, 0xC1, 0x41, true}, {43, 0x1, 0x80, 0x00, true},  {34, 0x4, 0xC1, 0xC1, true},
  };
  for (auto& k : cases) {
    uint8_t b = k.in;
    EXPECT_EQ(AdjustRetrievedByte(k.type, k.mask, b), k.pass) << k.type;
    // A refused byte is not to be used, so its value is not compared.
    if (k.pass) {
      EXPECT_EQ(b, k.out) << k.type;
    }
  }
}

TEST(RetrieveRules, QueueIsBounded) {
  CRetrieveQueue q;
  for (size_t i = 0; i < CRetrieveQueue::kMax; ++i) ASSERT_TRUE(q.Push({CTimecode(), 1}));
  // A full queue refuses the new item; it does not drop an old one to make room.
  EXPECT_FALSE(q.Push({CTimecode(), 1}));
  EXPECT_EQ(q.Size(), CRetrieveQueue::kMax);
}

TEST_F(RetrieveFixture, RowsFromTheCurrentRowWithTheReadersTimeCodes) {
  logic.BeginRun(&rows, 5, nullptr, 0);
  ASSERT_TRUE(logic.Start());
  EXPECT_TRUE(logic.m_bRetrieving);
  EXPECT_FALSE(logic.GetEnables().device);
  std::vector<uint8_t> bytes = PopOn(false);
  bytes.insert(bytes.begin(), {0x80, 0x80});   // pad pairs: zero bytes are not queued
  Send(bytes);
  ASSERT_TRUE(WaitQueued(18));
  // Gives a wrongly queued pad byte time to show up before the exact count is checked.
  SleepMilliseconds(30);
  EXPECT_EQ(logic.m_worker.Queued(), 18u);
  // Stop decodes what is queued.
  const uint64_t t0 = MonotonicMilliseconds();
  // The decoding is finished when Stop returns, so the rows can be read without waiting.
  logic.Stop();
  EXPECT_LT(MonotonicMilliseconds() - t0, 1500u);
  ASSERT_FALSE(rows.m_rows.empty());
  EXPECT_EQ(rows.m_rows[0].m_strText, u"HELLO!");
  EXPECT_EQ(rows.m_rows[0].m_nStartFrame, 108000u);
  EXPECT_EQ(logic.m_nProcessed, static_cast<int>(rows.m_rows.size()));
  EXPECT_FALSE(cc.IsDeviceOpen());
}

TEST_F(RetrieveFixture, FieldTwoWithC1AndC3KeepsCC3) {
  // Channels 0x5 with field 1 must reach the decoder as 0x4 alone; BeginRun takes both settings
  // from the facade.
  cc.m_wCaptureField = 1;
  cc.m_wCaptureChannels = 0x5;
  logic.BeginRun(&rows, 1, nullptr, 0);
  EXPECT_EQ(logic.m_checks.field, 1);
  ASSERT_TRUE(logic.Start());
  EXPECT_EQ(decoder.GetChannelMask(), 0x4u);
  logic.Stop();
}

TEST_F(RetrieveFixture, NoDocumentUpdateFeedsTheDistributorOnly) {
  cc.m_nCaptureDevice = 3;   // bit 7 follows the field of the mask
  // Replaces the fixture's device 21. The selected block has changed, so the port path is set
  // again for its port number.
  ASSERT_EQ(cc.SelectDevice(3), 0);
  cc.GetComPortMap().Set(cc.GetBlock().Profile.ComPort, pty.SlavePath());
  logic.BeginRun(&rows, 1, nullptr, 0);
  logic.SetNoDocumentUpdate(true);
  ASSERT_TRUE(logic.Start());
  Send(PopOn(false));
  ASSERT_TRUE(WaitQueued(18));
  logic.Stop();
  EXPECT_TRUE(rows.m_rows.empty());
  // The repeated control pairs went once; three control items and three character pairs.
  ASSERT_EQ(dist.pairs.size(), 6u);
  // The byte was sent as 0x94; type 3 cleared bit 7 because the mask is that of the first field.
  EXPECT_EQ(dist.pairs[0].b1, 0x14);
  EXPECT_EQ(dist.pairs[0].ch, 0);
  EXPECT_EQ(dist.pairs[2].b1, 'H');
  EXPECT_EQ(dist.pairs[5].b2, 0x2F);
  logic.OnProgress(0, 100);
  // The line break in the distributor's text becomes one space.
  EXPECT_EQ(logic.m_strMonitor, "A B \xC2\xA7");
  EXPECT_TRUE(logic.GetEnables().monitor);
}

TEST_F(RetrieveFixture, NoChannelStoresOneAndTheTypeOfTheStartComesBack) {
  ASSERT_EQ(cc.SelectDevice(1), 0);
  logic.BeginRun(&rows, 1, nullptr, 0);
  // BeginRun switches from the selected device 1 to the capture device 21; EndRun has to bring 1
  // back.
  EXPECT_EQ(cc.GetDeviceIndex(), 21);
  logic.m_checks.c1 = false;
  logic.CheckChannel(2, true);
  logic.CheckChannel(1, true);
  // Checking channel 1 unchecks channel 2.
  EXPECT_FALSE(logic.m_checks.c2);
  logic.m_checks.c1 = false;
  logic.EndRun();
  // No channel was left checked, so the fallback of 1 is stored.
  EXPECT_EQ(cc.m_wCaptureChannels, 1);
  EXPECT_EQ(cc.GetDeviceIndex(), 1);
  // The counter holds at most five digits: 99999 is still shown and the next step brings it back
  // to 0.
  for (int i = 0; i < 99999; ++i) logic.OnProgress(0, 20);
  EXPECT_EQ(logic.m_nProcessed, 99999);
  logic.OnProgress(0, 20);
  EXPECT_EQ(logic.m_nProcessed, 0);
}

TEST_F(RetrieveFixture, AReaderThatCannotOpenLeavesItIdle) {
  reader.canOpen = false;
  logic.BeginRun(&rows, 1, nullptr, 0);
  EXPECT_FALSE(logic.Start());
  EXPECT_FALSE(logic.m_bRetrieving);
  EXPECT_FALSE(logic.m_worker.IsRunning());
}

TEST_F(RetrieveFixture, ReaderCaptureOfType34) {
  logic.BeginRun(&rows, 1, nullptr, 0);
  // The type is changed after BeginRun, which had chosen 21, so Start must use the new one.
  logic.SelectDeviceType(34);
  ASSERT_TRUE(logic.Start());
  EXPECT_TRUE(reader.capture);
  {
    // The block gives the lock up before the wait; held any longer, it would keep PopCaptureByte
    // from emptying the ring.
    std::lock_guard<std::mutex> lock(reader.m);
    // The reader's ring holds 7-bit bytes, bit 7 marking field 2; a zero byte is not queued.
    for (uint8_t b : PopOn(false)) reader.ring.push_back(b & 0x7F);
    reader.ring.push_back(0);
  }
  ASSERT_TRUE(WaitQueued(18));
  logic.Stop();
  // Stop has to switch off the capture that Start switched on.
  EXPECT_FALSE(reader.capture);
  ASSERT_FALSE(rows.m_rows.empty());
  EXPECT_EQ(rows.m_rows[0].m_strText, u"HELLO!");
}

// Each serial retrieval device sends the same caption its own way: bit 7 by the field (3, 8), field markers
// between the bytes (20), bit 7 as parity (21).
TEST(RetrieveDevices, EachTypeDecodesTheCaption) {
  for (int type : {3, 8, 20, 21}) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CSilentReporter rep;
    CCaptionControl cc;
    cc.SetReporter(&rep);
    cc.m_nCaptureDevice = type;
    cc.m_bCaptureVChip = cc.m_bCaptureWebTV = cc.m_bCaptureWinkT2 = cc.m_bCaptureWinkXDS = false;
    ASSERT_EQ(cc.SelectDevice(type), 0);
    cc.GetComPortMap().Set(cc.GetBlock().Profile.ComPort, pty.SlavePath());
    FakeReader reader;
    CCapDecoder decoder;
    CCaptionRowCollector rows;
    CRetrieveCapLogic logic(cc, reader, decoder);
    logic.m_nDiscardMs = 50;
    logic.BeginRun(&rows, 1, nullptr, 0);
    ASSERT_TRUE(logic.Start()) << type;
    std::vector<uint8_t> bytes;
    for (uint8_t b : PopOn(false)) {
      // Type 20 gets a marker before each byte, so 36 bytes go out and still only 18 are queued.
      if (type == 20) bytes.push_back(0xF0);
      // Only type 21 is sent the parity bit; the others get 7-bit bytes.
      bytes.push_back(type == 21 ? b : static_cast<uint8_t>(b & 0x7F));
    }
    SleepMilliseconds(120);
    pty.Write(bytes);
    const uint64_t deadline = MonotonicMilliseconds() + 3000;
    while (logic.m_worker.Queued() < 18 && MonotonicMilliseconds() < deadline) SleepMilliseconds(5);
    logic.Stop();
    // No fixture ends the run here, so it is done before the locals go out of scope.
    logic.EndRun();
    ASSERT_FALSE(rows.m_rows.empty()) << type;
    EXPECT_EQ(rows.m_rows[0].m_strText, u"HELLO!") << type;
  }
}

// A device that sends without end: the worker queues at most the queue's limit, and Stop still returns at
// once (the reads are short polls).
TEST(RetrieveDevices, ADeviceThatTalksWithoutEndIsBounded) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  CSilentReporter rep;
  CCaptionControl cc;
  cc.SetReporter(&rep);
  cc.m_nCaptureDevice = 21;
  ASSERT_EQ(cc.SelectDevice(21), 0);
  cc.GetComPortMap().Set(cc.GetBlock().Profile.ComPort, pty.SlavePath());
  FakeReader reader;
  CCapDecoder decoder;
  CCaptionRowCollector rows;
  CRetrieveCapLogic logic(cc, reader, decoder);
  logic.m_nDiscardMs = 0;
  logic.BeginRun(&rows, 1, nullptr, 0);
  ASSERT_TRUE(logic.Start());
  std::atomic<bool> stop{false};
  // The thread uses locals by reference and must be joined before they go. Only EXPECT checks
  // stand before the join: an ASSERT would return with the thread still joinable, which ends the
  // process.
  std::thread device([&] {
    // 0x41 is not zero, so these bytes are queued and the limit is reached.
    const std::vector<uint8_t> chunk(512, 0x41);
    while (!stop) {
      pty.Write(chunk);
      SleepMilliseconds(1);
    }
  });
  const uint64_t deadline = MonotonicMilliseconds() + 5000;
  while (logic.m_queue.Size() < CRetrieveQueue::kMax && MonotonicMilliseconds() < deadline) SleepMilliseconds(10);
  EXPECT_EQ(logic.m_queue.Size(), CRetrieveQueue::kMax);
  const uint64_t t0 = MonotonicMilliseconds();
  // Stops only the worker while the device is still sending, so the 200 ms bound covers the end of
  // the reading and not the decoding.
  logic.m_worker.Stop();
  EXPECT_LT(MonotonicMilliseconds() - t0, 200u);
  stop = true;
  device.join();
  // The full Stop then works off what the worker left, down to an empty queue.
  logic.Stop();
  EXPECT_EQ(logic.m_queue.Size(), 0u);
}

TEST_F(RetrieveFixture, ConfigureWritesTheConnectionBackAndALogThatFailsStaysOff) {
  logic.BeginRun(&rows, 1, nullptr, 0);
  CaptionDeviceBlock block;
  CaptionDeviceProfile profile;
  // Fills the two local copies; a change to them reaches the facade's block through EndConfigure.
  logic.BeginConfigure(block, profile);
  EXPECT_EQ(profile.Type, 21);
  profile.Baud = 38400;
  logic.EndConfigure(block, profile);
  EXPECT_EQ(cc.GetBlock().Profile.Baud, 38400);
  EXPECT_FALSE(logic.EnableLog(true));
  // The flag follows the result of opening the log, not the request.
  EXPECT_FALSE(logic.m_bLog);
  dist.logOpens = true;
  EXPECT_TRUE(logic.EnableLog(true));
  EXPECT_TRUE(logic.m_bLog);
}
