// Fuzz target: ASF headers from random bytes through the header reader, the rewrite of what it accepts
// (which must read back with the same commands), and the data packets that follow the header through the
// packet parser.
#include <algorithm>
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

  // The packets after the Data Object's own 50 bytes, each of the header's packet size (the last one may be
  // short), as the file scan feeds them.
  size_t at = static_cast<size_t>(info.nHeaderSize) + 50;
  if (at > size || info.nPacketSize == 0) return 0;
  CAsfPacketParser parser(info);
  const size_t packet = std::min<size_t>(info.nPacketSize, 1u << 16);
  while (at < size) {
    const size_t n = std::min(packet, size - at);
    if (!parser.Feed(data + at, n, at, error)) break;
    at += n;
  }
  for (const auto& c : parser.scripts)
    if (c.strType.find(u'\0') != std::u16string::npos) __builtin_trap();
  (void)parser.AvgTimePerFrame();
  return 0;
}
