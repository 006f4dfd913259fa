// Program and user folders.
#include "platform/Folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Checks where the program, state and documents folders come from: a given setting first, then the
// environment, then a default. The second test points HOME at a scratch folder, so the defaults do
// not depend on the user's real one.
TEST(Folders, ProgramFolderPrefersTheSetting) {
  EXPECT_EQ(GetProgramFolder("/opt/quillora/"), "/opt/quillora");
  std::string running = GetRunningProgramFolder();
  EXPECT_TRUE(fs::is_directory(running));
  EXPECT_EQ(GetProgramFolder(""), running);
}

TEST(Folders, StateAndDocumentsFolders) {
  char templ[] = "/tmp/quillo-home-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  std::string state = getenv("XDG_STATE_HOME") ? getenv("XDG_STATE_HOME") : "";
  std::string docs = getenv("XDG_DOCUMENTS_DIR") ? getenv("XDG_DOCUMENTS_DIR") : "";
  setenv("HOME", templ, 1);
  unsetenv("XDG_STATE_HOME");
  unsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(GetStateFolder(), std::string(templ) + "/.local/state/quillora");
  EXPECT_EQ(GetUserDocumentsFolder(), "");
  // The documents folder is reported only once it exists, unlike the state folder, whose path is
  // returned without being there.
  fs::create_directory(fs::path(templ) / "My Documents");
  EXPECT_EQ(GetUserDocumentsFolder(), std::string(templ) + "/My Documents");
  setenv("XDG_STATE_HOME", "/x/state", 1);
  EXPECT_EQ(GetStateFolder(), "/x/state/quillora");
  fs::remove_all(templ);
  if (!home.empty()) setenv("HOME", home.c_str(), 1);
  // An empty saved text stands for a variable that was not set, so the test's own value is removed
  // again.
  if (state.empty()) unsetenv("XDG_STATE_HOME");
  else setenv("XDG_STATE_HOME", state.c_str(), 1);
  if (!docs.empty()) setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
}

}  // namespace
