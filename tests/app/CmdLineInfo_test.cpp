// The option record: value kinds, names in any letter case, the Linux argument rule, HasOptions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CMyCmdLineInfo.h"

namespace {

CMyCmdLineInfo Parse(std::vector<std::string> args) {
  CMyCmdLineInfo info;
  info.ParseCommandLine(args);
  return info;
}

struct KindCase {
  const char* arg;
  int CMyCmdLineInfo::*field;
  int expected;
};

TEST(CmdLineInfo, ValueKinds) {
  const KindCase cases[] = {
      {"-ImportType=5", &CMyCmdLineInfo::ImportType, -1},   // one character: ignored
      {"-ImportType=05", &CMyCmdLineInfo::ImportType, 5},
      {"-ImportType=112", &CMyCmdLineInfo::ImportType, 112},
      {"-ImportType=12x", &CMyCmdLineInfo::ImportType, 12},
      {"-ImportType=1234", &CMyCmdLineInfo::ImportType, 123},
      {"-ImportType=x4", &CMyCmdLineInfo::ImportType, -1},
      {"-WmpWidth=640", &CMyCmdLineInfo::WmpWidth, -1},     // three characters: ignored
      {"-WmpWidth=0640", &CMyCmdLineInfo::WmpWidth, 640},
      {"-WmpWidth=06400", &CMyCmdLineInfo::WmpWidth, 640},
      {"-QcMode=", &CMyCmdLineInfo::QcMode, -1},            // empty value: ignored
      {"-QcMode=1x", &CMyCmdLineInfo::QcMode, 1},
      {"-QcMode=x1", &CMyCmdLineInfo::QcMode, -1},
      {"-SmpteTtFontSize=99", &CMyCmdLineInfo::SmpteTtFontSize, -1},
      {"-SmpteTtFontSize=099", &CMyCmdLineInfo::SmpteTtFontSize, 99},
      {"-Export708Service=7", &CMyCmdLineInfo::Export708Service, -1},
      {"-Export708Service=07", &CMyCmdLineInfo::Export708Service, 7},
      {"-TcConvert2=12", &CMyCmdLineInfo::TcConvert2, 12},
      {"-ImportService=2", &CMyCmdLineInfo::ImportService, 2},    // a caption channel or service
      {"-ImportService=50", &CMyCmdLineInfo::ImportService, 50},  // teletext
      {"-ImportService=3x", &CMyCmdLineInfo::ImportService, 3},
      {"-ImportService=501", &CMyCmdLineInfo::ImportService, 50},
      {"-ImportService=x5", &CMyCmdLineInfo::ImportService, -1},
  };
  for (const KindCase& c : cases) {
    CMyCmdLineInfo info = Parse({c.arg});
    EXPECT_EQ(info.*(c.field), c.expected) << c.arg;
  }
}

TEST(CmdLineInfo, NamesInAnyCaseAndEveryPrefix) {
  for (const char* arg : {"-ImportType=04", "/importtype=04", "--IMPORTTYPE=04", "-iMpOrTtYpE=04"}) {
    CMyCmdLineInfo info = Parse({arg});
    EXPECT_EQ(info.ImportType, 4) << arg;
    EXPECT_TRUE(info.m_strFileName.empty()) << arg;
  }
}

TEST(CmdLineInfo, TextValuesKeptAsGiven) {
  CMyCmdLineInfo info = Parse({"-ImportFile=/home/me/a b.scc", "-ExportOutFile=", "-FontName=Arial=Bold"});
  EXPECT_EQ(info.ImportFile, "/home/me/a b.scc");
  EXPECT_EQ(info.ExportOutFile, "");
  EXPECT_EQ(info.FontName, "Arial=Bold");  // only the first "=" separates
}

TEST(CmdLineInfo, PathsAreNotOptions) {
  // A path starting with "/" or "-" is an option only when its name is one.
  CMyCmdLineInfo info = Parse({"/home/me/a.cap"});
  EXPECT_EQ(info.m_strFileName, "/home/me/a.cap");
  EXPECT_EQ(info.m_nShellCommand, ShellCommand::FileOpen);
  EXPECT_FALSE(info.HasOptions());

  // A name with a blank inside, an unknown name, no "=", or a one-character name: not options.
  for (const char* arg : {"-Import Type=04", "-Bogus=1", "/ImportType", "-I=04", "/=04", "/tmp/x=y.scc"}) {
    CMyCmdLineInfo one = Parse({arg});
    EXPECT_FALSE(one.HasOptions()) << arg;
    EXPECT_EQ(one.m_strFileName, arg);
  }
  // Only the first path is the file to open.
  CMyCmdLineInfo two = Parse({"a.cap", "b.cap"});
  EXPECT_EQ(two.m_strFileName, "a.cap");
}

TEST(CmdLineInfo, HasOptions) {
  EXPECT_FALSE(Parse({}).HasOptions());
  EXPECT_FALSE(Parse({"-YouTubeLive=1"}).HasOptions());  // not counted
  EXPECT_TRUE(Parse({"-YouTubeLive=1", "-ExportType=04"}).HasOptions());
  EXPECT_TRUE(Parse({"-ExportXmlLanguage="}).HasOptions());  // counted through XmlLanguageGiven
  EXPECT_EQ(Parse({"-ExportXmlLanguage="}).XmlLanguageGiven, 1);
  EXPECT_FALSE(Parse({"-ImportFile="}).HasOptions());  // an empty text equals the default
  EXPECT_FALSE(Parse({"-ImportType=5"}).HasOptions());  // an ignored value leaves the default
  EXPECT_TRUE(Parse({"-QcMode=1"}).HasOptions());
}

TEST(CmdLineInfo, EveryOptionNameIsKnown) {
  // The names the batch job and other subsystems read, spelled as the command line spells them.
  for (const char* name :
       {"ImportType", "ImportFile", "ExportType", "ExportOutFile", "ExportInFile", "ExportStartTimeCode",
        "ExportEndTimeCode", "ImportService", "TcRipple", "TcConvert", "TcConvert2", "TcConvertClockTimes",
        "TcConvertOffset", "EbuStlTeletext", "CaptionDataLowestLimit", "CC4Triggers", "TempFolder", "Semicolon",
        "Import3FrameComp", "Export3FrameComp", "ExportVideoFrameRate", "YouTubeLive", "QcMode",
        "IgnoreTtmlVideoMode", "WordSubstitution", "Correct608OverIndent"})
    EXPECT_TRUE(CMyCmdLineInfo::IsOptionName(name)) << name;
  EXPECT_FALSE(CMyCmdLineInfo::IsOptionName("ImportTyp"));
  EXPECT_FALSE(CMyCmdLineInfo::IsOptionName("ImportTypes"));
}

}  // namespace
