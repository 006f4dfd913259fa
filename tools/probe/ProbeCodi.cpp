// quillo-probe codi-cmd: the subtitle card commands of one caption row, formatted without a device.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CNativeFile.h"
#include "document/CQuilloDoc.h"
#include "platform/Reporter.h"
#include "tools/probe/Probe.h"

namespace {

// The command text as it stands, bytes outside printable ASCII as <XX>.
void PrintCommands(const char* label, const CaptionDeviceBlock& b) {
  // Builds the whole line before printing it. A literal "<" in the caption passes through
  // unchanged, so only the pattern "<" plus two hex digits plus ">" hints at an escaped byte.
  std::string s;
  for (int i = 0; i < b.OutLen; ++i) {
    const uint8_t c = b.Out[i];
    if (c >= 32 && c < 127) {
      s += static_cast<char>(c);
    } else {
      // "<0D>" takes four characters and the terminator, so eight bytes are enough for one escaped
      // byte.
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      s += hex;
    }
  }
  std::printf("%s %s\n", label, s.c_str());
}

}  // namespace

int ProbeCodiCmd(const ProbeArgs& args) {
  const char* usage = "codi-cmd TYPE FILE.cap ROW   (TYPE 13, 14 or 30)";
  if (args.size() != 3) return ProbeUsage(usage);
  const int type = std::atoi(args[0].c_str());
  // atoi turns text that is not a number into 0, which this test refuses as well.
  if (type != 13 && type != 14 && type != 30) return ProbeUsage(usage);
  const int row = std::atoi(args[2].c_str());
  CQuilloDoc doc;
  const int err = CNativeFile::Load(args[1], doc);
  if (err != 0) {
    std::fprintf(stderr, "Error: %d\n", err);
    return 1;
  }
  if (doc.GetRow(row) == nullptr) {
    std::fprintf(stderr, "no row %d\n", row);
    return 1;
  }
  CSilentReporter rep;
  CCaptionControl cc;
  cc.SetReporter(&rep);
  doc.SetRowFormatter(&cc);
  if (!cc.BeginFileMode(type, doc.GetProgramChannel())) return 1;
  CaptionDeviceBlock& b = cc.GetBlock();
  uint16_t mode = 0;
  bool blank = false;
  const bool ok = doc.FormatRowBytes(row, row, mode, blank);
  if (ok) {
    PrintCommands("caption", b);
    // The block still holds the row's commands. Emptying it first keeps them out of the "end"
    // line, which then shows only what CapDevEndOfCaption adds for the mode left by
    // FormatRowBytes.
    CapDevClearOutput(&b);
    CapDevEndOfCaption(&b, mode, false);
    PrintCommands("end", b);
  } else {
    std::printf("status=%d\n", b.Status);
  }
  cc.EndFileMode();
  return ok ? 0 : 1;
}
