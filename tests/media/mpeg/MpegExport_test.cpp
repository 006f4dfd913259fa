// Export 51 and 33 into MPEG-2 elementary streams made by ffmpeg: the size of each picture's user data and its
// 608 pairs at 29.97i, 23.976p and 3:2 soft pulldown, DVD GOP user data of 9 + 6n bytes, the stream outside
// the user data left as it was, and ffmpeg's caption reader finding the caption within one frame of its time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "document/CTimecode.h"
#include "formats/common/IMediaCaptionLayer.h"
#include "media/CMediaCaptionLayer.h"
#include "media/mpeg/CMpegFile.h"
#include "media/outside/ProgramStreamMux.h"
#include "platform/ByteIO.h"
#include "tests/formats/broadcast/CaptionDataTestUtil.h"
#include "tests/media/outside/MediaTestFiles.h"
#include "tests/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// The stream without its user data records (each from its start code up to the next start code).
std::string WithoutUserData(const std::string& b) {
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t ud = b.find(std::string("\x00\x00\x01\xB2", 4), at);
    if (ud == std::string::npos) break;
    out.append(b, at, ud - at);
    const size_t next = b.find(std::string("\x00\x00\x01", 3), ud + 4);
    at = next == std::string::npos ? b.size() : next;
  }
  out.append(b, at, std::string::npos);
  return out;
}

// Per picture in coded order: "size/cc_count/pairs" of its ATSC user data; per GOP the DVD record size.
struct Shape {
  std::map<std::string, int> atsc;  // "size/cc_count/pairs" -> pictures
  std::map<int, int> dvd;           // record size -> GOPs
  int pictures = 0;
};

Shape ShapeOf(const std::string& file) {
  Shape s;
  CMpegInput in;
  EXPECT_TRUE(in.Open(file));
  MpegStreamIndex index;
  index.pInput = &in;
  EXPECT_EQ(CMpegFile::BuildStreamIndex(index, nullptr), 0);
  std::vector<uint8_t> bytes;
  std::vector<CaptionEntry> entries;
  for (size_t r = 0; r < index.codes.size(); ++r) {
    if (index.codes[r].nStartCode != 0xB8 || index.codes[r].IsContinuation()) continue;
    const int n = CMpegFile::AnalyzeGop(index, static_cast<int>(r));
    if (index.gop.nGopUserData >= 0)
      ++s.dvd[static_cast<int>(CMpegFile::GetRecordTotalLength(index, index.gop.nGopUserData))];
    for (int i = 0; i < n; ++i) {
      ++s.pictures;
      const GopPicture& p = index.gop.pictures[static_cast<size_t>(i)];
      if (p.nUserData1 < 0 || p.nKind1 != UserData_Atsc) continue;
      CMpegFile::ReadRecordBytes(index, p.nUserData1, bytes);
      CMpegFile::GetUserDataPairs(bytes.data(), bytes.size(), MpegTarget_AtscSd, entries);
      int pairs = 0;
      for (CaptionEntry e : entries) pairs += IsDtvccEntry(e) ? 0 : 1;
      ++s.atsc[std::to_string(CMpegFile::GetRecordTotalLength(index, p.nUserData1)) + "/" +
               std::to_string(bytes.size() > 9 ? bytes[9] & 0x1F : -1) + "/" + std::to_string(pairs)];
    }
  }
  return s;
}

int Export(const CQuilloDoc& doc, int id, const std::string& in, const std::string& out) {
  capdata::RunContext run;
  CMediaCaptionLayer media;
  run.ctx.pMedia = &media;
  ExportOptions options;
  options.ExportInputFile = in;
  std::string bytes;
  const int r = capdata::Export(doc, id, bytes, options, run);
  if (r == 0) WriteWholeFile(out, bytes);
  return r;
}

TEST(MpegExport, UserDataSizesAndPairsPerPictureRate) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const CQuilloDoc doc = capdata::DocFromSrt("1\r\n00:00:00,500 --> 00:00:01,500\r\nSIZES\r\n\r\n");
  struct Case {
    const char* name;
    const char* ffmpeg;
    bool bPulldown;
    std::map<std::string, int> want;  // share of pictures by "size/cc_count/pairs"
  };
  const Case cases[] = {
      {"29.97i", "testsrc=d=2:size=720x480:rate=30000/1001 -flags +ilme+ildct -bf 2", false, {{"72/20/2", 60}}},
      {"23.976p", "testsrc=d=2:size=720x480:rate=24000/1001 -bf 2", false, {{"87/25/2", 24}, {"87/25/3", 24}}},
      {"pulldown", "testsrc=d=2:size=720x480:rate=24000/1001 -bf 0", true, {{"102/30/3", 24}, {"72/20/2", 24}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir / "in.m2v", out = dir / "out.m2v";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i " + std::string(c.ffmpeg) + " -c:v mpeg2video -b:v 4M '" +
                           in + "'").c_str()),
              0);
    if (c.bPulldown) WriteWholeFile(in, mediatest::SoftPulldown(ReadWholeFile(in)));
    ASSERT_EQ(Export(doc, 51, in, out), 0);
    const Shape s = ShapeOf(out);
    EXPECT_EQ(s.atsc, c.want);
    // The rest of the stream is the input's, byte for byte.
    EXPECT_EQ(WithoutUserData(ReadWholeFile(out)), ReadWholeFile(in));
    EXPECT_EQ(ShellOutput("ffmpeg -v error -i '" + out + "' -f null - 2>&1"), "");
  }
}

TEST(MpegExport, DvdGopUserDataAndCaptionTiming) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const std::string in = dir / "in.m2v";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=d=3:size=720x480:rate=30000/1001 -c:v mpeg2video "
                         "-bf 2 -g 15 '" + in + "'").c_str()),
            0);
  const CQuilloDoc doc = capdata::DocFromSrt("1\r\n00:00:01,000 --> 00:00:02,000\r\nON TIME\r\n\r\n");
  ASSERT_EQ(Export(doc, 33, in, dir / "dvd.m2v"), 0);
  const Shape dvd = ShapeOf(dir / "dvd.m2v");
  // One record of 9 + 6n bytes per GOP of n pictures (ffmpeg's GOPs here: 13, 15 x 5, 2).
  int pictures = 0;
  for (const auto& [size, gops] : dvd.dvd) {
    EXPECT_EQ((size - 9) % 6, 0) << size;
    pictures += (size - 9) / 6 * gops;
  }
  EXPECT_EQ(pictures, dvd.pictures);
  EXPECT_EQ(dvd.dvd.count(9 + 6 * 15), 1u);
  ASSERT_EQ(Export(doc, 51, in, dir / "atsc.m2v"), 0);
  const std::string srt = ShellOutput("ffmpeg -v error -data_field first -f lavfi -i 'movie=" + dir / "atsc.m2v" +
                                "[out0+subcc]' -map 0:s -f srt - 2>&1");
  ASSERT_NE(srt.find("ON TIME"), std::string::npos) << srt;
  const size_t t = srt.find("00:00:");
  ASSERT_NE(t, std::string::npos);
  const double start = std::stod(srt.substr(t + 6, 2)) + std::stod(srt.substr(t + 9, 3)) / 1000.0;
  EXPECT_LE(std::fabs(start - 1.0), 1001.0 / 30000.0 + 0.001) << srt;
  EXPECT_NE(ShellOutput("mediainfo '" + dir / "atsc.m2v" + "' 2>&1").find("608"), std::string::npos);
  // ffmpeg re-encoding with its A/53 pass-through keeps the caption.
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + dir / "atsc.m2v" + "' -c:v mpeg2video -a53cc 1 '" +
                         dir / "again.m2v" + "'").c_str()),
            0);
  EXPECT_NE(ShellOutput("ffmpeg -v error -data_field first -f lavfi -i 'movie=" + dir / "again.m2v" +
                  "[out0+subcc]' -map 0:s -f srt - 2>&1").find("ON TIME"),
            std::string::npos);
}

TEST(MpegExport, EachKindReadsBackAndHdNeedsItsTarget) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const std::string in = dir / "in.mpg";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=d=3:size=720x480:rate=30000/1001 -c:v mpeg2video "
                         "-bf 2 -g 15 -f vob '" + in + "' >/dev/null 2>&1").c_str()),
            0);
  const CQuilloDoc doc = capdata::DocFromSrt("1\r\n00:00:00,500 --> 00:00:02,000\r\nROUND TRIP\r\n\r\n");
  for (int id : {33, 51, 53, 54}) {
    SCOPED_TRACE(id);
    const std::string out = dir / ("out" + std::to_string(id) + ".mpg");
    ASSERT_EQ(Export(doc, id, in, out), 0);
    CQuilloDoc back;
    ASSERT_EQ(mediatest::ImportMedia(back, id, out), 0);
    const auto rows = capdata::TextRows(back);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, "ROUND TRIP");
    // Another kind's reader finds no captions of its own kind.
    CQuilloDoc other;
    EXPECT_EQ(mediatest::ImportMedia(other, id == 33 ? 51 : 33, out), kErrMpegNoTargetKind);
  }
  // 1920 pixels wide: the SD target is refused, the HD one reads it.
  const std::string hd = dir / "hd.m2v";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=d=1:size=1920x1080:rate=30000/1001 -c:v mpeg2video "
                         "'" + hd + "'").c_str()),
            0);
  EXPECT_EQ(Export(doc, 51, hd, dir / "hd51.m2v"), kErrMpegHdExport);
  ASSERT_EQ(Export(doc, 52, hd, dir / "hd52.m2v"), 0);
  CQuilloDoc back;
  EXPECT_EQ(mediatest::ImportMedia(back, 51, dir / "hd52.m2v"), kErrMpegHdImport);
  EXPECT_EQ(mediatest::ImportMedia(back, 52, dir / "hd52.m2v"), 0);
}

// A DVD stream as FFmpeg's DVD target makes it (GOPs of 18 pictures): every GOP's record carries a field-1 and
// a field-2 entry for each of its pictures (count byte 0x80 | 2 x 18), so no pair waits for the next GOP. Our
// reader puts every caption on its frame; FFmpeg's caption decoder, which hands a GOP's whole record on with the
// GOP's first picture, reads each (with its default field and with the first field asked for) in the GOP that
// shows it, never later (15 pairs a GOP left the last three pictures' pairs to the next one); the stream still
// authors as a DVD.
TEST(MpegExport, DvdGopRecordsCarryEveryPictureOfLongGops) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const std::string in = dir / "in.mpg", out = dir / "out.mpg";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=d=40:size=720x480:rate=30000/1001 -f lavfi -i "
                         "sine=d=40 -target ntsc-dvd -aspect 4:3 '" + in + "'").c_str()),
            0);
  // Cues one to two seconds apart on every position of a GOP.
  std::string srt;
  std::vector<double> starts;
  for (int k = 0; k < 24; ++k) {
    const int ms = 1000 + k * 1433;
    starts.push_back(ms / 1000.0);
    char cue[160];
    std::snprintf(cue, sizeof cue, "%d\r\n00:00:%02d,%03d --> 00:00:%02d,%03d\r\nCUE %02d\r\n\r\n", k + 1, ms / 1000,
                  ms % 1000, (ms + 1000) / 1000, (ms + 1000) % 1000, k);
    srt += cue;
  }
  const CQuilloDoc doc = capdata::DocFromSrt(srt);
  ASSERT_EQ(Export(doc, 33, in, out), 0);
  const Shape shape = ShapeOf(out);
  EXPECT_GT(shape.dvd.count(9 + 6 * 18), 0u);
  for (const auto& [size, gops] : shape.dvd) EXPECT_LE(size, 9 + 6 * 18) << size;
  const std::string bytes = ReadWholeFile(out);
  EXPECT_NE(bytes.find(std::string("CC\x01\xF8\xA4", 5)), std::string::npos);
  EXPECT_EQ(bytes.find(std::string("CC\x01\xF8\x9E", 5)), std::string::npos);
  for (const char* field : {"", "-data_field first "}) {
    SCOPED_TRACE(field);
    const std::string read = ShellOutput("ffmpeg -v error " + std::string(field) + "-f lavfi -i 'movie=" + out +
                                         "[out0+subcc]' -map 0:s -f srt - 2>&1");
    for (size_t k = 0; k < starts.size(); ++k) {
      char text[16];
      std::snprintf(text, sizeof text, "CUE %02d", static_cast<int>(k));
      const size_t at = read.find(text);
      ASSERT_NE(at, std::string::npos) << text << "\n" << read;
      const size_t arrow = read.rfind(" --> ", at);
      ASSERT_NE(arrow, std::string::npos);
      const std::string t = read.substr(arrow - 12, 12);
      const double start = std::stoi(t.substr(3, 2)) * 60.0 + std::stoi(t.substr(6, 2)) + std::stoi(t.substr(9, 3)) / 1000.0;
      EXPECT_LE(start, starts[k] + 1001.0 / 30000.0 + 0.002) << text << " at " << t;
      EXPECT_GE(start, starts[k] - 18 * 1001.0 / 30000.0 - 0.002) << text << " at " << t;
    }
  }
  // Our own reader takes them back on their frames.
  CQuilloDoc back;
  ASSERT_EQ(mediatest::ImportMedia(back, 33, out), 0);
  const auto rows = capdata::TextRows(back);
  ASSERT_EQ(rows.size(), starts.size());
  for (size_t k = 0; k < rows.size(); ++k) {
    const CTimecode tc(rows[k].second, 1);
    const double start = tc.GetFrames() * 1001.0 / 30000.0;
    EXPECT_LE(std::fabs(start - starts[k]), 1001.0 / 30000.0 + 0.002) << rows[k].first << " at " << rows[k].second;
  }
  if (std::system("dvdauthor -h >/dev/null 2>&1; command -v dvdauthor >/dev/null") == 0) {
    const std::string authored = ShellOutput("VIDEO_FORMAT=NTSC dvdauthor -o '" + (dir / "dvd") + "' -t '" + out +
                                             "' 2>&1 | grep -E 'WARN|ERR'; rm -rf '" + (dir / "dvd") + "'");
    EXPECT_EQ(authored, "");
  }
}

// DVD GOP user data carries the pairs of every picture of a GOP (up to 31); the reader places them on the
// picture clock of the GOP, so longer GOPs read back at the time they were written (counting 15 pairs a GOP
// would read a caption at 20 s more than three seconds early), on the same frame at GOPs of 15 and 18.
TEST(MpegExport, DvdReadBackKeepsTimeWithLongGops) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const CQuilloDoc doc = capdata::DocFromSrt("1\r\n00:00:20,000 --> 00:00:21,500\r\nLATE IN THE FILE\r\n\r\n");
  auto frames = [](const std::string& tc) {
    return ((std::stoi(tc.substr(0, 2)) * 60 + std::stoi(tc.substr(3, 2))) * 60 + std::stoi(tc.substr(6, 2))) * 30 +
           std::stoi(tc.substr(9, 2));
  };
  int first = -1;
  for (int gop : {15, 18}) {
    SCOPED_TRACE(gop);
    const std::string in = dir / "in.m2v", out = dir / "out.m2v";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=d=23:size=352x240:rate=30000/1001 -c:v mpeg2video "
                           "-bf 2 -g " + std::to_string(gop) + " -sc_threshold 1000000000 '" + in + "'").c_str()),
              0);
    ASSERT_EQ(Export(doc, 33, in, out), 0);
    CQuilloDoc back;
    ASSERT_EQ(mediatest::ImportMedia(back, 33, out), 0);
    const auto rows = capdata::TextRows(back);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, "LATE IN THE FILE");
    const int at = frames(rows[0].second);
    if (first < 0) first = at;
    EXPECT_EQ(at, first) << rows[0].second;
  }
}

}  // namespace

namespace {

// The packs of a program stream: their sizes as the distances between pack start codes, and the rest.
std::map<size_t, int> PackSizes(const std::string& b) {
  std::map<size_t, int> sizes;
  const std::string pack("\x00\x00\x01\xBA", 4);
  size_t at = b.find(pack);
  while (at != std::string::npos) {
    const size_t next = b.find(pack, at + 4);
    ++sizes[(next == std::string::npos ? b.size() : next) - at];
    at = next;
  }
  return sizes;
}

// An MPEG-2 pack header's fields: the system clock (SCR base, 90 kHz) and the mux rate (units of 50 bytes/s).
struct PackClock {
  int64_t scr = 0;
  int64_t rate = 0;
};
PackClock PackHeader(const uint8_t* h) {
  PackClock c;
  c.scr = (int64_t(h[4] >> 3 & 7) << 30) | (int64_t(h[4] & 3) << 28) | (int64_t(h[5]) << 20) |
          (int64_t(h[6] >> 3) << 15) | (int64_t(h[6] & 3) << 13) | (int64_t(h[7]) << 5) | (h[8] >> 3);
  c.rate = (int64_t(h[10]) << 14) | (int64_t(h[11]) << 6) | (h[12] >> 2);
  return c;
}

// The packets of a 2048-byte-pack program stream that arrive after their decoding time (the DTS, else the PTS):
// a decoder reads each pack at its SCR, so a packet in a pack whose SCR is past that time comes too late.
int LatePackets(const std::string& b, int* pTimed) {
  auto ts = [](const uint8_t* q) {
    return (int64_t(q[0] >> 1 & 7) << 30) | (int64_t(q[1]) << 22) | (int64_t(q[2] >> 1) << 15) |
           (int64_t(q[3]) << 7) | (q[4] >> 1);
  };
  int late = 0;
  *pTimed = 0;
  for (size_t at = 0; at + 2048 <= b.size(); at += 2048) {
    const auto* h = reinterpret_cast<const uint8_t*>(b.data() + at);
    if (h[0] != 0 || h[1] != 0 || h[2] != 1 || h[3] != 0xBA) continue;
    const int64_t scr = PackHeader(h).scr;
    for (size_t i = 14 + (h[13] & 7); i + 19 <= 2048 && h[i] == 0 && h[i + 1] == 0 && h[i + 2] == 1;
         i += 6 + (size_t(h[i + 4]) << 8 | h[i + 5])) {
      const uint8_t id = h[i + 3];
      if (id != 0xE0 && id != 0xBD && (id & 0xE0) != 0xC0) continue;
      if (!(h[i + 7] & 0x80)) continue;
      const int64_t t = ts(h + i + ((h[i + 7] & 0x40) ? 14 : 9));
      ++*pTimed;
      late += scr > t ? 1 : 0;
    }
  }
  return late;
}

// A DVD program stream (FFmpeg's "-f dvd" or "-f vob", 2048-byte packs) keeps its 2048-byte packs with the
// captions in: FFmpeg reads them on their frames, the pictures decode to the same images at the same times and
// the sound packets are the input's. No packet arrives after its decoding time, and the packs declare the
// input's mux rate, at least DVD-Video's 10.08 Mbit/s (25200). The inputs: 4 Mbit/s; 1 Mbit/s of a busy
// picture (a mux rate from the stream's own average let the clock run past the pictures' times); 1 Mbit/s of
// a plain picture, whose sound packets the demultiplexer gives one decoding time twice.
TEST(MpegExport, DvdProgramStreamKeepsItsPacks) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const CQuilloDoc doc = capdata::DocFromSrt("1\r\n00:00:01,000 --> 00:00:02,000\r\nIN PACKS\r\n\r\n"
                                             "2\r\n00:00:05,000 --> 00:00:06,000\r\nSTILL IN PACKS\r\n\r\n");
  auto frames = [](const std::string& f) {
    return ShellOutput("ffmpeg -v error -i '" + f + "' -map 0:v -f framemd5 - | grep -v '^#' | cut -d, -f3-");
  };
  auto sound = [](const std::string& f, const char* entries) {
    return ShellOutput("ffprobe -v error -select_streams a -show_data_hash MD5 -show_entries " + std::string(entries) +
                       " -of csv=p=0 '" + f + "'");
  };
  struct Input {
    const char* source;
    const char* rate;
    const char* muxer;
    bool bSoundTimesRepeat;
  };
  for (const Input& input : {Input{"testsrc", "4M", "dvd", false}, Input{"testsrc2", "1M", "dvd", false},
                             Input{"testsrc", "1M", "vob", true}}) {
    SCOPED_TRACE(std::string(input.source) + " " + input.rate + " " + input.muxer);
    const std::string in = dir / "in.mpg";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i " + std::string(input.source) +
                           "=d=8:size=720x480:rate=30000/1001 -f lavfi -i sine=d=8:sample_rate=48000 -c:v mpeg2video "
                           "-b:v " + input.rate + " -bf 2 -c:a ac3 -f " + input.muxer + " '" + in + "'").c_str()),
              0);
    const std::string inBytes = ReadWholeFile(in);
    ASSERT_EQ(PackSizes(inBytes).begin()->first, 2048u);
    const int64_t declared = PackHeader(reinterpret_cast<const uint8_t*>(inBytes.data())).rate;
    for (int id : {51, 33}) {
      SCOPED_TRACE(id);
      const std::string out = dir / ("out" + std::to_string(id) + ".mpg");
      ASSERT_EQ(Export(doc, id, in, out), 0);
      const std::string bytes = ReadWholeFile(out);
      EXPECT_EQ(PackSizes(bytes), (std::map<size_t, int>{{2048, static_cast<int>(bytes.size() / 2048)}}));
      EXPECT_EQ(bytes.size() % 2048, 0u);
      int timed = 0;
      EXPECT_EQ(LatePackets(bytes, &timed), 0);
      EXPECT_GT(timed, 100);
      EXPECT_EQ(PackHeader(reinterpret_cast<const uint8_t*>(bytes.data())).rate, std::max<int64_t>(declared, 25200));
      EXPECT_EQ(frames(out), frames(in));
      // A DVD authoring tool takes the packs without a warning on their times (the pictures' aspect ratio
      // code, square pixels here, is not a DVD one).
      const std::string authored = ShellOutput("VIDEO_FORMAT=NTSC dvdauthor -o '" + (dir / "dvd") + "' -t '" + out +
                                               "' 2>&1 | grep -E 'WARN|ERR' | grep -v 'aspect ratio'; rm -rf '" +
                                               (dir / "dvd") + "'");
      EXPECT_EQ(authored, "");
      // Where the input's own sound times repeat, its packets' data stay the same and in order.
      const char* entries = input.bSoundTimesRepeat ? "packet=data_hash" : "packet=pts,data_hash";
      EXPECT_GT(sound(in, entries).size(), 1000u);
      EXPECT_EQ(sound(out, entries), sound(in, entries));
      if (id == 51) {
        const std::string srt = ShellOutput("ffmpeg -v error -data_field first -f lavfi -i 'movie=" + out +
                                            "[out0+subcc]' -map 0:s -f srt - 2>&1");
        for (const auto& [text, at] : {std::pair<std::string, double>{"IN PACKS", 1.0}, {"STILL IN PACKS", 5.0}}) {
          const size_t t = srt.find("}" + text + "<");
          ASSERT_NE(t, std::string::npos) << srt;
          const size_t line = srt.rfind(" --> ", t);
          const double got = std::stod(srt.substr(line - 6, 2)) + std::stod(srt.substr(line - 3, 3)) / 1000.0;
          EXPECT_NEAR(got, at, 1001.0 / 30000 + 0.002) << srt;
        }
      } else {
        CQuilloDoc back;
        ASSERT_EQ(mediatest::ImportMedia(back, 33, out), 0);
        EXPECT_EQ(capdata::TextRows(back).size(), 2u);
      }
    }
  }
}

}  // namespace

// The DVD repack reads the captioned stream as it is made: in pieces of any size it writes the same packs, and
// a stream cut short fails with its reason.
TEST(MpegExport, DvdRepackReadsTheStreamAsItArrives) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const std::string in = dir / "in.mpg";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=d=4:size=720x480:rate=30000/1001 -f lavfi -i "
                         "sine=d=4 -c:v mpeg2video -b:v 2M -bf 2 -c:a mp2 -f dvd '" + in + "'").c_str()), 0);
  const std::string stream = ReadWholeFile(in);
  ASSERT_GT(stream.size(), 500000u);
  struct Case {
    size_t nPiece;  // bytes handed out per read at most
    size_t nCut;    // bytes before the stream fails
  };
  std::string first;
  for (const Case& c : {Case{7, stream.size()}, Case{65536, stream.size()}, Case{4096, stream.size() / 2}}) {
    SCOPED_TRACE(c.nPiece);
    size_t at = 0;
    const ProgramStreamReadFn read = [&](uint8_t* p, size_t n) {
      if (at >= c.nCut) return c.nCut < stream.size() ? -1 : 0;
      const size_t take = std::min({n, c.nPiece, c.nCut - at});
      std::memcpy(p, stream.data() + at, take);
      at += take;
      return static_cast<int>(take);
    };
    CByteSink out;
    std::string why;
    const bool bOk = RepackDvdProgramStream(in, read, out, &why);
    if (c.nCut < stream.size()) {
      EXPECT_FALSE(bOk);
      EXPECT_NE(why.find("captioned stream"), std::string::npos) << why;
    } else {
      ASSERT_TRUE(bOk) << why;
      ASSERT_EQ(out.Bytes().size() % 2048, 0u);
      if (first.empty()) first = out.Bytes();
      EXPECT_TRUE(out.Bytes() == first);
    }
  }
  const std::string out = dir / "out.mpg";
  WriteWholeFile(out, first);
  auto frames = [](const std::string& f) {
    return ShellOutput("ffmpeg -v error -i '" + f + "' -map 0:v -f framemd5 - | grep -v '^#' | cut -d, -f3-");
  };
  EXPECT_EQ(frames(out), frames(in));
}
