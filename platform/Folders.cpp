// Folders of the program and the user.
#include "platform/Folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Finds folders from environment variables and the file system, falling back when a variable gives
// nothing. Env turns unset and empty into the same empty string, so its callers need one test.
// Only EnsureFolder creates anything on disk.
std::string Env(const char* name) {
  const char* p = std::getenv(name);
  return p && *p ? std::string(p) : std::string();
}

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  // Equal only when both strings end together: "Documents" against "Documents2" stops with '2'
  // left over and fails.
  return i == a.size() && !b[i];
}

}  // namespace

std::string GetRunningProgramFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // An unreadable link leaves the working directory at the time of the call as the answer.
  if (ec || exe.empty()) return fs::current_path(ec).string();
  return exe.parent_path().string();
}

std::string GetProgramFolder(const std::string& strExePath) {
  if (!strExePath.empty()) {
    std::string s = strExePath;
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    return s;
  }
  return GetRunningProgramFolder();
}

std::string GetUserProfileFolder() {
  std::string home = Env("HOME");
  return home.empty() ? std::string(".") : home;
}

std::string GetUserDocumentsFolder() {
  std::string xdg = Env("XDG_DOCUMENTS_DIR");
  std::error_code ec;
  if (!xdg.empty() && fs::is_directory(xdg, ec)) return xdg;
  fs::path home = GetUserProfileFolder();
  // An error opening or advancing sets ec and ends the scan. Directory order is unspecified, so
  // either name may win when both exist.
  for (fs::directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if ((EqualsNoCase(name, "Documents") || EqualsNoCase(name, "My Documents")) && it->is_directory(ec))
      return it->path().string();
  }
  return {};
}

std::string GetStateFolder() {
  std::string state = Env("XDG_STATE_HOME");
  if (!state.empty()) return state + "/quillora";
  return GetUserProfileFolder() + "/.local/state/quillora";
}

std::string GetSystemTempFolder() {
  std::string t = Env("TMPDIR");
  return t.empty() ? std::string("/tmp") : t;
}

bool EnsureFolder(const std::string& strFolder) {
  std::error_code ec;
  fs::create_directories(strFolder, ec);
  // Looks again because create_directories also returns false for a folder that already existed.
  return fs::is_directory(strFolder, ec);
}
