// Runs the quillo executable as a child process for batch tests: stdin closed, its own settings folder,
// standard error captured.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/CAtomicFile.h"
#include "tests/TestFiles.h"

extern char** environ;

struct QuilloRun {
  int nExitCode = -1;  // -1 when the run ended by a signal
  int nSignal = 0;     // the signal that ended it
  std::string strErrors;
};

// How a batch run is started.
struct QuilloRunOptions {
  bool bStdinPipe = false;  // a pipe that stays open and never delivers a byte, instead of a closed stdin
  int timeoutSeconds = 60;
  // A program (absolute path) and its arguments that run quillo, e.g. "/usr/bin/prlimit" "--fsize=4096" "--".
  std::vector<std::string> wrapper;
  // Called with the child's process id as soon as it is started.
  std::function<void(pid_t)> onStarted;
  // The program's file name in the build folder: the converter "quillo", or the full program "quillo-full".
  std::string program = "quillo";
  // Variables added to the child's environment ("NAME=value").
  std::vector<std::string> extraEnv;
};

// Runs build/quillo with `args`; the settings folder is `configDir`; stdin is closed (or, with
// `bStdinPipe`, a pipe that stays open and never delivers a byte) and no display is set. A run that has
// not ended after `timeoutSeconds` is killed and reported with exit code -2.
inline QuilloRun RunQuillo(const std::vector<std::string>& args, const std::string& configDir,
                           const QuilloRunOptions& options) {
  const bool bStdinPipe = options.bStdinPipe;
  const int timeoutSeconds = options.timeoutSeconds;
  QuilloRun run;
  std::string quillo = std::string(QUILLO_BINARY_DIR) + "/" + options.program;
  std::string errPath =
      (std::filesystem::path(configDir).parent_path() / ("quillo-stderr-" + std::to_string(::getpid()) + ".txt")).string();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("QUILLO_CONFIG_DIR=", 0) == 0 ||
        v.rfind("XDG_STATE_HOME=", 0) == 0)
      continue;
    env.push_back(v);
  }
  env.push_back("QUILLO_CONFIG_DIR=" + configDir);
  // The application log goes beside the settings folder, not into the user's own state folder.
  env.push_back("XDG_STATE_HOME=" + (std::filesystem::path(configDir).parent_path() / "state").string());
  env.insert(env.end(), options.extraEnv.begin(), options.extraEnv.end());
  std::vector<std::string> argsCopy = options.wrapper;
  argsCopy.push_back(quillo);
  argsCopy.insert(argsCopy.end(), args.begin(), args.end());
  std::string exe = argsCopy.front();
  argsCopy.erase(argsCopy.begin());
  std::vector<char*> argv{exe.data()};
  for (std::string& a : argsCopy) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeFds[2] = {-1, -1};
  if (bStdinPipe && ::pipe(pipeFds) == 0) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  } else {
    posix_spawn_file_actions_addclose(&actions, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    if (options.onStarted) options.onStarted(pid);
    int status = 0;
    bool bEnded = false;
    for (int tick = 0; tick < timeoutSeconds * 100 && !bEnded; ++tick) {
      pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) bEnded = true;
      else ::usleep(10000);
    }
    if (bEnded) {
      if (WIFEXITED(status)) run.nExitCode = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) run.nSignal = WTERMSIG(status);
    } else {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      run.nExitCode = -2;
    }
  }
  if (pipeFds[0] >= 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.strErrors = ReadWholeFile(errPath);
  ::unlink(errPath.c_str());
  return run;
}

inline QuilloRun RunQuillo(const std::vector<std::string>& args, const std::string& configDir,
                           bool bStdinPipe = false, int timeoutSeconds = 60) {
  QuilloRunOptions options;
  options.bStdinPipe = bStdinPipe;
  options.timeoutSeconds = timeoutSeconds;
  return RunQuillo(args, configDir, options);
}
