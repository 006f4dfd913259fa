// quillo-probe commands of this topic.
#include "tools/probe/Probe.h"

#include <cstdio>

int ProbeDecode608(const ProbeArgs&) {
  std::fprintf(stderr, "not available yet\n");
  return 2;
}

int ProbeEncode608(const ProbeArgs&) {
  std::fprintf(stderr, "not available yet\n");
  return 2;
}

