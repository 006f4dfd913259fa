// The caption schedule of the burn-ins: caption times converted to video frames by the rate factors,
// shown on [start, stop), the blank frames moving the stop earlier, a caption begun before the frame the
// run has reached drawn from there, and one already over never drawn.
#include <gtest/gtest.h>

#include "../VideoTestUtil.h"
#include "document/CQuilloDoc.h"
#include "platform/Reporter.h"
#include "video/burnin/CBurnInCaptions.h"
#include "video/export/CSubtitleImageRender.h"

namespace {

struct Fixture {
  CSilentReporter rep;
  CQuilloDoc doc;
  CSubtitleImageRender render{doc, &rep};
  Fixture() {
    doc.SetReporter(&rep);
    doc.SetTimeCodeMode(0);
    SubtitleRenderSetup s;
    s.nDeviceType = 46;
    s.nRasterWidth = 320;
    s.nRasterHeight = 240;
    s.attribs.Margins = {500, 500, 500, 500};
    s.font = videotest::Face(u"Liberation Sans", 300);
    EXPECT_TRUE(render.Begin(s));
  }
  void Row(int n, const char* text, const char* start, const char* stop = nullptr) {
    doc.SetRowText(n, std::string("{\\rtf1 ") + text + "}");
    doc.SetStartTimeText(n, start);
    if (stop) doc.SetStartTimeText(n + 1, stop);
  }
};

// The frames of [from, to) that show a caption, as "first-last" runs.
std::string Shown(CBurnInCaptions& c, int64_t from, int64_t to) {
  std::string out;
  int64_t runStart = -1;
  for (int64_t n = from; n <= to; ++n) {
    BurnInBox box;
    const bool on = n < to && c.Due(n, box) != nullptr;
    if (on && runStart < 0) runStart = n;
    if (!on && runStart >= 0) {
      out += (out.empty() ? "" : " ") + std::to_string(runStart) + "-" + std::to_string(n - 1);
      runStart = -1;
    }
  }
  return out;
}

}  // namespace

TEST(BurnInCaptions, FramesByTheRateFactorsAndStopsExclusive) {
  struct Case {
    int docFactor, videoFactor;
    bool blank;
    int blankFrames;
    const char* shown;
  } cases[] = {
      {1, 1, false, 0, "300-329 400-549"},   // AVI: time-code frames; a row without a stop shows 150 frames
      {8, 4, false, 0, "600-659 800-1099"},  // a 30-frame document on 59.94 video doubles the counts
      {8, 10, false, 0, "240-263 320-439"},  // on 24-frame video 8/10
      {1, 1, true, 5, "300-324 400-549"},    // blank frames end the caption five frames early
  };
  for (const Case& c : cases) {
    Fixture f;
    f.Row(1, "First", "00:00:10:00", "00:00:11:00");
    f.Row(3, "Second", "00:00:13:10");
    BurnInTiming t{c.docFactor, c.videoFactor, c.blank, c.blankFrames};
    CBurnInCaptions captions(f.doc, f.render, 320, 240, t);
    EXPECT_EQ(Shown(captions, 0, 1200), c.shown) << c.docFactor << "/" << c.videoFactor;
  }
}

TEST(BurnInCaptions, BegunBeforeTheFirstFrameAndAlreadyOver) {
  Fixture f;
  f.Row(1, "Over before the movie", "00:00:00:00", "00:00:00:20");
  f.Row(3, "Runs into the movie", "00:00:00:10", "00:00:01:10");
  f.Row(5, "Later", "00:00:02:00", "00:00:02:05");
  CBurnInCaptions captions(f.doc, f.render, 320, 240, BurnInTiming{});
  // The movie starts at frame 25: the first caption is never drawn, the second from frame 25 on.
  EXPECT_EQ(Shown(captions, 25, 100), "25-39 60-64");
  BurnInBox box;
  Fixture g;
  g.Row(1, "Box", "00:00:00:00", "00:00:01:00");
  CBurnInCaptions one(g.doc, g.render, 320, 240, BurnInTiming{});
  ASSERT_NE(one.Due(0, box), nullptr);
  EXPECT_FALSE(box.IsEmpty());
  EXPECT_GT(box.top, 120);  // placed at the bottom
  EXPECT_LE(box.bottom, 240);
}
