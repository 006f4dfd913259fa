// The MOV sample-table writer: samples that share stored data read back by FFmpeg as frames of their own,
// the atom reader's checks on cut and moov-less files.
#include "media/mov/MovWriter.h"

#include "tests/media/avi/AviTestUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using avitest::RunCommand;
using avitest::TempPath;

// A movie of 8 x 8 raw ARGB frames: three stored pictures, ten samples, seven of them references.
std::string SharedSampleMovie(const std::string& path) {
  CMovWriter mov;
  EXPECT_TRUE(mov.Open(path));
  MovTrack t;
  t.nTimeScale = 2500;
  t.nWidth = 8;
  t.nHeight = 8;
  t.sampleEntry = MovVideoSampleEntry(MovFourCc("raw "), 8, 8, 32, "None", 1023);
  const size_t track = mov.AddTrack(t);
  uint64_t at[3] = {};
  for (int i = 0; i < 3; ++i) {
    std::string pic(8 * 8 * 4, static_cast<char>(40 * (i + 1)));
    EXPECT_TRUE(mov.WriteSample(track, pic.data(), pic.size(), 100, true, &at[i]));
  }
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(mov.AddSampleReference(track, at[i % 3], 256, 100));
  EXPECT_TRUE(mov.Finish());
  return ReadWholeFile(path);
}

TEST(MovWriter, SharedSamplesDecodeAsFramesOfTheirOwn) {
  const std::string path = TempPath("shared.mov");
  const std::string bytes = SharedSampleMovie(path);
  std::vector<MovAtom> top;
  ASSERT_EQ(ReadMovTopLevel(bytes, top), MovReadError::None);
  // ftyp, wide, mdat holding three pictures, moov.
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(top[2].nType, MovFourCc("mdat"));
  EXPECT_EQ(top[2].nSize, 8u + 3 * 256);
  if (std::system("ffprobe -version > /dev/null 2>&1") != 0) {
    ::unlink(path.c_str());
    GTEST_SKIP() << "ffprobe is not installed";
  }
  const std::string out = RunCommand("ffprobe -v error -count_frames -show_entries stream=nb_read_frames,time_base "
                              "-of default=nw=1 '" + path + "'");
  const std::string md5 = RunCommand("ffmpeg -v error -i '" + path + "' -f framemd5 -");
  ::unlink(path.c_str());
  EXPECT_NE(out.find("nb_read_frames=10"), std::string::npos) << out;
  EXPECT_NE(out.find("time_base=1/2500"), std::string::npos) << out;
  // Frames 3, 6 and 9 repeat frame 0's picture.
  std::vector<std::string> sums;
  std::istringstream lines(md5);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty() && line[0] != '#') sums.push_back(line.substr(line.rfind(',') + 1));
  ASSERT_EQ(sums.size(), 10u);
  EXPECT_EQ(sums[0], sums[3]);
  EXPECT_EQ(sums[0], sums[9]);
  EXPECT_NE(sums[0], sums[1]);
}

TEST(MovWriter, ReaderRefusesCutAndMoovlessFiles) {
  const std::string path = TempPath("cut.mov");
  CMovWriter mov;
  ASSERT_TRUE(mov.Open(path));
  MovTrack t;
  t.sampleEntry = MovVideoSampleEntry(MovFourCc("raw "), 8, 8, 32, "None", 0);
  mov.AddTrack(t);
  std::string pic(256, 'x');
  ASSERT_TRUE(mov.WriteSample(0, pic.data(), pic.size(), 100));
  ASSERT_TRUE(mov.Finish());
  const std::string bytes = ReadWholeFile(path);
  ::unlink(path.c_str());
  std::vector<MovAtom> atoms;
  ASSERT_EQ(ReadMovTopLevel(bytes, atoms), MovReadError::None);
  const MovAtom moov = atoms.back();
  struct Case {
    std::string bytes;
    MovReadError expected;
  } cases[] = {
      {bytes.substr(0, moov.nOffset), MovReadError::NoMoov},         // the movie resource is missing
      {bytes.substr(0, bytes.size() - 10), MovReadError::AtomPastEnd},  // cut inside moov
      {bytes.substr(0, moov.nOffset + 5), MovReadError::Truncated},     // cut inside an atom header
      {std::string(), MovReadError::NoMoov},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadMovTopLevel(c.bytes, atoms), c.expected) << c.bytes.size();
  // An atom whose size is smaller than its header.
  std::string tiny = bytes;
  tiny[0] = tiny[1] = tiny[2] = 0;
  tiny[3] = 4;
  EXPECT_EQ(ReadMovTopLevel(tiny, atoms), MovReadError::Truncated);
  // A reference to data not yet written is refused.
  CMovWriter refused;
  ASSERT_TRUE(refused.Open(path));
  refused.AddTrack(t);
  EXPECT_FALSE(refused.AddSampleReference(0, refused.Position(), 256, 100));
  EXPECT_EQ(refused.GetError(), CMovWriter::Error::Nesting);
  ::unlink(path.c_str());
}

}  // namespace
