// quillo-probe kwv-dump FILE: one line per data line of a KWV file: the frame (counted by changes of the time
// code, from 0), the time code, the field, the line and the expanded packet in hexadecimal. A reading fault
// prints its result code and ends with 1.
#include <cstdio>
#include <string>

#include "formats/broadcast/CKwvFile.h"
#include "tools/probe/Probe.h"

int ProbeKwvDump(const ProbeArgs& args) {
  if (args.size() != 1) return ProbeUsage("kwv-dump FILE");
  CKwvFile kwv;
  if (!kwv.OpenInput(args[0])) {
    std::fprintf(stderr, "cannot open %s\n", args[0].c_str());
    return 1;
  }
  uint8_t packet[CKwvFile::kMaxPacketBytes];
  char tc[12];
  std::string previous;
  long frame = -1;
  for (;;) {
    int n = 0, field = 0, line = 0;
    const int r = kwv.ReadLine(packet, n, tc, field, line);
    if (r != 0) {
      std::printf("error %d at line %d\n", r, kwv.LinesRead());
      return 1;
    }
    if (n == 0) return 0;
    if (previous != tc) {
      ++frame;
      previous = tc;
    }
    std::printf("%ld\t%s\t%d\t%d\t", frame, tc, field, line);
    for (int i = 0; i < n; ++i) std::printf("%02X", packet[i]);
    std::printf("\n");
  }
}
