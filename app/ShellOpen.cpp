// The desktop's launcher.
#include "app/ShellOpen.h"

#include "ui/qt/DesktopOpen.h"

namespace {
// Holds the hook in a function static, so it exists before its first use even during start-up.
std::function<bool(const std::string&)>& Hook() {
  static std::function<bool(const std::string&)> s_hook;
  return s_hook;
}
}  // namespace

std::string ProgramFolderDocument(const std::string& strFolder, const std::string& strName) {
  if (strFolder.empty()) return strName;
  // "/opt/app" and "/opt/app/" give the same path. back() needs the check for an empty folder
  // above.
  return strFolder.back() == '/' ? strFolder + strName : strFolder + "/" + strName;
}

// An empty function brings the launcher back.
void SetDesktopOpenHook(std::function<bool(const std::string&)> hook) { Hook() = std::move(hook); }

std::string OpenWithDesktop(const std::string& strTarget) {
  if (Hook()) return Hook()(strTarget) ? std::string() : "The desktop's launcher could not open it.";
  return OpenWithDesktopLauncher(strTarget);
}
