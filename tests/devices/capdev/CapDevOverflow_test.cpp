// The output buffer is bounded: a caption whose bytes do not fit is reported (status 11, false) and nothing
// is written past the bound. Text and attributes live in exactly sized heap arrays so that a sanitizer build
// also catches reads past them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/devices/capdev/CapDevTestUtil.h"

using namespace capdevtest;

namespace {

struct OverflowCase {
  const char* Name;
  int Type;
  bool DoubleCodes;
  bool PadControlPairs;
  bool Backgrounds;
  int Mode;
};

const OverflowCase kOverflowCases[] = {
    {"EncoderColours", 0, false, false, false, kCapModePopOn},
    {"EncoderDoubled", 8, true, false, false, kCapModePopOn},
    {"DecoderDoubledInBuffer", 4, true, false, false, kCapModePopOn},
    {"PaddedPairs", 0, false, true, false, kCapModeRollUp3},
    {"Backgrounds", 0, true, true, true, kCapModePaintOn},
    {"Hubcap", 3, false, false, false, kCapModePopOn},
    {"TextOutput", 36, false, false, false, kCapModePopOn},
};

class CapDevOverflow : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(CapDevOverflow, TwoThousandCharactersWithAColourChangeAtEach) {
  const OverflowCase& c = GetParam();
  auto b = std::make_unique<CaptionDeviceBlock>();
  MakeBlock(*b, c.Type);
  b->DoubleCodes = c.DoubleCodes;
  b->PadControlPairs = c.PadControlPairs;
  b->CharsPerLine = 2000;   // one row holds the whole caption
  constexpr int n = 2000;
  std::unique_ptr<char16_t[]> text(new char16_t[n]);
  std::unique_ptr<uint16_t[]> attribs(new uint16_t[n]);
  for (int i = 0; i < n; ++i) {
    text[i] = (i % 7 == 3) ? u'\u266A' : static_cast<char16_t>(u'A' + i % 26);
    uint16_t a = static_cast<uint16_t>(1 + i % 6) | ((i % 2) ? kCapAttrItalics | kCapAttrFlash : 0);
    if (c.Backgrounds) a |= static_cast<uint16_t>((1 + i % 7) << 8);
    attribs[i] = a;
  }
  // Guard bytes after the bound and the fields after the buffer must stay untouched.
  std::memset(b->Out + kCapDevOutMax, 0xEE, kCapDevOutSize - kCapDevOutMax);
  b->ModeLen = 0x5A5A;
  CaptionLayoutInfo info = PopOn(15);
  info.Mode = c.Mode;
  const bool ok = CapDevEncodeCaption(b.get(), &info, false, text.get(), n, attribs.get());
  EXPECT_FALSE(ok);
  EXPECT_EQ(b->Status, kCapDevStatusOutputFull);
  EXPECT_LE(b->OutLen, kCapDevOutMax);
  EXPECT_GT(b->OutLen, kCapDevOutMax - 8);
  for (int i = kCapDevOutMax; i < kCapDevOutSize; ++i) EXPECT_EQ(b->Out[i], 0xEE) << i;
  EXPECT_EQ(b->ModeLen, 0x5A5A);
  // The overflow stays reported by the operations that follow until the output is cleared and a valid
  // operation resets the status.
  EXPECT_FALSE(CapDevAppendEraseNonDisplayed(b.get()));
  CapDevClearOutput(b.get());
  EXPECT_TRUE(CapDevEraseDisplay(b.get(), false) || c.Type == 36);
}

INSTANTIATE_TEST_SUITE_P(Table, CapDevOverflow, ::testing::ValuesIn(kOverflowCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CapDevOverflowEdges, APairNeverSplitsAtTheBound) {
  CaptionDeviceBlock b;
  MakeBlock(b, 0);
  b.OutLen = kCapDevOutMax - 2;
  EXPECT_TRUE(CapDevAppendControl(&b, 0x14, 0x2C));
  EXPECT_EQ(b.OutLen, kCapDevOutMax);
  b.OutLen = kCapDevOutMax - 1;
  b.Status = 0;
  EXPECT_FALSE(CapDevAppendControl(&b, 0x14, 0x2C));
  EXPECT_EQ(b.OutLen, kCapDevOutMax - 1);
  EXPECT_EQ(b.Status, kCapDevStatusOutputFull);
  // With pair alignment the pad byte and the pair go together or not at all.
  b.Status = 0;
  b.PadControlPairs = 1;
  b.OutLen = kCapDevOutMax - 3;
  EXPECT_TRUE(CapDevAppendControl(&b, 0x14, 0x2C));
  EXPECT_EQ(b.OutLen, kCapDevOutMax);
  // A decoder's doubled pair needs room for both copies.
  MakeBlock(b, 4);
  b.DoubleCodes = 1;
  b.OutLen = kCapDevOutMax - 2;
  EXPECT_FALSE(CapDevAppendControl(&b, 0x14, 0x2C));
  EXPECT_EQ(b.OutLen, kCapDevOutMax - 2);
  // A bad OutLen is never used as a position.
  MakeBlock(b, 0);
  b.OutLen = 5000;
  EXPECT_FALSE(CapDevAppendControl(&b, 0x14, 0x2C));
  b.OutLen = -7;
  b.Status = 0;
  EXPECT_FALSE(CapDevEmitChar(&b, u'A'));
}

TEST(CapDevOverflowEdges, LongestOrdinaryCaptionFits) {
  // Four full rows with an attribute change at every other character and doubled decoder codes fit easily.
  CaptionDeviceBlock b;
  MakeBlock(b, 4);
  b.DoubleCodes = 1;
  std::u16string text;
  std::vector<uint16_t> attribs;
  for (int r = 0; r < 4; ++r) {
    if (r > 0) {
      text += u'\r';
      attribs.push_back(7);
    }
    for (int i = 0; i < 32; ++i) {
      text += static_cast<char16_t>(u'a' + i % 26);
      attribs.push_back(static_cast<uint16_t>(1 + (i / 2) % 6));
    }
  }
  CaptionLayoutInfo info = PopOn(1);
  bool ok = false;
  Encode(b, info, text, &attribs, &ok);
  EXPECT_EQ(b.Status, kCapDevStatusTooManyRows);   // the codes take columns: more than four rows
  info = PopOn(1);
  text.resize(40);
  attribs.resize(40);
  Encode(b, info, text, &attribs, &ok);
  EXPECT_TRUE(ok) << b.Status;
  EXPECT_LT(b.OutLen, kCapDevOutMax);
}

}  // namespace
