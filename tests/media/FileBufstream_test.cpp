// The buffered output stream of the encoders: reservations, direct writes, numbered splits, the control
// messages, and the navigation packs of a DVD stream patched and read back with libdvdread.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/outside/FileBufstream.h"
#include "tests/TestFiles.h"

#if __has_include(<dvdread/nav_read.h>)
#include <dvdread/nav_read.h>
#include <dvdread/nav_types.h>
#define QUILLO_HAVE_DVDREAD 1
#endif

namespace {

namespace fs = std::filesystem;

TEST(FileBufstream, ReservationsFitOrWriteTheHeldBytesFirst) {
  CScratchDir dir;
  auto s = open_file_buf_write(dir / "out.m2v", 16);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ChunkSize(), 16u);
  uint8_t* p = s->Reserve(10);
  ASSERT_NE(p, nullptr);
  std::memset(p, 'a', 10);
  s->Commit(10);
  EXPECT_EQ(s->FreeSpace(), 6u);
  // Exactly the free space: behind the held bytes, nothing written yet.
  uint8_t* q = s->Reserve(6);
  EXPECT_EQ(q, p + 10);
  EXPECT_EQ(fs::file_size(dir / "out.m2v"), 0u);
  std::memset(q, 'b', 6);
  s->Commit(6);
  // One byte more than is free: the held bytes go out and the buffer start comes back.
  EXPECT_EQ(s->Reserve(1), p);
  EXPECT_EQ(ReadWholeFile(dir / "out.m2v").size(), 0u);  // still in the C library's buffer until flushed
  EXPECT_EQ(s->Control(0, FileBufstream::Msg_Flush, nullptr, 0), 0);
  EXPECT_EQ(ReadWholeFile(dir / "out.m2v"), std::string(10, 'a') + std::string(6, 'b'));
  // Larger than the capacity: null even with an empty buffer.
  EXPECT_EQ(s->Reserve(17), nullptr);
  const uint8_t direct[3] = {'x', 'y', 'z'};
  EXPECT_EQ(s->WriteThrough(direct, 3), 3u);
  uint64_t written = 0;
  EXPECT_EQ(s->Control(0, FileBufstream::Msg_BytesWritten, &written, 8), 0);
  EXPECT_EQ(written, 19u);
  EXPECT_EQ(s->Control(0, 0x12345, nullptr, 0), 0);  // unknown
  s->Close();
  EXPECT_EQ(ReadWholeFile(dir / "out.m2v"), std::string(10, 'a') + std::string(6, 'b') + "xyz");
  EXPECT_EQ(open_file_buf_write(dir / "missing/out.m2v", 16), nullptr);
}

TEST(FileBufstream, SplitsNumberTheFilesAndNameMessagesNeedRoom) {
  CScratchDir dir;
  for (const std::string name : {"out.m2v", "out"}) {
    auto s = open_file_buf_write(dir / name, 64);
    ASSERT_TRUE(s);
    for (int i = 0; i < 3; ++i) {
      const uint8_t b = static_cast<uint8_t>('0' + i);
      s->WriteThrough(&b, 1);
      EXPECT_EQ(s->Control(0, FileBufstream::Msg_Split, nullptr, 0), 0);
    }
    uint32_t n = 0;
    s->Control(0, FileBufstream::Msg_FileNumber, &n, 4);
    EXPECT_EQ(n, 3u);
    const std::string current = s->CurrentName();
    std::string block(current.size(), '\0');
    EXPECT_EQ(s->Control(0, FileBufstream::Msg_FileName, block.data(), static_cast<uint32_t>(block.size())), -1);
    block.resize(current.size() + 1);
    EXPECT_EQ(s->Control(0, FileBufstream::Msg_FileName, block.data(), static_cast<uint32_t>(block.size())), 0);
    EXPECT_EQ(std::string(block.c_str()), current);
    s->Close();
  }
  for (const char* f : {"out.m2v", "out001.m2v", "out002.m2v", "out003.m2v", "out", "out001", "out002", "out003"})
    EXPECT_TRUE(fs::exists(dir / f)) << f;
  EXPECT_EQ(ReadWholeFile(dir / "out002.m2v"), "2");
  EXPECT_EQ(ReadWholeFile(dir / "out003.m2v"), "");
}

// A file of nav-pack sectors: VOBU k at sector 2k with the given durations and video flags.
struct DvdFixture {
  std::unique_ptr<FileBufstream> s;
  void Write(const std::string& path, const std::vector<uint32_t>& durations, const std::vector<bool>& video,
             const std::vector<uint32_t>& cellStarts, bool bNoPatch = false) {
    s = open_file_buf_write(path, 4096);
    ASSERT_TRUE(s);
    s->Control(0, FileBufstream::Msg_StartDvd, nullptr, 0);
    const int audio = s->Control(0, FileBufstream::Msg_NewAudioTable, nullptr, 0);
    EXPECT_EQ(audio, 0);
    std::vector<uint8_t> sector(2048, 0);
    for (size_t k = 0; k < durations.size(); ++k) {
      for (uint32_t c : cellStarts)
        if (c == k) s->Control(0, FileBufstream::Msg_CellStart, nullptr, 0);
      uint32_t words[3] = {static_cast<uint32_t>(2 * k), durations[k], video[k] ? 1u : 0u};
      s->Control(0, FileBufstream::Msg_Vobu, words, sizeof words);
      uint32_t sync[2] = {0, 3};
      s->Control(0, FileBufstream::Msg_AudioSync, sync, sizeof sync);
      for (int n = 0; n < 2; ++n) {
        uint8_t* room = s->Reserve(2048);
        std::memcpy(room, sector.data(), 2048);
        s->Commit(2048);
      }
    }
    uint32_t end = 0x12345678;
    s->Control(0, FileBufstream::Msg_FileEndValue, &end, 4);
    if (bNoPatch) s->Control(0, FileBufstream::Msg_NoPatch, nullptr, 0);
    s->Close();
  }
};

uint32_t Be32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint8_t(b[at + 3]);
}

TEST(FileBufstream, NavigationPacksGetSearchPointersPerCell) {
  CScratchDir dir;
  // Six half-second VOBUs in two cells (0-2, 3-5); VOBU 4 has no video.
  const std::vector<uint32_t> d(6, 45000);
  const std::vector<bool> v = {true, true, true, true, false, true};
  DvdFixture f;
  f.Write(dir / "vts.vob", d, v, {0, 3});
  const std::string b = ReadWholeFile(dir / "vts.vob");
  ASSERT_EQ(b.size(), 12u * 2048);
  auto sri = [&](size_t vobu, size_t off) { return Be32(b, 2 * vobu * 2048 + 1265 + off); };
  EXPECT_EQ(Be32(b, 1079), 0x12345678u);                 // VOB_V_E_PTM
  EXPECT_EQ(sri(0, 80), 0x80000002u);                    // next VOBU: video, 2 sectors on
  EXPECT_EQ(sri(0, 0), 0x80000002u);                     // next video
  EXPECT_EQ(sri(0, 76), 0x80000000u);                    // one half-second: VOBU 0 itself
  EXPECT_EQ(sri(0, 72), 0x80000002u);                    // two: VOBU 1
  EXPECT_EQ(sri(0, 68), 0x80000004u);                    // three: VOBU 2
  EXPECT_EQ(sri(0, 64), 0x3FFFFFFFu);                    // four: past the cell
  EXPECT_EQ(sri(2, 80), 0x3FFFFFFFu);                    // the cell's last VOBU
  EXPECT_EQ(sri(2, 0), 0xBFFFFFFFu);
  EXPECT_EQ(sri(3, 84), 0x3FFFFFFFu);                    // the second cell's first: no previous
  EXPECT_EQ(sri(3, 164), 0xBFFFFFFFu);
  EXPECT_EQ(sri(3, 80), 0x00000002u);                    // next VOBU without video
  EXPECT_EQ(sri(3, 0), 0xBFFFFFFFu);
  EXPECT_EQ(sri(5, 164), 0x80000004u);                   // previous video: VOBU 3
  EXPECT_EQ(sri(5, 88), 0x00000002u);                    // one half-second back: VOBU 4
  EXPECT_EQ(sri(3, 16), 0x7FFFFFFFu);                    // 20 half-seconds: out, video after the 15's none
  EXPECT_EQ(Be32(b, 1433) >> 16, 3u);                    // audio sync entry
  // The no-patch message leaves the sectors as written.
  DvdFixture g;
  g.Write(dir / "raw.vob", d, v, {0, 3}, true);
  EXPECT_EQ(ReadWholeFile(dir / "raw.vob"), std::string(12 * 2048, '\0'));
}

#ifdef QUILLO_HAVE_DVDREAD
TEST(FileBufstream, LibdvdreadReadsThePatchedPointers) {
  CScratchDir dir;
  const std::vector<uint32_t> d(4, 30000);
  DvdFixture f;
  f.Write(dir / "vts.vob", d, {true, true, true, true}, {});
  std::string b = ReadWholeFile(dir / "vts.vob");
  for (size_t k = 0; k < 4; ++k) {
    dsi_t dsi;
    std::memset(&dsi, 0, sizeof dsi);
    navRead_DSI(&dsi, reinterpret_cast<unsigned char*>(b.data() + 2 * k * 2048 + DSI_START_BYTE));
    EXPECT_EQ(dsi.dsi_gi.vobu_ea, 0u);
    EXPECT_EQ(dsi.sml_pbi.vob_v_e_e_ptm, 0x12345678u);
    if (k == 3) {
      EXPECT_EQ(dsi.vobu_sri.next_vobu, 0x3FFFFFFFu);
      EXPECT_EQ(dsi.vobu_sri.next_video, 0xBFFFFFFFu);
    } else {
      EXPECT_EQ(dsi.vobu_sri.next_vobu, 0x80000002u);
    }
    if (k == 0) {
      EXPECT_EQ(dsi.vobu_sri.prev_vobu, 0x3FFFFFFFu);
    }
  }
}
#endif

}  // namespace
