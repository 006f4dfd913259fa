// Fuzz target: Sony 9-pin replies: the judge never reads past what came, and a time read gives status 0,
// 9 or 10 with a valid time text only on 0.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devices/tcvtr/TimecodeDeviceLib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t buf[kSonyMaxReply] = {};
  const int got = static_cast<int>(size < sizeof buf ? size : sizeof buf);
  std::memcpy(buf, data, static_cast<size_t>(got));
  int expected = 0;
  Sony9PinJudgeReply(buf, got, &expected);
  if (expected < 0 || expected > kSonyMaxReply) __builtin_trap();
  char text[kTcTextSize] = {};
  uint8_t frames = 0;
  const int s = Sony9PinParseTimeReply(buf, got, expected, text, &frames);
  if (s != kTcOk && s != kTcNoReply && s != kTcBadValue) __builtin_trap();
  if (s == kTcOk && (std::strlen(text) != 11 || text[2] != ':')) __builtin_trap();
  return 0;
}
