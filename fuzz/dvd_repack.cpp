// libFuzzer target: the DVD program stream repack on any bytes. The first byte chooses the size of the pieces
// the stream is read in; the bytes are also the source whose first pack header gives the mux rate. The repack
// must end, and what it writes when it succeeds is whole 2048-byte packs.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/outside/ProgramStreamMux.h"
#include "platform/ByteIO.h"

namespace {

// The source file of the runs, removed when the fuzzer ends (registered once the path exists, so it is
// removed before the path goes).
const std::string& SourcePath() {
  static const std::string path = "/tmp/fuzz_dvd_repack." + std::to_string(::getpid()) + ".mpg";
  static const bool bRegistered = std::atexit([] { std::remove(path.c_str()); }) == 0;
  (void)bRegistered;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + size_t(data[0]) * 64;
  ++data;
  --size;
  const std::string& source = SourcePath();
  if (std::FILE* f = std::fopen(source.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  size_t at = 0;
  const ProgramStreamReadFn read = [&](uint8_t* p, size_t n) {
    const size_t take = std::min({n, piece, size - at});
    std::memcpy(p, data + at, take);
    at += take;
    return static_cast<int>(take);
  };
  CByteSink out;
  std::string why;
  if (RepackDvdProgramStream(source, read, out, &why) && out.Bytes().size() % 2048 != 0) std::abort();
  return 0;
}
