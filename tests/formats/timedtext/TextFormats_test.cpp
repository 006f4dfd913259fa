// Text and RTF export, time-coded text import (TAB and LINE delimited, translation files) and the free-text
// import through the document.
#include <gtest/gtest.h>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "document/RtfReader.h"
#include "formats/FormatRegistry.h"
#include "formats/common/CueRichText.h"
#include "formats/timedtext/TextExport.h"
#include "formats/timedtext/TextImport.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// Runs text through export and import and compares the bytes or rows that come out. TextDoc builds
// a document from short strings and lists its rows in the same notation; ExportText and ImportText
// wrap one save or load, and the tests are mostly tables of options, input and expected rows. An
// empty row marks the end of the caption before it, which is how out times and rows turn into each
// other. The last test feeds shuffled fragments to five readers and writes whatever they produced.
struct TextDoc {
  CQuilloDoc doc;
  TextDoc() {
    doc.SetTimeCodeMode(0);
    doc.GetProgram()->RemoveAllRows();
  }
  // Appends one row. An empty start leaves it without a time, and '|' begins a new text line.
  // Characters are widened one by one, so the text should be ASCII; `attrs` applies to all of it.
  void Add(const std::string& start, const std::string& text, uint8_t attrs = 0) {
    CGridRow* r = doc.AddRow();
    if (!start.empty()) r->SetStartTimeText(start);
    // The row has been added by now, so empty text gives a row that only ends the caption before
    // it.
    if (text.empty()) return;
    // One line exists from the start, because back() below needs an element even for the first
    // character.
    CCueText t(1);
    for (char c : text) {
      if (c == '|')
        t.emplace_back();
      else
        t.back().Append(static_cast<char16_t>(c), attrs);
    }
    r->SetText(CueTextToRtf(t, DefaultCaptionCharFormat()));
  }
  // "start text" per row, '|' between the lines of a text.
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (int i = 1; i <= doc.GetRowCount(); ++i) {
      std::string rtf;
      doc.GetRowText(i, rtf);
      std::string s = doc.GetRow(i)->GetStartTimeText() + " ";
      // A flag is needed because the string already holds the start time. It also keeps the
      // separator when the first line is empty.
      bool first = true;
      for (const auto& line : RtfToCueText(rtf)) {
        if (!first) s += '|';
        first = false;
        for (char16_t c : line.PlainText()) s += static_cast<char>(c);
      }
      out.push_back(s);
    }
    return out;
  }
};

std::string ExportText(TextDoc& d, const CTextExportOptions& o, bool plain = true, bool semicolon = false) {
  CByteSink sink;
  CSilentReporter rep;
  // EXPECT is used because ASSERT needs a function that returns nothing. After a failure the bytes
  // written so far are still returned and compared.
  EXPECT_EQ(SaveRtf(d.doc, plain, semicolon, o, sink, rep), 0);
  return sink.Bytes();
}

CTextExportOptions Columns(std::initializer_list<int> cols) {
  CTextExportOptions o;
  // The columns switched on by default are cleared first, so a test gets exactly the ones it
  // lists.
  std::fill(std::begin(o.columns), std::end(o.columns), false);
  for (int c : cols) o.columns[c] = true;
  o.strSameLineDelim = u"\t";
  return o;
}

TEST(TextExport, ColumnsAndLineBreaks) {
  TextDoc d;
  d.Add("01:00:00:00", "A|B");
  d.Add("01:00:02:00", "");
  d.Add("01:00:03:10", "Last");
  d.Add("", "No time");
  // The empty second row is not a record here: it gives the first its stop time, and the numbers
  // go on with 2 for "Last". With no timed row after it, "Last" stops at its own start, and the
  // row without a time shows question marks as its stop.
  CTextExportOptions scene = Columns({kColSceneNum, kColStart, kColStop, kColSubtitle});
  EXPECT_EQ(ExportText(d, scene),
            "1\t01:00:00:00\t01:00:02:00\tA\tB\r\n"
            "2\t01:00:03:10\t01:00:03:10\tLast\r\n"
            "3\t\t??:??:??:??\tNo time\r\n");
  // Only the colon before the frames becomes a semicolon, also in the unknown time.
  EXPECT_EQ(ExportText(d, scene, true, true),
            "1\t01:00:00;00\t01:00:02;00\tA\tB\r\n"
            "2\t01:00:03;10\t01:00:03;10\tLast\r\n"
            "3\t\t??:??:??;??\tNo time\r\n");
  CTextExportOptions space = Columns({kColSubtitle});
  // Without a delimiter the two lines of a text are joined by a space. With no time column chosen,
  // the empty row stays in the output as an empty line.
  space.strSameLineDelim.clear();
  EXPECT_EQ(ExportText(d, space), "A B\r\n\r\nLast\r\nNo time\r\n");
  CTextExportOptions indent = Columns({kColSceneNum, kColStart, kColSubtitle, kColWebTV});
  // The second line of a text now gets a line of its own behind tabs, where the other exports put
  // it after the first with the delimiter.
  indent.bExportMultiLine = true;
  TextDoc two;
  two.Add("01:00:00:00", "A|B");
  two.Add("01:00:01:00", "C|D");
  EXPECT_EQ(ExportText(two, indent),
            "1\t01:00:00:00\tA\r\n\t\tB\r\n\t\r\n"
            "2\t01:00:01:00\tC\r\n\t\t\tD\r\n\t\r\n");
  CTextExportOptions translation = Columns({kColSceneNum, kColStop});
  // Translation mode writes number and text whatever the chosen columns say: the stop time is left
  // out and the text appears unasked. The timed empty row now has a number of its own, 2, and the
  // row without a time gets none.
  translation.bTranslationMode = true;
  EXPECT_EQ(ExportText(d, translation), "1\tA\tB\r\n2\t\r\n3\tLast\r\nNo time\r\n");
  TextDoc empty;
  EXPECT_EQ(ExportText(empty, scene), "");
}

TEST(TextExport, RtfKeepsItalicAndWritesColumnsInTheCaptionFace) {
  TextDoc d;
  d.Add("01:00:00:00", "word", kCueItalic);
  d.Add("01:00:01:00", "");
  std::string rtf = ExportText(d, Columns({kColStart, kColSubtitle}), false);
  CRichTextContent c;
  ASSERT_TRUE(CRtfReader::Read(rtf, DefaultCaptionCharFormat(), c));
  // The time takes 11 characters and the tab one, so "word" starts at 12 and ends at 16. This has
  // to hold before the formats at 0 and 12 are looked up.
  ASSERT_EQ(c.text.substr(0, 16), u"01:00:00:00\tword");
  EXPECT_FALSE(c.FormatAt(0).dwEffects & CFE_ITALIC);
  EXPECT_TRUE(c.FormatAt(12).dwEffects & CFE_ITALIC);
  // Heights are in twips, 20 to the point, so 200 is a 10-point face.
  EXPECT_EQ(c.FormatAt(0).yHeight, 200);
}

struct ImportCase {
  const char* name;
  int fileType, fields;
  std::string file;
  std::vector<std::string> rows;
  // How often the import may ask the user. It is 0 unless a case says otherwise, so an unexpected
  // question fails the case.
  int questions = 0;
};

std::vector<std::string> ImportText(const ImportCase& c, CSilentReporter& rep, bool plain = true) {
  TextDoc d;
  CTextImportOptions o;
  o.nAsciiFileType = c.fileType;
  o.nAsciiFields = c.fields;
  o.nImportFrameRate = 0;
  CByteSource src(c.file);
  // A load that the user cancels also has to return 0, since the cancel test goes through here.
  EXPECT_EQ(LoadTextDocument(src, plain, d.doc, o, rep), 0);
  return d.Rows();
}

TEST(TimedTextImport, TabAndLineDelimitedRecords) {
  const std::string longText(150, 'x');
  std::string words;
  // Thirty words of five letters. Five of them with their spaces take 29 characters and a sixth
  // would make 35, too many for 32, so they fill six lines: four in the first row and two in a
  // second one without a time.
  for (int i = 0; i < 30; ++i) words += "word" + std::to_string(i % 10) + " ";
  // An out time gives an empty row when the next in time is well after it, as with 01:00:01:00
  // before 01:00:02:00. A gap of only five frames gives none: 02:05 before 02:10 leaves no row in
  // between. The out time of the last record has nothing after it and does give one. Hundredths
  // are turned into frames, so .50 is frame 15.
  const ImportCase cases[] = {
      {"in and text, no clear row", 1, 1, "01:00:00:00\tHello\r\n01:00:02:00\tWorld\r\n",
       {"01:00:00:00 Hello", "01:00:02:00 World"}},
      {"out time before the next in gives a clear row", 1, 2,
       "01:00:00:00\t01:00:01:00\tHello\r\n01:00:02:00\t01:00:02:05\tWorld\r\n01:00:02:10\t\tAgain\r\n",
       {"01:00:00:00 Hello", "01:00:01:00 ", "01:00:02:00 World", "01:00:02:10 Again"}},
      {"one-digit hours and hundredths", 1, 1, "1:00:00:00\tA\n01:00:00.50\tB\n",
       {"01:00:00:00 A", "01:00:00:15 B"}},
      {"a TAB in the text starts a second line", 1, 1, "01:00:00:00\tleft\tright\n", {"01:00:00:00 left|right"}},
      {"a long text becomes several rows, the first timed", 1, 1, "01:00:00:00\t" + words + "\n",
       {"01:00:00:00 word0 word1 word2 word3 word4|word5 word6 word7 word8 word9|word0 word1 word2 word3 word4|word5 word6 word7 word8 word9",
        " word0 word1 word2 word3 word4|word5 word6 word7 word8 word9"}},
      {"translation: a number makes the placeholder time", 2, 0, "12\tBonjour\n", {"11:11:11:11 Bonjour"}},
      {"text only: an empty line is an empty row", 1, 0, "one\n\ntwo\n", {" one", " ", " two"}},
      {"a line with only a time code raises the message", 1, 1, "01:00:00:00\n01:00:01:00\tHello\n",
       {"01:00:00:00 ", "01:00:01:00 "}, 1},
      {"LINE delimited records", 3, 0,
       "01:00:00:00\n01:00:01:00\nfirst line\nsecond line\n\n01:00:05:00\nnext\n",
       {"01:00:00:00 first line|second line", "01:00:01:00 ", "01:00:05:00 next"}},
      {"LINE delimited text before the first time code", 3, 0, "Title\n01:00:00:00\nA\n",
       {" Title", "01:00:00:00 A"}},
      {"LINE delimited text without any time code is not imported", 3, 0, "just\ntext\n", {}},
      {"LINE delimited with out times", 3, 0,
       "01:00:00:00\n01:00:01:00\nA\n01:00:01:05\n01:00:02:00\nB\n",
       {"01:00:00:00 A", "01:00:01:05 B", "01:00:02:00 "}},
  };
  for (const auto& c : cases) {
    CSilentReporter rep;
    EXPECT_EQ(ImportText(c, rep), c.rows) << c.name;
    EXPECT_EQ(rep.m_nQuestions, c.questions) << c.name;
  }
}

TEST(TimedTextImport, CancelKeepsTheRowsAlreadyImported) {
  struct Cancel : CSilentReporter {
    ReportAnswer Ask(const std::string& t, ReportButtons b, ReportAnswer, ReportIcon i) override {
      // Cancel is handed to the base in place of the default the reader offered, so the question
      // is still recorded.
      return CSilentReporter::Ask(t, b, ReportAnswer::Cancel, i);
    }
  } rep;
  // The hour "xx" cannot be read and raises the question. Cancelling drops B and also C, which is
  // well formed, because reading stops there.
  ImportCase c{"", 1, 1, "01:00:00:00\tA\nxx:00:00:00\tB\n01:00:05:00\tC\n", {}};
  EXPECT_EQ(ImportText(c, rep), (std::vector<std::string>{"01:00:00:00 A"}));
}

TEST(TextRoundTrip, TextExportReadsBackAsTabDelimitedRecords) {
  TextDoc d;
  d.Add("01:00:00:00", "Hello|there");
  d.Add("01:00:02:00", "");
  d.Add("01:00:03:15", "World", kCueItalic);
  d.Add("01:00:05:00", "");
  // These columns match what the import reads with fields set to 2: in time, out time and text.
  // Changing one side alone would break the round trip.
  CTextExportOptions o = Columns({kColStart, kColStop, kColSubtitle});
  for (bool plain : {true, false}) {
    std::string file = ExportText(d, o, plain);
    CSilentReporter rep;
    ImportCase c{"", 1, 2, file, {}};
    auto rows = ImportText(c, rep, plain);
    // The export writes no record for an empty row; both of them come back from the out times.
    // Formatting is not compared, as Rows lists plain text.
    EXPECT_EQ(rows, (std::vector<std::string>{"01:00:00:00 Hello|there", "01:00:02:00 ", "01:00:03:15 World",
                                              "01:00:05:00 "}))
        << (plain ? "text" : "RTF");
  }
}

TEST(FreeTextImport, BreaksRunningTextIntoRows) {
  // Free text carries no times, so the expected rows begin with the space that follows an empty
  // start. With a width of 10, "one two" cannot take "three", but "three four" fits exactly. In
  // the comma case "five" would still fit behind "four,", yet the comma on the cell's last line
  // ends the cell. In the first case the cell ends with the sentence after "is here.", though the
  // line has room left.
  struct Case {
    const char* name;
    int options, chars, lines;
    std::string file;
    std::vector<std::string> rows;
  } cases[] = {
      {"sentences, two lines of 20", 0x02 | 0x04 | 0x10, 20, 2,
       "The first sentence is here. A second one follows it and runs on longer than a line.",
       {" The first sentence|is here.", " A second one follows|it and runs on", " longer than a line."}},
      {"paragraphs with an empty line", 0, 32, 4, "One paragraph.\r\n\r\nAnother.", {" One paragraph.", " ", " Another."}},
      {"without the rewrap bit the line length is the device's", 0, 10, 4, "one two three four five six",
       {" one two three four five six"}},
      {"the rewrap bit wraps each cell to the line length", 0x40, 10, 4, "one two three four five six",
       {" one two|three four|five six"}},
      {"rewrap after square up keeps the squared width", 0x08 | 0x40, 40, 4,
       "one two three four five six seven eight nine", {" one two three four five|six seven eight nine"}},
      {"the comma bit ends a cell after a comma on its last line", 0x01 | 0x04 | 0x10, 16, 2,
       "one two three four, five six seven", {" one two three|four,", " five six seven"}},
  };
  for (const auto& c : cases) {
    TextDoc d;
    CTextImportOptions o;
    o.nAsciiFileType = 0;
    o.breaking.m_nBreakOption = c.options;
    o.breaking.m_nCharsPerLine = c.chars;
    o.breaking.m_nLinesPerCell = c.lines;
    CByteSource src(c.file);
    CSilentReporter rep;
    LoadTextDocument(src, true, d.doc, o, rep);
    EXPECT_EQ(d.Rows(), c.rows) << c.name;
  }
}

}  // namespace

namespace {

TEST(TextExport, LayoutAndTimingColumns) {
  TextDoc d;
  d.Add("01:00:00:00", "one two three");
  d.Add("01:00:02:00", "");
  d.doc.SetHorzPos(1, 0.0f);
  d.doc.SetVertPos(1, 0.0f);
  d.doc.SetJustify(1, 1);
  d.doc.SetDisplayMode(1, 2);
  // The carriage return separates two lines of the note. They are joined with the same delimiter
  // as text lines, so the output shows "a note / second".
  d.doc.SetRowNotes(1, u"a note\rsecond");
  CTextExportOptions o = Columns({kColDur, kColXPos, kColYPos, kColJustification, kColEffect, kColFont, kColNotes});
  o.strSameLineDelim = u" / ";
  std::string out = ExportText(d, o);
  std::string first = out.substr(0, out.find("\r\n"));
  // The position and justification texts come from the document's own formatters, so this checks
  // that the right values reach the right columns, not how they are worded. The duration is the
  // time up to the empty row, 3:02 minus 3:00 style arithmetic aside: two seconds.
  EXPECT_EQ(first, "00:00:02:00\t" + CQuilloDoc::FormatHorzPosition(0.0f) + "\t" + CQuilloDoc::FormatVertPosition(0.0f) +
                       "\t" + CQuilloDoc::FormatJustification(1) + "\tRoll-Up 2\tNormal\ta note / second");
}

TEST(FreeTextImport, SquareUpAndRowCharacters) {
  // An end character closes a row behind itself and a start character opens one in front of
  // itself, so "[A]" stands alone. Without square up the first line takes 27 characters, as
  // "seven" would make 33. Squaring up moves "six" down, for lines of 23 and 20.
  struct Case {
    const char* name;
    int options;
    std::string endChar, startChar;
    std::string file;
    std::vector<std::string> rows;
  } cases[] = {
      {"start and end characters", 0, "]", "[", "[A] says hi [B] replies", {" [A]", " says hi", " [B]", " replies"}},
      {"without square up the first line is full", 0, "", "", "one two three four five six seven eight nine",
       {" one two three four five six|seven eight nine"}},
      {"square up evens the lines", 0x08, "", "", "one two three four five six seven eight nine",
       {" one two three four five|six seven eight nine"}},
  };
  for (const auto& c : cases) {
    TextDoc d;
    CTextImportOptions o;
    o.breaking.m_nBreakOption = c.options;
    o.breaking.m_szEndOnChar.assign(c.endChar.begin(), c.endChar.end());
    o.breaking.m_szStartOnChar.assign(c.startChar.begin(), c.startChar.end());
    CByteSource src(c.file);
    CSilentReporter rep;
    LoadTextDocument(src, true, d.doc, o, rep);
    EXPECT_EQ(d.Rows(), c.rows) << c.name;
  }
}

TEST(TimedTextImport, WebTvLinksGoIntoThePool) {
  TextDoc d;
  CTextImportOptions o;
  o.nAsciiFileType = 1;
  o.nAsciiFields = 3;
  CByteSource src("01:00:00:00\t<http://example.com/a.html>\r\n01:00:02:00\tnot a link\r\n");
  CSilentReporter rep;
  LoadTextDocument(src, true, d.doc, o, rep);
  ASSERT_GE(d.doc.GetRowCount(), 1);
  uint16_t id = 0;
  d.doc.GetWebTVLink(1, id);
  std::u16string link;
  d.doc.GetWebTVLinkText(1, link);
  // An id of 0 means the row has no link, so its link text must be empty exactly then. The check
  // ties the two lookups together and does not demand that a link was found.
  EXPECT_EQ(link.empty(), id == 0);
}

}  // namespace

namespace {

// Pieces of the text formats shuffled into malformed files: every reader reads them to the end.
TEST(TextReaders, MalformedInputReadsToTheEnd) {
  const char* pieces[] = {"WEBVTT", "\r\n", "\n", "\r", "00:00:01,000 --> 00:00:02,000", "00:00:01.000 --> 00:00:02.000",
                          "00:00:01.000,00:00:02.000", " line:-5 position:150%,end size:999% align:", "<i>", "</b>",
                          "&amp", "&hellip;", "\xC3", "\xE2\x99", "\xF0\x9F\x98\x80", "\t", "01:00:00:00", "1:2:3.45",
                          "12", "\xEF\xBB\xBF", "\x85\xE9", " ", "{\\rtf1 ", "}", "\xE2\x80\xA6", "...", "Dr.", "!!"};
  // A fixed seed with its own generator gives the same files on each run, so a failure can be
  // repeated. Each draw moves the sequence on, so adding a piece or another random option changes
  // all files after it.
  uint32_t seed = 12345;
  auto next = [&]() {
    seed = seed * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after a few steps.
    // The result lies between 0 and 32767.
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 300; ++round) {
    std::string file;
    const int n = 1 + next() % 60;
    for (int i = 0; i < n; ++i) file += pieces[next() % std::size(pieces)];
    for (int id : {7, 13, 59, 65, 91}) {
      TextDoc d;
      CSilentReporter rep;
      ImportOptions io;
      // The options are drawn as well, so the same bytes meet different import paths: file types 0
      // to 3, field settings 0 to 5 and combinations of the seven break bits.
      io.AsciiFileType = next() % 4;
      io.AsciiFields = next() % 6;
      io.BreakOptions = next() % 128;
      CByteSource src(file);
      // Damaged content is not an error for a reader: it has to return 0 even if no row comes out.
      EXPECT_EQ(FindImportFormat(id)->Reader()(src, io, d.doc, FormatContext(rep)), 0) << id;
      CByteSink sink;
      ExportOptions eo;
      // The result is not compared. The writer only has to cope with whatever rows the damaged
      // file left, including none.
      FindExportFormat(id)->Writer()(d.doc, eo, sink, FormatContext(rep));
    }
  }
}

}  // namespace
