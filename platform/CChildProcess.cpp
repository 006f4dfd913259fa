// Child processes through posix_spawn (see CChildProcess.h).
#include "platform/CChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

std::string CChildProcess::FindProgram(const std::string& strName) {
  if (strName.empty()) return {};
  if (strName.find('/') != std::string::npos) return access(strName.c_str(), X_OK) == 0 ? strName : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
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
    for (const std::string& o : overrides)
      if (o.substr(0, o.find('=')) == name) replaced = true;
    if (!replaced) env.push_back(v);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());
  return env;
}

ChildProcessResult CChildProcess::Run(const std::vector<std::string>& args, const std::vector<std::string>& env,
                                      int nTimeoutMs, const std::string& strOutputFile) {
  ChildProcessResult result;
  if (args.empty() || args[0].empty() || args[0][0] != '/') {
    result.strError = "the program needs an absolute path";
    return result;
  }
  std::vector<char*> argv;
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
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.strError = std::strerror(rc);
    return result;
  }
  result.bStarted = true;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
  int status = 0;
  for (;;) {
    const pid_t w = waitpid(pid, &status, nTimeoutMs > 0 ? WNOHANG : 0);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) {
      result.strError = std::strerror(errno);
      return result;
    }
    if (nTimeoutMs > 0 && std::chrono::steady_clock::now() >= deadline) {
      // The child's own process group: what it started ends with it.
      ::kill(-pid, SIGTERM);
      for (int i = 0; i < 20 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ::kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.bTimedOut = true;
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Helpers the child left running in its group go too.
  ::kill(-pid, SIGKILL);
  if (WIFEXITED(status)) result.nExitCode = WEXITSTATUS(status);
  return result;
}
