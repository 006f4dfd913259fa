// quillo-probe ttml-times FILE [RATE_INDEX [MODE]]: each paragraph of a timed-text document with its begin
// and end decoded as the importer decodes them, in frames of the import rate (the document's own rate when
// it gives one, else RATE_INDEX, 29.97 by default), one paragraph a line: "N BEGIN END" ("-" for a time the
// paragraph lacks).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/timedtext/CSmpteTt.h"
#include "platform/CAtomicFile.h"
#include "tools/probe/Probe.h"

int ProbeTtmlTimes(const ProbeArgs& args) {
  if (args.empty()) return ProbeUsage("ttml-times FILE [RATE_INDEX [MODE]]");
  std::string bytes;
  if (!ReadWholeFile(args[0], bytes)) {
    std::fprintf(stderr, "cannot read %s\n", args[0].c_str());
    return 1;
  }
  const int index = args.size() > 1 ? std::atoi(args[1].c_str()) : 1;
  const int mode = args.size() > 2 ? std::atoi(args[2].c_str()) & 3 : 0;
  double rate = 0;
  const auto times = CSmpteTt::ListParagraphTimes(bytes, index, mode, &rate);
  std::printf("rate %.3f\n", rate);
  int n = 0;
  for (const auto& t : times) {
    std::string b = t.nBegin < 0 ? "-" : std::to_string(t.nBegin), e = t.nEnd < 0 ? "-" : std::to_string(t.nEnd);
    std::printf("%d %s %s\n", ++n, b.c_str(), e.c_str());
  }
  return 0;
}
