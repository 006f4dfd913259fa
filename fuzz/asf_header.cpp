// Fuzz target: ASF headers from random bytes through the header reader, and the rewrite of what it accepts
// (which must read back with the same commands).
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/timedtext/CWmvFile.h"
#include "platform/ByteIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CByteSource source(data, size);
  AsfHeaderInfo info;
  std::string error;
  if (!ParseAsfHeader(source, info, error)) return 0;
  std::vector<AsfHeaderInfo::Command> commands = {{1234, u"TEXT", u"Hello"}};
  const std::string rewritten = BuildAsfHeaderWithScripts(source, info, commands);
  AsfHeaderInfo again;
  if (!ParseAsfHeader(CByteSource(rewritten), again, error)) __builtin_trap();
  if (again.commands.size() != 1 || again.commands[0].strCommand != u"Hello") __builtin_trap();
  return 0;
}
