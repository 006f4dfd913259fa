// Which program runs a command line, and the hand-over to the full program.
#include "app/FullProgram.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/CMyCmdLineInfo.h"
#include "formats/FormatRegistry.h"
#include "platform/Folders.h"

// Both ids must pass: a text import with a media export still returns FALSE, because the loop
// stops at the second id.
bool RunsWithoutMediaLayers(const CMyCmdLineInfo& info) {
  if (!info.HasOptions()) return false;
  if (info.QcMode == 1 || info.QcMode == 2) return false;
  for (const int nId : {info.ImportType, info.ExportType}) {
    const FormatDescriptor* format = FindFormat(nId);
    if (format && format->Has(FormatBatch_NeedsMediaOrImages) && !format->Has(FormatBatch_ConverterImages))
      return false;
  }
  return true;
}

bool RunsWithoutMediaLayers(const std::vector<std::string>& args) {
  CMyCmdLineInfo info;
  // The arguments are parsed into a temporary object, so the caller's options are not touched.
  info.ParseCommandLine(args);
  return RunsWithoutMediaLayers(info);
}

std::string FullProgramPath() { return GetRunningProgramFolder() + "/" + kFullProgramName; }

int ExecFullProgram(char** argv) {
  const std::string path = FullProgramPath();
  ::execv(path.c_str(), argv);
  // A successful execv does not return, so this is the failure path. errno is saved at once
  // because later library calls may change it.
  const int error = errno;
  std::fprintf(stderr, "quillo: the full program %s could not be started: %s\n", path.c_str(), std::strerror(error));
  // 127 is also what a shell returns for a command it cannot find.
  return 127;
}
