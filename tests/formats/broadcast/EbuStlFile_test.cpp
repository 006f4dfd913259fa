// EBU STL reader and writer: the GSI and TTI fields the writer sets, the subtitle rules of its two passes
// (blocks, clear rows, vertical fit, justification, film time codes, table choice), the reader's rows
// (extension and user-data blocks, frame rates, positions, justification from spaces, blank rows) and its
// bounds on bad files; batch runs for the exit codes and the command-line options.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <sstream>

#include "EbuStlTestUtil.h"
#include "../timedtext/TestTools.h"
#include "tests/app/BatchTestUtil.h"

using namespace ebutest;

namespace {

// Checks the EBU STL writer and reader byte by byte. Writer tests build a CQuilloDoc, export it to
// a string, then cut header fields out by offset and split the remainder into blocks. Reader tests
// go the other way: they assemble a header and blocks, import them and compare the rows, and some
// tests do both in turn. Batch tests run the program on files in a scratch directory and judge the
// exit code, the standard error text and the SubRip output. Blocks depend on their order, as
// extension blocks build up one subtitle until its last block arrives.
std::string Field(const std::string& file, size_t off, size_t n) { return file.substr(off, n); }

// A reporter that counts what it is asked and answers Yes, Cancel or the default as told; interactive.
class CAnsweringReporter : public CSilentReporter {
public:
  // Returned for every question, whatever buttons and default the caller offers, so a test must
  // pick an answer that suits the question it expects.
  ReportAnswer m_answer = ReportAnswer::Ok;
  // Stays set once true, as if Escape were held down: each poll reports it again.
  bool m_bEscape = false;
  // Questions and plain messages share m_messages in the order they arrive, so back() is the
  // latest of either kind; log lines are kept apart.
  std::vector<std::string> m_messages, m_logs;
  bool IsBatchMode() const override { return m_bBatch; }
  bool EscapePressed() override { return m_bEscape; }
  ReportAnswer Ask(const std::string& text, ReportButtons, ReportAnswer, ReportIcon) override {
    m_messages.push_back(text);
    return m_answer;
  }
  void Message(const std::string& text, ReportIcon) override { m_messages.push_back(text); }
  void Log(const std::string& line) override { m_logs.push_back(line); }
  // Off by default, which makes the reporter interactive, so code that behaves differently in
  // batch mode needs this set by the test.
  bool m_bBatch = false;
};

// --- the writer ------------------------------------------------------------------------------------------

TEST(EbuStlWriter, BatchSubRipToStlHeaderFields) {
  CScratchDir dir;
  WriteWholeFile(dir / "in.srt",
                 "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n2\n00:00:03,000 --> 00:00:04,000\nTwo lines of text that "
                 "are long enough to pass forty-five characters\nand a second\n\n");
  const QuilloRun run = RunQuillo({"-ImportType=65", "-ImportFile=" + dir / "in.srt", "-ExportType=76",
                                   "-ExportOutFile=" + dir / "out.stl"},
                                  dir / "config");
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  const std::string f = ReadWholeFile(dir / "out.stl");
  ASSERT_GE(f.size(), kEbuGsiSize);
  EXPECT_EQ(Field(f, 0, 3), "850");
  EXPECT_EQ(Field(f, 3, 8), "STL30.01");  // the SubRip import is an NTSC document
  EXPECT_EQ(Field(f, 11, 1), "0");
  EXPECT_EQ(Field(f, 12, 2), "00");
  EXPECT_EQ(Field(f, 14, 2), "09");
  const time_t now = time(nullptr);
  // tm_year counts from 1900 and tm_mon from 0, hence the remainder by 100 and the added 1.
  struct tm t {};
  localtime_r(&now, &t);
  char today[32];
  std::snprintf(today, sizeof today, "%02d%02d%02d", t.tm_year % 100, t.tm_mon + 1, t.tm_mday);
  EXPECT_EQ(Field(f, 224, 6), today);
  EXPECT_EQ(Field(f, 230, 6), today);
  // The block count stands at 238 and the subtitle count right after it at 243, five digits each.
  // The first must account for the file size exactly, with nothing after the last block.
  const int tnb = std::stoi(Field(f, 238, 5)), tns = std::stoi(Field(f, 243, 5));
  EXPECT_EQ(f.size(), kEbuGsiSize + kEbuTtiSize * static_cast<size_t>(tnb));
  // A subtitle's number is in bytes 1 and 2 of its block, low byte first. The set counts a
  // subtitle once even when it takes several blocks, so its size is comparable with tns.
  std::set<int> sns;
  for (const std::string& b : Blocks(f)) sns.insert(uint8_t(b[1]) | uint8_t(b[2]) << 8);
  EXPECT_EQ(static_cast<int>(sns.size()), tns);
  EXPECT_EQ(Field(f, 248, 3), "001");
  // The first line of the second caption has 68 characters.
  EXPECT_GE(std::stoi(Field(f, 251, 2)), 45);  // raised to the longest line
  EXPECT_EQ(Field(f, 253, 2), "14");
  EXPECT_EQ(Field(f, 255, 1), "1");
  // The time code of the first cue, 1 s, as eight digits without colons.
  EXPECT_EQ(Field(f, 264, 8), "00000100");
  EXPECT_EQ(f.substr(373, kEbuGsiSize - 373), std::string(kEbuGsiSize - 373, ' '));
}

// The text starts each line with 0x0D (double height) and two 0x0B (start box), and closes it with
// two 0x0A (end box). The line break 0x8A is doubled because a double-height line takes two screen
// rows.
TEST(EbuStlWriter, BatchTeletextWithDoubleHeight) {
  CScratchDir dir;
  WriteWholeFile(dir / "in.srt", "1\n00:00:01,000 --> 00:00:02,000\nOne\nTwo\n\n");
  const QuilloRun run = RunQuillo({"-ImportType=65", "-ImportFile=" + dir / "in.srt", "-ExportType=76",
                                   "-ExportOutFile=" + dir / "out.stl", "-EbuStlTeletext=1", "-TeletextDoubleHeight=1"},
                                  dir / "config");
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  const std::string f = ReadWholeFile(dir / "out.stl");
  EXPECT_EQ(Field(f, 11, 1), "1");
  EXPECT_EQ(Field(f, 253, 2), "23");
  const std::vector<std::string> blocks = Blocks(f);
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(TextOf(blocks[0]), (std::vector<uint8_t>{0x0D, 0x0B, 0x0B, 'O', 'n', 'e', 0x0A, 0x0A, 0x8A, 0x8A, 0x0D,
                                                      0x0B, 0x0B, 'T', 'w', 'o', 0x0A, 0x0A}));
  EXPECT_EQ(blocks[0][13], 20);  // two double-height lines from the bottom: 24 - 4
}

// A text field holds 112 bytes, what remains of a 128-byte block after 16 bytes of header. Text
// that leaves no more than one filler byte gets a second block, even when that block holds nothing
// but 0x8F filler: 111 letters leave one such byte in the first block and 112 leave none, yet both
// take two blocks.
TEST(EbuStlWriter, BlocksOfOneSubtitle) {
  CQuilloDoc doc;
  EmptyDoc(doc, TC_MODE_PAL);
  AddRow(doc, "00:00:01:00", u"Short");
  AddRow(doc, "00:00:02:00", std::u16string(111, u'x'));  // exactly 111 bytes: two blocks
  AddRow(doc, "00:00:03:00", std::u16string(112, u'y'));
  AddRow(doc, "00:00:04:00", u"");
  std::string f;
  ASSERT_EQ(Export(doc, ExportOptions{}, f), 0);
  const std::vector<std::string> b = Blocks(f);
  ASSERT_EQ(b.size(), 6u);  // 1 + 2 + 2 + the closing clear row
  // Byte 3 tells whether the subtitle goes on: 0xFF marks its last block, a lower number such as
  // 0x00 an earlier one.
  auto ebn = [&](int i) { return uint8_t(b[i][3]); };
  EXPECT_EQ(ebn(0), 0xFF);
  EXPECT_EQ(TextOf(b[0]), Bytes("Short"));
  // The 16 header bytes and the five letters of "Short" make 21; everything after them must be
  // filler.
  EXPECT_EQ(b[0].substr(21), std::string(kEbuTtiSize - 21, '\x8F'));
  EXPECT_EQ(ebn(1), 0x00);
  EXPECT_EQ(ebn(2), 0xFF);
  EXPECT_EQ(TextOf(b[1]).size(), 111u);
  EXPECT_EQ(b[2].substr(16), std::string(kEbuTextFieldSize, '\x8F'));
  EXPECT_EQ(b[3].substr(16), std::string(kEbuTextFieldSize, 'y'));
  EXPECT_EQ(b[4].substr(16), std::string(kEbuTextFieldSize, '\x8F'));
  // Both blocks of a subtitle carry its number and times.
  EXPECT_EQ(b[1].substr(0, 3), b[2].substr(0, 3));
  // The ten bytes from 5 to 14 are the in time, the out time, the vertical position and the
  // justification. Bytes 3 and 4 are left out because byte 3 has to differ between the two blocks.
  EXPECT_EQ(b[1].substr(5, 10), b[2].substr(5, 10));
  EXPECT_EQ(Field(f, 238, 5), "00006");
  // Three captions and the closing clear row: the subtitle count includes the clear row and
  // ignores the additional blocks.
  EXPECT_EQ(Field(f, 243, 5), "00004");
}

TEST(EbuStlWriter, SubtitleNumbersAreLittleEndian) {
  CQuilloDoc doc;
  EmptyDoc(doc, TC_MODE_PAL);
  // One caption a second without clear rows makes one block each, so block i carries subtitle
  // number i. More than 256 are needed to reach the high byte: number 299 is 0x012B, stored as 2B
  // 01.
  for (int i = 0; i < 300; ++i) AddRow(doc, CTimecode(int64_t(25 * i + 25), TC_MODE_PAL).GetText(), u"x");
  std::string f;
  ASSERT_EQ(Export(doc, ExportOptions{}, f), 0);
  const std::vector<std::string> b = Blocks(f);
  ASSERT_GE(b.size(), 300u);
  EXPECT_EQ(uint8_t(b[299][1]), 0x2B);
  EXPECT_EQ(uint8_t(b[299][2]), 0x01);
  EXPECT_EQ(uint8_t(b[0][0]), 0);  // SGN
}

// A clear row normally gets no block, as the caption before it already carries its time as the out
// time. It gets one when it is the first row, the last row or follows another clear row: of the
// eight rows here only those at 3 s and 5 s are dropped, leaving six blocks.
TEST(EbuStlWriter, ClearRows) {
  CQuilloDoc doc;
  EmptyDoc(doc, TC_MODE_PAL);
  AddRow(doc, "00:00:01:00", u"");  // a blank first row is written
  AddRow(doc, "00:00:02:00", u"A");
  AddRow(doc, "00:00:03:00", u"");  // ends A: no block
  AddRow(doc, "00:00:04:00", u"B");
  AddRow(doc, "00:00:05:00", u"");  // ends B
  AddRow(doc, "00:00:06:00", u"");  // a second clear row is written
  AddRow(doc, "00:00:07:00", u"C");
  AddRow(doc, "00:00:08:00", u"");  // the last row is written
  std::string f;
  ASSERT_EQ(Export(doc, ExportOptions{}, f), 0);
  std::vector<std::string> texts;
  for (const std::string& b : Blocks(f)) {
    const std::vector<uint8_t> t = TextOf(b);
    texts.emplace_back(t.begin(), t.end());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"", "A", "B", "", "C", ""}));
  // A caption before a clear row keeps its stop; one followed by text ends a frame before it.
  const std::vector<std::string> b = Blocks(f);
  // The length 4 is passed because the bytes begin with zeros; without it the string would end at
  // the first zero and be empty.
  EXPECT_EQ(b[1].substr(9, 4), std::string("\0\0\x03\0", 4));
  EXPECT_EQ(b[4].substr(9, 4), std::string("\0\0\x08\0", 4));
  EXPECT_EQ(b[5].substr(9, 4), std::string("\0\0\x08\x18", 4));  // the last row: a second less a frame
}

TEST(EbuStlWriter, NoRowsWritesTheHeaderAlone) {
  CQuilloDoc doc;
  EmptyDoc(doc, TC_MODE_PAL);
  std::string f;
  ASSERT_EQ(Export(doc, ExportOptions{}, f), 0);
  EXPECT_EQ(f.size(), kEbuGsiSize);
  // Ten digits in one go: the block count and the subtitle count next to it.
  EXPECT_EQ(Field(f, 238, 10), "0000000000");
  EXPECT_EQ(Field(f, 264, 8), "00000000");
}

// A vertical value of -2 means bottom, -1 centre and 0 top; other values are a fraction of the
// height. Teletext rows run from 1 to 23, so three lines at the bottom begin on row 21 (24 - 3),
// and at double height on row 18 (24 - 6). Open subtitles use rows 0 to 14, so two lines begin on
// 13 (15 - 2), and one centred line falls on 7.
TEST(EbuStlWriter, VerticalFit) {
  struct Case {
    int dsc;
    int doubleHeight;
    float vert;
    int lines;
    int vp;
  } cases[] = {
      {1, 0, -2.0f, 3, 21}, {1, 1, -2.0f, 3, 18}, {1, 0, 0.0f, 1, 1},  {1, 0, -1.0f, 2, 12},
      {0, 0, -2.0f, 2, 13}, {0, 0, 0.0f, 2, 0},   {0, 0, -1.0f, 1, 7}, {1, 0, 0.5f, 1, 13},
  };
  for (const Case& c : cases) {
    CQuilloDoc doc;
    EmptyDoc(doc, TC_MODE_PAL);
    std::u16string text = u"L1";
    for (int i = 2; i <= c.lines; ++i) text += u"\rL" + std::u16string(1, char16_t(u'0' + i));
    AddRow(doc, "00:00:01:00", text, c.vert);
    ExportOptions o;
    o.EbuStlSettings.DSC = c.dsc;
    o.EbuStlSettings.bDoubleHeight = static_cast<uint8_t>(c.doubleHeight);
    std::string f;
    ASSERT_EQ(Export(doc, o, f), 0);
    EXPECT_EQ(uint8_t(Blocks(f)[0][13]), c.vp) << c.dsc << " " << c.doubleHeight << " " << c.vert << " " << c.lines;
  }
}

// Horizontal values 0, -1 and -2 become justification codes 1, 2 and 3 in byte 14 and must come
// back unchanged. There are four blocks for six rows: the first two clear rows merely end their
// captions, while the third is the last row and is written.
TEST(EbuStlWriter, JustificationRoundTrip) {
  const float horz[] = {0.0f, -1.0f, -2.0f};
  CQuilloDoc doc;
  EmptyDoc(doc, TC_MODE_PAL);
  for (int i = 0; i < 3; ++i) {
    AddRow(doc, CTimecode(int64_t(50 * i + 25), TC_MODE_PAL).GetText(), u"Text", -2.0f, horz[i]);
    AddRow(doc, CTimecode(int64_t(50 * i + 50), TC_MODE_PAL).GetText(), u"");
  }
  std::string f;
  ASSERT_EQ(Export(doc, ExportOptions{}, f), 0);
  const std::vector<std::string> b = Blocks(f);
  ASSERT_EQ(b.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b[i][14], i + 1);
  CQuilloDoc back;
  ASSERT_EQ(Import(f, back), 0);
  const int16_t justify[] = {kJustifyLeft, kJustifyCentre, kJustifyRight};
  int caption = 0;
  for (int r = 1; r <= back.GetRowCount() && caption < 3; ++r) {
    if (PlainText(back, r).empty()) continue;
    // Starts at a value that no case expects, so a getter that leaves it untouched fails the
    // comparison.
    float h = 9;
    int16_t j = 0;
    back.GetHorzPos(r, h);
    back.GetJustify(r, j);
    EXPECT_EQ(h, horz[caption]);
    EXPECT_EQ(j, justify[caption]);
    ++caption;
  }
  // The loop skips blank rows, so without this count a reader that returned no captions would pass
  // without a single comparison.
  EXPECT_EQ(caption, 3);
}

TEST(EbuStlWriter, FilmDocumentIsWrittenAt25) {
  CQuilloDoc doc;
  EmptyDoc(doc, TC_MODE_FILM);
  // 86400 frames at 24 a second become 90000 at 25, so a whole second keeps its time code and only
  // the frame part of a time is rescaled.
  AddRow(doc, "01:00:00:00", u"Film");
  AddRow(doc, "01:00:01:12", u"");  // frame 86436: 90037.5, half up
  std::string f;
  ASSERT_EQ(Export(doc, ExportOptions{}, f), 0);
  EXPECT_EQ(Field(f, 3, 8), "STL25.01");
  // The first-cue field is taken from the converted time, like the blocks.
  EXPECT_EQ(Field(f, 264, 8), "01000000");
  const std::vector<std::string> b = Blocks(f);
  EXPECT_EQ(b[0].substr(5, 4), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(b[0].substr(9, 4), std::string("\x01\0\x01\x0D", 4));  // 90038 = 01:00:01:13
}

TEST(EbuStlWriter, OpenSubtitleItalicsAndTheMusicNote) {
  CQuilloDoc doc;
  EmptyDoc(doc, TC_MODE_PAL);
  // The text "a" is a placeholder: the row has to exist before SetRowText can replace its content
  // with formatted text.
  AddRow(doc, "00:00:01:00", u"a");
  CCaptionEditCtrl ctrl;
  ctrl.SetTextEx(u"x\u00A7y");
  CHARFORMAT2W cf;
  // The mask names the attributes that the call is to change; an effect bit outside the mask has
  // no influence on the selection.
  cf.dwMask = CFM_ITALIC;
  cf.dwEffects = CFE_ITALIC;
  // Selects the second and third characters, so italics must begin in the middle of the text.
  ctrl.SetSel(1, 3);
  ctrl.SetSelectionCharFormat(cf);
  doc.SetRowText(1, ctrl.GetRtf());
  std::string f;
  ASSERT_EQ(Export(doc, ExportOptions{}, f), 0);
  // 0x80 switches italics on before the note, which is coded as 0xD5, and 0x81 switches them off
  // after "y". The control codes take no character position when read back.
  EXPECT_EQ(TextOf(Blocks(f)[0]), (std::vector<uint8_t>{'x', 0x80, 0xD5, 'y', 0x81}));
  CQuilloDoc back;
  ASSERT_EQ(Import(f, back), 0);
  EXPECT_EQ(PlainText(back, 1), u"x\u00A7y");
}

TEST(EbuStlWriter, AutoSelectSwitchesTheTableAndTellsTheCounts) {
  CQuilloDoc doc;
  EmptyDoc(doc, TC_MODE_PAL);
  // The Latin table would lose the six Cyrillic letters, the Cyrillic one only the accented e. The
  // table that loses less is chosen, and the loss of one character is what the log must report.
  AddRow(doc, "00:00:01:00", u"\u041F\u0440\u0438\u0432\u0435\u0442 \u00E9");  // Cyrillic and one e acute
  ExportOptions o;
  o.EbuStlSettings.bAutoCct = 1;
  CAnsweringReporter rep;
  rep.m_bBatch = true;
  std::string f;
  ASSERT_EQ(Export(doc, o, f, &rep), 0);
  EXPECT_EQ(Field(f, 12, 2), "01");
  // Six letters, the real space, and a second space in place of the accented e that the table
  // lacks.
  EXPECT_EQ(TextOf(Blocks(f)[0]), (std::vector<uint8_t>{0xBF, 0xE0, 0xD8, 0xD2, 0xD5, 0xE2, 0x20, 0x20}));
  ASSERT_EQ(rep.m_logs.size() >= 2, true);
  bool switched = false, counted = false;
  // The flags are accumulated over all log lines, so other lines may come before, between or after
  // the two sought.
  for (const std::string& l : rep.m_logs) {
    switched |= l == "EBU Subtitle export auto switching to the Latin/Cyrillic data encoding code table.";
    counted |= l == "Using the Latin/Cyrillic data encoding code table the subtitle data had 1 characters that could "
                    "not be exported.";
  }
  EXPECT_TRUE(switched);
  EXPECT_TRUE(counted);
  // Without auto-select the Latin table stays and the Cyrillic letters become spaces.
  o.EbuStlSettings.bAutoCct = 0;
  ASSERT_EQ(Export(doc, o, f), 0);
  EXPECT_EQ(Field(f, 12, 2), "00");
  // Six spaces for the lost letters and the real one make seven. The Latin table writes an
  // accented letter as two bytes with the accent first: 0xC2, then the plain "e".
  EXPECT_EQ(TextOf(Blocks(f)[0]), (std::vector<uint8_t>{' ', ' ', ' ', ' ', ' ', ' ', ' ', 0xC2, 'e'}));
}

// Header texts are converted from UTF-8 to the single-byte code page: U+00A7 becomes 0x15 in code
// page 850, and a letter the page lacks disappears instead of leaving a blank, so the title begins
// with "x". Fields are filled up with spaces.
TEST(EbuStlWriter, HeaderTextsThroughTheCodePage) {
  CQuilloDoc doc;
  EmptyDoc(doc, TC_MODE_PAL);
  ExportOptions o;
  o.EbuStlSettings.OPT = "\xC2\xA7 Title";  // U+00A7
  o.EbuStlSettings.TN = "\xD0\x96x";          // a Cyrillic letter is dropped
  // Three letters packed from the highest byte down, with a blank in the lowest; the header field
  // takes the three letters.
  o.EbuStlSettings.CO = 'G' << 24 | 'B' << 16 | 'R' << 8 | ' ';
  // The colons are dropped on writing, which leaves the eight digits of the field.
  o.EbuStlSettings.TCP = "10:00:00:00";
  std::string f;
  ASSERT_EQ(Export(doc, o, f), 0);
  EXPECT_EQ(Field(f, 16, 8), "\x15 Title ");
  EXPECT_EQ(Field(f, 144, 2), "x ");
  EXPECT_EQ(Field(f, 274, 3), "GBR");
  EXPECT_EQ(Field(f, 256, 8), "10000000");
}

TEST(EbuStlWriter, CancelAtARowWithoutStartLeavesNoFile) {
  CQuilloDoc doc;
  EmptyDoc(doc, TC_MODE_PAL);
  AddRow(doc, "00:00:01:00", u"A");
  AddRow(doc, "00:00:02:00", u"");
  // An empty start time makes the writer ask what to do. Cancel must give a result other than 0,
  // while OK continues.
  AddRow(doc, "", u"B");
  CAnsweringReporter rep;
  rep.m_answer = ReportAnswer::Cancel;
  std::string f;
  EXPECT_NE(Export(doc, ExportOptions{}, f, &rep), 0);
  // OK goes on with 00:00:00:00 (and batch mode does so silently).
  rep.m_answer = ReportAnswer::Ok;
  EXPECT_EQ(Export(doc, ExportOptions{}, f, &rep), 0);
  // The caption A and the last row B are counted; the clear row between them only ends A.
  EXPECT_EQ(Field(f, 243, 5), "00002");
}

// --- the reader ------------------------------------------------------------------------------------------

TEST(EbuStlReader, ExtensionBlocksJoinAndUserDataAddsNothing) {
  // A block number below the reserved ones announces that more text follows, 0xFF closes the
  // subtitle, and 0xFE marks user data. The user data stands between the two halves, so skipping
  // it must not end or reset the text gathered so far.
  Tti a;
  a.ebn = 0;
  a.text = Bytes("Hello ");
  Tti ud;
  ud.ebn = 0xFE;
  ud.text = Bytes("USERDATA");
  Tti b;
  b.ebn = 0xFF;
  b.tci[2] = 9;  // only the first block gives the times
  b.text = Bytes("world");
  const std::string file = Gsi("STL25.01", '0', "00", "00001") + TtiBlock(a) + TtiBlock(ud) + TtiBlock(b);
  CQuilloDoc doc;
  ASSERT_EQ(Import(file, doc), 0);
  ASSERT_EQ(doc.GetRowCount(), 2);  // the subtitle and its closing blank row
  EXPECT_EQ(PlainText(doc, 1), u"Hello world");
  CTimecode in, blank;
  doc.GetStartTime(1, in);
  doc.GetStartTime(2, blank);
  EXPECT_EQ(in.GetText(), "00:00:01:00");
  EXPECT_EQ(blank.GetText(), "00:00:02:00");
  EXPECT_TRUE(PlainText(doc, 2).empty());
}

TEST(EbuStlReader, FrameRateFromTheDiskFormatCode) {
  struct Case {
    const char* dfc;
    int mode;
  } cases[] = {{"STL25.01", TC_MODE_PAL}, {"STL24.01", TC_MODE_FILM}, {"STL30.01", TC_MODE_NTSC_DF},
               {"XYZ", TC_MODE_NTSC_DF}};
  for (const Case& c : cases) {
    Tti t;
    t.text = Bytes("x");
    CQuilloDoc doc;
    // Starts in a mode that no case expects, so a reader that left the mode alone would fail every
    // case. A code it does not recognise, such as "XYZ", falls back to drop-frame NTSC.
    doc.SetTimeCodeMode(TC_MODE_NTSC_NDF);
    ASSERT_EQ(Import(Gsi(c.dfc) + TtiBlock(t), doc), 0);
    EXPECT_EQ(doc.GetTimeCodeMode(), c.mode) << c.dfc;
  }
}

// The row is turned into a fraction of the screen height, which depends on the highest row number
// in the header. Teletext counts from 1: row 22 of 23 gives (22 - 1) / 23. The other types count
// from 0: row 7 with a maximum of 14 gives 7 / 15, and row 3 with a maximum of 9 gives 0.3. The
// highest row becomes -2 (bottom), and teletext row 12 becomes -1 (centre).
TEST(EbuStlReader, VerticalPositions) {
  struct Case {
    char dsc;
    int vp;
    const char* mnr;
    float vert;
  } cases[] = {
      {'1', 12, "23", -1.0f}, {'1', 22, "23", 21.0f / 23}, {'1', 1, "23", 0.0f}, {'1', 23, "23", -2.0f},
      {'2', 0, "23", 0.0f},   {'0', 0, "14", 0.0f},        {'0', 7, "14", 7.0f / 15}, {'0', 14, "14", -2.0f},
      {' ', 3, "09", 0.3f},
  };
  for (const Case& c : cases) {
    Tti t;
    t.vp = c.vp;
    t.text = Bytes("x");
    CQuilloDoc doc;
    ASSERT_EQ(Import(Gsi("STL25.01", c.dsc, "00", "00001", c.mnr) + TtiBlock(t), doc), 0);
    // 9 lies outside the range of expected positions, so a missing value shows up as a failure.
    float v = 9;
    doc.GetVertPos(1, v);
    EXPECT_FLOAT_EQ(v, c.vert) << c.dsc << " " << c.vp;
  }
}

TEST(EbuStlReader, JustificationFromSpaces) {
  struct Case {
    const char* name;
    // In the last case the literal is split before "Both" because B is a hexadecimal digit and
    // would otherwise be read as part of the escape 0x0B.
    std::string text;
    int16_t justify;
    std::u16string plain;
  } cases[] = {
      {"LeadingOnlyIsRight", "  Right", kJustifyRight, u"Right"},
      {"NoneIsCentre", "Centre", kJustifyCentre, u"Centre"},
      {"TrailingAfterEndBoxIsLeft", "\x0B\x0BLeft\x0A\x0A   ", kJustifyLeft, u"Left"},
      {"BothIsCentre", "  \x0B\x0B" "Both\x0A\x0A  ", kJustifyCentre, u"Both"},
  };
  for (const Case& c : cases) {
    Tti t;
    // Code 0 states no justification, so the reader has to infer it from the padding: spaces
    // before the text push it right, spaces after it push it left, and spaces on both sides or on
    // neither mean centre. The padding is then removed from the text.
    t.jc = 0;
    t.text = Bytes(c.text);
    CQuilloDoc doc;
    ASSERT_EQ(Import(Gsi() + TtiBlock(t), doc), 0) << c.name;
    int16_t j = 0;
    doc.GetJustify(1, j);
    EXPECT_EQ(j, c.justify) << c.name;
    EXPECT_EQ(PlainText(doc, 1), c.plain) << c.name;
  }
}

TEST(EbuStlReader, DoubleHeightLineBreaksAndColours) {
  Tti t;
  // The pair of 0x8A bytes is one line break at double height and must yield a single carriage
  // return. The code 0x01 before "B" turns the text red.
  t.text = {0x0D, 0x0B, 0x0B, 'A', 0x0A, 0x0A, 0x8A, 0x8A, 0x0D, 0x0B, 0x0B, 0x01, 'B', 0x0A, 0x0A};
  CQuilloDoc doc;
  ASSERT_EQ(Import(Gsi("STL25.01", '1') + TtiBlock(t), doc), 0);
  EXPECT_EQ(PlainText(doc, 1), u"A\r B");  // the colour change takes a space
  std::string rtf;
  doc.GetRowText(1, rtf);
  EXPECT_NE(rtf.find("\\red255\\green0\\blue0"), std::string::npos) << rtf;
}

// A blank row is inserted at a subtitle's out time only if the next one starts more than a frame
// later. A ends at 2:00 and B starts at 2:01, so they join; B ends at 3:00 and C starts at 5:00,
// so a blank row goes in at 3:00. The last subtitle is closed by a blank row as well.
TEST(EbuStlReader, BlankRowsBetweenSubtitles) {
  Tti a;
  a.text = Bytes("A");  // 1:00 - 2:00
  Tti b;
  b.sn = 1;
  b.tci[2] = 2, b.tci[3] = 1;  // one frame after A's out: no blank row
  b.tco[2] = 3;
  b.text = Bytes("B");
  Tti c;
  c.sn = 2;
  c.tci[2] = 5;  // a gap: a blank row at 3:00
  c.tco[2] = 6;
  c.text = Bytes("C");
  CQuilloDoc doc;
  ASSERT_EQ(Import(Gsi("STL25.01", '0', "00", "00003") + TtiBlock(a) + TtiBlock(b) + TtiBlock(c), doc), 0);
  std::vector<std::string> rows;
  for (int r = 1; r <= doc.GetRowCount(); ++r) {
    CTimecode tc;
    doc.GetStartTime(r, tc);
    rows.push_back(tc.GetText() + " " + Utf16ToUtf8(PlainText(doc, r)));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"00:00:01:00 A", "00:00:02:01 B", "00:00:03:00 ", "00:00:05:00 C",
                                            "00:00:06:00 "}));
}

// The subtitle count in the header is a hint and not a limit: blocks in the file decide. Reading
// stops at the last whole block, so a file cut by 60 bytes loses its second subtitle, which has 68
// of its 128 bytes left. Past the counted subtitles, a block is taken if its number follows on,
// whereas a repeat of number 0 is treated as padding.
TEST(EbuStlReader, BadFilesAreReadWithinBounds) {
  Tti one;
  one.text = Bytes("One");
  Tti two = one;
  two.sn = 1;
  two.tci[2] = 3, two.tco[2] = 4;
  two.text = Bytes("Two");
  const std::string good = Gsi("STL25.01", '0', "00", "00002") + TtiBlock(one) + TtiBlock(two);
  struct Case {
    const char* name;
    std::string file;
    int result;
    std::vector<std::u16string> texts;
  } cases[] = {
      {"ShortHeader", good.substr(0, 1000), kErrImportFailed, {}},
      {"EndsInsideABlock", good.substr(0, good.size() - 60), 0, {u"One", u""}},
      {"SubtitleCountFarAbove", Gsi("STL25.01", '0', "00", "99999") + TtiBlock(one) + TtiBlock(two), 0,
       {u"One", u"", u"Two", u""}},
      {"SubtitleCountWithBlanks", Gsi("STL25.01", '0', "00", "    2") + TtiBlock(one) + TtiBlock(two), 0,
       {u"One", u"", u"Two", u""}},
      // A header that counts fewer subtitles than the file holds: the ones whose numbers follow are read too
      // (ttconv reads every block), with a warning.
      {"NoSubtitlesCounted", Gsi("STL25.01", '0', "00", "00000") + TtiBlock(one), 0, {u"One", u""}},
      {"FewerCounted", Gsi("STL25.01", '0', "00", "00001") + TtiBlock(one) + TtiBlock(two), 0,
       {u"One", u"", u"Two", u""}},
      {"PaddingAfterTheLast", Gsi("STL25.01", '0', "00", "00001") + TtiBlock(one) + TtiBlock(one), 0, {u"One", u""}},
      {"UnknownTableDropsUpperBytes", Gsi("STL25.01", '0', "07", "00001") + TtiBlock([] {
         // With an unknown character table the bytes from 0x80 up have no known meaning and are
         // dropped, while the ASCII letters remain.
         Tti t;
         t.text = {'a', 0xC2, 'e', 0xE9};
         return t;
       }()),
       0, {u"ae", u""}},
      {"UnknownCodePage", [] {
         // An unknown code page number in the header does not stop the import; the subtitle text
         // is still read.
         std::string g = Gsi();
         g.replace(0, 3, "999");
         Tti t;
         t.text = Bytes("x");
         return g + TtiBlock(t);
       }(),
       0, {u"x", u""}},
  };
  for (const Case& c : cases) {
    CQuilloDoc doc;
    // Checked without stopping, so that the row comparison below also runs for the refused file
    // and proves that it added no rows.
    EXPECT_EQ(Import(c.file, doc), c.result) << c.name;
    std::vector<std::u16string> texts;
    for (int r = 1; r <= doc.GetRowCount(); ++r) texts.push_back(PlainText(doc, r));
    EXPECT_EQ(texts, c.texts) << c.name;
  }
}

TEST(EbuStlReader, AnExtensionChainThatNeverEndsAddsNothingPastTheLimit) {
  std::string file = Gsi("STL25.01", '0', "00", "00001");
  Tti t;
  t.ebn = 0;
  t.text = std::vector<uint8_t>(kEbuTextFieldSize, 'x');
  // With the closing block the file holds 301 full blocks for one subtitle. Text from 241 of them
  // is kept, 241 x 112 = 26992 characters, and what lies beyond is ignored without failing the
  // import.
  for (int i = 0; i < 300; ++i) file += TtiBlock(t);
  t.ebn = 0xFF;
  file += TtiBlock(t);
  CQuilloDoc doc;
  ASSERT_EQ(Import(file, doc), 0);
  EXPECT_EQ(PlainText(doc, 1).size(), 241u * kEbuTextFieldSize);
  // Without its last block, the subtitle is not read.
  CQuilloDoc doc2;
  // A subtitle takes effect only when its 0xFF block arrives, so a chain without one yields
  // neither a caption nor a closing blank row.
  ASSERT_EQ(Import(file.substr(0, file.size() - kEbuTtiSize), doc2), 0);
  EXPECT_EQ(doc2.GetRowCount(), 0);
}

TEST(EbuStlReader, AbortKeepsTheRowsAndTheClosingBlankRow) {
  Tti one;
  one.text = Bytes("One");
  Tti two = one;
  two.tci[2] = 5, two.tco[2] = 6;
  const std::string file = Gsi("STL25.01", '0', "00", "00002") + TtiBlock(one) + TtiBlock(two);
  CAnsweringReporter rep;
  // Escape is already pressed when the import begins, yet the first subtitle is kept: the answer
  // Yes stops the reading before the second one. The result is still 0, and the closing blank row
  // is added as after a complete import.
  rep.m_bEscape = true;
  rep.m_answer = ReportAnswer::Yes;
  CQuilloDoc doc;
  ASSERT_EQ(Import(file, doc, &rep), 0);
  ASSERT_EQ(doc.GetRowCount(), 2);
  EXPECT_EQ(PlainText(doc, 1), u"One");
  ASSERT_FALSE(rep.m_messages.empty());
  EXPECT_EQ(rep.m_messages.back(), "Abort Importing EBU STL file ?");
}

TEST(EbuStlReader, ImportedHeaderValues) {
  std::string g = Gsi("STL25.01", '1', "02");
  // The language code is hexadecimal: "0F" is read as 15.
  g.replace(14, 2, "0F");
  // A control character in a header text is shown as its hexadecimal code in braces, so 0x01
  // becomes "{01}". The field has 32 bytes, and the 27 blanks after these five are kept in the
  // value.
  g.replace(16, 5, "Ti\x01le");
  g.replace(256, 8, "10203040");
  g.replace(274, 3, "GBR");
  g.replace(0, 3, "865");
  Tti t;
  t.text = Bytes("x");
  const std::string file = g + TtiBlock(t);
  // The file object is used directly because the header values are read from it after the import
  // through ImportedGsi().
  CEbuStlFile stl;
  CQuilloDoc doc;
  // Empties the program first, so that the import starts without rows.
  doc.GetProgram()->RemoveAllRows();
  CByteSource src(file.data(), file.size());
  CSilentReporter rep;
  ASSERT_EQ(stl.doImportEBUSubtitleFile(src, doc, rep), 0);
  const EbuStlHeaderValues& v = stl.ImportedGsi();
  EXPECT_EQ(v.OPT, "Ti{01}le" + std::string(27, ' '));
  EXPECT_EQ(v.CPN, 865);
  EXPECT_EQ(v.LC, 0x0F);
  EXPECT_EQ(v.CCT, 2);
  EXPECT_EQ(v.DSC, 1);
  EXPECT_EQ(v.TCP, "10:20:30:40");
  // The same packing as the writer's option, high byte first with a blank at the end, so that an
  // imported value can be compared with an exported one.
  EXPECT_EQ(v.CO, uint32_t('G' << 24 | 'B' << 16 | 'R' << 8 | ' '));
}

TEST(EbuStlReader, BatchShortHeaderExits100) {
  CScratchDir dir;
  // 500 bytes end inside the header. The run must exit with 100, explain itself on standard error
  // and create no output file.
  WriteWholeFile(dir / "short.stl", Gsi().substr(0, 500));
  const QuilloRun run = RunQuillo({"-ImportType=76", "-ImportFile=" + dir / "short.stl", "-ExportType=65",
                                   "-ExportOutFile=" + dir / "out.srt"},
                                  dir / "config");
  EXPECT_EQ(run.nExitCode, 100);
  EXPECT_NE(run.strErrors.find("Error reading the file header."), std::string::npos) << run.strErrors;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.srt"));
}

TEST(EbuStlReader, ProbeConvertToCaptionDocumentRows) {
  Tti a;
  a.ebn = 0;
  a.text = Bytes("Joined ");
  Tti b;
  b.text = Bytes("text");
  CScratchDir dir;
  WriteWholeFile(dir / "in.stl", Gsi("STL24.01", '1', "00", "00001", "23") + TtiBlock(a) + TtiBlock(b));
  const std::string probe = std::string(QUILLO_BINARY_DIR) + "/quillo-probe";
  // Converts to a caption document on disk and then dumps that file, so the joined text and the
  // times are checked after being saved and loaded again. The two runs depend on each other: the
  // dump reads what the conversion wrote.
  ASSERT_EQ(testtools::Run({probe, "convert", "76", dir / "in.stl", "0", dir / "out.cap"}), 0);
  ASSERT_EQ(testtools::Run({probe, "cap-dump", dir / "out.cap"}, dir / "dump.txt"), 0);
  const std::string dump = ReadWholeFile(dir / "dump.txt");
  EXPECT_NE(dump.find("A\t1\t00:00:01:00\t00:00:02:00\t0\t"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Joined text"), std::string::npos) << dump;
}

}  // namespace

namespace {

// A file of one-block subtitles: each its in and out time code (hh, mm, ss, ff), its text and its cumulative
// status.
struct StlSubtitle {
  // Hours, minutes, seconds and frames, stored as given without a range check, so a test can
  // describe impossible times such as minute 61.
  int tci[4];
  int tco[4];
  const char* text;
  // 0 for a subtitle on its own; 1, 2 and 3 for the first, a middle and the last member of a
  // cumulative set.
  int cs;
};

std::string StlFile(const char* dfc, const std::vector<StlSubtitle>& subs) {
  std::string tns = std::to_string(subs.size());
  // Pads the count to the five digits of its field, "3" to "00003". A count of more than five
  // digits would make the length negative and wrap, so lists must stay below 100000 entries.
  tns.insert(0, 5 - tns.size(), '0');
  std::string file = Gsi(dfc, '0', "00", tns);
  for (size_t i = 0; i < subs.size(); ++i) {
    Tti t;
    // Subtitle numbers start at 0, while the warnings count subtitles from 1: the second entry is
    // "Subtitle 2 (SN 1)".
    t.sn = static_cast<int>(i);
    for (int k = 0; k < 4; ++k) t.tci[k] = subs[i].tci[k], t.tco[k] = subs[i].tco[k];
    t.text = Bytes(subs[i].text);
    std::string block = TtiBlock(t);
    // The status is byte 4 of the finished block, so it can be set only after TtiBlock has built
    // it.
    block[4] = static_cast<char>(subs[i].cs);  // CS
    file += block;
  }
  return file;
}

// The cue time lines of a SubRip file.
std::vector<std::string> TimeLines(const std::string& srt) {
  std::vector<std::string> out;
  // A line is 12 characters of start time, 5 of arrow and 12 of end time, 29 in all, so each match
  // is cut from 12 characters before the arrow. This relies on two-digit hours. The search then
  // moves past the arrow to avoid finding it again.
  for (size_t pos = 0; (pos = srt.find(" --> ", pos)) != std::string::npos; pos += 5)
    out.push_back(srt.substr(pos - 12, 29));
  return out;
}

QuilloRun StlToSrt(const CScratchDir& dir, const std::string& stl) {
  WriteWholeFile(dir / "in.stl", stl);
  // Tests call this several times with one directory. Removing the earlier output first keeps a
  // run that writes nothing from being judged by the previous case's file.
  std::filesystem::remove(dir / "out.srt");
  return RunQuillo({"-ImportType=76", "-ImportFile=" + dir / "in.stl", "-ExportType=65",
                    "-ExportOutFile=" + dir / "out.srt"},
                   dir / "config");
}

// Files at 25 and 24 frames a second give the real times of their time codes, as ttconv reads them
// (`ttconv convert -i in.stl -o out.srt`), not NTSC times.
TEST(EbuStlBatch, TimesAt25And24FramesAreRealTimes) {
  const struct {
    // Frame 24 at 25 a second is 960 ms, and frame 23 at 24 a second is 958 ms. The cue at ten
    // hours makes a wrong rate obvious: non-drop NTSC counting would move it by about 36 s,
    // against a few milliseconds near the start.
    const char* dfc;
    std::vector<StlSubtitle> subs;
    std::vector<std::string> times;  // ttconv's
  } cases[] = {
      {"STL25.01",
       {{{0, 0, 5, 0}, {0, 0, 7, 0}, "Five", 0},
        {{0, 59, 59, 24}, {1, 0, 1, 0}, "Hour", 0},
        {{10, 0, 1, 5}, {10, 0, 3, 0}, "Ten", 0}},
       {"00:00:05,000 --> 00:00:07,000", "00:59:59,960 --> 01:00:01,000", "10:00:01,200 --> 10:00:03,000"}},
      {"STL24.01",
       {{{0, 0, 5, 0}, {0, 0, 7, 0}, "Five", 0},
        {{1, 0, 0, 23}, {1, 0, 2, 0}, "Hour", 0},
        {{10, 0, 1, 5}, {10, 0, 3, 0}, "Ten", 0}},
       {"00:00:05,000 --> 00:00:07,000", "01:00:00,958 --> 01:00:02,000", "10:00:01,208 --> 10:00:03,000"}},
  };
  CScratchDir dir;
  for (const auto& c : cases) {
    const QuilloRun run = StlToSrt(dir, StlFile(c.dfc, c.subs));
    ASSERT_EQ(run.nExitCode, 0) << c.dfc << run.strErrors;
    EXPECT_EQ(TimeLines(ReadWholeFile(dir / "out.srt")), c.times) << c.dfc << ReadWholeFile(dir / "out.srt");
  }
}

// A cumulative set (CS 1, 2, 3) adds each subtitle to what is shown until the set ends (EBU Tech 3264), as
// ttconv shows it: "One", then "One" and "Two", then all three until the last one's out time.
TEST(EbuStlBatch, CumulativeSetsAddToWhatIsShown) {
  CScratchDir dir;
  // All three members end at 6 s, so each later cue repeats the lines before it. "Four" has status
  // 0 and must appear alone.
  const QuilloRun run = StlToSrt(dir, StlFile("STL25.01", {{{0, 0, 1, 0}, {0, 0, 6, 0}, "One", 1},
                                                           {{0, 0, 2, 0}, {0, 0, 6, 0}, "Two", 2},
                                                           {{0, 0, 3, 0}, {0, 0, 6, 0}, "Three", 3},
                                                           {{0, 0, 8, 0}, {0, 0, 9, 0}, "Four", 0}}));
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  const std::string srt = ReadWholeFile(dir / "out.srt");
  // The first two cues are compared only up to the arrow, so their end times are left open; the
  // end of the third is checked.
  const std::string cues[] = {"00:00:01,000 --> ", "\r\nOne\r\n\r\n2\r\n00:00:02,000 --> ",
                              "\r\nOne\r\nTwo\r\n\r\n3\r\n00:00:03,000 --> 00:00:06,000\r\nOne\r\nTwo\r\nThree\r\n\r\n"
                              "4\r\n00:00:08,000 --> 00:00:09,000\r\nFour\r\n"};
  // Moves past each piece once it is found, which forces the pieces to appear in this order.
  size_t at = 0;
  for (const std::string& cue : cues) {
    const size_t found = srt.find(cue, at);
    ASSERT_NE(found, std::string::npos) << cue << "\nin\n" << srt;
    at = found + cue.size();
  }
}

// Subtitles in file order whose in times go back (5 s, 11:22, 11:00, 20 s) are read in time order, with a
// warning naming the one that goes back: the SubRip export writes every cue, each ending after it begins.
TEST(EbuStlBatch, InTimesThatGoBackAreReadInTimeOrder) {
  CScratchDir dir;
  // "C" is third in the file but begins before "B". The warning numbers subtitles by their place
  // in the file, not by their place after sorting.
  const QuilloRun run = StlToSrt(dir, StlFile("STL25.01", {{{0, 0, 5, 0}, {0, 0, 7, 0}, "A", 0},
                                                           {{0, 11, 22, 0}, {0, 11, 24, 0}, "B", 0},
                                                           {{0, 11, 0, 0}, {0, 11, 2, 0}, "C", 0},
                                                           {{0, 20, 0, 0}, {0, 20, 2, 0}, "D", 0}}));
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  EXPECT_NE(run.strErrors.find("Warning: Subtitle 3 begins (00:11:00:00) before subtitle 2 before it"),
            std::string::npos)
      << run.strErrors;
  EXPECT_EQ(TimeLines(ReadWholeFile(dir / "out.srt")),
            (std::vector<std::string>{"00:00:05,000 --> 00:00:07,000", "00:11:00,000 --> 00:11:02,000",
                                      "00:11:22,000 --> 00:11:24,000", "00:20:00,000 --> 00:20:02,000"}));
}

// The corpus file sandflow/overlapping_tti.stl ("Subtitle One" 1-5 s, "Subtitle Two" 3-7 s) with times
// changed as files in the field have them. What ttconv 1.0.5 gives for each (`ttconv convert -i in.stl -o
// out.srt --config '{"stl_reader": {"program_start_tc": "00:00:00:00"}}'`) is written beside it.
std::string SandflowOverlapping() {
  // A variable that is set but empty counts as unset, and the built-in directory is used. The
  // caller checks the size of what comes back and skips its test when it is too short to hold two
  // subtitles.
  const char* env = std::getenv("QUILLO_CORPUS_DIR");
  const std::string path = std::string(env && *env ? env : QUILLO_CORPUS_DIR) + "/ttconv/stl/sandflow/overlapping_tti.stl";
  return ReadWholeFile(path);
}

struct SrtCue {
  std::string times;
  std::vector<std::string> lines;  // in any order: the readers stack lines differently
};

// Collects text lines into the current cue until a blank line ends it. Cue numbers stand before a
// time line, when there is no current cue, and are therefore ignored.
std::vector<SrtCue> SrtCues(const std::string& srt) {
  std::vector<SrtCue> cues;
  std::string text = srt;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  // Without this a blank line would still hold a carriage return, never count as empty, and the
  // following cue number would be taken for text.
  std::erase(text, '\r');
  std::istringstream in(text);
  std::string line;
  SrtCue* cur = nullptr;
  while (std::getline(in, line)) {
    if (line.find(" --> ") != std::string::npos) {
      cues.push_back({line, {}});
      // Adding to the vector may move its elements, so the pointer is taken anew after each
      // push_back.
      cur = &cues.back();
    } else if (line.empty()) {
      if (cur) std::sort(cur->lines.begin(), cur->lines.end());
      cur = nullptr;
    } else if (cur) {
      cur->lines.push_back(line);
    }
  }
  // The last cue may end with the text and not with a blank line; its lines still have to be
  // sorted to be comparable.
  if (cur) std::sort(cur->lines.begin(), cur->lines.end());
  return cues;
}

// EXPECT_EQ on vectors of cues needs this comparison, and the stream operator lets a failure show
// times and lines in readable form.
bool operator==(const SrtCue& a, const SrtCue& b) { return a.times == b.times && a.lines == b.lines; }
std::ostream& operator<<(std::ostream& o, const SrtCue& c) {
  o << c.times;
  for (const std::string& l : c.lines) o << " | " << l;
  return o;
}

TEST(EbuStlBatch, OverlappingAndOutOfOrderSubtitlesAsTtconvShowsThem) {
  const std::string original = SandflowOverlapping();
  if (original.size() < kEbuGsiSize + 2 * kEbuTtiSize) GTEST_SKIP() << "corpus not found";
  // Overwrites bytes in a copy of the file without changing its length. The first block's in time
  // is at 1029 (1024 header bytes + 5) and the second's at 1157, 128 bytes later. Eight bytes
  // replace both in and out time, four the in time alone. The strings carry an explicit length
  // since they contain zero bytes.
  auto withBytes = [&](std::vector<std::pair<size_t, std::string>> changes) {
    std::string f = original;
    for (const auto& [at, bytes] : changes) f.replace(at, bytes.size(), bytes);
    return f;
  };
  const struct {
    const char* name;
    std::string file;
    std::vector<SrtCue> ttconv;
    // An empty text is itself a check: the run must then print no warning whatsoever.
    const char* warning;  // on standard error, or empty
  } cases[] = {
      // Overlapping subtitles are stacked: One, both, Two.
      {"overlapping", original,
       {{"00:00:01,000 --> 00:00:03,000", {"Subtitle One"}},
        {"00:00:03,000 --> 00:00:05,000", {"Subtitle One", "Subtitle Two"}},
        {"00:00:05,000 --> 00:00:07,000", {"Subtitle Two"}}},
       ""},
      // TTI 1 at 00:00:11:22-00:00:11:24, TTI 2 at 00:00:11:00-00:00:15:00: read in time order.
      {"out of order",
       withBytes({{1029, std::string("\x00\x00\x0b\x16\x00\x00\x0b\x18", 8)},
                  {1157, std::string("\x00\x00\x0b\x00\x00\x00\x0f\x00", 8)}}),
       {{"00:00:11,000 --> 00:00:11,880", {"Subtitle Two"}},
        {"00:00:11,880 --> 00:00:11,960", {"Subtitle One", "Subtitle Two"}},
        {"00:00:11,960 --> 00:00:15,000", {"Subtitle Two"}}},
       "Warning: Subtitle 2 begins (00:00:11:00) before subtitle 1 before it; the subtitles are read in time "
       "order."},
      // DFC "STL50.01" and TTI 2's TCI 00:00:05:40: frames of a 50 fps file, 5.8 s.
      {"STL50.01", withBytes({{3, "STL50.01"}, {1157, std::string("\x00\x00\x05\x28", 4)}}),
       {{"00:00:01,000 --> 00:00:05,000", {"Subtitle One"}}, {"00:00:05,800 --> 00:00:07,000", {"Subtitle Two"}}},
       "Warning: The file's DFC is \"STL50.01\": its time codes are read at 25 frames a second"},
  };
  CScratchDir dir;
  for (const auto& c : cases) {
    const QuilloRun run = StlToSrt(dir, c.file);
    ASSERT_EQ(run.nExitCode, 0) << c.name << run.strErrors;
    EXPECT_EQ(SrtCues(ReadWholeFile(dir / "out.srt")), c.ttconv) << c.name << ReadWholeFile(dir / "out.srt");
    if (*c.warning) EXPECT_NE(run.strErrors.find(c.warning), std::string::npos) << c.name << run.strErrors;
    else EXPECT_EQ(run.strErrors.find("Warning"), std::string::npos) << c.name << run.strErrors;
  }
}

// Frames past the rate are read modulo the rate, as the SCC reader reads them, with a warning naming the
// subtitle (ttconv carries them into the seconds instead: 00:00:05:40 at 25 fps is 6.6 s there, 5.6 s here);
// a time code that cannot exist drops its subtitle, with a warning naming it; the other subtitles stay.
TEST(EbuStlBatch, TimeCodesPastTheRateOrImpossibleAreNamed) {
  CScratchDir dir;
  // Frame 40 modulo 25 is 15, or 0.6 s, so B begins at 5.6 s. C and E are dropped for minute 61
  // and hour 25. With E gone nothing follows D, whose out time is before its in time, and its cue
  // ends one second after it begins. The exit code stays 0 throughout, because these are warnings.
  const QuilloRun run = StlToSrt(dir, StlFile("STL25.01", {{{0, 0, 1, 0}, {0, 0, 2, 0}, "A", 0},
                                                           {{0, 0, 5, 40}, {0, 0, 7, 0}, "B", 0},
                                                           {{0, 61, 0, 0}, {0, 61, 2, 0}, "C", 0},
                                                           {{0, 0, 9, 0}, {0, 0, 8, 0}, "D", 0},
                                                           {{25, 0, 0, 0}, {25, 0, 1, 0}, "E", 0}}));
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  for (const char* warning :
       {"Warning: Subtitle 2 (SN 1): the frames of its TCI 00:00:05:40 are past the rate of 25; they are read modulo "
        "the rate.",
        "Warning: Subtitle 3 (SN 2): its TCI 00:61:00:00 cannot exist; the subtitle is not imported.",
        "Warning: Subtitle 4 (SN 3) ends (TCO 00:00:08:00) before it begins (TCI 00:00:09:00); it is shown until the "
        "next subtitle begins.",
        "Warning: Subtitle 5 (SN 4): its TCI 25:00:00:00 cannot exist; the subtitle is not imported."})
    EXPECT_NE(run.strErrors.find(warning), std::string::npos) << warning << "\n" << run.strErrors;
  EXPECT_EQ(SrtCues(ReadWholeFile(dir / "out.srt")),
            (std::vector<SrtCue>{{"00:00:01,000 --> 00:00:02,000", {"A"}},
                                 {"00:00:05,600 --> 00:00:07,000", {"B"}},
                                 {"00:00:09,000 --> 00:00:10,000", {"D"}}}));
}

// A file whose DFC is not of the standard's form and whose header fields hold what no STL header holds is
// refused (random bytes read as STL made a caption at 00:00:00:00); a DFC of another form in a sound header
// is read as before.
TEST(EbuStlReader, AHeaderOfNoStlFileIsRefused) {
  // Long enough for a header and four blocks, so the refusal must come from the content and not
  // from the size.
  std::string noise(kEbuGsiSize + 4 * kEbuTtiSize, '\0');
  // A fixed seed gives the same bytes on every run. The unsigned multiplication wraps around by
  // definition, and the top byte is used because the low bits of such a generator repeat after
  // short cycles.
  uint32_t x = 12345;
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  CAnsweringReporter rep;
  CQuilloDoc doc;
  EXPECT_EQ(Import(noise, doc, &rep), kErrImportFailed);
  EXPECT_EQ(doc.GetRowCount(), 0);
  ASSERT_FALSE(rep.m_messages.empty());
  EXPECT_NE(rep.m_messages.back().find("The file header is not an EBU STL header"), std::string::npos);
  Tti t;
  t.text = Bytes("x");
  CQuilloDoc doc2;
  // The counterpart: the same kind of unknown format code is accepted when the other header fields
  // are sound, so the code alone must not lead to a refusal.
  EXPECT_EQ(Import(Gsi("XYZ") + TtiBlock(t), doc2), 0);
  EXPECT_EQ(PlainText(doc2, 1), u"x");
}

}  // namespace
