// quillo-probe commands of this topic.
#include "tools/probe/Probe.h"

#include <cstdio>

int ProbeCdp(const ProbeArgs&) {
  std::fprintf(stderr, "not available yet\n");
  return 2;
}

int ProbeDecode708(const ProbeArgs&) {
  std::fprintf(stderr, "not available yet\n");
  return 2;
}

