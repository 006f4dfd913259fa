// Fuzz target: KWV files from random bytes through the line reader, the caption retrieval into the 608/708
// decoder and the frame-by-frame reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codec/CCapDecoder.h"
#include "codec/ICaptionRowSink.h"
#include "formats/broadcast/CKwvFile.h"

// Each of the three passes gets its own CKwvFile, so no reading position or state carries over
// from one to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    CKwvFile kwv;
    kwv.OpenInputBytes(bytes);
    uint8_t packet[CKwvFile::kMaxPacketBytes];
    char tc[12];
    for (int i = 0; i < 10000; ++i) {
      int n = 0, field = 0, line = 0;
      // An error or an empty packet ends the pass; the loop's count bounds it otherwise.
      if (kwv.ReadLine(packet, n, tc, field, line) != 0 || n == 0) break;
      // Byte 2 holds the packet's length less four: a value of 10 means n is 14, and the limit of
      // 258 allows at most 254.
      if (n < 4 || n > 258 || n != packet[2] + 4) __builtin_trap();
    }
  }
  {
    CKwvFile kwv;
    CCaptionRowCollector rows;
    CCapDecoder decoder;
    decoder.Init(nullptr, &rows, 1, 0);
    decoder.SetOptions(0x20F, false, false, false, false, false);
    decoder.BeginDecoding();
    kwv.RetrieveCCBytes(bytes, &decoder, nullptr);
    decoder.EndDecoding();
  }
  {
    CKwvFile kwv;
    // Frames are stepped only after the scan and the sync to time zero have both succeeded.
    if (kwv.OpenAndScanBytes(bytes) == 0 && kwv.SyncGetNextFrame(CTimecode(0, 0)) == 0)
      for (int i = 0; i < 1000 && kwv.NextFrame() == 0; ++i)
        if (kwv.FramePacketCount() > CKwvFile::kMaxFramePackets) __builtin_trap();
  }
  return 0;
}
