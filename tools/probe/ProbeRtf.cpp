// quillo-probe commands of this topic.
#include "tools/probe/Probe.h"

#include <cstdio>

int ProbeRtfPlain(const ProbeArgs&) {
  std::fprintf(stderr, "not available yet\n");
  return 2;
}

int ProbeRtfCanon(const ProbeArgs&) {
  std::fprintf(stderr, "not available yet\n");
  return 2;
}

