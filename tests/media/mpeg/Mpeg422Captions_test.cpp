// Line-21 captions in the picture of MPEG-2 video (formats 71 and 79): the export checked with ffprobe (profile,
// frame count, audio packets) and ffmpeg's line-21 reader, and read back by the import.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/CMediaCaptionLayer.h"
#include "tests/formats/broadcast/CaptionDataTestUtil.h"
#include "tests/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// -count_frames makes ffprobe decode the whole stream rather than trust a header. stderr is folded
// into the result, so a decoding complaint in one file also breaks a comparison with the other
// file's text.
std::string Frames(const std::string& f) {
  return ShellOutput("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 '" +
               f + "' 2>&1");
}

// The line-21 byte pairs ffmpeg's reader finds on one picture row, one per frame.
std::string RowPairs(const std::string& f, int nRow) {
  // Two rows from an even one (4:2:0 pictures crop in pairs of rows), the reader on the row asked for.
  const std::string line = std::to_string(nRow & 1);
  return ShellOutput("ffprobe -v error -f lavfi -i 'movie=" + f + ",crop=720:2:0:" + std::to_string(nRow & ~1) +
               ",readeia608=scan_min=" + line + ":scan_max=" + line +
               "' -show_entries frame_tags=lavfi.readeia608.0.cc -of csv=p=0 2>&1");
}

// Holds the media layer that the run context points to. The pointer is set once, in the
// constructor, so a copy would still point into the object it was copied from; keep one instance
// per test and reuse it for saving and loading.
struct Run422 {
  capdata::RunContext run;
  CMediaCaptionLayer media;
  Run422() { run.ctx.pMedia = &media; }
  int Save(const CQuilloDoc& doc, int id, const std::string& in, const std::string& out) {
    ExportOptions options;
    options.ExportInputFile = in;
    std::string bytes;
    const int r = capdata::Export(doc, id, bytes, options, run);
    // The output file is written on success alone. On failure the export must have left its buffer
    // empty, and the error id goes back to the caller to check.
    if (r == 0) std::ofstream(out, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    else EXPECT_TRUE(bytes.empty());
    return r;
  }
  int Load(CQuilloDoc& doc, int id, const std::string& in) {
    ImportOptions options;
    // The format id goes in twice, as an option and as an argument; both must name the same
    // format.
    options.ImportFileType = id;
    options.ImportFile = in;
    return capdata::Import(doc, id, std::string(), options, run);
  }
};

TEST(Mpeg422Captions, Export71DrawsRows28And29In422ProfileAndReadsBack) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const std::string in = dir / "in.mpg", out = dir / "out.mpg";
  // The yuv422p source gives a 4:2:2 stream, and its four seconds leave room after the first
  // caption for the later one at 3.0 to 3.9 s.
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=d=4:size=720x512:rate=30000/1001 -f lavfi -i "
                         "sine=d=4:sample_rate=48000 -c:v mpeg2video -pix_fmt yuv422p -b:v 20M -c:a mp2 -f vob '" +
                         in + "'").c_str()),
            0);
  const CQuilloDoc doc = capdata::DocFromSrt("1\r\n00:00:00,500 --> 00:00:02,500\r\nWAVEFORM CAPTION\r\n\r\n");
  Run422 r;
  ASSERT_EQ(r.Save(doc, 71, in, out), 0);
  // ffprobe prints fields in its own order (profile, width, height, pix_fmt), not in the order
  // requested.
  EXPECT_EQ(ShellOutput("ffprobe -v error -select_streams v -show_entries stream=profile,pix_fmt,width,height -of csv=p=0 '" +
                  out + "'"),
            "4:2:2,720,512,yuv422p,\n\n");
  EXPECT_EQ(Frames(out), Frames(in));
  // -c copy hashes the audio packets as stored, so a re-encoded sound track would fail even if it
  // sounded the same.
  EXPECT_EQ(ShellOutput("ffmpeg -v error -i '" + out + "' -map 0:a -c copy -f md5 - 2>&1"),
            ShellOutput("ffmpeg -v error -i '" + in + "' -map 0:a -c copy -f md5 - 2>&1"));
  // A full decode that prints errors only; empty text means the decoder reported none.
  EXPECT_EQ(ShellOutput("ffmpeg -v error -i '" + out + "' -f null - 2>&1"), "");
  const std::string field1 = RowPairs(out, 28), field2 = RowPairs(out, 29);
  EXPECT_NE(field1.find("0x9420"), std::string::npos) << field1;  // resume caption loading
  EXPECT_NE(field1.find("0x942F"), std::string::npos);            // end of caption
  EXPECT_EQ(field1.find("0x0000"), std::string::npos);            // every frame carries its pair
  // A 608 null pair carries odd parity and reads 0x8080, so an idle field 2 still passes this
  // check.
  EXPECT_EQ(field2.find("0x0000"), std::string::npos) << field2;
  CQuilloDoc back;
  ASSERT_EQ(r.Load(back, 71, out), 0);
  const auto rows = capdata::TextRows(back);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, "WAVEFORM CAPTION");
  // Compares hours, minutes and seconds only: a start of 0.5 s lies inside second 0, and the frame
  // number is left free.
  EXPECT_EQ(rows[0].second.substr(0, 8), "00:00:00");
  // Captioning the output again: the document's channel takes the place of the same channel in the picture.
  const CQuilloDoc later = capdata::DocFromSrt("1\r\n00:00:03,000 --> 00:00:03,900\r\nLATER\r\n\r\n");
  // The input here is the captioned output, and the new cue does not overlap the old one in time,
  // so captions merged instead of replaced would show up as a second row.
  ASSERT_EQ(r.Save(later, 71, out, dir / "twice.mpg"), 0);
  CQuilloDoc again;
  ASSERT_EQ(r.Load(again, 71, dir / "twice.mpg"), 0);
  const auto replaced = capdata::TextRows(again);
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_EQ(replaced[0].first, "LATER");
}

TEST(Mpeg422Captions, Export79KeepsTheSourceFormatOnRows0And1WithoutAudio) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const std::string in = dir / "in.m2v", out = dir / "out.mpg";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=d=3:size=720x480:rate=30000/1001 -c:v mpeg2video "
                         "-b:v 8M '" + in + "'").c_str()),
            0);
  const CQuilloDoc doc = capdata::DocFromSrt("1\r\n00:00:00,400 --> 00:00:02,000\r\nTRICASTER\r\n\r\n");
  Run422 r;
  ASSERT_EQ(r.Save(doc, 79, in, out), 0);
  // No stream is selected, so an audio stream in the output would add a line and fail the match.
  EXPECT_EQ(ShellOutput("ffprobe -v error -show_entries stream=codec_name,pix_fmt,width,height -of csv=p=0 '" + out + "'"),
            "mpeg2video,720,480,yuv420p,\n\n");
  EXPECT_EQ(Frames(out), Frames(in));
  EXPECT_NE(RowPairs(out, 0).find("0x9420"), std::string::npos);
  EXPECT_EQ(RowPairs(out, 1).find("0x0000"), std::string::npos);
  CQuilloDoc back;
  ASSERT_EQ(r.Load(back, 79, out), 0);
  const auto rows = capdata::TextRows(back);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, "TRICASTER");
}

TEST(Mpeg422Captions, BadInputGivesNoOutput) {
  CScratchDir dir;
  const CQuilloDoc doc = capdata::DocFromSrt("1\r\n00:00:00,400 --> 00:00:02,000\r\nX\r\n\r\n");
  Run422 r;
  // The temporary stream closes at the end of this statement, so the junk is on disk before the
  // export opens it.
  std::ofstream(dir / "junk.mpg") << std::string(5000, 'j');
  EXPECT_EQ(r.Save(doc, 71, dir / "missing.mpg", dir / "o.mpg"), kErrExportFailed);
  EXPECT_EQ(r.Save(doc, 79, dir / "junk.mpg", dir / "o.mpg"), kErrExportFailed);
  CQuilloDoc back;
  EXPECT_EQ(r.Load(back, 71, dir / "junk.mpg"), kErrImportFailed);
}

}  // namespace
