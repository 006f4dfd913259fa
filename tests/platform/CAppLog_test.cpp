// Application log: when it is written, where, and that texts are appended whole.
#include "platform/CAppLog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Every test works in a fresh folder of its own, so a log left by one cannot satisfy another.
class AppLogFolder : public ::testing::Test {
protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the six X in place.
    char templ[] = "/tmp/quillo-log-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    m_dir = templ;
  }
  void TearDown() override { fs::remove_all(m_dir); }
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path m_dir;
};

TEST_F(AppLogFolder, WrittenBeforeSettingsExistAndOnlyWhenOnAfterwards) {
  CAppLog log;
  fs::path folder = m_dir / "state" / "quillora";  // created on the first write
  log.SetFolder(folder.string());
  EXPECT_TRUE(log.Write("Error: bad option\r\n"));
  EXPECT_EQ(log.GetPath(), (folder / "QuilloraLogFile.txt").string());
  // Before this call the log writes unconditionally; from here the second flag decides. The final
  // comparison also shows that the refused text is dropped, not held back until logging is on
  // again.
  log.SetSettingsState(true, false);
  EXPECT_FALSE(log.Write("not written\r\n"));
  log.SetSettingsState(true, true);
  std::string longText(10000, 'x');  // nothing is cut
  EXPECT_TRUE(log.Write(longText));
  EXPECT_EQ(Read(folder / "QuilloraLogFile.txt"), "Error: bad option\r\n" + longText);
}

TEST_F(AppLogFolder, DefaultFolderIsTheStateFolder) {
  // The environment is shared by the whole process, so the old value is put back; an empty one
  // counts as unset. The checks between are EXPECT, which lets a failure still reach the restore.
  std::string saved = getenv("XDG_STATE_HOME") ? getenv("XDG_STATE_HOME") : "";
  setenv("XDG_STATE_HOME", m_dir.c_str(), 1);
  CAppLog log;
  EXPECT_TRUE(log.Write("line\r\n"));
  EXPECT_EQ(log.GetPath(), (m_dir / "quillora" / "QuilloraLogFile.txt").string());
  if (saved.empty()) unsetenv("XDG_STATE_HOME");
  else setenv("XDG_STATE_HOME", saved.c_str(), 1);
}

TEST_F(AppLogFolder, UnwritableFolderIsSilent) {
  // A regular file as parent makes creating the folder fail even for root, whom permission bits
  // would not stop.
  fs::path blocker = m_dir / "file";
  std::ofstream(blocker) << "x";
  CAppLog log;
  log.SetFolder((blocker / "sub").string());
  EXPECT_FALSE(log.Write("line\r\n"));
  EXPECT_EQ(log.GetPath(), "");
}

}  // namespace
