// The media workflows: UTF-8 of paths, the shot-change analysis XML (reading, cache name, cache reuse and
// rebuild, a real cut found), and the embedding exports 119 (MXF OP1a from MPEG-2, refused for H.264) and
// 120 (a QuickTime copy with a 'c708' track, walked box by box).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/CCdp.h"
#include "document/CTimecode.h"
#include "formats/broadcast/CKwvFile.h"
#include "media/CMediaCaptionLayer.h"
#include "media/mov/MovCaptionTrack.h"
#include "media/outside/MediaWorkflows.h"
#include "platform/ByteIO.h"
#include "tests/app/BatchTestUtil.h"
#include "tests/formats/broadcast/CaptionDataTestUtil.h"
#include "tests/media/outside/MediaTestFiles.h"

namespace {

namespace fs = std::filesystem;

TEST(MediaWorkflows, Utf8OfCaptionText) {
  EXPECT_EQ(ToUtf8String(u"C:\\a b.mov"), "C:\\a b.mov");
  EXPECT_EQ(ToUtf8String(u"\u00e9\u07ff"), "\xC3\xA9\xDF\xBF");
  EXPECT_EQ(ToUtf8String(u"\u0800\u20ac"), "\xE0\xA0\x80\xE2\x82\xAC");  // above U+07FF: three bytes each
  EXPECT_EQ(ToUtf8String(u"\U0001F600"), "\xF0\x9F\x98\x80");            // a surrogate pair: one character
  EXPECT_EQ(ToUtf8String(u"a\xD83D" u"b"), "a\xEF\xBF\xBD" "b");             // a half alone: U+FFFD
}

TEST(MediaWorkflows, ShotChangeXmlCacheNameReplacesDotsOfTheFileNameOnly) {
  EXPECT_EQ(ShotChangeXmlPath("/clips.v2/a.b.mov"), "/clips.v2/a_b_mov.xml");
  EXPECT_EQ(ShotChangeXmlPath("movie"), "movie.xml");
}

TEST(MediaWorkflows, ShotChangeXmlRuns) {
  const struct {
    const char* xml;
    std::vector<ShotChangeItem> want;
  } cases[] = {
      {"<PROPERTIES MOTION=\"30\"/><properties motion=\"10\"/>", {{1, 0, 0}}},
      {"<a><PROPERTIES MOTION=\"5\"/><PROPERTIES MOTION=\"40\"/><PROPERTIES MOTION=\"50.5\"/>"
       "<PROPERTIES MOTION=\"2\"/><x/><PROPERTIES MOTION=\"25\"/><PROPERTIES MOTION=\"24.99\"/>",
       {{1, 1, 2}, {1, 4, 4}}},
      {"<PROPERTIES MOTION=\"\"/><PROPERTIES MOTION=\"30\"/><PROPERTIES MOTION=\"1\">", {{1, 0, 0}}},  // no number: not counted
      {"<PROPERTIES MOTION=\"30\"/><PROPERTIES MOTION=\"31\"/>", {}},  // still open at the end
      {"<PROPERTIES MOTION=\"30\"", {}},                                 // last element ends at the end
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    std::vector<ShotChangeItem> got;
    ReadShotChangeXml(c.xml, 25.0, got);
    EXPECT_EQ(got, c.want);
  }
}

TEST(MediaWorkflows, DetectionReusesACurrentCacheAndRebuildsAStaleOne) {
  CScratchDir dir;
  CSilentReporter reporter;
  CShotChangeList list;
  EXPECT_EQ(DetectShotChangesTarnel(25, "", list, reporter), -1);
  const std::string video = (dir / "cut.clip.mp4");
  // A black second, then a white one: one cut at frame 25.
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i color=black:d=1:s=64x48:r=25 -f lavfi -i color=white:d=1:s=64x48:r=25 "
                                "-filter_complex concat=n=2:v=1 -c:v mpeg4 -q:v 2 '" + video + "'"));
  const std::string xml = (dir / "cut_clip_mp4.xml");
  ASSERT_EQ(DetectShotChangesTarnel(25, video, list, reporter), 0);
  ASSERT_TRUE(fs::exists(xml));
  EXPECT_EQ(list.GetItems(), (std::vector<ShotChangeItem>{{1, 25, 25}}));

  // A cache newer than the video is read as it stands.
  std::ofstream(xml) << "<PROPERTIES MOTION=\"99\"/><PROPERTIES MOTION=\"99\"/><PROPERTIES MOTION=\"0\"/>";
  fs::last_write_time(xml, fs::last_write_time(video) + std::chrono::seconds(10));
  CShotChangeList cached;
  ASSERT_EQ(DetectShotChangesTarnel(25, video, cached, reporter), 0);
  EXPECT_EQ(cached.GetItems(), (std::vector<ShotChangeItem>{{1, 0, 1}}));
  // One older than the video is made again.
  fs::last_write_time(xml, fs::last_write_time(video) - std::chrono::seconds(10));
  CShotChangeList rebuilt;
  ASSERT_EQ(DetectShotChangesTarnel(25, video, rebuilt, reporter), 0);
  EXPECT_EQ(rebuilt.GetItems(), (std::vector<ShotChangeItem>{{1, 25, 25}}));

  EXPECT_EQ(DetectShotChangesTarnel(25, (dir / "missing.mov"), list, reporter), -2);
}

// A document of two captions in the first seconds.
CQuilloDoc TwoEarlyCaptions() {
  CQuilloDoc doc;
  EXPECT_EQ(capdata::Import(doc, 65,
                            "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello world\r\n\r\n"
                            "2\r\n00:00:03,000 --> 00:00:04,500\r\nSecond caption\r\n\r\n"),
            0);
  return doc;
}

std::string AllText(const CQuilloDoc& doc) {
  std::string all;
  for (const auto& [text, start] : capdata::TextRows(doc)) all += text + "|";
  return all;
}

TEST(MediaWorkflows, Export119OfMpeg2ImportsBackAndOfH264IsRefused) {
  CScratchDir dir;
  const std::string m2v = (dir / "in.mov"), h264 = (dir / "in.h264");
  // MPEG-2 pictures with uncompressed sound: an OP1a file of several tracks.
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=6:size=720x480:rate=30000/1001 -f lavfi -i sine=d=6:sample_rate=48000 "
                                "-c:v mpeg2video -pix_fmt yuv422p -b:v 6M -c:a pcm_s16le '" + m2v + "'"));
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=6:size=320x240:rate=30000/1001 -c:v libx264 '" + h264 + "'"));
  const CQuilloDoc doc = TwoEarlyCaptions();
  {
    std::string mxf, message;
    ASSERT_EQ(mediatest::ExportMedia(doc, 119, m2v, mxf, &message), 0) << message;
    ASSERT_GT(mxf.size(), 1000u);
    const std::string path = (dir / "out.mxf");
    std::ofstream(path, std::ios::binary) << mxf;
    EXPECT_NE(ShellOutput("ffprobe -v error -show_entries format=format_name -of csv=p=0 '" + path + "'").find("mxf"),
              std::string::npos);
    // The MXF import, and the extraction from the file's 436M packets, give the captions back.
    for (int id : {72, 85}) {
      CQuilloDoc got;
      ASSERT_EQ(mediatest::ImportMedia(got, id, path), 0);
      EXPECT_EQ(AllText(got), AllText(doc)) << id;
    }
  }
  std::string out;
  EXPECT_EQ(mediatest::ExportMedia(doc, 119, h264, out), 9913);
  EXPECT_TRUE(out.empty());
}

// The boxes of a QuickTime file, walked from the top: each box's type, offset and size.
struct MovBox {
  std::string type;
  size_t at = 0, size = 0;
};
uint32_t Be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}
std::vector<MovBox> Children(const std::string& s, size_t from, size_t to) {
  std::vector<MovBox> out;
  while (from + 8 <= to) {
    const size_t size = Be32(s, from);
    if (size < 8 || from + size > to) break;
    out.push_back({s.substr(from + 4, 4), from, size});
    from += size;
  }
  return out;
}
const MovBox* Find(const std::vector<MovBox>& boxes, const char* type) {
  for (const MovBox& b : boxes)
    if (b.type == type) return &b;
  return nullptr;
}

TEST(MediaWorkflows, Export120AddsAC708TrackOfOneCdpAFrame) {
  CScratchDir dir;
  const std::string mov = (dir / "in.mov");
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc=d=6:size=160x120:rate=30000/1001 -f lavfi -i sine=d=6 "
                                "-c:v mpeg4 -c:a aac '" + mov + "'"));
  const CQuilloDoc doc = TwoEarlyCaptions();
  std::string out, message;
  ASSERT_EQ(mediatest::ExportMedia(doc, 120, mov, out, &message), 0) << message;
  const std::string path = (dir / "out.mov");
  std::ofstream(path, std::ios::binary) << out;

  // The walker: the track whose sample description is 'c708', its sample table.
  const std::vector<MovBox> top = Children(out, 0, out.size());
  const MovBox* moov = Find(top, "moov");
  ASSERT_NE(moov, nullptr);
  std::string cdpsKwv;
  size_t nSamples = 0;
  for (const MovBox& trak : Children(out, moov->at + 8, moov->at + moov->size)) {
    if (trak.type != "trak") continue;
    const MovBox* mdia = Find(Children(out, trak.at + 8, trak.at + trak.size), "mdia");
    ASSERT_NE(mdia, nullptr);
    const MovBox* minf = Find(Children(out, mdia->at + 8, mdia->at + mdia->size), "minf");
    ASSERT_NE(minf, nullptr);
    const MovBox* stbl = Find(Children(out, minf->at + 8, minf->at + minf->size), "stbl");
    ASSERT_NE(stbl, nullptr);
    const std::vector<MovBox> table = Children(out, stbl->at + 8, stbl->at + stbl->size);
    const MovBox* stsd = Find(table, "stsd");
    if (!stsd || out.compare(stsd->at + 20, 4, "c708") != 0) continue;
    const MovBox* stsz = Find(table, "stsz");
    const MovBox* stco = Find(table, "stco");
    ASSERT_TRUE(stsz && stco);
    nSamples = Be32(out, stsz->at + 16);
    size_t offset = Be32(out, stco->at + 16);
    CByteSink sink;
    CKwvFile kwv;
    kwv.BeginOutput(sink, 1, 0);
    for (size_t i = 0; i < nSamples; ++i) {
      const size_t size = Be32(out, stsz->at + 20 + 4 * i);
      ASSERT_LE(offset + size, out.size());
      ASSERT_EQ(Be32(out, offset), size);
      ASSERT_EQ(out.substr(offset + 4, 4), "ccdp");
      CCdp cdp;
      ASSERT_TRUE(cdp.SetBytes(reinterpret_cast<const uint8_t*>(out.data() + offset + 8), size - 8));
      ASSERT_EQ(cdp.Parse(), kCdpOk) << i;
      cdp.m_strTimecode = CKwvFile::VideoFrameText(static_cast<int64_t>(i), 1);
      kwv.WriteCdpLine(cdp);
      offset += size;
    }
    kwv.EndOutput();
    cdpsKwv = sink.Bytes();
  }
  const std::string frames = ShellOutput("ffprobe -v error -select_streams v -count_packets -show_entries "
                                              "stream=nb_read_packets -of csv=p=0 '" + mov + "'");
  EXPECT_EQ(nSamples, static_cast<size_t>(std::stoul(frames)));
  // The packets decode to the captions, each within a frame of its time.
  CQuilloDoc got;
  ASSERT_EQ(capdata::Import(got, 69, cdpsKwv), 0);
  EXPECT_EQ(AllText(got), AllText(doc));
  const auto want = capdata::TextRows(doc), have = capdata::TextRows(got);
  ASSERT_EQ(have.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const int d = CTimecode(have[i].second, 1).GetFrames() - CTimecode(want[i].second, 1).GetFrames();
    EXPECT_LE(std::abs(d), 1) << have[i].second << " " << want[i].second;
  }
  // The other tracks' packets as they were.
  const std::string hashes =
      "ffprobe -v error -show_data_hash MD5 -show_entries packet=stream_index,pts,duration,flags,data_hash -select_streams ";
  for (const char* s : {"v", "a"})
    EXPECT_EQ(ShellOutput(hashes + s + " '" + path + "'"), ShellOutput(hashes + s + " '" + mov + "'")) << s;
}

// 85 reads the 'c708' track 120 writes as it reads a 'c608' one: every caption back on its frame, on H.264 with
// B-frames; GStreamer's caption converter reads the same track.
TEST(MediaWorkflows, C708TrackOf120ImportsBackThrough85) {
  CScratchDir dir;
  const std::string mov = (dir / "in.mov"), path = (dir / "out.mov");
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i sine -t 6 "
                                "-c:v libx264 -c:a aac '" + mov + "'"));
  const CQuilloDoc doc = TwoEarlyCaptions();
  std::string out, message;
  ASSERT_EQ(mediatest::ExportMedia(doc, 120, mov, out, &message), 0) << message;
  std::ofstream(path, std::ios::binary) << out;
  CQuilloDoc back;
  ASSERT_EQ(mediatest::ImportMedia(back, 85, path), 0);
  EXPECT_EQ(AllText(back), AllText(doc));
  const auto want = capdata::TextRows(doc), have = capdata::TextRows(back);
  ASSERT_EQ(have.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const int d = CTimecode(have[i].second, 1).GetFrames() - CTimecode(want[i].second, 1).GetFrames();
    EXPECT_LE(std::abs(d), 1) << have[i].second << " " << want[i].second;
  }
  // GStreamer's demultiplexer and caption converter take the track whole: one 608 buffer a picture.
  if (std::system("gst-inspect-1.0 ccconverter >/dev/null 2>&1") == 0) {
    const std::string buffers = ShellOutput("timeout 60 gst-launch-1.0 -v filesrc location='" + path +
                                            "' ! qtdemux name=d d.subtitle_0 ! queue ! ccconverter ! "
                                            "'closedcaption/x-cea-608,format=raw' ! fakesink silent=false 2>&1 | "
                                            "grep -c chain");
    const std::string frames = ShellOutput("ffprobe -v error -select_streams v -count_packets -show_entries "
                                           "stream=nb_read_packets -of csv=p=0 '" + path + "'");
    EXPECT_EQ(std::atoi(buffers.c_str()), std::atoi(frames.c_str())) << buffers;
  }
}

// A movie the embedding and burn-in exports cannot open is named with what is wrong with it: no 'moov' atom
// in a file cut short, or no movie at all; no output is written and the old one stays.
TEST(MediaWorkflows, UnreadableMoviesAreNamedWithTheirReason) {
  CScratchDir dir;
  fs::create_directories(dir / "cfg");
  const std::string mov = (dir / "whole.mov"), cut = (dir / "cut.mov"), text = (dir / "text.mov");
  ASSERT_TRUE(mediatest::Ffmpeg("-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i sine -t 4 "
                                "-c:v libx264 -c:a aac -timecode '01:00:00;00' '" + mov + "'"));
  const std::string whole = ReadWholeFile(mov);
  ASSERT_NE(whole.find("moov"), std::string::npos);
  std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.find("moov") - 4 - 1000);
  std::ofstream(text, std::ios::binary) << std::string(4000, 'x');
  const std::string srt = (dir / "doc.srt");
  std::ofstream(srt, std::ios::binary) << "1\r\n00:00:01,000 --> 00:00:02,000\r\nHELLO\r\n\r\n";
  struct Case {
    std::string input;
    const char* why;
  };
  const Case inputs[] = {{cut, "has no 'moov' atom"}, {text, "not a movie file that can be read"}};
  const std::string probe = std::string(QUILLO_BINARY_DIR) + "/quillo-probe";
  for (const Case& c : inputs) {
    // The embeddings in batch, the burn-ins (no batch type) through the probe's conversion.
    for (int type : {86, 120, 39, 103, 108, 121}) {
      SCOPED_TRACE(c.input + " into " + std::to_string(type));
      const std::string out = (dir / "out.mov");
      std::ofstream(out, std::ios::binary) << "old output";
      QuilloRun run;
      if (type == 86 || type == 120) {
        run = RunQuillo({"-ImportType=65", "-ImportFile=" + srt, "-ExportType=" + std::to_string(type),
                         "-ExportInFile=" + c.input, "-ExportOutFile=" + out},
                        dir / "cfg", {});
      } else {
        const std::string err = (dir / "probe.err");
        run.nExitCode = std::system(("'" + probe + "' convert 65 '" + srt + "' " + std::to_string(type) + " '" + out +
                                     "' ExportInputFile='" + c.input + "' 2>'" + err + "' >/dev/null").c_str());
        run.strErrors = ReadWholeFile(err);
      }
      EXPECT_NE(run.nExitCode, 0);
      EXPECT_NE(run.strErrors.find(c.input), std::string::npos) << run.strErrors;
      EXPECT_NE(run.strErrors.find(c.why), std::string::npos) << run.strErrors;
      if (c.input == cut) {
        EXPECT_NE(run.strErrors.find("cut short"), std::string::npos) << run.strErrors;
      }
      EXPECT_EQ(run.strErrors.find("nknown error"), std::string::npos) << run.strErrors;
      EXPECT_EQ(ReadWholeFile(out), "old output");
    }
  }
}

TEST(MediaWorkflows, CaptionTrackNeedsAMovieBoxAfterTheMediaData) {
  CScratchDir dir;
  const std::string out = (dir / "out.mov");
  MovCaptionSamples samples;
  samples.cdps.assign(3, std::string("\x96\x69", 2));
  const struct {
    std::string bytes;
    int result;
  } cases[] = {
      {std::string("\0\0\0\x10mdat12345678", 16), kMovCaptionLayout},                        // no movie box
      {std::string("\0\0\0\x08moov\0\0\0\x08mdat", 16), kMovCaptionLayout},               // movie box first
      {std::string("\0\0\0\x08mdat\0\0\0\x40moov", 16), kMovCaptionLayout},               // past the end
      {std::string("\0\0\0\x08mdat\0\0\0\x10moov\0\0\0\x08free", 24), kMovCaptionLayout},  // no header
  };
  for (const auto& c : cases) {
    const std::string in = (dir / "in.mov");
    std::ofstream(in, std::ios::binary) << c.bytes;
    EXPECT_EQ(AddC708Track(in, out, samples), c.result);
    EXPECT_FALSE(fs::exists(out));
  }
  EXPECT_EQ(AddC708Track((dir / "missing.mov"), out, samples), kMovCaptionOpen);
}

}  // namespace
