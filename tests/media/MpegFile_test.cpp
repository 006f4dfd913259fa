// The MPEG-2 video index, picture timing, user data kinds and the caption round trip through ES and PS.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/mpeg/CMpegFile.h"

namespace {

namespace fs = std::filesystem;

// Each test makes its own directory: mkdtemp fills in the XXXXXX in place, so the template has to
// be a writable array. Declare it before any CMpegInput on a file inside, since locals die in
// reverse order and the directory is then removed last.
struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/quillo-mpeg-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

// The stream is a temporary, closed at the end of the statement, so the bytes are on disk before a
// test opens the file. The length comes from the string, which keeps embedded zero bytes.
void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The extra options stand before the output name because ffmpeg applies them to the file that
// follows. False covers both a missing ffmpeg and a failed encode.
bool MakeVideo(const fs::path& out, const std::string& extra) {
  const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=d=2:size=720x480:rate=30000/1001 -c:v mpeg2video "
                          "-bf 2 -g 15 " + extra + " '" + out.string() + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

TEST(MpegUserData, ClassifiesEachKind) {
  struct Case {
    std::string bytes;
    uint8_t kind;
  };
  // The explicit length is needed: the literal starts with a zero byte and would otherwise give an
  // empty string.
  const std::string head("\x00\x00\x01\xB2", 4);
  std::string zero24 = head + std::string(20, '\0');
  std::string zeroFF = zero24;
  // Bytes 20 to 23, the last four of 24, become FF; they are all that separates UserData_CCubeZero
  // from UserData_None here.
  zeroFF.replace(20, 4, "\xFF\xFF\xFF\xFF");
  const Case cases[] = {
      {head + "GA94\x03\xC1\xFF\xFC\x94\x20\xFF", UserData_Atsc},
      {head + "CC\x01\xF8\x82", UserData_Dvd},
      {head + std::string("\x02\x09", 2), UserData_CCube},
      {zeroFF, UserData_CCubeZero},
      {zero24, UserData_None},
      {head + std::string("\x03\x81\x08", 3), UserData_Scte20},
      {head + "xyz", UserData_Unknown},
  };
  for (const Case& c : cases) {
    const auto* p = reinterpret_cast<const uint8_t*>(c.bytes.data());
    EXPECT_EQ(CMpegFile::ClassifyUserData(p, c.bytes.size(), static_cast<int64_t>(c.bytes.size())), c.kind)
        << c.bytes.size();
  }
}

TEST(MpegUserData, AtscEntriesKeepDtvccAndSkipInvalid608) {
  // The count byte C4 is at index 9 and the triples start at index 11. FA has its valid bit clear
  // just as F8 does, but its type bits are 2 instead of 0, so it is kept.
  const std::string b("\x00\x00\x01\xB2GA94\x03\xC4\xFF\xFC\x94\x20\xF8\x80\x80\xFA\x00\x00\xFF\x01\x02\xFF", 24);
  std::vector<CaptionEntry> out;
  CMpegFile::GetUserDataPairs(reinterpret_cast<const uint8_t*>(b.data()), b.size(), MpegTarget_AtscSd, out);
  ASSERT_EQ(out.size(), 3u);  // the 608 pair, the FA DTVCC triple and the FF DTVCC triple; F8 (invalid 608) skipped
  EXPECT_FALSE(IsDtvccEntry(out[0]));
  EXPECT_TRUE(IsDtvccEntry(out[1]));
  // process_cc_data_flag clear: nothing.
  std::string off = b;
  // C4 to 84 clears only bit 0x40 and leaves the count at 4. The list still holds three entries
  // from the call before, so the check also proves that the call empties it.
  off[9] = '\x84';
  CMpegFile::GetUserDataPairs(reinterpret_cast<const uint8_t*>(off.data()), off.size(), MpegTarget_AtscSd, out);
  EXPECT_TRUE(out.empty());
  // A cc_count past the end takes the triples inside the record.
  CMpegFile::GetUserDataPairs(reinterpret_cast<const uint8_t*>(b.data()), 16, MpegTarget_AtscSd, out);
  EXPECT_EQ(out.size(), 1u);
}

TEST(MpegTiming, TicksCcCountAndPairs) {
  struct Case {
    int rate, progSeq, structure, tff, rff;
    int ticks, cc;
  };
  // The expected counts follow 600 triples a second: 600/30 = 20, 600/24 = 25, 600/25 = 24. Three
  // film frames would need 75, but cc_count has five bits, so 31 is the limit.
  const Case cases[] = {
      {4, 0, 3, 1, 0, 8, 20},   // 29.97 interlaced
      {1, 1, 3, 0, 0, 10, 25},  // 23.976 progressive
      {4, 0, 3, 1, 1, 12, 30},  // soft pulldown, three fields
      {1, 1, 3, 1, 1, 30, 31},  // three frames, capped
      {3, 0, 3, 1, 0, 8, 24},   // 25 Hz family
  };
  for (const Case& c : cases) {
    PictureTiming t;
    t.nFrameRateCode = c.rate;
    t.nProgressiveSequence = c.progSeq;
    t.nPictureStructure = c.structure;
    t.nTopFieldFirst = c.tff;
    t.nRepeatFirstField = c.rff;
    CMpegFile::UpdatePictureTiming(t);
    EXPECT_EQ(t.nTicks, c.ticks) << c.rate << c.rff;
    EXPECT_EQ(t.nCcCount, c.cc) << c.rate << c.rff;
  }
  // One object must serve all four calls, as the remainder is carried in it: a 23.976 picture
  // lasts two and a half fields, so the pairs alternate between 2 and 3.
  PictureTiming film;
  film.nFrameRateCode = 1;
  film.nProgressiveSequence = 1;
  std::vector<int> pairs;
  for (int i = 0; i < 4; ++i) {
    CMpegFile::UpdatePictureTiming(film);
    pairs.push_back(film.nPairs);
  }
  EXPECT_EQ(pairs, (std::vector<int>{2, 3, 2, 3}));
}

TEST(MpegIndex, PackStuffingAndTiVoOffset) {
  TempDir dir;
  // A pack header with stuffing 5 (19 bytes), then the end code.
  std::string pack("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01\x01\x89\xC3\xFD", 14);
  pack += std::string(5, '\xFF');
  pack += std::string("\x00\x00\x01\xB9", 4);
  WriteBytes(dir.path / "pack.mpg", pack);
  CMpegInput in;
  ASSERT_TRUE(in.Open((dir.path / "pack.mpg").string()));
  MpegStreamIndex index;
  index.pInput = &in;
  ASSERT_EQ(CMpegFile::BuildStreamIndex(index, nullptr), 0);
  ASSERT_EQ(index.packs.size(), 2u);
  // nLength leaves out the first six bytes, so it is 13 here.
  EXPECT_EQ(index.packs[0].nLength + 6, 19);
  EXPECT_EQ(index.packs[0].nFlags & 1, 0);

  std::string tivo("TiVo\x00\x01\x00\x02\x00\x00\x00\x00\x00\x14\x00\x00\x00\x00", 18);
  tivo += std::string(2, '\0');
  tivo += std::string("\x00\x00\x01\xB3\x2D\x01\xE0\x24", 8);
  WriteBytes(dir.path / "tivo.m2v", tivo);
  CMpegInput t;
  ASSERT_TRUE(t.Open((dir.path / "tivo.m2v").string()));
  // Starting at -1 shows that the call itself sets the offset: 18 header bytes and 2 of padding
  // put the sequence header at 20.
  int64_t offset = -1;
  EXPECT_TRUE(CMpegFile::CheckTiVoHeader(t, &offset));
  EXPECT_EQ(offset, 20);
}

TEST(MpegIndex, DisplayOrderOfFfmpegStreamAndStraddlingRecords) {
  TempDir dir;
  const fs::path es = dir.path / "in.m2v", ps = dir.path / "in.mpg";
  if (!MakeVideo(es, "") || !MakeVideo(ps, "-f vob")) GTEST_SKIP() << "ffmpeg not available";
  for (const fs::path& p : {es, ps}) {
    CMpegInput in;
    ASSERT_TRUE(in.Open(p.string()));
    MpegStreamIndex index;
    index.pInput = &in;
    ASSERT_EQ(CMpegFile::BuildStreamIndex(index, nullptr), 0);
    int gop = -1;
    for (size_t i = 0; i < index.codes.size(); ++i)
      if (index.codes[i].nStartCode == 0xB8) {
        gop = static_cast<int>(i);
        break;
      }
    ASSERT_GE(gop, 0);
    // At least four pictures are required before the fixed indexes below are read.
    ASSERT_GE(CMpegFile::AnalyzeGop(index, gop), 4);
    // I P B B ...: coded 0 1 2 3 shows 0 3 1 2.
    EXPECT_EQ(index.gop.pictures[0].nDisplayIndex, 0);
    // The P picture is coded ahead of the two B pictures that refer to it, but shown after them.
    EXPECT_EQ(index.gop.pictures[1].nDisplayIndex, 3);
    EXPECT_EQ(index.gop.pictures[2].nDisplayIndex, 1);
    EXPECT_EQ(index.gop.pictures[3].nDisplayIndex, 2);
    for (const GopPicture& pic : index.gop.pictures) EXPECT_GE(pic.nInsertion, 0);
  }
}

}  // namespace
