// The desktop's launcher.
#include "app/ShellOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <thread>

extern char** environ;

namespace {
std::function<bool(const std::string&)>& Hook() {
  static std::function<bool(const std::string&)> s_hook;
  return s_hook;
}
}  // namespace

std::string ProgramFolderDocument(const std::string& strFolder, const std::string& strName) {
  if (strFolder.empty()) return strName;
  return strFolder.back() == '/' ? strFolder + strName : strFolder + "/" + strName;
}

void SetDesktopOpenHook(std::function<bool(const std::string&)> hook) { Hook() = std::move(hook); }

bool OpenWithDesktop(const std::string& strTarget) {
  if (Hook()) return Hook()(strTarget);
  if (strTarget.empty()) return false;
  std::error_code ec;
  std::string launcher;
  for (const char* candidate : {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open", "/bin/xdg-open"})
    if (std::filesystem::exists(candidate, ec)) {
      launcher = candidate;
      break;
    }
  if (launcher.empty()) return false;
  std::string arg0 = launcher, arg1 = strTarget;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, launcher.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // Reaped when it ends, without holding up the window.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}
