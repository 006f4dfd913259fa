// Device family command sets: a golden table of the mode, reset, initialisation and channel-select bytes of
// every device type (reviewed against the protocol tables), and the edge cases of the families.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/devices/capdev/CapDevTestUtil.h"

using namespace capdevtest;

namespace {

// Holds what one device type must produce, each command as two-digit upper-case hex bytes with
// single spaces between them, because the comparison is between strings and a different spacing
// would fail. An empty string beside a true flag means the call succeeds and queues nothing;
// beside a false flag it means the call failed and left no bytes behind.
struct GoldenRow {
  // Passed to Build as the device type, so a row is tied to its device by this number and not by
  // its position in the table.
  int Type;
  const char* ModeCmd;        // after the preamble on CC1 with the defaults
  const char* ResetCmd;
  bool InitOk;
  const char* Init;           // CapDevSendInit with the reset, not sent
  bool ResetOk;
  const char* Reset;          // CapDevReset, not sent
  // True with an empty SelectCC3 is a valid result: type 4, for example, accepts the change to CC3
  // but has no command to send for it.
  bool SelectOk;
  const char* SelectCC3;      // CapDevBuildChannelSelect to CC3
};

// The subtitle card types (13, 14, 30) have no card routines in this library: their initialisation and reset
// report that the card is not available.
const GoldenRow kGolden[50] = {
    {0, "03 01 33 20 32 0D",
     "06 06",
     true, "06 06 03 01 33 20 32 0D 14 2C 14 2E",
     true, "06 06",
     true, "03 01 33 20 32 20 46 32 0D"},  // the mode command of the new field
    {1, "01 02 01 02",
     "03 04 03 04",
     true, "03 04 03 04 01 02 01 02 14 2C 14 2E",
     true, "03 04 03 04",
     true, "01 02 01 02"},
    {2, "03 01 33 20 32 20 46 31 0D",
     "06 06",
     true, "06 06 03 01 33 20 32 20 46 31 0D 14 2C 14 2E",
     true, "03 0D 01 37 46 31 0D 01 37 46 32 0D",
     true, "03 01 33 20 32 20 46 32 0D"},
    {3, "18 18 0D 05 05 30 0D 17 17 01 90 0D 07 07 81 81 19 0D 17 17 01 10 0D",
     "18 18 0D 05 05 30 0D 17 17 01 90 0D 07 07 81 81 19 0D 17 17 01 10 0D",
     true, "18 18 0D 05 05 30 0D 17 17 01 90 0D 07 07 81 81 19 0D 17 17 01 10 0D 18 18 0D 05 05 30 0D 17 17 01 90 0D 07 07 81 81 19 0D 17 17 01 10 0D",
     true, "17 17 01 02 0D",
     true, ""},
    {4, "01 02 01 02",
     "03 04 03 04",
     true, "03 04 03 04 01 02 01 02 14 2C 14 2E",
     true, "03 04",
     true, ""},
    {5, "01 33 01 51",
     "01 30",
     true, "01 33 01 51 14 2C 14 2E",
     true, "01 30 0D",
     true, "01 35 01 51"},
    {6, "03 01 33 20 32 0D",
     "06 06",
     true, "06 06 03 01 33 20 32 0D 01 45 46 31 4C 32 31 0D 14 2C 14 2E",
     true, "06 06",
     true, "03 01 33 20 32 0D"},
    {7, "03 01 37 20 43 43 32 20 54 31 20 54 32 20 46 32 0D 01 36 20 43 43 31 0D 01 33 20 32 0D",
     "06 06",
     true, "06 06 03 01 37 20 43 43 32 20 54 31 20 54 32 20 46 32 0D 01 36 20 43 43 31 0D 01 33 20 32 0D 14 2C 14 2E",
     true, "03 0D 01 37 20 46 31 20 46 32 0D",
     true, "03 01 33 20 32 0D"},
    {8, "03 01 37 20 46 31 20 46 32 0D 01 36 20 46 31 0D 01 33 20 32 20 46 31 0D",
     "03 06 06",
     true, "03 06 06 03 01 37 20 46 31 20 46 32 0D 01 36 20 46 31 0D 01 33 20 32 20 46 31 0D 14 2C 14 2E",
     true, "03 0D 01 37 20 46 31 20 46 32 0D",
     true, "03 01 33 20 32 20 46 32 0D"},
    {9, "01 37 20 46 31 0D 03 01 33 20 32 20 46 31 0D",
     "06 06",
     true, "06 06 01 37 20 46 31 0D 03 01 33 20 32 20 46 31 0D 14 2C 14 2E",
     true, "03 0D 01 37 46 31 0D 01 37 46 32 0D",
     true, "03 01 33 20 32 20 46 32 0D"},
    {10, "01 33 01 51",
     "01 30",
     true, "01 30 01 33 01 51 14 2C 14 2E",
     true, "01 30 0D",
     true, "01 35 01 51"},
    {11, "03 01 37 20 43 32 54 31 54 32 43 33 43 34 54 33 54 34 0D 01 36 20 43 31 0D 01 33 20 32 20 46 31 0D",
     "03",
     true, "03 03 01 37 20 43 32 54 31 54 32 43 33 43 34 54 33 54 34 0D 01 36 20 43 31 0D 01 33 20 32 20 46 31 0D 14 2C 14 2E",
     true, "03 0D 01 37 20 43 31 43 32 54 31 54 32 43 33 43 34 54 33 54 34 0D",
     true, "03 01 33 20 32 20 46 32 0D"},
    {12, "01 37 20 4F 30 20 43 32 20 54 31 20 54 32 20 0D 03 01 33 20 32 20 4F 30 0D",
     "06 06",
     true, "06 06 01 37 20 4F 30 20 43 32 20 54 31 20 54 32 20 0D 03 01 33 20 32 20 4F 30 0D 14 2C 14 2E",
     true, "03 0D 01 37 4F 30 43 31 43 32 54 31 54 32 0D 01 37 4F 32 43 31 43 32 54 31 54 32 0D",
     true, "03 01 33 20 32 20 4F 32 0D"},
    {13, "",
     "",
     false, "",
     false, "",
     true, ""},
    {14, "",
     "",
     false, "",
     false, "",
     true, ""},
    {15, "",
     "",
     true, "",
     true, "",
     true, ""},
    {16, "",
     "",
     true, "",
     true, "",
     true, ""},
    {17, "",
     "",
     true, "",
     true, "",
     true, ""},
    {18, "",
     "",
     true, "",
     true, "",
     true, ""},
    {19, "",
     "",
     true, "",
     true, "",
     true, ""},
    {20, "01 4E 0D",
     "01 58 0D",
     true, "01 4E 0D",
     true, "01 58 0D",
     true, ""},
    {21, "01 33 01 51",
     "01 30",
     true, "01 33 01 51 14 2C 14 2E",
     true, "01 30 0D",
     true, "01 35 01 51"},
    {22, "03 01 37 20 43 43 32 20 54 31 20 54 32 20 46 32 0D 01 36 20 43 43 31 0D 01 33 20 32 20 46 31 0D",
     "06 06",
     true, "06 06 03 01 37 20 43 43 32 20 54 31 20 54 32 20 46 32 0D 01 36 20 43 43 31 0D 01 33 20 32 20 46 31 0D 14 2C 14 2E",
     true, "03 0D 01 37 20 46 31 20 46 32 0D",
     true, "03 01 33 20 32 20 46 32 0D"},
    {23, "03 01 55 20 4E 54 53 43 0D 01 37 20 43 43 32 20 54 31 20 54 32 20 46 32 0D 01 36 20 43 43 31 0D 01 33 20 32 20 46 31 0D",
     "06 06",
     true, "06 06 03 01 55 20 4E 54 53 43 0D 01 37 20 43 43 32 20 54 31 20 54 32 20 46 32 0D 01 36 20 43 43 31 0D 01 33 20 32 20 46 31 0D 14 2C 14 2E",
     true, "03 0D 01 37 20 46 31 20 46 32 0D",
     true, "03 01 33 20 32 20 46 32 0D"},
    {24, "03 01 33 20 32 0D",
     "06 06",
     true, "06 06 03 01 33 20 32 0D 14 2C 14 2E",
     true, "06 06",
     true, "03 01 33 20 32 20 46 32 0D"},  // the mode command of the new field
    {25, "01 37 20 4F 30 20 43 32 20 54 31 20 54 32 20 0D 03 01 33 20 32 20 4F 30 0D",
     "06 06",
     true, "06 06 01 37 20 4F 30 20 43 32 20 54 31 20 54 32 20 0D 03 01 33 20 32 20 4F 30 0D 14 2C 14 2E",
     true, "03 0D 01 37 4F 30 43 31 43 32 54 31 54 32 0D 01 37 4F 32 43 31 43 32 54 31 54 32 0D",
     true, "03 01 33 20 32 20 4F 32 0D"},
    {26, "03 01 37 20 43 43 32 20 54 31 20 54 32 20 46 32 0D 01 36 20 43 43 31 0D 01 33 20 32 0D",
     "06 06",
     true, "06 06 03 01 37 20 43 43 32 20 54 31 20 54 32 20 46 32 0D 01 36 20 43 43 31 0D 01 33 20 32 0D 14 2C 14 2E",
     true, "03 0D 01 37 20 46 31 20 46 32 0D",
     true, "03 01 33 20 32 0D"},
    {27, "",
     "",
     true, "",
     true, "",
     true, ""},
    {28, "",
     "",
     true, "",
     true, "",
     true, ""},
    {29, "",
     "",
     true, "",
     true, "",
     true, ""},
    {30, "",
     "",
     false, "",
     false, "",
     true, ""},
    {31, "",
     "",
     true, "",
     true, "",
     true, ""},
    {32, "",
     "",
     true, "14 2C 14 2E",
     true, "",
     true, ""},
    {33, "",
     "",
     true, "14 2C 14 2E",
     true, "",
     true, ""},
    {34, "03 01 33 20 32 0D",
     "06 06",
     true, "06 06 03 01 33 20 32 0D 14 2C 14 2E",
     true, "06 06",
     true, "03 01 33 20 32 20 46 32 0D"},  // the mode command of the new field
    {35, "03 01 37 20 46 31 20 46 32 0D 01 36 20 46 31 0D 01 33 20 32 20 46 31 0D",
     "03 06 06",
     true, "03 06 06 03 01 37 20 46 31 20 46 32 0D 01 36 20 46 31 0D 01 33 20 32 20 46 31 0D 14 2C 14 2E",
     true, "03 0D 01 37 20 46 31 20 46 32 0D",
     true, "03 01 33 20 32 20 46 32 0D"},
    {36, "",
     "",
     true, "",
     true, "",
     true, ""},
    {37, "03 01 37 20 46 31 20 46 32 0D 01 36 20 46 31 0D 01 33 20 32 20 43 31 0D",
     "03 06 06",
     true, "03 06 06 03 01 37 20 46 31 20 46 32 0D 01 36 20 46 31 0D 01 33 20 32 20 43 31 0D 14 2C 14 2E",
     true, "03 0D 01 37 20 46 31 20 46 32 0D",
     true, "03 01 33 20 32 20 43 33 0D"},
    {38, "",
     "",
     true, "1B 46 1B 42 34",
     true, "1B 46 1B 42 34",
     true, "00"},
    {39, "",
     "",
     true, "",
     true, "",
     true, ""},
    {40, "",
     "",
     true, "",
     true, "",
     true, ""},
    {41, "",
     "",
     true, "",
     true, "",
     true, ""},
    {42, "",
     "",
     true, "",
     true, "",
     true, ""},
    {43, "01 33 01 51",
     "01 30",
     true, "01 33 01 51 14 2C 14 2E",
     true, "01 30 0D",
     true, "01 35 01 51"},
    {44, "",
     "",
     true, "",
     true, "",
     true, ""},
    {45, "",
     "",
     true, "",
     true, "",
     true, ""},
    {46, "",
     "",
     true, "",
     true, "",
     true, ""},
    {47, "",
     "",
     true, "14 2C 14 2E",
     true, "",
     true, ""},
    {48, "",
     "",
     true, "",
     true, "",
     true, ""},
    {49, "03 01 37 20 46 31 20 46 32 0D 01 36 20 46 31 0D 01 33 20 32 20 46 31 0D",
     "03 06 06",
     true, "03 06 06 03 01 37 20 46 31 20 46 32 0D 01 36 20 46 31 0D 01 33 20 32 20 46 31 0D 14 2C 14 2E",
     true, "03 0D 01 37 20 46 31 20 46 32 0D",
     true, "03 01 33 20 32 20 46 32 0D"},
};

// Mirrors GoldenRow with owned strings, so the results outlive the block they were read from,
// which Build overwrites several times.
struct Built {
  std::string ModeCmd, ResetCmd, Init, Reset, SelectCC3;
  bool InitOk, ResetOk, SelectOk;
};

// Collects the five byte strings of one type. MakeBlock runs again before each operation, because
// output bytes and channel state left by one call would otherwise show up in the next result. The
// block is static and shared by successive calls, so nothing may be read from it before MakeBlock
// has set it up.
Built Build(int type) {
  static CaptionDeviceBlock b;
  Built r;
  MakeBlock(b, type);
  // The stored length is passed on because a mode command can count a trailing 0 byte as a pad,
  // which a measure up to the terminator would miss.
  r.ModeCmd = TextHex(b.ModeCmd, b.ModeLen);
  r.ResetCmd = TextHex(b.ResetCmd, b.ResetLen);
  MakeBlock(b, type);
  // The first flag is false so that the bytes stay in the output buffer, where OutHex can read
  // them, and no link is needed; the second asks for the device reset ahead of the mode command.
  r.InitOk = CapDevSendInit(&b, false, true);
  r.Init = OutHex(b);
  MakeBlock(b, type);
  r.ResetOk = CapDevReset(&b, false);
  r.Reset = OutHex(b);
  MakeBlock(b, type);
  r.SelectOk = CapDevBuildChannelSelect(&b, kCapChanCC3, false);
  r.SelectCC3 = OutHex(b);
  return r;
}

// Runs each row through Build and compares all eight results with EXPECT, so one wrong string does
// not hide the others of the same type.
TEST(CapDevGolden, InitResetModeAndChannelSelectOfEveryType) {
  // CAPDEV_PRINT_GOLDEN=1 prints the table as the library builds it now, for review and replacement.
  const bool print = std::getenv("CAPDEV_PRINT_GOLDEN") != nullptr;
  for (const GoldenRow& g : kGolden) {
    const Built r = Build(g.Type);
    // Printing replaces checking: the row is skipped before the comparisons, so a run with the
    // variable set passes whatever the bytes are. The variable only has to exist; a value of 0
    // turns printing on as well.
    if (print) {
      // The format follows the layout of kGolden so that the output can be pasted over its rows.
      // Trailing comments on rows are not printed and have to be carried over by hand.
      std::printf("    {%d, \"%s\",\n     \"%s\",\n     %s, \"%s\",\n     %s, \"%s\",\n     %s, \"%s\"},\n", g.Type,
                  r.ModeCmd.c_str(), r.ResetCmd.c_str(), r.InitOk ? "true" : "false", r.Init.c_str(),
                  r.ResetOk ? "true" : "false", r.Reset.c_str(), r.SelectOk ? "true" : "false",
                  r.SelectCC3.c_str());
      continue;
    }
    // Puts the device name into each failure message, since the compared strings alone do not tell
    // which type they belong to.
    SCOPED_TRACE(CapDevGetName(static_cast<unsigned>(g.Type)));
    EXPECT_EQ(r.ModeCmd, g.ModeCmd);
    EXPECT_EQ(r.ResetCmd, g.ResetCmd);
    EXPECT_EQ(r.InitOk, g.InitOk);
    EXPECT_EQ(r.Init, g.Init);
    EXPECT_EQ(r.ResetOk, g.ResetOk);
    EXPECT_EQ(r.Reset, g.Reset);
    EXPECT_EQ(r.SelectOk, g.SelectOk);
    EXPECT_EQ(r.SelectCC3, g.SelectCC3);
  }
}

// Checks that a missing card is reported through Status even when nothing is to be sent, for both
// initialisation and caption encoding.
TEST(CapDevGolden, CardTypesReportNoCard) {
  CaptionDeviceBlock b;
  for (int t : {13, 14, 30}) {
    MakeBlock(b, t);
    EXPECT_FALSE(CapDevSendInit(&b, false, true));
    EXPECT_EQ(b.Status, kCapDevStatusNoCard);
    // A fresh block makes sure that the status read below comes from the encoder and is not left
    // over from the initialisation.
    MakeBlock(b, t);
    CaptionLayoutInfo info = PopOn(15);
    EXPECT_FALSE(CapDevEncodeCaption(&b, &info, false, u"A", 1, nullptr));
    EXPECT_EQ(b.Status, kCapDevStatusNoCard);
  }
}

// Every checked entry point refuses a block with a bad stamp (status 1) or a type out of range (status 2).
TEST(CapDevValidity, CheckedEntryPointsRefuseBadBlocks) {
  using Op = bool (*)(CaptionDeviceBlock*);
  // Captureless lambdas convert to plain function pointers, which lets entry points with different
  // parameter lists share one table and one loop. A new checked entry point that returns bool
  // needs just one more row here.
  static const struct { const char* Name; Op Run; } kOps[] = {
      {"BuildPreamble", [](CaptionDeviceBlock* b) { return CapDevBuildPreamble(b); }},
      {"SendInit", [](CaptionDeviceBlock* b) { return CapDevSendInit(b, false, true); }},
      {"Reset", [](CaptionDeviceBlock* b) { return CapDevReset(b, false); }},
      {"SetChannel", [](CaptionDeviceBlock* b) { return CapDevSetChannel(b, 4, false); }},
      {"ChannelSelect", [](CaptionDeviceBlock* b) { return CapDevBuildChannelSelect(b, 4, false); }},
      {"PassthroughOn", [](CaptionDeviceBlock* b) { return CapDevPassthroughOn(b, false); }},
      {"PassthroughOff", [](CaptionDeviceBlock* b) { return CapDevPassthroughOff(b, false); }},
      {"StartRetrieval", [](CaptionDeviceBlock* b) { return CapDevStartRetrieval(b, 1); }},
      {"SetXds", [](CaptionDeviceBlock* b) { return CapDevSetXds(b, 0x0103, nullptr, 0, 0, 0, 0, false); }},
      {"ClearXds", [](CaptionDeviceBlock* b) { return CapDevClearXds(b, 0x0103, false); }},
      {"EraseDisplay", [](CaptionDeviceBlock* b) { return CapDevEraseDisplay(b, false); }},
      {"EndOfCaption", [](CaptionDeviceBlock* b) { return CapDevEndOfCaption(b, 0, false); }},
      {"EncodeCaption",
       [](CaptionDeviceBlock* b) {
         CaptionLayoutInfo info = PopOn(15);
         return CapDevEncodeCaption(b, &info, false, u"A", 1, nullptr);
       }},
      {"SetRowPosition",
       [](CaptionDeviceBlock* b) {
         CaptionLayoutInfo info = PopOn(15);
         return CapDevSetRowPosition(b, &info, 0, true, nullptr);
       }},
      {"LiveText", [](CaptionDeviceBlock* b) { return CapDevEncodeLiveText(b, "a", nullptr, nullptr); }},
      {"WebTv", [](CaptionDeviceBlock* b) { return CapDevBeginWebTvText(b, u"a", false); }},
      {"Wink", [](CaptionDeviceBlock* b) { return CapDevSendWinkText(b, nullptr, 0, false); }},
      {"SendBuffer", [](CaptionDeviceBlock* b) { return CapDevSendBuffer(b); }},
  };
  // Each operation meets three bad inputs: a zero stamp, a type out of range and a null block.
  // OutLen must stay 0, so the check has to come before any byte is queued.
  for (const auto& op : kOps) {
    SCOPED_TRACE(op.Name);
    CaptionDeviceBlock b;
    CapDevInit(&b);
    // The stamp is wiped after CapDevInit, which would otherwise put a valid one back.
    b.Stamp = 0;
    EXPECT_FALSE(op.Run(&b));
    EXPECT_EQ(b.Status, 1);
    EXPECT_EQ(b.OutLen, 0);
    // Initialising again restores the stamp, so the type is the sole thing wrong with the block
    // and status 2 cannot be confused with status 1.
    CapDevInit(&b);
    // 50 is the first number past the types 0 to 49 covered by kGolden, so this tests the upper
    // bound exactly.
    CapDevSetType(&b, 50);
    EXPECT_FALSE(op.Run(&b));
    EXPECT_EQ(b.Status, 2);
    EXPECT_EQ(b.OutLen, 0);
    // Only the return value can be checked here, as there is no block to hold a status.
    EXPECT_FALSE(op.Run(nullptr));
  }
  CaptionDeviceBlock b;
  CapDevInit(&b);
  CapDevSetType(&b, 50);
  // Checked apart from the table because it returns a number, not a bool; a refused block gives 0
  // frames.
  EXPECT_EQ(CapDevGetSendFrames(&b, 0), 0);
  EXPECT_EQ(b.Status, 2);
}

// ---- Family edge cases -------------------------------------------------------------------------------------

TEST(CapDevFamilies, EegEn470ModeCommand) {
  CaptionDeviceBlock b;
  MakeBlock(b, 23);
  // The literals are split after \x01 because a hex escape takes in every hex digit that follows:
  // "\x017" would be one escape, not the byte 01 and the character 7. Where U follows, no split is
  // needed, since U is not a hex digit.
  EXPECT_EQ(TextHex(b.ModeCmd), TextHex("\x03\x01U NTSC\r\x01" "7 CC2 T1 T2 F2\r\x01" "6 CC1\r\x01" "3 2 F1\r"));
  // ModeCopy holds just the closing caption-mode command with its leading 03, without the video
  // standard and pass-through commands that stand before it in ModeCmd.
  EXPECT_EQ(TextHex(b.ModeCopy), TextHex("\x03\x01" "3 2 F1\r"));
  EXPECT_EQ(b.ModeLen, static_cast<int>(std::strlen(b.ModeCmd)));
  b.VideoStandard = 1;
  // A changed setting reaches ModeCmd when the preamble is rebuilt. The ten bytes compared below
  // cover the standard's name and the start of the next command, which shows that the shorter PAL
  // shifts the rest forward.
  CapDevBuildPreamble(&b);
  EXPECT_EQ(TextHex(b.ModeCmd, 10), TextHex("\x03\x01U PAL\r\x01" "7"));
}

TEST(CapDevFamilies, NorpakDropsTheCaptionChannelFromPassThrough) {
  CaptionDeviceBlock b;
  MakeBlock(b, 11);
  // 0x1FE is 0x1FF with the lowest bit cleared. The mode command agrees with it: C1 is missing
  // from the list after 7 and gets a command of its own starting with 6.
  EXPECT_EQ(b.PassthroughMask, 0x1FE);
  EXPECT_EQ(TextHex(b.ModeCmd), TextHex("\x03\x01" "7 C2T1T2C3C4T3T4\r\x01" "6 C1\r\x01" "3 2 F1\r"));
}

TEST(CapDevFamilies, LinkModeWithAndWithoutDoubledCodes) {
  CaptionDeviceBlock b;
  MakeBlock(b, 5);
  EXPECT_EQ(TextHex(b.ModeCmd), TextHex("\x01" "3\x01Q"));
  // With doubled codes on, the rebuilt command loses its second pair, 01 51, and only 01 33 is
  // left.
  b.DoubleCodes = 1;
  CapDevBuildPreamble(&b);
  EXPECT_EQ(TextHex(b.ModeCmd), TextHex("\x01" "3"));
}

TEST(CapDevFamilies, EvertzSpecialEncoderNamesChannels) {
  CaptionDeviceBlock b;
  MakeBlock(b, 37, kCapChanCC3);
  // Doubling changes the digit before the channel name: the golden row of this type has "3 2 C3"
  // for CC3, and with doubled codes it becomes "3 3 C3".
  b.DoubleCodes = 1;
  CapDevBuildPreamble(&b);
  EXPECT_EQ(TextHex(b.ModeCopy), TextHex("\x03\x01" "3 3 C3\r"));
}

TEST(CapDevFamilies, GenericFieldTwoModeCommand) {
  CaptionDeviceBlock b;
  // The block has to be on CC3, because Field2Str goes into the command for field 2; on CC1 this
  // type sends plain "3 2".
  MakeBlock(b, 0, kCapChanCC3);
  EXPECT_EQ(TextHex(b.ModeCmd), TextHex("\x03\x01" "3 2 F2\r"));
  // The string is appended directly after "3 2", so it must bring its own leading space. An empty
  // string is valid and leaves the command without a field name.
  std::strcpy(b.Field2Str, " X");
  CapDevBuildPreamble(&b);
  EXPECT_EQ(TextHex(b.ModeCmd), TextHex("\x03\x01" "3 2 X\r"));
  b.Field2Str[0] = '\0';
  CapDevBuildPreamble(&b);
  EXPECT_EQ(TextHex(b.ModeCmd), TextHex("\x03\x01" "3 2\r"));
}

TEST(CapDevFamilies, MicrovideoModePadsToEvenLength) {
  CaptionDeviceBlock b;
  MakeBlock(b, 6);
  // The bytes 01 45 46 32 0D come to five, an odd number, so the length is raised to 6. The
  // default command in the golden row of this type has eight bytes and needs no pad.
  std::strcpy(b.ChannelInit, "EF2");
  CapDevBuildMicrovideoMode(&b);
  EXPECT_EQ(TextHex(b.ModeCmd), TextHex("\x01" "EF2\r"));
  EXPECT_EQ(b.ModeLen, 6);   // the terminating 0 byte goes out as a pad
  // Building the command fills ModeCmd and ModeLen but queues nothing for sending.
  EXPECT_EQ(b.OutLen, 0);
}

// LastChannelSent decides whether a select command is needed: a move within the same field only
// changes the data channel, while a move to the other field, or away from XDS, has to tell the
// device.
TEST(CapDevFamilies, SetChannelBuildsOnlyForAnotherField) {
  CaptionDeviceBlock b;
  MakeBlock(b, 8);
  b.LastChannelSent = kCapChanCC1;
  EXPECT_TRUE(CapDevSetChannel(&b, kCapChanCC2, false));
  EXPECT_EQ(b.OutLen, 0);
  EXPECT_EQ(b.Channel, kCapChanCC2);   // the caption bytes follow the new data channel
  // In CEA-608 the first byte of a control code carries the data channel and the field: 0x1C is
  // the second channel of field 1, and 0x15 below is the first channel of field 2.
  EXPECT_EQ(b.CtrlMisc, 0x1C);
  EXPECT_TRUE(CapDevSetChannel(&b, kCapChanCC3, false));
  EXPECT_EQ(OutHex(b), TextHex("\x03\x01" "3 2 F2\r"));
  EXPECT_EQ(b.LastChannelSent, kCapChanCC3);
  EXPECT_EQ(b.CtrlMisc, 0x15);
  CapDevClearOutput(&b);
  // With XDS as the last channel sent, the select command goes out even though CC4 is in field 2,
  // where XDS is carried too.
  b.LastChannelSent = kCapChanXds;
  EXPECT_TRUE(CapDevSetChannel(&b, kCapChanCC4, false));
  EXPECT_GT(b.OutLen, 0);
  CapDevClearOutput(&b);
  // An unknown channel value is refused, and the refusal must not leave part of a command in the
  // output.
  EXPECT_FALSE(CapDevSetChannel(&b, 0x200, false));
  EXPECT_EQ(b.OutLen, 0);
}

// Selecting XDS is not like selecting a caption channel: type 23 gets a bare 03 and its caption
// channel stays CC1, while type 43 succeeds without sending anything.
TEST(CapDevFamilies, ChannelSelectForXds) {
  CaptionDeviceBlock b;
  MakeBlock(b, 23);
  ASSERT_TRUE(CapDevBuildChannelSelect(&b, kCapChanXds, false));
  EXPECT_EQ(OutHex(b), "03");
  EXPECT_EQ(b.Channel, kCapChanCC1);
  MakeBlock(b, 43);
  ASSERT_TRUE(CapDevBuildChannelSelect(&b, kCapChanXds, false));
  EXPECT_EQ(b.OutLen, 0);
}

TEST(CapDevFamilies, PassThroughOnAndOff) {
  struct Case {
    int Type;
    const char* On;
    const char* Off;
  };
  // Apart from type 3, each On string starts with 14 2C 14 2E, the CEA-608 codes that erase the
  // displayed and the non-displayed caption memory, so no old caption stays up. For types 0, 3 and
  // 5 the Off string is simply the mode command from kGolden; types 7 and 8 first send a command
  // starting with 01 36 and then return to caption mode.
  const Case cases[] = {
      {0, "14 2C 14 2E 03 06 06 01 37 0D", "03 01 33 20 32 0D"},
      {7, "14 2C 14 2E 03", "01 36 20 43 43 31 0D 03 01 33 20 32 0D"},
      {23, "14 2C 14 2E 03 01 37 20 43 43 31 0D", "01 36 20 43 43 31 0D 03 01 33 20 32 20 46 31 0D"},
      {11, "14 2C 14 2E 03 01 37 20 43 31 0D", "03 01 33 20 32 20 46 31 0D"},
      {5, "14 2C 14 2E 01 30 0D", "01 33 01 51"},
      {8, "14 2C 14 2E 03 01 37 20 46 31 0D", "01 36 20 46 31 0D 03 01 33 20 32 20 46 31 0D"},
      {2, "14 2C 14 2E 01 37 20 46 31 0D", "01 36 20 46 31 0D"},
      {9, "14 2C 14 2E 03 01 37 20 46 31 0D", "03 01 36 20 46 31 0D 03 01 33 20 32 20 46 31 0D"},
      {12, "14 2C 14 2E 03 01 37 20 4F 30 20 43 31 20 0D",
       "03 01 36 20 4F 30 20 43 31 20 0D 03 01 33 20 32 20 4F 30 0D"},
      {3, "17 17 01 90 0D 07 07 81 81 19 0D 17 17 01 10 0D 05 05 30 0D 17 17 01 02 0D",
       "18 18 0D 05 05 30 0D 17 17 01 90 0D 07 07 81 81 19 0D 17 17 01 10 0D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    CaptionDeviceBlock b;
    MakeBlock(b, c.Type);
    ASSERT_TRUE(CapDevPassthroughOn(&b, false));
    EXPECT_EQ(OutHex(b), c.On);
    EXPECT_EQ(b.PassthroughOn, 1);
    // Off has to run on the same block that On has switched, so the block is kept and just its
    // output is emptied to compare the Off bytes alone.
    CapDevClearOutput(&b);
    ASSERT_TRUE(CapDevPassthroughOff(&b, false));
    EXPECT_EQ(OutHex(b), c.Off);
    EXPECT_EQ(b.PassthroughOn, 0);
  }
  // Types without a pass-through command stay out of it.
  CaptionDeviceBlock b;
  MakeBlock(b, 4);
  EXPECT_TRUE(CapDevPassthroughOn(&b, false));
  EXPECT_EQ(b.PassthroughOn, 0);
  EXPECT_EQ(b.OutLen, 0);
  // A caption style of any mode but pass-through leaves pass-through first.
  MakeBlock(b, 0);
  CapDevPassthroughOn(&b, false);
  CapDevClearOutput(&b);
  CapDevSetCaptionStyle(&b, kCapModePopOn, 1);
  // The first six bytes are the Off command of type 0; 14 20 (resume caption loading) and 14 2E
  // follow. The order matters, because the caption codes are meant for a device already back in
  // caption mode.
  EXPECT_EQ(OutHex(b), "03 01 33 20 32 0D 14 20 14 2E");
  EXPECT_EQ(b.PassthroughOn, 0);
}

TEST(CapDevFamilies, ResetOptions) {
  CaptionDeviceBlock b;
  MakeBlock(b, 0);
  b.SupressEncoderReset = 1;
  // Suppression removes the whole reset of type 0, and an empty reset counts as failure here. Type
  // 24 has the same reset bytes in kGolden but ignores the option.
  EXPECT_FALSE(CapDevReset(&b, false));   // nothing left to send
  MakeBlock(b, 24);
  b.SupressEncoderReset = 1;
  EXPECT_TRUE(CapDevReset(&b, false));
  EXPECT_EQ(OutHex(b), "06 06");
  MakeBlock(b, 8);
  // Retrieve mode replaces the usual reset of the type: type 8 sends 07 0D and type 21 sends 01 40
  // 0D, the same bytes that open their retrieval commands.
  b.RetrieveMode = 1;
  EXPECT_TRUE(CapDevReset(&b, false));
  EXPECT_EQ(OutHex(b), "07 0D");
  MakeBlock(b, 21);
  b.RetrieveMode = 1;
  EXPECT_TRUE(CapDevReset(&b, false));
  EXPECT_EQ(OutHex(b), "01 40 0D");
  MakeBlock(b, 4);
  // Type 4 normally resets with a single 03 04; doubled codes repeat the pair.
  b.DoubleCodes = 1;
  EXPECT_TRUE(CapDevReset(&b, false));
  EXPECT_EQ(OutHex(b), "03 04 03 04");
}

TEST(CapDevFamilies, InitialisationOptions) {
  CaptionDeviceBlock b;
  MakeBlock(b, 0);
  // Unlike a bare reset, initialisation still succeeds with the reset suppressed, because the mode
  // command and the erase codes remain.
  b.SupressEncoderReset = 1;
  ASSERT_TRUE(CapDevSendInit(&b, false, true));
  EXPECT_EQ(OutHex(b), "03 01 33 20 32 0D 14 2C 14 2E");
  MakeBlock(b, 0);
  // With line initialisation on and no reset asked for, the mode command is sent twice in a row.
  b.EnaLineInit = 1;
  ASSERT_TRUE(CapDevSendInit(&b, false, false));
  EXPECT_EQ(OutHex(b), "03 01 33 20 32 0D 03 01 33 20 32 0D 14 2C 14 2E");
  MakeBlock(b, 8);
  // In retrieve mode the initialisation succeeds and queues nothing, so no caption-mode command
  // reaches the device.
  b.RetrieveMode = 1;
  ASSERT_TRUE(CapDevSendInit(&b, false, true));
  EXPECT_EQ(b.OutLen, 0);
  // The Virtual Encoder has no transport: sending succeeds without a link.
  MakeBlock(b, 33);
  EXPECT_TRUE(CapDevSendInit(&b, true, true));
  // A device with a transport cannot be reached without one.
  MakeBlock(b, 0);
  EXPECT_FALSE(CapDevSendInit(&b, true, true));
  EXPECT_EQ(b.Status, kCapDevStatusWriteFailed);
  EXPECT_EQ(b.OutLen, 0);
  // Sent through a link; the EEG encoders then wait for "*".
  FakeLink link;
  MakeBlock(b, 0);
  b.Link = &link;
  ASSERT_TRUE(CapDevSendInit(&b, true, true));
  EXPECT_EQ(link.WrittenHex(), "06 06 03 01 33 20 32 0D 14 2C 14 2E");
  FakeLink eeg;
  MakeBlock(b, 7);
  b.Link = &eeg;
  // The write itself goes through; the call fails because the link has no "*" to give back.
  EXPECT_FALSE(CapDevSendInit(&b, true, true));   // no acknowledgement
  eeg.Replies = {'*'};
  EXPECT_TRUE(CapDevSendInit(&b, true, true));
  b.NoAckWait = 1;
  EXPECT_TRUE(CapDevSendInit(&b, true, true));
  // The flag is cleared so that the success below is owed to the modem transport alone.
  b.NoAckWait = 0;
  b.Profile.Transport = 1;   // modem line: no acknowledgement is awaited
  EXPECT_TRUE(CapDevSendInit(&b, true, true));
  // A failed write clears the output.
  FakeLink broken;
  broken.FailWrites = true;
  MakeBlock(b, 8);
  b.Link = &broken;
  EXPECT_FALSE(CapDevEraseDisplay(&b, true));
  EXPECT_EQ(b.Status, kCapDevStatusWriteFailed);
  EXPECT_EQ(b.OutLen, 0);
}

TEST(CapDevFamilies, Retrieval) {
  struct Case {
    int Type;
    unsigned Mask;
    const char* Bytes;
  };
  // Type 8 opens with 07 0D and adds one command per field. Type 20 sends a single command whose
  // letter depends on the mix: 4F for captions, 45 for XDS, 4D for both. On type 43 three channels
  // give two commands after the opening 01 40 0D, so the commands do not match the mask bits one
  // to one.
  const Case cases[] = {
      {8, kCapChanCC1, "07 0D 01 35 20 46 31 0D"},
      {8, kCapChanCC1 | kCapChanCC3, "07 0D 01 35 20 46 31 0D 01 35 20 46 32 0D"},
      {20, kCapChanCC1 | kCapChanXds, "01 4D 0D"},
      {20, kCapChanXds, "01 45 0D"},
      {20, kCapChanCC1, "01 4F 0D"},
      {21, kCapChanCC2, "01 40 0D 01 42 0D"},
      {43, kCapChanCC1 | kCapChanCC2 | kCapChanT4, "01 40 0D 01 4A 0D 01 48 0D"},
      {3, kCapChanCC2, "18 18 30 0D 17 17 01 42 0D"},
      {3, kCapChanCC1 | kCapChanCC3, "18 18 32 0D 17 17 81 02 0D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    CaptionDeviceBlock b;
    MakeBlock(b, c.Type);
    FakeLink link;
    // Retrieval has no build-only flag and sends at once, so the bytes are read from the link and
    // not from the output buffer.
    b.Link = &link;
    ASSERT_TRUE(CapDevStartRetrieval(&b, c.Mask));
    EXPECT_EQ(link.WrittenHex(), c.Bytes);
    EXPECT_EQ(link.Drains, 2);   // before the send and after it
  }
  CaptionDeviceBlock b;
  FakeLink link;
  MakeBlock(b, 8);
  b.Link = &link;
  // Adds " O" (20 4F) to the field command: "5 F2" becomes "5 F2 O".
  b.RetrieveFromOutputVideo = 1;
  ASSERT_TRUE(CapDevStartRetrieval(&b, kCapChanCC3));
  EXPECT_EQ(link.WrittenHex(), "07 0D 01 35 20 46 32 20 4F 0D");
  // Types that cannot retrieve, and a device without a link.
  MakeBlock(b, 0);
  b.Link = &link;
  EXPECT_FALSE(CapDevStartRetrieval(&b, kCapChanCC1));
  // Status 0 tells a type that cannot retrieve from a failed write, which sets
  // kCapDevStatusWriteFailed below; the return value is false in both cases.
  EXPECT_EQ(b.Status, 0);
  MakeBlock(b, 8);
  EXPECT_FALSE(CapDevStartRetrieval(&b, kCapChanCC1));
  EXPECT_EQ(b.Status, kCapDevStatusWriteFailed);
}

TEST(CapDevXds, InsertAndStopCommands) {
  struct Case {
    int Type;
    // The high byte is the XDS class and the low byte the packet type. Most types here write it as
    // four hex digits of text, so 0x0103 goes out as 30 31 30 33.
    uint16_t Code;
    std::string Data;
    // The same numbers are written differently by each family. In mode 0 type 23 turns 3725
    // seconds into 01.02.05, type 11 turns 75 into 001:15, and type 8 writes 20 as it is and 0 as
    // 9999. In mode 1 type 23 writes 10 in decimal, while type 11 writes 26 as hex 1A. Mode 2 on
    // type 23 gives -1.
    int TimingMode, Duration, Extra;
    const char* Insert;
    const char* Stop;
  };
  // For the first row 01 + 03 + 41 + 42 + 79 is 0x100, whose low seven bits are zero; its stop
  // command has 01 + 03 + 7C = 0x80. The 0F after the checksum is not part of the sum.
  const Case cases[] = {
      // Ultech DisplayaCap: the checksum makes the 7-bit sum zero.
      {2, 0x0103, "AB", 0, 0, 0, "01 33 20 35 20 46 32 0D 01 03 41 42 79 0F 0C 0D",
       "01 33 20 35 20 46 32 0D 01 03 7C 0F 0C 0D"},
      {12, 0x0103, "AB", 0, 0, 0, "01 2A 01 03 41 42 0D", "01 2A 01 03 0D"},
      // Link: class and type reduced to their low four bits.
      {5, 0x0110, "AB", 0, 0, 0, "01 56 31 01 00 41 42 0F 0D", "01 56 30 01 00"},
      {23, 0x0103, "AB", 1, 10, 0, "01 50 30 31 30 33 20 31 30 20 7B 41 42 7D 0D", "01 50 30 31 30 33 0D"},
      {23, 0x0105, "\x41\x42", 0, 3725, 5,
       "01 50 30 31 30 35 20 30 31 2E 30 32 2E 30 35 20 34 31 34 32 20 35 0D", "01 50 30 31 30 35 0D"},
      {23, 0x0105, "", 2, 0, 0, "01 50 30 31 30 35 20 2D 31 20 0D", "01 50 30 31 30 35 0D"},
      {11, 0x0103, "AB", 1, 26, 3, "01 50 30 31 30 33 20 31 41 20 7B 41 42 7D 20 33 20 0D",
       "01 50 30 31 30 33 0D"},
      {11, 0x0101, "\x12", 0, 75, 0, "01 50 30 31 30 31 20 30 30 31 3A 31 35 20 31 32 20 0D",
       "01 50 30 31 30 31 0D"},
      {8, 0x0103, "AB", 0, 20, 0, "01 50 30 31 30 33 20 32 30 20 0D", "01 50 30 31 30 33 0D"},
      {8, 0x0103, "", 0, 0, 0, "01 50 30 31 30 33 20 39 39 39 39 20", "01 50 30 31 30 33 0D"},
      // Types without XDS keep the bookkeeping only.
      {0, 0x0103, "AB", 0, 0, 0, "", ""},
      {7, 0x0103, "AB", 0, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Type << " " << c.Code);
    CaptionDeviceBlock b;
    MakeBlock(b, c.Type);
    // Empty data is passed as a null pointer with size 0, which the call has to accept.
    const uint8_t* data = c.Data.empty() ? nullptr : reinterpret_cast<const uint8_t*>(c.Data.data());
    ASSERT_TRUE(CapDevSetXds(&b, c.Code, data, static_cast<int>(c.Data.size()), c.TimingMode, c.Duration,
                             c.Extra, false));
    EXPECT_EQ(OutHex(b), c.Insert);
    // Holds for types that send no XDS bytes too, so a later channel change sees XDS as the last
    // channel sent.
    EXPECT_EQ(b.LastChannelSent, kCapChanXds);
    EXPECT_EQ(b.XdsActive, CapDevXdsBit(c.Code));
    CapDevClearOutput(&b);
    ASSERT_TRUE(CapDevClearXds(&b, c.Code, false));
    EXPECT_EQ(OutHex(b), c.Stop);
    // The packet's bit is cleared even where the stop command is empty.
    EXPECT_EQ(b.XdsActive, 0u);
  }
}

TEST(CapDevXds, PacketBitsAndWink) {
  EXPECT_EQ(CapDevXdsBit(0x0501), 0x1u);
  EXPECT_EQ(CapDevXdsBit(0x0110), 0x80u);
  EXPECT_EQ(CapDevXdsBit(0x0117), 0x4000u);
  EXPECT_EQ(CapDevXdsBit(0x010C), 0x20000u);
  EXPECT_EQ(CapDevXdsBit(0x0D50), 0x40000u);
  // A code without a bit of its own gives 0, so it leaves no mark in XdsActive.
  EXPECT_EQ(CapDevXdsBit(0x0999), 0u);
  CaptionDeviceBlock b;
  MakeBlock(b, 8);
  const uint8_t trig[] = {0x41};
  ASSERT_TRUE(CapDevSendWinkXds(&b, trig, 1, false));
  // Reads as "P0D50 1 ": packet 0x0D50 with a duration of 1. The trigger byte 0x41 is absent, just
  // as the other inserts of type 8 leave out their data.
  EXPECT_EQ(OutHex(b), "01 50 30 44 35 30 20 31 20 0D");
  EXPECT_EQ(b.XdsActive, 0x40000u);
  // Clearing Wink XDS on an Evertz device does nothing and succeeds.
  CapDevClearOutput(&b);
  EXPECT_TRUE(CapDevClearWinkXds(&b, false));
  EXPECT_EQ(b.OutLen, 0);
  // The bit stays set although the call reports success, so the return value does not show that
  // the packet was stopped. Type 9 below does send a stop command and clears the bit.
  EXPECT_EQ(b.XdsActive, 0x40000u);
  MakeBlock(b, 9);
  CapDevSendWinkXds(&b, trig, 1, false);
  CapDevClearOutput(&b);
  EXPECT_TRUE(CapDevClearWinkXds(&b, false));
  EXPECT_EQ(b.XdsActive, 0u);
  EXPECT_GT(b.OutLen, 0);
}

}  // namespace
