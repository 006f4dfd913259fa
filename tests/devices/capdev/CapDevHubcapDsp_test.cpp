// The row-addressed caption generator (type 3) and the four-row text display (type 38).
#include <gtest/gtest.h>

#include <vector>

#include "tests/devices/capdev/CapDevTestUtil.h"

using namespace capdevtest;

namespace {

TEST(CapDevHubcap, ChannelBytesAndCommands) {
  CaptionDeviceBlock b;
  MakeBlock(b, 3);
  EXPECT_EQ(b.HubcapAddr, 0x01);
  EXPECT_EQ(b.HubcapMode, 0x12);
  ASSERT_TRUE(CapDevEndOfCaption(&b, 0, false));
  EXPECT_EQ(OutHex(b), "17 17 01 12 0D");
  CapDevClearOutput(&b);
  ASSERT_TRUE(CapDevEraseDisplay(&b, false));
  EXPECT_EQ(OutHex(b), "17 17 01 10 0D");
  MakeBlock(b, 3, kCapChanCC2);
  EXPECT_EQ(b.HubcapMode, 0x52);
  MakeBlock(b, 3, kCapChanCC3);
  EXPECT_EQ(b.HubcapAddr, 0x81);
  MakeBlock(b, 3, kCapChanT1);
  EXPECT_EQ(b.HubcapMode, 0x11);
  // The channel takes effect at the next preamble.
  MakeBlock(b, 3);
  ASSERT_TRUE(CapDevBuildChannelSelect(&b, kCapChanCC3, false));
  EXPECT_EQ(b.OutLen, 0);
  EXPECT_EQ(b.HubcapAddr, 0x01);
}

TEST(CapDevHubcap, CaptionRows) {
  CaptionDeviceBlock b;
  MakeBlock(b, 3);
  CaptionLayoutInfo info = PopOn(15);
  ASSERT_TRUE(CapDevEncodeCaption(&b, &info, true, u"10", 2, nullptr));
  // Row 15, column 1 (columns below 2 are 1); the zero goes as the letter O; then the display command.
  EXPECT_EQ(OutHex(b), "07 07 8F 81 31 4F 0D 17 17 01 12 0D");
  CapDevClearOutput(&b);
  info = PopOn(14, 5);
  ASSERT_TRUE(CapDevEncodeCaption(&b, &info, true, u"\u00E9\u2122\u4E00\r\u00B0", 5, nullptr));
  EXPECT_EQ(OutHex(b), "07 07 8E 85 5C 14 20 0D 07 07 8F 85 19 0D 17 17 01 12 0D");
}

TEST(CapDevHubcap, StyleAndAttributes) {
  CaptionDeviceBlock b;
  MakeBlock(b, 3);
  ASSERT_TRUE(CapDevSetCaptionStyle(&b, kCapModeRollUp2, 1));
  EXPECT_EQ(OutHex(b), "17 17 01 90 0D 07 07 81 81 19 0D 17 17 01 10 0D");
  CapDevClearOutput(&b);
  // Italic word after a space: the italics byte replaces the space; underline back to plain.
  const std::vector<uint16_t> attribs = {7, 7, 0x17, 0x17, 7, 7};
  CaptionLayoutInfo info = PopOn(15, 4);
  ASSERT_TRUE(CapDevEncodeCaption(&b, &info, true, u"A BC D", 6, attribs.data()));
  EXPECT_EQ(OutHex(b), "07 07 8F 84 41 0E 42 43 00 20 44 0D 17 17 01 12 0D");
  // Underlined flashing first character of a row that does not start clean.
  CapDevClearOutput(&b);
  const std::vector<uint16_t> ul = {7 | kCapAttrUnderline | kCapAttrFlash};
  ASSERT_TRUE(CapDevEncodeCaption(&b, &info, true, u"X", 1, ul.data()));
  EXPECT_EQ(OutHex(b), "07 07 8F 84 01 B0 58 0D 17 17 01 12 0D");
}

TEST(CapDevDsp1000, RollUpRedrawsTheDisplay) {
  CaptionDeviceBlock b;
  MakeBlock(b, 38);
  ASSERT_TRUE(CapDevReset(&b, false));
  EXPECT_EQ(OutHex(b), "1B 46 1B 42 34");
  const uint8_t bytes[] = {0x41, 0x42, 0x0D, 0x43, 0x44};
  CapDevClearOutput(&b);
  for (uint8_t x : bytes) b.Out[b.OutLen++] = x;
  CapDevPrepareOutput(&b);
  EXPECT_EQ(OutHex(b), "1B 45 41 42 1B 50 30 31 34 43 44");
  // Text without a scroll stays as it is; an empty output clears the display.
  CapDevClearOutput(&b);
  b.Out[b.OutLen++] = 0x45;
  CapDevPrepareOutput(&b);
  EXPECT_EQ(OutHex(b), "45");
  CapDevClearOutput(&b);
  b.Out[b.OutLen++] = 0x00;
  CapDevPrepareOutput(&b);
  EXPECT_EQ(b.OutLen, 0);
  CapDevClearOutput(&b);
  CapDevPrepareOutput(&b);
  EXPECT_EQ(OutHex(b), "1B 46");
  // Other types are left alone.
  MakeBlock(b, 0);
  CapDevPrepareOutput(&b);
  EXPECT_EQ(b.OutLen, 0);
}

TEST(CapDevDsp1000, CaptionThenPrepare) {
  CaptionDeviceBlock b;
  MakeBlock(b, 38);
  CapDevDspResetStore();
  CaptionLayoutInfo info = PopOn(14);
  ASSERT_TRUE(CapDevEncodeCaption(&b, &info, false, u"ONE\rTWO", 7, nullptr));
  EXPECT_EQ(OutHex(b), "00 4F 4E 45 0D 54 57 4F 0D");
  CapDevPrepareOutput(&b);
  EXPECT_EQ(OutHex(b), "1B 45 4F 4E 45 1B 50 30 31 34 54 57 4F");
}

TEST(CapDevFrames, Estimates) {
  CaptionDeviceBlock b;
  MakeBlock(b, 4);
  b.Profile.ByteDelay = 17;
  b.OutLen = 100;
  EXPECT_EQ(CapDevGetSendFrames(&b, 0), 52);   // pacing 51, pairs (100 + 4) / 2
  MakeBlock(b, 3);
  b.OutLen = 100;
  EXPECT_EQ(CapDevGetSendFrames(&b, 0), 30);
  MakeBlock(b, 2);
  b.OutLen = 10;
  b.ExtraCount = 4;
  EXPECT_EQ(CapDevGetSendFrames(&b, 0), 10);   // (10 + 4 + 2 + 4) / 2
  MakeBlock(b, 15);
  b.OutLen = 10;
  EXPECT_EQ(CapDevGetSendFrames(&b, 0), 0);
  MakeBlock(b, 14);
  b.OutLen = 1200 / 30 * 20;
  EXPECT_EQ(CapDevGetSendFrames(&b, 0), 41);
  for (int t : {7, 3, 15}) {
    MakeBlock(b, t);
    b.DoubleCodes = 1;
    EXPECT_EQ(CapDevGetCommandFrames(&b, 0), t == 7 ? 2 : (t == 3 ? 1 : 0)) << t;
  }
  MakeBlock(b, 7);
  EXPECT_EQ(CapDevGetCommandFrames(&b, 1), 0);
  EXPECT_EQ(CapDevGetCommandFramesEx(&b, 0, true), 3);   // one frame plus two blank frames
  b.EnaBlankFrames = 0;
  EXPECT_EQ(CapDevGetCommandFramesEx(&b, 0, true), 1);
  MakeBlock(b, 13);
  EXPECT_EQ(CapDevGetCodiFrames(&b, 0), 0);
  b.Profile.ByteDelay = 5;
  EXPECT_EQ(CapDevGetCodiFrames(&b, 0), 1);
}

}  // namespace
