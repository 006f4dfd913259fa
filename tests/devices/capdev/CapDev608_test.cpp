// CEA-608 row and character encoding of captions: preambles, tab offsets, mid-row codes, special and
// extended characters, display modes, erase and end of caption, live captioning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/devices/capdev/CapDevTestUtil.h"

using namespace capdevtest;

namespace {

constexpr uint16_t W = 7;                         // white
constexpr uint16_t RedItalic = 5 | kCapAttrItalics;
constexpr uint16_t WhiteUl = 7 | kCapAttrUnderline;
constexpr uint16_t WhiteFlash = 7 | kCapAttrFlash;
constexpr uint16_t Green = 3;

struct EncodeCase {
  const char* Name;
  int Type;
  unsigned Channel;
  int Compatibility;
  int Mode;
  int Row;
  int Indent;
  std::u16string Text;
  std::vector<uint16_t> Attribs;   // empty = no attributes
  bool DoubleCodes;
  const char* Expected;            // hex, before parity
};

std::string H(const char* s) { return s; }

const EncodeCase kCases[] = {
    {"HelloCC1", 0, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"HELLO", {}, false,
     "14 20 14 2E 14 70 48 45 4C 4C 4F"},
    {"HelloCC2", 0, kCapChanCC2, 3, kCapModePopOn, 15, 0, u"HELLO", {}, false,
     "1C 20 1C 2E 1C 70 48 45 4C 4C 4F"},
    {"HelloCC3", 0, kCapChanCC3, 3, kCapModePopOn, 15, 0, u"HELLO", {}, false,
     "15 20 15 2E 14 70 48 45 4C 4C 4F"},
    {"HelloCC4", 0, kCapChanCC4, 3, kCapModePopOn, 15, 0, u"HELLO", {}, false,
     "1D 20 1D 2E 1C 70 48 45 4C 4C 4F"},
    // Column 6: preamble indent 4 and Tab Offset 2; TeleCap decoders get two transparent spaces instead.
    {"IndentTab", 0, kCapChanCC1, 3, kCapModePopOn, 15, 6, u"HELLO", {}, false,
     "14 20 14 2E 14 72 17 22 48 45 4C 4C 4F"},
    {"IndentTransparentSpaces", 0, kCapChanCC1, 1, kCapModePopOn, 15, 6, u"HELLO", {}, false,
     "14 20 14 2E 14 72 11 39 11 39 48 45 4C 4C 4F"},
    {"IndentTabCC2", 0, kCapChanCC2, 3, kCapModePopOn, 15, 9, u"HI", {}, false,
     "1C 20 1C 2E 1C 74 1F 21 48 49"},
    // Row 1 and row 11 preambles (row bit for even rows up to 11, odd rows from 12).
    {"Row1", 0, kCapChanCC1, 3, kCapModePopOn, 1, 0, u"A", {}, false, "14 20 14 2E 11 50 41"},
    {"Row11", 0, kCapChanCC1, 3, kCapModePopOn, 11, 0, u"A", {}, false, "14 20 14 2E 10 50 41"},
    {"Row12", 0, kCapChanCC1, 3, kCapModePopOn, 12, 0, u"A", {}, false, "14 20 14 2E 13 50 41"},
    // An italic red word in a white row: red replaces the space before it, italics follow; white returns and
    // the space after the word is dropped.
    {"ItalicRedWord", 0, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"AB red CD",
     {W, W, W, RedItalic, RedItalic, RedItalic, W, W, W}, false,
     "14 20 14 2E 14 70 41 42 11 28 11 2E 72 65 64 11 20 43 44"},
    {"UnderlineWord", 0, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"A B", {W, WhiteUl, WhiteUl}, false,
     "14 20 14 2E 14 70 41 11 21 42"},
    // Flash On shows as a space too, so it takes the place of the space before it.
    {"FlashWord", 0, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"A B C", {W, W, WhiteFlash, WhiteFlash, W}, false,
     "14 20 14 2E 14 70 41 14 28 42 11 20 43"},
    // A green row at column 0 sets its colour in a second preamble; at column 4 through a mid-row code.
    {"GreenRowFolded", 0, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"GO", {Green, Green}, false,
     "14 20 14 2E 14 70 14 62 47 4F"},
    {"GreenRowIndented", 0, kCapChanCC1, 3, kCapModePopOn, 15, 4, u"GO", {Green, Green}, false,
     "14 20 14 2E 14 72 11 22 47 4F"},
    // Italics after a colour keep the colour code's underline.
    {"RedItalicUnderlineRowStart", 0, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"R",
     {5 | kCapAttrItalics | kCapAttrUnderline}, false, "14 20 14 2E 14 71 11 29 11 2F 52"},
    // Background attributes: a space, then the background code of the 0x10 set.
    {"BackgroundRowStart", 0, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"B", {7 | 0x100}, false,
     "14 20 14 2E 14 70 20 10 24 42"},
    // A row that needs all 32 columns gets the background code without the space: decoders that back the
    // code over a space give the two one column, and its last letter would pass the edge.
    {"BackgroundFullRow", 0, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF",
     std::vector<uint16_t>(32, 7 | 0x100), false, "14 20 14 2E 14 70 10 24 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 41 42 43 44 45 46"},
    {"BackgroundRowOf31", 0, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE",
     std::vector<uint16_t>(31, 7 | 0x100), false, "14 20 14 2E 14 70 20 10 24 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 41 42 43 44 45"},
    {"BackgroundFullRowIndented", 0, kCapChanCC1, 3, kCapModePopOn, 15, 4, u"ABCDEFGHIJKLMNOPQRSTUVWXYZAB",
     std::vector<uint16_t>(28, 7 | 0x100), false, "14 20 14 2E 14 72 10 24 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 41 42"},
    {"BackgroundChange", 0, kCapChanCC2, 3, kCapModePopOn, 15, 0, u"AB", {7, 7 | 0x600}, false,
     "1C 20 1C 2E 1C 70 41 20 18 2A 42"},
    {"UnderlinedRowStart", 0, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"U", {WhiteUl}, false,
     "14 20 14 2E 14 71 55"},
    // Characters: the music note, a basic-set letter at another code, an extended letter after its fallback.
    {"MusicNote", 0, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"\u266A", {}, false, "14 20 14 2E 14 70 11 37"},
    {"TwoMusicNotes", 0, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"\u266A\u266A", {}, false,
     "14 20 14 2E 14 70 11 37 11 37 11 37"},
    {"TwoMusicNotesDoubled", 0, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"\u266A\u266A", {}, true,
     "14 20 14 2E 14 70 11 37 11 37"},
    {"EAcute", 0, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"caf\u00E9", {}, false, "14 20 14 2E 14 70 63 61 66 5C"},
    {"AUmlautExtended", 0, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"\u00C4", {}, false,
     "14 20 14 2E 14 70 41 13 30"},
    {"AUmlautExtendedCC2", 0, kCapChanCC2, 3, kCapModePopOn, 15, 0, u"\u00C4", {}, false,
     "1C 20 1C 2E 1C 70 41 1B 30"},
    {"AUmlautTeleCapDropped", 0, kCapChanCC1, 1, kCapModePopOn, 15, 0, u"\u00C4", {}, false,
     "14 20 14 2E 14 70"},
    {"EuroFallback", 0, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"\u20AC", {}, false, "14 20 14 2E 14 70 65"},
    {"AsteriskIsExtended", 0, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"*", {}, false,
     "14 20 14 2E 14 70 23 12 28"},
    {"UnknownDropped", 0, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"A\u4E00B", {}, false,
     "14 20 14 2E 14 70 41 42"},
    // Two rows of a pop-on caption go to consecutive rows.
    {"TwoLines", 0, kCapChanCC1, 3, kCapModePopOn, 14, 0, u"HELLO\rWORLD", {}, false,
     "14 20 14 2E 14 50 48 45 4C 4C 4F 14 70 57 4F 52 4C 44"},
    // Roll-up: the style, Erase Displayed Memory for a new base row, a Carriage Return and the base row.
    {"RollUp2", 0, kCapChanCC1, 3, kCapModeRollUp2, 15, 0, u"HI", {}, false, "14 25 14 2C 14 2D 14 70 48 49"},
    {"RollUp3", 0, kCapChanCC1, 3, kCapModeRollUp3, 15, 0, u"HI", {}, false, "14 26 14 2C 14 2D 14 70 48 49"},
    {"RollUp4", 0, kCapChanCC1, 3, kCapModeRollUp4, 15, 0, u"HI", {}, false, "14 27 14 2C 14 2D 14 70 48 49"},
    {"RollUpTwoRows", 0, kCapChanCC1, 3, kCapModeRollUp3, 15, 0, u"A\rB", {}, false,
     "14 26 14 2C 14 2D 14 70 41 14 2D 14 70 42"},
    {"BlockRollUp", 0, kCapChanCC1, 3, kCapModeBlockRollUp, 15, 0, u"A\rB", {}, false,
     "14 2C 14 2E 14 25 14 2C 14 2D 14 70 41 14 2D 14 70 42"},
    // TeleCap II roll-up of one row on base row 12: the row's preamble with the row bit of the TeleCap row
    // (16 - rows) goes first.
    {"RollUpTeleCap", 0, kCapChanCC1, 2, kCapModeRollUp2, 12, 0, u"A", {}, false,
     "14 25 14 2C 14 2D 13 70 13 50 41"},
    // A pop-on caption in the middle of the screen gets a preamble for the bottom rows first (non-TeleCap-free).
    {"MiddleRule", 0, kCapChanCC1, 0, kCapModePopOn, 8, 0, u"A", {}, false, "14 20 14 2E 14 70 16 70 41"},
    {"PaintOn", 0, kCapChanCC1, 3, kCapModePaintOn, 15, 0, u"HI", {}, false, "14 2C 14 29 14 70 48 49"},
    // Text channel: Resume Text Display and the indent code.
    {"TextChannel", 0, kCapChanT1, 3, kCapModePopOn, 15, 0, u"HI", {}, false, "14 2B 14 70 14 70 48 49"},
    // Decoders repeat every control pair in the output when codes are doubled.
    {"DecoderDoubled", 4, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"HI", {}, true,
     "14 20 14 20 14 2E 14 2E 14 70 14 70 48 49"},
    {"EncoderDoubledUnchanged", 8, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"HI", {}, true,
     "14 20 14 2E 14 70 48 49"},
    // Text Output: the text alone, each row followed by CR LF.
    {"TextOutputTwoRows", 36, kCapChanCC1, 3, kCapModePopOn, 14, 0, u"AB\rCD", {}, false,
     "41 42 0D 0A 43 44 0D 0A"},
    {"DspTextRow", 38, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"AB", {}, false, "00 41 42 0D"},
    {"EmptyTextNoRowBytes", 0, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"", {}, false, "14 20 14 2E"},
    {"FileTargetNothing", 15, kCapChanCC1, 3, kCapModePopOn, 15, 0, u"HELLO", {}, false, ""},
};

class CapDevEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(CapDevEncode, BuildsTheBytes) {
  const EncodeCase& c = GetParam();
  CaptionDeviceBlock b;
  MakeBlock(b, c.Type, c.Channel);
  b.Compatibility = static_cast<uint16_t>(c.Compatibility);
  b.DoubleCodes = c.DoubleCodes;
  CaptionLayoutInfo info = PopOn(c.Row, c.Indent);
  info.Mode = c.Mode;
  bool ok = false;
  const std::string hex = Encode(b, info, c.Text, c.Attribs.empty() ? nullptr : &c.Attribs, &ok);
  EXPECT_TRUE(ok) << "status " << b.Status;
  EXPECT_EQ(hex, H(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(Table, CapDevEncode, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CapDevEncode, DoubledCodesOnEncodersAreCountedNotRepeated) {
  CaptionDeviceBlock b;
  MakeBlock(b, 8);
  b.DoubleCodes = 1;
  Encode(b, PopOn(15), u"HI");
  EXPECT_EQ(b.ExtraCount, 6);   // three control pairs, each repeated by the encoder
}

TEST(CapDevEncode, NoExtendedFallbackAndType47SendThePairAlone) {
  CaptionDeviceBlock b;
  MakeBlock(b, 0);
  b.NoExtendedFallback = 1;
  EXPECT_EQ(Encode(b, PopOn(15), u"\u00C4"), "14 20 14 2E 14 70 13 30");
  MakeBlock(b, 47);
  EXPECT_EQ(Encode(b, PopOn(15), u"\u00C4"), "14 20 14 2E 14 70 13 30");
}

TEST(CapDevEncode, PadControlPairsKeepsPairsOnEvenPositions) {
  CaptionDeviceBlock b;
  MakeBlock(b, 0);
  b.PadControlPairs = 1;
  // "A" leaves an odd length; the row ends with a pad byte, and the music note pair after "B" is aligned.
  EXPECT_EQ(Encode(b, PopOn(15), u"AB\u266A"), "14 20 14 2E 14 70 41 42 11 37");
  EXPECT_EQ(Encode(b, PopOn(15), u"A\u266A"), "14 20 14 2E 14 70 41 00 11 37");
  EXPECT_EQ(Encode(b, PopOn(15), u"ABC"), "14 20 14 2E 14 70 41 42 43 00");
}

TEST(CapDevEncode, RollUpErasesOnlyOnANewBaseRow) {
  CaptionDeviceBlock b;
  MakeBlock(b, 0);
  CaptionLayoutInfo info = PopOn(15);
  info.Mode = kCapModeRollUp2;
  EXPECT_EQ(Encode(b, info, u"A"), "14 25 14 2C 14 2D 14 70 41");
  EXPECT_EQ(Encode(b, info, u"B"), "14 25 14 2D 14 70 42");
  info.BaseRow = 14;
  EXPECT_EQ(Encode(b, info, u"C"), "14 25 14 2C 14 2D 14 50 43");
  EXPECT_EQ(b.LastRollUpRow, 14);
}

TEST(CapDevEncode, UpperCaseOption) {
  CaptionDeviceBlock b;
  MakeBlock(b, 0);
  b.UpperCase = 1;
  EXPECT_EQ(Encode(b, PopOn(15), u"hi\u00E9"), "14 20 14 2E 14 70 48 49 45 12 21");
}

TEST(CapDevEncode, SetsLastChannelSent) {
  CaptionDeviceBlock b;
  MakeBlock(b, 0, kCapChanCC3);
  b.LastChannelSent = 0;
  Encode(b, PopOn(15), u"A");
  EXPECT_EQ(b.LastChannelSent, kCapChanCC3);
}

TEST(CapDevEraseAndEnd, Commands608) {
  CaptionDeviceBlock b;
  MakeBlock(b, 0, kCapChanCC3);
  ASSERT_TRUE(CapDevEraseDisplay(&b, false));
  EXPECT_EQ(OutHex(b), "15 2C");
  CapDevClearOutput(&b);
  ASSERT_TRUE(CapDevEndOfCaption(&b, 0, false));
  EXPECT_EQ(OutHex(b), "15 2F");
  CapDevClearOutput(&b);
  EXPECT_TRUE(CapDevEndOfCaption(&b, -3, false));   // a negative effect counts as 0
  CapDevClearOutput(&b);
  EXPECT_FALSE(CapDevEndOfCaption(&b, 2, false));
  EXPECT_EQ(b.OutLen, 0);
  // With line initialisation the mode copy goes before the erase.
  MakeBlock(b, 0);
  b.EnaLineInit = 1;
  ASSERT_TRUE(CapDevEraseDisplay(&b, false));
  EXPECT_EQ(OutHex(b), TextHex("\x03\x01" "3 2\r") + " 14 2C");
  CapDevClearOutput(&b);
  CapDevAppendEraseDisplayed(&b);
  CapDevAppendEraseNonDisplayed(&b);
  EXPECT_EQ(OutHex(b), TextHex("\x03\x01" "3 2\r") + " 14 2C 14 2E");
}

TEST(CapDevEraseAndEnd, TypesWithoutCommands) {
  CaptionDeviceBlock b;
  MakeBlock(b, 36);
  b.Out[0] = 1;
  b.OutLen = 1;
  EXPECT_TRUE(CapDevEraseDisplay(&b, false));
  EXPECT_EQ(b.OutLen, 0);
  MakeBlock(b, 38);
  EXPECT_TRUE(CapDevEndOfCaption(&b, 0, false));
  EXPECT_EQ(OutHex(b), "00");
  MakeBlock(b, 16);
  EXPECT_TRUE(CapDevEndOfCaption(&b, 0, false));
  EXPECT_EQ(b.OutLen, 0);
}

TEST(CapDevTextChannel, WebTvAndWinkOnT2) {
  CaptionDeviceBlock b;
  MakeBlock(b, 0, kCapChanCC3);
  ASSERT_TRUE(CapDevBeginWebTvText(&b, u"<x>\u266A", false));
  EXPECT_EQ(OutHex(b), "1C 2A 3C 78 3E");
  EXPECT_EQ(b.WebTvTextActive, 1);
  EXPECT_EQ(b.LastChannelSent, kCapChanT2);
  CapDevClearOutput(&b);
  ASSERT_TRUE(CapDevClearWebTvText(&b, false));
  EXPECT_EQ(OutHex(b), "1C 2A");
  EXPECT_EQ(b.WebTvTextActive, 0);
  CapDevClearOutput(&b);
  const uint8_t wink[] = {0x81, 0x02};
  ASSERT_TRUE(CapDevSendWinkText(&b, wink, 2, false));
  EXPECT_EQ(OutHex(b), "1C 2A 81 02");
  EXPECT_EQ(b.WinkTextActive, 1);
  // Nothing for the Hubcap and for types that are not caption devices.
  MakeBlock(b, 3);
  CapDevBeginWebTvText(&b, u"x", false);
  EXPECT_EQ(b.OutLen, 0);
  MakeBlock(b, 20);
  CapDevSendWinkText(&b, wink, 2, false);
  EXPECT_EQ(b.OutLen, 0);
}

TEST(CapDevLive, RowPositionThenText) {
  CaptionDeviceBlock b;
  MakeBlock(b, 0);
  CaptionLayoutInfo info = PopOn(15);
  info.Mode = kCapModeRollUp2;
  info.RowCount = 2;
  int columns = -1;
  ASSERT_TRUE(CapDevSetRowPosition(&b, &info, 0, true, &columns));
  EXPECT_EQ(OutHex(b), "14 25 14 2D 14 70");
  EXPECT_EQ(columns, 0);
  const uint16_t attribs[] = {W, W, W, RedItalic, RedItalic};
  b.LiveAttr = W;
  ASSERT_TRUE(CapDevEncodeLiveText(&b, "ab cd", attribs, &columns));
  EXPECT_EQ(OutHex(b), "14 25 14 2D 14 70 61 62 11 28 11 2E 63 64");
  EXPECT_EQ(columns, 0);   // the last character had no change of its own
  EXPECT_EQ(b.LiveAttr, RedItalic);
}

TEST(CapDevLive, RowPositionWithAttributeAndIndent) {
  CaptionDeviceBlock b;
  MakeBlock(b, 0);
  CaptionLayoutInfo info = PopOn(40);   // clamped to row 15
  info.Mode = kCapModeRollUp3;
  info.RowCount = 3;
  info.Indent = 5;
  int columns = -1;
  ASSERT_TRUE(CapDevSetRowPosition(&b, &info, Green | kCapAttrFlash, false, &columns));
  EXPECT_EQ(info.BaseRow, 15);
  EXPECT_EQ(OutHex(b), "14 2D 14 72 17 21 11 22 14 28");
  EXPECT_EQ(columns, 1);   // the flash code; the colour code shows where the cursor already is
  // A caption device is required.
  MakeBlock(b, 15);
  EXPECT_FALSE(CapDevSetRowPosition(&b, &info, 0, false, nullptr));
}

TEST(CapDevLive, PlainTextTypes) {
  CaptionDeviceBlock b;
  MakeBlock(b, 42);
  CaptionLayoutInfo info = PopOn(15);
  ASSERT_TRUE(CapDevSetRowPosition(&b, &info, 0, false, nullptr));
  ASSERT_TRUE(CapDevEncodeLiveText(&b, "a\xE9", nullptr, nullptr));
  EXPECT_EQ(OutHex(b), "0D 0A 61 E9");
}

}  // namespace
// Live text with attribute changes: a mid-row code takes the column of a blank before it, so each blank typed
// stays a blank column on the screen, whether the change falls on the blank or on the letter after it.
TEST(CapDevLive, AttributeChangesKeepEveryBlankTyped) {
  const uint16_t R = 5, I = 7 | kCapAttrItalics, B = 7 | 0x0100;
  const struct {
    const char* text;
    std::vector<uint16_t> attribs;
    const char* expected;
  } cases[] = {
      {"ab cd", {W, W, R, R, R}, "61 62 11 28 63 64"},            // on the blank: the code is the blank
      {"ab cd", {W, W, W, R, R}, "61 62 11 28 63 64"},            // on the letter: the code replaces the blank
      {"ab cd", {W, W, I, I, I}, "61 62 11 2E 63 64"},
      {"ab  cd", {W, W, W, R, R, R}, "61 62 20 11 28 63 64"},     // on the second blank: the first stays
      {"ab  cd", {W, W, R, R, R, R}, "61 62 11 28 20 63 64"},
      {"ab  cd", {W, W, W, RedItalic, RedItalic, RedItalic}, "61 62 11 28 11 2E 63 64"},  // two codes, two blanks
      {"ab cd", {W, W, R, W, W}, "61 62 11 28 11 20 63 64"},      // a change back on the letter adds a column
      {"ab cd", {W, W, B, B, B}, "61 62 20 10 24 63 64"},         // a background code follows its blank
  };
  for (const auto& c : cases) {
    CaptionDeviceBlock b;
    MakeBlock(b, 0);
    b.LiveAttr = W;
    ASSERT_TRUE(CapDevEncodeLiveText(&b, c.text, c.attribs.data(), nullptr));
    EXPECT_EQ(OutHex(b), c.expected) << c.text;
  }
}
