// Running another program as a child process: an absolute program path and an argument vector (never a
// shell), an environment given in full, standard input from /dev/null, standard output and error into a
// file or discarded, and a time limit after which the child and the processes it started are ended. A
// child can also be started without waiting: the caller then polls it or waits for it with a bound, so
// that a window can go on painting meanwhile.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildProcessResult {
  bool bStarted = false;   // the program could be started
  bool bTimedOut = false;  // it was ended at the time limit
  int nExitCode = -1;      // its exit status (-1 when it did not exit normally)
  std::string strError;    // why it could not be started
};

// A started child process. It runs in a process group of its own; what is still running of it when the
// handle goes is ended (SIGTERM, then SIGKILL) and reaped.
class CRunningChild {
public:
  CRunningChild() = default;
  CRunningChild(CRunningChild&& o) noexcept;
  CRunningChild& operator=(CRunningChild&& o) noexcept;
  CRunningChild(const CRunningChild&) = delete;
  CRunningChild& operator=(const CRunningChild&) = delete;
  ~CRunningChild();

  bool IsStarted() const { return m_pid > 0 || m_bEnded; }
  const std::string& Error() const { return m_strError; }
  pid_t Pid() const { return m_pid; }
  // TRUE once the child has ended (it is reaped then, and the helpers it left in its group are ended).
  bool Poll();
  // Waits at most nTimeoutMs for the end; TRUE when the child has ended.
  bool Wait(int nTimeoutMs);
  // Ends the child's process group now.
  void Terminate();
  bool HasEnded() const { return m_bEnded; }
  bool WasTerminated() const { return m_bTerminated; }
  // The exit status (-1 when it did not exit normally or has not ended).
  int ExitCode() const { return m_nExitCode; }

private:
  friend class CChildProcess;
  void Reaped(int nStatus);
  pid_t m_pid = -1;
  bool m_bEnded = false;
  bool m_bTerminated = false;
  int m_nExitCode = -1;
  std::string m_strError;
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

  // Starts args[0] as Run does and returns at once; IsStarted() tells whether it could be started.
  static CRunningChild Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                             const std::string& strOutputFile = {});
};
