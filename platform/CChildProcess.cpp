// Child processes through posix_spawn (see CChildProcess.h).
#include "platform/CChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

// Runs other programs as child processes, each in a process group of its own, so that ending the
// child also ends the helpers still in its group. Spawn starts a child and hands back a move-only
// handle; Poll and Wait watch it without blocking in waitpid, and Terminate ends it by force. Run
// chains these into one blocking call. A handle's pid is positive only while its child is still to
// be reaped, and every path that reaps it resets the pid to -1.
extern char** environ;

std::string CChildProcess::FindProgram(const std::string& strName) {
  if (strName.empty()) return {};
  // A name with a slash skips the PATH search and comes back unchanged, so a relative one is still
  // refused by Spawn.
  if (strName.find('/') != std::string::npos) return access(strName.c_str(), X_OK) == 0 ? strName : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The last entry has no colon after it: for "/usr/bin:/bin" (13 characters) start goes 0, 9, 14,
  // and 14 ends the loop.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    // Empty and relative entries are skipped, which keeps the result an absolute path.
    if (!dir.empty() && dir[0] == '/') {
      const std::string candidate = dir + "/" + strName;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return {};
}

std::vector<std::string> CChildProcess::EnvironmentWith(const std::vector<std::string>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string v = *e;
    const std::string name = v.substr(0, v.find('='));
    bool replaced = false;
    // Whole names are compared, so an override "PATH=/x" drops the inherited PATH but not PATHEXT.
    for (const std::string& o : overrides)
      if (o.substr(0, o.find('=')) == name) replaced = true;
    if (!replaced) env.push_back(v);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());
  return env;
}

CRunningChild::CRunningChild(CRunningChild&& o) noexcept
    : m_pid(o.m_pid), m_bEnded(o.m_bEnded), m_bTerminated(o.m_bTerminated), m_nExitCode(o.m_nExitCode),
      m_strError(std::move(o.m_strError)) {
  // Without this the moved-from handle's destructor would terminate the child that now belongs to
  // the new one.
  o.m_pid = -1;
}

CRunningChild& CRunningChild::operator=(CRunningChild&& o) noexcept {
  if (this != &o) {
    // A child this handle still runs is ended first, which can block for about a second.
    Terminate();
    m_pid = o.m_pid;
    m_bEnded = o.m_bEnded;
    m_bTerminated = o.m_bTerminated;
    m_nExitCode = o.m_nExitCode;
    m_strError = std::move(o.m_strError);
    o.m_pid = -1;
  }
  return *this;
}

CRunningChild::~CRunningChild() { Terminate(); }

// Must run while m_pid is still set, since the group is addressed by its negative.
void CRunningChild::Reaped(int nStatus) {
  // Helpers the child left running in its group go too.
  ::kill(-m_pid, SIGKILL);
  m_bEnded = true;
  // An exit(3) gives 3; death by a signal gives -1.
  m_nExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
  m_pid = -1;
}

bool CRunningChild::Poll() {
  if (m_bEnded || m_pid <= 0) return m_bEnded;
  int status = 0;
  pid_t w;
  do {
    w = waitpid(m_pid, &status, WNOHANG);
  } while (w < 0 && errno == EINTR);
  if (w == m_pid) {
    Reaped(status);
  } else if (w < 0) {
    // Not our child any more (reaped elsewhere): it has ended, with an unknown status.
    m_strError = std::strerror(errno);
    m_bEnded = true;
    m_pid = -1;
  }
  return m_bEnded;
}

// Polls before looking at the clock, so a timeout of zero or less still checks once.
bool CRunningChild::Wait(int nTimeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(nTimeoutMs, 0));
  while (!Poll()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void CRunningChild::Terminate() {
  // Zero or -1 must not reach kill below: negated, they would signal the caller's own group or
  // process 1.
  if (m_bEnded || m_pid <= 0) return;
  // The child's own process group: what it started ends with it.
  const pid_t pid = m_pid;
  ::kill(-pid, SIGTERM);
  int status = 0;
  // waitpid gives 0 while the child runs, so it has up to 20 x 50 ms = 1 second to exit after
  // SIGTERM.
  for (int i = 0; i < 20 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(-pid, SIGKILL);
  // Reaps the child if the loop did not, so no zombie stays.
  waitpid(pid, &status, 0);
  m_bTerminated = true;
  m_bEnded = true;
  m_nExitCode = -1;
  m_pid = -1;
}

CRunningChild CChildProcess::Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                                   const std::string& strOutputFile) {
  CRunningChild child;
  if (args.empty() || args[0].empty() || args[0][0] != '/') {
    child.m_strError = "the program needs an absolute path";
    return child;
  }
  std::vector<char*> argv;
  // The pointers borrow from `args`, which outlives the spawn call.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string out = strOutputFile.empty() ? std::string("/dev/null") : strOutputFile;
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Actions run in the order added, so standard error joins the output opened just above.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Group 0 means a new group whose id is the child's pid, which the kill(-pid) calls rely on.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself instead of setting errno.
  if (rc != 0) {
    child.m_strError = std::strerror(rc);
    return child;
  }
  child.m_pid = pid;
  return child;
}

ChildProcessResult CChildProcess::Run(const std::vector<std::string>& args, const std::vector<std::string>& env,
                                      int nTimeoutMs, const std::string& strOutputFile) {
  ChildProcessResult result;
  CRunningChild child = Spawn(args, env, strOutputFile);
  if (!child.IsStarted()) {
    result.strError = child.Error();
    return result;
  }
  result.bStarted = true;
  if (nTimeoutMs > 0) {
    if (!child.Wait(nTimeoutMs)) {
      child.Terminate();
      result.bTimedOut = true;
      return result;
    }
  } else {
    // With no timeout, one-second waits repeat until the child ends.
    while (!child.Wait(1000)) {
    }
  }
  if (!child.Error().empty()) {
    result.strError = child.Error();
    return result;
  }
  result.nExitCode = child.ExitCode();
  return result;
}
