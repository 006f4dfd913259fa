// The compressor settings dialog's rules on a catalog of made-up compressors (capabilities, -1 values, read
// and bind failures, release before the next bind) and on FFmpeg's own encoders.
#include <gtest/gtest.h>

#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/Reporter.h"
#include "video/VideoCompressors.h"
#include "video/directshow/CVideoCompressorOptionsRules.h"

namespace {

// Describes one made-up compressor. The -1 defaults stand for a compressor with no current value
// set, and each bFails flag makes one catalog or compressor call report failure.
struct FakeSpec {
  VideoCompressorInfo info;
  int nKeyFrame = -1, nPFrames = -1;
  double dQuality = -1.0;
  bool bPages = false, bInfoFails = false, bQualityFails = false, bBindFails = false;
};

class FakeCatalog : public IVideoCompressorCatalog {
public:
  // Keyed by the name passed to Bind, so a name absent here acts as a compressor that does not
  // exist.
  std::map<std::string, FakeSpec> specs;
  // Count of Bound objects alive: the constructor adds one and the destructor takes it off.
  int nLive = 0;
  // nLive as it stood at the start of each Bind call, before the new object exists. A nonzero
  // entry means the previous compressor was still held.
  std::vector<int> liveAtBind;

  // Keeps a reference to the catalog for the count, so the catalog must outlive it. The spec is a
  // copy, so later changes to the map do not reach an object already bound.
  class Bound : public IBoundVideoCompressor {
  public:
    Bound(FakeCatalog& c, FakeSpec s) : m_c(c), m_s(s) { ++m_c.nLive; }
    ~Bound() override { --m_c.nLive; }
    bool HasPropertyPages() const override { return m_s.bPages; }
    // Fills info even when it reports failure, so the caller has to go by the return value and not
    // by the contents.
    bool GetInfo(VideoCompressorInfo& info) override {
      info = m_s.info;
      return !m_s.bInfoFails;
    }
    // The comma expression assigns the out value first and then returns the result. Of the four
    // value getters, only GetQuality can be made to fail.
    bool GetKeyFrameRate(int& n) override { return n = m_s.nKeyFrame, true; }
    bool GetPFramesPerKey(int& n) override { return n = m_s.nPFrames, true; }
    bool GetQuality(double& d) override { return d = m_s.dQuality, !m_s.bQualityFails; }
    bool GetWindowSize(int64_t& n) override { return n = 1, true; }

  private:
    FakeCatalog& m_c;
    FakeSpec m_s;
  };

  // Tells two empty results apart: an unknown name returns null with *pbFailed false, while a spec
  // with bBindFails returns null with it true. The tests expect a message only for the second.
  std::unique_ptr<IBoundVideoCompressor> Bind(const std::string& name, bool* pbFailed) override {
    liveAtBind.push_back(nLive);
    *pbFailed = false;
    auto it = specs.find(name);
    if (it == specs.end()) return nullptr;
    if (it->second.bBindFails) return *pbFailed = true, nullptr;
    return std::make_unique<Bound>(*this, it->second);
  }
};

// Reports a non-batch session and keeps the message texts in order, so a test can check both their
// wording and their number.
struct Recorder : CSilentReporter {
  std::vector<std::string> messages;
  bool IsBatchMode() const override { return false; }
  void Message(const std::string& t, ReportIcon) override { messages.push_back(t); }
};

class CompressorRules : public ::testing::Test {
protected:
  void SetUp() override {
    FakeSpec keyAndQuality;
    // The numbers are the defaults for key frame rate, P frames per key and quality, then the
    // capability flags. nKeyFrame and dQuality below are the current values, chosen to differ from
    // the defaults so that a mix-up shows.
    keyAndQuality.info = {15, 3, 0.75, CompressionCaps_CanKeyFrame | CompressionCaps_CanQuality};
    keyAndQuality.nKeyFrame = 30;
    keyAndQuality.dQuality = 0.5;
    catalog.specs["Key and Quality"] = keyAndQuality;
    FakeSpec all;  // every capability, every current value -1, property pages
    all.info = {12, 2, 0.8,
                CompressionCaps_CanKeyFrame | CompressionCaps_CanQuality | CompressionCaps_CanBFrame |
                    CompressionCaps_CanWindow};
    all.bPages = true;
    catalog.specs["All Defaults"] = all;
    // Copied from a working spec so that only the quality read fails and the key frame setting
    // must stay usable.
    FakeSpec broken = keyAndQuality;
    broken.bQualityFails = true;
    catalog.specs["Broken Quality"] = broken;
    // Copied from the spec with property pages, so the test can show that Configure stays enabled
    // when GetInfo fails.
    FakeSpec noStatus = all;
    noStatus.bInfoFails = true;
    catalog.specs["No Status"] = noStatus;
    FakeSpec unbindable;
    unbindable.bBindFails = true;
    catalog.specs["Unbindable"] = unbindable;
  }
  // The tests select by position in this list, 0 for "All Defaults" up to 6 for the uncompressed
  // entry, so reordering it changes what they test. "Gone" has no spec on purpose.
  std::vector<std::string> Names() const {
    return {"All Defaults", "Key and Quality", "Broken Quality", "No Status", "Unbindable", "Gone",
            kFullFramesUncompressed};
  }
  FakeCatalog catalog;
  Recorder reporter;
};

TEST_F(CompressorRules, FullFramesBindsNothingAndDisablesEverything) {
  CVideoCompressorOptionsRules rules(catalog, reporter);
  rules.Init(Names(), 6);
  EXPECT_FALSE(rules.IsBound());
  EXPECT_FALSE(rules.ConfigureEnabled());
  for (const CompressorSettingState* s : {&rules.KeyFrameState(), &rules.PFramesState(), &rules.QualityState(),
                                          &rules.WindowState()}) {
    EXPECT_FALSE(s->bEnabled);
    EXPECT_EQ(s->strDefault, "");
  }
  EXPECT_EQ(rules.SelectedIndex(), 6);
  // A name no compressor carries is the same.
  rules.SelectionChanged(5);
  EXPECT_FALSE(rules.IsBound());
  EXPECT_TRUE(reporter.messages.empty());
}

TEST_F(CompressorRules, KeyFrameAndQualityWithoutBFrames) {
  CVideoCompressorOptionsRules rules(catalog, reporter);
  rules.Init(Names(), 1);
  ASSERT_TRUE(rules.IsBound());
  EXPECT_TRUE(rules.KeyFrameState().bEnabled);
  EXPECT_EQ(rules.KeyFrameState().strDefault, "Default = 15");
  EXPECT_EQ(rules.KeyFrameText(), "30");
  EXPECT_TRUE(rules.QualityState().bEnabled);
  EXPECT_EQ(rules.QualityState().strDefault, "Default = 0.750000 (range = 0.0 to 1.0)");
  EXPECT_EQ(rules.QualityText(), "0.5");
  EXPECT_FALSE(rules.PFramesState().bEnabled);
  // The spec does carry a P-frame default of 3, but without CanBFrame the label stays empty.
  EXPECT_EQ(rules.PFramesState().strDefault, "");
  EXPECT_FALSE(rules.ConfigureEnabled());
}

TEST_F(CompressorRules, MinusOneShowsTheDefaultAndWindowStaysHidden) {
  CVideoCompressorOptionsRules rules(catalog, reporter);
  rules.Init(Names(), 0);
  EXPECT_EQ(rules.KeyFrameText(), "12");
  EXPECT_EQ(rules.PFramesText(), "2");
  EXPECT_EQ(rules.QualityText(), "0.8");
  EXPECT_EQ(rules.PFramesState().strDefault, "Default = 2");
  EXPECT_TRUE(rules.WindowState().bEnabled);
  EXPECT_EQ(rules.WindowState().strDefault, "Default = 1");
  EXPECT_FALSE(CVideoCompressorOptionsRules::WindowControlsVisible());
  EXPECT_TRUE(rules.ConfigureEnabled());
  // OK takes the typed numbers; a text that is not a number leaves its value.
  rules.TakeEdits("25", "x", "0.25", "");
  EXPECT_EQ(rules.m_nKeyFrameRate, 25);
  // The 2 is the default that replaced the -1 read from the compressor, so the member itself holds
  // the substituted value and not just the text box.
  EXPECT_EQ(rules.m_nPFramesPerKey, 2);
  EXPECT_DOUBLE_EQ(rules.m_dQuality, 0.25);
}

TEST_F(CompressorRules, ChangingTheSelectionReleasesBeforeBinding) {
  CVideoCompressorOptionsRules rules(catalog, reporter);
  rules.Init(Names(), 0);
  rules.SelectionChanged(1);
  rules.SelectionChanged(6);
  // One entry for each of the three selections, the last being the uncompressed name, which is
  // also looked up. Binding the new compressor before releasing the old one would make the second
  // entry 1.
  EXPECT_EQ(catalog.liveAtBind, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(catalog.nLive, 0);
}

TEST_F(CompressorRules, FailuresAreShownAndDisableWhatTheyConcern) {
  CVideoCompressorOptionsRules rules(catalog, reporter);
  rules.Init(Names(), 2);
  EXPECT_FALSE(rules.QualityState().bEnabled);
  EXPECT_TRUE(rules.KeyFrameState().bEnabled);
  rules.SelectionChanged(3);
  EXPECT_FALSE(rules.KeyFrameState().bEnabled);
  EXPECT_FALSE(rules.QualityState().bEnabled);
  EXPECT_TRUE(rules.ConfigureEnabled());  // the pages do not depend on the status
  rules.SelectionChanged(4);
  EXPECT_FALSE(rules.IsBound());
  // Comparing the whole list also proves that each failing selection gives exactly one message, in
  // the order the selections were made.
  EXPECT_EQ(reporter.messages,
            (std::vector<std::string>{"Error: Can't access the compressor's current Quality setting.",
                                      "Error: Can't access the compressor's configuration status.",
                                      "Error: Can't bind to compressor object."}));
}

// FFmpeg's encoders: capabilities from the encoder itself.
TEST(CompressorRulesFfmpeg, CapabilitiesComeFromTheEncoder) {
  CFfVideoCompressorCatalog catalog;
  CSilentReporter reporter;
  struct Case {
    const char* pszEncoder;
    bool bKeyFrame, bBFrames, bQuality;
  };
  const Case cases[] = {
      {"mpeg4", true, true, true},     // group of pictures, B frames, global quality
      {"mjpeg", false, false, true},   // intra only, global quality
      {"ffv1", true, false, false},    // key frames only
      {"rawvideo", false, false, false},
  };
  for (const Case& c : cases) {
    const AVCodec* codec = avcodec_find_encoder_by_name(c.pszEncoder);
    // An FFmpeg build may lack an encoder, in which case its row is skipped and the test does not
    // fail.
    if (!codec) continue;
    CVideoCompressorOptionsRules rules(catalog, reporter);
    // The catalog is addressed by the encoder's long name, while the table above holds the short
    // names that FFmpeg looks up.
    rules.Init({codec->long_name, kFullFramesUncompressed}, 0);
    EXPECT_TRUE(rules.IsBound()) << c.pszEncoder;
    EXPECT_EQ(rules.KeyFrameState().bEnabled, c.bKeyFrame) << c.pszEncoder;
    EXPECT_EQ(rules.PFramesState().bEnabled, c.bBFrames) << c.pszEncoder;
    EXPECT_EQ(rules.QualityState().bEnabled, c.bQuality) << c.pszEncoder;
    EXPECT_FALSE(rules.WindowState().bEnabled);
    EXPECT_FALSE(rules.ConfigureEnabled());
  }
  // mpeg4: its own group of 12 pictures, no B frames until asked; quality from the quantiser scale, whose
  // unset value shows the default.
  CVideoCompressorOptionsRules rules(catalog, reporter);
  rules.Init({"MPEG-4 part 2"}, 0);
  EXPECT_EQ(rules.KeyFrameText(), "12");
  EXPECT_EQ(rules.PFramesText(), "0");
  EXPECT_EQ(rules.QualityState().strDefault, "Default = 0.900000 (range = 0.0 to 1.0)");
  // A constant rate factor: H.264's 23 of 51 when the encoder is there; its -1 group shows the default.
  if (const AVCodec* x264 = avcodec_find_encoder_by_name("libx264")) {
    CVideoCompressorOptionsRules h264(catalog, reporter);
    h264.Init({x264->long_name}, 0);
    EXPECT_TRUE(h264.QualityState().bEnabled);
    // The scale is inverted, since a lower rate factor means better quality: 1 - 23/51 =
    // 0.549019..., shown with six significant digits.
    EXPECT_EQ(h264.QualityText(), "0.54902");
    EXPECT_EQ(h264.KeyFrameText(), "12");
    EXPECT_TRUE(h264.PFramesState().bEnabled);
  }
}

}  // namespace
