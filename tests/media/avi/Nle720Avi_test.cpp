// Captions in 720 x 486 AVI video for editing systems (id 57): the export checked with ffprobe (size,
// frames, audio packets) and ffmpeg's line-21 reader against the pairs the caption encoder plans, then read
// back by the import; the compressor chosen through the dialog hook; 720 x 480 and missing files refused with
// no output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "codec/CCapEncoder.h"
#include "document/CCaptionCache.h"
#include "devices/ICaptionDataService.h"
#include "media/CMediaCaptionLayer.h"
#include "media/avi/Nle720Avi.h"
#include "platform/Parity.h"
#include "tests/formats/broadcast/CaptionDataTestUtil.h"
#include "video/VideoCompressors.h"
#include "tests/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// The shell reports zero only when ffmpeg was found and exited cleanly, so a machine without it
// gives false and the tests skip.
bool HaveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

// Makes three seconds of test picture at 29.97 frames a second, about 90 frames, with a 48 kHz
// tone when asked for. The path goes to the shell in single quotes, so it must not hold one
// itself.
bool MakeVideo(const std::string& path, const std::string& size, bool bAudio) {
  std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc2=d=3:size=" + size + ":rate=30000/1001";
  // The tone has to be added before the codec options: ffmpeg applies options to the file named
  // after them, so those that follow the last input belong to the output.
  if (bAudio) cmd += " -f lavfi -i sine=d=3:sample_rate=48000 -c:a pcm_s16le";
  cmd += " -c:v mpeg4 -q:v 3 '" + path + "'";
  return std::system(cmd.c_str()) == 0;
}

std::string Frames(const std::string& f) {
  // With -count_frames ffprobe decodes the stream and counts, instead of repeating a number from
  // the header. Error text is folded in, so a failure shows up in the compared string.
  return ShellOutput("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 '" +
               f + "' 2>&1");
}

// The pairs ffmpeg's line-21 reader finds on a picture row, one line per frame.
std::string RowPairs(const std::string& f, int nRow) {
  // The crop keeps two picture rows starting at nRow and the reader scans only the first of them,
  // so a hit can come from no other row. The path stands unquoted inside the filter description,
  // where a comma or colon in it would be taken as a separator.
  return ShellOutput("ffprobe -v error -f lavfi -i 'movie=" + f + ",crop=720:2:0:" + std::to_string(nRow) +
               ",readeia608=scan_min=0:scan_max=0' -show_entries frame_tags=lavfi.readeia608.0.cc -of csv=p=0 2>&1");
}

// The pairs the caption encoder plans for nFrames frames of a picture without captions, as the reader prints them.
std::string PlannedPairs(const CQuilloDoc& doc, int nField, int nFrames) {
  CSilentReporter reporter;
  CCaptionControl facade;
  CCaptionCache cache;
  EXPECT_EQ(facade.EncodeProgramToCache(doc, CaptionCacheEncodeRequest{}, cache, reporter), 0);
  // One encoder for each field, kept over all frames, so the pairs of one field are never planned
  // by the other's encoder.
  CCapEncoder encoder[2];
  std::string out;
  for (int f = 0; f < nFrames; ++f) {
    for (int field = 0; field < 2; ++field) {
      uint8_t b1 = 0, b2 = 0;
      // Both fields are merged for every frame in export order, even though the text of only one
      // is kept.
      encoder[field].MergePair(static_cast<uint32_t>(f), field, &b1, &b2, cache);
      if (field != nField) continue;
      char text[16];
      // The reader prints the bytes with their parity bit, so it is added here. For example 0x14
      // has two bits set and becomes 0x94, while 0x20 has one and stays, which gives 0x9420.
      std::snprintf(text, sizeof text, "0x%02X%02X\n", OddParity(b1), OddParity(b2));
      out += text;
    }
  }
  return out;
}

// Stands in for the user: it keeps what it was told and asked, and says Yes to every question.
// Messages and log lines share one list, so messages.back() is the latest of either kind.
struct Recorder : CSilentReporter {
  bool bBatch = true;
  int nEscapeAt = -1;  // Escape is pressed at this test of the key (counted from 0), and Yes answers
  int nEscapeTests = 0;
  std::vector<std::string> messages, questions;
  bool IsBatchMode() const override { return bBatch; }
  // The count is compared first and raised after, so 0 means the very first test. The default of
  // -1 is never reached and no key is pressed.
  bool EscapePressed() override { return nEscapeTests++ == nEscapeAt; }
  ReportAnswer Ask(const std::string& t, ReportButtons, ReportAnswer, ReportIcon) override {
    questions.push_back(t);
    return ReportAnswer::Yes;
  }
  void Message(const std::string& t, ReportIcon) override { messages.push_back(t); }
  void Log(const std::string& t) override { messages.push_back(t); }
};

struct FakeDialogs : IFormatDialogs {
  std::string strChoose;  // the encoder to choose; empty: Cancel
  std::vector<std::string> names;
  int nShownIndex = -1;
  bool ChooseTimeCodeMode(TimeCodeModeChoice&) override { return true; }
  // The list and the preselected index are noted before anything is chosen, so a test can check
  // what the user would have seen even after Cancel.
  bool ChooseVideoCompressor(const std::vector<std::string>& list, int& nIndex) override {
    names = list;
    nShownIndex = nIndex;
    if (strChoose.empty()) return false;
    // The index is looked up in a fresh "avi" list and not in the one passed in, so both must have
    // the same order.
    nIndex = FindVideoCompressor(ListVideoCompressors("avi"), strChoose);
    return true;
  }
};

// One session of exports and imports over a shared context. The reporter is declared before ctx
// because members are built in that order and ctx takes a reference to it. ctx also points at
// other members, so a copy of this struct would still refer to the original.
struct NleRun {
  Recorder reporter;
  CCaptionControl facade;
  FormatContext ctx{reporter};
  CMediaCaptionLayer media;
  FakeDialogs dialogs;
  NleRun() {
    facade.SetReporter(&reporter);
    facade.FillFormatContext(ctx);
    // Set after FillFormatContext, so these two pointers stand whatever the fill put there.
    ctx.pMedia = &media;
    ctx.pDialogs = &dialogs;
  }
  // Runs export 57 into memory and writes the file only on success. On failure it checks that not
  // one byte reached the sink, which gives the later tests for a missing output file their
  // meaning.
  int Save(const CQuilloDoc& doc, const std::string& in, const std::string& out) {
    ExportOptions options;
    options.ExportInputFile = in;
    CByteSink sink;
    const int r = ExportDocument(doc, &GetDocFormatTable(), 57, options, sink, ctx);
    if (r == 0)
      std::ofstream(out, std::ios::binary).write(sink.Bytes().data(), static_cast<std::streamsize>(sink.Bytes().size()));
    else
      EXPECT_TRUE(sink.Bytes().empty());
    return r;
  }
  int Load(CQuilloDoc& doc, const std::string& in) {
    ImportOptions options;
    options.ImportFileType = 57;
    options.ImportFile = in;
    // The byte source is empty on purpose: the import has to open the video by the name in
    // ImportFile.
    CByteSource source(std::string{});
    return ImportDocument(doc, &GetDocFormatTable(), 57, source, options, ctx, ImportPlacement::NewDocument);
  }
};

// A single caption from 0.3 to 2 seconds, well inside the three seconds of video.
const char kSrt[] = "1\r\n00:00:00,300 --> 00:00:02,000\r\nNLE WAVEFORM\r\n\r\n";

TEST(Nle720Avi, UncompressedEncodeAgreesWithTheLine21ReaderAndReadsBack) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const std::string in = dir / "in.avi", out = dir / "out.avi";
  ASSERT_TRUE(MakeVideo(in, "720x486", true));
  const CQuilloDoc doc = capdata::DocFromSrt(kSrt);
  NleRun r;
  ASSERT_EQ(r.Save(doc, in, out), 0);
  EXPECT_TRUE(r.dialogs.names.empty());  // batch mode shows no dialog: the uncompressed entry stands
  EXPECT_EQ(ShellOutput("ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height,pix_fmt -of "
                  "csv=p=0 '" + out + "'"),
            "rawvideo,720,486,bgr24\n");
  EXPECT_EQ(Frames(out), Frames(in));
  // Hashes the audio packets without decoding them, so equal sums mean the sound was carried over
  // unchanged.
  EXPECT_EQ(ShellOutput("ffmpeg -v error -i '" + out + "' -map 0:a -c copy -f md5 - 2>&1"),
            ShellOutput("ffmpeg -v error -i '" + in + "' -map 0:a -c copy -f md5 - 2>&1"));
  const int frames = std::atoi(Frames(in).c_str());
  // atoi gives 0 for error text, and with no frames the comparisons below would have nothing to
  // compare. Three seconds should give about 90.
  ASSERT_GT(frames, 80);
  // NlePrimaryRow 1: field 1 on picture row 1, field 2 on row 2, every frame's pair as planned.
  const std::string field1 = RowPairs(out, 1);
  // 0x9420 is the line-21 command that starts loading a pop-on caption. Without this check, two
  // equal strings holding nothing but padding would pass.
  EXPECT_NE(field1.find("0x9420"), std::string::npos) << field1;
  EXPECT_EQ(field1, PlannedPairs(doc, 0, frames));
  EXPECT_EQ(RowPairs(out, 2), PlannedPairs(doc, 1, frames));
  CQuilloDoc back;
  ASSERT_EQ(r.Load(back, out), 0);
  const auto rows = capdata::TextRows(back);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, "NLE WAVEFORM");
  // Only hours, minutes and seconds are compared, which leaves the frame number open.
  EXPECT_EQ(rows[0].second.substr(0, 8), "00:00:00");
}

TEST(Nle720Avi, CompressorFromTheDialogAndCancelGivesNoOutput) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const std::string in = dir / "in.avi", out = dir / "out.avi";
  ASSERT_TRUE(MakeVideo(in, "720x486", false));
  const CQuilloDoc doc = capdata::DocFromSrt(kSrt);
  NleRun r;
  // Outside batch mode the export asks the dialog hook, which answers with the encoder named
  // below.
  r.reporter.bBatch = false;
  r.dialogs.strChoose = "ffv1";
  ASSERT_EQ(r.Save(doc, in, out), 0);
  ASSERT_FALSE(r.dialogs.names.empty());
  EXPECT_EQ(r.dialogs.names.back(), kFullFramesUncompressed);
  // The uncompressed entry is last in the list and is also the one preselected when the dialog
  // opens.
  EXPECT_EQ(r.dialogs.nShownIndex, static_cast<int>(r.dialogs.names.size()) - 1);
  // Lossless compression, no audio in the source: video only, the pairs as planned.
  EXPECT_EQ(ShellOutput("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" + out + "'"),
            "ffv1,720,486\n");
  const int frames = std::atoi(Frames(in).c_str());
  EXPECT_EQ(RowPairs(out, 1), PlannedPairs(doc, 0, frames));
  CQuilloDoc back;
  ASSERT_EQ(r.Load(back, out), 0);
  ASSERT_EQ(capdata::TextRows(back).size(), 1u);

  // An empty choice makes the hook return false, which is Cancel. The context is the one that has
  // just exported successfully, so nothing from that run may leak into a file.
  r.dialogs.strChoose.clear();
  EXPECT_EQ(r.Save(doc, in, dir / "cancelled.avi"), kFormatNoOutput);
  EXPECT_FALSE(fs::exists(dir / "cancelled.avi"));
}

TEST(Nle720Avi, OtherSizesAndMissingFilesAreRefused) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const std::string ntsc = dir / "ntsc.avi";
  ASSERT_TRUE(MakeVideo(ntsc, "720x480", true));
  const CQuilloDoc doc = capdata::DocFromSrt(kSrt);
  NleRun r;
  // The source is a valid video of the wrong height, and the message has to name both the required
  // and the actual size.
  EXPECT_EQ(r.Save(doc, ntsc, dir / "o.avi"), kErrExportFailed);
  ASSERT_FALSE(r.reporter.messages.empty());
  EXPECT_EQ(r.reporter.messages.back(),
            "Error: can't encode captions into this file.\n\nThe video file must be 720x486.\nThis video file is "
            "720x480.");
  CQuilloDoc back;
  EXPECT_EQ(r.Load(back, ntsc), kErrImportFailed);
  EXPECT_TRUE(capdata::TextRows(back).empty());
  EXPECT_EQ(r.reporter.messages.back(),
            "Error: can't retrieve captions from this file.\n\nThe video file must be 720x486.\nThis video file is "
            "720x480.");
  // ENOENT is 2 and FFmpeg negates it, so the code is -2, printed as the 32-bit value FFFFFFFE.
  EXPECT_EQ(r.Save(doc, dir / "missing.avi", dir / "o.avi"), kErrExportFailed);
  EXPECT_EQ(r.reporter.messages.back(),
            "Error: can't load input video file.\n\nError code = AVERROR(ENOENT) (FFFFFFFE)\nDescription = No such "
            "file or directory");
  // The temporary stream closes at the end of this statement, so the 5000 bytes are on disk before
  // the export opens the file. It exists but is no video.
  std::ofstream(dir / "junk.avi") << std::string(5000, 'j');
  EXPECT_EQ(r.Save(doc, dir / "junk.avi", dir / "o.avi"), kErrExportFailed);
  // All the refused exports of this test were given the same output name, so one check covers
  // them.
  EXPECT_FALSE(fs::exists(dir / "o.avi"));
}

TEST(Nle720Avi, EscapeKeepsWhatWasRetrievedAndLeavesNoEncodedFile) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const std::string in = dir / "in.avi", out = dir / "out.avi";
  ASSERT_TRUE(MakeVideo(in, "720x486", false));
  const CQuilloDoc doc = capdata::DocFromSrt(kSrt);
  NleRun r;
  // Made in batch mode and with no key press, to have a complete captioned file to stop in.
  ASSERT_EQ(r.Save(doc, in, out), 0);
  r.reporter.bBatch = false;
  r.dialogs.strChoose = "rawvideo";
  // The count is not reset here, so 61 is counted from the first test since r was made.
  r.reporter.nEscapeAt = 61;  // the first test discards a queued press; then one a frame: frame 60 (2 s)
  CQuilloDoc back;
  // A stopped import still returns 0 and keeps the rows found so far, unlike the stopped export
  // below.
  ASSERT_EQ(r.Load(back, out), 0);
  EXPECT_EQ(r.reporter.questions, (std::vector<std::string>{"Abort retrieval ?"}));
  const auto rows = capdata::TextRows(back);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, "NLE WAVEFORM");

  // The import has used up the count, so it starts again at 0 and the press comes at the eleventh
  // test of this export.
  r.reporter.nEscapeTests = 0;
  r.reporter.nEscapeAt = 10;
  EXPECT_EQ(r.Save(doc, in, dir / "stopped.avi"), kFormatNoOutput);
  EXPECT_EQ(r.reporter.questions.back(), "Abort encode captions into video file ?");
  EXPECT_FALSE(fs::exists(dir / "stopped.avi"));
}

}  // namespace
