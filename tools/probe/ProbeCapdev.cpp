// quillo-probe commands of this topic.
#include "tools/probe/Probe.h"

#include <cstdio>

int ProbeCapdev(const ProbeArgs&) {
  std::fprintf(stderr, "not available yet\n");
  return 2;
}

