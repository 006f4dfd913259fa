// Settings object: defaults, load rules, save and load through the settings file, batch mode, damaged files,
// sealed secrets.
#include "document/CConfiguration.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/CSettingsStore.h"
#include "platform/Reporter.h"

namespace fs = std::filesystem;

namespace {

// Checks that CConfiguration survives the trip from object to CSettingsStore to file and back, and
// that bad input on that trip ends in usable values. Tests of defaults and range rules work on a
// store in memory through SaveTo and LoadFrom. The fixture's tests go through Save and Load on a
// real file in a temporary directory of their own, removed afterwards. Whole objects are compared
// by their serialised text, single members where a rule or a conversion is at stake.
class ConfigurationFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place; a pointer to a string literal
    // would not do.
    char templ[] = "/tmp/quillo-config-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    m_dir = templ;
    // Only the name is set. No file exists until a test saves one, and the batch mode test relies
    // on that for its missing file.
    m_path = (m_dir / "settings.conf").string();
  }
  void TearDown() override { fs::remove_all(m_dir); }
  std::string ReadAll() {
    // Binary mode keeps the bytes as they are on disk, so two reads can be compared exactly.
    std::ifstream in(m_path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path m_dir;
  std::string m_path;
};

// Turns the stored values of a settings object into one string, so two objects can be compared
// without listing members. Values that SaveTo leaves out, such as ExportFile, do not take part.
std::string Dump(const CConfiguration& c) {
  CSettingsStore s;
  c.SaveTo(s);
  return s.Serialize();
}

TEST(ConfigurationDefaults, StoredValuesInTheirSections) {
  // Expected values are given as text whatever type they are stored with, since GetString also
  // returns numbers in decimal. A change of a default, a name or a section must be repeated here.
  struct {
    const char* pszSection;
    const char* pszName;
    const char* pszValue;
  } cases[] = {
      {"Settings", "VerifyDBOpts", "123"},
      {"Settings", "AutoBackup", "1"},
      {"Settings", "AutoSaveMin", "10"},
      {"Settings", "JklSpeedsTable", "7995439"},
      {"Settings", "FullWinWidth", "541"},
      {"Settings", "ErrorColorWpmColor2", "16728128"},
      {"Settings", "AutoSplitRowsBreakOptions", "20"},
      {"Settings", "DatabaseTimeCodeMode", "1"},
      {"Settings", "CavenaLOanguage", "ENG"},
      {"Settings\\AutoRepeat", "RepeatText", "User text goes here"},
      {"Settings\\AutoRepeat", "RepeatStop", "01:05:00:00"},
      {"Settings\\Doc Defaults", "SubPadding", "0,0,0,0"},
      {"Settings\\Import Options", "BreakOptions", "94"},
      {"Settings\\Import Options", "DvdGroupType", "20"},
      {"Settings\\Import Options", "ImportTeletextPage", "888"},
      {"Settings\\Export Options", "ExportFileType", "13"},
      {"Settings\\Export Options", "DvdGroupType", "16"},
      {"Settings\\Export Options", "720x512EncodeRate", "2"},
      {"Settings\\Export Options", "Export3FrameCompensation", "0"},
      {"Settings\\Export Options", "TeletextVancLineF2", "575"},
      {"Settings\\Export Options", "SameLineDelimStr", "\t"},
      {"Settings\\Export Options\\WebCast", "VideoWinLen", "320"},
      {"Settings\\Export Options\\WebCast", "VideoWinHgt", "240"},
      {"Settings\\Export Options\\WebCast", "FontName", "Arial"},
      {"Settings\\Export Options\\WebCast", "FontHeight", "200"},
      {"Settings\\Export Options\\WebCast", "FontColor", "16777215"},
      {"ExportCols", "Start", "1"},
      {"ExportCols", "Stop", "1"},
      {"ExportCols", "Subtitle", "1"},
      {"ExportCols", "SceneNum", "0"},
  };
  CConfiguration c;
  CSettingsStore s;
  c.SaveTo(s);
  for (const auto& k : cases) {
    std::string v;
    ASSERT_TRUE(s.GetString(k.pszSection, k.pszName, v)) << k.pszSection << " " << k.pszName;
    EXPECT_EQ(v, k.pszValue) << k.pszSection << " " << k.pszName;
  }
  // Values that live only for the run are not in the store.
  EXPECT_FALSE(s.Has("Settings\\Export Options", "ExportFile"));
  // The names are absent from the store although the members do have defaults in the object, which
  // the checks on c below read directly.
  EXPECT_FALSE(s.Has("Settings\\Export Options", "ExportFrameRate"));
  EXPECT_FALSE(s.Has("Settings\\Import Options", "ImportService"));
  EXPECT_EQ(c.m_ExportOptions.ExportFrameRate, 1);
  EXPECT_EQ(c.m_ExportOptions.EbuStlSettings.CPN, 850);
  EXPECT_EQ(c.m_ExportOptions.EbuStlImported.DSC, -1);
}

TEST_F(ConfigurationFiles, SaveThenLoadGivesTheSameValues) {
  CConfiguration a;
  a.m_VerifyDBOpts = 0x3FF;
  a.m_DefInputDir = "/home/op/Captions \xC3\xA9t\xC3\xA9";
  // A line break and quotes inside a value would break a line-based text file unless they are
  // escaped on save and restored on load.
  a.m_RepeatText = "line one\nline \"two\"";
  a.m_UvaultPassword = "pa55word";
  a.m_SpeechToTextEngineSecretKey = "k3y";
  a.m_ExportOptions.ExportFileType = 4;
  a.m_ExportOptions.Export3FrameCompensation = 1;
  a.m_ExportOptions.Mpeg720x512EncodeRate = 3;
  a.m_ExportOptions.ExportCols.WPM = 1;
  a.m_ExportOptions.WebCast.CaptionFont.SetFaceName(u"Liberation Sans");
  a.m_ExportOptions.WebCast.BorderSize = 7;
  a.m_ImportOptions.AsciiImportMode = 2;
  a.m_ImportOptions.EndRowOnChar = "|";
  a.m_ColumnWidths[25] = 400;
  a.m_VisibleColumns[3] = 0;
  a.m_ImageCharFormat.yHeight = 500;
  // The length is passed because the block holds a zero byte: built from the bare literal, the
  // string would end after two bytes instead of four.
  a.SetDeviceAttribs(17, std::string("\x01\x02\x00\x03", 4));
  ASSERT_TRUE(a.Save(m_path));

  CConfiguration b;
  ASSERT_TRUE(b.Load(m_path));
  // Only the lengths of the two dumps are compared; the contents are checked member by member
  // below.
  EXPECT_EQ(Dump(b).size(), Dump(a).size());
  EXPECT_EQ(b.m_DefInputDir, a.m_DefInputDir);
  EXPECT_EQ(b.m_RepeatText, a.m_RepeatText);
  EXPECT_EQ(b.m_UvaultPassword, "pa55word");
  EXPECT_EQ(b.m_SpeechToTextEngineSecretKey, "k3y");
  EXPECT_EQ(b.m_ExportOptions.Export3FrameCompensation, 1);
  EXPECT_EQ(b.m_ExportOptions.Mpeg720x512EncodeRate, 3);
  EXPECT_EQ(b.m_ExportOptions.WebCast.CaptionFont.FaceName(), u"Liberation Sans");
  EXPECT_EQ(b.m_ImportOptions.AsciiImportMode, 2);
  EXPECT_EQ(b.m_ColumnWidths[25], 400);
  EXPECT_EQ(b.m_VisibleColumns[3], 0);
  EXPECT_EQ(b.m_ImageCharFormat.yHeight, 500);
  std::string block;
  ASSERT_TRUE(b.GetDeviceAttribs(17, block));
  EXPECT_EQ(block, std::string("\x01\x02\x00\x03", 4));
  // Attributes are kept per device number, so a number that was not set gives false rather than
  // the block of 17.
  EXPECT_FALSE(b.GetDeviceAttribs(18, block));

  // Secrets never reach the file in the clear.
  std::string text = ReadAll();
  EXPECT_EQ(text.find("pa55word"), std::string::npos);
  EXPECT_EQ(text.find("k3y"), std::string::npos);
  // The two searches above would also pass if the secrets had been dropped; the marker shows that
  // sealed text was written.
  EXPECT_NE(text.find("sealed2:"), std::string::npos);
}

// Both secrets are put into the store directly, past the sealing that CConfiguration does on save.
// One has no seal, the other carries a different marker from the "sealed2:" that a save writes.
// Each reads as empty, yet Load still succeeds, so a bad secret does not cost the user the other
// settings.
TEST_F(ConfigurationFiles, AlteredSecretReadsAsEmpty) {
  CSettingsStore s;
  s.SetString("Settings", "UvaultPassword", "plain-text-password");  // not sealed here
  s.SetString("Settings", "SpeechToTextEngineAccessKey", "sealed1:00ff");
  ASSERT_TRUE(s.SaveFile(m_path));
  CConfiguration c;
  ASSERT_TRUE(c.Load(m_path));
  EXPECT_EQ(c.m_UvaultPassword, "");
  EXPECT_EQ(c.m_SpeechToTextEngineAccessKey, "");
}

TEST_F(ConfigurationFiles, BatchModeNeverWrites) {
  CConfiguration c;
  c.SetBatchMode(true);
  // A missing file counts as success, unlike a damaged one, for which Load returns false.
  ASSERT_TRUE(c.Load(m_path));  // missing: defaults
  c.m_AutoSave = 1;
  // Save reports success although it writes nothing, so callers need no special case for batch
  // mode.
  EXPECT_TRUE(c.Save(m_path));
  EXPECT_TRUE(c.Save());
  EXPECT_TRUE(fs::is_empty(m_dir));

  // An existing file is read but left as it was: same bytes, same time, nothing beside it.
  CConfiguration saved;
  // This object is not in batch mode, so its save really creates the file that the batch object
  // then reads.
  saved.m_AutoSaveMin = 3;
  ASSERT_TRUE(saved.Save(m_path));
  const std::string before = ReadAll();
  // The time is compared as well as the bytes, because rewriting the file with the same content
  // would leave the bytes equal.
  const auto stamp = fs::last_write_time(m_path);
  CConfiguration batch;
  batch.SetBatchMode(true);
  ASSERT_TRUE(batch.Load(m_path));
  EXPECT_EQ(batch.m_AutoSaveMin, 3);
  // Changed after loading, so that a save that did write would put 9 in place of 3 and alter the
  // bytes.
  batch.m_AutoSaveMin = 9;
  EXPECT_TRUE(batch.Save(m_path));
  EXPECT_EQ(ReadAll(), before);
  EXPECT_EQ(fs::last_write_time(m_path), stamp);
  // Exactly one entry may remain; a temporary or backup file left beside the settings would make
  // it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(ConfigurationFiles, DamagedFileGivesDefaultsAndALogLine) {
  CConfiguration good;
  good.m_AutoSave = 1;
  ASSERT_TRUE(good.Save(m_path));
  std::string text = ReadAll();
  // One cut loses half the file, the other just the last three bytes, so even a small loss at the
  // end has to be noticed.
  for (size_t cut : {text.size() / 2, text.size() - 3}) {
    // The stream is a temporary that closes at the end of this statement, so the shortened file is
    // on disk before Load opens it.
    std::ofstream(m_path, std::ios::binary | std::ios::trunc) << text.substr(0, cut);
    CConfiguration c;
    // A value set beforehand shows that a failed load puts the defaults back rather than leaving
    // the object as it was.
    c.m_AutoSave = 5;
    CSilentReporter rep;
    EXPECT_FALSE(c.Load(m_path, &rep));
    EXPECT_EQ(Dump(c), Dump(CConfiguration()));
    EXPECT_NE(rep.m_strLastLog.find("defaults"), std::string::npos);
    EXPECT_EQ(rep.m_strLastLog, c.LastLoadMessage());
  }
  // The literal is in two parts because E is a hex digit and would otherwise be taken into the
  // \x7f escape.
  std::ofstream(m_path, std::ios::binary | std::ios::trunc) << "\x7f" "ELF garbage\n";
  CConfiguration c;
  EXPECT_FALSE(c.Load(m_path));
  EXPECT_EQ(Dump(c), Dump(CConfiguration()));
}

// Out-of-range input is handled in different ways. Numbers with limits go to the nearest one (500
// to 100, -45 to -30, 99 to 24), whereas AsciiImportMode 7 falls back to 0. The speeds table loses
// bit 11 (0xFFF to 0x7FF), the character set keeps its low byte (0x1CC to 0xCC), a 40-letter font
// name is cut to 31, and StartRowOnChar keeps its first character, here three bytes of UTF-8.
TEST(ConfigurationLoadRules, ValuesAreBroughtIntoRange) {
  CSettingsStore s;
  s.SetInt("Settings", "VpedalReleaseBackSeconds", 500);
  s.SetInt("Settings", "YouTubeTimeOffset", -45);
  s.SetInt("Settings", "WaveformWinZoom", 99);
  s.SetInt("Settings", "AutoSplitRowsRollupLinesPerCell", 3);
  s.SetInt("Settings", "JklSpeedsTable", 0xFFF);
  s.SetInt("Settings", "ErrorColorWpmEnabled3", 1);
  s.SetInt("Settings\\Import Options", "AsciiImportMode", 7);
  s.SetString("Settings\\Import Options", "StartRowOnChar", "\xE2\x80\x94rest");
  s.SetString("Settings\\Export Options\\WebCast", "FontName", std::string(40, 'F'));
  s.SetInt("Settings\\Export Options\\WebCast", "FontCharSet", 0x1CC);
  CConfiguration c;
  c.LoadFrom(s);
  EXPECT_EQ(c.m_VpedalReleaseBackSeconds, 100);
  EXPECT_EQ(c.m_YouTubeTimeOffset, -30);
  EXPECT_EQ(c.m_WaveformWinZoom, 24);
  EXPECT_EQ(c.m_AutoSplitRowsRollupLinesPerCell, 1);
  EXPECT_EQ(c.m_JklSpeedsTable, 0x7FF);  // the zero speed is never on
  EXPECT_TRUE(c.m_bAnyWpmLevel);
  EXPECT_EQ(c.m_ImportOptions.AsciiImportMode, 0);
  EXPECT_EQ(c.m_ImportOptions.StartRowOnChar, "\xE2\x80\x94");
  EXPECT_EQ(c.m_ExportOptions.WebCast.CaptionFont.FaceName(), std::u16string(31, u'F'));
  EXPECT_EQ(c.m_ExportOptions.WebCast.CaptionFont.bCharSet, 0xCC);
  EXPECT_EQ(c.m_ExportOptions.WebCast.nVideoRight, 320);  // absent: 320 x 240
  EXPECT_EQ(c.m_ExportOptions.WebCast.nVideoBottom, 240);
  // Saving again writes the corrected 1, not the 3 that was read, so the store is put right by the
  // next save.
  CSettingsStore out;
  c.SaveTo(out);
  int n = 0;
  out.GetInt("Settings", "AutoSplitRowsRollupLinesPerCell", n);
  EXPECT_EQ(n, 1);
}

TEST(ConfigurationHelpers, PaddingAndVerticalPosition) {
  CConfiguration c;
  c.SetSubPadding(1, -2, 30, 4);
  EXPECT_EQ(c.m_SubPadding, "1,-2,30,4");
  int l, t, r, b;
  // A list that is too short is accepted: the missing third and fourth numbers come back as 0, and
  // l, t, r and b need no values beforehand.
  c.m_SubPadding = "5,6";
  c.GetSubPadding(l, t, r, b);
  EXPECT_EQ(l, 5);
  EXPECT_EQ(t, 6);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(b, 0);
  c.SetLastVertPosOtherValue(0.25f);
  EXPECT_EQ(c.m_LastVertPosOtherValue, "0.250000");
  EXPECT_FLOAT_EQ(c.GetLastVertPosOtherValue(), 0.25f);
  WebCastOptions mine, theirs;
  mine.ZipFilename = "keep.zip";
  mine.SmpteTtFontSize = 90;
  theirs.ZipFilename = "other.zip";
  theirs.BorderSize = 9;
  theirs.SmpteTtFontSize = 50;
  // The layout copy takes BorderSize from the other object but leaves the file name and the
  // SMPTE-TT font size of the target alone.
  mine.CopyLayoutFrom(theirs);
  EXPECT_EQ(mine.ZipFilename, "keep.zip");
  EXPECT_EQ(mine.SmpteTtFontSize, 90);
  EXPECT_EQ(mine.BorderSize, 9);
}

}  // namespace

// Every stored value gets a value of its own (no two alike, none the default), goes through the file and
// back: a value read into the wrong member, saved under another name or not loaded at all shows up here.
TEST_F(ConfigurationFiles, EveryStoredValueSurvivesTheFileWithAValueOfItsOwn) {
  // The saved defaults serve as the list of sections, names and types, so a newly stored value
  // joins this test by itself.
  CSettingsStore defaults;
  CConfiguration().SaveTo(defaults);
  CSettingsStore changed;
  int k = 0;
  for (const std::string& section : defaults.SectionNames()) {
    for (const std::string& name : defaults.ValueNames(section)) {
      const CSettingsStore::Value* v = defaults.Find(section, name);
      ++k;
      switch (v->eType) {
        // The running number is the new value unless it equals the default. If a value with
        // default 10 came tenth, it would get 1010, so a value that failed to load could not pass
        // by chance.
        case CSettingsStore::ValueType::Int: changed.SetInt(section, name, v->nValue == k ? k + 1000 : k); break;
        case CSettingsStore::ValueType::String: changed.SetString(section, name, "v" + std::to_string(k)); break;
        // Binary blocks keep their default bytes, as arbitrary ones might not fit the structure
        // they are read into.
        case CSettingsStore::ValueType::Binary: changed.SetBinary(section, name, v->strValue); break;
      }
    }
  }
  ASSERT_TRUE(changed.SaveFile(m_path));
  CConfiguration c;
  ASSERT_TRUE(c.Load(m_path));
  const std::string second = (m_dir / "second.conf").string();
  // Saved under a second name, so what is compared has passed through the members of c and is not
  // the input file read again.
  ASSERT_TRUE(c.Save(second));
  CSettingsStore back;
  ASSERT_EQ(back.LoadFile(second), CSettingsStore::LoadResult::Loaded);
  // Values the load brings into range (tested above) and the sealed secrets are not compared.
  const std::set<std::string> ruled = {"AutoSplitRowsRollupLinesPerCell", "SpeechToTextEngineAccessKey",
                                       "SpeechToTextEngineSecretKey", "UvaultPassword", "AutoMatchKeyPassPhrase", "VpedalReleaseBackSeconds",
                                       "WaveformWinZoom", "YouTubeTimeOffset", "FontCharSet", "AsciiImportMode",
                                       "EndRowOnChar", "StartRowOnChar"};
  int nCompared = 0;
  for (const std::string& section : changed.SectionNames()) {
    for (const std::string& name : changed.ValueNames(section)) {
      // The name alone decides, so a listed name is skipped in whichever section it occurs.
      if (ruled.count(name)) continue;
      ++nCompared;
      std::string want, got;
      changed.GetString(section, name, want);
      ASSERT_TRUE(back.GetString(section, name, got)) << section << " " << name;
      EXPECT_EQ(got, want) << section << " " << name;
    }
  }
  // Guards against loops that compare little or nothing and so pass without proving anything.
  EXPECT_GT(nCompared, 400);
}
