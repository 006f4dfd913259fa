// Fuzz target: the Cavena STU reply reader fed a byte at a time: a reply never grows past the largest
// message, and one that is done holds exactly its declared length.
#include <cstddef>
#include <cstdint>

#include "live/CavenaMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCavenaReplyReader r;
  for (size_t i = 0; i < size; ++i) {
    const CCavenaReplyReader::State s = r.Feed(data[i]);
    if (r.Bytes().size() >= kCavenaMaxMessage) __builtin_trap();
    if (s == CCavenaReplyReader::State::kDone) {
      const size_t declared = static_cast<size_t>(r.Bytes()[0] | (r.Bytes()[1] << 8)) + 2;
      if (r.Bytes().size() != declared || declared < kCavenaHeaderSize) __builtin_trap();
      if (r.Status() >= 0 && r.Code() != kCavenaSubtitleControlReply) __builtin_trap();
    }
    if (s != CCavenaReplyReader::State::kMore) r.Reset();
  }
  return 0;
}
