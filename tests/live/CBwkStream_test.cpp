// The live distributor's cuts and translation, seen where they land: the captions a loopback Uvault
// server receives and the lines of the distributor's log.
#include "live/CBwkStream.h"

#include <gtest/gtest.h>

#include "devices/capdev/CapDevCharTable.h"
#include "platform/TextEncoding.h"
#include "tests/live/LiveTestSupport.h"

using namespace livetest;

TEST(BwkStreamCuts, PopOnCaptionIsSentAtItsEndOfCaptionWithTheThreeLogLines) {
  StreamFixture f;
  f.Start(kStreamUvault);
  f.Feed(Cat({kRcl, T("HI")}));
  EXPECT_TRUE(f.UvaultTexts().empty());
  f.Feed(kEoc);
  EXPECT_EQ(f.UvaultTexts(), (std::vector<std::string>{"HI"}));
  const std::string log = f.Log();
  EXPECT_NE(log.find("----------------------------------------\n"
                     "Caption Data = {1420}HI{142F}\n"
                     "Caption Data Base64 = FCBISRQv\n"
                     "Caption Text = HI\n"),
            std::string::npos)
      << log;
  const auto posts = f.Posts("/uvault");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(Cdata(posts[0].strBody, "data"), "FCBISRQv");
}

TEST(BwkStreamCuts, PairingAcrossCallsAndControlBytesThatReplaceEachOther) {
  StreamFixture f;
  f.Start(kStreamUvault);
  // A pair split between two packets; parity bits dropped.
  f.Feed({0x94});
  f.Feed({0x20, 'A'});
  f.Feed({0x14});
  f.Feed({0x2F});
  // Two control first bytes in a row: the second is paired; a 0 byte clears a pending one.
  f.Feed(Cat({kRcl, T("B"), {0x13, 0x14, 0x2F}}));
  f.Feed(Cat({kRcl, T("C"), {0x14, 0x00, 0x2F}, kEoc}));
  EXPECT_EQ(f.UvaultTexts(), (std::vector<std::string>{"A", "B", "C/"}));
  EXPECT_NE(f.Log().find("Caption Data = {1420}B{142F}\n"), std::string::npos);
}

TEST(BwkStreamCuts, RollUpCarriageReturnCutsAndLeavesTheNextCaptionsCodesQueued) {
  StreamFixture f;
  f.Start(kStreamUvault);
  // Three words then CR: the words go, the CR stays.
  f.Feed(Cat({kRu2, T("ONE TWO THREE"), kCr}));
  EXPECT_EQ(f.UvaultTexts(), (std::vector<std::string>{"ONE TWO THREE"}));
  // A roll-up code and a PAC just before the CR stay queued with it.
  f.Feed(Cat({T("FOUR"), kRu2, {0x14, 0x70}, kCr}));
  f.Feed(Cat({T("FIVE"), kEoc}));
  const std::vector<std::string> texts = f.UvaultTexts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[1], "FOUR");
  EXPECT_EQ(texts[2], "FIVE");
  const std::string log = f.Log();
  EXPECT_NE(log.find("Caption Data = {142D}FOUR\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Caption Data = {1425}{1470}{142D}FIVE{142F}\n"), std::string::npos) << log;
}

TEST(BwkStreamCuts, PaintOnAndTextModesCutWhenTheModeChanges) {
  StreamFixture f;
  f.Start(kStreamUvault);
  f.Feed(Cat({{0x14, 0x29}, {0x14, 0x40}, T("PAINT"), {0x14, 0x40}, kRcl}));
  EXPECT_EQ(f.UvaultTexts(), (std::vector<std::string>{"PAINT"}));
  f.Feed(Cat({T("NEXT"), kEoc}));
  EXPECT_EQ(f.UvaultTexts(), (std::vector<std::string>{"PAINT", "NEXT"}));
  // Erase displayed memory ends a roll-up caption before itself.
  f.Feed(Cat({kRu3, T("GONE"), kEdm, kRu3, T("X"), kEoc}));
  EXPECT_EQ(f.UvaultTexts(), (std::vector<std::string>{"PAINT", "NEXT", "GONE", "X"}));
}

TEST(BwkStreamCuts, PopOnWaitsWhileAnRclIsQueuedAndOtherwiseTimesOut) {
  StreamFixture f;
  f.Start(kStreamUvault);
  f.Feed(Cat({kRcl, T("LOADING")}));
  f.clock.Advance(10000);
  f.stream.OnTimerTick();
  EXPECT_TRUE(f.UvaultTexts().empty());
  f.Feed(kEoc);
  EXPECT_EQ(f.UvaultTexts(), (std::vector<std::string>{"LOADING"}));

  // No RCL: sent once more than the time-out (3 s) has passed since the last item.
  f.Feed(Cat({{0x14, 0x40}, T("HELD")}));
  f.clock.Advance(3000);
  f.stream.OnTimerTick();
  EXPECT_EQ(f.UvaultTexts().size(), 1u);
  f.clock.Advance(1);
  f.stream.OnTimerTick();
  EXPECT_EQ(f.UvaultTexts(), (std::vector<std::string>{"LOADING", "HELD"}));
  EXPECT_NE(f.Log().find("End Caption Time Out\n"), std::string::npos);
}

TEST(BwkStreamTranslation, RowsCharactersAndTheirReplacements) {
  const std::string note = "\xE2\x99\xAA";
  std::string extended;
  AppendUtf8(extended, CapDev608PairToUnicode(0x12, 0x22));
  ASSERT_FALSE(extended.empty());
  const struct {
    std::vector<uint8_t> bytes;
    std::string want;
  } cases[] = {
      // Rows 14 and 15 of a pop-on caption: CR LF between them; the same row twice: none.
      {Cat({kRcl, {0x14, 0x40}, T("AB"), {0x14, 0x60}, T("CD"), kEoc}), "AB\r\nCD"},
      {Cat({kRcl, {0x14, 0x40}, T("AB"), {0x14, 0x40}, T("CD"), kEoc}), "ABCD"},
      // An extended character replaces the standard character sent before it.
      {Cat({kRcl, T("e"), {0x12, 0x22}, kEoc}), extended},
      {Cat({kRcl, T("e"), {0x1A, 0x22}, kEoc}), extended},
      // The music note and the transparent space.
      {Cat({kRcl, T("A"), {0x11, 0x37}, {0x11, 0x39}, T("B"), kEoc}), "A" + note + "B"},
      // A basic-set character at another code, and a backspace.
      {Cat({kRcl, {0x2A}, T("XY"), {0x14, 0x21}, kEoc}), "\xC3\xA1X"},
  };
  for (const auto& c : cases) {
    StreamFixture f;
    f.Start(kStreamUvault, false);
    f.Feed(c.bytes);
    const auto texts = f.UvaultTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], c.want);
  }
}

TEST(BwkStreamCuts, AnEmptyCaptionIsLoggedButNotSent) {
  StreamFixture f;
  f.Start(kStreamUvault);
  f.Feed(Cat({kRcl, kEdm, kEoc}));
  EXPECT_TRUE(f.UvaultTexts().empty());
  const std::string log = f.Log();
  EXPECT_NE(log.find("Caption Data = {1420}{142C}{142F}\nCaption Data Base64 = FCAULBQv\nCaption Text = \n"),
            std::string::npos)
      << log;
}

TEST(BwkStreamTargets, StoppingTheLastTargetDropsAHalfBuiltCaption) {
  StreamFixture f;
  f.Start(kStreamUvault);
  f.Feed(Cat({kRcl, T("HALF")}));
  f.stream.StopTarget(kStreamUvault);
  EXPECT_FALSE(f.stream.AnyTargetActive());
  f.Start(kStreamUvault);
  f.Feed(kEoc);
  f.Feed(Cat({kRcl, T("WHOLE"), kEoc}));
  EXPECT_EQ(f.UvaultTexts(), (std::vector<std::string>{"WHOLE"}));
  EXPECT_EQ(f.host.Timer(), (std::vector<bool>{true, false, true}));
  // Nothing is taken while no target runs.
  f.stream.StopTarget(kStreamUvault);
  f.Feed(Cat({kRcl, T("IDLE"), kEoc}));
  EXPECT_EQ(f.UvaultTexts().size(), 1u);
}

TEST(BwkStreamTargets, RetrievedPairsAndTheNotifyWindow) {
  StreamFixture f;
  int notified = 0;
  std::string seen;
  f.stream.SetNotifyWindow([&] {
    ++notified;
    f.stream.GetLastCaptionText(seen);
  });
  f.Start(kStreamUvault);
  f.stream.AddRetrievedPair(0x14, 0x20);
  f.stream.AddRetrievedPair('O', 0);
  f.stream.AddRetrievedPair('K', 0);
  f.stream.AddRetrievedPair(0x94, 0xAF);
  EXPECT_EQ(f.UvaultTexts(), (std::vector<std::string>{"OK"}));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(seen, "OK");
  std::string last;
  f.stream.GetLastCaptionText(last);
  EXPECT_EQ(last, "OK");
}

TEST(BwkStreamTargets, TheQueueHoldsAtMost16000Items) {
  StreamFixture f;
  f.Start(kStreamUvault);
  // Pop-on characters without an end: every one stays queued.
  f.Feed(std::vector<uint8_t>(CStreamTranslator::kMaxQueued + 5, 'A'));
  f.Feed(kEoc);  // discarded too: the queue is full
  EXPECT_TRUE(f.UvaultTexts().empty());
  f.clock.Advance(4000);
  f.stream.OnTimerTick();
  const auto texts = f.UvaultTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].size(), CStreamTranslator::kMaxCodes);
  const std::string log = f.Log();
  EXPECT_EQ(CountOf(log, "ERROR - translation queue overflow\n"), 6u);
}

TEST(BwkStreamTargets, OpenLogNeedsARunningTargetAndAName) {
  StreamFixture f;
  EXPECT_FALSE(f.stream.OpenLog(true));
  f.Start(kStreamUvault, false);
  EXPECT_TRUE(f.stream.OpenLog(true));
  EXPECT_TRUE(f.stream.OpenLog(true));
  EXPECT_TRUE(f.stream.OpenLog(false));
  StreamTargetSettings s = f.stream.GetTargetSettings();
  s.strLogFileName = "/nonexistent-folder/x.log";
  f.stream.SetTargetSettings(s);
  EXPECT_FALSE(f.stream.OpenLog(true));
}
