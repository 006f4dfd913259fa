// Fuzz target: caption-sync submissions from random bytes, read back under a listed name from the input's
// first byte; the job id is never longer than 13 characters and the attributes stay in range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "live/CAutoMatchAccount.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t nameLen = size > 0 ? data[0] % 40 : 0;
  const size_t at = size > 0 ? 1 : 0;
  const size_t n = std::min(nameLen, size - at);
  const std::string name(reinterpret_cast<const char*>(data + at), n);
  const std::string_view text(reinterpret_cast<const char*>(data + at + n), size - at - n);
  const AutoMatchJob job = CAutoMatchAccount::ParseSubmission(text, name);
  if (job.strJobId.size() > 13 || job.nDisplayMode < 0 || job.nDisplayMode > 2 || job.nCaptionPosition < 0 ||
      job.nCaptionPosition > 1 || job.strTextFile.size() > text.size())
    __builtin_trap();
  return 0;
}
