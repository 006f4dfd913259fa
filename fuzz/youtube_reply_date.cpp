// Fuzz target: the date and time at the head of a YouTube Live reply: accepted fields are always in range.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "live/WebCaptionRequests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  std::tm t{};
  const ReplyDateResult r = ReadYouTubeReplyDate(reply, t);
  if (r == ReplyDateResult::kNone && size > 18) __builtin_trap();
  if (r == ReplyDateResult::kOk &&
      (t.tm_year < 0 || t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 ||
       t.tm_min > 59 || t.tm_sec > 59))
    __builtin_trap();
  return 0;
}
