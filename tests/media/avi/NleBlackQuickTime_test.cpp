// The black QuickTime movies (ids 37, 44, 89, 106): our sample tables read back by FFmpeg, the codec and
// time scale, the alpha channel on the caption pixels, and the small-file option's shared samples.
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "media/avi/NleBlackVideo.h"
#include "media/mov/MovWriter.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "tests/media/avi/AviTestUtil.h"

using namespace avitest;

namespace {

// Reads a big-endian number, the byte order of QuickTime atoms. Going through uint8_t matters
// where char is signed: a byte 0x80 would otherwise widen to 0xFFFFFF80 and spoil the upper bits.
// The caller must make sure four bytes are there.
uint32_t Be32(const std::string& b, uint64_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint32_t(uint8_t(b[at + 3]));
}

// The path of atoms ("moov/trak/mdia/minf/stbl/stsz") in a movie's bytes; null when missing.
bool FindAtom(const std::string& b, const std::vector<uint32_t>& path, MovAtom& out) {
  // The range searched starts as the whole file and shrinks to the data of the atom found at each
  // step, so a name is matched only inside its parent.
  uint64_t begin = 0, end = b.size();
  for (size_t i = 0; i < path.size(); ++i) {
    std::vector<MovAtom> atoms;
    if (ReadMovChildren(b, begin, end, atoms) != MovReadError::None) return false;
    bool found = false;
    for (const MovAtom& a : atoms)
      if (a.nType == path[i]) {
        // The first child of the type wins, so in a movie with several tracks the path leads into
        // the first one.
        out = a;
        found = true;
        break;
      }
    if (!found) return false;
    begin = out.Data();
    end = out.End();
  }
  return true;
}

// Packs each name with its first letter in the top byte, so "moov" becomes 0x6D6F6F76, the form
// nType is compared in. Four characters are read from every name, so none may be shorter.
std::vector<uint32_t> Path(std::initializer_list<const char*> names) {
  std::vector<uint32_t> v;
  for (const char* n : names) v.push_back(uint32_t(uint8_t(n[0])) << 24 | uint32_t(uint8_t(n[1])) << 16 |
                                          uint32_t(uint8_t(n[2])) << 8 | uint32_t(uint8_t(n[3])));
  return v;
}

// One export with its document, options and context, built fresh so that a test changes only what
// it is about. rep comes before ctx, which refers to it.
struct BlackMov {
  CQuilloDoc doc;
  ExportOptions o;
  CSilentReporter rep;
  FormatContext ctx{rep};
  NleBlackVideoResult result;
  BlackMov(int type, const char* start, const char* end) {
    ClearRows(doc);
    o.ExportFileType = type;
    o.NleTimeCodeOffset = start;
    o.NleTimeCodeEnd = end;
    ctx.device.nDeviceType = 46;
  }
  // The bytes are handed over whatever the result, so callers check the result first. The counts
  // of produced and stored frames land in `result`.
  int Run(std::string& bytes) {
    CByteSink sink;
    const int r = SaveNleBlackVideo(doc, o, sink, ctx, 1, &result);
    bytes = sink.Bytes();
    return r;
  }
};

TEST(NleBlackQuickTime, HdSubtitlesAtFilmRateKeyTheCaptionPixels) {
  BlackMov t(89, "00:00:00:00", "00:00:02:00");
  t.doc.SetVideoMode(3);          // 1280 x 720
  t.o.ExportHdFrameRate = 4;      // 23.976
  // The low byte is red, so this is red 0x80, green 0x40 and blue 0x20, the order in which the
  // decoded pixel is checked at the end.
  t.o.NleBackgroundColorAvi = 0x204080;
  AddCaption(t.doc, 10, u"KEYED TEXT");
  // A caption without text clears the picture again from this frame on.
  AddCaption(t.doc, 40, u"");
  std::string b;
  ASSERT_EQ(t.Run(b), 0);
  std::vector<MovAtom> top;
  ASSERT_EQ(ReadMovTopLevel(b, top), MovReadError::None);
  MovAtom mdhd, stsd, stsz, stco;
  ASSERT_TRUE(FindAtom(b, Path({"moov", "trak", "mdia", "mdhd"}), mdhd));
  // The time scale follows four bytes each of version and flags, creation time and modification
  // time. 2398 is the frame rate times one hundred.
  EXPECT_EQ(Be32(b, mdhd.Data() + 12), 2398u);
  ASSERT_TRUE(FindAtom(b, Path({"moov", "trak", "mdia", "minf", "stbl", "stsd"}), stsd));
  // Twelve bytes pass version and flags, the entry count and the entry's size; then comes the
  // codec's code.
  EXPECT_EQ(b.substr(stsd.Data() + 12, 4), "rle ");
  // Frames 0 to 48 (48 = 2 s of the 29.97 document scaled by 8/10, rounded up); small-file: a sample per
  // distinct picture, every frame a sample.
  ASSERT_TRUE(FindAtom(b, Path({"moov", "trak", "mdia", "minf", "stbl", "stsz"}), stsz));
  // The sample count is the third field, after version and flags and the common sample size.
  const uint32_t frames = Be32(b, stsz.Data() + 8);
  EXPECT_EQ(frames, t.result.nFramesProduced);
  ASSERT_TRUE(FindAtom(b, Path({"moov", "trak", "mdia", "minf", "stbl", "stco"}), stco));
  std::set<uint32_t> offsets;
  // Takes one chunk offset for each sample, which rests on the writer giving every sample a chunk
  // of its own. Frames that share a picture repeat an offset, so the set's size is the number of
  // pictures stored.
  for (uint32_t i = 0; i < frames; ++i) offsets.insert(Be32(b, stco.Data() + 8 + 4 * i));
  EXPECT_EQ(offsets.size(), t.result.nFramesStored);
  EXPECT_LE(t.result.nFramesStored, 3u);  // blank, the caption, blank again after the erase (shared)

  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string path = TempPath("black89.mov");
  WriteFile(path, b);
  const std::string probe = RunCommand("ffprobe -v error -select_streams v:0 -show_entries "
                                       "stream=codec_name,pix_fmt,time_base,width,height,nb_frames -of default=nw=1 '" +
                                       path + "'");
  EXPECT_NE(probe.find("codec_name=qtrle"), std::string::npos) << probe;
  EXPECT_NE(probe.find("pix_fmt=argb"), std::string::npos) << probe;
  EXPECT_NE(probe.find("time_base=1/2398"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=1280"), std::string::npos) << probe;
  // The decoded frame 20 (the caption shows from frame 8) has alpha exactly where the rendering has it.
  CNleFrameSource src(t.doc, t.o, t.ctx);
  ASSERT_EQ(src.Prepare(89, 0x7FFF), 0);
  // The source is stepped from frame 0 without gaps up to the frame that ffmpeg is asked for
  // below.
  for (uint32_t n = 0; n <= 20; ++n) src.Advance(n);
  ASSERT_TRUE(src.ShowsSubtitle());
  // The filter counts frames from 0. The backslash keeps the comma within the expression; without
  // it ffmpeg would see the start of another filter.
  const std::string raw = RunCommand("ffmpeg -v error -i '" + path +
                                     "' -vf 'select=eq(n\\,20)' -frames:v 1 -f rawvideo -pix_fmt argb -");
  ::unlink(path.c_str());
  // A failed decode gives a shorter or empty string, and this stops the test before the loops
  // index into it.
  ASSERT_EQ(raw.size(), 1280u * 720u * 4u);
  size_t opaque = 0, mismatched = 0;
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 1280; ++x) {
      // The rendering is stored bottom row first and ffmpeg's output top row first, so y = 0 is
      // compared with row 719. Alpha is the top byte of a rendered pixel and the first byte of an
      // argb one.
      const uint8_t expected = static_cast<uint8_t>(src.Pixels()[size_t(719 - y) * 1280 + size_t(x)] >> 24);
      const uint8_t a = static_cast<uint8_t>(raw[(size_t(y) * 1280 + size_t(x)) * 4]);
      // Mismatches are counted and checked once, since a check for each of the 921600 pixels could
      // flood the log.
      mismatched += a != expected;
      opaque += a == 255;
    }
  }
  EXPECT_EQ(mismatched, 0u);
  // Two fully transparent pictures would match as well, so a fair number of opaque pixels is
  // required too.
  EXPECT_GT(opaque, 100u);
  // A background pixel keeps the background colour (red in the low byte of the setting).
  EXPECT_EQ(uint8_t(raw[1]), 0x80);
  EXPECT_EQ(uint8_t(raw[2]), 0x40);
  EXPECT_EQ(uint8_t(raw[3]), 0x20);
}

TEST(NleBlackQuickTime, CaptionMovieKeysTheWaveformRows) {
  BlackMov t(37, "00:00:00:00", "00:00:01:00");
  AddCaption(t.doc, 5, u"CC");
  t.o.NlePrimaryRow = 10;
  std::string b;
  ASSERT_EQ(t.Run(b), 0);
  MovAtom mdhd;
  ASSERT_TRUE(FindAtom(b, Path({"moov", "trak", "mdia", "mdhd"}), mdhd));
  EXPECT_EQ(Be32(b, mdhd.Data() + 12), 2997u);
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string path = TempPath("black37.mov");
  WriteFile(path, b);
  const std::string raw = RunCommand("ffmpeg -v error -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt argb -");
  // The scan covers rows 5 to 15 around the expected row. The tags are printed to standard output
  // because RunCommand throws the error stream away.
  const std::string eia = RunCommand("ffmpeg -v error -i '" + path +
                                     "' -vf readeia608=scan_min=5:scan_max=15,metadata=print:file=- -f null -");
  ::unlink(path.c_str());
  ASSERT_EQ(raw.size(), 720u * 486u * 4u);
  for (int y = 0; y < 486; ++y) {
    const uint8_t a = static_cast<uint8_t>(raw[size_t(y) * 720 * 4]);
    // Row 10 is the primary row set above and row 11 the one after it. This is frame 0, before the
    // caption at frame 5, so the rows are keyed even when there is no text to send.
    EXPECT_EQ(a, y == 10 || y == 11 ? 255 : 0) << y;
  }
  EXPECT_NE(eia.find("lavfi.readeia608.0.line=10"), std::string::npos) << eia.substr(0, 1000);
}

TEST(NleBlackQuickTime, SecondExportOfTheRunKeepsTheSettings) {
  // Batch and saved settings: no dialog, the run's codec again.
  for (int i = 0; i < 2; ++i) {
    // Everything is built anew on each pass, so whatever the second export reuses is kept outside
    // these objects.
    BlackMov t(44, "00:00:00:00", "00:00:00:10");
    std::string b;
    ASSERT_EQ(t.Run(b), 0) << i;
    MovAtom stsd;
    ASSERT_TRUE(FindAtom(b, Path({"moov", "trak", "mdia", "minf", "stbl", "stsd"}), stsd));
    EXPECT_EQ(b.substr(stsd.Data() + 12, 4), "rle ");
    EXPECT_EQ(t.result.nFramesStored, 1u);  // no subtitle: one sample for all frames
    EXPECT_EQ(t.result.nFramesProduced, 11u);
  }
}

}  // namespace

namespace {

TEST(NleBlackQuickTime, TeletextMovieAtPalRate) {
  BlackMov t(106, "00:00:00:00", "00:00:02:00");
  // Switches the document to 25 frames a second before captions are added, because AddCaption
  // copies the mode into each row.
  t.doc.SetTimeCodeMode(2);
  AddCaption(t.doc, 5, u"TELETEXT");
  AddCaption(t.doc, 40, u"");
  t.o.TeletextPage = 99;  // out of range: page 888
  std::string b;
  ASSERT_EQ(t.Run(b), 0);
  MovAtom mdhd, tkhd;
  ASSERT_TRUE(FindAtom(b, Path({"moov", "trak", "mdia", "mdhd"}), mdhd));
  EXPECT_EQ(Be32(b, mdhd.Data() + 12), 2500u);
  ASSERT_TRUE(FindAtom(b, Path({"moov", "trak", "tkhd"}), tkhd));
  // In a version 0 header the height is the last field, 80 bytes in, after the width. It is a
  // 16.16 fixed-point number, hence the shift.
  EXPECT_EQ(Be32(b, tkhd.Data() + 80), 608u << 16);
  // No small-file sharing for teletext: every frame is stored.
  EXPECT_EQ(t.result.nFramesStored, t.result.nFramesProduced);
  // The end frame counts too: two seconds at 25 are frames 0 to 50, which makes 51.
  EXPECT_EQ(t.result.nFramesProduced, 51u);
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string path = TempPath("black106.mov");
  WriteFile(path, b);
  const std::string raw = RunCommand("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt argb -");
  ::unlink(path.c_str());
  ASSERT_EQ(raw.size(), 51u * 720u * 608u * 4u);
  // Some frames key in teletext rows (whole rows of alpha 255), the rest of the picture stays clear.
  std::set<int> rows;
  for (size_t f = 0; f < 51; ++f)
    for (int y = 0; y < 608; ++y) {
      // The first pixel of row y in frame f, the frames lying one after another without gaps.
      const size_t at = ((f * 608 + size_t(y)) * 720) * 4;
      if (uint8_t(raw[at]) == 255) {
        rows.insert(y);
        // The last pixel of the row has to be opaque as well, a sign that the key spans the full
        // width.
        EXPECT_EQ(uint8_t(raw[at + 719 * 4]), 255);
      }
    }
  EXPECT_FALSE(rows.empty());
  // The set gathers rows over all frames, so the keyed rows may not wander through the picture.
  EXPECT_LE(rows.size(), 4u);
}

}  // namespace
