// Cheetah caption files: the binary file's header and captions, round trips of both files, the text file's
// keywords and escapes, the characters each file holds, and hostile binary files.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "document/CCaptionEditCtrl.h"
#include "document/CGridRow.h"
#include "formats/broadcast/CCheetahFile.h"
#include "tests/app/BatchTestUtil.h"
#include "tests/formats/broadcast/CaptionDataTestUtil.h"

using namespace capdata;

namespace {

// A fixed time makes the four creation-time bytes predictable. All four bytes of the value differ,
// so a wrong byte order in the header would show up in a comparison.
class CCheetahClock : public IWallClock {
public:
  int64_t NowSeconds() const override { return 0x12345678; }
};

// Row text is stored as RTF, so plain text goes through the edit control first. A \r in the text
// becomes the line break of a two-line caption.
std::string Rtf(const std::u16string& text) {
  CCaptionEditCtrl ctrl;
  ctrl.SetTextEx(text);
  return ctrl.GetRtf();
}

// A document whose current program holds no row.
CQuilloDoc EmptyDoc() {
  CQuilloDoc doc;
  // Rows are appended afterwards and compared by position, so a row that a new document already
  // held would shift every expected result.
  doc.GetProgram(doc.GetCurrentProgram())->RemoveAllRows();
  return doc;
}

// Appends a row to the current program.
CGridRow* AddRow(CQuilloDoc& doc, const std::string& start, const std::u16string& text = u"", float h = kPosCentre,
                 float v = kPosBottomRight, int16_t justify = kJustifyCentre, uint16_t mode = kDisplayPopOn) {
  // The defaults describe a pop-on caption centred at the bottom, so a call names just what its
  // test is about. The returned row belongs to the document.
  CGridRow* row = doc.AddRow();
  row->SetStartTimeText(start);
  // An empty text leaves the row without RTF. The tests use such a blank row, with a later start
  // time, as the end of the caption before it.
  if (!text.empty()) row->SetText(Rtf(text));
  row->SetHorzPos(h);
  row->SetVertPos(v);
  row->SetJustify(justify);
  row->SetDisplayMode(mode);
  return row;
}

// The defaulted equality compares h and v exactly, without a tolerance. Expected positions are
// therefore written as the same float quotients the reader must arrive at, such as 4.0f / 15.0f.
struct RowFacts {
  std::string text, start;
  float h, v;
  int16_t justify;
  uint16_t mode;
  bool operator==(const RowFacts&) const = default;
};

// gtest finds this operator when a comparison fails and prints the row's fields instead of its raw
// bytes.
std::ostream& operator<<(std::ostream& os, const RowFacts& r) {
  return os << "{" << r.text << ", " << r.start << ", h " << r.h << ", v " << r.v << ", j " << r.justify << ", mode "
            << r.mode << "}";
}

// Unlike TextRows, this keeps rows without text, because blank rows carry the end times and have
// to survive a round trip too.
std::vector<RowFacts> Rows(const CQuilloDoc& doc) {
  std::vector<RowFacts> rows;
  for (int r = 1; r <= doc.GetRowCount(); ++r) {
    const CGridRow* row = doc.GetRow(r);
    std::u16string text;
    doc.GetRowPlainText(r, text);
    std::string t = Utf16ToUtf8(text);
    for (char& c : t)
      if (c == '\r') c = '|';
    rows.push_back({t, row->GetStartTimeText(), row->GetHorzPos(), row->GetVertPos(), row->GetJustify(),
                    row->GetDisplayMode()});
  }
  return rows;
}

// The captions of a binary file after its header: each length byte and where it leads.
std::vector<std::string> CapRecords(const std::string& file) {
  // Each returned record still begins with its length byte, which counts itself. Index 0 is the
  // length, index 1 the flags, and the times start at index 2; the offsets in the tests rely on
  // this.
  std::vector<std::string> recs;
  size_t pos = CCheetahFile::kHeaderBytes;
  while (pos < file.size()) {
    // The cast keeps lengths above 127 positive where char is signed.
    const size_t n = static_cast<uint8_t>(file[pos]);
    // A zero length would keep the loop at the same place forever, and a length past the end has
    // no whole record. Both stop the walk early, and the check after the loop then fails.
    if (n == 0 || pos + n > file.size()) break;
    recs.push_back(file.substr(pos, n));
    pos += n;
  }
  EXPECT_EQ(pos, file.size()) << "the length bytes do not lead to the end of the file";
  return recs;
}

// Everything not set here stays zero, including the time-code kind at byte 2 and the creation time
// at bytes 6 to 9. The count fills one byte, so it must stay below 256.
std::string CapHeader(uint8_t version, int count) {
  std::string h(CCheetahFile::kHeaderBytes, '\0');
  h[0] = static_cast<char>(0xEA);
  h[1] = static_cast<char>(version);
  h[4] = static_cast<char>(count);
  return h;
}

// A counted caption (versions 0x21, 0x22): flags, times, style word, lines of position and text.
std::string CapCaption(uint8_t flags, std::string times, uint16_t style,
                       const std::vector<std::pair<std::string, std::string>>& lines) {
  // The flags are not derived from the other arguments, so the caller must make them match: 0x40
  // announces a start time, 0x20 an end time, and the low bits the number of lines. 0x61 thus
  // needs eight bytes of times and one line.
  std::string c;
  c.push_back(static_cast<char>(flags));
  c += times;
  c.push_back(static_cast<char>(style & 0xFF));
  c.push_back(static_cast<char>(style >> 8));
  c.append(4, '\0');
  for (const auto& [pos, text] : lines) c += pos + text + std::string(1, '\0');
  // The length counts its own byte. For one line "Kept" with a start time: flags 1, time 4, style
  // 2, zeros 4, position 3, text 4 and NUL 1 make 19, so the byte holds 20. The whole caption must
  // stay within 255.
  return std::string(1, static_cast<char>(c.size() + 1)) + c;
}

// Each part is one plain binary byte. The braces build the string from a list of characters, so
// zero parts are kept rather than ending the string.
std::string Time(int h, int m, int s, int f) {
  return {static_cast<char>(h), static_cast<char>(m), static_cast<char>(s), static_cast<char>(f)};
}

// Empty lines between others are kept, but a final line break adds no empty entry. Text after the
// last break still counts as a line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = text.find("\r\n", pos);
    if (e == std::string::npos) e = text.size();
    lines.push_back(text.substr(pos, e - pos));
    pos = e + 2;
  }
  return lines;
}

}  // namespace

// --- binary file: what the writer makes ---------------------------------------------------------------------

TEST(CheetahCap, BatchExportWritesHeaderAndCountedCaptions) {
  // This test runs the batch program on real files instead of calling the format registry, so the
  // options and the file output are covered as well. Type 65 is the SubRip text and 49 the binary
  // caption file.
  CScratchDir dir;
  WriteWholeFile(dir / "in.srt", TwoCaptionsSrt());
  const QuilloRun run = RunQuillo({"-ImportType=65", "-ImportFile=" + (dir / "in.srt"), "-ExportType=49",
                                   "-ExportOutFile=" + (dir / "out.cap")},
                                  dir / "cfg");
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  const std::string cap = ReadWholeFile(dir / "out.cap");
  ASSERT_GT(cap.size(), CCheetahFile::kHeaderBytes);
  EXPECT_EQ(static_cast<uint8_t>(cap[0]), 0xEA);
  EXPECT_EQ(static_cast<uint8_t>(cap[1]), 0x22);
  EXPECT_EQ(cap[2], 1);  // a drop-frame document
  EXPECT_EQ(cap[3], 0);
  EXPECT_EQ(cap[4], 2);  // two captions
  EXPECT_EQ(cap[5], 0);
  uint32_t made = 0;
  // The time is stored low byte first, so the loop starts at the highest of bytes 6 to 9. Bytes 78
  // 56 34 12 would give 0x12345678.
  for (int k = 3; k >= 0; --k) made = made << 8 | static_cast<uint8_t>(cap[size_t(6 + k)]);
  // The batch run uses the real clock, so ten minutes either way are allowed. The signed 64-bit
  // casts keep the difference from wrapping when the file's time is the earlier one.
  EXPECT_LE(std::abs(static_cast<int64_t>(made) - static_cast<int64_t>(std::time(nullptr))), 600);
  const std::vector<std::string> recs = CapRecords(cap);
  ASSERT_EQ(recs.size(), 2u);
  // One line with start and end times; 01:00:00:00 to 01:00:02:00 (the SubRip end as an end row).
  EXPECT_EQ(static_cast<uint8_t>(recs[0][1]), 0x61);
  // The blank row that SubRip import makes at 01:00:02:00 is no caption in the file: it becomes
  // the end time of the caption before it.
  EXPECT_EQ(recs[0].substr(2, 8), Time(1, 0, 0, 0) + Time(1, 0, 2, 0));
  // The style word follows the eight time bytes, low byte first: 0x12, then 0x03.
  EXPECT_EQ(static_cast<uint8_t>(recs[0][10]) | static_cast<uint8_t>(recs[0][11]) << 8, 0x312);
  EXPECT_NE(recs[0].find("Hello world"), std::string::npos);
}

TEST(CheetahCap, TimeCodeKindAndCreationTime) {
  // Pairs of the document's time-code mode and the kind written to byte 2. The two numberings
  // differ: mode 2 is written as 4, and mode 3 shares 0 with mode 0.
  const std::pair<int, int> kinds[] = {{0, 0}, {1, 1}, {2, 4}, {3, 0}};
  for (const auto& [mode, kind] : kinds) {
    CQuilloDoc doc = EmptyDoc();
    doc.SetTimeCodeMode(mode);
    AddRow(doc, "01:00:00:00", u"Kind");
    RunContext run;
    CCheetahClock clock;
    // The context holds a pointer to the clock, so the clock has to live until the export is done.
    run.ctx.pClock = &clock;
    std::string cap;
    ASSERT_EQ(Export(doc, 49, cap, ExportOptions(), run), 0);
    EXPECT_EQ(cap[2], kind) << mode;
    EXPECT_EQ(cap.substr(6, 4), "\x78\x56\x34\x12");
    EXPECT_EQ(cap.substr(10, CCheetahFile::kHeaderBytes - 10), std::string(CCheetahFile::kHeaderBytes - 10, '\0'));
  }
  // A program without rows yields an error code instead of a file holding a bare header.
  CQuilloDoc empty = EmptyDoc();
  std::string out;
  EXPECT_EQ(Export(empty, 49, out), kErrFormatNoRows);
}

TEST(CheetahCap, RoundTripKeepsTextsTimesAndPositions) {
  CQuilloDoc doc = EmptyDoc();
  // Seven rows make four captions: the three blank rows turn into end times, and "Placed" has none
  // because the next caption follows it directly. Reading must bring the blank rows back for the
  // row lists to match.
  AddRow(doc, "01:00:00:00", u"Bottom centre\rtwo lines");
  AddRow(doc, "01:00:02:00");
  AddRow(doc, "01:00:03:00", u"Top left", kPosTopLeft, kPosTopLeft, kJustifyLeft);
  AddRow(doc, "01:00:05:00");
  // These values lie on the file's grid, which counts from 1: 0.25 is 8/32, column 9, and 4/15 is
  // row 5. A position between grid points could not come back exactly.
  AddRow(doc, "01:00:06:00", u"Placed", 0.25f, 4.0f / 15.0f, kJustifyLeft, kDisplayPaintOn);
  AddRow(doc, "01:00:08:00", u"Right side", kPosBottomRight, kPosBottomRight, kJustifyRight, kDisplayRollUp2);
  AddRow(doc, "01:00:09:00");
  std::string cap;
  ASSERT_EQ(Export(doc, 49, cap), 0);
  CQuilloDoc back;
  ASSERT_EQ(Import(back, 49, cap), 0);
  EXPECT_EQ(Rows(back), Rows(doc));
  std::string again;
  ASSERT_EQ(Export(back, 49, again), 0);
  // The comparison starts at byte 10 because bytes 6 to 9 hold the creation time, which may differ
  // between the two exports.
  EXPECT_EQ(again.substr(10), cap.substr(10));
  // The second line of the centred caption repeats the first one's position: 0, 0, 0.
  const std::vector<std::string> recs = CapRecords(cap);
  ASSERT_EQ(recs.size(), 4u);
  const size_t second = recs[0].find("two lines");
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(recs[0].substr(second - 3, 3), std::string(3, '\0'));
  // The first line's position follows length 1, flags 1, times 8, style 2 and zeros 4, which makes
  // offset 16.
  EXPECT_EQ(recs[0].substr(16, 3), "\x03\x0E\x10");  // C at row 14 (two lines reaching the bottom), column 16
}

TEST(CheetahCap, CharactersTheBinaryTextHolds) {
  // Three outcomes are covered: characters with a code of their own (é as 0x83), those reduced to
  // a plain look-alike (Ä to A, « to <), and those that become a blank, as * and ~ do.
  const std::pair<char16_t, uint8_t> cases[] = {
      {u'Ä', 'A'},  {u'ä', 'a'},  {u'ì', 'i'},  {u'Ø', 'O'},  {u'ß', 's'},  {u'©', 'C'},  {u'«', '<'},
      {u'é', 0x83}, {u'Ñ', 0x8E}, {u'™', 0x96}, {u'®', 0x95}, {u'¡', 0xA1}, {u'§', 0x81}, {u'*', ' '},
      {u'~', ' '},  {u'¶', ' '},  {u'¬', ' '},  {u'Æ', ' '},  {u'A', 'A'},  {u'\t', ' '}};
  for (const auto& [c, b] : cases) EXPECT_EQ(CCheetahFile::TextToCapByte(c), b) << static_cast<int>(c);
  CQuilloDoc doc = EmptyDoc();
  AddRow(doc, "01:00:00:00", u"Äpfel für Öl");
  std::string cap;
  ASSERT_EQ(Export(doc, 49, cap), 0);
  EXPECT_NE(cap.find("Apfel fur Ol"), std::string::npos);
}

TEST(CheetahCap, LongLinesAreCutAtTheirSlot) {
  // Colour changes on every word's letter: each change costs the binary text a byte the device row does not.
  CQuilloDoc doc = EmptyDoc();
  CGridRow* row = AddRow(doc, "01:00:00:00");
  CCaptionEditCtrl ctrl;
  ctrl.SetTextEx(u"a b c d e f g h i j k l m n o p");
  CHARFORMAT2W yellow;
  yellow.dwMask = CFM_COLOR;
  yellow.crTextColor = RichTextRgb(255, 255, 0);
  // Every second letter turns yellow: a, c, e and so on up to o, eight in all. Colour goes on and
  // off around each one, so the 31 characters plus their codes outgrow the line's slot.
  for (long i = 0; i < 31; i += 4) {
    ctrl.SetSel(i, i + 1);
    ctrl.SetSelectionCharFormat(yellow);
  }
  row->SetText(ctrl.GetRtf());
  RunContext run;
  std::string cap;
  ASSERT_EQ(Export(doc, 49, cap, ExportOptions(), run), 0);
  const std::vector<std::string> recs = CapRecords(cap);
  ASSERT_EQ(recs.size(), 1u);
  // Skips length, flags, start time, style, zeros and position, 15 bytes. No blank row follows the
  // caption, so there is no end time to skip.
  const std::string text = recs[0].substr(1 + 1 + 4 + 2 + 4 + 3);
  // The first NUL marks where the text stops, so its index is the length of the text after the
  // cut. The log line checked next shows that the cut is reported and not silent.
  EXPECT_EQ(text.find('\0'), CCheetahFile::kMaxLineTextBytes);
  EXPECT_NE(run.reporter.m_strLastLog.find("cut at 37"), std::string::npos);
}

// Both writers refuse a program in which a later caption starts before the first one. The export
// returns an order error; the captions are not sorted.
TEST(CheetahCap, StartBeforeTheFirstEndsTheExport) {
  CQuilloDoc doc = EmptyDoc();
  AddRow(doc, "01:00:05:00", u"First");
  AddRow(doc, "01:00:01:00", u"Earlier");
  std::string out;
  EXPECT_EQ(Export(doc, 49, out), kErrFormatOrder);
  EXPECT_EQ(Export(doc, 8, out), kErrFormatOrder);
}

// --- binary file: what the reader takes ---------------------------------------------------------------------

TEST(CheetahCap, ReaderVersionsStylesAndLineTypes) {
  // Version 0x21: end times are never used; 0x02 uses the start time; 0x80 bottom up.
  std::string v21 = CapHeader(0x21, 1) +
                    CapCaption(0x61, Time(1, 0, 0, 0) + Time(1, 0, 2, 0), 0x82, {{"\x03\x0F\x10", "Old style"}});
  CQuilloDoc doc;
  ASSERT_EQ(Import(doc, 49, v21), 0);
  // The caption carries an end time, yet no blank row follows, which shows that version 0x21
  // leaves it unused.
  ASSERT_EQ(Rows(doc).size(), 1u);
  EXPECT_EQ(Rows(doc)[0], (RowFacts{"Old style", "01:00:00:00", kPosCentre, kPosBottomRight, kJustifyCentre, 0}));

  // Version 0x20: fixed heads and four 38-byte texts; 0x10 paint-on.
  std::string head(26, '\0');
  head.replace(0, 4, Time(1, 0, 0, 0));
  head.replace(8, 3, "\x01\x01\x01");
  head[20] = 0x12;
  std::string texts = "Fixed" + std::string(33, '\0') + std::string(3 * 38, '\0');
  CQuilloDoc fixed;
  ASSERT_EQ(Import(fixed, 49, CapHeader(0x20, 1) + head + texts), 0);
  ASSERT_EQ(Rows(fixed).size(), 1u);
  EXPECT_EQ(Rows(fixed)[0], (RowFacts{"Fixed", "01:00:00:00", kPosTopLeft, kPosTopLeft, kJustifyLeft, kDisplayPaintOn}));

  // Version 0x22: a skipped caption (0x40); lines all of type L are separate rows; code 25 starts a
  // pass-through row without text; a caption without lines but a start time is a blank row; after a run of
  // S lines a repeated position is the one before the run.
  std::string v22 = CapHeader(0x22, 6);
  v22 += CapCaption(0x41, Time(1, 0, 0, 0), 0x142, {{"\x03\x0F\x10", "Skipped"}});
  v22 += CapCaption(0x41, Time(1, 0, 0, 10), 0x112, {{"\x01\x01\x01", "Top"}});
  v22 += CapCaption(0x42, Time(1, 0, 1, 0), 0x112, {{"\x01\x05\x05", "One"}, {"\x01\x06\x09", "Two"}});
  // A zero position has to be built with a length, since a literal that starts with a NUL would
  // become an empty string. It takes the position of "Top", not that of "Two" just before it.
  v22 += CapCaption(0x41, Time(1, 0, 2, 0), 0x112, {{std::string(3, '\0'), "Back"}});
  // The literal is split because the d and a of "data" are hex digits and would join the escape.
  // 0x99 is 0x80 + 25, the code that starts pass-through.
  v22 += CapCaption(0x41, Time(1, 0, 3, 0), 0x112, {{"\x03\x0F\x10", "\x99" "data"}});
  v22 += CapCaption(0x40, Time(1, 0, 4, 0), 0x112, {});
  CQuilloDoc rows;
  ASSERT_EQ(Import(rows, 49, v22), 0);
  const std::vector<RowFacts> got = Rows(rows);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0], (RowFacts{"Top", "01:00:00:10", kPosTopLeft, kPosTopLeft, kJustifyLeft, 0}));
  EXPECT_EQ(got[1], (RowFacts{"One", "01:00:01:00", 4.0f / 32.0f, 4.0f / 15.0f, kJustifyLeft, 0}));
  EXPECT_EQ(got[2], (RowFacts{"Two", "01:00:01:00", 8.0f / 32.0f, 5.0f / 15.0f, kJustifyLeft, 0}));
  EXPECT_EQ(got[3], (RowFacts{"Back", "01:00:02:00", kPosTopLeft, kPosTopLeft, kJustifyLeft, 0}));
  EXPECT_EQ(got[4], (RowFacts{"", "01:00:03:00", kPosCentre, kPosBottomRight, kJustifyCentre, kDisplayPassThrough}));
  EXPECT_EQ(got[5], (RowFacts{"", "01:00:04:00", kPosCentre, kPosBottomRight, kJustifyCentre, 0}));
}

TEST(CheetahCap, AttributeCodesAndSpecialCharacters) {
  // Italic from a code in the middle of a line takes a blank before it; one before punctuation does not.
  std::string file = CapHeader(0x22, 1) +
                     CapCaption(0x41, Time(1, 0, 0, 0), 0x112,
                                {{"\x03\x0F\x10", "Caf\x83\xD0" "bold\xC0" ", ok \x96\x81"}});
  CQuilloDoc doc;
  ASSERT_EQ(Import(doc, 49, file), 0);
  ASSERT_EQ(Rows(doc).size(), 1u);
  EXPECT_EQ(Rows(doc)[0].text, "Café bold, ok ™§");
  // The plain text cannot show whether the italic code took effect, so the RTF is searched for the
  // italic control word.
  std::string rtf;
  doc.GetRowText(1, rtf);
  EXPECT_NE(rtf.find("\\i "), std::string::npos) << rtf;
}

TEST(CheetahCap, ShortAndHostileFiles) {
  // One valid caption of 20 bytes comes first in most cases, to show that damage later in the file
  // does not cost the captions already read.
  const std::string one = CapCaption(0x41, Time(1, 0, 0, 0), 0x112, {{"\x03\x0F\x10", "Kept"}});
  std::string noNul = one;
  noNul.back() = 'X';
  std::string overlong = one;
  // The length byte claims 60 bytes where 20 remain.
  overlong[0] = static_cast<char>(one.size() + 40);
  const struct {
    const char* name;
    std::string file;
    size_t rows;
  } cases[] = {
      {"empty", "", 0},
      {"short header", CapHeader(0x22, 1).substr(0, 127), 0},
      {"unknown version", CapHeader(0x23, 1) + one, 0},
      {"count past the captions", CapHeader(0x22, 9) + one, 1},
      {"caption cut short", CapHeader(0x22, 2) + one + one.substr(0, 7), 1},
      {"length past the end", CapHeader(0x22, 2) + one + overlong, 1},
      {"text without NUL", CapHeader(0x22, 2) + one + noNul, 1},
      {"length byte 1", CapHeader(0x22, 2) + one + std::string(1, '\x01'), 1},
      {"seven lines announced", CapHeader(0x22, 1) + std::string(1, '\x0B') + "\x47" + std::string(9, '\0'), 0},
  };
  for (const auto& c : cases) {
    CQuilloDoc doc;
    // A damaged file is no import error: the result is 0, and the captions before the damage are
    // kept. TextRows passes over blank rows, so just rows with text are counted.
    EXPECT_EQ(Import(doc, 49, c.file), 0) << c.name;
    EXPECT_EQ(TextRows(doc).size(), c.rows) << c.name;
  }
}

// --- text file ----------------------------------------------------------------------------------------------

TEST(CheetahAsc, WrittenFileAndRoundTrip) {
  CQuilloDoc doc = EmptyDoc();
  doc.SetTimeCodeMode(0);
  AddRow(doc, "01:00:00:00", u"Hello world");
  AddRow(doc, "01:00:02:00");  // the caption's end: "*E", and no caption of its own
  AddRow(doc, "01:00:03:00", u"Top left", kPosTopLeft, kPosTopLeft, kJustifyLeft, kDisplayRollUp3);
  std::string asc;
  ASSERT_EQ(Export(doc, 8, asc), 0);
  const std::vector<std::string> lines = Lines(asc);
  // In a position, the row is one hex digit and the column two decimal digits: "*Cf16" is centred
  // at row 15, column 16, and "*L101" is left-justified at row 1, column 1. The blank row shows up
  // as "*E" and takes no caption number.
  const std::vector<std::string> want = {"*NoDropFrame", "*WIDTH 32", "", "** Caption Number 1", "*PopOn",
                                         "*T 01:00:00:00", "*E 01:00:02:00", "*BottomUp", "*Cf16", "Hello world\\E",
                                         "", "** Caption Number 2", "*RollUp3", "*T 01:00:03:00", "*TopDown",
                                         "*L101", "Top left\\E"};
  EXPECT_EQ(lines, want);
  CQuilloDoc back;
  ASSERT_EQ(Import(back, 8, asc), 0);
  EXPECT_EQ(Rows(back), Rows(doc));
  EXPECT_EQ(back.GetTimeCodeMode(), 0);
}

TEST(CheetahAsc, AttributeEscapesKeepEveryChange) {
  // Yellow italic, yellow alone (italic ends), white underline: each change reads back as written.
  CQuilloDoc doc = EmptyDoc();
  CGridRow* row = AddRow(doc, "01:00:00:00");
  CCaptionEditCtrl ctrl;
  ctrl.SetTextEx(u"one two three four");
  CHARFORMAT2W cf;
  cf.dwMask = CFM_COLOR | CFM_ITALIC;
  cf.crTextColor = RichTextRgb(255, 255, 0);
  cf.dwEffects = CFE_ITALIC;
  ctrl.SetSel(0, 3);
  ctrl.SetSelectionCharFormat(cf);
  // The mask still names italic, so clearing the effect switches italic off for "two" while the
  // yellow stays.
  cf.dwEffects = 0;
  ctrl.SetSel(4, 7);
  ctrl.SetSelectionCharFormat(cf);
  CHARFORMAT2W ul;
  // Colour is left out of the mask, so "three" keeps the default white and gains the underline
  // alone.
  ul.dwMask = CFM_UNDERLINE;
  ul.dwEffects = CFE_UNDERLINE;
  ctrl.SetSel(8, 13);
  ctrl.SetSelectionCharFormat(ul);
  row->SetText(ctrl.GetRtf());
  std::string asc;
  ASSERT_EQ(Export(doc, 8, asc), 0);
  EXPECT_NE(asc.find("\\AYI\\one\\AW\\\\AY\\two\\AW\\\\AU\\three\\AW\\four\\E"), std::string::npos) << asc;
  CQuilloDoc back;
  ASSERT_EQ(Import(back, 8, asc), 0);
  std::string again;
  ASSERT_EQ(Export(back, 8, again), 0);
  // RowFacts holds no colours or styles, so the second export is compared with the first to prove
  // that each change was read back.
  EXPECT_EQ(again, asc);
}

TEST(CheetahAsc, KeywordsPositionsAndEscapes) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<RowFacts> rows;
  };
  // Short names for the default position, bottom centre, which rows take when the file gives them
  // none.
  const float b = kPosBottomRight, c = kPosCentre;
  // With *BottomUp the given row is that of the last line. C509 with two lines puts the top line
  // at row 4, stored as 3/15. CF09 puts it at row 14 with the last line on row 15, which reads as
  // the bottom position and not as 13/15.
  const Case cases[] = {
      {"no keywords: the defaults", "Plain text\r", {{"Plain text", "", c, b, kJustifyCentre, 0}}},
      {"ROLLUP alone is roll-up 3", "*ROLLUP\r*T 01:00:00;10\rRolling\r",
       {{"Rolling", "01:00:00:10", c, b, kJustifyCentre, kDisplayRollUp3}}},
      {"C509 bottom up, two lines: top line at row 4", "*BottomUp\r*C509\rOne\rTwo\r",
       {{"One|Two", "", 5.0f / 32.0f, 3.0f / 15.0f, kJustifyCentre, 0}}},
      {"top line at row 14 is at the bottom", "*BottomUp\r*CF09\rOne\rTwo\r",
       {{"One|Two", "", 5.0f / 32.0f, b, kJustifyCentre, 0}}},
      {"an S line is a row of its own", "*T 01:00:00:00 *E 01:00:01:00\r*S501\rFirst\r*S9,01\rSecond\\E\r\r",
       {{"First", "01:00:00:00", 0.0f, 4.0f / 15.0f, kJustifyLeft, 0},
        {"Second", "01:00:00:00", 0.0f, 8.0f / 15.0f, kJustifyLeft, 0},
        {"", "01:00:01:00", c, b, kJustifyCentre, 0}}},
      {"escapes", "Caf\\'e \\3\\ \\N\\ \\$\\ \\`a\\\\M\\\r", {{"Café ™ Ñ ¢ à§", "", c, b, kJustifyCentre, 0}}},
      {"pass through: the caption without its text", "*T 01:00:00:00\rData \\P\\ here\r",
       {{"", "01:00:00:00", c, b, kJustifyCentre, kDisplayPassThrough}}},
      {"the line after an end mark only ends the caption", "One\\E\rlost\rTwo\r",
       {{"One", "", c, b, kJustifyCentre, 0}, {"Two", "", c, b, kJustifyCentre, 0}}},
      {"comments, LF and code page 437", "** comment\r\n\x84\x0E\xF0\xE4x\r\n",
       {{"ä§™ x", "", c, b, kJustifyCentre, 0}}},
  };
  for (const Case& k : cases) {
    CQuilloDoc doc;
    ASSERT_EQ(Import(doc, 8, k.file), 0) << k.name;
    EXPECT_EQ(Rows(doc), k.rows) << k.name;
  }
  // The width is held between 12 and 50: 60 becomes 50, 5 becomes 12, and 40 passes unchanged.
  for (const auto& [width, chars] : {std::pair{60, 50}, {5, 12}, {40, 40}}) {
    CQuilloDoc doc;
    ASSERT_EQ(Import(doc, 8, "*WIDTH " + std::to_string(width) + "\rText\r"), 0);
    EXPECT_EQ(doc.m_nCharsPerLine, chars) << width;
  }
  CQuilloDoc drop;
  // The document starts in mode 0, so the 1 afterwards can come from nothing but the keyword.
  drop.SetTimeCodeMode(0);
  ASSERT_EQ(Import(drop, 8, "*DropFrame\rText\r"), 0);
  EXPECT_EQ(drop.GetTimeCodeMode(), 1);
}

TEST(CheetahAsc, CharactersTheTextFileHolds) {
  // An asterisk starts a keyword and a backslash an escape in this file, so both are written as
  // blanks; otherwise the reader would take caption text for a command.
  const std::pair<char16_t, uint8_t> cases[] = {{u'ä', 0x84}, {u'™', 0xF0}, {u'§', 0x0E}, {u'®', 0xAC},
                                                {u'*', ' '},  {u'\\', ' '}, {u'A', 'A'}};
  for (const auto& [c, b] : cases) {
    EXPECT_EQ(CCheetahFile::TextToAscByte(c), b) << static_cast<int>(c);
    // Characters written as a blank cannot be recovered, so the way back is checked just for those
    // with a byte of their own.
    if (b != ' ') {
      EXPECT_EQ(CCheetahFile::FileCharToText(b), c) << static_cast<int>(c);
    }
  }
  // A byte without a matching character reads as a blank, as 0xE4 does, while the control byte
  // 0x01 gives 0, meaning no character.
  EXPECT_EQ(CCheetahFile::FileCharToText(0xE4), u' ');
  EXPECT_EQ(CCheetahFile::FileCharToText(0x01), 0);
}
