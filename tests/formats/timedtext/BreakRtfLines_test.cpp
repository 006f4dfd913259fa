// Line breaking of imported text into caption cells, driven as the free-text import drives it.
#include <gtest/gtest.h>

#include "formats/timedtext/BreakRtfLines.h"

namespace {

// Line ends are stored as CR in formatted text, so LF is changed on the way in. Every character
// gets format 0.
CFormattedText Plain(const std::u16string& s) {
  CFormattedText t;
  for (char16_t c : s) t.Append(c == u'\n' ? u'\r' : c, 0);
  return t;
}

// The rows the free-text loop makes: "" for an empty row, cell lines joined by '|'.
std::vector<std::u16string> Cells(const std::u16string& text, const CBreakSettings& st, bool strip = false) {
  // full holds the whole text, work the stretch being broken and dst the current cell; pos tells
  // how far full has been moved into work. The record keeps pointers to work and dst, so they must
  // outlive it.
  CFormattedText full = Plain(text), work, dst;
  size_t pos = 0;
  BreakLinesRecord rec;
  rec.source = &work;
  rec.destination = &dst;
  rec.bStripCRLF = strip;
  rec.bPlainText = true;
  RefillBreakSource(full, work, pos, true);
  std::vector<std::u16string> rows;
  int guard = 0;
  // Each pass breaks off one cell and then refills work. Without the refill the loop would end
  // with text still waiting in full.
  while (BreakRtfLines(rec, st) && ++guard < 1000) {
    // Any number of blank lines makes one empty row, placed before the cell that follows them.
    if (rec.nBlankLines) rows.push_back(u"");
    std::u16string cell = dst.text;
    while (!cell.empty() && (cell.back() == u' ' || cell.back() == u'\r')) cell.pop_back();
    for (auto& c : cell)
      if (c == u'\r') c = u'|';
    // A cell of nothing but spaces and line ends was trimmed to nothing above and makes no row.
    if (!cell.empty()) rows.push_back(cell);
    RefillBreakSource(full, work, pos, true);
  }
  return rows;
}

CBreakSettings Sentences(int lines = 4) {
  CBreakSettings st;
  st.m_nBreakOption = kBreakAtSentence | kBreakLinesPerCell;
  st.m_nLinesPerCell = lines;
  return st;
}

struct BreakCase {
  const char* name;
  CBreakSettings settings;
  std::u16string text;
  std::vector<std::u16string> rows;
  bool strip = false;
};

TEST(BreakRtfLines, CutsTextIntoCells) {
  // At 16 characters "one two three" fits with 13, but " four," would make 19, so it moves to the
  // second line. The comma then ends the cell, although "five" would still fit there.
  CBreakSettings commas;
  commas.m_nBreakOption = kBreakAtComma | kBreakLinesPerCell | kBreakCharsPerLine;
  commas.m_nLinesPerCell = 2;
  commas.m_nCharsPerLine = 16;
  // The 20-letter word has no space to break at, so it is cut after 12 letters. The other eight
  // share the next line with "uv", 11 characters in all.
  CBreakSettings narrow;
  narrow.m_nBreakOption = kBreakCharsPerLine;
  narrow.m_nCharsPerLine = 12;
  // The end character stays in the cell it closes, and the start character opens the next one.
  CBreakSettings rowChars;
  rowChars.m_bUseRowChars = true;
  rowChars.m_szEndOnChar = u"]";
  rowChars.m_szStartOnChar = u"[";
  CBreakSettings tabs;
  tabs.m_nBreakOption = kBreakNotFreeForm;
  // With no options set, lines hold 32 characters: six four-letter words take 29 and a seventh
  // would need 34. Four such lines fill a cell, so 24 words go into the first and the last three
  // into another.
  CBreakSettings none;

  const BreakCase cases[] = {
      {"two short sentences give two rows", Sentences(), u"Hello there. How are you?",
       {u"Hello there.", u"How are you?"}},
      {"titles, decimals and e.g. do not end the cell", Sentences(),
       u"Dr. Smith paid 3.14 dollars, e.g. cash. Next.", {u"Dr. Smith paid 3.14 dollars,|e.g. cash.", u"Next."}},
      {"two exclamation marks end after the second", Sentences(), u"Stop!! Now.", {u"Stop!!", u"Now."}},
      {"a closing quote stays with the sentence", Sentences(), u"He said \"go.\" Then left.",
       {u"He said \"go.\"", u"Then left."}},
      {"a long word is cut at the line length", narrow, u"abcdefghijklmnopqrst uv", {u"abcdefghijkl|mnopqrst uv"}},
      {"the comma bit ends the cell after the comma", commas, u"one two three four, five six seven",
       {u"one two three|four,", u"five six seven"}},
      {"one empty line gives one empty row", none, u"First para.\n\nSecond para.", {u"First para.", u"", u"Second para."}},
      {"two empty lines still give one empty row", none, u"First.\n\n\nSecond.", {u"First.", u"", u"Second."}},
      {"a hard wrap is joined with the strip option", none, u"one\ntwo\nthree\n\nfour",
       {u"one two three", u"", u"four"}, true},
      {"without the strip option a line end ends the cell", none, u"one\ntwo", {u"one", u"two"}},
      {"an ellipsis becomes three full stops", none, u"Wait\u2026 what", {u"Wait... what"}},
      {"a TAB starts a new line when not free-form", tabs, u"left\tright", {u"left|right"}},
      {"a TAB is a space in free-form text", none, u"left\tright", {u"left right"}},
      {"end and start characters cut cells", rowChars, u"[A] says hi [B] replies", {u"[A]", u"says hi", u"[B]", u"replies"}},
      {"four lines of 32 per cell", none,
       u"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp qqqq rrrr ssss tttt uuuu vvvv wwww xxxx yyyy zzzz 1111",
       {u"aaaa bbbb cccc dddd eeee ffff|gggg hhhh iiii jjjj kkkk llll|mmmm nnnn oooo pppp qqqq rrrr|ssss tttt uuuu vvvv wwww xxxx",
        u"yyyy zzzz 1111"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Cells(c.text, c.settings, c.strip), c.rows) << c.name;
}

// The width depends on the device until an option bit brings in the stored number. Stored numbers
// are kept within limits: 5 characters come back as 12, and 9 lines as 4.
TEST(BreakRtfLines, DerivedLimits) {
  CBreakSettings st;
  EXPECT_EQ(st.CharsPerLine(), 32);
  st.bCaptionDevice = false;
  EXPECT_EQ(st.CharsPerLine(), 50);
  st.m_nBreakOption = kBreakCharsPerLine | kBreakLinesPerCell;
  st.m_nCharsPerLine = 5;
  st.m_nLinesPerCell = 9;
  EXPECT_EQ(st.CharsPerLine(), 12);
  EXPECT_EQ(st.LinesPerCell(), 4);
}

TEST(BreakRtfLines, KeepsFormatsAndStreamsLongText) {
  // A long document goes through the 8192-character window without losing a character.
  std::u16string text;
  // Each sentence is seven characters, such as "worda. ", so the text has 21000 and needs several
  // windows, whose edges fall inside sentences.
  for (int i = 0; i < 3000; ++i) text += u"word" + std::u16string(1, u'a' + i % 26) + u". ";
  CFormattedText full = Plain(text), work, dst;
  // With the format equal to the character, a format that slips by even one place shows up as a
  // mismatch.
  for (size_t i = 0; i < full.Size(); ++i) full.fmt[i] = full.text[i];  // each character carries a format of its own
  size_t pos = 0;
  BreakLinesRecord rec;
  rec.source = &work;
  rec.destination = &dst;
  RefillBreakSource(full, work, pos, false);
  CBreakSettings st = Sentences();
  size_t cells = 0, letters = 0;
  bool formatsKept = true;
  while (BreakRtfLines(rec, st)) {
    // A call can succeed and leave dst empty, so only those that delivered text count as cells.
    if (dst.Size()) ++cells;
    for (size_t i = 0; i < dst.Size(); ++i) {
      if (dst.text[i] != u' ' && dst.text[i] != u'\r') ++letters;
      // Line ends are exempt because the breaker puts in CRs of its own where it wraps a line.
      if (dst.text[i] != u'\r' && dst.fmt[i] != dst.text[i]) formatsKept = false;
    }
    RefillBreakSource(full, work, pos, false);
  }
  EXPECT_EQ(cells, 3000u);
  // Six per sentence: five letters and the full stop. A character lost or doubled at a window edge
  // would change the sum.
  EXPECT_EQ(letters, 3000u * 6);
  EXPECT_TRUE(formatsKept);
}

}  // namespace
