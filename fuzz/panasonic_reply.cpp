// Fuzz target: Panasonic STX/ETX replies: judging, the operation query and the time read stay within the
// reply and give a known state and a digit-only time text.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devices/tcvtr/TimecodeDeviceLib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t buf[kPanaMaxReply] = {};
  const int n = static_cast<int>(size < sizeof buf ? size : sizeof buf);
  std::memcpy(buf, data, static_cast<size_t>(n));
  PanaStxJudgeReply(buf, n, size > 0 && data[0] & 1);
  uint32_t state = 0;
  int speed = 0;
  PanaStxParseOperation(buf, n, &state, &speed);
  if (speed < 0 || speed > 5 || (state & (state - 1)) != 0 || state > 128) __builtin_trap();
  char text[kTcTextSize] = {};
  if (PanaStxParseTimeReply(buf, n, text) == kTcOk) {
    for (int i : {0, 1, 3, 4, 6, 7, 9, 10})
      if (text[i] < '0' || text[i] > '9') __builtin_trap();
  }
  return 0;
}
