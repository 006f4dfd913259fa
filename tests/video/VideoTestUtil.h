// Helpers of the caption rendering tests: an output folder in the build tree for images a person can
// open, and running an outside checker (Pillow, pngcheck, FreeType's Python binding) on them.
#pragma once

#include "document/RichTextFormat.h"
#include "platform/CChildProcess.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace videotest {

// A caption font record of a face and a height in twips.
inline CHARFORMATW Face(const std::u16string& name, int twips) {
  CHARFORMATW cf;
  cf.dwMask = CFM_FACE | CFM_SIZE;
  cf.SetFaceName(name);
  cf.yHeight = twips;
  return cf;
}

// build/test-output/video/, created on first use.
inline std::string OutputDir() {
  const std::string dir = std::string(QUILLO_BINARY_DIR) + "/test-output/video";
  std::filesystem::create_directories(dir);
  return dir;
}

// Runs python3 with a script and its arguments; the script's standard output and error in *pOutput.
// -1 when python3 cannot be started.
inline int RunPython(const std::string& script, const std::vector<std::string>& args, std::string* pOutput) {
  // The system's interpreter, whose modules the packages of scripts/install-deps provide.
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? std::string("/usr/bin/python3")
                                                                         : CChildProcess::FindProgram("python3");
  if (python.empty()) return -1;
  // Tests run in parallel processes: each run has an output file of its own.
  static int s_nRun = 0;
  const std::string out =
      OutputDir() + "/python-output-" + std::to_string(getpid()) + "-" + std::to_string(++s_nRun) + ".txt";
  std::vector<std::string> argv = {python, "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  const ChildProcessResult r = CChildProcess::Run(argv, CChildProcess::EnvironmentWith({}), 60000, out);
  if (!r.bStarted) return -1;
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  if (pOutput) *pOutput = ss.str();
  std::filesystem::remove(out);
  return r.nExitCode;
}

// TRUE when the module imports; a missing checker is a test failure (scripts/install-deps installs it).
inline bool PythonHas(const std::string& module) {
  return RunPython("import " + module, {}, nullptr) == 0;
}
#define QUILLO_REQUIRE_PYTHON_MODULE(m) \
  if (!videotest::PythonHas(m)) FAIL() << "python3 module " << (m) << " is missing (scripts/install-deps)"

}  // namespace videotest
