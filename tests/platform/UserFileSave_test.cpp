// Whole saves of the user's list files: which file a save goes to, the folder made for it, and a failed save
// that leaves the old file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/UserFileSave.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(UserFileSave, TargetFolderAndFailures) {
  const fs::path root = fs::path(QUILLO_BINARY_DIR) / "test-tmp-user-file-save";
  fs::remove_all(root);
  const std::string given = (root / "given.txt").string();
  const std::string def = (root / "docs" / "list.txt").string();
  const std::string installed = (root / "install" / "list.txt").string();
  fs::create_directories(root);
  // A path asked for wins; nothing else is made.
  EXPECT_EQ(SaveUserFile(given, def, installed, "a"), UserFileSaveResult::Saved);
  EXPECT_EQ(Contents(given), "a");
  EXPECT_FALSE(fs::exists(root / "docs"));
  // Without one: the default, its folder created; else the installed file.
  EXPECT_EQ(SaveUserFile("", def, installed, "b"), UserFileSaveResult::Saved);
  EXPECT_EQ(Contents(def), "b");
  EXPECT_EQ(SaveUserFile("", "", installed, "c"), UserFileSaveResult::Saved);
  EXPECT_EQ(Contents(installed), "c");
  // Nowhere to save, or a folder in the way: nothing written.
  EXPECT_EQ(SaveUserFile("", "", "", "d"), UserFileSaveResult::CannotCreate);
  EXPECT_EQ(SaveUserFile((root / "docs").string(), def, installed, "e"), UserFileSaveResult::CannotCreate);
  EXPECT_EQ(Contents(def), "b");
  // A full device: the write fails, reported as such (a character device is written through).
  if (fs::exists("/dev/full")) {
    EXPECT_EQ(SaveUserFile("/dev/full", "", "", "f"), UserFileSaveResult::CannotWrite);
  }
  fs::remove_all(root);
}

}  // namespace
