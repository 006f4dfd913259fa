// Batch runs of the speech services: the word list is no batch import, and automatic time stamping runs the
// aligner through the Java launcher of the settings before the export.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/CSettingsStore.h"
#include "tests/app/BatchTestUtil.h"

namespace {

// Checks how quillo's exit code, error text and output respond to speech options, without a real
// Java. The launcher path is stored in the settings folder before the run, and the child process
// reads it from there. One test points it at a missing program, another at a shell script that
// plays the aligner and records its arguments.
const char kSrt[] = "1\r\n00:00:01,000 --> 00:00:03,000\r\nOne\r\n\r\n2\r\n00:00:04,000 --> 00:00:06,000\r\nTwo\r\n\r\n";

// Call it before RunQuillo with the same scratch folder, whose config subfolder it creates. A
// failed ASSERT_TRUE leaves only this helper, so the calling test would still go on.
void WriteLauncherSetting(const CScratchDir& dir, const std::string& launcher) {
  std::filesystem::create_directories(dir / "config");
  CSettingsStore store;
  store.SetString("Settings", "JavaLauncherPath", launcher);
  ASSERT_TRUE(store.SaveFile(dir / ("config/" + std::string(CSettingsStore::kFileName))));
}

TEST(BatchSpeech, WordListIsNoBatchImport) {
  CScratchDir dir;
  WriteWholeFile(dir / "in.xml", "<item><orth>a</orth><samples start=\"0\" end=\"1\"/></item>");
  const QuilloRun run = RunQuillo(
      {"-ImportType=117", "-ImportFile=" + dir / "in.xml", "-ExportType=65", "-ExportOutFile=" + dir / "out.srt"},
      dir / "config");
  EXPECT_EQ(1, run.nExitCode) << run.strErrors;
}

TEST(BatchSpeech, AutoTimeStampWithoutJavaExits701) {
  CScratchDir dir;
  WriteWholeFile(dir / "in.srt", kSrt);
  WriteLauncherSetting(dir, dir / "no-such-java");
  const QuilloRun run = RunQuillo({"-ImportType=65", "-ImportFile=" + dir / "in.srt", "-ExportType=65",
                                   "-ExportOutFile=" + dir / "out.srt", "-AutoTimeStamp=" + dir / "a.wav"},
                                  dir / "config");
  // An exit status keeps eight bits, so 701 would arrive as 189; the run ends with 255 and the
  // number is looked for on standard error.
  EXPECT_EQ(255, run.nExitCode);
  EXPECT_NE(std::string::npos, run.strErrors.find("Error: 701")) << run.strErrors;
  EXPECT_NE(std::string::npos,
            run.strErrors.find("The Java Auto Time Stamp utility did not create an output file.\n\n"
                               "Make sure the Java VM software is installed properly."))
      << run.strErrors;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.srt"));
}

TEST(BatchSpeech, AutoTimeStampTimesTheRowsBeforeTheExport) {
  CScratchDir dir;
  WriteWholeFile(dir / "in.srt", kSrt);
  // The script writes its arguments one per line to argv, then four tab-separated rows to the file
  // named by its sixth argument. It never opens a.wav, so no such file is needed.
  WriteWholeFile(dir / "java", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir / "argv" +
                                   "'\nprintf '10000\\t12000\\t90\\n12000\\t13000\\t0\\n20000\\t21000\\t80\\n21000\\t22000\\t0\\n' > \"$6\"\n");
  // The file is written without execute permission, and the launcher has to be started as a
  // program.
  chmod((dir / "java").c_str(), 0755);
  WriteLauncherSetting(dir, dir / "java");
  const QuilloRun run = RunQuillo({"-ImportType=65", "-ImportFile=" + dir / "in.srt", "-ExportType=65",
                                   "-ExportOutFile=" + dir / "out.srt", "-AutoTimeStamp=" + dir / "a.wav", "-VideoFrameRate=0"},
                                  dir / "config");
  ASSERT_EQ(0, run.nExitCode) << run.strErrors;
  // The time codes 00:00:10:00 and 00:00:20:00 of the non-drop document, written at its real rate.
  const std::string srt = ReadWholeFile(dir / "out.srt");
  // 10 seconds are 300 frames, and 300 * 1001 / 30000 gives 10.010 s; 360 frames give 12.012 s.
  // The row from 12000 to 13000 does not lengthen the cue.
  EXPECT_NE(std::string::npos, srt.find("00:00:10,010 --> 00:00:12,012\r\nOne")) << srt;
  EXPECT_NE(std::string::npos, srt.find("00:00:20,020 --> 00:00:21,021\r\nTwo")) << srt;
  const std::string argv = ReadWholeFile(dir / "argv");
  EXPECT_NE(std::string::npos, argv.find("\n" + dir / "a.wav" + "\n")) << argv;
  EXPECT_EQ("\n-s\n", argv.substr(argv.size() - 4)) << argv;
}

}  // namespace
