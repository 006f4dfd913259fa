// Damaged MPEG-2 elementary and program streams through import 51 and export 51: cut in a PES packet, cut in
// a start code, garbage in the middle, PES lengths past the end, megabytes without a start code. Every run
// ends with an error id or a whole result, never a crash, and a failed export leaves no output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "formats/common/IMediaCaptionLayer.h"
#include "media/CMediaCaptionLayer.h"
#include "tests/formats/broadcast/CaptionDataTestUtil.h"
#include "tests/TestFiles.h"

namespace {

namespace fs = std::filesystem;

TEST(MpegBadInput, DamagedStreamsEndWithAnErrorOrAWholeResult) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=d=1:size=720x480:rate=30000/1001 -c:v mpeg2video "
                         "-bf 2 -g 15 -a53cc 1 '" + dir / "es.m2v" + "' && ffmpeg -v error -y -i '" + dir / "es.m2v" +
                         "' -c copy -f vob '" + dir / "ps.mpg" + "' >/dev/null 2>&1").c_str()),
            0);
  const CQuilloDoc doc = capdata::DocFromSrt("1\r\n00:00:00,100 --> 00:00:00,900\r\nDAMAGE\r\n\r\n");
  struct Damage {
    const char* name;
    std::string (*make)(const std::string&);
  };
  const Damage damages[] = {
      {"cut in a PES packet", [](const std::string& b) { return b.substr(0, b.size() / 2 + 1001); }},
      {"cut in a start code", [](const std::string& b) {
         const size_t at = b.find(std::string("\x00\x00\x01\x00", 4), b.size() / 3);
         return b.substr(0, at == std::string::npos ? b.size() / 3 : at + 2);
       }},
      {"garbage in the middle", [](const std::string& b) {
         std::string out = b;
         std::mt19937 rng(7);
         for (size_t i = out.size() / 3; i < out.size() / 3 + 20000 && i < out.size(); ++i)
           out[i] = static_cast<char>(rng());
         return out;
       }},
      {"lengths past the end", [](const std::string& b) {
         std::string out = b;
         for (size_t at = out.find(std::string("\x00\x00\x01\xE0", 4)); at != std::string::npos && at + 6 < out.size();
              at = out.find(std::string("\x00\x00\x01\xE0", 4), at + 4)) {
           out[at + 4] = '\xFF';
           out[at + 5] = '\xFF';
         }
         return out.substr(0, out.size() - 5000);
       }},
      {"megabytes without a start code", [](const std::string& b) { return b.substr(0, 200) + std::string(3 << 20, '\x5A'); }},
      {"nothing but zeros", [](const std::string&) { return std::string(1 << 20, '\0'); }},
  };
  capdata::RunContext run;
  CMediaCaptionLayer media;
  run.ctx.pMedia = &media;
  for (const char* source : {"es.m2v", "ps.mpg"}) {
    const std::string good = ReadWholeFile(dir / source);
    for (const Damage& d : damages) {
      SCOPED_TRACE(std::string(source) + ": " + d.name);
      const std::string bad = dir / "bad.mpg";
      WriteWholeFile(bad, d.make(good));
      ExportOptions eo;
      eo.ExportInputFile = bad;
      std::string out;
      const int e = capdata::Export(doc, 51, out, eo, run);
      if (e != 0) {
        // A stream cut before the caption's picture is refused as too short for the captions.
        EXPECT_TRUE(e == kErrMpegNotMpeg || e == kErrMpegIndex || e == kErrMpegNoMemory || e == kErrMpegInputOpen ||
                    e == kErrMpegPastEnd)
            << e;
        EXPECT_TRUE(out.empty());
      } else {
        EXPECT_FALSE(out.empty());
      }
      ImportOptions io;
      io.ImportFileType = 51;
      io.ImportFile = bad;
      CQuilloDoc back;
      const int i = capdata::Import(back, 51, std::string(), io, run);
      EXPECT_TRUE(i == 0 || i == kErrMpegNoCaptions || i == kErrMpegNoTargetKind || i == kErrMpegHdImport ||
                  i == kErrImportFailed || i == kErrMpegInputOpen)
          << i;
    }
  }
}

}  // namespace
