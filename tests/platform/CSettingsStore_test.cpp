// Settings store: typed values and their file, refusal of damaged files, the configuration folder.
#include "platform/CSettingsStore.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test gets its own scratch folder, made before it and removed after it, so files written by
// one test cannot be read by another. The tests fill a store, save and reload it, or write raw
// text with Write and check what LoadFile makes of it. They hold the store to three load results:
// Loaded, Damaged and Missing, with the store empty after the last two. The folder test works on
// process-wide environment variables instead, so its steps depend on their order.
class SettingsStoreFiles : public ::testing::Test {
protected:
  void SetUp() override {
    char templ[] = "/tmp/quillo-store-XXXXXX";
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    ASSERT_NE(mkdtemp(templ), nullptr);
    m_dir = templ;
  }
  void TearDown() override { fs::remove_all(m_dir); }
  // The temporary stream closes at the end of the statement, so the text is in the file before a
  // test loads it. Binary mode keeps the bytes as given.
  void Write(const std::string& name, const std::string& text) { std::ofstream(m_dir / name, std::ios::binary) << text; }
  fs::path m_dir;
};

TEST_F(SettingsStoreFiles, ValuesRoundTripThroughTheFile) {
  CSettingsStore a;
  ASSERT_TRUE(a.SetInt("Settings", "AutoSave", -7));
  // 2 to the 40th does not fit in 32 bits, so a store that narrowed its integers would fail the
  // comparison below.
  ASSERT_TRUE(a.SetInt("Settings", "Big", int64_t(1) << 40));
  ASSERT_TRUE(a.SetString("Settings\\Export Options", "SameLineDelimStr", "\t"));
  // The literal holds 13 bytes before its terminator; the length 14 takes the terminator in too,
  // so the value ends in a NUL byte that has to survive the file.
  ASSERT_TRUE(a.SetString("Settings", "Odd", std::string("a\"b\\c\nd\re\x01 \xC3\xA9", 14)));
  ASSERT_TRUE(a.SetString("Settings", "Empty", ""));
  // The length is passed because the first byte is NUL, which would otherwise end the string at
  // once.
  ASSERT_TRUE(a.SetBinary("Device Attribs\\3", "Attribs", std::string("\0\xff\x10", 3)));
  std::string path = (m_dir / "sub" / "settings.conf").string();  // the folder is created
  ASSERT_TRUE(a.SaveFile(path));
  CSettingsStore b;
  ASSERT_EQ(b.LoadFile(path), CSettingsStore::LoadResult::Loaded);
  // Comparing the whole serialized text also covers the values not read one by one below, such as
  // Big, Empty and the tab.
  EXPECT_EQ(b.Serialize(), a.Serialize());
  int64_t n = 0;
  EXPECT_TRUE(b.GetInt("settings", "AUTOSAVE", n));  // names ignore letter case
  EXPECT_EQ(n, -7);
  std::string s;
  EXPECT_TRUE(b.GetString("Settings", "Odd", s));
  EXPECT_EQ(s, std::string("a\"b\\c\nd\re\x01 \xC3\xA9", 14));
  EXPECT_TRUE(b.GetBinary("device attribs\\3", "attribs", s));
  EXPECT_EQ(s, std::string("\0\xff\x10", 3));
  // Only the target is left in the folder, readable by the user alone.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "sub"), fs::directory_iterator()), 1);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsStoreFiles, TypesReadAcross) {
  CSettingsStore a;
  a.SetString("S", "Number", " 42 ");
  a.SetString("S", "Word", "x42");
  a.SetInt("S", "Int", 5);
  int n = 0;
  EXPECT_TRUE(a.GetInt("S", "Number", n));
  // The blanks around the digits are accepted, while the letter in "x42" makes the next read fail.
  EXPECT_EQ(n, 42);
  EXPECT_FALSE(a.GetInt("S", "Word", n));
  std::string s;
  EXPECT_TRUE(a.GetString("S", "Int", s));
  EXPECT_EQ(s, "5");
  EXPECT_FALSE(a.GetBinary("S", "Int", s));
  // In the file a section stands in brackets and a value follows its name and an equals sign, one
  // to a line. A name with "=", "]" or a line break, or an empty one, could not be read back, so
  // the setter refuses it.
  EXPECT_FALSE(a.SetInt("S", "a=b", 1));
  EXPECT_FALSE(a.SetInt("S]", "a", 1));
  EXPECT_FALSE(a.SetInt("S", "", 1));
  EXPECT_FALSE(a.SetInt("S", "line\nbreak", 1));
}

TEST_F(SettingsStoreFiles, DamagedFilesAreRefusedWhole) {
  const std::string good = "QuilloraSettings 1\n[Settings]\nA=1\nB=\"x\"\nEnd\n";
  struct {
    const char* pszName;
    std::string text;
  } cases[] = {
      {"cut before the end line", "QuilloraSettings 1\n[Settings]\nA=1\n"},
      {"cut inside a text", "QuilloraSettings 1\n[Settings]\nB=\"abc"},
      {"garbled line", "QuilloraSettings 1\n[Settings]\nA=1\n%%%\nEnd\n"},
      {"bad integer", "QuilloraSettings 1\n[Settings]\nA=12x\nEnd\n"},
      {"integer overflow", "QuilloraSettings 1\n[Settings]\nA=99999999999999999999999\nEnd\n"},
      {"odd hex", "QuilloraSettings 1\n[Settings]\nA=hex:abc\nEnd\n"},
      {"bad hex", "QuilloraSettings 1\n[Settings]\nA=hex:zz\nEnd\n"},
      {"bad escape", "QuilloraSettings 1\n[Settings]\nB=\"a\\q\"\nEnd\n"},
      {"short hex escape", "QuilloraSettings 1\n[Settings]\nB=\"a\\x4\"\nEnd\n"},
      {"value before a section", "QuilloraSettings 1\nA=1\nEnd\n"},
      {"wrong header", "QuilloraSettings 2\n[Settings]\nA=1\nEnd\n"},
      {"text after the end", good + "A=2\n"},
      {"empty file", ""},
      {"binary garbage", std::string("\x00\x01\x02\xff", 4)},
  };
  for (const auto& c : cases) {
    Write("s.conf", c.text);
    CSettingsStore s;
    // A value is put in first, so that the Empty check shows a refused file also clears what the
    // store held before.
    s.SetInt("Old", "Value", 1);
    std::string why;
    EXPECT_EQ(s.LoadFile((m_dir / "s.conf").string(), &why), CSettingsStore::LoadResult::Damaged) << c.pszName;
    EXPECT_TRUE(s.Empty()) << c.pszName;
    EXPECT_FALSE(why.empty()) << c.pszName;
  }
  Write("s.conf", good);
  CSettingsStore s;
  EXPECT_EQ(s.LoadFile((m_dir / "s.conf").string()), CSettingsStore::LoadResult::Loaded);
  EXPECT_EQ(s.LoadFile((m_dir / "missing.conf").string()), CSettingsStore::LoadResult::Missing);
  EXPECT_TRUE(s.Empty());
}

TEST_F(SettingsStoreFiles, ConfigFolderFromTheEnvironment) {
  std::string saved = getenv("QUILLO_CONFIG_DIR") ? getenv("QUILLO_CONFIG_DIR") : "";
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  // The variables are tried from the strongest to the weakest; each is unset before the next
  // check, or it would hide the one below it. The first names the folder itself, the other two get
  // a subfolder added.
  setenv("QUILLO_CONFIG_DIR", "/x/cfg", 1);
  EXPECT_EQ(CSettingsStore::ConfigFolder(), "/x/cfg");
  unsetenv("QUILLO_CONFIG_DIR");
  setenv("XDG_CONFIG_HOME", "/x/xdg", 1);
  EXPECT_EQ(CSettingsStore::ConfigFolder(), "/x/xdg/quillora");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/x/home", 1);
  EXPECT_EQ(CSettingsStore::ConfigFolder(), "/x/home/.config/quillora");
  if (!saved.empty()) setenv("QUILLO_CONFIG_DIR", saved.c_str(), 1);
  if (!home.empty()) setenv("HOME", home.c_str(), 1);
}

}  // namespace
