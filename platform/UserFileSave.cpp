// Whole saves of the user's list files.
#include "platform/UserFileSave.h"

#include <filesystem>

#include "platform/CAtomicFile.h"
#include "platform/Folders.h"

// Picks one target path, then takes it through CAtomicFile in the fixed order Open, Write, Commit;
// the first step that fails decides the result.
UserFileSaveResult SaveUserFile(const std::string& strPath, const std::string& strDefault,
                                const std::string& strInstalled, std::string_view bytes) {
  std::string path = strPath;
  if (path.empty()) {
    path = !strDefault.empty() ? strDefault : strInstalled;
    // Only a fallback path gets its folder made; a path the caller gave goes to Open as it is.
    if (!path.empty()) EnsureFolder(std::filesystem::path(path).parent_path().string());
  }
  CAtomicFile file;
  if (path.empty() || !file.Open(path)) return UserFileSaveResult::CannotCreate;
  if (!file.Write(bytes) || !file.Commit()) return UserFileSaveResult::CannotWrite;
  return UserFileSaveResult::Saved;
}
