// Fuzz target: the error colouring settings file reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "grid/ErrorSettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ErrorSettingsRecords records{};
  std::string message;
  ParseErrorSettingsFile(std::string_view(reinterpret_cast<const char*>(data), size), records, message);
  return 0;
}
