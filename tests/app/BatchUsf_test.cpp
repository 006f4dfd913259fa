// Batch runs of the cinema conversions of a USF package (104, 105) and the batch style of the IMSC text
// export (112).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/app/BatchTestUtil.h"

namespace {

// Runs the USF conversions on generated pictures and checks which files appear, then compares two
// IMSC exports for their text colour. Yc builds such a picture: width and height as 16-bit words,
// low byte first, then for each line three runs of width / 2 words, so 400 x 100 takes 4 + 100 *
// 1200 = 120004 bytes. An odd width would lose its last half word in each run. The cue file names
// the pictures, which must lie beside it before quillo starts.
std::string Yc(uint16_t width, uint16_t height) {
  std::string out;
  for (uint16_t w : {width, height}) {
    out.push_back(static_cast<char>(w & 0xFF));
    out.push_back(static_cast<char>(w >> 8));
  }
  for (int line = 0; line < height; ++line)
    for (uint16_t w : {0xEBEB, 0x8080, 0xFFFF})
      for (int i = 0; i < width / 2; ++i) {
        out.push_back(static_cast<char>(w & 0xFF));
        out.push_back(static_cast<char>(w >> 8));
      }
  return out;
}

// Returns a set because directory order is unspecified; the folder has to exist, or the iterator
// throws.
std::set<std::string> Files(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

TEST(BatchUsf, ConversionWritesThePackageOrNothing) {
  struct Case {
    const char* type;
    uint16_t secondWidth;
    int exitCode;
    std::set<std::string> files;
  };
  // The first picture is valid in each case; only the second one's width varies. With 1922 the run
  // must fail and leave the output folder empty, without the files of the first picture.
  const Case cases[] = {
      {"104", 400, 0, {"subs.xml", "a.png", "b.png"}},
      {"105", 400, 0, {"subs.xml", "a.png", "b.png"}},
      {"104", 1922, 200, {}},
      {"105", 1922, 200, {}},
  };
  for (const Case& c : cases) {
    CScratchDir dir;
    std::filesystem::create_directory(dir.Path() / "out");
    const std::string cues = dir / "cues.usf";
    // The third cue names no picture, so two PNG files are expected for three cues.
    WriteWholeFile(cues, "SUBTITLE 01:00:00:15 a.yc 760 480\r\nSUBTITLE 01:00:02:00 b.yc 100 100\r\n"
                         "SUBTITLE 01:00:03:00\r\n");
    WriteWholeFile(dir / "a.yc", Yc(400, 100));
    WriteWholeFile(dir / "b.yc", Yc(c.secondWidth, 2));
    const std::string out = dir / "out/subs.xml";
    QuilloRun run = RunQuillo({std::string("-ImportType=") + c.type, "-ImportFile=" + cues,
                               std::string("-ExportType=") + c.type, "-ExportOutFile=" + out, "-ExportInFile=" + cues},
                              dir / "config");
    // EXPECT rather than ASSERT, so the folder check and the remaining cases still run after a
    // mismatch.
    EXPECT_EQ(run.nExitCode, c.exitCode) << c.type << " " << run.strErrors;
    EXPECT_EQ(Files(dir.Path() / "out"), c.files) << c.type;
    if (c.exitCode == 0 && std::string(c.type) == "104") {
      // Frame 15 at 30 frames per second is half a second, which is 125 ticks of 4 ms.
      EXPECT_NE(ReadWholeFile(out).find("TimeIn=\"01:00:00:125\""), std::string::npos) << ReadWholeFile(out);
    }
  }
}

// A batch IMSC text export starts from the batch block: SubFgColor colours the text.
TEST(BatchUsf, ImscTextTakesTheBatchStyle) {
  CScratchDir dir;
  const std::string in = dir / "in.srt";
  WriteWholeFile(in, "1\r\n00:00:01,000 --> 00:00:03,000\r\nHello\r\n\r\n");
  const std::string plain = dir / "plain.xml", green = dir / "green.xml";
  QuilloRun a = RunQuillo({"-ImportType=65", "-ImportFile=" + in, "-ExportType=112", "-ExportOutFile=" + plain},
                          dir / "config");
  ASSERT_EQ(a.nExitCode, 0) << a.strErrors;
  // Differs from the first run only in the output name and SubFgColor. The three colour bytes are
  // all different, so a swapped channel order would show.
  QuilloRun b = RunQuillo({"-ImportType=65", "-ImportFile=" + in, "-ExportType=112", "-ExportOutFile=" + green,
                           "-SubFgColor=00FF80"},
                          dir / "config");
  ASSERT_EQ(b.nExitCode, 0) << b.strErrors;
  EXPECT_NE(ReadWholeFile(green).find("tts:color=\"#00FF80\""), std::string::npos) << ReadWholeFile(green);
  EXPECT_EQ(ReadWholeFile(plain).find("#00FF80"), std::string::npos);
  EXPECT_NE(ReadWholeFile(plain).find("tts:color=\"white\""), std::string::npos) << ReadWholeFile(plain);
}

}  // namespace
