// Export 72: a captioned copy of FFmpeg OP1a files, read back by FFmpeg, MediaInfo, GStreamer and the import,
// with every position the new file states about itself checked by a walker of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <map>
#include <set>

#include "media/mxf/CMxfFile.h"
#include "media/mxf/MxfExport.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "media/CMediaCaptionLayer.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"
#include "tests/app/BatchTestUtil.h"
#include "tests/media/mxf/MxfTestUtil.h"

using namespace mxftest;
namespace fs = std::filesystem;

namespace {

// Package identifiers that count up from zero, the same on every run.
std::function<void(uint8_t*)> CountingUids() {
  return [next = uint8_t(0)](uint8_t* out) mutable {
    for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(next + i);
    ++next;
  };
}

std::string Capture(const std::string& cmd, int* pStatus = nullptr) {
  std::string out;
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  if (pStatus) *pStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

uint64_t BeAt(const std::string& s, size_t at, int n) {
  return ReadBigEndian(reinterpret_cast<const uint8_t*>(s.data()) + at, n);
}

struct Klv_ {
  size_t pos, value, length;
  std::string key;
  size_t End() const { return value + length; }
};

std::vector<Klv_> Walk(const std::string& f) {
  std::vector<Klv_> out;
  size_t at = 0;
  while (at + 17 <= f.size()) {
    Klv_ k{at, 0, 0, f.substr(at, 16)};
    const uint8_t b = static_cast<uint8_t>(f[at + 16]);
    const int n = b & 0x80 ? b & 0x7F : 0;
    k.length = n ? BeAt(f, at + 17, n) : b;
    k.value = at + 17 + n;
    if (k.End() > f.size()) break;
    out.push_back(k);
    at = k.End();
  }
  return out;
}

bool KeyIs(const std::string& key, const uint8_t* ul) { return UlEqual(reinterpret_cast<const uint8_t*>(key.data()), ul); }
const uint8_t* U(const std::string& key) { return reinterpret_cast<const uint8_t*>(key.data()); }
bool IsPartitionKey(const std::string& key) {
  return IsPartitionPackKey(U(key), 2) || IsPartitionPackKey(U(key), 3) || IsPartitionPackKey(U(key), 4);
}
bool IsEssenceKey(const std::string& key) {
  return EssenceItemType(U(key)) != 0 || (key[4] == 2 && (key[5] == 0x43 || (key[5] == 0x05 && key[12] == 0x04)));
}
bool IsFillKey(const std::string& key) { return KeyIs(key, MxfKeys::kFillV1) || KeyIs(key, MxfKeys::kFillV2); }

// The self-description of a file against its measured layout; failures go to gtest.
void CheckSelfDescription(const std::string& f, const std::string& name) {
  const std::vector<Klv_> klvs = Walk(f);
  ASSERT_FALSE(klvs.empty());
  ASSERT_EQ(klvs.back().End(), f.size()) << name;
  std::vector<size_t> parts;
  std::map<size_t, uint64_t> essenceBefore;  // partition -> essence stream bytes before it
  std::vector<size_t> streamStarts;         // file position of each essence stream byte run start
  uint64_t essence = 0;
  std::map<uint64_t, size_t> streamToFile;   // stream offset of each essence KLV -> file position
  std::set<std::string> uids;
  std::vector<std::string> refs;
  for (size_t i = 0; i < klvs.size(); ++i) {
    const Klv_& k = klvs[i];
    if (IsPartitionKey(k.key)) {
      parts.push_back(i);
      essenceBefore[i] = essence;
    }
    const bool bInEssence = IsEssenceKey(k.key) ||
                            (IsFillKey(k.key) && i > 0 && IsEssenceKey(klvs[i - 1].key));
    if (IsEssenceKey(k.key)) streamToFile[essence] = k.pos;
    if (bInEssence) essence += k.End() - k.pos;
    if (k.key[4] == 2 && k.key[5] == 0x53 && k.key[13] == 1) {
      ForEachLocalItem(reinterpret_cast<const uint8_t*>(f.data()) + k.value, k.length,
                       [&](uint16_t tag, const uint8_t* p, size_t n) {
                         const std::string v(reinterpret_cast<const char*>(p), n);
                         if (tag == 0x3C0A) uids.insert(v);
                         if ((tag == 0x4403 || tag == 0x1001 || tag == 0x3F01) && n >= 8)
                           for (size_t e = 8; e + 16 <= n; e += 16) refs.push_back(v.substr(e, 16));
                         if (tag == 0x4803 && n == 16) refs.push_back(v);
                       });
    }
  }
  for (const std::string& r : refs) EXPECT_TRUE(uids.count(r)) << name << ": a reference that names no set";
  // The Preface lists the header partition's essence containers, in its order.
  for (const Klv_& k : klvs) {
    if (!KeyIs(k.key, MxfKeys::kPreface)) continue;
    std::string labels;
    ForEachLocalItem(reinterpret_cast<const uint8_t*>(f.data()) + k.value, k.length,
                     [&](uint16_t tag, const uint8_t* p, size_t n) {
                       if (tag == 0x3B0A && n >= 8) labels.assign(reinterpret_cast<const char*>(p) + 8, n - 8);
                     });
    const Klv_& header = klvs.front();
    EXPECT_EQ(labels, f.substr(header.value + 88, header.length - 88)) << name << " Preface labels";
    break;
  }
  ASSERT_GE(parts.size(), 2u) << name;
  const size_t footer = klvs[parts.back()].pos;
  for (size_t n = 0; n < parts.size(); ++n) {
    const Klv_& p = klvs[parts[n]];
    const size_t v = p.value;
    EXPECT_EQ(BeAt(f, v + 8, 8), p.pos) << name << " ThisPartition";
    EXPECT_EQ(BeAt(f, v + 16, 8), n ? klvs[parts[n - 1]].pos : 0) << name << " PreviousPartition";
    EXPECT_EQ(BeAt(f, v + 24, 8), footer) << name << " FooterPartition";
    const uint64_t labels = BeAt(f, v + 80, 4);
    EXPECT_EQ(p.length, 88 + 16 * labels) << name;
    bool b436 = false;
    for (uint64_t l = 0; l < labels; ++l)
      b436 |= UlEqual(reinterpret_cast<const uint8_t*>(f.data()) + v + 88 + 16 * l, MxfKeys::kLabel436m);
    EXPECT_TRUE(b436) << name;
    // Header metadata and index bytes of this partition, measured.
    const size_t end = n + 1 < parts.size() ? parts[n + 1] : klvs.size();
    uint64_t headerBytes = 0, indexBytes = 0;
    for (size_t i = parts[n] + 1; i < end; ++i) {
      const Klv_& k = klvs[i];
      if (KeyIs(k.key, MxfKeys::kPrimerPack)) {
        size_t j = i + 1;
        while (j < end && ((klvs[j].key[5] == 0x53 && klvs[j].key[13] == 1) || IsFillKey(klvs[j].key))) ++j;
        headerBytes = (j < klvs.size() ? klvs[j].pos : f.size()) - k.pos;
      }
      if (KeyIs(k.key, MxfKeys::kIndexTableSegment)) {
        indexBytes += k.End() - k.pos;
        // with the fill that follows it (as FFmpeg counts)
        for (size_t j = i + 1; j < end && IsFillKey(klvs[j].key); ++j) indexBytes += klvs[j].End() - klvs[j].pos;
      }
    }
    EXPECT_EQ(BeAt(f, v + 32, 8), headerBytes) << name << " HeaderByteCount of partition " << n;
    EXPECT_EQ(BeAt(f, v + 40, 8), indexBytes) << name << " IndexByteCount of partition " << n;
    if (BeAt(f, v + 60, 4) != 0) {
      EXPECT_EQ(BeAt(f, v + 52, 8), essenceBefore[parts[n]]) << name << " BodyOffset";
    }
  }
  // The RIP names every partition.
  const Klv_& rip = klvs.back();
  ASSERT_TRUE(KeyIs(rip.key, MxfKeys::kRandomIndexPack)) << name;
  ASSERT_EQ(rip.length, parts.size() * 12 + 4) << name;
  for (size_t n = 0; n < parts.size(); ++n) EXPECT_EQ(BeAt(f, rip.value + 12 * n + 4, 8), klvs[parts[n]].pos) << name;
  EXPECT_EQ(BeAt(f, rip.End() - 4, 4), rip.End() - rip.pos) << name;
  // Every index entry's StreamOffset lands on the first element of a content package.
  size_t entries = 0;
  for (const Klv_& k : klvs) {
    if (!KeyIs(k.key, MxfKeys::kIndexTableSegment)) continue;
    ForEachLocalItem(reinterpret_cast<const uint8_t*>(f.data()) + k.value, k.length,
                     [&](uint16_t tag, const uint8_t* p, size_t n) {
                       if (tag == 0x3F05 && n == 4 && ReadBigEndian(p, 4) != 0) {
                         // A constant-size index: every edit unit's start, EditUnitByteCount apart.
                         const uint64_t eubc = ReadBigEndian(p, 4);
                         for (uint64_t so = 0; so < essence; so += eubc, ++entries) {
                           ASSERT_TRUE(streamToFile.count(so)) << name << " edit unit at " << so;
                           const std::string key = f.substr(streamToFile[so], 16);
                           EXPECT_TRUE(EssenceItemType(U(key)) == 0x15 || key[5] == 0x05) << name << " at " << so;
                         }
                       }
                       if (tag != 0x3F0A) return;
                       const uint64_t count = ReadBigEndian(p, 4), size = ReadBigEndian(p + 4, 4);
                       for (uint64_t e = 0; e < count && 8 + (e + 1) * size <= n; ++e) {
                         const uint64_t so = ReadBigEndian(p + 8 + e * size + 3, 8);
                         ASSERT_TRUE(streamToFile.count(so)) << name << " entry " << e;
                         const std::string key = f.substr(streamToFile[so], 16);
                         EXPECT_TRUE(EssenceItemType(U(key)) == 0x15 || key[5] == 0x05) << name << " entry " << e;
                         ++entries;
                       }
                     });
  }
  EXPECT_GT(entries, 0u) << name;
}

struct Fixture {
  const char* name;
  const char* video;
  const char* timecode;
  const char* standard;
  const char* audio;
};
const Fixture kFixtures[] = {
    {"pal", "testsrc=d=8:size=720x576:rate=25", "00:00:00:00", "bt601", "pcm_s16le"},
    {"ntsc", "testsrc=d=8:size=720x480:rate=30000/1001", "00:00:00;00", "bt601", "pcm_s24le"},
    {"720p", "testsrc=d=8:size=1280x720:rate=60000/1001", "00:00:00;00", "smpte296m", "pcm_s16le"},
};

std::string FrameHashes(const std::string& path) {
  return Capture("ffmpeg -v error -i '" + path + "' -map 0:v -map 0:a -c copy -f framemd5 - | grep -v '^#'");
}

// The start (seconds) of the SubRip cue whose text holds `words`, -1 when there is none.
double CueStart(const std::string& srt, const std::string& words) {
  const size_t at = srt.find(words);
  if (at == std::string::npos) return -1;
  const size_t arrow = srt.rfind(" --> ", at);
  if (arrow == std::string::npos || arrow < 12) return -1;
  const std::string t = srt.substr(arrow - 12, 12);  // hh:mm:ss,mmm
  return std::stoi(t.substr(0, 2)) * 3600.0 + std::stoi(t.substr(3, 2)) * 60.0 + std::stoi(t.substr(6, 2)) +
         std::stoi(t.substr(9, 3)) / 1000.0;
}

}  // namespace

// A captioned copy as the outside readers take it: FFmpeg's MXF caption extraction finds sample.scc's first
// caption, MediaInfo names the EIA-608 track, GStreamer's MXF demuxer reads to the end, and the file's own
// statements hold against its layout. Gives FFmpeg's SubRip of the captions.
std::string ExpectOutsideToolsReadTheCaptions(const std::string& out, const std::string& srt, const char* pszName) {
  EXPECT_TRUE(ShellSucceeds("ffmpeg -v error -y -eia608_extract 1 -i '" + out + "' -map 0:s '" + srt + "'"));
  const std::string captions = ReadWholeFile(srt);
  EXPECT_NE(captions.find("Pop-on captions come first,"), std::string::npos) << captions;
  if (ShellSucceeds("command -v mediainfo")) {
    EXPECT_NE(Capture("mediainfo '" + out + "'").find("EIA-608"), std::string::npos);
  }
  if (ShellSucceeds("command -v gst-launch-1.0")) {
    int status = -1;
    const std::string gst = Capture("timeout 60 gst-launch-1.0 filesrc location='" + out +
                                        "' ! mxfdemux name=d d. ! queue ! fakesink d. ! queue ! fakesink",
                                    &status);
    EXPECT_EQ(status, 0) << gst;
    EXPECT_NE(gst.find("Got EOS"), std::string::npos) << gst;
  }
  CheckSelfDescription(ReadWholeFile(out), pszName);
  return captions;
}

TEST(MxfExport, CaptionedCopiesReadBackEverywhere) {
  CScratchDir dir;
  fs::create_directories(dir.Path() / "cfg");
  const std::string scc = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  for (const Fixture& fx : kFixtures) {
    SCOPED_TRACE(fx.name);
    const std::string src = dir / (std::string(fx.name) + ".mxf"), out = dir / (std::string(fx.name) + "-cc.mxf");
    ASSERT_TRUE(MakeMxfSource(src, {.seconds = 8,
                                    .pattern = fx.video,
                                    .video = "-c:v mpeg2video -pix_fmt yuv422p -b:v 6M",
                                    .audio = fx.audio,
                                    .timecode = fx.timecode,
                                    .standard = fx.standard}));
    const QuilloRun run = RunQuillo({"-ImportType=04", "-ImportFile=" + scc, "-ExportType=72", "-ExportInFile=" + src,
                                     "-ExportOutFile=" + out},
                                    dir / "cfg", {});
    ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
    // FFmpeg: silent, one 436M data packet a frame, the same video and audio packets, the captions back.
    EXPECT_EQ(Capture("ffprobe -v error '" + out + "'"), "");
    const std::string streams = Capture("ffprobe -v error -show_streams '" + out + "'");
    EXPECT_NE(streams.find("TAG:data_type=vbi_vanc_smpte_436M"), std::string::npos);
    const std::string counts =
        Capture("ffprobe -v error -count_packets -show_entries stream=codec_type,nb_read_packets -of csv=p=0 '" + out + "'");
    std::istringstream lines(counts);
    std::map<std::string, std::string> perType;
    std::string line;
    while (std::getline(lines, line)) {
      const size_t comma = line.find(',');
      if (comma == std::string::npos) continue;
      std::string n = line.substr(comma + 1);
      n = n.substr(0, n.find(','));
      perType[line.substr(0, comma)] = n;
    }
    EXPECT_EQ(perType["data"], perType["video"]) << counts;
    EXPECT_EQ(FrameHashes(out), FrameHashes(src));
    ExpectOutsideToolsReadTheCaptions(out, dir / (std::string(fx.name) + ".srt"), fx.name);
    // The import reads the document's captions back on their frames.
    const std::string back = dir / (std::string(fx.name) + "-back.srt"), direct = dir / "direct.srt";
    ASSERT_EQ(RunQuillo({"-ImportType=72", "-ImportFile=" + out, "-ExportType=65", "-ExportOutFile=" + back},
                        dir / "cfg", {}).nExitCode, 0);
    const std::string text = ReadWholeFile(back);
    EXPECT_NE(text.find("Quillora sample captions"), std::string::npos) << text;
    EXPECT_NE(text.find("Pop-on captions come first,"), std::string::npos) << text;
    if (std::string(fx.name) == "ntsc") {  // the SCC's own times: the first caption as a direct conversion has it
      EXPECT_NE(text.find("00:00:02,135 --> "), std::string::npos) << text;
    }
  }
}

// A video-only source (one essence container, the picture's descriptor named by the file package) gets the
// multiple descriptor and the data track a source with sound has: FFmpeg, MediaInfo, GStreamer and the import
// read the captions on their frames, the pictures unchanged; 101 puts its teletext page into one too.
TEST(MxfExport, VideoOnlySourcesAreCaptioned) {
  CScratchDir dir;
  fs::create_directories(dir.Path() / "cfg");
  const std::string scc = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  struct Case {
    const char* name;
    const char* video;
    const char* timecode;
  };
  const Case cases[] = {{"ntsc", "testsrc=d=8:size=720x480:rate=30000/1001", "00:00:00;00"},
                        {"pal", "testsrc=d=8:size=720x576:rate=25", "00:00:00:00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = dir / (std::string(c.name) + ".mxf"), out = dir / (std::string(c.name) + "-cc.mxf");
    ASSERT_TRUE(ShellSucceeds(std::string("ffmpeg -v error -y -f lavfi -i ") + c.video +
                              " -c:v mpeg2video -pix_fmt yuv422p -b:v 6M -timecode '" + c.timecode + "' -f mxf '" +
                              src + "'"));
    QuilloRun run = RunQuillo({"-ImportType=04", "-ImportFile=" + scc, "-ExportType=72", "-ExportInFile=" + src,
                               "-ExportOutFile=" + out},
                              dir / "cfg", {});
    ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
    EXPECT_EQ(Capture("ffprobe -v error '" + out + "'"), "");
    EXPECT_NE(Capture("ffprobe -v error -show_streams '" + out + "'").find("TAG:data_type=vbi_vanc_smpte_436M"),
              std::string::npos);
    auto packets = [&](const char* stream) {
      return std::atoi(Capture(std::string("ffprobe -v error -count_packets -select_streams ") + stream +
                               " -show_entries stream=nb_read_packets -of csv=p=0 '" + out + "'")
                           .c_str());
    };
    EXPECT_GT(packets("v"), 0);
    EXPECT_EQ(packets("d"), packets("v"));
    EXPECT_EQ(Capture("ffmpeg -v error -i '" + out + "' -map 0:v -c copy -f framemd5 - | grep -v '^#'"),
              Capture("ffmpeg -v error -i '" + src + "' -map 0:v -c copy -f framemd5 - | grep -v '^#'"));
    const std::string captions = ExpectOutsideToolsReadTheCaptions(out, dir / (std::string(c.name) + ".srt"), c.name);
    const std::string back = dir / (std::string(c.name) + "-back.srt");
    ASSERT_EQ(RunQuillo({"-ImportType=72", "-ImportFile=" + out, "-ExportType=65", "-ExportOutFile=" + back},
                        dir / "cfg", {}).nExitCode, 0);
    const std::string text = ReadWholeFile(back);
    EXPECT_NE(text.find("Pop-on captions come first,"), std::string::npos) << text;
    if (std::string(c.name) == "ntsc") {  // the SCC's own times, as the copy with sound has them
      EXPECT_NE(text.find("00:00:02,135 --> "), std::string::npos) << text;
      EXPECT_NEAR(CueStart(captions, "Quillora sample captions"), CueStart(text, "Quillora sample captions"), 0.034)
          << captions << text;
    }
  }
  // Teletext into the PAL picture alone, imported back on its page.
  const std::string doc = dir / "tt.srt", tt = dir / "tt.mxf", ttBack = dir / "tt-back.srt";
  WriteWholeFile(doc, "1\r\n00:00:01,000 --> 00:00:03,000\r\nTELETEXT ONE\r\n\r\n");
  QuilloRun run = RunQuillo({"-ImportType=65", "-ImportFile=" + doc, "-ExportType=101", "-ExportInFile=" + (dir / "pal.mxf"),
                             "-ExportOutFile=" + tt},
                            dir / "cfg", {});
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  EXPECT_EQ(Capture("ffprobe -v error '" + tt + "'"), "");
  CheckSelfDescription(ReadWholeFile(tt), "teletext");
  run = RunQuillo({"-ImportType=72", "-ImportFile=" + tt, "-ImportService=50", "-ExportType=65", "-ExportOutFile=" + ttBack},
                  dir / "cfg", {});
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  EXPECT_NEAR(CueStart(ReadWholeFile(ttBack), "TELETEXT ONE"), 1.0, 0.04) << ReadWholeFile(ttBack);
}

// Every refusal of 72 and 101 says on standard error which file it could not caption and why; the old output
// stays as it was.
TEST(MxfExport, RefusesWhatItCannotCaption) {
  CScratchDir dir;
  fs::create_directories(dir.Path() / "cfg");
  const std::string scc = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  const std::string srtDoc = dir / "doc.srt";
  WriteWholeFile(srtDoc, "1\r\n00:00:00,200 --> 00:00:00,800\r\nTELETEXT\r\n\r\n");
  const std::string src = dir / "pal.mxf", out = dir / "out.mxf";
  // 10 s, so that sample.scc's captions start inside the movie and each case is refused for its file.
  ASSERT_TRUE(MakeMxfSource(src, {.seconds = 10}));
  const std::string whole = ReadWholeFile(src);
  const std::vector<Klv_> klvs = Walk(whole);
  const Klv_& pic = *std::find_if(klvs.begin(), klvs.end(), [](const Klv_& k) { return EssenceItemType(U(k.key)) == 0x15; });
  std::string badLength = whole;
  badLength[pic.pos + 16] = '\x88';
  const size_t footer = std::find_if(klvs.begin(), klvs.end(), [](const Klv_& k) {
                          return IsPartitionKey(k.key) && k.key[13] == 4;
                        })->pos;
  ASSERT_TRUE(ShellSucceeds("ffmpeg -v error -y -f lavfi -i testsrc=d=10:size=720x576:rate=25 -c:v libx264 -f mp4 '" +
                            (dir / "movie.mp4") + "'"));
  struct Case {
    const char* name;
    std::string bytes;  // empty: the file is missing
    int nExit;
    const char* why;
  };
  const Case cases[] = {
      {"text.mxf", std::string(5000, 'x'), 204, "not an MXF file"},
      {"movie.mxf", ReadWholeFile(dir / "movie.mp4"), 204, "not an MXF file"},
      {"empty.mxf", std::string(), 204, "shorter than one KLV key"},
      {"cut.mxf", whole.substr(0, whole.size() / 2), 204, "cut short"},
      {"nofooter.mxf", whole.substr(0, footer), 204, "no footer partition"},
      {"damaged.mxf", badLength, 204, "damaged"},
      {"missing.mxf", std::string(), 203, "No such file"},
  };
  for (const Case& c : cases) {
    const std::string in = dir / c.name;
    if (std::string(c.name) != "missing.mxf") WriteWholeFile(in, c.bytes);
    for (int type : {72, 101}) {
      SCOPED_TRACE(std::string(c.name) + " into " + std::to_string(type));
      WriteWholeFile(out, "old output");
      const QuilloRun run = RunQuillo({"-ImportType=" + std::string(type == 72 ? "04" : "65"),
                                       "-ImportFile=" + (type == 72 ? scc : srtDoc), "-ExportType=" + std::to_string(type),
                                       "-ExportInFile=" + in, "-ExportOutFile=" + out},
                                      dir / "cfg", {});
      EXPECT_EQ(run.nExitCode, c.nExit) << run.strErrors;
      EXPECT_NE(run.strErrors.find("Error exporting MXF file."), std::string::npos) << run.strErrors;
      EXPECT_NE(run.strErrors.find(in), std::string::npos) << run.strErrors;
      EXPECT_NE(run.strErrors.find(c.why), std::string::npos) << run.strErrors;
      EXPECT_EQ(ReadWholeFile(out), "old output");
    }
  }
  // Another movie under an MXF name is named for what it is, also when none of the captions falls inside it.
  const std::string lateDoc = dir / "late.srt", named = dir / "movie.mxf";
  WriteWholeFile(lateDoc, "1\r\n00:00:30,000 --> 00:00:31,000\r\nLATE\r\n\r\n");
  WriteWholeFile(out, "old output");
  const QuilloRun late = RunQuillo({"-ImportType=65", "-ImportFile=" + lateDoc, "-ExportType=72",
                                    "-ExportInFile=" + named, "-ExportOutFile=" + out},
                                   dir / "cfg", {});
  EXPECT_EQ(late.nExitCode, 204) << late.strErrors;
  EXPECT_NE(late.strErrors.find("not an MXF file"), std::string::npos) << late.strErrors;
  EXPECT_EQ(late.strErrors.find("None of the captions"), std::string::npos) << late.strErrors;
  EXPECT_EQ(ReadWholeFile(out), "old output");
}

TEST(MxfExport, CutAndDamagedSourcesGiveNoOutput) {
  CScratchDir dir;
  const std::string src = dir / "pal.mxf";
  ASSERT_TRUE(MakeMxfSource(src, {.seconds = 1}));
  const std::string whole = ReadWholeFile(src);
  MxfExportRequest req;
  req.strSource = src;
  req.newUid = CountingUids();
  CSilentReporter reporter;
  {
    CMxfMemoryInput in(whole);
    std::string out;
    ASSERT_EQ(ExportMxfCaptions(in, req, out, reporter), 0);
    CheckSelfDescription(out, "whole");
  }
  // Cut inside every partition (and just before each one): never a file, never a crash.
  const std::vector<Klv_> klvs = Walk(whole);
  std::vector<size_t> cuts;
  for (const Klv_& k : klvs)
    if (IsPartitionKey(k.key)) {
      cuts.push_back(k.pos);
      cuts.push_back(k.pos + 10);
      cuts.push_back(k.pos + 200);
    }
  cuts.push_back(whole.size() - 30);
  for (size_t cut : cuts) {
    if (cut >= whole.size()) continue;
    CMxfMemoryInput in(whole.data(), cut);
    std::string out;
    EXPECT_EQ(ExportMxfCaptions(in, req, out, reporter), kMxfExportUnsupported) << cut;
  }
  // A length past the file in the middle.
  std::string bad = whole;
  const Klv_& pic = *std::find_if(klvs.begin(), klvs.end(), [](const Klv_& k) { return EssenceItemType(U(k.key)) == 0x15; });
  bad[pic.pos + 16] = '\x88';
  CMxfMemoryInput in(bad);
  std::string out;
  EXPECT_EQ(ExportMxfCaptions(in, req, out, reporter), kMxfExportUnsupported);
}

// A source that carries 436M data already (a captioned copy of our own, a GStreamer file): its elements are
// replaced frame by frame, no track, descriptor or label is added.
// The copy written to its file as it goes equals the copy made in memory, on a source of several buffers'
// length, so the partition packs set at the end land in bytes already written out.
TEST(MxfExport, CopyStreamedToAFileEqualsTheCopyInMemory) {
  CScratchDir dir;
  const std::string src = dir / "big.mxf";
  ASSERT_TRUE(MakeMxfSource(src, {.seconds = 3,
                                  .video = "-c:v mpeg2video -b:v 25M -minrate 25M -maxrate 25M -bufsize 9M "
                                           "-pix_fmt yuv422p"}));
  const std::string whole = ReadWholeFile(src);
  ASSERT_GT(whole.size(), size_t(5) << 20);
  MxfExportRequest req;
  req.strSource = src;
  req.newUid = CountingUids();
  CSilentReporter reporter;
  std::string inMemory;
  {
    CMxfMemoryInput in(whole);
    ASSERT_EQ(ExportMxfCaptions(in, req, inMemory, reporter), 0);
  }
  req.newUid = CountingUids();  // the same identifiers again
  const std::string streamed = dir / "streamed.mxf";
  {
    CMxfMemoryInput in(whole);
    ASSERT_EQ(ExportMxfCaptionsToFile(in, req, streamed, reporter), 0);
  }
  const std::string file = ReadWholeFile(streamed);
  ASSERT_EQ(file.size(), inMemory.size());
  EXPECT_TRUE(file == inMemory);
  CheckSelfDescription(file, "streamed");
  // A source it refuses leaves no file.
  const std::string junk = dir / "junk.mxf";
  {
    CMxfMemoryInput in(std::string(5000, 'x'));
    req.strSource = junk;
    EXPECT_NE(ExportMxfCaptionsToFile(in, req, dir / "refused.mxf", reporter), 0);
  }
  EXPECT_FALSE(fs::exists(std::string(dir / "refused.mxf")));
}

TEST(MxfExport, Replaces436mElementsAlreadyThere) {
  CScratchDir dir;
  fs::create_directories(dir.Path() / "cfg");
  const std::string scc = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  const std::string src = dir / "ntsc.mxf", once = dir / "once.mxf", twice = dir / "twice.mxf";
  ASSERT_TRUE(MakeMxfSource(src, {.seconds = 3, .size = "720x480", .rate = "30000/1001", .timecode = "00:00:00;00"}));
  std::vector<std::string> sources = {once};
  const fs::path corpus = fs::path(QUILLO_CORPUS_DIR) / "caption-inspector" / "BigBuckBunny_256x144-24fps.ts";
  const std::string gst = dir / "gst.mxf";
  if (fs::exists(corpus) && ShellSucceeds("command -v gst-launch-1.0") &&
      ShellSucceeds("ffmpeg -v error -y -i '" + corpus.string() + "' -t 4 -an -c:v mpeg2video -bf 0 -a53cc 1 '" +
               (dir / "v.m2v") + "'") &&
      GstLaunchSucceeds("-q filesrc location='" + (dir / "v.m2v") +
               "' ! mpegvideoparse ! ccextractor name=e e.src ! queue ! mxfmux name=m ! filesink location='" + gst +
               "' e.caption ! ccconverter ! 'closedcaption/x-cea-708,format=cdp,framerate=24000/1001' ! queue ! m."))
    sources.push_back(gst);
  auto exportTo = [&](const std::string& in, const std::string& out) {
    return RunQuillo({"-ImportType=04", "-ImportFile=" + scc, "-ExportType=72", "-ExportInFile=" + in,
                      "-ExportOutFile=" + out},
                     dir / "cfg", {});
  };
  ASSERT_EQ(exportTo(src, once).nExitCode, 0);
  for (const std::string& in : sources) {
    SCOPED_TRACE(in);
    const QuilloRun run = exportTo(in, twice);
    ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
    EXPECT_EQ(Capture("ffprobe -v error '" + twice + "'"), "");
    const std::string counts = Capture("ffprobe -v error -count_packets -show_entries stream=codec_type,nb_read_packets "
                                       "-of csv=p=0 '" + twice + "'");
    const std::string before = Capture("ffprobe -v error -count_packets -show_entries stream=codec_type,nb_read_packets "
                                       "-of csv=p=0 '" + in + "'");
    EXPECT_EQ(counts, before);  // the same streams, one data packet a frame as before
    auto count = [](const std::string& f, int cls) {
      int n = 0;
      for (const Klv_& k : Walk(f)) n += LocalSetClass(U(k.key)) == cls;
      return n;
    };
    const std::string a = ReadWholeFile(in), b = ReadWholeFile(twice);
    EXPECT_EQ(count(b, 0x3B), count(a, 0x3B));  // no new track
    EXPECT_EQ(count(b, 0x5C), count(a, 0x5C));
    const std::string srt = dir / "twice.srt";
    ASSERT_TRUE(ShellSucceeds("ffmpeg -v error -y -eia608_extract 1 -i '" + twice + "' -map 0:s '" + srt + "'"));
    EXPECT_NE(ReadWholeFile(srt).find("Quillora sample captions"), std::string::npos);
    if (in == once) CheckSelfDescription(b, "twice");
  }
}

// A document timed to the tape on a file that starts later: the captions inside the file keep their frames
// (FFmpeg's times from the file's start), the ones before its start or after its end are left out and counted
// on standard error, and the video and sound are copied unchanged.
TEST(MxfExport, CaptionsOutsideTheFileAreLeftOutAndCounted) {
  CScratchDir dir;
  fs::create_directories(dir.Path() / "cfg");
  const std::string src = dir / "late.mxf", out = dir / "late-cc.mxf", doc = dir / "tape.srt", srt = dir / "late.srt";
  ASSERT_TRUE(MakeMxfSource(src, {.seconds = 10,
                                  .size = "720x480",
                                  .rate = "30000/1001",
                                  .video = "-c:v mpeg2video -pix_fmt yuv422p -b:v 6M",
                                  .timecode = "01:00:05;00"}));
  WriteWholeFile(doc, "1\r\n01:00:02,000 --> 01:00:04,000\r\nBEFORE THE FILE\r\n\r\n"
                      "2\r\n01:00:06,000 --> 01:00:08,000\r\nFIRST INSIDE\r\n\r\n"
                      "3\r\n01:00:10,000 --> 01:00:12,000\r\nSECOND INSIDE\r\n\r\n"
                      "4\r\n01:00:20,000 --> 01:00:22,000\r\nAFTER THE FILE\r\n\r\n");
  const QuilloRun run = RunQuillo({"-ImportType=65", "-ImportFile=" + doc, "-ExportType=72", "-ExportInFile=" + src,
                                   "-ExportOutFile=" + out},
                                  dir / "cfg", {});
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  EXPECT_NE(run.strErrors.find("2 captions lie outside"), std::string::npos) << run.strErrors;
  EXPECT_EQ(Capture("ffprobe -v error '" + out + "'"), "");
  EXPECT_EQ(FrameHashes(out), FrameHashes(src));
  ASSERT_TRUE(ShellSucceeds("ffmpeg -v error -y -eia608_extract 1 -i '" + out + "' -map 0:s '" + srt + "'"));
  const std::string captions = ReadWholeFile(srt);
  const double frame = 1001.0 / 30000.0;
  // 01:00:06;00 and 01:00:10;00 are 30 and 150 frames after 01:00:05;00.
  EXPECT_NEAR(CueStart(captions, "FIRST INSIDE"), 30 * frame, frame) << captions;
  EXPECT_NEAR(CueStart(captions, "SECOND INSIDE"), 150 * frame, frame) << captions;
  EXPECT_EQ(captions.find("BEFORE"), std::string::npos) << captions;
  EXPECT_EQ(captions.find("AFTER"), std::string::npos) << captions;
}

// The lines of the packets in the first SMPTE 436M element of a file, as FFmpeg's MXF demuxer hands the
// element out (count, then per packet its line, wrapping, coding, sample count and padded array).
std::vector<int> FirstElementLines(const std::string& path) {
  const std::string v = Capture("ffmpeg -v error -i '" + path + "' -map 0:d -frames:d 1 -c copy -f data -");
  std::vector<int> lines;
  if (v.size() < 2) return lines;
  const size_t count = BeAt(v, 0, 2);
  size_t at = 2;
  for (size_t i = 0; i < count && at + 14 <= v.size(); ++i) {
    lines.push_back(static_cast<int>(BeAt(v, at, 2)));
    at += 14 + BeAt(v, at + 6, 4);
  }
  return lines;
}

// AFD: the dialog's answer (given to the probe's convert as the interactive route gives it) goes into every
// frame on the chosen line, in both fields of 1080i when asked; MediaInfo reads the code back, FFmpeg the
// captions and the unchanged video and sound. Preserving keeps the source's AFD; batch mode inserts none.
TEST(MxfExport, AfdFromTheDialogIntoEveryFrame) {
  CScratchDir dir;
  fs::create_directories(dir.Path() / "cfg");
  if (!ShellSucceeds("command -v mediainfo")) GTEST_SKIP() << "mediainfo not available";
  const std::string src = dir / "hd.mxf", doc = dir / "doc.srt";
  ASSERT_TRUE(MakeMxfSource(src, {.seconds = 2,
                                  .size = "1920x1080",
                                  .rate = "30000/1001",
                                  .video = "-c:v mpeg2video -pix_fmt yuv422p -b:v 20M -flags +ildct+ilme"}));
  WriteWholeFile(doc, "1\r\n00:00:00,500 --> 00:00:01,500\r\nAFD CAPTION\r\n\r\n");
  const std::string probe = std::string(QUILLO_BINARY_DIR) + "/quillo-probe";
  auto afdOf = [](const std::string& path) {
    return Capture("mediainfo --Inform='Video;%ActiveFormatDescription%|%ActiveFormatDescription_String%' '" + path +
                   "'");
  };
  struct Case {
    const char* settings;
    const char* mediainfo;  // code and text as MediaInfo gives them
    std::vector<int> lines;
  };
  const Case cases[] = {
      {"Afd=0x44", "8|Full frame 16:9 image", {9, 10}},                                  // 16:9 frame, code 8
      {"Afd=0x50 AfdLine=11", "10|Letterbox 16:9 image", {9, 11}},                       // 4:3 frame, code 10
      {"Afd=0x4C AfdLine=11 AfdBothFields=1", "9|Pillarbox 4:3 image", {9, 11, 574}},    // 16:9 frame, code 9
      {"Afd=0x5C AfdBothFields=1", "11|Pillarbox 14:9 image", {9, 10, 573}},             // 16:9 frame, code 11
  };
  std::string last;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    const std::string out = dir / ("afd" + std::to_string(n++) + ".mxf"), srt = out + ".srt";
    ASSERT_TRUE(ShellSucceeds("'" + probe + "' convert 65 '" + doc + "' 72 '" + out + "' ExportInputFile='" + src +
                              "' " + c.settings));
    EXPECT_EQ(Capture("ffprobe -v error '" + out + "'"), "");
    EXPECT_EQ(afdOf(out).substr(0, afdOf(out).find('\n')), c.mediainfo);
    EXPECT_EQ(FirstElementLines(out), c.lines);
    EXPECT_EQ(FrameHashes(out), FrameHashes(src));
    ASSERT_TRUE(ShellSucceeds("ffmpeg -v error -y -eia608_extract 1 -i '" + out + "' -map 0:s '" + srt + "'"));
    EXPECT_NEAR(CueStart(ReadWholeFile(srt), "AFD CAPTION"), 0.5, 1001.0 / 30000.0) << ReadWholeFile(srt);
    last = out;
  }
  // The source's AFD kept: its code and its lines.
  const std::string kept = dir / "kept.mxf";
  ASSERT_TRUE(ShellSucceeds("'" + probe + "' convert 65 '" + doc + "' 72 '" + kept + "' ExportInputFile='" + last +
                            "' Afd=preserve"));
  EXPECT_EQ(afdOf(kept).substr(0, afdOf(kept).find('\n')), "11|Pillarbox 14:9 image");
  EXPECT_EQ(FirstElementLines(kept), (std::vector<int>{9, 10, 573}));
  // Batch mode asks nothing and writes no AFD.
  const std::string batch = dir / "batch.mxf";
  const QuilloRun run = RunQuillo({"-ImportType=65", "-ImportFile=" + doc, "-ExportType=72", "-ExportInFile=" + last,
                                   "-ExportOutFile=" + batch},
                                  dir / "cfg", {});
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  EXPECT_EQ(afdOf(batch).substr(0, afdOf(batch).find('\n')), "|");
  EXPECT_EQ(FirstElementLines(batch), (std::vector<int>{9}));
}

TEST(MxfExport, TeletextPageSetting) {
  struct Case {
    int setting, page, magazine, pageByte;
  };
  const Case cases[] = {{801, 801, 0, 0x01}, {950, 888, 0, 0x88}, {99, 888, 0, 0x88}, {100, 100, 1, 0x00},
                        {899, 899, 0, 0x99}, {150, 150, 1, 0x50}, {777, 777, 7, 0x77}};
  for (const Case& c : cases) {
    int page = 0, magazine = -1, pageByte = -1;
    TeletextPageOf(c.setting, page, magazine, pageByte);
    EXPECT_EQ(page, c.page) << c.setting;
    EXPECT_EQ(magazine, c.magazine) << c.setting;
    EXPECT_EQ(pageByte, c.pageByte) << c.setting;
  }
}

// Export 101: OP-47 packets on the teletext lines, read back by the import on the teletext page.
TEST(MxfExport, TeletextCopyImportsBackOnItsPage) {
  CScratchDir dir;
  const std::string src = dir / "pal.mxf", out = dir / "tt.mxf";
  ASSERT_TRUE(MakeMxfSource(src, {.seconds = 8}));
  CSilentReporter reporter;
  CMediaCaptionLayer media;
  FormatContext ctx(reporter);
  ctx.pMedia = &media;
  CQuilloDoc doc;
  const std::string scc = ReadWholeFile(std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc");
  CByteSource sccBytes(scc);
  ASSERT_EQ(FindImportFormat(4)->Reader()(sccBytes, ImportOptions(), doc, ctx), 0);
  for (int page : {888, 801}) {
    SCOPED_TRACE(page);
    ExportOptions options;
    options.ExportInputFile = src;
    options.TeletextPage = page;
    CByteSink sink;
    ASSERT_EQ(GetDocFormatTable().FindWriter(101, ctx)(doc, options, sink, ctx), 0);
    WriteWholeFile(out, sink.Bytes());
    EXPECT_EQ(Capture("ffprobe -v error '" + out + "'"), "");
    CheckSelfDescription(sink.Bytes(), "teletext");
    auto importPage = [&](int nPage) {
      CQuilloDoc back;
      back.SetTimeCodeMode(TC_MODE_PAL);
      back.GetProgram()->RemoveAllRows();
      ImportOptions io;
      io.ImportFile = out;
      io.ImportService = 50;
      io.ImportTeletextPage = nPage;
      CByteSource none;
      EXPECT_EQ(GetDocFormatTable().FindReader(72, ctx)(none, io, back, ctx), 0);
      std::string all;
      for (int r = 1; r <= back.GetRowCount(); ++r) {
        std::vector<std::u16string> lines;
        back.GetRowTextLines(r, lines);
        for (const auto& l : lines) all += Utf16ToUtf8(l) + "|";
      }
      return all;
    };
    const std::string text = importPage(page);
    EXPECT_NE(text.find("Quillora sample captions"), std::string::npos) << text;
    EXPECT_NE(text.find("Pop-on captions come first,"), std::string::npos) << text;
    EXPECT_EQ(importPage(150).find("Quillora"), std::string::npos);  // another page finds nothing
  }
}

// OP-47 teletext written by 101 comes back through batch mode and the probe's convert when they name the
// teletext service (50; the page is the stored one, 888, unless given): the words on their times, within one
// frame; another page finds nothing.
TEST(MxfExport, TeletextCopyImportsBackInBatchAndThroughConvert) {
  CScratchDir dir;
  fs::create_directories(dir.Path() / "cfg");
  const std::string src = dir / "pal.mxf", out = dir / "tt.mxf", doc = dir / "doc.srt";
  ASSERT_TRUE(MakeMxfSource(src, {.seconds = 8}));
  WriteWholeFile(doc, "1\r\n00:00:01,000 --> 00:00:03,000\r\nTELETEXT ONE\r\n\r\n"
                      "2\r\n00:00:04,000 --> 00:00:06,000\r\nTELETEXT TWO\r\n\r\n");
  const std::string probe = std::string(QUILLO_BINARY_DIR) + "/quillo-probe";
  ASSERT_TRUE(ShellSucceeds("'" + probe + "' convert 65 '" + doc + "' 101 '" + out + "' ExportInputFile='" + src +
                            "'"));
  EXPECT_EQ(Capture("ffprobe -v error '" + out + "'"), "");
  EXPECT_EQ(FrameHashes(out), FrameHashes(src));
  auto check = [&](const std::string& srt) {
    const std::string text = ReadWholeFile(srt);
    EXPECT_NEAR(CueStart(text, "TELETEXT ONE"), 1.0, 0.04) << text;
    EXPECT_NEAR(CueStart(text, "TELETEXT TWO"), 4.0, 0.04) << text;
  };
  const std::string batch = dir / "batch.srt", converted = dir / "convert.srt";
  QuilloRun run = RunQuillo({"-ImportType=72", "-ImportFile=" + out, "-ImportService=50", "-ExportType=65",
                             "-ExportOutFile=" + batch},
                            dir / "cfg", {});
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  check(batch);
  ASSERT_TRUE(ShellSucceeds("'" + probe + "' convert 72 '" + out + "' 65 '" + converted +
                            "' ImportService=50"));
  check(converted);
  // The teletext service on another page finds no row: a clear failure and no output.
  const std::string none = dir / "none.srt";
  run = RunQuillo({"-ImportType=72", "-ImportFile=" + out, "-ImportService=50", "-ImportTeletextPage=801",
                   "-ExportType=65", "-ExportOutFile=" + none},
                  dir / "cfg", {});
  EXPECT_NE(run.nExitCode, 0);
  EXPECT_NE(run.strErrors.find("no caption rows"), std::string::npos) << run.strErrors;
  EXPECT_FALSE(fs::exists(none));
}

// Export 99: a KWV file's packets, frame by frame from the video's first time code.
TEST(MxfExport, KwvPacketsIntoTheCopy) {
  CScratchDir dir;
  const std::string src = dir / "ntsc.mxf", kwv = dir / "cc.kwv", out = dir / "kwv.mxf", srt = dir / "kwv.srt";
  ASSERT_TRUE(MakeMxfSource(src, {.seconds = 8, .size = "720x480", .rate = "30000/1001", .timecode = "00:00:00;00"}));
  CSilentReporter reporter;
  CMediaCaptionLayer media;
  FormatContext ctx(reporter);
  ctx.pMedia = &media;
  CQuilloDoc doc;
  const std::string scc = ReadWholeFile(std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc");
  CByteSource sccBytes(scc);
  ASSERT_EQ(FindImportFormat(4)->Reader()(sccBytes, ImportOptions(), doc, ctx), 0);
  ExportOptions options;
  options.ExportFrameRate = 1;
  options.ExportRangeStart = "00:00:00:00";
  options.ExportRangeEnd = "00:00:07:00";
  CByteSink kwvSink;
  ASSERT_EQ(FindExportFormat(69)->Writer()(doc, options, kwvSink, ctx), 0);
  WriteWholeFile(kwv, kwvSink.Bytes());
  options.ExportInputFile = src;
  options.KwvInputFile = kwv;
  CByteSink sink;
  ASSERT_EQ(GetDocFormatTable().FindWriter(99, ctx)(doc, options, sink, ctx), 0);
  WriteWholeFile(out, sink.Bytes());
  EXPECT_EQ(Capture("ffprobe -v error '" + out + "'"), "");
  CheckSelfDescription(sink.Bytes(), "kwv");
  ASSERT_TRUE(ShellSucceeds("ffmpeg -v error -y -eia608_extract 1 -i '" + out + "' -map 0:s '" + srt + "'"));
  const std::string text = ReadWholeFile(srt);
  EXPECT_NE(text.find("00:00:02,135 --> "), std::string::npos) << text;
  EXPECT_NE(text.find("Quillora sample captions"), std::string::npos) << text;
  // A KWV file that cannot be read: 203 and nothing written.
  options.KwvInputFile = dir / "missing.kwv";
  CByteSink none;
  EXPECT_EQ(GetDocFormatTable().FindWriter(99, ctx)(doc, options, none, ctx), kMxfExportInputOpen);
  EXPECT_TRUE(none.Bytes().empty());
}

// Escape and Yes during the copy: no output, the export ends quietly.
TEST(MxfExport, EscapeLeavesNoOutput) {
  CScratchDir dir;
  const std::string src = dir / "pal.mxf";
  ASSERT_TRUE(MakeMxfSource(src, {.seconds = 10}));
  class CEscape : public CSilentReporter {
  public:
    bool IsBatchMode() const override { return false; }
    bool EscapePressed() override { return ++m_nPolls > 40; }
    ReportAnswer Ask(const std::string& text, ReportButtons b, ReportAnswer a, ReportIcon i) override {
      CSilentReporter::Ask(text, b, a, i);
      m_strQuestion = text;
      return ReportAnswer::Yes;
    }
    int m_nPolls = 0;
    std::string m_strQuestion;
  } reporter;
  CMediaCaptionLayer media;
  FormatContext ctx(reporter);
  ctx.pMedia = &media;
  CQuilloDoc doc;
  const std::string scc = ReadWholeFile(std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc");
  CByteSource sccBytes(scc);
  ASSERT_EQ(FindImportFormat(4)->Reader()(sccBytes, ImportOptions(), doc, ctx), 0);
  ExportOptions options;
  options.ExportInputFile = src;
  CByteSink sink;
  EXPECT_EQ(GetDocFormatTable().FindWriter(72, ctx)(doc, options, sink, ctx), kFormatNoOutput);
  EXPECT_TRUE(sink.Bytes().empty());
  EXPECT_EQ(reporter.m_strQuestion, "Abort Encode Captions into MXF file ?");
}

// Outside batch mode the export asks for the start time code, offering the file's own: the chosen start places
// the captions (FFmpeg reads them back there); Cancel ends the export with no output and no message.
TEST(MxfExport, StartTimeCodeFromTheDialog) {
  CScratchDir dir;
  const std::string src = dir / "tc.mxf", srt = dir / "tc.srt";
  ASSERT_TRUE(MakeMxfSource(src, {.seconds = 4, .size = "720x480", .rate = "30000/1001", .timecode = "00:00:10;00"}));
  class CInteractive : public CSilentReporter {
  public:
    bool IsBatchMode() const override { return false; }
  };
  class CStartDialogs : public IFormatDialogs {
  public:
    bool ChooseTimeCodeMode(TimeCodeModeChoice&) override { return true; }
    bool ChooseStartTimeCode(const std::string& file, const std::string&, int, std::string& start) override {
      m_strOffered = file;
      if (m_bCancel) return false;
      start = "00:00:00:00";
      return true;
    }
    bool m_bCancel = false;
    std::string m_strOffered;
  };
  for (const bool bCancel : {false, true}) {
    SCOPED_TRACE(bCancel ? "Cancel" : "OK");
    CInteractive reporter;
    CStartDialogs dialogs;
    dialogs.m_bCancel = bCancel;
    CMediaCaptionLayer media;
    FormatContext ctx(reporter);
    ctx.pMedia = &media;
    ctx.pDialogs = &dialogs;
    CQuilloDoc doc;
    const std::string scc = ReadWholeFile(std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc");
    CByteSource sccBytes(scc);
    ASSERT_EQ(FindImportFormat(4)->Reader()(sccBytes, ImportOptions(), doc, ctx), 0);
    ExportOptions options;
    options.ExportInputFile = src;
    CByteSink sink;
    const int result = GetDocFormatTable().FindWriter(72, ctx)(doc, options, sink, ctx);
    EXPECT_EQ(dialogs.m_strOffered.substr(0, 8), "00:00:10");
    if (bCancel) {
      EXPECT_EQ(result, kFormatNoOutput);
      EXPECT_TRUE(sink.Bytes().empty());
      EXPECT_EQ(reporter.m_strLastMessage, "");
      continue;
    }
    ASSERT_EQ(result, 0) << reporter.m_strLastMessage;
    const std::string out = dir / "tc-out.mxf";
    WriteWholeFile(out, sink.Bytes());
    ASSERT_TRUE(ShellSucceeds("ffmpeg -v error -y -eia608_extract 1 -i '" + out + "' -map 0:s '" + srt + "'"));
    // The first caption's words go out one a frame from 00:00:01:00, 30 frames after the chosen start (and
    // before the file's own first frame, 00:00:10;00, from which it would be left out); it shows at its End Of
    // Caption, the 35th word: frame 64.
    EXPECT_NEAR(CueStart(ReadWholeFile(srt), "Quillora"), 64 * 1001.0 / 30000.0, 1001.0 / 30000.0)
        << ReadWholeFile(srt);
  }
}

// The call the DV route reuses: a CDCI picture descriptor and DV essence are taken only when asked for.
TEST(MxfExport, DvSourceOnlyWhenAskedFor) {
  CScratchDir dir;
  const std::string src = dir / "dv.mxf";
  ASSERT_TRUE(MakeMxfSource(src, {.seconds = 2, .video = "-c:v dvvideo -pix_fmt yuv420p"}));
  const std::string bytes = ReadWholeFile(src);
  MxfExportRequest req;
  req.strSource = src;
  req.newUid = CountingUids();
  CSilentReporter reporter;
  std::string out;
  {
    CMxfMemoryInput in(bytes);
    EXPECT_EQ(ExportMxfCaptions(in, req, out, reporter), kMxfExportUnsupported);
  }
  req.bAcceptCdci = true;
  CMxfMemoryInput in(bytes);
  ASSERT_EQ(ExportMxfCaptions(in, req, out, reporter), 0);
  CheckSelfDescription(out, "dv");
  const std::string path = dir / "dv-cc.mxf";
  WriteWholeFile(path, out);
  EXPECT_EQ(Capture("ffprobe -v error '" + path + "'"), "");
  EXPECT_NE(Capture("ffprobe -v error -show_streams '" + path + "'").find("TAG:data_type=vbi_vanc_smpte_436M"),
            std::string::npos);
}

TEST(MxfExport, TeletextWarnsOutsidePal) {
  CScratchDir dir;
  const std::string src = dir / "ntsc.mxf";
  ASSERT_TRUE(MakeMxfSource(src, {.seconds = 1, .size = "720x480", .rate = "30000/1001"}));
  class CShown : public CSilentReporter {
  public:
    bool IsBatchMode() const override { return false; }
  } reporter;
  CMediaCaptionLayer media;
  FormatContext ctx(reporter);
  ctx.pMedia = &media;
  CQuilloDoc doc;
  const std::string scc = ReadWholeFile(std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc");
  CByteSource sccBytes(scc);
  ASSERT_EQ(FindImportFormat(4)->Reader()(sccBytes, ImportOptions(), doc, ctx), 0);
  ExportOptions options;
  options.ExportInputFile = src;
  CByteSink sink;
  EXPECT_EQ(GetDocFormatTable().FindWriter(101, ctx)(doc, options, sink, ctx), 0);  // the warning, then the export
  EXPECT_FALSE(sink.Bytes().empty());
  EXPECT_EQ(reporter.m_strLastMessage.rfind("WARNING exporting teletext MXF file.\n\n", 0), 0u) << reporter.m_strLastMessage;
  EXPECT_NE(reporter.m_strLastMessage.find("MXF file Video Frame Rate = 29.97fps"), std::string::npos);
}
