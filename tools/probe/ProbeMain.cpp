// quillo-probe entry: dispatches the command name through one table.
#include "tools/probe/Probe.h"

#include <cstdio>
#include <cstring>

namespace {

// Maps the first command-line word to a probe function by a linear search through a table of name
// and function pairs. The chosen function gets the remaining words, and its return value becomes
// the exit code of the process. When no name matches, the known names go to stderr and the exit
// code is 2, the same code that ProbeUsage gives a command for wrong arguments.
struct ProbeCommand {
  const char* name;
  int (*run)(const ProbeArgs&);
};

// Both the dispatch and the list of commands in the usage text read this table, so one new row
// serves both.
constexpr ProbeCommand kCommands[] = {
    {"timecode", ProbeTimecode},
    {"settings-defaults", ProbeSettingsDefaults},
    {"rtf-plain", ProbeRtfPlain},
    {"rtf-canon", ProbeRtfCanon},
    {"cap-dump", ProbeCapDump},
    {"capdev", ProbeCapdev},
    {"decode608", ProbeDecode608},
    {"encode608", ProbeEncode608},
    {"cdp", ProbeCdp},
    {"decode708", ProbeDecode708},
    {"device-frame", ProbeDeviceFrame},
    {"device-send", ProbeDeviceSend},
    {"convert", ProbeConvert},
    {"formats", ProbeFormats},
    {"zip-queue", ProbeZipQueue},
    {"wmv-info", ProbeWmvInfo},
    {"wmv-read", ProbeWmvRead},
    {"wmv-write", ProbeWmvWrite},
    {"kwv-dump", ProbeKwvDump},
    {"stl-dump", ProbeStlDump},
    {"teletext-cache", ProbeTeletextCache},
    {"export-formats", ProbeExportFormats},
    {"import-formats", ProbeImportFormats},
    {"wizard-route", ProbeWizardRoute},
    {"ttml-times", ProbeTtmlTimes},
    {"tcread", ProbeTcRead},
    {"deck", ProbeDeck},
    {"mpeg-index", ProbeMpegIndex},
    {"mxf-walk", ProbeMxfWalk},
    {"dv-packs", ProbeDvPacks},
    {"stream-cut", ProbeStreamCut},
    {"codi-cmd", ProbeCodiCmd},
    {"modem-dial", ProbeModemDial},
    {"video-frame", ProbeVideoFrame},
    {"wfm-dump", ProbeWfmDump},
    {"shot-changes", ProbeShotChanges},
    {"render-row", ProbeRenderRow},
};

}  // namespace

// Returning the code lets a command print its usage and leave in a single return statement.
int ProbeUsage(const char* usage) {
  std::fprintf(stderr, "usage: quillo-probe %s\n", usage);
  return 2;
}

int main(int argc, char** argv) {
  if (argc >= 2) {
    for (const ProbeCommand& c : kCommands) {
      // With argc == 2 both pointers are equal, so the command gets an empty argument list.
      if (std::strcmp(argv[1], c.name) == 0) return c.run(ProbeArgs(argv + 2, argv + argc));
    }
  }
  std::fprintf(stderr, "usage: quillo-probe COMMAND ARGS...\ncommands:");
  for (const ProbeCommand& c : kCommands) std::fprintf(stderr, " %s", c.name);
  std::fprintf(stderr, "\n");
  return 2;
}
