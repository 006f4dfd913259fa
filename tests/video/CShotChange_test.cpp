// Shot-change detection on made movies, against ffmpeg's scene detector for the cut; the classification's
// edge cases on hand-made statistics; the threshold rules.
#include "video/CShotChange.h"

#include "tests/video/MediaFixtures.h"

#include <gtest/gtest.h>

namespace {

TEST(ShotChange, CutDissolveAndStill) {
  const std::string cut = mediatest::Cut(), dissolve = mediatest::Dissolve(), still = mediatest::Still();
  if (cut.empty() || dissolve.empty() || still.empty()) GTEST_SKIP();
  CShotChange sc;
  std::vector<ShotChangeItem> items;
  ASSERT_EQ(sc.DetectShotChanges(cut, &items, false), 0);
  const std::vector<int> scdet = mediatest::ScdetFrames(cut, 25, 10);
  ASSERT_EQ(scdet.size(), 1u);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].m_nType, 1);
  EXPECT_EQ(items[0].m_nFirstFrame, scdet[0]);
  EXPECT_EQ(items[0].m_nLastFrame, scdet[0]);

  ASSERT_EQ(sc.DetectShotChanges(dissolve, &items, false), 0);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].m_nType, 2);
  EXPECT_GE(items[0].m_nFirstFrame, 45);
  EXPECT_LE(items[0].m_nLastFrame, 80);

  ASSERT_EQ(sc.DetectShotChanges(still, &items, false), 0);
  EXPECT_TRUE(items.empty());

  // A failed open leaves the list as it was.
  items = {{1, 7, 7}};
  EXPECT_NE(sc.DetectShotChanges(mediatest::MediaDir() + "/missing.mp4", &items, false), 0);
  EXPECT_EQ(items.size(), 1u);
}

// Real footage: the hard cuts of the corpus's short film, where the shots move (the whole movie's mean
// difference hides them). The transport stream lacks the first picture of the QuickTime file, so by its
// own (ffmpeg's) frame numbers its cuts come one frame earlier; both are checked by eye and against
// ffmpeg's scene detector.
struct RealCuts {
  const char* file;
  double fps;
  std::vector<int> cuts;
};

class ShotChangeCorpus : public ::testing::TestWithParam<RealCuts> {};

TEST_P(ShotChangeCorpus, FindsTheHardCuts) {
  const std::string movie = mediatest::Corpus(GetParam().file);
  if (movie.empty()) GTEST_SKIP() << "corpus file missing";
  CShotChange sc;
  std::vector<ShotChangeItem> items;
  ASSERT_EQ(sc.DetectShotChanges(movie, &items, false), 0);
  std::vector<int> cuts;
  for (const ShotChangeItem& i : items) {
    if (i.m_nType == 1) {
      EXPECT_EQ(i.m_nFirstFrame, i.m_nLastFrame);
      cuts.push_back(i.m_nFirstFrame);
    }
  }
  EXPECT_EQ(cuts, GetParam().cuts);
  EXPECT_EQ(mediatest::ScdetFrames(movie, GetParam().fps, 10), GetParam().cuts) << "ffmpeg's scene detector";
}

INSTANTIATE_TEST_SUITE_P(BigBuckBunny, ShotChangeCorpus,
                         ::testing::Values(RealCuts{"caption-inspector/BigBuckBunny_160x90-24fps.mov", 24, {285, 378, 553}},
                                           RealCuts{"caption-inspector/BigBuckBunny_256x144-24fps.ts", 24000.0 / 1001, {284, 377, 552}}),
                         [](const auto& info) { return info.index == 0 ? std::string("mov") : std::string("ts"); });

// Odd sizes, 4:4:4 and 4:2:2 pictures, one frame only, time stamps that start over: a result, no crash.
TEST(ShotChange, BadInputGivesAResult) {
  const std::vector<std::string> movies{mediatest::Sized(427, 241, "yuv444p"), mediatest::Sized(426, 241, "yuv422p"),
                                        mediatest::OneFrame(), mediatest::TsTimesStartOver(), mediatest::Hd709()};
  for (const std::string& movie : movies) {
    if (movie.empty()) GTEST_SKIP() << "no fixture";
    CShotChange sc;
    std::vector<ShotChangeItem> items{{1, 7, 7}};
    EXPECT_EQ(sc.DetectShotChanges(movie, &items, false), 0) << movie;
    for (const ShotChangeItem& i : items) {
      EXPECT_LE(i.m_nFirstFrame, i.m_nLastFrame) << movie;
      EXPECT_LT(i.m_nLastFrame, 200) << movie;
    }
  }
}

TEST(ShotChange, ClassificationEdgeCases) {
  // Two cut frames in a row give one item over both; a cut at the last frame gives none.
  std::vector<ShotChangeFrameStats> s(CShotChange::kMaxFrames);
  const int n = 100;
  for (int i = 0; i < n; ++i) s[i] = {0, 1, 1, 1};
  for (int i : {49, 50}) s[i] = {0, 1e6f, 1e6f, 1e6f};
  s[99] = {0, 1e6f, 1e6f, 1e6f};
  std::vector<ShotChangeItem> items;
  CShotChange::Classify(s, n, &items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0], (ShotChangeItem{1, 49, 50}));
  // A gradual-test frame with too few neighbours is tested for a cut.
  for (int i = 0; i < n; ++i) s[i] = {0, 1, 1, 1};
  s[30] = {0, 2000, 1e6f, 1e6f};
  items.clear();
  CShotChange::Classify(s, n, &items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].m_nType, 1);
}

TEST(ShotChange, ThresholdRules) {
  EXPECT_EQ(ShotChangeThresholdFromText("abc"), 25.0);
  EXPECT_EQ(ShotChangeThresholdFromText("400"), 25.0);
  EXPECT_EQ(ShotChangeThresholdFromText("0.5"), 25.0);
  EXPECT_EQ(ShotChangeThresholdFromText("30.500000"), 30.5);
  EXPECT_FALSE(ShotChangeThresholdValid(0.5));
  EXPECT_FALSE(ShotChangeThresholdValid(300));
  EXPECT_TRUE(ShotChangeThresholdValid(1.0));
  EXPECT_TRUE(ShotChangeThresholdValid(250.0));
}

}  // namespace
