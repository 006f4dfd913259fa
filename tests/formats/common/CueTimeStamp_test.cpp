// Clock time stamps and the cue queue of the text formats.
#include <gtest/gtest.h>

#include "formats/common/CCueQueue.h"
#include "formats/common/CueTimeStamp.h"

namespace {

struct ClockCase {
  const char* text;
  // How many fraction digits the format has, which sets their weight: with 2, "50" means 500 ms.
  int digits;
  bool ok;
  int64_t ms;
};

TEST(CueTimeStamp, ReadsFixedPlacesClampsAndRejectsNonDigits) {
  const ClockCase cases[] = {
      {"00:00:01,000", 3, true, 1000},
      {"01:02:03.456", 3, true, 3723456},
      {"00:00:02,5", 3, true, 2500},        // a time line cut short: missing digits read as 0
      {"00:00:02,", 3, true, 2000},
      {"99:75:61.999", 3, true, ((23 * 60 + 59) * 60 + 59) * 1000LL + 999},  // clamped
      {"01:00:00.50", 2, true, 3600500},    // hundredths
      {"0a:00:01,000", 3, false, 0},
      {"00:00:01,0x0", 3, false, 0},
      {"00:00", 3, false, 0},
  };
  for (const auto& c : cases) {
    // Starts at a value no row expects. After a refusal it is not checked, so callers can't count
    // on what it holds.
    int64_t ms = -1;
    EXPECT_EQ(ReadFixedClock(c.text, c.digits, ms), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(ms, c.ms) << c.text;
    }
  }
}

TEST(CueTimeStamp, TrimsControlCharactersAndSpaces) {
  // Only the ends are trimmed, of spaces as well as TAB, CR, vertical tab and form feed.
  EXPECT_EQ(TrimCueLine("\t \x0B Hello \r\x0C"), "Hello");
  EXPECT_EQ(TrimCueLine(" \t\r"), "");
}

struct QueueCase {
  const char* name;
  // When the flag is false the end number is ignored and the cue is added without an end.
  std::vector<std::tuple<int64_t, int64_t, bool>> cues;  // start, end, has end
  CCueQueueRules rules;
  std::vector<CCueRowEvent> rows;
};

// A row event is a frame, a clear flag and a cue index, which is 0 in clear rows. A clear row
// appears when the next start is more than five frames after the end: 75 to 120 gives one, 75 to
// 80 does not. Of two cues starting at 30 and ending at 60 and 90, only the second is cleared, at
// 90, because the first ends after its successor starts.
TEST(CCueQueue, OrdersCuesAndAddsClearRows) {
  CCueQueueRules srt;  // 5-frame gap, clear after the last cue, always
  srt.bClearAlways = true;
  CCueQueueRules noSort = srt;
  noSort.bSort = false;
  const QueueCase cases[] = {
      {"gap above five frames gives a clear row",
       {{30, 75, true}, {120, 150, true}},
       srt,
       {{30, false, 0}, {75, true, 0}, {120, false, 1}, {150, true, 0}}},
      {"five frames or fewer give none",
       {{30, 75, true}, {80, 150, true}},
       srt,
       {{30, false, 0}, {80, false, 1}, {150, true, 0}}},
      {"out of order cues are sorted, equal starts keep file order",
       {{200, 230, true}, {30, 60, true}, {30, 90, true}},
       srt,
       {{30, false, 1}, {30, false, 2}, {90, true, 0}, {200, false, 0}, {230, true, 0}}},
      {"unsorted when asked",
       {{200, 230, true}, {30, 60, true}},
       noSort,
       {{200, false, 0}, {30, false, 1}, {60, true, 0}}},
      {"overlap gives no clear row",
       {{30, 300, true}, {60, 90, true}},
       srt,
       {{30, false, 0}, {60, false, 1}, {90, true, 0}}},
      {"a missing end lasts to the next start",
       {{30, 0, false}, {300, 330, true}},
       srt,
       {{30, false, 0}, {300, false, 1}, {330, true, 0}}},
      {"an end at frame zero is no end", {{0, 0, true}, {100, 130, true}}, srt,
       {{0, false, 0}, {100, false, 1}, {130, true, 0}}},
      {"no cues still close at zero", {}, srt, {{0, true, 0}}},
  };
  for (const auto& c : cases) {
    CCueQueue q;
    size_t i = 0;
    // The index is the cue's place in the file. It travels with the cue through sorting, so rows
    // can still point to the right text.
    for (auto [s, e, has] : c.cues) q.Add(s, has ? std::optional<int64_t>(e) : std::nullopt, i++);
    EXPECT_EQ(q.TakeRows(c.rules), c.rows) << c.name;
    // Taking the rows also empties the queue.
    EXPECT_EQ(q.Size(), 0u);
  }
}

}  // namespace
