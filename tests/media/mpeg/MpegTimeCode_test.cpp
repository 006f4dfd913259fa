// Time in MPEG-2 video: the time-code scan at 50 and 60 pictures a second, and the DVD caption frame counter
// following the picture clock of long GOPs (checked with ffmpeg's caption reader).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/CMediaCaptionLayer.h"
#include "media/mpeg/MpegDocEntries.h"
#include "tests/formats/broadcast/CaptionDataTestUtil.h"
#include "tests/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// A sequence header at frame_rate_code nRate, a GOP header at 01:00:00 plus nPictures, then four pictures.
std::string Stream(int nRate, int nPictures) {
  std::string s("\x00\x00\x01\xB3\x2D\x01\xE0", 7);
  // The low four bits are the frame rate code, so nRate must fit in them; 7 gives 27.
  s += static_cast<char>(0x20 | nRate);
  s += std::string("\xFF\xFF\xE0\x00", 4);
  // Pictures sit in the six bits from bit 7, so nPictures may be 63 at most before it spills into
  // the seconds. For 58 the word is 04081D00, written high byte first.
  const unsigned bits = (1u << 26) | (1u << 19) | (static_cast<unsigned>(nPictures) << 7);  // hours 1, marker
  s += std::string("\x00\x00\x01\xB8", 4);
  s += static_cast<char>(bits >> 24);
  s += static_cast<char>(bits >> 16);
  s += static_cast<char>(bits >> 8);
  s += static_cast<char>(bits);
  for (int i = 0; i < 4; ++i) s += std::string("\x00\x00\x01\x00\x00\x0F\xFF\xF8", 8);
  s += std::string("\x00\x00\x01\xB7", 4);
  return s;
}

// Hours are in the lowest byte and frames in the highest, so 1D000001 reads 01:00:00:29. Four
// bytes of up to three digits, three colons and the terminator just fill the 16 characters.
std::string Text(uint32_t e) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u:%02u", e & 0xFF, (e >> 8) & 0xFF, (e >> 16) & 0xFF, e >> 24);
  return buf;
}

// At rate code 7 the header's picture number is halved: 58 and 59 both give frame 29, and 60
// starts the next second. Starting at 59 therefore shows frame 29 only once. At rate code 4 each
// picture is a frame of its own.
TEST(MpegTimeCodeScan, FiftyAndSixtyPicturesASecondCountTwoPicturesAFrame) {
  CScratchDir dir;
  struct Case {
    int rate, pictures;
    const char* first;
    const char* perPicture[4];
  };
  const Case cases[] = {
      {7, 58, "01:00:00:29", {"01:00:00:29", "01:00:00:29", "01:00:01:00", "01:00:01:00"}},
      {7, 59, "01:00:00:29", {"01:00:00:29", "01:00:01:00", "01:00:01:00", "01:00:01:01"}},
      {4, 28, "01:00:00:28", {"01:00:00:28", "01:00:00:29", "01:00:01:00", "01:00:01:01"}},
  };
  for (const Case& c : cases) {
    const std::string path = dir / "tc.m2v";
    const std::string bytes = Stream(c.rate, c.pictures);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    CSilentReporter reporter;
    CTimecode first;
    bool found = false;
    std::vector<uint32_t> store;
    ASSERT_EQ(ScanMpegTimeCode(path, 0, &first, false, &found, &store, reporter), 0) << c.rate;
    EXPECT_TRUE(found);
    EXPECT_EQ(first.GetText(), c.first);
    // Stops the test before the loop reads four entries from a shorter vector.
    ASSERT_EQ(store.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Text(store[static_cast<size_t>(i)]), c.perPicture[i]) << c.rate << " " << i;
  }
}

TEST(MpegDvdCaptions, EighteenPictureGopsKeepThePictureClock) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const std::string in = dir / "in.m2v", out = dir / "out.m2v";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=d=6:size=720x480:rate=30000/1001 -c:v mpeg2video "
                         "-bf 2 -g 18 '" + in + "'").c_str()),
            0);
  const CQuilloDoc doc = capdata::DocFromSrt("1\r\n00:00:03,000 --> 00:00:04,500\r\nLATE CAPTION\r\n\r\n");
  capdata::RunContext run;
  CMediaCaptionLayer media;
  // The context holds only a pointer, so media has to live until the export is done.
  run.ctx.pMedia = &media;
  ExportOptions options;
  options.ExportInputFile = in;
  std::string bytes;
  ASSERT_EQ(capdata::Export(doc, 33, bytes, options, run), 0);
  std::ofstream(out, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::string srt;
  // Error output joins the text, so a failed run shows its reason in the messages below; if popen
  // fails, srt stays empty and the search for the caption fails.
  if (std::FILE* p = popen(("ffmpeg -v error -data_field first -f lavfi -i 'movie=" + out +
                            "[out0+subcc]' -map 0:s -f srt - 2>&1").c_str(), "r")) {
    char buf[1024];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) srt.append(buf, n);
    pclose(p);
  }
  // The GOP carrying the caption starts at picture 90 (3.003 s); counting 15 frames a GOP would put it at 3.6 s.
  ASSERT_NE(srt.find("LATE CAPTION"), std::string::npos) << srt;
  // The first line of the SRT is the cue number, and the 12 characters after it are the start
  // time. Five GOPs of 18 make picture 90; a count of 15 a GOP would reach 90 only at the sixth,
  // which is picture 108.
  EXPECT_EQ(srt.substr(srt.find('\n') + 1, 12), "00:00:03,003") << srt;
}

}  // namespace
