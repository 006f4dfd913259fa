// Saving one of the user's list files (the key map, the word substitutions) as a whole: to the path asked
// for, or else to the list's own file (its default, else the one in the installation folder, whose folder is
// created when missing), through a temporary file renamed over the target, so that a failed save leaves the
// old file as it was.
#pragma once

#include <string>
#include <string_view>

enum class UserFileSaveResult {
  Saved,
  CannotCreate,  // no file to save to, or its temporary file could not be created
  CannotWrite,   // the write or the rename failed; the old file is untouched
};

// The target: `strPath` when it is not empty, else `strDefault` when that is not empty, else `strInstalled`.
UserFileSaveResult SaveUserFile(const std::string& strPath, const std::string& strDefault,
                                const std::string& strInstalled, std::string_view bytes);
