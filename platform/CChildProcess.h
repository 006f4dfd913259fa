// Running another program as a child process: an absolute program path and an argument vector (never a
// shell), an environment given in full, standard input from /dev/null, standard output and error into a
// file or discarded, and a time limit after which the child and the processes it started are ended.
#pragma once

#include <string>
#include <vector>

struct ChildProcessResult {
  bool bStarted = false;   // the program could be started
  bool bTimedOut = false;  // it was ended at the time limit
  int nExitCode = -1;      // its exit status (-1 when it did not exit normally)
  std::string strError;    // why it could not be started
};

class CChildProcess {
public:
  // The absolute path of a program found on PATH (or the name itself when it holds a '/'), empty when none.
  static std::string FindProgram(const std::string& strName);

  // The current environment with the named variables replaced or added ("NAME=value").
  static std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides);

  // Runs args[0] with args; waits at most nTimeoutMs (0: no limit). The child runs in a process group of
  // its own, which is ended (SIGTERM, then SIGKILL) at the time limit. strOutputFile: where standard output
  // and error go (empty: /dev/null).
  static ChildProcessResult Run(const std::vector<std::string>& args, const std::vector<std::string>& env,
                                int nTimeoutMs, const std::string& strOutputFile = {});
};
