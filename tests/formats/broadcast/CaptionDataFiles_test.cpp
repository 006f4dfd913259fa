// Caption Center TDS, ProCAP transfer, Caption Inc., NCI CAP and the CC4 trigger list: the bytes the
// writers make, what the readers take, and their faults.
#include <gtest/gtest.h>

#include <cstring>

#include "app/BatchExitCodes.h"
#include "app/CQuilloApp.h"
#include "codec/CCapDecoder.h"
#include "document/CCaptionCache.h"
#include "formats/broadcast/CCaptionIncFile.h"
#include "formats/broadcast/CCc4TriggerList.h"
#include "formats/broadcast/CNciCapFile.h"
#include "formats/broadcast/CProCapFile.h"
#include "formats/broadcast/CTdsFile.h"
#include "tests/app/BatchTestUtil.h"
#include "tests/formats/broadcast/CaptionDataTestUtil.h"

using namespace capdata;

namespace {

// Splits at CR LF only, so a lone line feed stays inside its line. Empty lines are kept because
// the tests index into the result. A last line without an ending is kept too, and a final CR LF
// adds no empty line.
std::vector<std::string> CrLfLines(const std::string& text) {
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

// --- TDS ----------------------------------------------------------------------------------------------------

TEST(Tds, HeaderLinesOfAChannelFourProgramAndRoundTrip) {
  CQuilloDoc doc = DocFromSrt(TwoCaptionsSrt());
  // Program channel 8 is CC4, as the "L21F2Chn = CC4" line expected below shows.
  doc.SetProgramChannel(8);
  std::string tds;
  ASSERT_EQ(Export(doc, 11, tds), 0);
  const std::vector<std::string> lines = CrLfLines(tds);
  // The expected lines are compared by position, so their order and the empty ones matter. "\xF8"
  // stands in a literal of its own because the B of "Begin" is a hex digit and would join the
  // escape.
  const std::vector<std::string> head = {"Timecoded Data Services",
                                         "\xF8" "BeginHeaders",
                                         "Title = Quillora Exported File",
                                         "FramesPerSecond = 30d",
                                         "L21F2Stm = F",
                                         "L21F1Lev = TC1",
                                         "L21F2Chn = CC4",
                                         "L21F1APD = NO",
                                         "L21F1XparBreaks = NO",
                                         "L21F1TakeOnStartup = YES",
                                         "",
                                         "\xF8" "BeginMessages",
                                         "\xF8" "BeginComments",
                                         "",
                                         "\xF8" "BeginData"};
  ASSERT_GT(lines.size(), head.size());
  for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]) << i;
  EXPECT_EQ(static_cast<uint8_t>(lines[15][0]), 0xF9);
  // A time line is the mark 0xF9 and eight digits without separators, nine characters in all.
  EXPECT_EQ(lines[15].size(), 9u);
  // 0xFA starts a data line, and the letter behind it names the stream. F is the name that
  // "L21F2Stm = F" gives to the CC4 stream.
  EXPECT_EQ(lines[16].substr(0, 2), "\xFA" "F");
  RunContext run;
  ImportOptions options;
  // Import services count from 0, so 3 picks CC4, whereas the document's own program channel uses
  // 8 for it.
  options.ImportService = 3;
  CQuilloDoc back;
  ASSERT_EQ(Import(back, 11, tds, options, run), 0);
  EXPECT_EQ(TextRows(back), TextRows(doc));
}

TEST(Tds, DuplicateControlCodesSettingGivesTheApdLineAndDoubledCodes) {
  // "L21F1APD = YES" only for CC1 data built with doubled control codes; a doubled code is its pair sent twice
  // (the first data line starts with resume caption loading, 14 20, written as 0xFB "14" and the space, then
  // erase non-displayed memory, 14 2E).
  struct Case {
    int nChannel;
    bool bDuplicate;
    const char* pszApd;
    const char* pszDataStart;
  };
  // With doubling on, the second code in the data is 14 20 again, where the single form already
  // has 14 2E, written as a full stop. The CC4 case checks only the header, which stays at NO in
  // spite of the setting.
  const Case cases[] = {
      {0, false, "L21F1APD = NO", "\xFA" "F\xFB" "14 \xFB" "14."},
      {0, true, "L21F1APD = YES", "\xFA" "F\xFB" "14 \xFB" "14 "},
      {8, true, "L21F1APD = NO", nullptr},
  };
  for (const Case& c : cases) {
    CQuilloDoc doc = DocFromSrt(TwoCaptionsSrt());
    if (c.nChannel != 0) doc.SetProgramChannel(c.nChannel);
    RunContext run;
    run.ctx.device.bDuplicateControlCodes = c.bDuplicate;
    ExportOptions options;
    std::string tds;
    ASSERT_EQ(Export(doc, 11, tds, options, run), 0);
    const std::vector<std::string> lines = CrLfLines(tds);
    ASSERT_GT(lines.size(), 16u);
    // Index 7 is the APD line, in the CC1 header as in the CC4 header above.
    EXPECT_EQ(lines[7], c.pszApd) << c.nChannel << c.bDuplicate;
    // A null start means that the case has no expected data, and building a string from a null
    // pointer would be undefined.
    if (c.pszDataStart == nullptr) continue;
    const std::string want = c.pszDataStart;
    EXPECT_EQ(lines[16].substr(0, want.size()), want) << c.bDuplicate;
  }
}

TEST(Tds, TwoStreamsReadTheChosenChannelWithFieldTwoCodes) {
  // CC1 stream "1" and CC3 stream "3"; the CC3 data is written with field-1 control codes (14 2x).
  std::string file = "  timecoded data services  \r\n\xF8" "BeginHeaders\r\nFramesPerSecond = 30\r\n"
                     "L21F1Stm = 1\r\nL21F1Chn = CC1\r\nL21F2Stm = 3\r\nL21F2Chn = CC3\r\n\xF8" "BeginData\r\n";
  // In the data a mark 0xFB, two hex digits and one character make a pair: "14p" is 14 70 and
  // "14/" is 14 2F. Other characters, such as those of "One", stand for themselves.
  file += "\xF9" "01000000\r\n\xFA" "1\xFB" "14 \xFB" "14.\xFB" "14pOne\xFB" "14/\r\n";
  file += "\xF9" "01000100\r\n\xFA" "3\xFB" "14 \xFB" "14.\xFB" "14pThree\xFB" "14/\r\n";
  RunContext run;
  ImportOptions options;
  CQuilloDoc cc1, cc3;
  options.ImportService = 0;
  // The first line is in lower case with blanks around it and still passes as the title. Service 0
  // leads to CC1, the header ties CC1 to stream "1", and only data lines with that name are
  // decoded.
  ASSERT_EQ(Import(cc1, 11, file, options, run), 0);
  ASSERT_EQ(TextRows(cc1).size(), 1u);
  EXPECT_EQ(TextRows(cc1)[0].first, "One");
  options.ImportService = 2;
  ASSERT_EQ(Import(cc3, 11, file, options, run), 0);
  ASSERT_EQ(TextRows(cc3).size(), 1u);
  EXPECT_EQ(TextRows(cc3)[0].first, "Three");
  EXPECT_EQ(cc3.GetTimeCodeMode(), 0);  // FramesPerSecond = 30 in a drop-frame document
  // The pair marks: 14 2x in field 2 become 15 2x; a 0xFB among the last two characters stays a byte.
  std::vector<uint8_t> bytes;
  // The first flag moves control codes to field 2, the second doubles them. A mark needs three
  // characters behind it; the last one here has only "1", so both bytes are kept as data.
  CTdsFile::DecodeDataText("\xFB" "14 A\xFB" "1", true, false, bytes);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x15, 0x20, 'A', 0xFB, '1'}));
  bytes.clear();
  CTdsFile::DecodeDataText("\xFB" "14 ", false, true, bytes);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x14, 0x20, 0x14, 0x20}));
}

TEST(Tds, TitleFaultsAndAnEmptyCache) {
  // Three bad titles: an empty file, a title line that stops too early, and 3001 characters with
  // no line end. They share one error, which the batch reports as exit code 100 when it comes up
  // while opening.
  for (const std::string& file : {std::string(), std::string("Timecoded Data\r\n"), std::string(3001, 'T')}) {
    CQuilloDoc doc;
    const int error = Import(doc, 11, file);
    EXPECT_EQ(error, CTdsFile::kErrInvalidFile);
    EXPECT_EQ(BatchExitCodeOf(error, BatchPhase::Open), 100);
  }
  CQuilloDoc empty;
  std::string out;
  EXPECT_EQ(Export(empty, 11, out), kErrExportFailed);  // no cache: no file, exit 200
  EXPECT_EQ(BatchExitCodeOf(kErrExportFailed, BatchPhase::Export), 200);
}

// --- ProCAP -------------------------------------------------------------------------------------------------

TEST(ProCap, ByteEncodingAndHeader) {
  std::string out;
  // The sample has a control pair, a byte above 0x7F, a printable letter and a control byte with
  // no partner.
  const uint8_t bytes[] = {0x14, 0x2C, 0x8A, 'A', 0x14};
  CProCapFile::EncodeBytes(bytes, sizeof bytes, out);
  // The pair becomes four hex digits, 0x8A becomes "8A" followed by the plain letter A, and the
  // lone 0x14 is left as two digits. The first code of the line is marked with 0xF7 and the later
  // ones with 0xA7.
  EXPECT_EQ(out, "\xF7" "142C\xA7" "8AA\xA7" "14");
  std::string head;
  CProCapFile::WriteHeader(0, head);
  const std::vector<std::string> lines = CrLfLines(head);
  // The header has 22 lines, so the first caption line of an exported file is at index 22, which
  // the next test relies on.
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[0], "'" + std::string(50, '*'));
  EXPECT_EQ(lines[5], "\\ Channel: F1C1");
  EXPECT_EQ(lines[16].substr(0, 8), "\\ Date: ");
  EXPECT_EQ(lines[16].find(" 0"), std::string::npos);  // the day without a leading zero
}

TEST(ProCap, NonDropDocumentWritesSemicolonsAndReadsBack) {
  CQuilloDoc doc = DocFromSrt(TwoCaptionsSrt());
  doc.SetTimeCodeMode(0);
  std::string file;
  ASSERT_EQ(Export(doc, 82, file), 0);
  const std::vector<std::string> lines = CrLfLines(file);
  ASSERT_GT(lines.size(), 22u);
  EXPECT_EQ(lines[22].substr(0, 7), "\\ TC:  ");
  // The time code starts at index 7, so index 15 is the character before the frames. In this
  // format a semicolon there goes with a non-drop document, so it must not be taken for a sign of
  // drop frame.
  EXPECT_EQ(lines[22][15], ';');
  EXPECT_EQ(static_cast<uint8_t>(lines[22][20]), 0xB6);
  CQuilloDoc back;
  ASSERT_EQ(Import(back, 82, file), 0);
  EXPECT_EQ(TextRows(back), TextRows(doc));
}

TEST(ProCap, ReplacementMarkersLowerCaseAndTabs) {
  // The UTF-8 form of U+FFFD, the character that text tools put in place of bytes they cannot
  // decode. In a file saved that way the marks 0xB6, 0xF7 and 0xA7 all look alike.
  const std::string u = "\xEF\xBF\xBD";
  std::string file = "\\ Title: \r\n";
  // The first two markers stand for the 0xB6 behind the time code and the 0xF7 before the first
  // code; the later ones stand for 0xA7. The tag is in lower case and tabs replace the blanks.
  file += "\\ tc:\t01:00:00;00\t" + u + u + "1420" + u + "142E" + u + "1470Hi" + u + "142F\r\n";
  CQuilloDoc doc;
  ASSERT_EQ(Import(doc, 82, file), 0);
  ASSERT_EQ(TextRows(doc).size(), 1u);
  EXPECT_EQ(TextRows(doc)[0].first, "Hi");
  std::string_view tc;
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(CProCapFile::ParseLine("\\ TC: 01:00:00:00 " + u + u + "8A" + u + "1420", tc, bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x8A, 0x14, 0x20}));
  // A line with a time code but no data is not accepted as a caption line.
  EXPECT_FALSE(CProCapFile::ParseLine("\\ TC: 01:00:00:00", tc, bytes));
}

// --- Caption Inc. -------------------------------------------------------------------------------------------

TEST(CaptionInc, HeaderOfAPalDocument) {
  CQuilloDoc doc = DocFromSrt(TwoCaptionsSrt());
  doc.SetTimeCodeMode(2);
  RunContext run;
  ExportOptions options;
  // The header takes the bare file name, cut to eight characters. The directory is dropped, and
  // the control byte 0x01 at the eighth place becomes a blank, giving "episode ".
  options.ExportFile = "/tmp/out/episode\x01long.cin";
  std::string file;
  ASSERT_EQ(Export(doc, 9, file, options, run), 0);
  ASSERT_GT(file.size(), 256u);
  EXPECT_EQ(file.substr(0, 8), "episode ");
  EXPECT_EQ(file.substr(24, 19), "program description");
  EXPECT_EQ(file.substr(232, 21), "Morvane, LLC Quillora");
  EXPECT_EQ(file[253], 'D');
  // The header is 256 bytes long and ends in CR LF, so the first record mark 0xFE must be at
  // offset 256.
  EXPECT_EQ(file.substr(254, 2), "\r\n");
  EXPECT_EQ(static_cast<uint8_t>(file[256]), 0xFE);
  CQuilloDoc back;
  ASSERT_EQ(Import(back, 9, file), 0);
  ASSERT_EQ(TextRows(back).size(), 2u);
  EXPECT_EQ(TextRows(back)[1].first, "Second caption");
}

TEST(CaptionInc, ReaderRecords) {
  // A minimal header: 253 blanks, the letter and CR LF make the 256 bytes that have to come before
  // the first record.
  const std::string header = std::string(253, ' ') + "N\r\n";
  // A clear: "-" and eight digits; a six-byte announcement with five characters fails.
  CQuilloDoc bad;
  // The digits are a three-digit byte count, 006, and the time 01000000. The next line then has to
  // supply the six bytes.
  EXPECT_EQ(Import(bad, 9, header + "\xFE" "00601000000\r\nABCDE\r\n"), CCaptionIncFile::kErrInvalidFile);
  // Here the line ends within the time digits, which fails with the same error.
  EXPECT_EQ(Import(bad, 9, header + "\xFE" "0060100\r\n"), CCaptionIncFile::kErrInvalidFile);
  CQuilloDoc empty;
  EXPECT_EQ(Import(empty, 9, "\r\n"), CCaptionIncFile::kErrInvalidFile);
  // Control codes written once decode doubled; the clear ends the caption; 0x1A lines are skipped.
  std::string file = header;
  file += std::string("\xFE") + "00801000000\r\n" + "\x14 \x14." + "\x14p" + "AB" + "\x14/\r\n";
  file += "\xFE-0000001000300\r\n\x1A\r\n";
  CQuilloDoc doc;
  ASSERT_EQ(Import(doc, 9, file), 0);
  const auto rows = TextRows(doc);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, "AB");
}

// --- NCI CAP ------------------------------------------------------------------------------------------------

namespace {

struct NciRecord {
  std::string text;
  // Hours, minutes, seconds and frames, one binary byte each: {1, 0, 10, 0} is 01:00:10:00.
  uint8_t appear[4];
  // With this default a record adds nothing for its blank time: three such records give exactly
  // three cache entries in the PAL test.
  uint8_t blank[4] = {255, 0, 0, 0};
  uint32_t n = 0;
};

// Writes the low byte first. A value of -1 becomes FF FF, which marks the end of a block chain.
// The string must already reach past off + 1, since nothing is appended.
void Put16(std::string& s, size_t off, int v) {
  s[off] = static_cast<char>(v & 0xFF);
  s[off + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// A file of records, each text in its own chain of blocks.
std::string NciFile(const std::vector<NciRecord>& records, bool bPal = false, int nSlate = 190, int nLast = -1) {
  // The header is 32 bytes: the signature, an optional PAL2 at offset 5, and the sizes the reader
  // uses to find the other parts, such as 14 for an index entry and 64 for a text block.
  std::string f(32, '\0');
  std::memcpy(f.data(), "CAPT", 4);
  if (bPal) std::memcpy(f.data() + 5, "PAL2", 4);
  Put16(f, 10, 32);
  Put16(f, 12, static_cast<int>(records.size()));
  Put16(f, 20, nSlate);
  Put16(f, 22, 14);
  Put16(f, 24, 64);
  // The slate's length follows nSlate, so a test can make a header with a size the reader refuses.
  // The maximum keeps a negative number from turning into a huge unsigned length.
  std::string slate(static_cast<size_t>(std::max(nSlate, 0)), '\0');
  Put16(slate, 0, 0);
  // By default the index of the last record, counted from 0. Passing nLast makes the slate claim
  // more records than the index table holds.
  Put16(slate, 2, nLast >= 0 ? nLast : static_cast<int>(records.size()) - 1);
  Put16(slate, 4, 100);
  f += slate;
  std::string blocks;
  int nBlock = 0;
  for (const NciRecord& r : records) {
    std::string e(14, '\0');
    // An index entry holds the number of the first block of its text. Block numbers run on from 0
    // over all the records.
    Put16(e, 0, nBlock);
    e[2] = static_cast<char>(r.n);
    std::memcpy(e.data() + 6, r.appear, 4);
    std::memcpy(e.data() + 10, r.blank, 4);
    f += e;
    // Two of a block's 64 bytes are the link, which leaves 62 for text. A text of 70 characters
    // takes two blocks, with 62 and 8. The test for position 0 gives even an empty text one block.
    for (size_t pos = 0; pos < r.text.size() || pos == 0; pos += 62) {
      std::string b(64, '\0');
      const bool bMore = pos + 62 < r.text.size();
      // The link is the number of the next block, or -1 in the last one, where the reader has to
      // stop.
      Put16(b, 0, bMore ? nBlock + 1 : -1);
      const std::string part = r.text.substr(pos, 62);
      std::memcpy(b.data() + 2, part.data(), part.size());
      blocks += b;
      ++nBlock;
      if (!bMore) break;
    }
  }
  // The blocks are gathered separately because the index table has to be complete before the first
  // of them.
  return f + blocks;
}

}  // namespace

TEST(NciCap, CaptionBytesOfRecords) {
  int n3 = 0;
  // The first two bytes are row and column, both counted from 1. Out come the load command 14 20,
  // the position code 11 50 for row 1, the text, the erase command 14 2C and End Of Caption 14 2F.
  EXPECT_EQ(CNciCapFile::CaptionBytes("\x01\x01HI", n3),
            (std::vector<uint8_t>{0x14, 0x20, 0x11, 0x50, 0x48, 0x49, 0x14, 0x2C, 0x14, 0x2F}));
  const std::vector<uint8_t> six = CNciCapFile::CaptionBytes("\x01\x06X", n3);
  // Column 6 lies five places in. Position codes move in steps of four, so 11 52 gives 4 and the
  // tab offset 17 21 adds the last one.
  EXPECT_EQ(std::vector<uint8_t>(six.begin() + 2, six.begin() + 6), (std::vector<uint8_t>{0x11, 0x52, 0x17, 0x21}));
  // 0x90 is a null byte; the closing codes stay. 0x88 becomes three bytes.
  const std::vector<uint8_t> odd = CNciCapFile::CaptionBytes("\x01\x01\x90\x88", n3);
  // 0x88 becomes a plain A and the two-byte extended character 12 30. An extended code replaces
  // the character before it, so a decoder that lacks it still shows the A.
  EXPECT_EQ(odd, (std::vector<uint8_t>{0x14, 0x20, 0x11, 0x50, 0x00, 0x41, 0x12, 0x30, 0x14, 0x2C, 0x14, 0x2F}));
  // The counter covers characters that grow to three bytes; only 0x88 in these samples does.
  EXPECT_EQ(n3, 1);
  // Row 15 is the last caption row (14 70), not a code of another channel.
  const std::vector<uint8_t> bottom = CNciCapFile::CaptionBytes("\x0F\x01Z", n3);
  EXPECT_EQ(bottom[2], 0x14);
  EXPECT_EQ(bottom[3], 0x70);
}

TEST(NciCap, PalTimesSpacingAndFaults) {
  std::vector<NciRecord> recs(3);
  recs[0] = {"\x0E\x01One", {1, 0, 10, 0}};
  recs[1] = {"\x0E\x01Two", {1, 0, 10, 0}};  // collides with the first: a frame later
  recs[2] = {"\x0E\x01Three", {1, 0, 20, 0}};
  CCaptionCache cache;
  int nMode = -1;
  CSilentReporter reporter;
  ASSERT_TRUE(CNciCapFile::Read(CByteSource(NciFile(recs, true)), cache, nMode, &reporter));
  EXPECT_EQ(nMode, 2);
  ASSERT_EQ(cache.GetCount(), 3u);
  // Sending starts three frames before the appear time: 3610 seconds at 25 frames are 90250, less
  // 3 is 90247, or 01:00:09:22.
  const uint32_t first = (3600 + 10) * 25 - 3;
  EXPECT_EQ(cache.GetEntry(0).m_nFrame, first);
  // The cache has one entry per frame, so the second record with the same appear time moves to the
  // next frame and is not merged or lost.
  EXPECT_EQ(cache.GetEntry(1).m_nFrame, first + 1);
  CQuilloDoc doc;
  ASSERT_EQ(Import(doc, 61, NciFile(recs, true)), 0);
  const auto rows = TextRows(doc);
  ASSERT_EQ(rows.size(), 3u);
  // The bytes for "One" fill six pairs: load, position, two for the text, erase and end. At one
  // pair per frame the sixth goes out five frames after 01:00:09:22, which is 01:00:10:02.
  EXPECT_EQ(rows[0].second, "01:00:10:02");  // 25-frame time code: the End Of Caption of bytes sent from 01:00:09:22
  // A slate of 181 bytes is an invalid header: exit code 100.
  CQuilloDoc bad;
  const int error = Import(bad, 61, NciFile(recs, false, 181));
  EXPECT_EQ(BatchExitCodeOf(error, BatchPhase::Open), 100);
  // A last record index past the index table keeps the records before it.
  CQuilloDoc part;
  // The slate names record 7 as the last, but the table has entries for three. The import still
  // succeeds with all of those.
  ASSERT_EQ(Import(part, 61, NciFile(recs, false, 190, 7)), 0);
  EXPECT_EQ(TextRows(part).size(), 3u);
  // An appear time with 24 hours ends the reading.
  recs[1].appear[0] = 24;
  CQuilloDoc late;
  // One impossible hour in the second record makes the whole import fail, unlike the wrong record
  // count above.
  EXPECT_EQ(Import(late, 61, NciFile(recs)), kErrImportFailed);
}

// --- CC4 triggers -------------------------------------------------------------------------------------------

namespace {

// Runs the batch job in this process with a media layer fake; standard error is kept.
int RunBatch(const std::vector<std::string>& args, IMediaCaptionLayer* pMedia, std::string* pErrors = nullptr) {
  CQuilloApp app;
  app.SetMediaLayer(pMedia);
  ::testing::internal::CaptureStderr();
  const int rc = app.Run(args);
  // Has to run even when the caller wants no text, because it ends the capture, and Google Test
  // allows only one capture of standard error at a time.
  const std::string err = ::testing::internal::GetCapturedStderr();
  if (pErrors) *pErrors = err;
  return rc;
}

}  // namespace

TEST(Cc4Triggers, AscendingDescendingAndRelativeTimes) {
  CScratchDir dir;
  const std::string out = dir / "out.srt";
  CFakeMediaLayer media;
  EXPECT_EQ(RunBatch({"-ImportType=83", "-CC4Triggers=01:00:00:00,\"First\",01:00:05:00,\"Second\"", "-ExportType=65",
                      "-ExportOutFile=" + out},
                     &media),
            0);
  const std::string srt = ReadWholeFile(out);
  EXPECT_NE(srt.find("First"), std::string::npos);
  EXPECT_NE(srt.find("Second"), std::string::npos);
  // The same list with its times in descending order is refused with an exit code of its own, 8.
  EXPECT_EQ(RunBatch({"-ImportType=83", "-CC4Triggers=01:00:05:00,\"First\",01:00:00:00,\"Second\"", "-ExportType=65",
                      "-ExportOutFile=" + out},
                     &media),
            8);
  // The leading minus makes the first time relative to the start of a video stream. Export 50 is
  // given no stream here, so the job ends with 100.
  const std::string relative = "-CC4Triggers=-00:00:10:00,\"First\",01:00:15:00,\"Second\"";
  EXPECT_EQ(RunBatch({"-ImportType=83", relative, "-ExportType=50", "-ExportEndTimeCode=02:00:00:00",
                      "-ExportOutFile=" + out},
                     &media),
            100);
  // A stream is named this time, but the fake layer does not find what it is asked for. The job
  // then ends with 255 and error 302.
  media.bMpegIdFound = false;
  std::string errors;
  EXPECT_EQ(RunBatch({"-ImportType=83", relative, "-ExportType=51", "-UseManzanita=1", "-ExportInFile=in.ts",
                      "-ExportOutFile=" + out},
                     &media, &errors),
            255);
  EXPECT_NE(errors.find("Error: 302"), std::string::npos);
  // In the document: the relative time from the stream start 01:00:20, the program on CC4.
  media.bMpegIdFound = true;
  media.start.nHours = 1;
  media.start.nMinutes = 0;
  media.start.nSeconds = 20;
  RunContext run;
  run.ctx.pMedia = &media;
  ImportOptions options;
  // "-CC4Triggers=" is 13 characters long, so this keeps the bare list. The minus now in front
  // belongs to the first time code.
  options.ImportFile = relative.substr(13);
  options.TriggerExportType = 51;
  options.TriggerUseManzanita = 1;
  options.TriggerMpegFile = "in.ts";
  CQuilloDoc doc;
  ASSERT_EQ(Import(doc, 83, "", options, run), 0);
  EXPECT_EQ(doc.GetProgramChannel(), 8);
  EXPECT_TRUE(doc.m_mpegInfo.m_bValid);
  const auto rows = TextRows(doc);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].first, "First");
  // A stream start of 01:00:20 with an offset of -00:00:10:00 puts the first trigger at
  // 01:00:10:00.
  CTimecode base(std::string_view("01:00:10:00"), doc.GetTimeCodeMode());
  CTimecode got(std::string_view(rows[0].second), doc.GetTimeCodeMode());
  EXPECT_GE(got.GetFrames(), base.GetFrames());  // the caption's bytes start at 01:00:10:00
  // The caption shows once its bytes have been sent, so a range of 30 frames is allowed instead of
  // one exact time.
  EXPECT_LT(got.GetFrames(), base.GetFrames() + 30);
  // Short list, short time, empty text.
  for (const char* list : {"01:00:00:00,\"A\"", "01:00:00,\"A\",01:00:05:00,\"B\"", "01:00:00:00,\"\",01:00:05:00,\"B\""}) {
    options.ImportFile = list;
    CQuilloDoc d;
    EXPECT_EQ(Import(d, 83, "", options, run), CCc4TriggerList::kErrBadList) << list;
  }
}

TEST(MediaRetrieve, FailedExtractionExitsOneHundred) {
  CScratchDir dir;
  CFakeMediaLayer media;
  // The fake layer reports a failed extraction. The single call counted below shows that the job
  // did reach the layer and did not try again.
  media.nExtract = 200;
  WriteWholeFile(dir / "video.ts", "not a video");
  std::string errors;
  EXPECT_EQ(RunBatch({"-ImportType=85", "-ImportFile=" + (dir / "video.ts"), "-ExportType=65",
                      "-ExportOutFile=" + (dir / "out.srt")},
                     &media, &errors),
            100);
  EXPECT_NE(errors.find("9921"), std::string::npos);
  EXPECT_EQ(media.nCalls, 1);
}

TEST(MediaEmbed, BatchEmbeddingExportsExitWith9920) {
  CScratchDir dir;
  WriteWholeFile(dir / "a.srt", TwoCaptionsSrt());
  for (const char* id : {"86", "87", "93", "120"}) {
    CFakeMediaLayer media;
    // Each format gets a fresh fake whose information call fails. The SRT import before it works,
    // so the 255 comes from the export step.
    media.nInfo = 200;
    std::string errors;
    const std::string out = dir / (std::string("out") + id);
    EXPECT_EQ(RunBatch({"-ImportType=65", "-ImportFile=" + (dir / "a.srt"), std::string("-ExportType=") + id,
                        "-ExportInFile=" + (dir / "in.mov"), "-ExportOutFile=" + out},
                       &media, &errors),
              255)
        << id;
    EXPECT_NE(errors.find("Error: 9920"), std::string::npos) << id;
    // A failed embedding must not leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(out)) << id;
  }
}
