// Caption-device context: defaults, type selection, port defaults, validity checks, names and predicates.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/capdev/CaptionDeviceLib.h"

namespace {

// Pins the values the library puts into a block and its answers for the type numbers 0 to 49, with
// 50 as the first number out of range. The tests call CapDevInit before CapDevSetType or
// CapDevLogError and then read the block's fields directly. The predicates need no block and are
// compared with a table instead.
TEST(CapDevInit, SetsTheDocumentedDefaults) {
  CaptionDeviceBlock b;
  // The fill makes a field that CapDevInit misses show up as garbage; otherwise the zeros expected
  // below could be there by chance.
  std::memset(&b, 0xA5, sizeof b);
  CapDevInit(&b);
  EXPECT_EQ(b.Stamp, 5868);
  EXPECT_EQ(b.Status, 0);
  EXPECT_EQ(b.BlankFrames, 2);
  EXPECT_EQ(b.CharsPerLine, 32);
  EXPECT_EQ(b.FramesPerSec, 30);
  EXPECT_EQ(b.DefForgndIndex, 7);
  EXPECT_EQ(b.EnaBlankFrames, 1);
  EXPECT_EQ(b.Channel, 1);
  EXPECT_EQ(b.RollUpLines, 3);
  EXPECT_EQ(b.Compatibility, 3);
  EXPECT_STREQ(b.ChannelInit, "EF1L21");
  EXPECT_STREQ(b.Field2Str, "F2");
  EXPECT_EQ(b.PassthroughMask, 0x1FF);
  EXPECT_EQ(b.MonitorMsg, 0xFFFFFFFFu);
  EXPECT_EQ(b.IndentCode, 0x70);
  EXPECT_EQ(b.Profile.Type, 0);
  EXPECT_STREQ(b.Profile.Name, "EEG DE 241CG");
  EXPECT_EQ(b.Profile.Baud, 1200);
  EXPECT_EQ(b.Profile.Handle, 0);
  EXPECT_EQ(b.Profile.IsOpen, 0);
  EXPECT_EQ(b.Profile.Socket, 0);
  EXPECT_EQ(b.NormalFont, 2);
  EXPECT_EQ(b.HorizShift, 115);
  EXPECT_STREQ(b.CardFonts[7].Name, "Not Loaded");
  EXPECT_EQ(b.CardCurrentFont, -1);
  EXPECT_EQ(b.OutLen, 0);
  EXPECT_EQ(b.SubtitleCard, nullptr);
}

TEST(CapDevCheckBlock, RefusesBadStampNullAndTypeOutOfRange) {
  CaptionDeviceBlock b;
  CapDevInit(&b);
  EXPECT_EQ(CapDevCheckBlock(&b), 0);
  EXPECT_EQ(CapDevCheckBlock(nullptr), 1);
  // A zeroed block has type 0, which is in range, so the result 1 comes from the stamp alone.
  CaptionDeviceBlock zero;
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(CapDevCheckBlock(&zero), 1);
  // CapDevSetType stores an unknown number without refusing it; CapDevCheckBlock reports it
  // afterwards, with 2 because the stamp is still good.
  CapDevSetType(&b, 50);
  EXPECT_EQ(b.Profile.Type, 50);
  EXPECT_STREQ(b.Profile.Name, "???");
  EXPECT_EQ(b.Profile.Baud, 1200);   // the defaults of type 0
  EXPECT_EQ(CapDevCheckBlock(&b), 2);
  EXPECT_STREQ(CapDevGetName(50), "???");
  EXPECT_STREQ(CapDevGetShortName(50), "???");
}

TEST(CapDevSetType, CardTypeAfterSerialCardKeepsFraming) {
  CaptionDeviceBlock b;
  CapDevInit(&b);
  CapDevSetType(&b, 13);
  CapDevSetType(&b, 14);
  // CapDevInit leaves 1200 baud, so 19200 shows that the type selections changed the rate and that
  // choosing 14 last did not put the default back.
  EXPECT_EQ(b.Profile.Baud, 19200);
  EXPECT_EQ(b.Profile.DataBits, 8);
  EXPECT_EQ(b.Profile.Parity, 0);
  EXPECT_EQ(b.Profile.ByteDelay, 0);
  EXPECT_EQ(b.Profile.IoAddress, 0x1A8);
}

TEST(CapDevSetType, ByteWiseTransportAndWidthPerType) {
  CaptionDeviceBlock b;
  CapDevInit(&b);
  for (unsigned t = 0; t < 50; ++t) {
    CapDevInit(&b);
    // Any width other than 32 would do: it proves that CapDevSetType itself writes 32 for each
    // type.
    b.CharsPerLine = 50;
    b.Profile.ByteDelay = 0;   // the types without port defaults keep what the block holds
    CapDevSetType(&b, t);
    const bool byteWise = t == 0 || t == 1 || t == 4 || t == 6 || t == 8 || t == 19 || t == 34 || t == 35 || t == 37;
    EXPECT_EQ(b.Profile.ByteWise != 0, byteWise) << t;
    EXPECT_EQ(b.Profile.Transport, (t == 48 || t == 49) ? 2 : 0) << t;
    EXPECT_EQ(b.CharsPerLine, 32) << t;
    EXPECT_EQ(b.Compatibility, 3) << t;
    EXPECT_STREQ(b.Profile.Name, CapDevGetName(t)) << t;
  }
}

TEST(CapDevPredicates, MatchTheTypeTable) {
  // Columns of the type table: caption, subtitle, file, encoder, port, XDS.
  const char* table[50] = {
      "C...P.", "C...P.", "C..EPX", "C..EP.", "C...P.", "C..EPX", "C..EP.", "C..EP.", "C..EPX", "C..EPX",
      "C..EPX", "C..EPX", "C..EPX", ".S..P.", ".S....", ".SF...", ".SF...", ".SF...", ".S..P.", ".SF...",
      "....P.", "C..EPX", "C..EP.", "C..EPX", "C...P.", "C..EPX", "C..EP.", ".SF...", ".SF...", ".SF...",
      ".S....", ".S..P.", "C..EP.", "C..EP.", "....P.", "C..EPX", "C..EP.", "C..EPX", "C..EP.", ".SF...",
      ".SF...", ".SF...", "C..EP.", "C..EPX", "C..EP.", "C..EP.", ".SF...", "C..EP.", "C..EP.", "C..EP."};
  for (int t = 0; t < 50; ++t) {
    // A letter means yes and a dot no, by position: type 20 is "....P.", a port user that is
    // neither a caption nor a subtitle device.
    const char* f = table[t];
    EXPECT_EQ(CapDevIsCaptionDevice(t), f[0] == 'C') << t;
    EXPECT_EQ(CapDevIsSubtitleDevice(t), f[1] == 'S') << t;
    EXPECT_EQ(CapDevIsFileFormat(t), f[2] == 'F') << t;
    EXPECT_EQ(CapDevIsEncoder(t), f[3] == 'E') << t;
    EXPECT_EQ(CapDevUsesComPort(t), f[4] == 'P') << t;
    EXPECT_EQ(CapDevSupportsXds(t), f[5] == 'X') << t;
  }
  EXPECT_FALSE(CapDevIsCaptionDevice(50));
}

TEST(CapDevErrorLog, KeepsTheFirstTenErrors) {
  CaptionDeviceBlock b;
  CapDevInit(&b);
  // The eleventh error (kind 2, value 110) finds the log full and is dropped. The last slot keeps
  // the tenth, i = 9: kind 1 + 9 % 3 = 1, value 109.
  for (uint32_t i = 0; i < 11; ++i) CapDevLogError(&b, 1 + static_cast<int>(i % 3), 100 + i);
  EXPECT_EQ(b.ErrorCount, 10);
  EXPECT_EQ(b.ErrorKind[9], 1);
  EXPECT_EQ(b.ErrorValue[9], 109u);
}

}  // namespace
