// The MPEG-2 video index, picture timing, user data kinds and the caption round trip through ES and PS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/mpeg/CMpegFile.h"
#include "tests/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the file is closed when this statement ends and can be opened at
// once.
void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// True only when ffmpeg exits with 0, so a missing program and a failed encode look alike to the
// caller. With extra empty the output's extension picks the format; "-f vob" asks for a program
// stream.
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
  // The length is given because the bytes start with NUL; without it the string would be empty.
  const std::string head("\x00\x00\x01\xB2", 4);
  std::string zero24 = head + std::string(20, '\0');
  std::string zeroFF = zero24;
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

// Four triples start at byte 11. The first byte of each holds a valid bit (04) and a two-bit type:
// FC is a valid 608 pair, F8 an invalid one, FA a DTVCC triple kept although its valid bit is
// clear, FF a valid DTVCC start.
TEST(MpegUserData, AtscEntriesKeepDtvccAndSkipInvalid608) {
  const std::string b("\x00\x00\x01\xB2GA94\x03\xC4\xFF\xFC\x94\x20\xF8\x80\x80\xFA\x00\x00\xFF\x01\x02\xFF", 24);
  std::vector<CaptionEntry> out;
  CMpegFile::GetUserDataPairs(reinterpret_cast<const uint8_t*>(b.data()), b.size(), MpegTarget_AtscSd, out);
  ASSERT_EQ(out.size(), 3u);  // the 608 pair, the FA DTVCC triple and the FF DTVCC triple; F8 (invalid 608) skipped
  EXPECT_FALSE(IsDtvccEntry(out[0]));
  EXPECT_TRUE(IsDtvccEntry(out[1]));
  // process_cc_data_flag clear: nothing.
  std::string off = b;
  // C4 becomes 84: the flag (bit 40) is cleared and the count stays 4.
  off[9] = '\x84';
  CMpegFile::GetUserDataPairs(reinterpret_cast<const uint8_t*>(off.data()), off.size(), MpegTarget_AtscSd, out);
  // The vector held three entries before the call, so this also shows that the call replaces its
  // contents.
  EXPECT_TRUE(out.empty());
  // A cc_count past the end takes the triples inside the record.
  CMpegFile::GetUserDataPairs(reinterpret_cast<const uint8_t*>(b.data()), 16, MpegTarget_AtscSd, out);
  // Sixteen bytes end inside the second triple (bytes 14 to 16), so only FC 94 20 is whole.
  EXPECT_EQ(out.size(), 1u);
}

// A field of 29.97 video is 4 ticks, a 23.976 picture 10. In those rows the count is 2.5 a tick: 8
// gives 20 and 12 gives 30, while 30 would give 75 and stops at 31, the most a five-bit count
// holds. At 25 Hz it is 3 a tick, so 8 gives 24.
TEST(MpegTiming, TicksCcCountAndPairs) {
  struct Case {
    int rate, progSeq, structure, tff, rff;
    int ticks, cc;
  };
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
  // One object serves all four calls because the remainder carries over between them. At 4 ticks a
  // pair, a picture of 10 ticks is worth 2.5 pairs, hence 2 and 3 in turn.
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
  CScratchDir dir;
  // A pack header with stuffing 5 (19 bytes), then the end code.
  std::string pack("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01\x01\x89\xC3\xFD", 14);
  // The low three bits of FD, the last header byte, say 5 and must match the number of bytes added
  // here.
  pack += std::string(5, '\xFF');
  pack += std::string("\x00\x00\x01\xB9", 4);
  WriteBytes(dir.Path() / "pack.mpg", pack);
  CMpegInput in;
  ASSERT_TRUE(in.Open((dir.Path() / "pack.mpg").string()));
  MpegStreamIndex index;
  index.pInput = &in;
  ASSERT_EQ(CMpegFile::BuildStreamIndex(index, nullptr), 0);
  ASSERT_EQ(index.packs.size(), 2u);
  // nLength leaves out the first six bytes, so this pack is stored as 13.
  EXPECT_EQ(index.packs[0].nLength + 6, 19);
  EXPECT_EQ(index.packs[0].nFlags & 1, 0);

  std::string tivo("TiVo\x00\x01\x00\x02\x00\x00\x00\x00\x00\x14\x00\x00\x00\x00", 18);
  // Two zero bytes bring the 18 to 20, where the sequence header starts.
  tivo += std::string(2, '\0');
  tivo += std::string("\x00\x00\x01\xB3\x2D\x01\xE0\x24", 8);
  WriteBytes(dir.Path() / "tivo.m2v", tivo);
  CMpegInput t;
  ASSERT_TRUE(t.Open((dir.Path() / "tivo.m2v").string()));
  int64_t offset = -1;
  EXPECT_TRUE(CMpegFile::CheckTiVoHeader(t, &offset));
  EXPECT_EQ(offset, 20);
}

TEST(MpegIndex, DisplayOrderOfFfmpegStreamAndStraddlingRecords) {
  CScratchDir dir;
  const fs::path es = dir.Path() / "in.m2v", ps = dir.Path() / "in.mpg";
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
    ASSERT_GE(CMpegFile::AnalyzeGop(index, gop), 4);
    // I P B B ...: coded 0 1 2 3 shows 0 3 1 2.
    EXPECT_EQ(index.gop.pictures[0].nDisplayIndex, 0);
    // The P picture is coded before the two B pictures that need it but shown after them.
    EXPECT_EQ(index.gop.pictures[1].nDisplayIndex, 3);
    EXPECT_EQ(index.gop.pictures[2].nDisplayIndex, 1);
    EXPECT_EQ(index.gop.pictures[3].nDisplayIndex, 2);
    for (const GopPicture& pic : index.gop.pictures) EXPECT_GE(pic.nInsertion, 0);
  }
}

// The GOPs of the whole index, each picture as its positions and facts.
std::string GopText(const MpegStreamIndex& index) {
  const GopAnalysis& g = index.gop;
  // Gives a record's position instead of its index, since freeing records shifts the indices of a
  // streamed index but not the positions. A negative index means no record and becomes -1.
  auto at = [&](int32_t r) { return r < 0 ? -1LL : static_cast<long long>(index.codes[static_cast<size_t>(r)].nPos); };
  std::string out = std::to_string(at(g.nGopUserData)) + "/" + std::to_string(at(g.nGopInsertion)) + ":";
  for (const GopPicture& p : g.pictures) {
    // The longest line has four numbers of 20 characters, five of 11 and nine spaces: 144, plus
    // the terminator.
    char line[160];
    std::snprintf(line, sizeof line, " %lld %d %d %d %d %d %lld %lld %lld", at(p.nRecord), p.nDisplayIndex,
                  p.nCodingType, p.nTopFieldFirst, p.nRepeatFirstField, p.nPictureStructure, at(p.nUserData1),
                  at(p.nUserData2), at(p.nInsertion));
    out += line;
  }
  return out;
}

TEST(MpegIndex, StreamedGopsEqualTheWholeIndexInBoundedMemory) {
  CScratchDir dir;
  const fs::path es = dir.Path() / "long.m2v", ps = dir.Path() / "long.mpg";
  const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=d=12:size=720x480:rate=30000/1001 -c:v mpeg2video "
                          "-bf 2 -g 15 ";
  if (std::system((cmd + "'" + es.string() + "' >/dev/null 2>&1").c_str()) != 0 ||
      std::system((cmd + "-f vob '" + ps.string() + "' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "ffmpeg not available";
  for (const fs::path& p : {es, ps}) {
    SCOPED_TRACE(p.string());
    std::vector<std::string> whole;
    size_t largest = 0, total = 0;
    {
      CMpegInput in;
      ASSERT_TRUE(in.Open(p.string()));
      MpegStreamIndex index;
      index.pInput = &in;
      ASSERT_EQ(CMpegFile::BuildStreamIndex(index, nullptr), 0);
      total = index.codes.size();
      // Zero stands for no GOP yet; record 0 is a sequence header, so no GOP header has that
      // index.
      size_t last = 0;
      for (size_t r = 0; r < index.codes.size(); ++r) {
        // A continuation carries the start code of the record it continues, so a GOP header in two
        // parts would otherwise count twice.
        if (index.codes[r].nStartCode != 0xB8 || index.codes[r].IsContinuation()) continue;
        if (last > 0) largest = std::max(largest, r - last);
        last = r;
        ASSERT_GT(CMpegFile::AnalyzeGop(index, static_cast<int>(r)), 0);
        whole.push_back(GopText(index));
      }
      largest = std::max(largest, index.codes.size() - last);
    }
    ASSERT_GE(whole.size(), 20u);
    CMpegInput in;
    ASSERT_TRUE(in.Open(p.string()));
    MpegStreamIndex index;
    index.pInput = &in;
    CMpegFile::StartStreamIndex(index);
    std::vector<std::string> streamed;
    size_t window = 0, packs = 0;
    int error = 0;
    int32_t gop = CMpegFile::ReadToNextGop(index, 0, &error);  // the first record is a sequence header
    ASSERT_EQ(error, 0);
    ASSERT_GE(gop, 0);
    while (gop >= 0) {
      // Drops the records before this GOP, which makes its header record 0. The calls below rely
      // on that when they pass 0.
      CMpegFile::FreeRecords(index, static_cast<size_t>(gop), index.packs.size());
      packs = std::max(packs, index.packs.size());
      // Must come before AnalyzeGop, because the GOP's records are complete only once the next GOP
      // header or the end of the stream is reached.
      const int32_t next = CMpegFile::ReadToNextGop(index, 0, &error);
      ASSERT_EQ(error, 0);
      window = std::max(window, index.codes.size());
      ASSERT_GT(CMpegFile::AnalyzeGop(index, 0), 0);
      streamed.push_back(GopText(index));
      // At the end of the stream next is negative, but the last GOP has already been analysed in
      // this round.
      gop = next;
    }
    EXPECT_EQ(streamed, whole);
    EXPECT_EQ(static_cast<size_t>(index.nCodesFreed) + index.codes.size(), total);
    // The records held: one GOP and the few read on to finish the next GOP header; the packs after the last
    // record with its length.
    EXPECT_LE(window, largest + 8);
    EXPECT_LE(packs, 4u);
  }
}

}  // namespace
