// Random captions, layouts and settings for every device type: whatever the input, the builders stay within
// the output bound, leave the bytes after it untouched and report a cut instead of returning success.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/devices/capdev/CapDevTestUtil.h"

using namespace capdevtest;

namespace {

// Runs 3000 pseudo-random captions through a chain of builders and checks the output bounds after
// each builder. An iteration makes a fresh block, randomises its settings, arms the guard and then
// hands the same block, text and layout from call to call, so later builders start from what
// earlier ones left. Arming has to follow the setup, because the checks compare against the state
// taken at that moment.
constexpr char16_t kPool[] = {u'A', u'b', u' ', u' ', u'\r', u'\n', 0, u'*', u'\\', u'~', u'\'', u'0',
                              u'\u00E9', u'\u00C4', u'\u266A', u'\u00A7', u'\u20AC', u'\u4E00', u'\u2122',
                              u'\u00B0', 0x01, 0x7F};

// Owns the block and remembers what must not change: the 0xEE bytes from kCapDevOutMax up to
// kCapDevOutSize, and the field behind them.
class Guarded {
public:
  Guarded() : m_b(std::make_unique<CaptionDeviceBlock>()) {}
  CaptionDeviceBlock* operator->() { return m_b.get(); }
  CaptionDeviceBlock* get() { return m_b.get(); }
  void Arm() {
    std::memset(m_b->Out + kCapDevOutMax, 0xEE, kCapDevOutSize - kCapDevOutMax);
    m_modeLen = m_b->ModeLen;   // the field after Out
  }
  // modeRebuilt: the operation may build the mode command anew (a generic type's channel select); the
  // field after Out then holds the length of the new command.
  void Check(const char* what, bool result, bool modeRebuilt = false) {
    SCOPED_TRACE(what);
    // A failed ASSERT leaves Check but not the calling test, so the operations that follow still
    // run.
    ASSERT_GE(m_b->OutLen, 0);
    ASSERT_LE(m_b->OutLen, kCapDevOutMax);
    for (int i = kCapDevOutMax; i < kCapDevOutSize; ++i) ASSERT_EQ(m_b->Out[i], 0xEE);
    // A changed length passes only if it equals the length of the text now in ModeCmd; a stray
    // write would hardly match that. The new length then becomes the baseline for later checks.
    if (modeRebuilt && m_b->ModeLen != m_modeLen) {
      ASSERT_EQ(m_b->ModeLen, static_cast<int32_t>(strnlen(m_b->ModeCmd, sizeof m_b->ModeCmd)));
      m_modeLen = m_b->ModeLen;
    }
    ASSERT_EQ(m_b->ModeLen, m_modeLen);
    // This holds in one direction only: a full output must come with false, but false is also fine
    // with another status, such as too many rows.
    if (m_b->Status == kCapDevStatusOutputFull) {
      ASSERT_FALSE(result);
    }
  }

private:
  std::unique_ptr<CaptionDeviceBlock> m_b;
  int32_t m_modeLen = 0;
};

TEST(CapDevRobustness, RandomCaptionsStayWithinTheBound) {
  std::mt19937 rng(20261226);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int overflows = 0;
  for (int iter = 0; iter < 3000; ++iter) {
    Guarded b;
    const int type = pick(0, 49);
    MakeBlock(*b.get(), type, 1u << pick(0, 8));
    // The settings come after MakeBlock because selecting a type puts CharsPerLine back to 32; the
    // preamble is then built again from the new values.
    b->Compatibility = static_cast<uint16_t>(pick(0, 3));
    b->DoubleCodes = pick(0, 1);
    b->PadControlPairs = pick(0, 1);
    b->EnaLineInit = pick(0, 1);
    b->EnaBlockRollUp = pick(0, 1);
    b->UpperCase = pick(0, 1);
    b->CharsPerLine = pick(0, 3) == 0 ? pick(-2, 600) : 32;
    b->LeftMargin = pick(-4, 40);
    b->RightMargin = pick(-4, 40);
    CapDevBuildPreamble(b.get());
    CapDevClearOutput(b.get());
    b.Arm();

    const int n = pick(0, 3) == 0 ? pick(0, 1500) : pick(0, 80);
    // The extra element holds the closing zero, which CapDevBeginWebTvText needs since it gets no
    // length.
    std::unique_ptr<char16_t[]> text(new char16_t[n + 1]);
    std::unique_ptr<uint16_t[]> attribs(new uint16_t[n + 1]);
    for (int i = 0; i < n; ++i) {
      text[i] = kPool[pick(0, sizeof kPool / sizeof kPool[0] - 1)];
      attribs[i] = static_cast<uint16_t>(pick(0, 0x0FFF));
    }
    text[n] = 0;
    const bool withAttribs = pick(0, 1) == 1;
    CaptionLayoutInfo info = {};
    info.Mode = pick(0, 7);
    info.BaseRow = pick(-3, 20);
    info.Indent = pick(-3, 60);
    info.Justify = pick(0, 7);
    info.BlockPos = pick(0, 7);
    info.PadMode = pick(0, 3);
    info.RowCount = pick(0, 5);
    const bool ok = CapDevEncodeCaption(b.get(), &info, pick(0, 1) == 1, text.get(), n,
                                        withAttribs ? attribs.get() : nullptr);
    b.Check("EncodeCaption", ok);
    if (b->Status == kCapDevStatusOutputFull) ++overflows;
    b.Check("EndOfCaption", CapDevEndOfCaption(b.get(), pick(-1, 2), false));
    b.Check("EraseDisplay", CapDevEraseDisplay(b.get(), false));

    std::string live;
    // Keeps the low byte of each character and puts 'x' where that byte is zero, so the C string
    // does not end early: U+4E00 becomes 'x', U+266A becomes 0x6A.
    for (int i = 0; i < n && i < 300; ++i) live += static_cast<char>(text[i] & 0xFF ? text[i] & 0xFF : 'x');
    b.Check("SetRowPosition", CapDevSetRowPosition(b.get(), &info, static_cast<unsigned>(pick(0, 0xFFFF)),
                                                   pick(0, 1) == 1, nullptr));
    b.Check("LiveText",
            CapDevEncodeLiveText(b.get(), live.c_str(), withAttribs ? attribs.get() : nullptr, nullptr));
    b.Check("WebTv", CapDevBeginWebTvText(b.get(), text.get(), false));
    std::vector<uint8_t> data(static_cast<size_t>(pick(0, 1200)), 0x41);
    b.Check("Wink", CapDevSendWinkText(b.get(), data.data(), static_cast<int>(data.size()), false));
    // The XDS data starts from an empty output here, not behind the bytes of the earlier builders.
    CapDevClearOutput(b.get());
    b.Check("SetXds", CapDevSetXds(b.get(), static_cast<uint16_t>(pick(0, 1) ? 0x0103 : 0x0105), data.data(),
                                   static_cast<int>(data.size()), pick(0, 2), pick(-5, 70000), pick(0, 3),
                                   false));
    b.Check("PassthroughOn", CapDevPassthroughOn(b.get(), false));
    b.Check("ChannelSelect", CapDevBuildChannelSelect(b.get(), static_cast<unsigned>(pick(0, 0x3FF)), false),
            true);
    CapDevPrepareOutput(b.get());
    b.Check("PrepareOutput", false);   // no result of its own
  }
  EXPECT_GT(overflows, 0);   // the table of inputs does reach the bound
}

}  // namespace
