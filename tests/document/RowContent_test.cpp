// Storing composed caption text: a content the writer leaves canonical is stored as written, and what is
// stored is byte for byte what storing its RTF through SetRowText (read and written again) gives, for
// canonical contents and for those the check sends the long way.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "document/RichTextHelpers.h"
#include "document/RtfWriter.h"

namespace {

// What the two ways of storing a content leave in a row.
struct Stored {
  // The same content after the trip through RTF text, and after being handed over as a content;
  // the tests want the two equal byte for byte.
  std::string viaRtf, viaContent;
};

// Both ways store into one new document but in different rows, 1 and 2, so neither result
// overwrites the other. A refused store is reported without stopping, and the rows are still read
// for the comparison.
Stored StoreBothWays(const CRichTextContent& c) {
  CQuilloDoc doc;
  while (doc.GetRowCount() < 2) doc.AddRow();
  EXPECT_TRUE(doc.SetRowText(1, CRtfWriter::Write(c)));
  EXPECT_TRUE(doc.SetRowContent(2, c));
  Stored s;
  doc.GetRowText(1, s.viaRtf);
  doc.GetRowText(2, s.viaContent);
  return s;
}

CHARFORMAT2W Format(uint32_t mask, uint32_t effects) {
  CHARFORMAT2W cf;
  cf.dwMask = mask;
  cf.dwEffects = effects;
  return cf;
}

// Composing goes through a plain function pointer, so a lambda in the table must capture nothing.
struct Case {
  const char* name;
  bool canonical;  // what WritesCanonical answers
  void (*compose)(CCaptionEditCtrl&);
};

void ColourRuns(CCaptionEditCtrl& c) {
  c.SetTextEx(u"Red and yellow\rsecond line");
  CHARFORMAT2W cf = Format(CFM_COLOR | CFM_BACKCOLOR, 0);
  cf.crTextColor = RichTextRgb(255, 0, 0);
  cf.crBackColor = RichTextRgb(0, 0, 0);
  c.SetSel(0, 3);
  c.SetSelectionCharFormat(cf);
  // Only the text colour changes; the black background and the mask carry over from the first run.
  cf.crTextColor = RichTextRgb(255, 255, 0);
  c.SetSel(8, 14);
  c.SetSelectionCharFormat(cf);
}

void Effects(CCaptionEditCtrl& c) {
  c.SetTextEx(u"bold italic underline all");
  c.SetSel(0, 4);
  c.SetSelectionCharFormat(Format(CFM_BOLD, CFE_BOLD));
  c.SetSel(5, 11);
  c.SetSelectionCharFormat(Format(CFM_ITALIC, CFE_ITALIC));
  c.SetSel(12, 21);
  c.SetSelectionCharFormat(Format(CFM_UNDERLINE, CFE_UNDERLINE));
  c.SetSel(22, 25);
  c.SetSelectionCharFormat(Format(CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE, CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE));
}

void Alignments(CCaptionEditCtrl& c) {
  c.SetTextEx(u"left\rcentre\rright\rjustified");
  const uint16_t align[] = {PFA_LEFT, PFA_CENTER, PFA_RIGHT, PFA_JUSTIFY};
  for (int p = 0; p < 4; ++p) {
    // An empty selection at the start of line p is enough to choose its paragraph, as a paragraph
    // format needs no selected characters.
    c.SetSel(c.LineIndex(p), c.LineIndex(p));
    PARAFORMAT2 pf;
    pf.dwMask = PFM_ALIGNMENT;
    pf.wAlignment = align[p];
    c.SetParaFormat(pf);
  }
}

void EscapedCharacters(CCaptionEditCtrl& c) {
  c.SetTextEx(std::u16string(u"{braces} \\ back\ttab caf\u00e9 \u266a note \u4e2d \u0001 \u007f ") + u"1 digits");
}

// Four marks make five paragraphs, and only the third has characters, so blank ones stand both
// first and last.
void MarksAndBlankParagraphs(CCaptionEditCtrl& c) { c.SetTextEx(u"\r\rafter two marks\r\r"); }

void EmptyWithFormat(CCaptionEditCtrl& c) {
  c.SetTextEx(u"");
  c.SetSelectionCharFormat(Format(CFM_ITALIC, CFE_ITALIC));
}

void OddFaces(CCaptionEditCtrl& c) {
  c.SetTextEx(u"one two three four");
  CHARFORMAT2W cf = Format(CFM_FACE | CFM_CHARSET, 0);
  // The name holds a semicolon, braces and a backslash, which mean something in an RTF font table,
  // and letters outside ASCII.
  cf.SetFaceName(u"Semi;colon {Face} \\ \u00e9\u4e2d");
  // Set once, this byte stays in cf for all three faces; only the name and the character set
  // change below.
  cf.bPitchAndFamily = 0x22;
  c.SetSel(0, 3);
  c.SetSelectionCharFormat(cf);
  cf.SetFaceName(u"  A face name far longer than the thirty-one units a format holds");
  cf.bCharSet = 204;
  c.SetSel(4, 7);
  c.SetSelectionCharFormat(cf);
  cf.SetFaceName(u"Symbol");
  cf.bCharSet = SYMBOL_CHARSET;
  c.SetSel(8, 13);
  c.SetSelectionCharFormat(cf);
}

// 185 and 190 twips both write \fs19: read back, the two runs are one.
void SizeBetweenHalfPoints(CCaptionEditCtrl& c) {
  c.SetTextEx(u"185 then 190 twips");
  CHARFORMAT2W cf = Format(CFM_SIZE, 0);
  cf.yHeight = 185;
  c.SetSel(0, 8);
  c.SetSelectionCharFormat(cf);
  cf.yHeight = 190;
  // The second run starts where the first ends, at 8, and -1 takes it to the end of the text. With
  // no character between them, nothing keeps the runs apart once their sizes read back equal.
  c.SetSel(8, -1);
  c.SetSelectionCharFormat(cf);
}

void SizeOutOfRange(CCaptionEditCtrl& c) {
  c.SetTextEx(u"huge");
  CHARFORMAT2W cf = Format(CFM_SIZE, 0);
  cf.yHeight = 40000;
  c.SetSel(0, 2);
  c.SetSelectionCharFormat(cf);
}

// Families 0x60 and 0x00 both write \fnil: read back, the two fonts are one.
void FamilyRtfCannotName(CCaptionEditCtrl& c) {
  c.SetTextEx(u"tech family");
  CHARFORMAT2W cf = Format(CFM_FACE, 0);
  cf.SetFaceName(u"Arial");
  cf.bPitchAndFamily = 0x62;
  c.SetSel(0, 4);
  c.SetSelectionCharFormat(cf);
  // The low four bits stay 2, so the family is the only difference between the two fonts.
  cf.bPitchAndFamily = 0x02;
  c.SetSel(5, -1);
  c.SetSelectionCharFormat(cf);
}

void EmptyWithOddSize(CCaptionEditCtrl& c) {
  c.SetTextEx(u"");
  CHARFORMAT2W cf = Format(CFM_SIZE, 0);
  // 3 twips is less than one half point (10 twips), the unit \fs counts in. Without characters,
  // the size can sit only in the format kept for typing.
  cf.yHeight = 3;
  c.SetSelectionCharFormat(cf);
}

TEST(RowContent, StoresWhatSetRowTextStores) {
  const Case cases[] = {
      {"plain", true, [](CCaptionEditCtrl& c) { c.SetTextEx(u"A caption\rof two lines"); }},
      {"colour runs", true, ColourRuns},
      {"effects", true, Effects},
      {"alignments", true, Alignments},
      {"escaped characters", true, EscapedCharacters},
      {"marks and blank paragraphs", true, MarksAndBlankParagraphs},
      {"empty with a typing format", true, EmptyWithFormat},
      {"faces, charsets and families", true, OddFaces},
      {"size between half points", false, SizeBetweenHalfPoints},
      {"size out of range", false, SizeOutOfRange},
      {"family RTF cannot name", false, FamilyRtfCannotName},
      {"empty with an odd size", false, EmptyWithOddSize},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CCaptionEditCtrl ctrl;
    k.compose(ctrl);
    const CRichTextContent& c = ctrl.Content();
    EXPECT_EQ(CRtfWriter::WritesCanonical(c), k.canonical);
    const Stored s = StoreBothWays(c);
    // This must hold whichever answer the check gave; a content it wrongly called canonical would
    // show up here as a difference.
    EXPECT_EQ(s.viaContent, s.viaRtf);
    // A canonical content is stored as written.
    if (k.canonical) {
      EXPECT_EQ(s.viaContent, CRtfWriter::Write(c));
    }
  }
}

// Random contents over the characters and formats that matter to the writer: whenever the check says
// canonical, reading and writing again changes nothing, and the two ways of storing always agree.
TEST(RowContent, RandomContentsAgreeWithTheRoundTrip) {
  // The fixed seed repeats the same draws on each run, so the round number in a failure message
  // leads back to its content.
  std::mt19937 rng(1414);
  // The two surrogate halves, 0xd83d and 0xde00, are drawn separately, so they can also turn up
  // alone or in the wrong order.
  const char16_t alphabet[] = {u'a', u'Z', u'0', u' ', u'\r', u'\t', u'\\', u'{', u'}', u';', u'\n', 0x01,
                               0x7f, 0x80, 0x81, 0xa0, 0xa7, 0xe9, 0x152, 0x2014, 0x266a, 0x4e2d, 0xd83d,
                               0xde00, 0xfffe};
  const char16_t* faces[] = {u"Courier New", u"Arial", u" Padded ", u"Semi;colon", u"\u00e9t\u00e9", u"A"};
  const int32_t heights[] = {180, 200, 10, 32760, 185, 0, -20, 40000};
  const uint8_t families[] = {0x31, 0x00, 0x12, 0x52, 0x61, 0xf0};
  const uint8_t charsets[] = {0, 1, 2, 204, 238, 128};
  const uint16_t aligns[] = {PFA_LEFT, PFA_CENTER, PFA_RIGHT, PFA_JUSTIFY};
  // Gives 0 to n - 1; n must not be 0, which holds for the pool because each round adds at least
  // one format.
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  int canonical = 0;
  for (int round = 0; round < 1500; ++round) {
    CRichTextContent c;
    std::vector<uint32_t> pool;
    const size_t nFormats = 1 + pick(3);
    for (size_t f = 0; f < nFormats; ++f) {
      CHARFORMAT2W cf = DefaultCaptionCharFormat();
      // The first four heights are whole half points and are favoured: 3/4 + 1/4 * 4/8 = 7/8 of
      // the formats get one. Reordering the table would shift the share of canonical contents
      // checked at the end.
      cf.yHeight = pick(4) != 0 ? heights[pick(4)] : heights[pick(std::size(heights))];
      cf.bPitchAndFamily = pick(4) ? 0x31 : families[pick(std::size(families))];
      cf.bCharSet = pick(3) ? 0 : charsets[pick(std::size(charsets))];
      cf.SetFaceName(faces[pick(std::size(faces))]);
      cf.dwEffects = static_cast<uint32_t>(rng()) & CFE_MODEL;
      cf.crTextColor = RichTextRgb(pick(3) * 127, pick(2) * 255, 0);
      cf.crBackColor = RichTextRgb(0, pick(2) * 255, pick(3) * 127);
      pool.push_back(c.formats.Add(cf));
    }
    const size_t length = pick(12);
    for (size_t i = 0; i < length; ++i) {
      const char16_t u = alphabet[pick(std::size(alphabet))];
      c.text.push_back(u);
      c.charFormat.push_back(pool[pick(pool.size())]);
      // There is one alignment per paragraph, which is one more than the marks: "a\rb" has two.
      // The entry for the first paragraph is already in a new content and is only overwritten
      // after the loop.
      if (u == u'\r') c.paraAlign.push_back(aligns[pick(4)]);
    }
    c.paraAlign[0] = aligns[pick(4)];
    if (pick(2)) c.endFormat = c.formats.Get(pool[0]);
    ASSERT_TRUE(c.IsConsistent());
    const std::string written = CRtfWriter::Write(c);
    // Only a yes is put to the proof; a no merely sends the content the long way, which costs time
    // but not correctness.
    if (CRtfWriter::WritesCanonical(c)) {
      ++canonical;
      ASSERT_EQ(NormalizeRtf(written), written) << "round " << round;
    }
    const Stored s = StoreBothWays(c);
    ASSERT_EQ(s.viaContent, s.viaRtf) << "round " << round;
  }
  // Both branches were taken often.
  EXPECT_GT(canonical, 300);
  // Of 1500 rounds, at least 301 must be canonical and at least 101 not, so a change to the tables
  // or odds that starves one branch fails here.
  EXPECT_LT(canonical, 1400);
}

}  // namespace
