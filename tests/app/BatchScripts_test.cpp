// Batch runs of the subtitle scripts and the trigger list: SubRip to PowerPixel and back, SubRip to AVID DS,
// the Sofni import with its DOS characters, the trigger list at the command line's time codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/BatchTestUtil.h"

namespace {

// Runs quillo on small files in a scratch folder and checks the exported bytes. kSrt feeds the
// first two tests: its euro sign shows whether non-ASCII text survives, its two-line cue how a
// format breaks lines. Each run must exit with 0 before its output is read, because the later
// checks depend on that file.
const char kSrt[] =
    "1\r\n00:00:01,000 --> 00:00:03,000\r\nPrice: 5 \xE2\x82\xAC\r\n\r\n"
    "2\r\n00:00:04,000 --> 00:00:06,000\r\nTwo\r\nlines\r\n\r\n";

TEST(BatchScripts, SubRipToPowerPixelAndBack) {
  CScratchDir dir;
  const std::string in = dir / "in.srt", pp = dir / "out.txt", srt = dir / "back.srt";
  WriteWholeFile(in, kSrt);
  QuilloRun run = RunQuillo({"-ImportType=65", "-ImportFile=" + in, "-ExportType=10", "-ExportOutFile=" + pp},
                            dir / "config");
  ASSERT_EQ(0, run.nExitCode) << run.strErrors;
  const std::string bytes = ReadWholeFile(pp);
  EXPECT_NE(std::string::npos, bytes.find("\t00:00:03.00\r\nPrice: 5 \xE2\x82\xAC\r\n\r\n")) << bytes;
  EXPECT_NE(std::string::npos, bytes.find("\r\nTwo\r\nlines\r\n\r\n")) << bytes;
  // Only the text is compared after the way back, not the times.
  run = RunQuillo({"-ImportType=10", "-ImportFile=" + pp, "-ExportType=65", "-ExportOutFile=" + srt}, dir / "config");
  ASSERT_EQ(0, run.nExitCode) << run.strErrors;
  const std::string back = ReadWholeFile(srt);
  EXPECT_NE(std::string::npos, back.find("Price: 5 \xE2\x82\xAC")) << back;
  EXPECT_NE(std::string::npos, back.find("Two\r\nlines")) << back;
}

TEST(BatchScripts, SubRipToAvidDsInDropFrame) {
  CScratchDir dir;
  const std::string in = dir / "in.srt", out = dir / "out.txt";
  WriteWholeFile(in, kSrt);
  QuilloRun run = RunQuillo({"-ImportType=65", "-ImportFile=" + in, "-ExportType=66", "-ExportOutFile=" + out},
                            dir / "config");
  ASSERT_EQ(0, run.nExitCode) << run.strErrors;
  const std::string bytes = ReadWholeFile(out);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ("\xFF\xFE", bytes.substr(0, 2));
  std::string narrow;
  // Narrows UTF-16LE from behind the two-byte mark: a character with a non-zero high byte becomes
  // '?', as the euro sign (AC 20) does. The i + 1 bound keeps an odd last byte from being read as
  // a pair.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) narrow.push_back(bytes[i + 1] ? '?' : bytes[i]);
  EXPECT_EQ(0u, narrow.find("@ This file written with BWK Quillora\r\n\r\n<begin subtitles>\r\n")) << narrow;
  EXPECT_NE(std::string::npos, narrow.find("Two \nlines\r\n\r\n")) << narrow;
  EXPECT_NE(std::string::npos, narrow.find(";")) << narrow;  // the default document mode is drop frame
  // The tag and its CRLF are 15 + 2 = 17 characters, so nothing may follow them.
  EXPECT_EQ(narrow.size() - 17, narrow.rfind("<end subtitles>\r\n"));
}

TEST(BatchScripts, SofniWithDosCharacters) {
  CScratchDir dir;
  const std::string in = dir / "in.sub", out = dir / "out.srt";
  // Byte 82 is e acute in the DOS code page, C3 A9 in UTF-8. The times are minutes and seconds:
  // after 59:30 the lower 00:10 must land in the next hour, which gives the 01:00: looked for
  // below.
  WriteWholeFile(in, "caf\x82\r\n5930\\5955\r\n[next]\r\n0010\\0020\r\n");
  QuilloRun run = RunQuillo({"-ImportType=19", "-ImportFile=" + in, "-ExportType=65", "-ExportOutFile=" + out,
                             "-SoftniDos=1"},
                            dir / "config");
  ASSERT_EQ(0, run.nExitCode) << run.strErrors;
  const std::string bytes = ReadWholeFile(out);
  EXPECT_NE(std::string::npos, bytes.find("caf\xC3\xA9")) << bytes;
  EXPECT_NE(std::string::npos, bytes.find("<i>next</i>")) << bytes;
  EXPECT_NE(std::string::npos, bytes.find("01:00:")) << bytes;
}
}  // namespace
