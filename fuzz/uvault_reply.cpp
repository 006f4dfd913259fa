// Fuzz target: the judgement of a Uvault reply: only a result of exactly "fault" fails, and the values
// taken never exceed the reply.
#include <cstddef>
#include <cstdint>
#include <string>

#include "live/WebCaptionRequests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  const UvaultVerdict v = JudgeUvaultReply(reply);
  if (v.bFault != (v.strResult == "fault")) __builtin_trap();
  if (v.strResult.size() > size || v.strReason.size() > size) __builtin_trap();
  return 0;
}
