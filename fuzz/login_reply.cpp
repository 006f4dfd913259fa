// Fuzz target: the cloud login reply scanner and the project list reader on random bytes; the values never
// run past a quote, a brace or a line end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "live/CCloudSpeechClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  for (const char* key : {"\"access_key\":", "\"secret_key\":", "\"error\":"}) {
    const std::string v = CCloudSpeechClient::ScanReplyValue(reply, key, key[1] != 'e');
    if (v.size() > reply.size() || v.find_first_of("\"}\r\n") != std::string::npos) __builtin_trap();
  }
  CloudProjects projects;
  std::string message;
  const int r = CCloudSpeechClient::ParseProjects(reply, projects, message);
  if (r != 0 && message.empty()) __builtin_trap();
  if (projects.ids.size() != projects.names.size()) __builtin_trap();
  return 0;
}
