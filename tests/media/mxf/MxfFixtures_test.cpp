// Files FFmpeg and GStreamer made: every one walks without a structure error, the walk listing names every
// KLV, and batch import 72 runs through the command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "media/mxf/CMxfFile.h"
#include "tests/app/BatchTestUtil.h"
#include "tests/media/mxf/MxfTestUtil.h"

using namespace mxftest;
namespace fs = std::filesystem;

namespace {

// Runs the command through the shell and collects only its standard output. If popen fails, the
// text is empty and *pStatus keeps the caller's value, so callers preset it to something other
// than the status they expect.
std::string Capture(const std::string& cmd, int* pStatus = nullptr) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  // A process ended by a signal gives -1, so a crash can't pass for an ordinary exit with 0 or 1.
  if (pStatus) *pStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// FFmpeg OP1a files: MPEG-2 4:2:2 video, PCM audio, time code, signal standard.
struct FfmpegFixture {
  // Also the stem of the output file; the cut-file check below reads pal.mxf by this name.
  const char* name;
  const char* video;
  // The semicolon before the frames marks drop-frame time code, the colon non-drop.
  const char* timecode;
  const char* standard;
};
const FfmpegFixture kFixtures[] = {
    {"pal", "testsrc=d=2:size=720x576:rate=25", "10:00:00:00", "bt601"},
    {"ntsc", "testsrc=d=2:size=720x480:rate=30000/1001", "01:00:00;00", "bt601"},
    {"720p", "testsrc=d=1:size=1280x720:rate=60000/1001", "01:00:00;00", "smpte296m"},
};

bool MakeFfmpegFixture(const FfmpegFixture& f, const std::string& out) {
  return MakeMxfSource(out, {.seconds = 2,
                             .pattern = f.video,
                             .video = "-c:v mpeg2video -pix_fmt yuv422p -b:v 8M",
                             .timecode = f.timecode,
                             .standard = f.standard});
}

}  // namespace

// Rebuilds the file layout from the text listing alone: each line's position, length form and
// length must lead exactly to the next line's position, and the last one to the file size. A gap,
// overlap or skipped KLV breaks the chain.
TEST(MxfFixtures, FfmpegFilesWalkAndListEveryKlv) {
  CScratch dir;
  for (const FfmpegFixture& f : kFixtures) {
    const std::string path = (dir.path / (std::string(f.name) + ".mxf")).string();
    ASSERT_TRUE(MakeFfmpegFixture(f, path)) << f.name;
    int status = -1;
    const std::string listing = Capture(std::string(QUILLO_BINARY_DIR) + "/quillo-probe mxf-walk '" + path + "'", &status);
    EXPECT_EQ(status, 0) << f.name;
    std::map<std::string, int> kinds;
    std::istringstream in(listing);
    std::string line;
    int64_t expectPos = 0;
    std::string last;
    while (std::getline(in, line)) {
      last = line;
      // The summary line isn't a KLV, so the loop stops before parsing it; it stays in last for
      // the error count check.
      if (line.rfind("end ", 0) == 0) break;
      std::istringstream fields(line);
      long long pos = 0;
      std::string key, form, kind;
      unsigned long long length = 0;
      fields >> pos >> key >> form >> length >> kind;
      ASSERT_EQ(pos, expectPos) << f.name << ": " << line;  // each KLV starts where the previous one ended
      // The form column is "short" or the first length byte in hex, whose low seven bits count the
      // bytes after it. With 83 that is 1 + 3 = 4 bytes, so a KLV at 0 with length 100 ends at 16
      // + 4 + 100 = 120.
      const int berBytes = form == "short" ? 1 : 1 + (std::stoi(form, nullptr, 16) & 0x7F);
      expectPos = pos + 16 + berBytes + static_cast<int64_t>(length);
      ++kinds[kind];
    }
    EXPECT_EQ(expectPos, static_cast<int64_t>(fs::file_size(path))) << f.name;
    EXPECT_NE(last.find("errors 0"), std::string::npos) << f.name << ": " << last;
    // Looking up an absent kind in the map yields 0, so a missing KLV kind fails as a wrong count.
    EXPECT_EQ(kinds["partition"], 3) << f.name;  // header, body, footer
    EXPECT_EQ(kinds["rip"], 1) << f.name;
    EXPECT_GE(kinds["timecode"], 1) << f.name;
    EXPECT_EQ(kinds["mpeg-descriptor"], 1) << f.name;
    EXPECT_EQ(kinds["preface"], 1) << f.name;
    // Also keeps the equality below from passing with zero of both. The pal pattern alone gives 2
    // s at 25, or 50 frames.
    EXPECT_GT(kinds["picture"], 20) << f.name;
    EXPECT_EQ(kinds["picture"], kinds["sound"]) << f.name;  // one sound element a content package
  }
  // A missing file, a cut file.
  int status = 0;
  EXPECT_EQ(Capture(std::string(QUILLO_BINARY_DIR) + "/quillo-probe mxf-walk '" + (dir.path / "none.mxf").string() + "'",
                    &status),
            "error open\n");
  EXPECT_EQ(status, 1);
  const std::string whole = ReadWholeFile(dir.path / "pal.mxf");
  // Relies on pal.mxf from the loop above still being in the scratch directory.
  WriteFile(dir.path / "cut.mxf", whole.substr(0, whole.size() / 2));
  const std::string cut =
      Capture(std::string(QUILLO_BINARY_DIR) + "/quillo-probe mxf-walk '" + (dir.path / "cut.mxf").string() + "'", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(cut.find(" error past-end\n"), std::string::npos);
}

TEST(MxfFixtures, BatchImportOfAGStreamerFile) {
  const fs::path corpus = fs::path(QUILLO_CORPUS_DIR) / "caption-inspector" / "BigBuckBunny_256x144-24fps.ts";
  if (!fs::exists(corpus)) GTEST_SKIP() << "corpus missing";
  CScratchDir dir;
  const std::string m2v = dir / "v.m2v", mxf = dir / "gst.mxf", srt = dir / "out.srt";
  // Without B-frames the coded order equals the display order, and a53cc carries the source's
  // captions into the new video stream.
  ASSERT_TRUE(ShellSucceeds("ffmpeg -v error -y -i '" + corpus.string() + "' -t 4 -an -c:v mpeg2video -bf 0 -a53cc 1 '" + m2v +
                       "'"));
  // The extractor splits video and captions into two branches that meet again in the muxer. The
  // queues give each branch its own thread, so one can wait at the muxer while the other still
  // delivers.
  ASSERT_TRUE(GstLaunchSucceeds("-q filesrc location='" + m2v +
                       "' ! mpegvideoparse ! ccextractor name=e e.src ! queue ! mxfmux name=m ! filesink location='" +
                       mxf + "' e.caption ! ccconverter ! 'closedcaption/x-cea-708,format=cdp,framerate=24000/1001' ! "
                       "queue ! m."));
  // The GStreamer file walks without a structure error too.
  int status = -1;
  const std::string listing = Capture(std::string(QUILLO_BINARY_DIR) + "/quillo-probe mxf-walk '" + mxf + "'", &status);
  EXPECT_EQ(status, 0);
  // A length of 108 is below 128, so it fits the one-byte short form.
  EXPECT_NE(listing.find(" short 108 anc-cdp\n"), std::string::npos);

  fs::create_directories(dir.Path() / "cfg");
  QuilloRun run = RunQuillo({"-ImportType=72", "-ImportFile=" + mxf, "-ExportType=65", "-ExportOutFile=" + srt},
                            dir / "cfg", {});
  EXPECT_EQ(run.nExitCode, 0) << run.strErrors;
  const std::string text = ReadWholeFile(srt);
  EXPECT_NE(text.find("THAT'S STRETCH"), std::string::npos) << text;
  // A file cut inside a KLV: the import fails and nothing is written.
  const std::string whole = ReadWholeFile(mxf);
  // Uses its own output name, since out.srt already exists from the first run and would make the
  // absence check below meaningless.
  WriteWholeFile(dir / "cut.mxf", whole.substr(0, whole.size() / 2));
  run = RunQuillo({"-ImportType=72", "-ImportFile=" + (dir / "cut.mxf"), "-ExportType=65", "-ExportOutFile=" + (dir / "cut.srt")},
                  dir / "cfg", {});
  EXPECT_EQ(run.nExitCode, 100) << run.strErrors;
  EXPECT_FALSE(fs::exists(dir / "cut.srt"));
}
