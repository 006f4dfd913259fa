// quillo-probe capdev TYPE CHANNEL MODE ROW COL TEXT: the bytes the caption-device library builds for a
// plain-text caption, as hexadecimal words of one byte pair each, before parity.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "devices/capdev/CaptionDeviceLib.h"
#include "platform/TextEncoding.h"
#include "tools/probe/Probe.h"

namespace {

// Accepts a decimal number only if the whole string is used up and it lies within lo to hi, so
// "12x" and "" fail. An overflowing number is clamped by strtol and then fails the range test. On
// failure out keeps its value.
bool ParseInt(const std::string& s, int lo, int hi, int& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (*end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// The match is exact and case-sensitive; 0 means no such channel, which the caller turns into the
// usage message.
int ParseChannel(const std::string& s) {
  static const struct { const char* Name; int Mask; } kChannels[] = {
      {"CC1", kCapChanCC1}, {"CC2", kCapChanCC2}, {"CC3", kCapChanCC3}, {"CC4", kCapChanCC4}};
  for (const auto& c : kChannels)
    if (s == c.Name) return c.Mask;
  return 0;
}

}  // namespace

int ProbeCapdev(const ProbeArgs& args) {
  const char* usage =
      "capdev TYPE CHANNEL MODE ROW COL TEXT  (TYPE 0-49, CHANNEL CC1-CC4, MODE 0-6, ROW 1-15, COL 0-31)";
  int type = 0, mode = 0, row = 0, col = 0;
  // The count is tested first, so the short circuit keeps args[0] to args[4] from being read when
  // missing.
  if (args.size() != 6 || !ParseInt(args[0], 0, 49, type) || !ParseInt(args[2], 0, 6, mode) ||
      !ParseInt(args[3], 1, 15, row) || !ParseInt(args[4], 0, 31, col))
    return ProbeUsage(usage);
  const int channel = ParseChannel(args[1]);
  if (channel == 0) return ProbeUsage(usage);

  // Type and channel go into the block before the preamble call, which is handed nothing else.
  static CaptionDeviceBlock block;
  CapDevInit(&block);
  CapDevSetType(&block, static_cast<unsigned>(type));
  block.Channel = static_cast<uint16_t>(channel);
  if (!CapDevBuildPreamble(&block)) {
    std::fprintf(stderr, "status %d\n", block.Status);
    return 1;
  }
  // The length passed on counts UTF-16 units, so "é" counts 1, not its 2 UTF-8 bytes.
  const std::u16string text = Utf8ToUtf16(args[5]);
  CaptionLayoutInfo info = {};
  info.Mode = mode;
  info.BaseRow = row;
  info.Indent = col;
  info.Justify = kCapJustLeft;
  CapDevClearOutput(&block);
  if (!CapDevEncodeCaption(&block, &info, false, text.data(), static_cast<int>(text.size()), nullptr)) {
    std::fprintf(stderr, "status %d\n", block.Status);
    return 1;
  }
  std::string line;
  char word[8];
  for (int i = 0; i < block.OutLen; i += 2) {
    // An odd last byte is padded with 00: bytes 14 20 41 print as "1420 4100".
    const unsigned b2 = i + 1 < block.OutLen ? block.Out[i + 1] : 0;
    std::snprintf(word, sizeof word, "%s%02X%02X", i == 0 ? "" : " ", block.Out[i], b2);
    line += word;
  }
  std::printf("%s\n", line.c_str());
  return 0;
}
