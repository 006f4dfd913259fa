// RTF reading and canonical writing of caption text.
#include "document/CCaptionEditCtrl.h"
#include "document/RichTextHelpers.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One run of equal look, as a test writes it: text plus the fields that matter for caption text.
struct TextRun {
  std::u16string text;
  uint32_t effects;  // CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE (colour effects checked separately)
  int color;         // -1 automatic, else 0x00BBGGRR
  int back;          // -1 automatic
  std::u16string face;
  int height;        // twips
};

// Walks the text one character at a time and joins neighbours whose five look fields agree.
// Paragraph marks count as characters, so they can join or split runs like letters do.
std::vector<TextRun> RunsOf(const CRichTextContent& c) {
  std::vector<TextRun> runs;
  for (size_t i = 0; i < c.text.size(); ++i) {
    const CHARFORMAT2W& f = c.FormatAt(i);
    // The automatic flags decide about colour, not the stored value: with the flag set the colour
    // is reported as -1, whatever number the format still holds.
    TextRun r{std::u16string(1, c.text[i]), f.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE),
          (f.dwEffects & CFE_AUTOCOLOR) ? -1 : static_cast<int>(f.crTextColor),
          (f.dwEffects & CFE_AUTOBACKCOLOR) ? -1 : static_cast<int>(f.crBackColor), f.FaceName(), f.yHeight};
    if (!runs.empty() && runs.back().effects == r.effects && runs.back().color == r.color &&
        runs.back().back == r.back && runs.back().face == r.face && runs.back().height == r.height)
      runs.back().text += r.text;
    else
      runs.push_back(r);
  }
  return runs;
}

struct RtfCase {
  const char* name;
  const char* rtf;
  std::vector<TextRun> runs;
  // One entry per paragraph, so its length also fixes how many paragraphs the reader must produce.
  std::vector<uint16_t> align;
};

// Has to stand above the table: the entries copy this string while they are being initialised, and
// objects in one source file are initialised in the order of their definitions.
const std::u16string kArial = u"Arial";

// Sizes are given in half-points but expected in twips, so \fs20 becomes 200 and \fs17 becomes
// 170. Colour 0 is automatic, and \cf1 picks the first entry after the leading semicolon: red 255
// is 0x0000FF because red sits in the low byte. One closing \par adds no paragraph, while two
// leave a blank one, as in "a\r" with two alignments.
const RtfCase kCases[] = {
    {"BoldAndColourRuns",
     "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\r\n"
     "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
     "\\viewkind4\\uc1\\pard\\f0\\fs20 Hello \\b\\cf1 red\\b0\\cf0  and \\cf2\\highlight1 blue\\cf0\\highlight0\\par\r\n}",
     {{u"Hello ", 0, -1, -1, kArial, 200},
      {u"red", CFE_BOLD, 0x0000FF, -1, kArial, 200},
      {u" and ", 0, -1, -1, kArial, 200},
      {u"blue", 0, 0xFF0000, 0x0000FF, kArial, 200}},
     {PFA_LEFT}},
    {"CurrentRichEditOutput",
     "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}}\r\n"
     "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
     "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
     "\\pard\\sa200\\sl276\\slmult1\\qc\\cf1\\b\\f0\\fs22\\lang9 Hello\\cf0\\b0\\par\r\n}\r\n",
     {{u"Hello", CFE_BOLD, 0x0000FF, -1, u"Calibri", 220}},
     {PFA_CENTER}},
    {"OlderRichEditOutputWithSymbolFont",
     "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fswiss MS Sans Serif;}{\\f1\\froman\\fcharset2 Symbol;}}\r\n"
     "\\pard\\plain\\f0\\fs17 x\\plain\\f1\\fs17 \\'b7\\plain\\f0\\fs17 y\\par }",
     {{u"x", 0, -1, -1, u"MS Sans Serif", 170}, {u"\u00B7", 0, -1, -1, u"Symbol", 170},
      {u"y", 0, -1, -1, u"MS Sans Serif", 170}},
     {PFA_LEFT}},
    {"CentredParagraphs",
     "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\qc\\f0\\fs24 one\\par two\\par\\pard three\\par}",
     {{u"one\rtwo\rthree", 0, -1, -1, kArial, 240}},
     {PFA_CENTER, PFA_CENTER, PFA_LEFT}},
    {"MusicNoteAndCodePage",
     "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\\pard\\f0\\fs20 "
     "\\u9834\\'3f caf\\'e9 \\'80 \\'a7\\par}",
     {{u"\u266A caf\u00E9 \u20AC \u00A7", 0, -1, -1, kArial, 200}},
     {PFA_LEFT}},
    {"FontCharsetChoosesCodePage",
     "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fswiss\\fcharset204 Tahoma;}}"
     "\\f0\\fs20 \\'c0\\f1\\'c0}",
     {{u"\u00C0", 0, -1, -1, kArial, 200}, {u"\u0410", 0, -1, -1, u"Tahoma", 200}},
     {PFA_LEFT}},
    {"PcCharsetsReadThePublishedPcCodePages",  // 254: code page 437, 255: code page 850
     "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fmodern\\fcharset254 Terminal;}{\\f1\\fmodern\\fcharset255 Fixed;}}"
     "\\f0\\fs20 \\'b3\\'9b\\'f9\\'ff\\f1\\'9b\\'d5\\'e1}",
     {{u"\u2502\u00A2\u2219\u00A0", 0, -1, -1, u"Terminal", 200}, {u"\u00F8\u0131\u00DF", 0, -1, -1, u"Fixed", 200}},
     {PFA_LEFT}},
    {"UnicodeSkipCountAndSurrogates",
     "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\\uc2 \\u-10179\\'3f\\'3f\\u-8704??x\\uc0\\u233 y}",
     {{u"\U0001F600x\u00E9y", 0, -1, -1, kArial, 200}},
     {PFA_LEFT}},
    {"ItalicUnderlinePlainAndRight",
     "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\qr\\f0\\fs20\\i\\ul a\\ulnone b\\plain\\f0\\fs20 c}",
     {{u"a", CFE_ITALIC | CFE_UNDERLINE, -1, -1, kArial, 200},
      {u"b", CFE_ITALIC, -1, -1, kArial, 200},
      {u"c", 0, -1, -1, kArial, 200}},
     {PFA_RIGHT}},
    {"LineAndTabAndSymbols",
     "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 a\\line b\\tab c\\{\\}\\\\\\~\\emdash}",
     {{u"a\rb\tc{}\\\u00A0\u2014", 0, -1, -1, kArial, 200}},
     {PFA_LEFT, PFA_LEFT}},
    {"UnknownDestinationsSkipped",
     "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\generator Something 1.0;}{\\info{\\title x}}"
     "{\\stylesheet{\\s0 Normal;}}\\f0\\fs20 {\\*\\unknowndest hidden}shown{\\pict\\bin4 {}}\\par}",
     {{u"shown", 0, -1, -1, kArial, 200}},
     {PFA_LEFT}},
    {"GroupsRestoreState",
     "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}\\f0\\fs20 a{\\b\\f1\\fs40 b}c}",
     {{u"a", 0, -1, -1, kArial, 200},
      {u"b", CFE_BOLD, -1, -1, u"Times New Roman", 400},
      {u"c", 0, -1, -1, kArial, 200}},
     {PFA_LEFT}},
    {"FontTableWithoutInnerGroups",
     "{\\rtf1\\ansi\\deff1{\\fonttbl\\f0\\fnil Courier;\\f1\\fnil Verdana;}\\fs20 x}",
     {{u"x", 0, -1, -1, u"Verdana", 200}},
     {PFA_LEFT}},
    {"TrailingBlankParagraphKept",
     "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 a\\par\\par}",
     {{u"a\r", 0, -1, -1, kArial, 200}},
     {PFA_LEFT, PFA_LEFT}},
};

class RtfReadTable : public ::testing::TestWithParam<RtfCase> {};

// Checks the reader against the table first, then the writer against the reader: the output has to
// read back to the same text and alignment and to write the same bytes again.
TEST_P(RtfReadTable, ReadsExpectedRunsAndRewritesIdentically) {
  const RtfCase& tc = GetParam();
  CCaptionEditCtrl ctrl;
  ctrl.SetRtf(tc.rtf);
  const CRichTextContent& c = ctrl.Content();
  ASSERT_TRUE(c.IsConsistent());
  std::vector<TextRun> runs = RunsOf(c);
  // Fatal on purpose, because the loop below indexes both lists by the same number.
  ASSERT_EQ(runs.size(), tc.runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(runs[i].text, tc.runs[i].text);
    EXPECT_EQ(runs[i].effects, tc.runs[i].effects);
    EXPECT_EQ(runs[i].color, tc.runs[i].color);
    EXPECT_EQ(runs[i].back, tc.runs[i].back);
    EXPECT_EQ(runs[i].face, tc.runs[i].face);
    EXPECT_EQ(runs[i].height, tc.runs[i].height);
  }
  EXPECT_EQ(c.paraAlign, tc.align);

  // Write, read, write: the same bytes, pure 7-bit ASCII, and the same content.
  std::string once = ctrl.GetRtf();
  // The loop variable is unsigned; with a signed char, a byte such as 0xE9 would be negative and
  // pass the test.
  for (unsigned char ch : once) ASSERT_LT(ch, 0x80);
  CCaptionEditCtrl again;
  again.SetRtf(once);
  EXPECT_EQ(again.GetRtf(), once);
  EXPECT_EQ(again.GetTextEx(), ctrl.GetTextEx());
  EXPECT_EQ(again.Content().paraAlign, c.paraAlign);
}

// The case name becomes part of the test name, so gtest requires it to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(RichEditRtf, RtfReadTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RtfWriter, EqualContentFromDifferentSourcesWritesEqualBytes) {
  // The same look written two ways by two programs normalises to one text.
  const char* a = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\\pard\\qc\\f0\\fs20 Hi \\b there\\b0\\par}";
  const char* b =
      "{\\rtf1\\ansi\\deff3{\\fonttbl{\\f3\\fnil\\fcharset0 Arial;}}{\\colortbl;}\\pard\\qc\\plain\\f3\\fs20 Hi "
      "{\\b there}}";
  EXPECT_EQ(NormalizeRtf(a), NormalizeRtf(b));
}

TEST(RtfWriter, FormatOfAParagraphMarkDoesNotChangeTheBytes) {
  CCaptionEditCtrl plain, boldMark;
  plain.SetTextEx(u"one\rtwo\r\rthree");
  boldMark.SetTextEx(u"one\rtwo\r\rthree");
  CHARFORMAT2W bold;
  bold.dwMask = CFM_BOLD;
  bold.dwEffects = CFE_BOLD;
  // Positions count from 0: the mark after "one" is at 3, and those after "two" are at 7 and 8.
  // The second selection therefore hits the mark of the empty paragraph, which has no text of its
  // own to carry a format.
  boldMark.SetSel(3, 4);
  boldMark.SetSelectionCharFormat(bold);
  boldMark.SetSel(8, 9);
  boldMark.SetSelectionCharFormat(bold);
  EXPECT_EQ(boldMark.GetRtf(), plain.GetRtf());
}

TEST(RtfWriter, EmptyTextKeepsItsTypingFormat) {
  CCaptionEditCtrl ctrl;
  CHARFORMAT2W cf;
  cf.dwMask = CFM_BOLD | CFM_FACE | CFM_SIZE;
  cf.dwEffects = CFE_BOLD;
  cf.yHeight = 300;
  cf.SetFaceName(u"Arial");
  // With no characters present, the format exists only as the one the next typed letter would get.
  // The writer must still put it in the RTF, or a cleared caption would lose its font on the next
  // load.
  ctrl.SetDefaultCharFormat(cf);
  std::string rtf = ctrl.GetRtf();
  CCaptionEditCtrl other;
  other.SetRtf(rtf);
  EXPECT_TRUE(other.GetTextEx().empty());
  EXPECT_EQ(other.GetRtf(), rtf);
  CHARFORMAT2W typing;
  // The text is empty, so the selection covers nothing and the call reports the typing format.
  other.GetSelectionCharFormat(typing);
  EXPECT_EQ(typing.FaceName(), u"Arial");
  EXPECT_TRUE(typing.dwEffects & CFE_BOLD);
}

TEST(RtfWriter, EscapesEveryNonAsciiUnitAndSpecialCharacter) {
  CCaptionEditCtrl ctrl;
  ctrl.SetTextEx(u"{a\\b}\t\u00E9\u20AC\u266A\u0416\U0001F600\x01");
  std::string rtf = ctrl.GetRtf();
  for (unsigned char ch : rtf) ASSERT_LT(ch, 0x80);
  EXPECT_NE(rtf.find("\\{a\\\\b\\}\\tab\\'e9\\'80\\u9834\\'3f\\u1046\\'3f\\u-10179\\'3f\\u-8704\\'3f\\'01"),
            std::string::npos)
      << rtf;
  CCaptionEditCtrl back;
  back.SetRtf(rtf);
  EXPECT_EQ(back.GetTextEx(), ctrl.GetTextEx());
}

TEST(RtfReader, NonRtfInputReadsAsPlainText) {
  CRichTextContent c;
  // The false return tells the caller that the input was not RTF, yet the content is filled all
  // the same: CR LF becomes one \r, and byte 0xE9 is read as é.
  EXPECT_FALSE(CRtfReader::Read("plain\r\nline\xe9", DefaultCaptionCharFormat(), c));
  EXPECT_EQ(c.text, u"plain\rline\u00E9");
  EXPECT_TRUE(c.IsConsistent());
}

struct HostileCase {
  const char* name;
  std::string rtf;
  std::u16string text;  // the best-effort text expected
};

// Wraps "b" in n nested groups, with "a" before and "c" after them. Getting "abc" back shows that
// the reader goes down to the innermost group and finds its way out again without losing count.
std::string Deep(int n) { return "{\\rtf1 a" + std::string(n, '{') + "b" + std::string(n, '}') + "c}"; }

class RtfHostile : public ::testing::TestWithParam<HostileCase> {};

// Whatever text is recovered from damaged input, the content must be consistent, and from the
// first write onward the RTF must no longer change.
TEST_P(RtfHostile, GivesBestEffortText) {
  CCaptionEditCtrl ctrl;
  ctrl.SetRtf(GetParam().rtf);
  EXPECT_TRUE(ctrl.Content().IsConsistent());
  EXPECT_EQ(ctrl.GetTextEx(), GetParam().text);
  std::string out = ctrl.GetRtf();
  CCaptionEditCtrl again;
  again.SetRtf(out);
  EXPECT_EQ(again.GetRtf(), out);
}

const HostileCase kHostile[] = {
    {"UnbalancedOpenGroups", "{\\rtf1 {{{\\b a", u"a"},
    {"ExtraClosingGroupEndsDocument", "{\\rtf1 a}}}b", u"a"},
    {"DeepNesting", Deep(100000), u"abc"},
    // The "b" is the one-character fallback of the \\u.
    {"HugeNumbers", "{\\rtf1\\fs99999999999999999999 a\\u99999999999999 b\\uc99999 \\cf-2147483649 c}", u"a\uffffc"},
    {"TruncatedHexEscape", "{\\rtf1 a\\'4", u"a"},
    {"BadHexEscape", "{\\rtf1 a\\'zzb}", u"azzb"},
    {"TrailingBackslash", "{\\rtf1 a\\", u"a"},
    {"HugeBinLength", "{\\rtf1 a\\bin2147483647 xyz}", u"a"},
    {"NegativeUnicodeFallbackCount", "{\\rtf1\\uc-5 \\u65 ?B}", u"AB"},
    {"OverlongControlWord", "{\\rtf1 " + std::string(5000, 'x').insert(0, "\\") + " z}", u"z"},
    {"EmptyInput", "", u""},
};

INSTANTIATE_TEST_SUITE_P(RichEditRtf, RtfHostile, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CaptionEditCtrl, StreamInTurnsMusicNoteIntoSectionSign) {
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 \\u9834\\'3f la \\u9834\\'3f\\par}";
  CByteSource src(rtf);
  CCaptionEditCtrl ctrl;
  // Streaming in replaces each music note, U+266A, with the section sign, U+00A7, and must read
  // the source to its end.
  ctrl.StreamInBuffer(src, false);
  EXPECT_EQ(ctrl.GetTextEx(), u"\u00A7 la \u00A7");
  EXPECT_TRUE(src.AtEnd());
  // SetRtf keeps the note as written.
  ctrl.SetRtf(rtf);
  EXPECT_EQ(ctrl.GetTextEx(), u"\u266A la \u266A");
}

TEST(CaptionEditCtrl, StreamOutPlainWritesCrLfAnsi) {
  CCaptionEditCtrl ctrl;
  ctrl.SetTextEx(u"caf\u00E9\r\u266Ax");
  CByteSink sink;
  ctrl.StreamOutFile(sink, true);
  // The inner \r becomes CR LF, é becomes the single byte 0xE9, and the music note, which the code
  // page lacks, becomes a question mark.
  EXPECT_EQ(sink.Bytes(), std::string("caf\xe9\r\n?x"));
}

}  // namespace

namespace {

// Found by fuzzing: a face name cut at 31 units that ends in a blank came back without it.
TEST(RtfReader, LongFaceNamesAreCutAndTrimmedTheSameWayEveryTime) {
  // The name has 30 letters, a blank and 10 more letters, 41 units in all. Cutting at 31 leaves
  // the blank at the end, so trimming has to follow the cut and leave 30 letters; otherwise the
  // first write and the second would differ.
  std::string face = std::string(30, 'x') + " yyyyyyyyyy";
  std::string rtf = "{\\rtf1{\\fonttbl{\\f0\\fnil " + face + ";}}\\f0 a}";
  CCaptionEditCtrl ctrl;
  ctrl.SetRtf(rtf);
  EXPECT_EQ(ctrl.GetCharFormatAt(0).FaceName(), std::u16string(30, u'x'));
  std::string once = ctrl.GetRtf();
  CCaptionEditCtrl again;
  again.SetRtf(once);
  EXPECT_EQ(again.GetRtf(), once);
}

}  // namespace
