// The AutoSync worker against a scripted time-code reader: the jump rules, the end of a pass, the mode
// check, and the items it takes, with their bytes going out to a caption device played by a pseudo
// terminal.
#include <gtest/gtest.h>

#include <mutex>
#include <tuple>
#include <vector>

#include "devices/CCapTrigger.h"
#include "devices/CCaptionControl.h"
#include "live/CAutoSync.h"
#include "tests/live/AutoSyncTestSupport.h"
#include "tests/devices/DevicePeers.h"
#include "tests/devices/DeviceTestHost.h"

using namespace autosynctest;
using namespace devicetest;

namespace {

struct Worker {
  CCapTrigger trigger;
  ScriptedReader reader;
  Posts posts;
  CManualClock clock;
  CAutoSync sync{posts.Fn(), &clock};
  ~Worker() { sync.Stop(); }
};

TEST(AutoSync, ReadingsWithinFourFramesBackAndFourHundredFortyNineOnAreAccepted) {
  Worker w;
  ASSERT_TRUE(w.sync.Start(&w.trigger, &w.reader, TC_MODE_NTSC_NDF));
  struct Step {
    int reading, lastGood;
  };
  const Step steps[] = {
      {1000, 1000},  // the first reading of a run is never a jump
      {996, 996},    // 4 below: accepted
      {991, 996},    // 5 below: a jump
      {1445, 1445},  // 449 above the last good reading: accepted
      {1895, 1445},  // 450 above: a jump
      {1441, 1441},  // the jump is forgotten once a reading lies within the limits again
  };
  for (const Step& s : steps) {
    w.reader.Set(s.reading);
    ASSERT_TRUE(w.reader.WaitReads());
    EXPECT_EQ(w.sync.LastGoodFrames(), s.lastGood) << "reading " << s.reading;
  }
  EXPECT_EQ(w.posts.Count(WM_AUTOSYNC_PASS_DONE), 0);
}

TEST(AutoSync, AJumpLastingOverOneSecondEndsThePassAndEmptiesTheQueues) {
  Worker w;
  ASSERT_TRUE(w.sync.Start(&w.trigger, &w.reader, TC_MODE_NTSC_NDF));
  w.reader.Set(1000);
  ASSERT_TRUE(w.reader.WaitReads());
  w.trigger.AddTimedItem(kCapChanCC1, 5, 5, CTimecode(90000, 0), 0x20, 0, nullptr);
  w.reader.Set(5000);
  ASSERT_TRUE(w.reader.WaitReads());
  w.clock.Advance(1000);   // exactly one second: not yet
  ASSERT_TRUE(w.reader.WaitReads());
  EXPECT_EQ(w.posts.Count(WM_AUTOSYNC_PASS_DONE), 0);
  EXPECT_EQ(w.sync.LastGoodFrames(), 1000);
  w.clock.Advance(1);
  ASSERT_TRUE(w.reader.WaitReads());
  EXPECT_EQ(w.posts.Count(WM_AUTOSYNC_PASS_DONE), 1);
  EXPECT_EQ(w.sync.LastGoodFrames(), 5000);
  EXPECT_EQ(w.trigger.TimedSize(kCapChanCC1), 0u);
  // The next pass goes on from the new position.
  w.reader.Set(5010);
  ASSERT_TRUE(w.reader.WaitReads());
  EXPECT_EQ(w.sync.LastGoodFrames(), 5010);
  EXPECT_EQ(w.posts.Count(WM_AUTOSYNC_PASS_DONE), 1);
}

TEST(AutoSync, AShortJumpIsForgottenAndTheNextJumpCountsAfresh) {
  Worker w;
  ASSERT_TRUE(w.sync.Start(&w.trigger, &w.reader, TC_MODE_NTSC_NDF));
  w.reader.Set(1000);
  ASSERT_TRUE(w.reader.WaitReads());
  w.reader.Set(3000);
  ASSERT_TRUE(w.reader.WaitReads());
  w.clock.Advance(800);
  w.reader.Set(1002);   // back within the limits: the jump is forgotten
  ASSERT_TRUE(w.reader.WaitReads());
  w.reader.Set(3000);
  ASSERT_TRUE(w.reader.WaitReads());
  w.clock.Advance(800);   // 1600 ms since the first jump, 800 since this one
  ASSERT_TRUE(w.reader.WaitReads());
  EXPECT_EQ(w.posts.Count(WM_AUTOSYNC_PASS_DONE), 0);
  EXPECT_EQ(w.sync.LastGoodFrames(), 1002);
}

TEST(AutoSync, OneModeMismatchAtTheEleventhChangedReading) {
  Worker w;
  ASSERT_TRUE(w.sync.Start(&w.trigger, &w.reader, TC_MODE_NTSC_NDF));
  for (int i = 1; i <= 10; ++i) {
    w.reader.Set(100 + i, TC_MODE_PAL);
    ASSERT_TRUE(w.reader.WaitReads());
  }
  EXPECT_EQ(w.posts.Count(WM_TIMECODE_MODE_MISMATCH), 0);
  w.reader.Set(111, TC_MODE_PAL);
  ASSERT_TRUE(w.reader.WaitReads());
  ASSERT_EQ(w.posts.Count(WM_TIMECODE_MODE_MISMATCH), 1);
  for (auto& [m, wp, lp] : w.posts.All()) {
    if (m == WM_TIMECODE_MODE_MISMATCH) {
      EXPECT_EQ(wp, 2);
      EXPECT_EQ(lp, 0);
    }
  }
  for (int i = 12; i <= 20; ++i) {
    w.reader.Set(100 + i, TC_MODE_PAL);
    ASSERT_TRUE(w.reader.WaitReads());
  }
  EXPECT_EQ(w.posts.Count(WM_TIMECODE_MODE_MISMATCH), 1);   // once per run
}

TEST(AutoSync, SameModeNeverMismatches) {
  Worker w;
  ASSERT_TRUE(w.sync.Start(&w.trigger, &w.reader, TC_MODE_PAL));
  for (int i = 1; i <= 14; ++i) {
    w.reader.Set(100 + i, TC_MODE_PAL);
    ASSERT_TRUE(w.reader.WaitReads());
  }
  EXPECT_EQ(w.posts.Count(WM_TIMECODE_MODE_MISMATCH), 0);
}

// The worker with a caption device on a pseudo terminal.
struct DeviceWorker {
  PtyPair pty;
  TestHost host;
  ShowingReporter rep;
  CCaptionControl cc;
  ScriptedReader reader;
  Posts posts;
  CManualClock clock;
  CAutoSync sync{posts.Fn(), &clock};
  DeviceWorker() {
    cc.SetHost(&host);
    cc.SetReporter(&rep);
    cc.GetComPortMap().Set(1, pty.SlavePath());
    cc.SelectDevice(kCapDevGenericDecoders);
  }
  ~DeviceWorker() {
    sync.Stop();
    cc.CloseDevice();
  }
  bool Open() {
    if (!pty.Ok() || !cc.OpenDevice()) return false;
    return pty.Read(12, 3000).size() == 12;   // the initialisation
  }
};

TEST(AutoSync, ARepeatingItemGoesOutAtItsTimeAndTwoIntervalsLater) {
  DeviceWorker d;
  ASSERT_TRUE(d.Open());
  ASSERT_TRUE(d.sync.Start(d.cc.GetTrigger(), &d.reader, TC_MODE_NTSC_NDF));
  const uint8_t bytes[] = {0x41, 0x42};
  d.cc.GetTrigger()->AddTimedItem(kCapChanCC1, 3, 4, CTimecode(1000, 0), 0x1001, 2, bytes, 3, 30);
  for (int t : {990, 1000, 1010, 1030, 1059, 1060, 1090, 1120, 1200}) {
    d.reader.Set(t);
    ASSERT_TRUE(d.reader.WaitReads());
  }
  EXPECT_EQ(Hex(d.pty.Read(8, 1500)), "41 42 41 42 41 42");
  EXPECT_EQ(d.cc.GetTrigger()->TimedSize(kCapChanCC1), 0u);
  EXPECT_EQ(d.posts.Count(WM_AUTOSYNC_SHOW_ROWS), 0);
}

TEST(AutoSync, ItemsPostTheirMessagesAndOnlyOutputItemsWithBytesAreSent) {
  DeviceWorker d;
  ASSERT_TRUE(d.Open());
  ASSERT_TRUE(d.sync.Start(d.cc.GetTrigger(), &d.reader, TC_MODE_NTSC_NDF));
  CCapTrigger& t = *d.cc.GetTrigger();
  const uint8_t a[] = {0x61}, b[] = {0x62}, c[] = {0x63};
  t.AddTimedItem(kCapChanCC1, 7, 9, CTimecode(100, 0), 0x0021, 1, a);      // shown and sent
  t.AddTimedItem(kCapChanCC3, 2, 2, CTimecode(110, 0), 0x0004 | 0x0010, 1, b);  // erase: sent, field 2 queue
  t.AddTimedItem(kCapChanCC1, 10, 11, CTimecode(120, 0), 0x0200, 1, c);    // shown, not an output flag
  t.AddTimedItem(kCapChanCC1, 12, 12, CTimecode(130, 0), 0x0001, 0, nullptr);  // no bytes
  t.AddTimedItem(kCapChanCC1, 0, 0, CTimecode(140, 0), 0x0100, 0, nullptr);    // the end
  t.AddTimedItem(kCapChanCC1, 13, 13, CTimecode(150, 0), 0x0021, 1, a);     // after the end: not taken
  for (int f : {100, 110, 120, 130}) {
    d.reader.Set(f);
    ASSERT_TRUE(d.reader.WaitReads());
  }
  d.reader.Set(140);
  for (int i = 0; i < 3000 && d.posts.Count(WM_AUTOSYNC_STOP) == 0; ++i) SleepMilliseconds(1);
  // From now on the worker reads nothing.
  d.reader.Set(160);
  EXPECT_FALSE(d.reader.WaitReads(1));
  const auto all = d.posts.All();
  const std::vector<std::tuple<unsigned, intptr_t, intptr_t>> want = {
      {WM_AUTOSYNC_SHOW_ROWS, 7, (0x21 << 16) | 3},
      {WM_AUTOSYNC_ERASE, 2, (0x14 << 16) | 1},
      {WM_AUTOSYNC_ROW_RANGE, 2, 2},
      {WM_AUTOSYNC_SHOW_ROWS, 10, (0x200 << 16) | 2},
      {WM_AUTOSYNC_STOP, 0, 0},
  };
  EXPECT_EQ(all, want);
  EXPECT_TRUE(d.sync.IsStopFlagSet());
  EXPECT_EQ(t.TimedSize(kCapChanCC1), 1u);
  const std::vector<uint8_t> out = d.pty.Read(10, 1500);
  // The field-2 item is preceded by nothing: the generic decoders have no field initialisation.
  EXPECT_EQ(Hex(out), "61 62");
}

TEST(AutoSync, StopEndsTheWorkerAndLeavesTheOutputThreadRunning) {
  DeviceWorker d;
  ASSERT_TRUE(d.Open());
  ASSERT_TRUE(d.sync.Start(d.cc.GetTrigger(), &d.reader, TC_MODE_NTSC_NDF));
  EXPECT_TRUE(d.sync.Start(d.cc.GetTrigger(), &d.reader, TC_MODE_NTSC_NDF));   // already running
  EXPECT_TRUE(d.sync.Stop());
  EXPECT_FALSE(d.sync.IsRunning());
  EXPECT_TRUE(d.cc.GetTrigger()->IsRunning());
  // Direct output still works.
  const uint8_t x[] = {0x58};
  d.cc.GetTrigger()->QueueItem(d.cc.GetTrigger()->CreateItem(kCapChanCC1, 1, x));
  EXPECT_EQ(Hex(d.pty.Read(1, 1500)), "58");
}

}  // namespace
