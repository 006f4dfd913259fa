// quillo-probe commands of the live distribution: stream-cut.
#include <cctype>
#include <cstdio>

#include "live/CStreamTranslator.h"
#include "tools/probe/Probe.h"

// Turns one argument of hex digits into bytes and prints each caption text that CutCaptionStream
// cuts from them, one per line.
int ProbeStreamCut(const ProbeArgs& args) {
  const char* usage = "stream-cut HEX   (608 bytes as sent to a caption device, e.g. 1420484914 2F)";
  if (args.size() != 1) return ProbeUsage(usage);
  std::vector<uint8_t> bytes;
  int nibbles = 0;
  unsigned value = 0;
  for (char c : args[0]) {
    if (c == ' ' || c == ':') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return ProbeUsage(usage);
    // OR with 0x20 lowers an ASCII letter, so 'F' and 'f' both give 15; "2F" becomes 2 * 16 + 15 =
    // 47.
    value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
    if (++nibbles == 2) {
      bytes.push_back(static_cast<uint8_t>(value));
      nibbles = 0;
      value = 0;
    }
  }
  // A digit left without its partner is refused, not padded.
  if (nibbles != 0) return ProbeUsage(usage);
  for (const std::string& text : CutCaptionStream(bytes.data(), bytes.size()))
    std::printf("%s\n", RenderCaptionText(text).c_str());
  return 0;
}
