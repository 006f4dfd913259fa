// The desktop's launcher.
#include "ui/qt/DesktopOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <filesystem>
#include <thread>

extern char** environ;

namespace {
// How long a launcher is watched for a failure it reports at once; one that runs longer is opening the target.
constexpr auto kFirstMoment = std::chrono::milliseconds(1500);
}  // namespace

std::string OpenWithDesktopLauncher(const std::string& strTarget) {
  if (strTarget.empty()) return "There is nothing to open.";
  std::error_code ec;
  std::string launcher;
  for (const char* candidate : {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open", "/bin/xdg-open"})
    if (std::filesystem::exists(candidate, ec)) {
      launcher = candidate;
      break;
    }
  if (launcher.empty()) return "No program to open it was found: the desktop's launcher (xdg-open) is not installed.";
  std::string arg0 = launcher, arg1 = strTarget;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, launcher.c_str(), nullptr, nullptr, argv, environ) != 0)
    return "The desktop's launcher (" + launcher + ") could not be started.";
  const auto until = std::chrono::steady_clock::now() + kFirstMoment;
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
      // The launcher's own exit codes: 2 the file is missing, 3 no program for it, 4 the opening failed.
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (code == 3) return "No program to open it was found: the desktop's launcher (xdg-open) knows none for it.";
      if (code == 2) return "The desktop's launcher (xdg-open) did not find it.";
      return "The desktop's launcher (xdg-open) could not open it (exit status " + std::to_string(code) + ").";
    }
    if (done < 0) return {};
    if (QCoreApplication::instance())
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Still running: it is showing the target. Reaped when it ends, without holding up the window.
  std::thread([pid] {
    int st = 0;
    waitpid(pid, &st, 0);
  }).detach();
  return {};
}
