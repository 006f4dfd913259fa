// DOS and online caption data, Ultech ULT, the Pelloran project import, the trigger list and AppTek XML
// imports: bytes as written, round trips, cut and hostile files.
#include <gtest/gtest.h>

#include <cstring>

#include "document/CCaptionCache.h"
#include "document/CWebTVTriggerList.h"
#include "document/RichTextContent.h"
#include "formats/broadcast/CDosCaptionData.h"
#include "formats/broadcast/CJwdFile.h"
#include "formats/broadcast/COnlineCaptionData.h"
#include "formats/broadcast/CTriggerListImport.h"
#include "formats/broadcast/CUltFile.h"
#include "platform/CAtomicFile.h"
#include "tests/app/BatchTestUtil.h"
#include "tests/formats/broadcast/ScriptTestTools.h"

using namespace scripttest;

namespace {

// Lets a literal show the record separator as '#' and turns each '#' into the byte 0xB3. Writing
// \xB3 directly would fail before digits and letters A to F, since a hex escape takes in all the
// hex digits that follow. Text passed through here therefore cannot hold a real '#'.
std::string B3(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c == '#') c = '\xB3';
  return out;
}

// The text colour of the first character of a row's text (0 when automatic).
COLORREF FirstColour(const CQuilloDoc& doc, int nRow, size_t nAt = 0) {
  std::string rtf;
  doc.GetRowText(nRow, rtf);
  CRichTextContent content;
  CRtfReader::Read(rtf, DefaultCaptionCharFormat(), content);
  // An index past the text gives 0xFFFFFFFF, which equals neither the 0 of an automatic colour nor
  // a COLORREF made from three colour bytes, so a row that came out too short fails the
  // comparison.
  if (nAt >= content.text.size()) return 0xFFFFFFFF;
  const CHARFORMAT2W& cf = content.FormatAt(nAt);
  // An explicit black also gives 0 here, so a check for 0 cannot tell it from the automatic
  // colour.
  return (cf.dwEffects & CFE_AUTOCOLOR) ? 0 : cf.crTextColor;
}

}  // namespace

// --- DOS caption data -----------------------------------------------------------------------------------

TEST(DosCaptionData, PlacementFieldAndToggles) {
  // Each record is a time code, a placement field and the text, split by the separator. The sample
  // mixes a normal record with a colour toggle, two "^" commands, a blank time field and a line
  // with no separators.
  const std::string file = B3("~BWKC6.38~;UpperLower;PopOn;01;\r\n"
                              "01:00:00:00#2N4I#hello\r\n"
                              "01:00:01:00#0C2N#\x12red\x07 off\r\n"
                              "01:00:02:00#LN1N#^e\r\n"
                              "01:00:03:00#0C2N#x\r\n"
                              "01:00:04:00#0C2N#^c\r\n"
                              "           #0CFN#y\r\n"
                              "bad record without separators\r\n");
  FormatRun run;
  TestDoc d;
  ASSERT_EQ(0, run.Read(2, file, d.doc));
  // Seven records follow the header but six rows come out: the line without separators is dropped
  // and the import still returns 0. The "^e" and "^c" records each take a row, which is why "y" is
  // row 6.
  ASSERT_EQ(6, d.doc.GetRowCount());
  float h = 0, v = 0;
  int16_t j = 0;
  d.doc.GetHorzPos(1, h);
  d.doc.GetVertPos(1, v);
  d.doc.GetJustify(1, j);
  // In "2N4I" the digit 2 agrees with steps of four columns out of 32, 2 * 4 / 32 = 0.25, and the
  // 4 with a row counted from 1 out of 15, (4 - 1) / 15 = 0.2.
  EXPECT_FLOAT_EQ(0.25f, h);
  EXPECT_FLOAT_EQ(0.2f, v);
  EXPECT_EQ(1, j);
  EXPECT_EQ((std::vector<uint8_t>(5, kCueItalic)), LineAttrs(d.doc, 1, 0));
  // 0x12 switches red on; 0x07 while a colour is active switches it off (not to green).
  EXPECT_EQ(RichTextRgb(0xFF, 0, 0), FirstColour(d.doc, 2, 0));
  // The toggles take no place in the text, which reads "red off", so index 4 is the "o" of "off",
  // behind the 0x07.
  EXPECT_EQ(0u, FirstColour(d.doc, 2, 4));
  // "^e": Pass Through (an empty row); "^c" back to the mode before it.
  uint16_t mode = 99;
  d.doc.GetDisplayMode(3, mode);
  EXPECT_EQ(6, mode);
  EXPECT_EQ("01:00:02:00", Rows(d.doc)[2]);
  // Row 4 is the plain record "x" and has no command of its own. It still reads as mode 6, because
  // a mode set by "^e" holds for the records after it until another command changes it.
  d.doc.GetDisplayMode(4, mode);
  EXPECT_EQ(6, mode);
  d.doc.GetDisplayMode(5, mode);
  EXPECT_EQ(0, mode);
  // A time field of eleven blanks reads as zero; the time of the record before it is not carried
  // on.
  EXPECT_EQ("00:00:00:00 y", Rows(d.doc)[5]);
}

// BWKC away from its usual place is refused, while the four-character line "abcd" returns 0
// without any such mark. A result of 0 therefore does not show that the file had a signature.
TEST(DosCaptionData, FirstLineSignature) {
  FormatRun run;
  TestDoc d;
  EXPECT_EQ(CDosCaptionData::kErrInvalidFile, run.Read(2, "NOTBWKC99\r\n", d.doc));
  EXPECT_EQ(0, run.Read(2, "abcd\r\n", d.doc));
}

// Row texts passed to Add use *...* for bold, _..._ for italic and | for a line break. The writer
// has to turn these into toggle bytes, the style letter and a backslash, and the reader has to
// bring them back.
TEST(DosCaptionData, WriterRoundTripClosesItsToggles) {
  TestDoc d;
  d.Add("01:00:00:00", "plain *bold* end", -1.0f, -2.0f);
  d.Add("01:00:02:00", "_all italic_|_two_", 0.0f, 0.0f);
  d.Add("", "no time");
  FormatRun run;
  std::string out;
  ASSERT_EQ(0, run.Write(2, d.doc, out));
  EXPECT_EQ(0u, out.find("~BWKC6.38~;UpperLower;PopOn;01;\r\n"));
  // Bold inside a row is a toggle byte 0x04 on both sides of the word. The literal is split before
  // "bold" because b is a hex digit and would join the escape.
  EXPECT_NE(std::string::npos, out.find(B3("01:00:00:00#0CFN#plain \x04" "bold\x04 end\r\n")));
  EXPECT_NE(std::string::npos, out.find(B3("01:00:02:00#0C1I#all italic\\two\r\n")));
  EXPECT_NE(std::string::npos, out.find(B3("           #0CFN#no time\r\n")));
  TestDoc back;
  ASSERT_EQ(0, run.Read(2, out, back.doc));
  EXPECT_EQ((std::vector<std::string>{"01:00:00:00 plain bold end", "01:00:02:00 all italic|two",
                                      "00:00:00:00 no time"}),
            Rows(back.doc));
  EXPECT_EQ(0, LineAttrs(back.doc, 1, 0)[0]);
  // "plain " takes six characters, so index 6 is the "b" of "bold" and index 0 must be without
  // attributes.
  EXPECT_EQ(kCueBold, LineAttrs(back.doc, 1, 0)[6]);
  EXPECT_EQ(0, LineAttrs(back.doc, 3, 0)[0]);  // nothing carried over from the records before
}

// The horizontal digit counts steps of four columns. The first text is 20 characters long, so
// right alignment on a 32-column row starts at column 12, and 12 / 4 gives the 3.
TEST(DosCaptionData, RightAlignedAndBottomDigits) {
  TestDoc d;
  d.Add("01:00:00:00", "twenty characters ok", -2.0f, -2.0f);
  d.Add("01:00:01:00", "two|rows", -1.0f, -2.0f);
  FormatRun run;
  std::string out;
  ASSERT_EQ(0, run.Write(2, d.doc, out));
  EXPECT_NE(std::string::npos, out.find(B3("01:00:00:00#3CFN#")));
  // The row digit is hexadecimal and names the first row of the caption. Two rows at the bottom
  // start on E (14) so that the second falls on F (15), where the single row above starts.
  EXPECT_NE(std::string::npos, out.find(B3("01:00:01:00#0CEN#")));
}

// --- Online caption data --------------------------------------------------------------------------------

TEST(OnlineCaptionData, HeaderAndEmptyPopOnRecord) {
  // Mode 1 is drop frame, which the header has to show in its drop byte. The second Add has no
  // text and stands for the moment when the caption is cleared.
  TestDoc d(1);
  d.Add("01:00:00:00", "Hello");
  d.Add("01:00:02:00");
  FormatRun run;
  std::string out;
  ASSERT_EQ(0, run.Write(3, d.doc, out));
  // The checks below read fixed offsets up to 43, so a shorter file has to stop the test here.
  ASSERT_GT(out.size(), 44u);
  EXPECT_EQ(std::string(COnlineCaptionData::kSignature), out.substr(0, 36));
  EXPECT_EQ('\x1A', out[36]);
  EXPECT_EQ(std::string("\x03\x00", 2), out.substr(37, 2));
  EXPECT_EQ('\x01', out[39]);  // drop frame
  EXPECT_EQ(std::string("\x01\x00", 2), out.substr(40, 2));  // CC1
  // The text at offset 44 has a variable length, held low byte first at 42 and 43. Everything
  // behind it, from two zero bytes to the first record, has to be found by adding this length.
  const size_t modeLen = static_cast<uint8_t>(out[42]) | (static_cast<uint8_t>(out[43]) << 8);
  size_t pos = 44 + modeLen;
  EXPECT_EQ(std::string("\x00\x00", 2), out.substr(pos, 2));
  pos += 2;
  // First record: the caption; second: the empty pop-on caption, its time code, 0xB3 and the erase command.
  size_t len = static_cast<uint8_t>(out[pos]) | (static_cast<uint8_t>(out[pos + 1]) << 8);
  EXPECT_EQ("01:00:00:00", out.substr(pos + 2, 11));
  // A record's length does not count its own two bytes, so the next record starts 2 + len further
  // on.
  pos += 2 + len;
  len = static_cast<uint8_t>(out[pos]) | (static_cast<uint8_t>(out[pos + 1]) << 8);
  EXPECT_EQ("01:00:02:00", out.substr(pos + 2, 11));
  EXPECT_EQ('\xB3', out[pos + 13]);
  // The substring runs to the end of the file, so the erase command must also be the last thing
  // written.
  EXPECT_EQ(std::string("\x14\x2C", 2), out.substr(pos + 14));  // Erase Displayed Memory
  // The 14 is made of 11 characters of time code, one separator and two command bytes.
  EXPECT_EQ(14u, len);

  // The target starts as non-drop, so mode 1 after the import can only come from the file's
  // header.
  TestDoc back(0);
  ASSERT_EQ(0, run.Read(3, out, back.doc));
  EXPECT_EQ(1, back.doc.GetTimeCodeMode());
  // The record's time code is when the bytes are sent: the caption shows when its End Of Caption arrives.
  const std::vector<std::string> rows = Rows(back.doc);
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ("01:00:00:", rows[0].substr(0, 9));
  // The two frame digits are left out of the comparison: the caption appears some frames after its
  // record's time, depending on how many bytes go before its End Of Caption.
  EXPECT_EQ(" Hello", rows[0].substr(11));
  EXPECT_EQ("01:00:02:00", rows[1]);
}

// The base file comes from export 23 and is read by import 3, so both formats share one layout.
// Each case below changes or extends these bytes in one place.
TEST(OnlineCaptionData, HostileFiles) {
  TestDoc d(0);
  d.Add("00:00:01:00", "A");
  d.Add("00:00:02:00");
  d.Add("00:00:03:00", "B");
  d.Add("00:00:04:00");
  FormatRun run;
  std::string out;
  ASSERT_EQ(0, run.Write(23, d.doc, out));
  // A version 2 file reads in non-drop mode whatever its drop byte.
  std::string v2 = out;
  // Offset 37 is the low byte of the version number and 39 the drop byte. The target is created as
  // drop frame, so the 0 expected below must be set by the reader.
  v2[37] = 2;
  v2[39] = 1;
  TestDoc back(1);
  ASSERT_EQ(0, run.Read(3, v2, back.doc));
  EXPECT_EQ(0, back.doc.GetTimeCodeMode());
  // Another signature, a cut header: 9054, nothing read.
  for (const std::string& bad : {std::string("X") + out.substr(1), out.substr(0, 40)}) {
    TestDoc none;
    // Forty bytes keep the signature, the version and the drop byte but end before the channel and
    // the text length, so a valid start alone is not enough.
    EXPECT_EQ(COnlineCaptionData::kErrInvalidFile, run.Read(3, bad, none.doc));
    EXPECT_EQ(0, none.doc.GetRowCount());
  }
  // A record length of 1101 ends the import quietly with the captions read so far.
  std::string longRecord = out + std::string("\x4D\x04", 2) + std::string(1101, 'x');
  // The bytes 4D 04 are 0x044D, or 1101, and that many bytes do follow. The reader stops because
  // of the length itself and not because the data runs out.
  TestDoc kept;
  EXPECT_EQ(0, run.Read(3, longRecord, kept.doc));
  EXPECT_EQ(4, kept.doc.GetRowCount());
  // A record too short for its time code ends it too.
  TestDoc shortRec;
  // A length of 5 cannot hold the 11 characters of a time code. The literal is split because
  // "abcde" are hex digits, and its size is given so that the zero byte is kept.
  EXPECT_EQ(0, run.Read(3, out + std::string("\x05\x00" "abcde", 7), shortRec.doc));
  EXPECT_EQ(4, shortRec.doc.GetRowCount());
}

TEST(OnlineCaptionData, SeparatorBytesNeverReachTheDecoder) {
  TestDoc d(0);
  d.Add("00:00:01:00", "AB");
  d.Add("00:00:02:00");
  FormatRun run;
  std::string out;
  ASSERT_EQ(0, run.Write(3, d.doc, out));
  // A 0xB3 between the two characters of the caption is dropped before decoding.
  const size_t at = out.find("AB");
  ASSERT_NE(std::string::npos, at);
  std::string withSep = out;
  withSep.insert(at + 1, "\xB3");
  // The first record's length sits behind the 44 header bytes, the variable text and two zero
  // bytes, hence 46 plus the text length.
  const size_t lenAt = 46 + (static_cast<uint8_t>(withSep[42]) | (static_cast<uint8_t>(withSep[43]) << 8));
  // The inserted byte makes the record one longer. Without this step the reader would cut the
  // record short and take its last byte for the start of the next length.
  withSep[lenAt] = static_cast<char>(withSep[lenAt] + 1);
  TestDoc back;
  ASSERT_EQ(0, run.Read(3, withSep, back.doc));
  EXPECT_EQ(" AB", Rows(back.doc).at(0).substr(11));
}

// --- Ultech ULT -----------------------------------------------------------------------------------------

namespace {

// The result of WriteCache is dropped, so a failed write shows only as wrong bytes in the caller's
// checks.
std::string UltOfCache(const CCaptionCache& cache, int nMode) {
  std::string out;
  CUltFile::WriteCache(cache, nMode, out, nullptr);
  return out;
}

}  // namespace

TEST(UltFile, RecordTypesTimeCodesAndZeroBytes) {
  CCaptionCache one;
  const uint8_t bytes[] = {0x14, 0x20, 0x00, 0x41};
  one.AddBytes(static_cast<uint32_t>(CTimecode("01:00:00:02", 0).GetFrames()), 0, bytes, sizeof bytes);
  const std::string f1 = UltOfCache(one, 0);
  // A 512-byte header, then a type byte with a two-byte length, a four-byte time code, and the
  // four data bytes with their closing zero.
  ASSERT_EQ(512u + 3 + 4 + 5, f1.size());
  EXPECT_EQ(0, std::memcmp(f1.data(), "ULTECH\0" "1.30", 11));
  EXPECT_EQ('\xF1', f1[512]);
  // Times are stored three frames early, one binary byte each for hours, minutes, seconds and
  // frames. 01:00:00:02 less 3 frames is 00:59:59:29, so the borrow must run through to the hour.
  EXPECT_EQ(std::string("\x00\x3B\x3B\x1D", 4), f1.substr(515, 4));  // 00:59:59:29
  // A zero byte ends the data, so a zero within it is written as 0x80. The read below must turn it
  // back into 0x00 to match the original bytes.
  EXPECT_EQ(std::string("\x14\x20\x80\x41\x00", 5), f1.substr(519));
  EXPECT_EQ(std::string("Morvane, LLC Quillora\0", 22), f1.substr(200, 22));

  CCaptionCache read;
  CByteSource src(f1);
  ASSERT_EQ(0, CUltFile::ReadIntoCache(src, read, -1, 0, nullptr));
  ASSERT_EQ(1u, read.GetCount());
  // The reader adds the three frames back, so a round trip keeps the cache's frame number.
  EXPECT_EQ(CTimecode("01:00:00:02", 0).GetFrames(), static_cast<int>(read.GetEntry(0).m_nFrame));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), read.GetEntry(0).m_data[0]);

  CCaptionCache two = one;
  two.AddBytes(5, 2, bytes, 2);  // 00:00:00:05 on CC3
  const std::string f2 = UltOfCache(two, 0);
  // Offset 22 holds the number of channels in the file, here CC1 and CC3.
  EXPECT_EQ('\x02', f2[22]);
  EXPECT_EQ('\xF2', f2[512]);
  // Frame 5 is written 3 frames earlier; its CC1 block is empty, CC3 holds two bytes, each length-prefixed.
  EXPECT_EQ(std::string("\xF2\x0C\x00\x00\x00\x00\x02\x01\x00\x00\x03\x00\x14\x20\x00", 15), f2.substr(512, 15));
}

// The cache holds channels 0 and 4, and the import asks for 2. A well-formed file without the
// wanted channel gives the same error code as a bad header, so only the message tells the two
// apart.
TEST(UltFile, MissingChannelNamesWhatIsThere) {
  CCaptionCache cache;
  const uint8_t b[] = {0x41, 0x42};
  cache.AddBytes(10, 0, b, 2);
  cache.AddBytes(10, 4, b, 2);
  const std::string file = UltOfCache(cache, 0);
  FormatRun run;
  run.importOptions.ImportService = 2;  // CC3
  TestDoc d;
  EXPECT_EQ(CUltFile::kErrBadHeader, run.Read(24, file, d.doc));
  EXPECT_EQ("Error: This ULT file does not contain CC3.\r\n\r\nThis file contains CC1, T1.\r\n",
            run.reporter.m_strLastMessage);
}

TEST(UltFile, ExportImportRoundTripAndCutRecords) {
  TestDoc d(0);
  d.Add("00:00:02:00", "First");
  d.Add("00:00:04:00");
  d.Add("00:00:06:00", "Second");
  d.Add("00:00:08:00");
  FormatRun run;
  std::string out;
  ASSERT_EQ(0, run.Write(24, d.doc, out));
  EXPECT_EQ('\xF1', out[512]);
  TestDoc back(0);
  ASSERT_EQ(0, run.Read(24, out, back.doc));
  // Control codes stored once are doubled on reading (the inserter's output), so a pop-on caption shows a
  // few frames after the start its single codes were timed for; the clears are exact.
  const std::vector<std::string> rows = Rows(back.doc);
  ASSERT_EQ(4u, rows.size());
  EXPECT_EQ(" First", rows[0].substr(11));
  EXPECT_EQ("00:00:04:00", rows[1]);
  EXPECT_EQ(" Second", rows[2].substr(11));
  EXPECT_EQ("00:00:08:00", rows[3]);
  // Cut inside the last records: the rows decoded before stay, the fault is logged.
  TestDoc cut(0);
  // Losing three bytes damages the end of the data, yet the import returns 0. A caller learns of
  // the cut only from the log.
  ASSERT_EQ(0, run.Read(24, out.substr(0, out.size() - 3), cut.doc));
  EXPECT_NE(std::string::npos, run.reporter.m_strLastLog.find("9060"));
  EXPECT_GE(cut.doc.GetRowCount(), 2);
  EXPECT_EQ(" First", Rows(cut.doc).at(0).substr(11));
  // Bad headers.
  for (std::string bad : {out.substr(0, 100), std::string("ULTECX") + out.substr(6)}) {
    TestDoc none;
    EXPECT_EQ(CUltFile::kErrBadHeader, run.Read(24, bad, none.doc));
  }
  std::string many = out;
  // 17 in the channel count byte is refused as a bad header, although the rest of the file is
  // unchanged.
  many[22] = 17;
  TestDoc none;
  EXPECT_EQ(CUltFile::kErrBadHeader, run.Read(24, many, none.doc));
}

// Mode 2 puts the frame rate 25 at offset 14. The target starts as drop frame, and the import
// replaces its mode with the one from the header.
TEST(UltFile, PalHeaderImportsInPalTimeCodes) {
  CCaptionCache cache;
  const uint8_t b[] = {0x41, 0x42};
  cache.AddBytes(30, 0, b, 2);
  const std::string file = UltOfCache(cache, 2);
  EXPECT_EQ(25, static_cast<uint8_t>(file[14]));
  FormatRun run;
  TestDoc d(1);
  ASSERT_EQ(0, run.Read(24, file, d.doc));
  EXPECT_EQ(2, d.doc.GetTimeCodeMode());
}

// Both existing channels have bytes on frame 100, so one cache entry shows both outcomes: channel
// 4 has to stay byte for byte while channel 0 gives way to the new captions.
TEST(UltFile, MergeKeepsTheFilesOtherChannels) {
  CCaptionCache existing;
  const uint8_t t1[] = {0x25, 0x2C, 0x41};
  const uint8_t cc1[] = {0x14, 0x2C};
  existing.AddBytes(100, 4, t1, sizeof t1);
  existing.AddBytes(100, 0, cc1, sizeof cc1);
  CScratchDir dir;
  const std::string path = dir / "in.ult";
  ASSERT_TRUE(CAtomicFile::SaveWholeFile(path, UltOfCache(existing, 0)));
  TestDoc d(0);
  d.Add("00:00:10:00", "Mine");
  d.Add("00:00:12:00");
  FormatRun run;
  run.exportOptions.ExportInputFile = path;
  std::string out;
  ASSERT_EQ(0, run.Write(58, d.doc, out));
  CCaptionCache merged;
  CByteSource src(out);
  ASSERT_EQ(0, CUltFile::ReadIntoCache(src, merged, -1, 0, nullptr));
  EXPECT_TRUE(merged.IsChannelUsed(4));
  const CCaptionCacheEntry* e = merged.FindFrame(100);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(std::vector<uint8_t>(t1, t1 + 3), e->m_data[4]);
  EXPECT_TRUE(e->m_data[0].empty());  // the file's CC1 was replaced by the document's captions
  TestDoc back(0);
  ASSERT_EQ(0, run.Read(24, out, back.doc));
  EXPECT_EQ(" Mine", Rows(back.doc).at(0).substr(11));
  // A missing existing file ends the export with its message.
  run.exportOptions.ExportInputFile = dir / "none.ult";
  EXPECT_EQ(kErrExportFailed, run.Write(58, d.doc, out));
}

// --- Pelloran project -----------------------------------------------------------------------------------

TEST(JwdFile, DataRecordsTimesAndAttributes) {
  // Behind the mode letter and one more value come the start as four numbers, another value and
  // the end as four numbers. DATA gives a row, a column and hex cells: 0842 is a bold "B", with 08
  // as the attribute and 42 as the character. Both line endings occur.
  const std::string file =
      "Pelloran_JWD V1.0\n"
      "CAPTION #9,P,0,0,0,0,0,0,0,0,0,0,0\nDATA,0,0,0058\nE\n"  // before any program section: ignored
      "0,1,2,3,4,5,6,7,8,9,10,11\n"
      "CAPTION #1,P,0,1,0,0,0,0,1,0,2,0\r\nDATA,14,4,0041,0842\r\nE\r\n"
      "CAPTION #2,P,0,1,0,2,10,0,1,0,3,0\nDATA,12,2,0061\nDATA,13,2,0062\ndata,1,2,0.5,0.5\nE\n"
      "1,0,0,0,0,0,0,0,0,0,0\nCAPTION #3,P,0,1,0,9,0,0,1,0,9,5\nDATA,1,1,0063\nE\n";
  FormatRun run;
  TestDoc d(0);
  ASSERT_EQ(0, run.Read(118, file, d.doc));
  // Each end time adds an empty row. The lower-case "data" line adds no text, and caption #3 is
  // absent because it belongs to the second program section, while the import takes the first.
  EXPECT_EQ((std::vector<std::string>{"01:00:00:00 AB", "01:00:02:00", "01:00:02:10 a|b", "01:00:03:00"}),
            Rows(d.doc));
  EXPECT_EQ((std::vector<uint8_t>{0, kCueBold}), LineAttrs(d.doc, 1, 0));
  float v = 0;
  d.doc.GetVertPos(1, v);
  // Rows count from 0, so DATA row 14 is the fifteenth and last one and is stored as the bottom
  // position -2.
  EXPECT_EQ(-2.0f, v);
  EXPECT_NE(std::string::npos, run.reporter.m_strLastLog.find("Program A"));
}

TEST(JwdFile, IoRecordHalvesFramesInPal) {
  // The signature may follow other text on the first line. In this V2.0 sample a cell has eight
  // hex digits, where the V1.0 samples use four.
  const std::string file = "x Pelloran_JWD V2.0\nIO,512,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n0,0\n"
                           "CAPTION #1,A,0,0,0,1,48,0,0,0,2,0\nDATA,0,0,00000041\nE\n";
  FormatRun run;
  TestDoc d(0);
  ASSERT_EQ(0, run.Read(118, file, d.doc));
  EXPECT_EQ(2, d.doc.GetTimeCodeMode());
  // The start holds frame number 48, which no 25-frame second has. Halved, it becomes 24, the last
  // frame of that second.
  EXPECT_EQ("00:00:01:24 A", Rows(d.doc).at(0));
  uint16_t mode = 9;
  d.doc.GetDisplayMode(1, mode);
  EXPECT_EQ(1, mode);  // "A": paint-on
}

TEST(JwdFile, SecondCaptionBeforeEndFailsAndKeepsEarlierRows) {
  const std::string file = "Pelloran_JWD V1.0\n0\nCAPTION #1,P,0,0,0,1,0,0,0,0,2,0\nDATA,14,0,0041\nE\n"
                           "CAPTION #2,P,0,0,0,3,0,0,0,0,4,0\nCAPTION #3,P,0,0,0,5,0,0,0,0,6,0\nE\n";
  FormatRun run;
  TestDoc d(0);
  // The import fails at the second CAPTION (line 7) and names it; the caption before it stays.
  ASSERT_EQ(kErrImportFailed, run.Read(118, file, d.doc));
  // One kept caption makes two rows, its text and the empty row at its end time, while the failure
  // message counts it as one.
  EXPECT_EQ((std::vector<std::string>{"00:00:01:00 A", "00:00:02:00"}), Rows(d.doc));
  EXPECT_TRUE(run.ctx.bKeepRowsOfFailedImport);
  EXPECT_NE(std::string::npos, run.ctx.strFailureReason.find("line 7: a CAPTION record before the caption before it ended"))
      << run.ctx.strFailureReason;
  EXPECT_NE(std::string::npos, run.ctx.strFailureReason.find("1 caption(s) before it were kept"));
  TestDoc none(0);
  EXPECT_EQ(kErrImportFailed, run.Read(118, "no signature\n0\n", none.doc));
  // A CAPTION record that stops before its times fails the import as well; missing fields are not
  // filled with zeros.
  EXPECT_EQ(kErrImportFailed, run.Read(118, "Pelloran_JWD V1.0\n0\nCAPTION #1,P,0,0\n", none.doc));
}

TEST(JwdFile, RowsStaySeparateWhenTheyDoNotLineUp) {
  // Both rows of caption 1 start in column 2 and share one document row. In caption 2 the columns
  // are 2 and 5, so each text gets a row of its own with the same start time, and a single empty
  // row ends both.
  const std::string file = "Pelloran_JWD V1.0\n0\n"
                           "CAPTION #1,P,0,0,0,1,0,0,0,0,2,0,0,14,1\nDATA,13,2,0061\nDATA,14,2,0062\nE\n"
                           "CAPTION #2,P,0,0,0,3,0,0,0,0,4,0,0,14,1\nDATA,13,2,0063\nDATA,14,5,0064\nE\n";
  FormatRun run;
  TestDoc d(0);
  ASSERT_EQ(0, run.Read(118, file, d.doc));
  EXPECT_EQ((std::vector<std::string>{"00:00:01:00 a|b", "00:00:02:00", "00:00:03:00 c", "00:00:03:00 d",
                                      "00:00:04:00"}),
            Rows(d.doc));
}

TEST(JwdFile, ChooserPresenterPicksTheProgram) {
  // The presenter is shared by the whole class and takes the place of the dialog. It picks index
  // 1, the second program section, whose only cell is "B".
  CJwdOptionsDlg::SetPresenter([](CJwdOptionsDlg& dlg) {
    dlg.SetProgram(1);
    return true;
  });
  const std::string file = "Pelloran_JWD V1.0\n0\nCAPTION #1,P,0,0,0,1,0,0,0,0,2,0\nDATA,0,0,0041\nE\n"
                           "1\nCAPTION #1,P,0,0,0,1,0,0,0,0,2,0\nDATA,0,0,0042\nE\n";
  // The chooser is for interactive runs, so the reporter has to deny batch mode. The reader is
  // then called directly with this reporter instead of through FormatRun, which has its own.
  class CInteractive : public CSilentReporter {
  public:
    bool IsBatchMode() const override { return false; }
  } reporter;
  FormatContext ctx(reporter);
  TestDoc d(0);
  CByteSource src(file);
  EXPECT_EQ(0, FindImportFormat(118)->Reader()(src, ImportOptions(), d.doc, ctx));
  // Must run before the test ends, or later tests would meet this presenter. The read above is
  // checked with EXPECT, which goes on after a failure, so the reset is still reached.
  CJwdOptionsDlg::SetPresenter(nullptr);
  EXPECT_EQ("00:00:01:00 B", Rows(d.doc).at(0));
}

// --- Trigger list and AppTek XML ------------------------------------------------------------------------

TEST(TriggerList, TwoRowsAndOnePoolEntry) {
  FormatRun run;
  run.importOptions.ExportStartTimeCode = "01:00:00:00";
  run.importOptions.ExportEndTimeCode = "01:00:10:00";
  TestDoc d(0);
  // A byte order mark, blanks and line breaks around the parts must not end up in the link.
  ASSERT_EQ(0, run.Read(116, "\xEF\xBB\xBF <http://x.example/a>\r\n [n:Name]\r\n", d.doc));
  EXPECT_EQ((std::vector<std::string>{"01:00:00:00", "01:00:10:00"}), Rows(d.doc));
  uint16_t id = 0;
  ASSERT_TRUE(d.doc.GetWebTVLink(1, id));
  ASSERT_NE(0, id);
  const std::u16string link = d.doc.GetWebTVTriggerList()->GetLinkText(id);
  EXPECT_EQ(0u, link.find(u"1<http://x.example/a>[n:Name][t:][s:][e:]["));
  // The last '[' opens a closing group of six characters. Only its place is checked, not what it
  // holds.
  EXPECT_EQ(link.size() - 6, link.rfind(u'['));
  uint16_t second = 0;
  d.doc.GetWebTVLink(2, second);
  EXPECT_EQ(0, second);
  // The same link again into a document whose pool holds it in other letter case: no second entry.
  TestDoc other(0);
  std::u16string lower = link;
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  uint16_t existing = 0;
  // The pool gets the lower-case link under id 7. Finding it despite the letter case must give the
  // new row that id and leave the pool at one entry.
  other.doc.GetWebTVTriggerList()->SetAt(7, lower);
  ASSERT_EQ(0, run.Read(116, "<http://x.example/a>[n:Name]", other.doc));
  EXPECT_EQ(1u, other.doc.GetWebTVTriggerList()->GetCount());
  other.doc.GetWebTVLink(1, existing);
  EXPECT_EQ(7, existing);
}

TEST(TriggerList, NoAddressNoLinkAndLargeFiles) {
  FormatRun run;
  TestDoc d(0);
  ASSERT_EQ(0, run.Read(116, "[n:only a name]", d.doc));
  // Without start and end options both rows get a zero time. A name without an address still makes
  // the two rows but puts nothing into the pool.
  EXPECT_EQ((std::vector<std::string>{"00:00:00:00", "00:00:00:00"}), Rows(d.doc));
  EXPECT_EQ(0u, d.doc.GetWebTVTriggerList()->GetCount());
  TestDoc big(0);
  // One byte above the limit is enough to fail, even when the text is only blanks.
  EXPECT_EQ(kErrImportFailed, run.Read(116, std::string(kMaxTriggerListBytes + 1, ' '), big.doc));
}

TEST(AppTekXml, StandInFailsClearlyAndAFakeImporterIsCalled) {
  FormatRun run;
  TestDoc d(0);
  EXPECT_EQ(kErrImportFailed, run.Read(117, "<xml/>", d.doc));
  EXPECT_NE(std::string::npos, run.reporter.m_strLastLog.find("not available"));
  // A local class cannot use the automatic variables of the function around it, so the counter has
  // to be static.
  static int calls = 0;
  class CFake final : public IAppTekXmlImporter {
  public:
    int Import(CByteSource& src, CQuilloDoc& doc, const FormatContext&) override {
      ++calls;
      // The size of the source becomes a frame number: "<xml/>" has 6 bytes, giving 00:00:00:06.
      // The row thus shows that the importer got the whole input and the caller's document.
      AppendTimedRowForTest(doc, src.Size());
      return 0;
    }
    static void AppendTimedRowForTest(CQuilloDoc& doc, size_t n) {
      CGridRow* r = doc.AddRow();
      r->SetStartTimeText(CTimecode(static_cast<int64_t>(n), 0).GetText());
    }
  };
  CFake fake;
  run.ctx.pAppTekXml = &fake;
  EXPECT_EQ(0, run.Read(117, "<xml/>", d.doc));
  EXPECT_EQ(1, calls);
  // One row in total, so the failed import before it added none to the same document.
  EXPECT_EQ((std::vector<std::string>{"00:00:00:06"}), Rows(d.doc));
}
