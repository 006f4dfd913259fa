// Fuzz target: the Base64 608 data decoder of smpte:data on arbitrary text, in every time-code mode; every
// packet it hands on must lie within its bytes and its frames must not go back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/timedtext/CSmpteTt.h"

namespace {
struct State {
  uint32_t last = 0;
  size_t n = 0;
};
void OnPacket(void* user, uint32_t frame, const uint8_t* p) {
  State& s = *static_cast<State*>(user);
  if (frame < s.last) std::abort();
  s.last = frame;
  volatile uint8_t sum = static_cast<uint8_t>(p[0] + p[1] + p[2] + p[3]);
  (void)sum;
  ++s.n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  State state;
  C608DataDecoder decoder(data[0], (data[0] & 1) != 0, OnPacket, &state);
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  // Fed in two parts, as text split over lines arrives.
  decoder.Feed(text.substr(0, text.size() / 2));
  decoder.Feed(text.substr(text.size() / 2));
  if (decoder.Packets() != state.n) std::abort();
  return 0;
}
