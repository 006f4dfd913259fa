// The buffered output stream driven by any sequence of writes, splits and control messages (DVD data, VOBUs,
// cells, sync tables), then finished, which patches the navigation packs of what was written.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "media/outside/FileBufstream.h"

// The input is read as a list of operations: an op byte, a length byte, then up to 64 payload
// bytes. A lone last byte is ignored. The stream is closed before its directory is removed, and
// every run that opens it ends with the directory gone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The process id keeps fuzzers running side by side out of each other's files.
  static const std::string dir = "/tmp/quillo-fuzz-bufstream-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  auto s = open_file_buf_write(dir + "/out.vob", 4096);
  if (!s) return 0;
  static const uint32_t kMessages[] = {
      FileBufstream::Msg_BytesWritten, FileBufstream::Msg_Flush,         FileBufstream::Msg_FileNumber,
      FileBufstream::Msg_FileName,     FileBufstream::Msg_StartDvd,      FileBufstream::Msg_Vobu,
      FileBufstream::Msg_FileEndValue, FileBufstream::Msg_NoPatch,       FileBufstream::Msg_Highlight,
      FileBufstream::Msg_CellStart,    FileBufstream::Msg_NewAudioTable, FileBufstream::Msg_AudioSync,
      FileBufstream::Msg_NewSubpictureTable, FileBufstream::Msg_SubpictureSync, FileBufstream::Msg_AudioSyncLimit,
      0x12345};
  size_t at = 0;
  int splits = 0;
  while (at + 2 <= size) {
    const uint8_t op = data[at], len = data[at + 1];
    at += 2;
    // Zeroed because a payload may be shorter than the four bytes the control case copies out.
    uint8_t info[64] = {};
    const size_t n = std::min<size_t>({len, sizeof info, size - at});
    std::memcpy(info, data + at, n);
    at += n;
    switch (op % 4) {
      case 0: {  // sectors of zeros
        // At most 255 * 16 = 4080 bytes, below the 4096 given at opening.
        uint8_t* room = s->Reserve(static_cast<uint32_t>(len) * 16);
        if (room) {
          std::memset(room, 0, static_cast<size_t>(len) * 16);
          s->Commit(static_cast<uint32_t>(len) * 16);
        }
        break;
      }
      case 1:
        s->WriteThrough(info, static_cast<uint32_t>(n));
        break;
      case 2:
        // Only splits that succeed count towards the limit of three per input.
        if (splits < 3 && s->Split() == 0) ++splits;
        break;
      default: {
        int32_t value;
        std::memcpy(&value, info, 4);
        // The low two bits of op chose this case, so the upper six pick the message: op 23 gives
        // 23 % 4 = 3 and 23 >> 2 = 5, Msg_Vobu.
        s->Control(value, kMessages[(op >> 2) % (sizeof kMessages / sizeof kMessages[0])], info,
                   static_cast<uint32_t>(n));
      }
    }
  }
  s->Close();
  std::filesystem::remove_all(dir);
  return 0;
}
