// libFuzzer target: the MPEG-2 stream index, GOP analysis and user data readers on any bytes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "media/mpeg/CMpegFile.h"

// Puts the input in a scratch file, because the reader opens a path, then indexes it and passes
// group and user data records on to their parsers, whose results are ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The process id keeps parallel fuzzing processes off each other's file.
  static const std::string path = "/tmp/quillo-fuzz-mpeg-" + std::to_string(getpid()) + ".mpg";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  CMpegInput in;
  if (!in.Open(path)) return 0;
  MpegStreamIndex index;
  index.pInput = &in;
  if (CMpegFile::BuildStreamIndex(index, nullptr) == 0) {
    std::vector<uint8_t> bytes;
    std::vector<CaptionEntry> entries;
    for (size_t r = 0; r < index.codes.size(); ++r) {
      if (index.codes[r].nStartCode == 0xB8) CMpegFile::AnalyzeGop(index, static_cast<int>(r));
      if (index.codes[r].nStartCode == 0xB2 && CMpegFile::ReadRecordBytes(index, static_cast<int>(r), bytes)) {
        // One record goes through all three calls, whatever layout it really has.
        CMpegFile::GetUserDataPairs(bytes.data(), bytes.size(), MpegTarget_AtscSd, entries);
        CMpegFile::GetUserDataPairs(bytes.data(), bytes.size(), MpegTarget_CCubeLinear, entries);
        CMpegFile::GetDvdCaptionPairs(bytes.data(), bytes.size(), entries);
      }
    }
  }
  // Outside the index check, so input that fails indexing still gets here.
  CMpegFile::IsTransportStream(in);
  return 0;
}
