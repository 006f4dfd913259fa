// Caption layout and placement: row breaking at the device's row width, too many rows, indent, justification,
// block position, padding and the vertical position of pop-on and roll-up captions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/devices/capdev/CapDevTestUtil.h"

using namespace capdevtest;

namespace {

// The rows of a layout as text, "|" between rows; characters above 0x7F as \uXXXX.
std::string RowsText(const CaptionLayoutInfo& info, const std::u16string& text) {
  std::string s;
  for (int i = 0; i < info.RowCount; ++i) {
    if (i > 0) s += "|";
    const CaptionLayoutRow& r = info.Rows[i];
    for (int k = r.Start; k < r.Start + r.Length; ++k) {
      if (text[k] < 0x80) {
        s += static_cast<char>(text[k]);
      } else {
        char u[8];
        std::snprintf(u, sizeof u, "\\u%04X", static_cast<unsigned>(text[k]));
        s += u;
      }
    }
  }
  return s;
}

struct LayoutCase {
  const char* Name;
  std::u16string Text;
  int Indent;
  int ExpectedStatus;
  const char* ExpectedRows;
  bool FileMode = false;   // the block formats a caption-data file
};

const LayoutCase kLayoutCases[] = {
    {"FitsOneRow", u"HELLO WORLD", 0, 0, "HELLO WORLD"},
    {"BreaksAtTheLastSpace", u"THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG", 0, 0,
     "THE QUICK BROWN FOX JUMPS OVER|THE LAZY DOG"},
    // A break inside "ab cd" at the width moves "cd" to the next row and drops the space.
    {"BreakInsideTwoWords", u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxab cd", 0, 0, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxab|cd"},
    {"WordLongerThanTheRow", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", 0, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345|6"},
    {"SpacesBeyondTheWidthDoNotBreak", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345      ", 0, 0,
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
    {"CarriageReturns", u"ONE\rTWO\rTHREE", 0, 0, "ONE|TWO|THREE"},
    {"CrLfLeavesAnEmptyRow", u"ONE\r\nTWO", 0, 0, "ONE||TWO"},
    {"TrailingCrLfAddsNoRow", u"ONE\r\n", 0, 0, "ONE"},
    {"LastBlankRowDropped", u"ONE\r ", 0, 0, "ONE"},
    {"FiveRowsTooMany", u"1\r2\r3\r4\r5", 0, kCapDevStatusTooManyRows, "1|2|3|4"},
    {"FifthBlankRowDropped", u"1\r2\r3\r4\r ", 0, 0, "1|2|3|4"},
    {"FifthRowAfterBlankTooMany", u"1\r2\r3\r4\r \r6", 0, kCapDevStatusTooManyRows, "1|2|3|4"},
    // An indent narrows the row of a caption device: 24 columns with indent 8.
    {"IndentNarrowsTheRow", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 8, 0, "ABCDEFGHIJKLMNOPQRSTUVWX|YZ"},
    // An extended character needs a column for its fallback character at the end of a row.
    {"ExtendedCharacterAtTheRowEnd", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234\u00C4", 0, 0,
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234|\\u00C4"},
    {"Empty", u"", 0, 0, ""},
    // A caption-data file takes what the caption screen shows: up to fifteen rows; devices keep four.
    {"FileModeFiveRows", u"1\r2\r3\r4\r5", 0, 0, "1|2|3|4|5", true},
    {"FileModeFifteenRows", u"1\r2\r3\r4\r5\r6\r7\r8\r9\rA\rB\rC\rD\rE\rF", 0, 0,
     "1|2|3|4|5|6|7|8|9|A|B|C|D|E|F", true},
    {"FileModeSixteenRowsTooMany", u"1\r2\r3\r4\r5\r6\r7\r8\r9\rA\rB\rC\rD\rE\rF\rG", 0,
     kCapDevStatusTooManyRows, "1|2|3|4|5|6|7|8|9|A|B|C|D|E|F", true},
    {"FileModeSixteenthBlankRowDropped", u"1\r2\r3\r4\r5\r6\r7\r8\r9\rA\rB\rC\rD\rE\rF\r ", 0, 0,
     "1|2|3|4|5|6|7|8|9|A|B|C|D|E|F", true},
    {"FileModeWrappedRows", u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB CCCC DDDD\rE", 0, 0,
     "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA|BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB|CCCC DDDD|E", true},
};

class CapDevLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CapDevLayout, RowsAndStatus) {
  const LayoutCase& c = GetParam();
  CaptionDeviceBlock b;
  MakeBlock(b, 0);
  b.FileMode = c.FileMode ? 1 : 0;
  CaptionLayoutInfo info = PopOn(15, c.Indent);
  const bool ok = CapDevLayoutRows(&b, &info, c.Text.data(), static_cast<int>(c.Text.size()), nullptr);
  EXPECT_EQ(b.Status, c.ExpectedStatus);
  EXPECT_EQ(ok, c.ExpectedStatus == 0);
  EXPECT_EQ(RowsText(info, c.Text), c.ExpectedRows);
}

INSTANTIATE_TEST_SUITE_P(Table, CapDevLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CapDevLayoutRows, EmptyTextIsOneRowOfLengthZero) {
  CaptionDeviceBlock b;
  MakeBlock(b, 0);
  CaptionLayoutInfo info = PopOn(15);
  ASSERT_TRUE(CapDevLayoutRows(&b, &info, u"", 0, nullptr));
  EXPECT_EQ(info.RowCount, 1);
  EXPECT_EQ(info.Rows[0].Length, 0);
  EXPECT_EQ(info.MaxRowLen, 0);
}

TEST(CapDevLayoutRows, AttributeCodesTakeColumns) {
  CaptionDeviceBlock b;
  MakeBlock(b, 0);
  // Thirty-two characters fit; a colour change in the middle that has no space to replace takes a column.
  std::u16string text(32, u'A');
  std::vector<uint16_t> attribs(32, 7);
  CaptionLayoutInfo info = PopOn(15);
  ASSERT_TRUE(CapDevLayoutRows(&b, &info, text.data(), 32, attribs.data()));
  EXPECT_EQ(info.RowCount, 1);
  for (int i = 16; i < 32; ++i) attribs[i] = 5;
  ASSERT_TRUE(CapDevLayoutRows(&b, &info, text.data(), 32, attribs.data()));
  EXPECT_EQ(info.RowCount, 2);
  EXPECT_EQ(info.Rows[0].Length, 31);
  // A space at the change absorbs the code.
  text[16] = u' ';
  ASSERT_TRUE(CapDevLayoutRows(&b, &info, text.data(), 32, attribs.data()));
  EXPECT_EQ(info.RowCount, 1);
  // A coloured first character at column 0 folds into the preamble; with an indent it takes a column.
  std::fill(attribs.begin(), attribs.end(), 5);
  text[16] = u'A';
  ASSERT_TRUE(CapDevLayoutRows(&b, &info, text.data(), 32, attribs.data()));
  EXPECT_EQ(info.RowCount, 1);
  EXPECT_EQ(info.Rows[0].Lead, 0);
  info.BlockPos = kCapJustRight;
  ASSERT_TRUE(CapDevLayoutRows(&b, &info, text.data(), 32, attribs.data()));
  EXPECT_EQ(info.RowCount, 2);
  EXPECT_EQ(info.Rows[0].Lead, 1);
}

TEST(CapDevLayoutRows, BackgroundCodeTakesAColumnOnlyAfterACode) {
  // Straight after the preamble (white, or a colour folded into it) the background code takes no column:
  // the row holds 32 characters. After the italics code that follows a folded colour it takes one more.
  struct Case {
    uint16_t attr;
    int capacity;
  } cases[] = {{7 | 0x800, 32}, {5 | 0x800, 32}, {5 | 0x10 | 0x800, 30}};
  for (const Case& c : cases) {
    CaptionDeviceBlock b;
    MakeBlock(b, 0);
    std::u16string text(33, u'A');
    std::vector<uint16_t> attribs(33, c.attr);
    CaptionLayoutInfo info = PopOn(15);
    ASSERT_TRUE(CapDevLayoutRows(&b, &info, text.data(), c.capacity + 1, attribs.data()));
    EXPECT_EQ(info.RowCount, 2) << "attribute " << c.attr;
    EXPECT_EQ(info.Rows[0].Length, c.capacity) << "attribute " << c.attr;
    ASSERT_TRUE(CapDevLayoutRows(&b, &info, text.data(), c.capacity, attribs.data()));
    EXPECT_EQ(info.RowCount, 1) << "attribute " << c.attr;
  }
}

TEST(CapDevEncodeCaption, FullRowWithBackgroundKeepsEveryCharacter) {
  // 32 characters on a black background, centred or right-justified: the row starts at column 0 with the
  // background code straight after the preamble, which decoders show in no column of their own, and the 32
  // characters fill the row. (A space before the code would take column 0 in decoders that back the code
  // over it, and push the last character past the edge.)
  const std::u16string text(32, u'A');
  const std::vector<uint16_t> attribs(32, 7 | 0x800);
  std::string letters;
  for (int i = 0; i < 32; ++i) letters += " 41";
  for (int justify : {kCapJustCentre, kCapJustRight}) {
    CaptionDeviceBlock b;
    MakeBlock(b, 0);
    b.Compatibility = 3;
    CaptionLayoutInfo info = PopOn(15);
    info.Justify = justify;
    info.BlockPos = justify;
    EXPECT_EQ(Encode(b, info, text, &attribs), "14 20 14 2E 14 70 10 2E" + letters) << "justify " << justify;
  }
}

struct PlaceCase {
  const char* Name;
  std::u16string Text;
  int Justify, BlockPos, Indent, PadMode, LeftMargin, RightMargin;
  std::vector<int> Columns, PadLeft, PadRight;
};

const PlaceCase kPlaceCases[] = {
    {"LeftAtIndent", u"HELLO", kCapJustLeft, 0, 6, 0, 0, 0, {6}, {0}, {0}},
    {"RightJustified", u"ABCDEFGHIJ", kCapJustRight, kCapJustRight, 0, 0, 0, 0, {22}, {0}, {0}},
    {"Centred", u"ABCDEFGHIJ", kCapJustCentre, kCapJustCentre, 0, 0, 0, 0, {11}, {0}, {0}},
    {"RightMargin", u"ABCDEFGHIJ", kCapJustRight, kCapJustRight, 0, 0, 0, 2, {20}, {0}, {0}},
    {"LeftMargin", u"ABCDEFGHIJ", kCapJustLeft, kCapJustLeft, 0, 0, 3, 0, {3}, {0}, {0}},
    // Rows centred in a block at the left margin.
    {"CentredRowsLeftBlock", u"ABCDEF\rAB", kCapJustCentre, kCapJustLeft, 0, 0, 0, 0, {0, 2}, {0, 0}, {0, 0}},
    // Left-justified rows in a centred block.
    {"LeftRowsCentredBlock", u"ABCDEF\rAB", kCapJustLeft, kCapJustCentre, 0, 0, 0, 0, {13, 13}, {0, 0}, {0, 0}},
    // Square up: the shorter row is padded to the longest and starts where it starts.
    {"SquareUpLeft", u"ABCDEF\rAB", kCapJustLeft, 0, 0, 1, 0, 0, {0, 0}, {0, 0}, {0, 4}},
    {"SquareUpRight", u"ABCDEF\rAB", kCapJustRight, kCapJustRight, 0, 1, 0, 0, {26, 26}, {0, 4}, {0, 0}},
    {"SquareUpCentred", u"ABCDEF\rABC", kCapJustCentre, kCapJustCentre, 0, 1, 0, 0, {13, 13}, {0, 1}, {0, 2}},
    // Full width: every row starts at column 0 and is padded to the row width.
    {"FullWidth", u"ABCDEFGHIJ\rAB", kCapJustRight, kCapJustRight, 0, 2, 0, 0, {0, 0}, {22, 30}, {0, 0}},
    {"FullWidthCentred", u"ABCDEFGHIJ", kCapJustCentre, kCapJustCentre, 0, 2, 0, 0, {0}, {11}, {11}},
};

class CapDevPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(CapDevPlace, Columns) {
  const PlaceCase& c = GetParam();
  CaptionDeviceBlock b;
  MakeBlock(b, 0);
  b.LeftMargin = c.LeftMargin;
  b.RightMargin = c.RightMargin;
  CaptionLayoutInfo info = PopOn(15, c.Indent);
  info.Justify = c.Justify;
  info.BlockPos = c.BlockPos;
  info.PadMode = c.PadMode;
  ASSERT_TRUE(CapDevLayoutRows(&b, &info, c.Text.data(), static_cast<int>(c.Text.size()), nullptr));
  CapDevRowPlacement rows[kCapDevMaxFileRows];
  CapDevPlaceRows(&b, &info, c.Text.data(), nullptr, rows);
  ASSERT_EQ(info.RowCount, static_cast<int>(c.Columns.size()));
  for (int i = 0; i < info.RowCount; ++i) {
    EXPECT_EQ(rows[i].Column, c.Columns[i]) << "row " << i;
    EXPECT_EQ(rows[i].PadLeft, c.PadLeft[i]) << "row " << i;
    EXPECT_EQ(rows[i].PadRight, c.PadRight[i]) << "row " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CapDevPlace, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CapDevPlaceRows, PaddingIsSentAsSpaces) {
  CaptionDeviceBlock b;
  MakeBlock(b, 0);
  CaptionLayoutInfo info = PopOn(14);
  info.PadMode = 1;
  EXPECT_EQ(Encode(b, info, u"ABC\rA"), "14 20 14 2E 14 50 41 42 43 14 70 41 20 20");
}

TEST(CapDevVertical, PopOnMovesUpRollUpKeepsItsBaseRow) {
  CaptionDeviceBlock b;
  MakeBlock(b, 0);
  CaptionLayoutInfo info = PopOn(14);
  ASSERT_TRUE(CapDevEncodeCaption(&b, &info, false, u"A\rB\rC", 5, nullptr));
  EXPECT_EQ(info.BaseRow, 13);
  EXPECT_EQ(OutHex(b), "14 20 14 2E 13 70 41 14 50 42 14 70 43");
  info = PopOn(14);
  info.Mode = kCapModeRollUp3;
  ASSERT_TRUE(CapDevEncodeCaption(&b, &info, false, u"A\rB\rC", 5, nullptr));
  EXPECT_EQ(info.BaseRow, 14);
  info = PopOn(0);
  ASSERT_TRUE(CapDevEncodeCaption(&b, &info, false, u"A", 1, nullptr));
  EXPECT_EQ(info.BaseRow, 1);
}

TEST(CapDevEncodeCaption, TooManyRowsBuildsTheStyleButNoRows) {
  CaptionDeviceBlock b;
  MakeBlock(b, 0);
  CaptionLayoutInfo info = PopOn(10);
  EXPECT_FALSE(CapDevEncodeCaption(&b, &info, false, u"1\r2\r3\r4\r5", 9, nullptr));
  EXPECT_EQ(b.Status, kCapDevStatusTooManyRows);
  EXPECT_EQ(OutHex(b), "14 20 14 2E");
  EXPECT_EQ(info.RowCount, 4);
}

TEST(CapDevEncodeCaption, FileModeBuildsRowsBeyondFour) {
  // A caption-data file keeps a five-row pop-on caption: rows 11 to 15, each with its preamble.
  CaptionDeviceBlock b;
  MakeBlock(b, 0);
  b.Compatibility = 3;
  b.FileMode = 1;
  CaptionLayoutInfo info = PopOn(15);
  ASSERT_TRUE(CapDevEncodeCaption(&b, &info, false, u"1\r2\r3\r4\r5", 9, nullptr));
  EXPECT_EQ(info.RowCount, 5);
  EXPECT_EQ(info.BaseRow, 11);
  EXPECT_EQ(OutHex(b), "14 20 14 2E 10 50 31 13 50 32 13 70 33 14 50 34 14 70 35");
  // The full caption screen: fifteen rows from row 1.
  std::u16string all;
  for (int i = 0; i < kCapDevMaxFileRows; ++i) all += std::u16string(i ? u"\r" : u"") + u"ROW";
  info = PopOn(15);
  ASSERT_TRUE(CapDevEncodeCaption(&b, &info, false, all.data(), static_cast<int>(all.size()), nullptr));
  EXPECT_EQ(info.RowCount, 15);
  EXPECT_EQ(info.BaseRow, 1);
  // The same caption on a device is refused.
  b.FileMode = 0;
  info = PopOn(15);
  EXPECT_FALSE(CapDevEncodeCaption(&b, &info, false, u"1\r2\r3\r4\r5", 9, nullptr));
  EXPECT_EQ(b.Status, kCapDevStatusTooManyRows);
}

TEST(CapDevEncodeCaption, NoStyleAppendsToTheOutput) {
  CaptionDeviceBlock b;
  MakeBlock(b, 0);
  b.Out[0] = 0x99;
  b.OutLen = 1;
  CaptionLayoutInfo info = PopOn(15);
  ASSERT_TRUE(CapDevEncodeCaption(&b, &info, true, u"A", 1, nullptr));
  EXPECT_EQ(OutHex(b), "99 14 70 41");
}

TEST(CapDevEncodeCaption, SubtitleDeviceRowWidth) {
  // Subtitle devices lay out at CharsPerLine without the indent and build no 608 bytes.
  CaptionDeviceBlock b;
  MakeBlock(b, 46);
  b.CharsPerLine = 40;
  CaptionLayoutInfo info = PopOn(15, 20);
  const std::u16string text = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  ASSERT_TRUE(CapDevEncodeCaption(&b, &info, false, text.data(), static_cast<int>(text.size()), nullptr));
  EXPECT_EQ(info.RowCount, 1);
  EXPECT_EQ(b.OutLen, 0);
}

}  // namespace
