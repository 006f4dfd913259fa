// quillo-probe commands of this topic: time-code reading and writing, and the settings defaults.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/CTimecode.h"
#include "tools/probe/Probe.h"

namespace {

bool ParseInt(const std::string& s, long long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtoll(s.c_str(), &end, 10);
  return end && *end == '\0';
}

}  // namespace

// timecode MODE TEXT: prints the frame count and the normalised text.
// timecode MODE --frames N: prints the text of frame N.
int ProbeTimecode(const ProbeArgs& args) {
  const char* usage = "timecode MODE TEXT | timecode MODE --frames N";
  long long nMode = 0;
  if (args.size() < 2 || !ParseInt(args[0], nMode) || nMode < 0 || nMode > 3) return ProbeUsage(usage);
  if (args[1] == "--frames") {
    long long n = 0;
    if (args.size() != 3 || !ParseInt(args[2], n)) return ProbeUsage(usage);
    CTimecode tc(static_cast<int64_t>(n), static_cast<int>(nMode));
    std::printf("%s\n", tc.GetText().c_str());
    return 0;
  }
  if (args.size() != 2) return ProbeUsage(usage);
  CTimecode tc(args[1], static_cast<int>(nMode));
  std::printf("%d %s\n", tc.GetFrames(), tc.GetText().c_str());
  return 0;
}

int ProbeSettingsDefaults(const ProbeArgs&) {
  std::fprintf(stderr, "not available yet\n");
  return 2;
}
