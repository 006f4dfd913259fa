// The YUY2 720 x 12 caption AVI (id 50): its headers and sample layout by the test's walker, the round trip
// through the import, the frame-rate probe on FFmpeg's AVIs, the batch range, and damaged files.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "document/ImportOptions.h"
#include "media/avi/RiffReader.h"
#include "media/avi/RiffWriter.h"
#include "media/avi/Yuy2Avi.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "tests/media/avi/AviTestUtil.h"

using namespace avitest;

namespace {

// An interactive reporter that answers at once (the export keeps its messages off in batch mode).
class CQuietReporter : public CSilentReporter {
public:
  // The base reporter counts as batch mode, in which the export would take its range from an input
  // AVI; answering false makes it use the start and end given.
  bool IsBatchMode() const override { return false; }
};

// Runs the export in memory. A failure returns an empty string, and the code is passed on through
// pResult for tests that expect one.
std::string Export(CQuilloDoc& doc, const char* start, const char* end, int* pResult = nullptr) {
  ExportOptions o;
  o.NleTimeCodeOffset = start;
  o.NleTimeCodeEnd = end;
  CQuietReporter rep;
  FormatContext ctx(rep);
  CByteSink sink;
  const int r = SaveYuy2AviCaptions(doc, o, sink, ctx);
  if (pResult) *pResult = r;
  return r == 0 ? sink.Bytes() : std::string();
}

// Imports the AVI into `doc` (emptied first, its time-code mode kept): the import's result.
int ImportInto(const std::string& path, CQuilloDoc& doc, std::string* pMessage = nullptr) {
  ClearRows(doc);
  ImportOptions io;
  io.ImportFile = path;
  CSilentReporter rep;
  FormatContext ctx(rep);
  const int result = LoadYuy2AviCaptions(io, doc, ctx);
  // The reporter dies with this function, so its last message is copied out for the caller.
  if (pMessage) *pMessage = rep.m_strLastMessage;
  return result;
}

// The two-caption AVI of eight seconds the round trips use (a 29.97 document's export).
std::string TwoCaptionAvi() {
  CQuilloDoc doc;
  ClearRows(doc);
  AddCaption(doc, 15, u"FIRST CAPTION");
  AddCaption(doc, 120, u"SECOND ONE");
  return Export(doc, "00:00:00:00", "00:00:08:00");
}

// Imports into a new document and returns just the texts. Rows are numbered from 1, and those
// without text are left out so that the result lists captions only.
std::vector<std::u16string> ImportRows(const std::string& path, int& result, std::string* pMessage = nullptr) {
  CQuilloDoc doc;
  result = ImportInto(path, doc, pMessage);
  std::vector<std::u16string> rows;
  for (int r = 1; r <= doc.GetRowCount(); ++r) {
    std::u16string t;
    doc.GetRowPlainText(r, t);
    if (!t.empty()) rows.push_back(t);
  }
  return rows;
}

TEST(Yuy2Avi, HeadersAndSampleLayout) {
  CQuilloDoc doc;
  ClearRows(doc);
  AddCaption(doc, 10, u"YUY2 TRACK");
  const std::string b = Export(doc, "00:00:00:00", "00:00:02:00");
  ASSERT_FALSE(b.empty());
  std::vector<Walked> w;
  ASSERT_TRUE(Walk(b, 0, b.size(), 0, w));
  // The pointers lead into w, which must not grow while they are in use.
  const Walked *strh = Find(w, "strh"), *strf = Find(w, "strf"), *strn = Find(w, "strn"), *idx1 = Find(w, "idx1");
  ASSERT_TRUE(strh && strf && strn && idx1);
  // Skips the chunk's code and size, so the offsets below count from the start of the header
  // itself.
  const size_t h = strh->at + 8;
  EXPECT_EQ(Code(b, h), "vids");
  EXPECT_EQ(Code(b, h + 4), "YUY2");
  EXPECT_EQ(Le32(b, h + 8), 0u);
  // Scale and rate form a fraction: 30000 / 1001 is 29.97 frames a second.
  EXPECT_EQ(Le32(b, h + 20), 1001u);
  EXPECT_EQ(Le32(b, h + 24), 30000u);
  // The length in frames. Two seconds from frame 0 through frame 60 make 61, both ends included.
  EXPECT_EQ(Le32(b, h + 32), 61u);
  // The largest sample, here the size of every one: four bands of 8640 bytes, with 8640 being 720
  // x 12.
  EXPECT_EQ(Le32(b, h + 36), 34560u);
  // All bits set is -1, which asks for the default quality. The sample size of 0 below says that
  // each chunk is one sample.
  EXPECT_EQ(Le32(b, h + 40), 0xFFFFFFFFu);
  EXPECT_EQ(Le32(b, h + 44), 0u);
  EXPECT_EQ(Le16(b, h + 52), 720u);
  EXPECT_EQ(Le16(b, h + 54), 12u);
  const size_t f = strf->at + 8;
  EXPECT_EQ(strf->size, 40u);
  EXPECT_EQ(Le32(b, f + 4), 720u);
  EXPECT_EQ(Le32(b, f + 8), 12u);
  EXPECT_EQ(Le16(b, f + 12), 1u);
  EXPECT_EQ(Le16(b, f + 14), 24u);
  EXPECT_EQ(Code(b, f + 16), "YUY2");
  EXPECT_EQ(Le32(b, f + 20), 34816u);
  std::u16string name;
  // The name is read as 16-bit units and zero units are dropped, so a terminator does not count.
  // The i + 1 test keeps a stray odd byte from being read as half a unit.
  for (size_t i = 0; i + 1 < strn->size; i += 2)
    if (char16_t c = Le16(b, strn->at + 8 + i)) name.push_back(c);
  EXPECT_EQ(name, u"BWK Quillora 720x12");
  size_t samples = 0;
  for (const Walked& c : w) {
    if (c.name != "00db") continue;
    ++samples;
    ASSERT_EQ(c.size, 34560u);
    const std::string s = b.substr(c.at + 8, c.size);
    for (size_t i = 0; i < s.size(); ++i) {
      // The last 720 bytes of the first band, 11 x 720 up to 12 x 720, hold the waveform and are
      // checked separately below.
      if (i >= 7920 && i < 8640) continue;
      // Bands alternate between 16, black in video levels, and 128, neutral colour. For example
      // byte 8640 is in band 1 and must be 128, byte 17280 is in band 2 and must be 16.
      ASSERT_EQ(uint8_t(s[i]), (i / 8640) % 2 ? 128 : 16) << i;
    }
    // The waveform: blanking 16, highs of 126.
    int highs = 0;
    for (size_t i = 7920; i < 8640; ++i) {
      ASSERT_TRUE(uint8_t(s[i]) >= 16 && uint8_t(s[i]) <= 126) << i;
      highs += uint8_t(s[i]) == 126;
    }
    // Required in every sample, including those before the caption at frame 10.
    EXPECT_GT(highs, 0);
  }
  EXPECT_EQ(samples, 61u);
  // An index entry is 16 bytes, one for each sample.
  EXPECT_EQ(idx1->size, 61u * 16);
  // Everything above was checked without ffmpeg, so the test ends as passed here and not as
  // skipped.
  if (!HaveFfmpeg()) return;
  const std::string path = TempPath("probe.avi");
  WriteFile(path, b);
  const std::string probe = RunCommand("ffprobe -v error -count_frames -show_entries "
                                       "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of default=nw=1 '" +
                                       path + "'");
  ::unlink(path.c_str());
  EXPECT_NE(probe.find("width=720\nheight=12"), std::string::npos) << probe;
  EXPECT_NE(probe.find("r_frame_rate=30000/1001"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_frames=61"), std::string::npos) << probe;
}

TEST(Yuy2Avi, RoundTripThroughTheImport) {
  const std::string b = TwoCaptionAvi();
  ASSERT_FALSE(b.empty());
  const std::string path = TempPath("roundtrip.avi");
  WriteFile(path, b);
  // Starts at a value that is not success, so a result nobody set cannot pass.
  int result = -1;
  const std::vector<std::u16string> rows = ImportRows(path, result);
  ::unlink(path.c_str());
  EXPECT_EQ(result, 0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], u"FIRST CAPTION");
  EXPECT_EQ(rows[1], u"SECOND ONE");
}

// A 29.97 caption AVI re-timed to 25 fps by FFmpeg (`-r 25 -c copy`): each caption starts on the same sample,
// now counted in PAL time code, so its clock time is the 25 fps file's (sample / 25 s), even though the
// document the import goes into was 29.97.
TEST(Yuy2Avi, A25FpsFileImportsOnPalTimeCodes) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string b = TwoCaptionAvi();
  ASSERT_FALSE(b.empty());
  const std::string ntsc = TempPath("ntsc.avi"), pal = TempPath("pal.avi");
  WriteFile(ntsc, b);
  // Given before the input, the rate replaces the file's own timing, and with the stream copied
  // the samples stay the same bytes.
  RunCommand("ffmpeg -v error -y -r 25 -i '" + ntsc + "' -c copy '" + pal + "'");
  CQuilloDoc a, p;
  a.SetTimeCodeMode(1);
  p.SetTimeCodeMode(1);
  ASSERT_EQ(ImportInto(ntsc, a), 0);
  ASSERT_EQ(ImportInto(pal, p), 0);
  ::unlink(ntsc.c_str());
  ::unlink(pal.c_str());
  EXPECT_EQ(a.GetTimeCodeMode(), 1);
  // The import changes the document's mode to suit the file; both documents began in mode 1.
  EXPECT_EQ(p.GetTimeCodeMode(), 2);
  ASSERT_EQ(a.GetRowCount(), p.GetRowCount());
  int timed = 0;
  for (int r = 1; r <= a.GetRowCount(); ++r) {
    CTimecode ta, tp;
    // Rows without a start time are passed over, and `timed` counts the others.
    if (!a.GetStartTime(r, ta)) continue;
    ASSERT_TRUE(p.GetStartTime(r, tp)) << r;
    // The same sample in the other count: frame n at 29.97 is frame n at 25.
    EXPECT_EQ(tp.GetFrames(), CTimecode(ta.GetText(), 1).GetFrames()) << r;
    EXPECT_EQ(tp.GetMode(), 2);
    ++timed;
  }
  // Makes sure the loop compared both captions and did not just skip every row.
  EXPECT_GE(timed, 2);
}

TEST(Yuy2Avi, RangeOfOneFrameIsRefused) {
  CQuilloDoc doc;
  ClearRows(doc);
  AddCaption(doc, 15, u"X");
  // Starts at the success value, so the check for 200 proves that the export reported the refusal.
  int result = 0;
  EXPECT_TRUE(Export(doc, "00:00:01:00", "00:00:01:00", &result).empty());
  EXPECT_EQ(result, 200);
}

TEST(Yuy2Avi, TimeCodeModeOfFfmpegAvis) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case {
    const char* rate;
    int mode;
    unsigned frames;
  } cases[] = {{"30000/1001", 1, 12}, {"30", 0, 12}, {"24000/1001", 3, 12}, {"25", 2, 12}};
  for (const Case& c : cases) {
    const std::string path = TempPath("rate.avi");
    RunCommand(std::string("ffmpeg -v error -y -f lavfi -i color=s=64x48:r=") + c.rate +
               " -frames:v 12 -c:v rawvideo -pix_fmt yuyv422 '" + path + "'");
    // Neither start value is an expected answer, so an output left unset fails the comparison.
    int mode = -1;
    unsigned frames = 99;
    CSilentReporter rep;
    EXPECT_EQ(GetAviTimeCodeMode(path, &mode, &frames, rep), 0);
    ::unlink(path.c_str());
    EXPECT_EQ(mode, c.mode) << c.rate;
    EXPECT_EQ(frames, c.frames) << c.rate;
  }
  // A missing file leaves the defaults and says why.
  int mode = -1;
  unsigned frames = 99;
  CSilentReporter rep;
  GetAviTimeCodeMode(TempPath("missing.avi"), &mode, &frames, rep);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(frames, 0u);
  EXPECT_NE(rep.m_strLastMessage.find("ERROR 8004406F opening AVI file"), std::string::npos);
}

// An AVI of one YUY2 stream whose frame chunks have the given sizes.
std::string SmallAvi(const std::vector<uint32_t>& sizes, uint32_t length) {
  // Every call writes to the same path within a process, so a file must be used before the next
  // call replaces it.
  const std::string path = TempPath("small.avi");
  CRiffWriter w;
  EXPECT_TRUE(w.Open(path));
  w.BeginList(RiffFourCc("RIFF"), RiffFourCc("AVI "));
  w.BeginList(RiffFourCc("LIST"), RiffFourCc("hdrl"));
  // The main header is all zeros, so the rate and length a reader finds have to come from the
  // stream header.
  std::string avih(56, '\0');
  w.WriteChunk(RiffFourCc("avih"), avih.data(), avih.size());
  w.BeginList(RiffFourCc("LIST"), RiffFourCc("strl"));
  std::string strh;
  RiffPut32(strh, RiffFourCc("vids"));
  RiffPut32(strh, RiffFourCc("YUY2"));
  // Flags, priority with language, and initial frames. They bring the scale to offset 20 and the
  // rate to offset 24.
  for (int i = 0; i < 3; ++i) RiffPut32(strh, 0);
  RiffPut32(strh, 1001);
  RiffPut32(strh, 30000);
  RiffPut32(strh, 0);
  // The length is a separate argument and is not derived from `sizes`, so the caller keeps the two
  // in step.
  RiffPut32(strh, length);
  strh.resize(56, '\0');
  w.WriteChunk(RiffFourCc("strh"), strh.data(), strh.size());
  // Lists close from the inside out: this one ends the stream list and the next the header list.
  // Only then may movi begin, or it would be nested in the headers.
  w.EndList();
  w.EndList();
  w.BeginList(RiffFourCc("LIST"), RiffFourCc("movi"));
  for (uint32_t s : sizes) {
    std::string data(s, '\x10');
    w.WriteChunk(RiffFourCc("00db"), data.data(), data.size());
  }
  w.EndList();
  w.EndList();
  EXPECT_TRUE(w.Close());
  return path;
}

TEST(Yuy2Avi, BatchRangeFromTheInputAvi) {
  CQuilloDoc doc;
  ClearRows(doc);
  AddCaption(doc, 3, u"BATCH");
  ExportOptions o;
  // Only the start is set. In batch mode the end comes from the number of frames in the input AVI.
  o.NleTimeCodeOffset = "00:00:01:00";
  CSilentReporter rep;  // batch
  FormatContext ctx(rep);
  // No frames in the input: 206 and nothing written.
  o.ExportInputFile = SmallAvi({}, 0);
  CByteSink empty;
  EXPECT_EQ(SaveYuy2AviCaptions(doc, o, empty, ctx), kYuy2NoFrames);
  EXPECT_EQ(empty.Size(), 0u);
  ::unlink(o.ExportInputFile.c_str());
  // Five frames: the range is the start and four more.
  o.ExportInputFile = SmallAvi({100, 100, 100, 100, 100}, 5);
  CByteSink sink;
  ASSERT_EQ(SaveYuy2AviCaptions(doc, o, sink, ctx), 0);
  ::unlink(o.ExportInputFile.c_str());
  std::vector<Walked> w;
  ASSERT_TRUE(Walk(sink.Bytes(), 0, sink.Bytes().size(), 0, w));
  size_t samples = 0;
  // Adds one for each frame chunk, as a true comparison counts as 1.
  for (const Walked& c : w) samples += c.name == "00db";
  EXPECT_EQ(samples, 5u);
}

TEST(Yuy2Avi, DamagedFilesGiveAnErrorAndNoRows) {
  CQuilloDoc doc;
  ClearRows(doc);
  AddCaption(doc, 15, u"DAMAGED");
  const std::string good = Export(doc, "00:00:00:00", "00:00:02:00");
  ASSERT_FALSE(good.empty());
  std::string pastEnd = good;
  // Byte 4 is the lowest byte of the little-endian RIFF size. Chunks are padded to even lengths,
  // so it cannot have been 0xFF already and the size really grows.
  pastEnd[4] = '\xFF';  // the RIFF says it is longer than the file
  // The RIFF size still names the full length, so the first half alone is too short for it.
  std::string cut = good.substr(0, good.size() / 2);
  std::string badIndex = good;
  {
    std::vector<Walked> w;
    ASSERT_TRUE(Walk(good, 0, good.size(), 0, w));
    const Walked* idx1 = Find(w, "idx1");
    ASSERT_TRUE(idx1);
    // Past the 8-byte chunk header an entry holds code, flags, offset and size, four bytes each.
    // Byte 12 + 3 is the top byte of the size, which becomes more than two thousand million.
    badIndex[idx1->at + 8 + 12 + 3] = '\x7F';  // the first entry's size reaches past movi
  }
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {{"riff past end", pastEnd}, {"cut", cut}, {"index past movi", badIndex}, {"empty", ""},
               {"not riff", std::string(64, 'x')}};
  for (const Case& c : cases) {
    const std::string path = TempPath("damaged.avi");
    WriteFile(path, c.bytes);
    int result = 0;
    std::string message;
    const std::vector<std::u16string> rows = ImportRows(path, result, &message);
    int mode = -1;
    unsigned frames = 99;
    CSilentReporter rep;
    GetAviTimeCodeMode(path, &mode, &frames, rep);
    ::unlink(path.c_str());
    EXPECT_EQ(result, kErrImportFailed) << c.what;
    EXPECT_TRUE(rows.empty()) << c.what;
    EXPECT_NE(message.find("ERROR"), std::string::npos) << c.what;
    // With the bad index, the probe's answer is left open and only the import has to fail.
    if (std::string(c.what) != "index past movi") {
      EXPECT_EQ(mode, 1) << c.what;
      EXPECT_EQ(frames, 0u) << c.what;
    }
  }
  // Samples too short for the waveform's place are not decoded.
  const std::string shortPath = SmallAvi({100, 8639, 0}, 3);
  // The waveform ends at byte 8640, so even the sample of 8639 bytes is one short. Such a file is
  // no error: the import returns 0 and finds no captions.
  int result = -1;
  EXPECT_TRUE(ImportRows(shortPath, result).empty());
  EXPECT_EQ(result, 0);
  ::unlink(shortPath.c_str());
}

}  // namespace

namespace {

// The batch job end to end: export 50 over the frames of an input AVI, 206 (and no file) when it has none.
TEST(Yuy2Avi, BatchJobExitCodes) {
  const std::string scc = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  const std::string out = TempPath("batch50.avi");
  // Runs the program as a user's script would and returns its exit code. The configuration folder
  // is a temporary one, so the user's own settings play no part.
  auto run = [&](const std::string& input) {
    const std::string cmd = std::string("QUILLO_CONFIG_DIR='") + TempPath("cfg") + "' '" + QUILLO_PROGRAM +
                            "' -ImportType=04 -ImportFile='" + scc + "' -ExportType=50 -ExportOutFile='" + out +
                            "' -ExportInFile='" + input + "' -ExportStartTimeCode=00:00:00:00 > /dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    // system() returns a wait status and not the exit code itself. A program ended by a signal has
    // no exit code and gives -1, which no expectation matches.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const std::string empty = SmallAvi({}, 0);
  // Has to run before the next SmallAvi call, which writes its three frames to the same path.
  EXPECT_EQ(run(empty), 206);
  EXPECT_TRUE(ReadWholeFile(out).empty());
  const std::string three = SmallAvi({100, 100, 100}, 3);
  EXPECT_EQ(run(three), 0);
  std::vector<Walked> w;
  const std::string b = ReadWholeFile(out);
  // The output is walked only after the exit code was checked, and the walk also proves that no
  // chunk reaches past its parent.
  ASSERT_TRUE(Walk(b, 0, b.size(), 0, w));
  size_t samples = 0;
  for (const Walked& c : w) samples += c.name == "00db";
  EXPECT_EQ(samples, 3u);
  ::unlink(empty.c_str());
  ::unlink(three.c_str());
  ::unlink(out.c_str());
}

}  // namespace
