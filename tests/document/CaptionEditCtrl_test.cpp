// Caption edit control: selection and formats, lines, and the caption text operations (clean-up, trimming,
// merging, wrapping in both break styles, square up, compress, expand).
#include "document/CCaptionEditCtrl.h"
#include "document/RichTextHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Ctrl = CCaptionEditCtrl;

// The mask names the properties the format speaks for and the effects give their values, so a mask
// bit without its effect bit asks for that property to be off rather than left alone.
CHARFORMAT2W Effect(uint32_t mask, uint32_t effects) {
  CHARFORMAT2W cf;
  cf.dwMask = mask;
  cf.dwEffects = effects;
  return cf;
}

// Sets no effect bits itself: with CFM_COLOR in the mask, CFE_AUTOCOLOR would ask for the
// automatic colour instead of crTextColor.
CHARFORMAT2W Colour(COLORREF c) {
  CHARFORMAT2W cf;
  cf.dwMask = CFM_COLOR;
  cf.crTextColor = c;
  return cf;
}

// ---- clean-up flags ----------------------------------------------------------------------------------

struct CleanCase {
  int flags;
  std::u16string in;
  std::u16string out;
};

// Blanks at both ends, double spaces inside lines, spaces on both sides of breaks and a run of
// three breaks, so that each flag has something to remove and what the other flags cover stays
// visible.
const std::u16string kMessy = u"  a  b \r  c  \r\r\r d  ";

// Read from the single-flag rows: 0x01 trims the start, 0x02 the end, 0x04 spaces before a break,
// 0x08 spaces after one, 0x10 cuts runs of spaces to one and 0x20 runs of breaks to one. The two
// end trims take tabs and breaks as well as spaces. With 0x04 and 0x08 together, the spaces
// between two breaks go but both breaks stay.
const CleanCase kClean[] = {
    {0x01, kMessy, u"a  b \r  c  \r\r\r d  "},
    {0x02, kMessy, u"  a  b \r  c  \r\r\r d"},
    {0x04, kMessy, u"  a  b\r  c\r\r\r d  "},
    {0x08, kMessy, u"  a  b \rc  \r\r\rd  "},
    {0x10, kMessy, u" a b \r c \r\r\r d "},
    {0x20, kMessy, u"  a  b \r  c  \r d  "},
    {0x13, kMessy, u"a b \r c \r\r\r d"},
    {0x17, kMessy, u"a b\r c\r\r\r d"},
    {0x1F, kMessy, u"a b\rc\r\r\rd"},
    {0x3F, kMessy, u"a b\rc\rd"},
    {0x01, u"\r\r\t a", u"a"},
    {0x02, u"a \t\r\r", u"a"},
    {0x3F, u" \r \r ", u""},
    {0x04 | 0x08, u"x  \r  \r  y", u"x\r\ry"},
};

class CleanUpSpacesTable : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanUpSpacesTable, RemovesWhatEachFlagNames) {
  Ctrl c;
  c.SetTextEx(GetParam().in);
  c.CleanUpSpaces(GetParam().flags);
  EXPECT_EQ(c.GetTextEx(), GetParam().out) << "flags " << GetParam().flags;
  // Asked apart from the text because the content also holds formats and one alignment per
  // paragraph, which removing characters and breaks must keep in step.
  EXPECT_TRUE(c.Content().IsConsistent());
}

INSTANTIATE_TEST_SUITE_P(CaptionEdit, CleanUpSpacesTable, ::testing::ValuesIn(kClean));

// ---- wrapping and the block operations ---------------------------------------------------------------

enum class Op { WrapTopDown, WrapBottomUp, WrapTopDownClamp, SquareUpTopDown, SquareUpBottomUp, Compress, Expand };

struct BlockCase {
  // Becomes the test's name suffix, so it must be unique in the table and hold just letters,
  // digits and underscores, as googletest requires.
  const char* name;
  Op op;
  // In columns. SquareUp takes no width and works its own out from the longest line, so its rows
  // carry 0.
  int width;
  std::u16string in;
  std::u16string out;
};

// Worked widths: at 8, top-down takes "aa bb cc" (8 columns) first, while bottom-up gives those 8
// columns to "cc dd ee". Clamping 20 on a block whose longest line is 8 wraps at 8. Compress of
// the 11-column "aaa bbb ccc" wraps at min(40, 10). Expand of the 7-column block changes nothing
// at 8, 9 and 10, then at 11 "aaa bbb ccc" fits, which is why a limit of 10 leaves the text as it
// was.
const BlockCase kBlock[] = {
    // Top-down fills the first line, bottom-up the last.
    {"TopDownFillsFromTheTop", Op::WrapTopDown, 8, u"aa bb cc dd ee", u"aa bb cc\rdd ee"},
    {"BottomUpFillsFromTheBottom", Op::WrapBottomUp, 8, u"aa bb cc dd ee", u"aa bb\rcc dd ee"},
    {"TopDownRejoinsLines", Op::WrapTopDown, 32, u"The quick\rbrown fox\r jumps", u"The quick brown fox jumps"},
    {"TopDownThreeLines", Op::WrapTopDown, 15, u"The quick brown fox jumps over the lazy dog",
     u"The quick brown\rfox jumps over\rthe lazy dog"},
    {"BottomUpThreeLines", Op::WrapBottomUp, 12, u"one two three four five six",
     u"one two\rthree four\rfive six"},
    {"LongWordStaysWhole", Op::WrapTopDown, 4, u"ab abcdefghij kl", u"ab\rabcdefghij\rkl"},
    {"LongWordStaysWholeBottomUp", Op::WrapBottomUp, 5, u"ab abcdefghij kl mn", u"ab\rabcdefghij\rkl mn"},
    {"ClampKeepsTheBlockWidth", Op::WrapTopDownClamp, 20, u"aa bb\rcc dd ee", u"aa bb cc\rdd ee"},
    {"ClampNeverWidens", Op::WrapTopDownClamp, 3, u"aa bb\rcc dd ee", u"aa\rbb\rcc\rdd\ree"},
    // Square up: rounds to max(12, longest - 1); back one round when lines grow ...
    {"SquareUpStopsBeforeMoreLines", Op::SquareUpTopDown, 0, u"This is a fairly long caption line\rshort",
     u"This is a fairly long\rcaption line short"},
    // ... or when the longest line gets to 12 or less.
    {"SquareUpNeverBelowTwelve", Op::SquareUpTopDown, 0, u"ab cd ef gh ij kl mn\rop", u"ab cd ef gh ij\rkl mn op"},
    {"SquareUpBottomUp", Op::SquareUpBottomUp, 0, u"This is a fairly long caption line\rshort",
     u"This is a fairly long\rcaption line short"},
    {"SquareUpBottomUpDiffers", Op::SquareUpBottomUp, 0, u"aa bb cc dd ee ff gg hh\rii",
     u"aa bb cc dd\ree ff gg hh ii"},
    {"SquareUpNeedsTwoLines", Op::SquareUpTopDown, 0, u"one  long line with spaces here", u"one long line with spaces here"},
    {"SquareUpNeedsASpaceInTheLongestLine", Op::SquareUpTopDown, 0, u"abcdefghijklmnopq\rab cd", u"abcdefghijklmnopq\rab cd"},
    // Compress: one rewrap to min(width, longest - 1), taken back beyond 4 lines.
    {"CompressToWidth", Op::Compress, 32, u"one two three four five six seven eight",
     u"one two three four five six\rseven eight"},
    {"CompressBelowLongest", Op::Compress, 40, u"aaa bbb ccc", u"aaa bbb\rccc"},
    {"CompressRefusesFiveLines", Op::Compress, 5, u"aaaa bbbb\rcccc dddd eeee", u"aaaa bbbb\rcccc dddd eeee"},
    {"CompressNeedsASpace", Op::Compress, 3, u"abcdefgh", u"abcdefgh"},
    // Expand: one column wider at a time until the longest line changes; else unchanged.
    {"ExpandUntilLongestChanges", Op::Expand, 32, u"aaa bbb\rccc ddd\reee", u"aaa bbb ccc\rddd eee"},
    {"ExpandStopsAtWidth", Op::Expand, 10, u"aaa bbb\rccc ddd\reee", u"aaa bbb\rccc ddd\reee"},
    {"ExpandNeedsTwoLines", Op::Expand, 32, u"aaa bbb", u"aaa bbb"},
};

class BlockOpTable : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockOpTable, BreaksLinesAsTheRuleSays) {
  const BlockCase& tc = GetParam();
  Ctrl c;
  c.SetTextEx(tc.in);
  switch (tc.op) {
    case Op::WrapTopDown: c.WrapToWidth(tc.width, Ctrl::BreakTopDown, false); break;
    case Op::WrapBottomUp: c.WrapToWidth(tc.width, Ctrl::BreakBottomUp, false); break;
    // The last argument limits the width to the block's own longest line, so a rewrap can make the
    // block narrower but not wider.
    case Op::WrapTopDownClamp: c.WrapToWidth(tc.width, Ctrl::BreakTopDown, true); break;
    case Op::SquareUpTopDown: c.SquareUp(Ctrl::BreakTopDown); break;
    case Op::SquareUpBottomUp: c.SquareUp(Ctrl::BreakBottomUp); break;
    case Op::Compress: c.Compress(tc.width, Ctrl::BreakTopDown); break;
    case Op::Expand: c.Expand(tc.width, Ctrl::BreakTopDown); break;
  }
  EXPECT_EQ(c.GetTextEx(), tc.out);
  EXPECT_TRUE(c.Content().IsConsistent());
}

INSTANTIATE_TEST_SUITE_P(CaptionEdit, BlockOpTable, ::testing::ValuesIn(kBlock),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CaptionEditWrap, KeepsCharacterFormatsAndFirstParagraphAlignment) {
  Ctrl c;
  // The second paragraph drops the centring through \pard and has its own colour, so a rewrap that
  // mixed up paragraph and character formats would show.
  c.SetRtf("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}\\pard\\qc\\f0\\fs20 aa \\b bb\\b0"
           "\\par\\pard \\cf1 cc\\par}");
  // The lines are joined to "aa bb cc" and broken again at 5 columns, which puts the break back at
  // index 5. Index 3 is then the first bold letter and index 6 the first red one.
  c.WrapToWidth(5, Ctrl::BreakTopDown, false);
  ASSERT_EQ(c.GetTextEx(), u"aa bb\rcc");
  EXPECT_TRUE(c.GetCharFormatAt(3).dwEffects & CFE_BOLD);
  EXPECT_FALSE(c.GetCharFormatAt(0).dwEffects & CFE_BOLD);
  EXPECT_EQ(c.GetCharFormatAt(6).crTextColor, RichTextRgb(255, 0, 0));
  // The second line was not centred before, so the alignment of the first paragraph has been given
  // to both wrapped lines.
  EXPECT_EQ(c.Content().paraAlign, (std::vector<uint16_t>{PFA_CENTER, PFA_CENTER}));
}

TEST(CaptionEditWrap, LongestLineIsAtLeastSix) {
  Ctrl c;
  // Starts as true so that the false expected below has to be written by the call.
  bool space = true;
  c.SetTextEx(u"ab");
  // "ab" is 2 columns long but reports the minimum of 6, so callers working from this number can't
  // take it as the exact length of a very short line.
  EXPECT_EQ(c.GetLongestLine(&space), 6);
  EXPECT_FALSE(space);
  c.SetTextEx(u"abcdefgh\rab cdefghij");
  // The second line counts 2 + 1 + 8 = 11 columns, and the flag tells whether that longest line
  // has a space to break at; the 8-column first line has none.
  EXPECT_EQ(c.GetLongestLine(&space), 11);
  EXPECT_TRUE(space);
}

// ---- trimming, joining, merging ----------------------------------------------------------------------

TEST(CaptionEditText, TrimLeadingAndTrailingTakeBlanksBreaksAndExtras) {
  Ctrl c;
  c.SetTextEx(u"\u00A7 \r\u266A Hello \u00A7 \r");
  // Takes the section sign, the space and the break in one go and stops at the music note, which
  // is not among the extras.
  c.TrimLeading(u"\u00A7");
  EXPECT_EQ(c.GetTextEx(), u"\u266A Hello \u00A7 \r");
  // Without extras the trim stops at the section sign; the next call names it and so also reaches
  // the space before it.
  c.TrimTrailing();
  EXPECT_EQ(c.GetTextEx(), u"\u266A Hello \u00A7");
  c.TrimTrailing(u"\u00A7");
  EXPECT_EQ(c.GetTextEx(), u"\u266A Hello");
}

TEST(CaptionEditText, JoinLinesMakesOneCentredParagraph) {
  Ctrl c;
  c.SetTextEx(u"a\rb\rc");
  // Centres the first paragraph alone, so the three paragraphs differ in alignment when they are
  // joined.
  c.SetSel(0, 1);
  PARAFORMAT2 pf;
  pf.dwMask = PFM_ALIGNMENT;
  pf.wAlignment = PFA_CENTER;
  c.SetParaFormat(pf);
  c.JoinLines();
  EXPECT_EQ(c.GetTextEx(), u"a b c");
  EXPECT_EQ(c.Content().paraAlign, (std::vector<uint16_t>{PFA_CENTER}));
}

TEST(CaptionEditText, MergeTextAppendsOrPrependsWithOneSpaceKeepingFormats) {
  Ctrl a, b;
  a.SetTextEx(u"Hello ");
  b.SetTextEx(u" world");
  b.SetSel(0, -1);
  b.SetSelectionCharFormat(Effect(CFM_ITALIC, CFE_ITALIC));
  Ctrl appended;
  // Copies through RTF so that the same two sources can serve both the append and the prepend.
  appended.SetRtf(a.GetRtf());
  appended.MergeText(b, true);
  // The blank ending one text and the blank starting the other become a single space. Index 7 is
  // the "o" of "world", so its italics came over with the text.
  EXPECT_EQ(appended.GetTextEx(), u"Hello world");
  EXPECT_TRUE(appended.GetCharFormatAt(7).dwEffects & CFE_ITALIC);
  EXPECT_FALSE(appended.GetCharFormatAt(0).dwEffects & CFE_ITALIC);
  Ctrl prepended;
  prepended.SetRtf(a.GetRtf());
  prepended.MergeText(b, false);
  EXPECT_EQ(prepended.GetTextEx(), u"world Hello");
  Ctrl empty;
  // With nothing to join to, no separating space is added and the leading blank of the merged text
  // is dropped.
  empty.MergeText(b, true);
  EXPECT_EQ(empty.GetTextEx(), u"world");
}

TEST(CaptionEditText, StraightenQuotes) {
  Ctrl c;
  c.SetTextEx(u"\u2018a\u2019 \u201Cb\u201D");
  c.StraightenQuotes();
  EXPECT_EQ(c.GetTextEx(), u"'a' \"b\"");
}

struct SentenceCase {
  std::u16string in;
  bool ends;
  std::u16string after;
};

// The call changes its argument: trailing breaks are removed even when the answer is false, as
// "\r" becoming empty shows. A closing quote after the stop still ends the sentence, but a space
// after it does not.
TEST(CaptionEditText, EndsSentenceDropsTrailingBreaksOnly) {
  const SentenceCase cases[] = {
      {u"Hello.\r\r", true, u"Hello."}, {u"Hi!\"", true, u"Hi!\""}, {u"Why?", true, u"Why?"},
      {u"Hi", false, u"Hi"},            {u"Hi. ", false, u"Hi. "},   {u"\"Hi\"", false, u"\"Hi\""},
      {u"\r", false, u""},
  };
  for (const SentenceCase& tc : cases) {
    Ctrl c;
    c.SetTextEx(tc.in);
    EXPECT_EQ(EndsSentence(c), tc.ends);
    EXPECT_EQ(c.GetTextEx(), tc.after);
  }
}

TEST(CaptionEditText, FindNextWordForwardAndBackward) {
  Ctrl c;
  c.SetTextEx(u"  one\rtwo  ");
  // The end is inclusive: "one" takes indexes 2 to 4, the break is 5 and "two" takes 6 to 8.
  long start = 0, end = -1;
  ASSERT_TRUE(FindNextWord(c, start, end, false));
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 4);
  // Starts on the break itself, which is skipped like a blank.
  start = 5;
  ASSERT_TRUE(FindNextWord(c, start, end, false));
  EXPECT_EQ(start, 6);
  EXPECT_EQ(end, 8);
  start = c.GetTextLengthEx();
  ASSERT_TRUE(FindNextWord(c, start, end, true));
  EXPECT_EQ(start, 7);  // the index after the last word's first character
  EXPECT_EQ(end, 8);
  start = 9;
  // Just past "two", where two spaces are left and no word can be found.
  long s2 = 9, e2 = 0;
  EXPECT_FALSE(FindNextWord(c, s2, e2, false));
  c.SetTextEx(u"   ");
  start = 3;
  EXPECT_FALSE(FindNextWord(c, start, end, true));
}

TEST(CaptionEditText, ToUtf8BytesKeepsUnitsFromU0800) {
  // The result holds one UTF-8 byte per 16-bit unit. The euro sign becomes the three units E2 82
  // AC, while the section sign comes out as E2 99 AA, the bytes of the music note U+266A, and not
  // as its own encoding.
  std::u16string s = u"a\u00A7\u00E9\u20ACb";
  EXPECT_EQ(ToUtf8Bytes(s), 0);
  EXPECT_EQ(s, u"a\u00E2\u0099\u00AA\u00C3\u00A9\u00E2\u0082\u00ACb");
}

// ---- characters, lines, formats ----------------------------------------------------------------------

TEST(CaptionEditChars, GetCharAtReadsMarksAndSurrogatePairs) {
  Ctrl c;
  // Four units: the letter, the break and a surrogate pair at 2 and 3.
  c.SetTextEx(u"a\r\U0001F600");
  std::u16string ch;
  EXPECT_EQ(c.GetCharAt(1, ch), 1);
  EXPECT_EQ(ch, u"\r");
  // Returns the index of the character's last unit, so a caller steps on by adding one to the
  // result and doesn't land inside a pair.
  EXPECT_EQ(c.GetCharAt(2, ch), 3);
  EXPECT_EQ(ch, u"\U0001F600");
  EXPECT_EQ(c.GetTextEnd(), 4);
  // At the end of the text the index comes back unchanged with an empty string, which tells the
  // end apart from a real character.
  EXPECT_EQ(c.GetCharAt(4, ch), 4);
  EXPECT_TRUE(ch.empty());
}

TEST(CaptionEditChars, IsParagraphEndAtSkipsSpaces) {
  Ctrl c;
  c.SetTextEx(u"ab  \rc");
  // From index 2 two spaces are skipped to reach the break at 4. Index 5 is a letter, and 6, the
  // end of the text, counts as a paragraph end too.
  EXPECT_TRUE(c.IsParagraphEndAt(2));
  EXPECT_FALSE(c.IsParagraphEndAt(0));
  EXPECT_FALSE(c.IsParagraphEndAt(5));
  EXPECT_TRUE(c.IsParagraphEndAt(6));
}

TEST(CaptionEditLines, HardLinesUnlessALayoutWidthIsGiven) {
  Ctrl c;
  c.SetTextEx(u"a\r\nbb\r");
  EXPECT_EQ(c.GetTextEx(), u"a\rbb\r");
  EXPECT_EQ(c.GetTextLengthEx(), 5);
  // The final break opens an empty third line, so the count is one more than the number of breaks.
  EXPECT_EQ(c.GetLineCount(), 3);
  EXPECT_EQ(c.LineIndex(1), 2);
  EXPECT_EQ(c.LineIndex(3), -1);
  // Takes a character index, not a line number: index 3 lies in "bb", and index 5 is the empty
  // last line.
  EXPECT_EQ(c.LineLength(3), 2);
  EXPECT_EQ(c.LineLength(5), 0);
  EXPECT_EQ(c.LineFromChar(3), 1);
  std::u16string line;
  EXPECT_EQ(c.GetLine(1, line), 2);
  EXPECT_EQ(line, u"bb");

  c.SetTextEx(u"aaaa bbbb cccc");
  EXPECT_EQ(c.GetLineCount(), 1);
  // "aaaa bbbb " fills exactly 10 columns with its space, so the next line starts at index 10.
  c.SetLayoutWidth(10);
  EXPECT_EQ(c.GetLineCount(), 2);
  EXPECT_EQ(c.LineIndex(1), 10);
  EXPECT_EQ(c.LineLength(0), 10);  // the breaking space stays on its line
}

TEST(CaptionEditFormats, SelectionFormatReportsWhatVaries) {
  Ctrl c;
  c.SetTextEx(u"Hello world");
  c.SetSel(0, 5);
  c.SetSelectionCharFormat(Effect(CFM_BOLD, CFE_BOLD));
  CHARFORMAT2W cf;
  c.SetSel(0, 5);
  EXPECT_TRUE(c.GetSelectionCharFormat(cf) & CFM_BOLD);
  EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
  c.SetSel(0, -1);
  uint32_t mask = c.GetSelectionCharFormat(cf);
  // A property that differs inside the selection is left out of the returned mask, so its value in
  // cf must not be read. Italic and face are the same throughout and stay in.
  EXPECT_FALSE(mask & CFM_BOLD);
  EXPECT_TRUE(mask & CFM_ITALIC);
  EXPECT_TRUE(mask & CFM_FACE);

  c.SetSel(6, 11);
  c.SetSelectionCharFormat(Colour(RichTextRgb(0, 255, 0)));
  CHARFORMAT2W at = c.GetCharFormatAt(7);
  EXPECT_FALSE(at.dwEffects & CFE_AUTOCOLOR);
  EXPECT_EQ(at.crTextColor, RichTextRgb(0, 255, 0));
  CHARFORMAT2W autoColour;
  autoColour.dwMask = CFM_COLOR;
  // Back to the automatic colour: the mask names the colour and the effect bit overrides the one
  // set before.
  autoColour.dwEffects = CFE_AUTOCOLOR;
  c.SetSelectionCharFormat(autoColour);
  EXPECT_TRUE(c.GetCharFormatAt(7).dwEffects & CFE_AUTOCOLOR);
}

TEST(CaptionEditFormats, TypingFormatAndReplaceSel) {
  Ctrl c;
  c.SetTextEx(u"ab");
  // With nothing selected, the format set next applies to no existing character but is kept for
  // the text typed at the caret.
  c.SetSel(1, 1);
  c.SetSelectionCharFormat(Effect(CFM_ITALIC, CFE_ITALIC));
  c.ReplaceSel(u"X");
  EXPECT_EQ(c.GetTextEx(), u"aXb");
  EXPECT_TRUE(c.GetCharFormatAt(1).dwEffects & CFE_ITALIC);
  c.ReplaceSel(u"Y");  // typing goes on in the inserted text's format
  EXPECT_TRUE(c.GetCharFormatAt(2).dwEffects & CFE_ITALIC);
  // Puts the caret at the end of the text; the CR LF inserted there is stored as a single break.
  c.SetSel(-1, -1);
  c.ReplaceSel(u"\r\nZ");
  EXPECT_EQ(c.GetTextEx(), u"aXYb\rZ");
  c.SetSel(0, 2);
  c.Clear();
  EXPECT_EQ(c.GetTextEx(), u"Yb\rZ");
  EXPECT_TRUE(c.Content().IsConsistent());
}

TEST(CaptionEditFormats, ParagraphsSplitAndMergeWithTheirAlignment) {
  Ctrl c;
  c.SetTextEx(u"abcd");
  PARAFORMAT2 pf;
  pf.dwMask = PFM_ALIGNMENT;
  pf.wAlignment = PFA_CENTER;
  c.SetParaFormat(pf);
  // Splitting inside a centred paragraph must give both halves its alignment.
  c.SetSel(2, 2);
  c.ReplaceSel(u"\r");
  EXPECT_EQ(c.Content().paraAlign, (std::vector<uint16_t>{PFA_CENTER, PFA_CENTER}));
  c.SetSel(3, 3);
  pf.wAlignment = PFA_RIGHT;
  c.SetParaFormat(pf);
  PARAFORMAT2 got;
  c.SetSel(0, -1);
  EXPECT_EQ(c.GetParaFormat(got), 0u);  // varies
  // Selects just the break at index 2, so replacing it with nothing joins the two paragraphs.
  c.SetSel(2, 3);
  c.ReplaceSel(u"");
  EXPECT_EQ(c.GetTextEx(), u"abcd");
  EXPECT_EQ(c.Content().paraAlign, (std::vector<uint16_t>{PFA_RIGHT}));  // the surviving mark's paragraph
}

TEST(CaptionEditFormats, DominantFormatIsTheMostFrequentAtLineMiddles) {
  Ctrl c;
  // The last line has two Times letters and then five Arial ones, so its middle is Arial and Arial
  // wins 3 lines to 1. Sampling the first letters instead would give a tie of 2 to 2.
  c.SetRtf("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Times;}}{\\colortbl ;\\red255\\green0\\blue0;}"
           "\\f0\\cf1 aaaa\\par\\f1\\cf0 bbbb\\par\\f0\\cf1 cccc\\par\\f1\\cf0 dd\\f0\\cf1 ddddd}");
  CHARFORMAT2W cf;
  ASSERT_TRUE(c.GetDominantCharFormat(cf));
  EXPECT_EQ(cf.FaceName(), u"Arial");
  EXPECT_EQ(cf.crTextColor, RichTextRgb(255, 0, 0));
  Ctrl empty;
  EXPECT_FALSE(empty.GetDominantCharFormat(cf));
}

struct LoadCase {
  const char* name;
  std::string bytes;
  int mode;
  // Whether a byte order mark at the start may choose the encoding. When it is false, or there is
  // no mark, the mode decides.
  bool bom;
  std::u16string text;
};

class LoadTextTable : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTextTable, DecodesByMarkOrMode) {
  Ctrl c;
  c.LoadTextBytes(GetParam().bytes, GetParam().mode, GetParam().bom);
  EXPECT_EQ(c.GetTextEx(), GetParam().text);
}

// Rows with zero bytes give their length, since a plain literal would end at the first zero. In
// ANSI, 0x80 reads as the euro sign. With the flag off, UTF-8 mode still drops its mark, while
// ANSI mode shows the three bytes as letters. CR LF and a lone LF both become one break.
const LoadCase kLoad[] = {
    {"AnsiDefault", "caf\xe9 \x80\r\nx", Ctrl::TextAnsi, true, u"caf\u00E9 \u20AC\rx"},
    {"Utf8MarkOverridesMode", "\xEF\xBB\xBF\xE2\x99\xAA\nb", Ctrl::TextAnsi, true, u"\u266A\rb"},
    {"Utf16LeMark", std::string("\xFF\xFE\x16\x04\n\0", 6), Ctrl::TextAnsi, true, u"\u0416\r"},
    {"Utf16BeMark", std::string("\xFE\xFF\x04\x16", 4), Ctrl::TextUtf8, true, u"\u0416"},
    {"MarkIgnoredWithoutFlag", "\xEF\xBB\xBFx", Ctrl::TextAnsi, false, u"\u00EF\u00BB\u00BFx"},
    {"Utf8ModeDropsItsMark", "\xEF\xBB\xBFx", Ctrl::TextUtf8, false, u"x"},
    {"Utf16BeModeNoMark", std::string("\0a\0b", 4), Ctrl::TextUtf16BE, true, u"ab"},
    {"UnknownModeIsAnsi", "\xe9", 7, false, u"\u00E9"},
};

INSTANTIATE_TEST_SUITE_P(CaptionEdit, LoadTextTable, ::testing::ValuesIn(kLoad),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CaptionEditLoad, LoadTextFileReadsAFile) {
  Ctrl c;
  // A path that can't be opened must be reported as false.
  EXPECT_FALSE(c.LoadTextFile(std::string(QUILLO_BINARY_DIR) + "/no/such/file.txt", Ctrl::TextAnsi, true));
}

}  // namespace

namespace {

// The rounds exactly as the operator sees them, one rewrap per round, as a second oracle for the quick
// forms of SquareUp and Expand.
void SquareUpByRounds(Ctrl& c, int style) {
  // Leaves out 0x20, so runs of breaks are not shortened here. The cleaned text stays even when
  // the early return below finds nothing to square up.
  c.CleanUpSpaces(0x1F);
  bool space = false;
  int longest = c.GetLongestLine(&space);
  if (c.GetLineCount() < 2 || !space) return;
  for (;;) {
    // Kept for taking the round back, because a round is judged by its result and can't be ruled
    // out beforehand.
    CRichTextContent saved = c.Content();
    int lines = c.GetLineCount();
    // One column less than the longest line forces that line to break. For the 34-column table
    // row, 33 gives a longest line of 29, then 28 gives 21, then 20 needs three lines and is taken
    // back, so 21 stays.
    c.WrapToWidth(std::max(12, longest - 1), style, false);
    int now = c.GetLongestLine();
    // A round that doesn't shorten the longest line, as when a long word can't be broken, must end
    // the loop: the next round would use the same width again.
    if (c.GetLineCount() > lines || now >= longest || now <= 12) {
      c.SetContent(saved);
      return;
    }
    longest = now;
  }
}

void ExpandByRounds(Ctrl& c, int width, int style) {
  c.CleanUpSpaces(0x1F);
  if (c.GetLineCount() < 2) return;
  // Taken after the clean-up, so giving up leaves the text cleaned but with its line breaks as
  // they were.
  CRichTextContent original = c.Content();
  int longest = c.GetLongestLine(), lines = c.GetLineCount();
  for (int w = longest + 1; w <= width; ++w) {
    // Each width starts from the same text, so the result doesn't depend on the wraps tried before
    // it.
    c.SetContent(original);
    c.WrapToWidth(w, style, false);
    if (c.GetLineCount() > lines) break;
    // The first change of the longest line is kept and wider widths are not tried. Finishing the
    // loop or growing the line count restores the original instead.
    if (c.GetLongestLine() != longest) return;
  }
  c.SetContent(original);
}

TEST(CaptionEditWrap, QuickSquareUpAndExpandMatchTheRounds) {
  // A fixed seed makes the trials the same on each run, so a trial number in a failure can be
  // reproduced.
  unsigned seed = 7;
  auto next = [&](unsigned n) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after very few steps, so the lowest eight are
    // dropped before the remainder is taken.
    return (seed >> 8) % n;
  };
  for (int trial = 0; trial < 3000; ++trial) {
    std::u16string text;
    int words = 2 + static_cast<int>(next(14));
    for (int k = 0; k < words; ++k) {
      if (k) text += next(4) == 0 ? u'\r' : u' ';
      // About one word in five may reach 20 letters, longer than the floor of 12 and than many of
      // the widths, which exercises words that can't be broken.
      int len = 1 + static_cast<int>(next(next(5) == 0 ? 20 : 8));
      for (int i = 0; i < len; ++i) text += static_cast<char16_t>(u'a' + next(26));
    }
    int style = static_cast<int>(next(2));
    int width = 8 + static_cast<int>(next(40));
    SCOPED_TRACE(::testing::Message() << "trial " << trial << " style " << style << " width " << width);
    Ctrl quick, rounds;
    quick.SetTextEx(text);
    rounds.SetTextEx(text);
    quick.SquareUp(style);
    SquareUpByRounds(rounds, style);
    ASSERT_EQ(quick.GetTextEx(), rounds.GetTextEx());
    // Expand must start from the raw text again, not from what SquareUp left.
    quick.SetTextEx(text);
    rounds.SetTextEx(text);
    quick.Expand(width, style);
    ExpandByRounds(rounds, width, style);
    ASSERT_EQ(quick.GetTextEx(), rounds.GetTextEx());
  }
}

TEST(CaptionEditWrap, SquareUpOfALongTextStaysQuick) {
  // Two lines, one of them very long: the rounds would rewrap tens of thousands of times.
  std::u16string text;
  for (int i = 0; i < 40000; ++i) text += u"word ";
  text += u"\rend";
  Ctrl c;
  c.SetTextEx(text);
  c.SquareUp(Ctrl::BreakTopDown);
  EXPECT_EQ(c.GetLineCount(), 2);
  // Two lines can't do better than about half: 20000 words make 99999 columns, and the other 20000
  // with " end" make 100003. One column less would push a word onto a third line, so the bound
  // leaves a little room above 100003.
  EXPECT_LT(c.GetLongestLine(), 100100);
}

}  // namespace

namespace {

TEST(CaptionEditFormats, AppendingPieceByPieceKeepsParagraphsInStep) {
  // The way decoders build text: many small insertions at the end, some of them line breaks.
  Ctrl c;
  std::u16string expect;
  for (int i = 0; i < 20000; ++i) {
    // Breaks come at i = 6, 13, 20 and so on, 2857 in all, with the last piece being letters.
    std::u16string piece = i % 7 == 6 ? u"\r" : u"ab";
    c.SetSel(-1, -1);
    c.ReplaceSel(piece);
    expect += piece;
  }
  EXPECT_EQ(c.GetTextEx(), expect);
  EXPECT_TRUE(c.Content().IsConsistent());
  // Now a break near the start, inside the first "ab", where the thousands of paragraphs behind it
  // have to move along.
  c.SetSel(1, 1);
  c.ReplaceSel(u"\r");
  EXPECT_TRUE(c.Content().IsConsistent());
  // One for the line after the last break and one for the break just inserted, which expect
  // doesn't have: 2857 + 2 = 2859.
  EXPECT_EQ(c.GetLineCount(), static_cast<int>(std::count(expect.begin(), expect.end(), u'\r')) + 2);
}

}  // namespace
