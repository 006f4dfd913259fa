// KWV caption file: the header and data lines the writer makes, the reader's faults, the frame reader, the
// merge and teletext exports and the exports and imports that go through the media layer.
#include <gtest/gtest.h>

#include <sstream>

#include "app/BatchExitCodes.h"
#include "codec/CCapDecoder.h"
#include "codec/CTeletextCache.h"
#include "codec/CTeletextDecoder.h"
#include "codec/CaptionRowDocWriter.h"
#include "formats/broadcast/CKwvFile.h"
#include "formats/broadcast/KwvCaptionFile.h"
#include "tests/formats/broadcast/CaptionDataTestUtil.h"

using namespace capdata;

namespace {

// Splits at line feeds. Empty lines are kept, so indexes match the file's lines counted from 0,
// but the line feed at the very end adds no extra element.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  std::string l;
  while (std::getline(ss, l)) lines.push_back(l);
  return lines;
}

// Clearing bit 0x20 folds lower case into upper: 'a' (0x61) becomes 'A' and gives 10. The
// character is not checked, so the caller must pass a hex digit.
int Hex(char c) { return c <= '9' ? c - '0' : (c & ~0x20) - 'A' + 10; }

// Expands packet text the way the format defines it (for checking the writer independently of the reader).
std::vector<uint8_t> Expand(const std::string& text) {
  std::vector<uint8_t> b;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= 'G' && c <= 'O') {
      // G to O stand for one to nine triplets: for 'O' the difference is 8, and k runs from 0 to
      // 8, nine times.
      for (int k = 0; k <= c - 'G'; ++k) b.insert(b.end(), {0xFA, 0, 0});
    } else if (c == 'P' || c == 'Q' || c == 'R') {
      // P, Q and R give a first byte of 0xFB, 0xFC and 0xFD, each followed by 0x80 0x80.
      b.insert(b.end(), {static_cast<uint8_t>(0xFB + (c - 'P')), 0x80, 0x80});
    } else if (c == 'S') {
      b.insert(b.end(), {0x96, 0x69});
    } else if (c == 'T') {
      b.insert(b.end(), {0x61, 0x01});
    } else if (c == 'U') {
      b.insert(b.end(), {0xE1, 0, 0, 0});
    } else if (c == 'Z') {
      b.push_back(0);
    } else {
      // All other characters are taken as pairs of hex digits; the extra step of i passes over the
      // second digit.
      b.push_back(static_cast<uint8_t>(Hex(c) << 4 | Hex(text[i + 1])));
      ++i;
    }
  }
  return b;
}

// Builds a data line in plain hex without compression letters, so the reader's tests do not depend
// on the writer. The checksum is the sum of the bytes modulo 256: SmallPacket adds up to 0x97 and
// gives "610102112297". With bGoodSum false it is one too high. The bytes come by value, so the
// caller's packet stays as it was.
std::string HexLine(const std::string& tc, std::vector<uint8_t> bytes, bool bGoodSum = true) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  bytes.push_back(bGoodSum ? sum : static_cast<uint8_t>(sum + 1));
  std::string out = tc + "\t";
  char h[4];
  for (uint8_t b : bytes) {
    std::snprintf(h, sizeof h, "%02X", b);
    out += h;
  }
  return out + "\n";
}

// The header block: the signature to the empty line after the rate.
constexpr size_t kHeaderLines = 44;

// The shortest header these tests give the reader: signature and rate, without the notes and the
// empty line the writer adds.
const std::string kHead = "File Format=Pelloran_KWV V1.0\nTime Code Rate=30\n";

// A small packet: DID 0x61 SDID 0x01 and a payload that is no caption distribution packet.
std::vector<uint8_t> SmallPacket() { return {0x61, 0x01, 0x02, 0x11, 0x22}; }

// Reads until a fault or the end of the input and returns the last result. ReadLine reports the
// end as result 0 with a length of 0, so both values have to be tested; a test of the result alone
// would loop forever.
int ReadAll(CKwvFile& kwv, std::string_view bytes, std::vector<std::string>* pTimecodes = nullptr) {
  kwv.OpenInputBytes(bytes);
  uint8_t p[CKwvFile::kMaxPacketBytes];
  // Eleven characters of time code and the terminating null.
  char tc[12];
  for (;;) {
    int n = 0, field = 0, line = 0;
    const int r = kwv.ReadLine(p, n, tc, field, line);
    if (r != 0 || n == 0) return r;
    if (pTimecodes) pTimecodes->push_back(tc);
  }
}

}  // namespace

TEST(KwvWriter, BatchSubRipToKwvHeaderAndDataLines) {
  CQuilloDoc doc = DocFromSrt(TwoCaptionsSrt());
  std::string kwv;
  ASSERT_EQ(Export(doc, 69, kwv), 0);
  const std::vector<std::string> lines = Lines(kwv);
  // The header takes indexes 0 to 43, so this asks for at least three data lines before the loop
  // below looks at them.
  ASSERT_GT(lines.size(), 46u);
  EXPECT_EQ(lines[0], "File Format=Pelloran_KWV V1.0");
  EXPECT_EQ(lines[2], std::string(83, '/'));
  EXPECT_EQ(lines[19], "//     G  FAh 00h 00h");
  EXPECT_EQ(lines[20], "//     H  2 x (FAh 00h 00h)");
  EXPECT_EQ(lines[34], "//     Z  00h");
  EXPECT_EQ(lines[35], "//");
  EXPECT_EQ(lines[36], std::string(83, '/'));
  EXPECT_EQ(lines[38], "UUID=636ABFEB-EE4D-4DC9-A199-94127613D57B");
  EXPECT_EQ(lines[39].rfind("Creation Program=Quillora Version ", 0), 0u);
  EXPECT_EQ(lines[40].rfind("Creation Date=", 0), 0u);
  EXPECT_EQ(lines[41].rfind("Creation Time=", 0), 0u);
  EXPECT_EQ(lines[42], "Time Code Rate=30DF");  // the default ExportFrameRate, 29.97
  EXPECT_EQ(lines[43], "");
  // Every data line: an 11-character time code, a TAB, a packet of DC + 4 bytes ending in its 8-bit sum.
  for (size_t i = kHeaderLines; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    ASSERT_GT(l.size(), 12u) << i;
    ASSERT_EQ(l[11], '\t') << l;
    ASSERT_TRUE(CTimecode::IsValidText(l.substr(0, 11), 1)) << l;
    const std::vector<uint8_t> b = Expand(l.substr(12));
    // The third byte, DC, counts the payload; DID, SDID, DC itself and the checksum are the other
    // four. SmallPacket with DC 2 is six bytes long.
    ASSERT_EQ(b.size(), b[2] + 4u) << l;
    uint8_t sum = 0;
    for (size_t k = 0; k + 1 < b.size(); ++k) sum = static_cast<uint8_t>(sum + b[k]);
    ASSERT_EQ(sum, b.back()) << l;
  }
  // Back through the reader: the same texts and start times.
  CQuilloDoc back;
  ASSERT_EQ(Import(back, 69, kwv), 0);
  // The pairs hold text and start time, so a shift in time fails here as well as a changed letter.
  EXPECT_EQ(TextRows(back), TextRows(doc));
}

TEST(KwvWriter, SixtyFramesWritesFrameFieldsToFiftyNineThatReadBack) {
  CQuilloDoc doc = DocFromSrt(TwoCaptionsSrt());
  RunContext run;
  ExportOptions options;
  options.ExportFrameRate = 7;
  std::string kwv;
  ASSERT_EQ(Export(doc, 69, kwv, options, run), 0);
  EXPECT_NE(kwv.find("\nTime Code Rate=60\n"), std::string::npos);
  // With 60 frames to the second the frame field runs from 00 to 59, and the next line carries
  // into the seconds; a field of 60 would not be a time code.
  EXPECT_NE(kwv.find("\n01:00:00:59\t"), std::string::npos);
  EXPECT_NE(kwv.find("\n01:00:01:00\t"), std::string::npos);
  EXPECT_EQ(kwv.find("\n01:00:00:60\t"), std::string::npos);
  CQuilloDoc back;
  ASSERT_EQ(Import(back, 69, kwv), 0);
  EXPECT_EQ(back.GetTimeCodeMode(), 0);
  EXPECT_EQ(TextRows(back).size(), 2u);
  EXPECT_EQ(TextRows(back)[0].first, "Hello world");
}

TEST(KwvWriter, CompressionLetters) {
  CByteSink sink;
  CKwvFile kwv;
  // Writes the whole header at once, so the first WriteLine lands on line kHeaderLines.
  kwv.BeginOutput(sink, 1, 0);
  // Ten FA 00 00 triplets: O (nine) and G (one).
  std::vector<uint8_t> run = {0x61, 0x01, 30};
  for (int i = 0; i < 10; ++i) run.insert(run.end(), {0xFA, 0, 0});
  kwv.WriteLine(run.data(), static_cast<int>(run.size()), "01:00:00:00", 0, 9);
  // 61 01 0A 96 69 ... whose sum is 0x00: the checksum is written Z.
  std::vector<uint8_t> zero = {0x61, 0x01, 0x0A, 0x96, 0x69, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  uint8_t sum = 0;
  for (uint8_t b : zero) sum = static_cast<uint8_t>(sum + b);
  // Takes the whole sum off the last payload byte so that the total becomes 0: the sum is 0x8F,
  // and 0x08 - 0x8F leaves 0x79 in eight bits.
  zero.back() = static_cast<uint8_t>(zero.back() - sum);
  kwv.WriteLine(zero.data(), static_cast<int>(zero.size()), "01:00:00:01", 0, 9);
  const std::vector<std::string> lines = Lines(sink.Bytes());
  EXPECT_EQ(lines[kHeaderLines], "01:00:00:00\tT1EOG44");
  EXPECT_EQ(lines[kHeaderLines + 1].back(), 'Z');
  // The letters go by byte values wherever they stand: 96 69 becomes S although it is payload
  // here.
  EXPECT_EQ(lines[kHeaderLines + 1].substr(0, 17), "01:00:00:01\tT0AS0");
}

TEST(KwvReader, FaultsEndTheImportWithExitCode100) {
  const std::string ok = HexLine("01:00:00:00", SmallPacket());
  std::string longLine = kHead + "01:00:00:00\t" + std::string(1987, 'Z') + "\n";  // 1999 characters and LF
  struct Case {
    // Each file is tried twice, on the reader for its exact result and through the import for the
    // exit code. The last case is short as text but long in bytes: T and thirty O make 2 + 30 x 27
    // = 812.
    const char* name;
    std::string file;
    int nReadResult;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF" + kHead + ok, CKwvFile::kReadBadSignature},
      {"trailing blank on line 1", "File Format=Pelloran_KWV V1.0 \nTime Code Rate=30\n" + ok,
       CKwvFile::kReadBadSignature},
      {"rate 23.98", "File Format=Pelloran_KWV V1.0\nTime Code Rate=23.98\n" + ok, CKwvFile::kReadBadRate},
      {"V in packet text", kHead + "01:00:00:00\t6101V2112233\n", CKwvFile::kReadBadFirstDigit},
      {"second digit bad", kHead + "01:00:00:00\t61015V\n", CKwvFile::kReadBadSecondDigit},
      {"DC 0x49 expanding to 76 bytes", kHead + HexLine("01:00:00:00", [] {
                                          std::vector<uint8_t> b = {0x61, 0x01, 0x49};
                                          // Three header bytes and 72 of payload, to which HexLine
                                          // adds a checksum: 76 bytes, where a DC of 0x49 (73)
                                          // calls for 77. The sum itself is right, so the length
                                          // is the one thing wrong.
                                          b.resize(75, 0x11);
                                          return b;
                                        }()),
       CKwvFile::kReadBadDc},
      {"bad checksum", kHead + HexLine("01:00:00:00", SmallPacket(), false), CKwvFile::kReadBadChecksum},
      {"2000-byte line", longLine, CKwvFile::kReadLineTooLong},
      {"expands past 258 bytes", kHead + "01:00:00:00\tT" + std::string(30, 'O') + "\n", CKwvFile::kReadTooLongExpanded},
  };
  for (const Case& c : cases) {
    CKwvFile kwv;
    EXPECT_EQ(ReadAll(kwv, c.file), c.nReadResult) << c.name;
    CQuilloDoc doc;
    const int error = Import(doc, 69, c.file);
    EXPECT_EQ(BatchExitCodeOf(error, BatchPhase::Open), 100) << c.name;
  }
  // A line of 1998 characters before its line feed is still a line.
  CKwvFile kwv;
  // The long line starts with "//" and is passed over as a note; the result 0 shows that the data
  // line after it was read too.
  EXPECT_EQ(ReadAll(kwv, kHead + "//" + std::string(1996, 'x') + "\n" + ok), 0);
}

TEST(KwvReader, LowerCaseShortLinesAndSuffix) {
  CKwvFile kwv;
  const std::string upper = kHead + "01:00:00:00\tT02G" + "\n";
  std::string lower = upper;
  // Only the packet text is put in lower case; the header keeps its spelling, since the signature
  // has to match exactly.
  lower.replace(lower.find("T02G"), 4, "t02g");
  uint8_t a[CKwvFile::kMaxPacketBytes], b[CKwvFile::kMaxPacketBytes];
  char tc[12];
  int na = 0, nb = 0, f = 0, l = 0;
  // FA 00 00 after 61 01 02 is not a valid packet; the expansion itself is compared through the DC fault.
  kwv.OpenInputBytes(upper);
  const int ra = kwv.ReadLine(a, na, tc, f, l);
  kwv.OpenInputBytes(lower);
  const int rb = kwv.ReadLine(b, nb, tc, f, l);
  // The first five bytes, 61 01 02 FA 00, add up to 0x5E and not to the 00 at the end, so neither
  // spelling is a good packet and both must get the same result.
  EXPECT_EQ(ra, rb);
  // Twelve characters are no data line; ".1,8" gives field 1, line 8.
  std::vector<uint8_t> packet = SmallPacket();
  const std::string file = kHead + "01:00:00:00\n" + HexLine("01:00:00:00.1,8", packet);
  kwv.OpenInputBytes(file);
  // The line with a bare time code is skipped within this call, so the first packet returned is
  // that of the second line. Its six bytes include the checksum, and the suffix is cut from the
  // time code.
  ASSERT_EQ(kwv.ReadLine(a, na, tc, f, l), 0);
  EXPECT_EQ(na, 6);
  EXPECT_EQ(f, 1);
  EXPECT_EQ(l, 8);
  EXPECT_STREQ(tc, "01:00:00:00");
}

TEST(KwvFrameReader, FramesByTimeCodeChangesAndAbsoluteLines) {
  const std::vector<uint8_t> p = SmallPacket();
  // Four data lines with three different time codes, so three frames.
  const std::string file = kHead + HexLine("01:00:00:00", p) + HexLine("01:00:00:00.1,8", p) +
                           HexLine("01:00:00:05", p) + HexLine("01:00:10:00", p);
  CKwvFile kwv;
  ASSERT_EQ(kwv.OpenAndScanBytes(file), 0);
  EXPECT_EQ(kwv.GetState(), CKwvFile::kScanned);
  EXPECT_EQ(kwv.FirstFileTimecode(), "01:00:00:00");
  // The frame reader works in a fixed order: scan the file, sync to the video's time code, then
  // call NextFrame for each video frame. The state checks follow these steps.
  ASSERT_EQ(kwv.SyncGetNextFrame(CTimecode(std::string_view("01:00:00:00"), 0)), 0);
  EXPECT_EQ(kwv.GetState(), CKwvFile::kInStep);
  ASSERT_EQ(kwv.NextFrame(), 0);
  // Two lines with one time code are one frame; field 1 line 8 is line 571.
  ASSERT_EQ(kwv.FramePacketCount(), 2);
  EXPECT_EQ(kwv.FramePacketLine(0), 9);
  // Lines of field 1 are counted on from 563: 563 + 8 = 571.
  EXPECT_EQ(kwv.FramePacketLine(1), 571);
  EXPECT_EQ(kwv.FramePacketLength(0), 6);
  // A jump of ten seconds advances one frame.
  const int64_t first = kwv.CurrentFrame();
  ASSERT_EQ(kwv.NextFrame(), 0);
  EXPECT_EQ(kwv.FramePacketCount(), 1);
  // A new time code starts a new frame whatever its distance: from 01:00:00:00 to 01:00:00:05 the
  // counter moves by one as well.
  EXPECT_EQ(kwv.CurrentFrame(), first + 1);
  ASSERT_EQ(kwv.NextFrame(), 0);
  EXPECT_EQ(kwv.FramePacketCount(), 1);  // the last frame is delivered after the end of the file was read
  // Past the end NextFrame still succeeds, with no packets, so the end shows in the packet count
  // and not in the result.
  ASSERT_EQ(kwv.NextFrame(), 0);
  EXPECT_EQ(kwv.FramePacketCount(), 0);
  kwv.CloseFile();
  EXPECT_EQ(kwv.GetState(), CKwvFile::kClosed);
}

TEST(KwvFrameReader, FileLaterThanVideoWaitsAndEarlierCatchesUp) {
  const std::vector<uint8_t> p = SmallPacket();
  std::string file = kHead;
  // The frame number is a single digit behind a fixed 0, so this loop must stay below ten.
  for (int f = 0; f < 5; ++f) file += HexLine("01:00:00:0" + std::to_string(f), p);
  CKwvFile later;
  ASSERT_EQ(later.OpenAndScanBytes(file), 0);
  // The video starts two frames before the file, at :28 and :29 of the second before. Those two
  // calls deliver empty frames, and the third delivers the file's first packet.
  ASSERT_EQ(later.SyncGetNextFrame(CTimecode(std::string_view("00:59:59:28"), 0)), 0);
  EXPECT_EQ(later.GetState(), CKwvFile::kWaitingForVideo);
  ASSERT_EQ(later.NextFrame(), 0);
  EXPECT_EQ(later.FramePacketCount(), 0);
  ASSERT_EQ(later.NextFrame(), 0);
  EXPECT_EQ(later.FramePacketCount(), 0);
  ASSERT_EQ(later.NextFrame(), 0);
  EXPECT_EQ(later.FramePacketCount(), 1);
  CKwvFile earlier;
  ASSERT_EQ(earlier.OpenAndScanBytes(file), 0);
  // The video starts inside the file, so the sync passes over the lines :00 to :03, and the first
  // frame delivered is :04.
  ASSERT_EQ(earlier.SyncGetNextFrame(CTimecode(std::string_view("01:00:00:03"), 0)), 0);
  EXPECT_EQ(earlier.GetState(), CKwvFile::kInStep);
  ASSERT_EQ(earlier.NextFrame(), 0);
  ASSERT_EQ(earlier.FramePacketCount(), 1);
  EXPECT_EQ(earlier.CurrentFrame(), CTimecode(std::string_view("01:00:00:04"), 0).GetFrames());
}

TEST(KwvMerge, KeepsTheInputTimeCodesAndChannelOneAndAddsChannelThree) {
  RunContext run;
  CQuilloDoc cc1 = DocFromSrt(TwoCaptionsSrt());
  std::string input;
  ASSERT_EQ(Export(cc1, 69, input), 0);
  // The merge takes its input by path, so the exported text has to be on disk first.
  const std::string path = ::testing::TempDir() + "/merge-input.kwv";
  CFakeMediaLayer::WriteFile(path, input);
  CQuilloDoc cc3 = DocFromSrt("1\r\n01:00:01,000 --> 01:00:04,000\r\nThird channel\r\n\r\n");
  // Program channel 4 on export is what ImportService 2 finds further down; the two settings do
  // not share a numbering.
  cc3.SetProgramChannel(4);
  ExportOptions options;
  options.ExportInputFile = path;
  std::string merged;
  ASSERT_EQ(Export(cc3, 70, merged, options, run), 0);
  // The same time codes, line for line.
  const std::vector<std::string> in = Lines(input), out = Lines(merged);
  ASSERT_EQ(in.size(), out.size());
  // Samples every 997th line to keep the test quick; the equal line counts above cover lines added
  // or lost.
  for (size_t i = kHeaderLines; i < in.size(); i += 997) EXPECT_EQ(in[i].substr(0, 11), out[i].substr(0, 11));
  ImportOptions service;
  CQuilloDoc back1, back3;
  service.ImportService = 0;
  ASSERT_EQ(Import(back1, 69, merged, service, run), 0);
  EXPECT_EQ(TextRows(back1), TextRows(cc1));
  service.ImportService = 2;
  ASSERT_EQ(Import(back3, 69, merged, service, run), 0);
  // Exactly one row: captions of channel one must not turn up in the other service.
  ASSERT_EQ(TextRows(back3).size(), 1u);
  EXPECT_EQ(TextRows(back3)[0].first, "Third channel");
}

namespace {

// Stands in for the real page builder with one page on row 22 at frame 50 and a clear, an item
// without data, at frame 100. An entry is the row number followed by its cells, so the text is
// copied from the second byte on, over blanks.
int FakeTeletext(const CQuilloDoc&, const ExportOptions&, CTeletextCache& cache, const FormatContext&) {
  std::vector<uint8_t> entry(CTeletextCacheItem::kEntrySize, ' ');
  entry[0] = 22;
  const std::string text = "   HELLO TELETEXT";
  std::copy(text.begin(), text.end(), entry.begin() + 1);
  cache.AddItem(50, entry.data(), entry.size());
  cache.AddItem(100, nullptr, 0);
  return 0;
}

}  // namespace

TEST(KwvTeletext, OpFortySevenLinesAndPageSettings) {
  SetKwvTeletextBuilder(FakeTeletext);
  CQuilloDoc doc = DocFromSrt(TwoCaptionsSrt());
  doc.SetTimeCodeMode(2);
  RunContext run;
  ExportOptions options;
  options.ExportFrameRate = 2;
  options.TeletextPage = 95;  // outside 100 to 899: page 888
  std::string kwv;
  ASSERT_EQ(Export(doc, 100, kwv, options, run), 0);
  // The builder is shared by the whole process; it is taken out again so that later tests do not
  // get the fake pages.
  SetKwvTeletextBuilder(nullptr);
  EXPECT_EQ(kwv.rfind("File Format=Pelloran_KWV V2.0\n", 0), 0u);
  EXPECT_NE(kwv.find("Time Code Rate=25"), std::string::npos);
  EXPECT_NE(kwv.find(".0,12\t4302"), std::string::npos);
  // The page decodes as page 888.
  CKwvFile reader;
  CCaptionRowCollector rows;
  CTeletextDecoder teletext;
  teletext.Init(&rows, 888);
  // The caption decoder may be null; the teletext decoder alone gets the packets.
  ASSERT_EQ(reader.RetrieveCCBytes(kwv, nullptr, &teletext), 0);
  teletext.Finish();
  ASSERT_FALSE(rows.m_rows.empty());
  // A search and not a comparison, because blanks may surround the decoded text.
  EXPECT_NE(rows.m_rows[0].m_strText.find(u"HELLO TELETEXT"), std::u16string::npos);
}

TEST(KwvMedia, FailedProbesAndInsertionsLeaveNoOutput) {
  CQuilloDoc doc = DocFromSrt(TwoCaptionsSrt());
  // Each of these exports probes the video first, so a failed probe must stop it before anything
  // reaches the output.
  for (int id : {86, 87, 93, 119, 120}) {
    RunContext run;
    CFakeMediaLayer media;
    media.nInfo = 200;
    run.ctx.pMedia = &media;
    ExportOptions options;
    options.ExportInputFile = "in.mov";
    std::string out;
    EXPECT_EQ(Export(doc, id, out, options, run), kErrMediaUnknown) << id;
    EXPECT_TRUE(out.empty()) << id;
    EXPECT_EQ(BatchExitCodeOf(kErrMediaUnknown, BatchPhase::Export), kErrMediaUnknown);
  }
  // Without a media layer the same.
  std::string out;
  // This call passes no context of its own, and the missing layer must come back as the same
  // error.
  EXPECT_EQ(Export(doc, 119, out), kErrMediaUnknown);
}

TEST(KwvMedia, EmbeddingUsesTheProbedRangeAndRate) {
  CQuilloDoc doc = DocFromSrt(TwoCaptionsSrt());
  doc.SetTimeCodeMode(0);  // the video's non-drop time code
  RunContext run;
  CFakeMediaLayer media;
  // 3600 seconds of 60 frames are 216000, since non-drop time code counts 60 to the second
  // although the rate is 60000 / 1001.
  media.info.nFirstFrame = 216000;  // 59.94: time code 01:00:00:00
  media.info.nDurationFrames = 600;
  media.info.nRateNumerator = 60000;
  media.info.nRateDenominator = 1001;
  media.info.bDropFrame = false;
  run.ctx.pMedia = &media;
  ExportOptions options;
  options.ExportInputFile = "in.mp4";
  std::string out;
  ASSERT_EQ(Export(doc, 87, out, options, run), 0);
  // The prefix before the signature shows that the output is the media layer's result with the
  // caption file passed through it.
  ASSERT_EQ(out.rfind("VIDEO+File Format=", 0), 0u);
  EXPECT_NE(out.find("Time Code Rate=60\n"), std::string::npos);
  EXPECT_NE(out.find("\n01:00:00:00\t"), std::string::npos);
  // Data must start at the video's first frame, 01:00:00:00, and not earlier.
  EXPECT_EQ(out.find("\n00:59:59:"), std::string::npos);
  EXPECT_EQ(options.ExportFrameRate, 1);  // the options are not touched
  // An unsupported rate: 9914, except for web movies. Their time code then counts at 29.97 drop frame: the
  // captions (01:00:00 on) must start inside it.
  media.info.nRateNumerator = 15;
  media.info.nRateDenominator = 1;
  // Drop frame skips two numbers in each minute except every tenth: 54 x 2 = 108 in an hour, and
  // 108000 - 108 = 107892.
  media.info.nFirstFrame = 107892;  // 01:00:00;00
  EXPECT_EQ(Export(doc, 87, out, options, run), kErrMediaRate);
  EXPECT_EQ(Export(doc, 86, out, options, run), 0);
  // The workflow's failure is reported.
  media.info.nRateNumerator = 30;
  media.nWorkflow = 5;
  EXPECT_EQ(Export(doc, 120, out, options, run), kErrMediaUnknown);
  // An abandoned insertion ends quietly.
  media.nInsert = 255;
  // 255 means abandoned: the caller learns that there is no output, by a result other than the
  // media errors. The workflow result is still 5 here and must not decide this export.
  EXPECT_EQ(Export(doc, 93, out, options, run), kFormatNoOutput);
}

TEST(KwvMedia, RetrieveThroughTheMediaLayer) {
  CQuilloDoc source = DocFromSrt(TwoCaptionsSrt());
  std::string kwv;
  ASSERT_EQ(Export(source, 69, kwv), 0);
  RunContext run;
  CFakeMediaLayer media;
  // The fake layer hands back a caption file exported above, so this import has to end with the
  // same rows as a direct one.
  media.strExtractKwv = kwv;
  run.ctx.pMedia = &media;
  ImportOptions options;
  options.ImportFile = "video.ts";
  CQuilloDoc doc;
  // The bytes passed are empty: the source is named in ImportFile and read through the media
  // layer.
  ASSERT_EQ(Import(doc, 85, "", options, run), 0);
  EXPECT_EQ(TextRows(doc), TextRows(source));
  struct Case {
    // Each result of the extraction has its own error number, while the exit code is coarser: 200,
    // 80 and 17 end with 100, and 60 ends with 101.
    int nResult, nError, nExit;
  } cases[] = {{200, 9921, 100}, {60, 9917, 101}, {80, 21003, 100}, {17, 9511, 100}};
  for (const Case& c : cases) {
    media.nExtract = c.nResult;
    CQuilloDoc d;
    const int error = Import(d, 85, "", options, run);
    EXPECT_EQ(error, c.nError);
    EXPECT_EQ(BatchExitCodeOf(error, BatchPhase::Open), c.nExit);
  }
  media.nExtract = 255;  // abandoned: no error
  CQuilloDoc d;
  // An abandoned import returns plain 0, unlike the abandoned export above, which has a result of
  // its own.
  EXPECT_EQ(Import(d, 85, "", options, run), 0);
}
