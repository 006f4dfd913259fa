// Batch runs of the web and document formats: a SubRip file to the Media Player package in folder mode, a
// SAMI file back to SubRip, a ProCAP Author document, and the DFXP export with a style file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/BatchTestUtil.h"

namespace {

TEST(BatchWebDocs, MediaPlayerFolderModeAndSamiImport) {
  CScratchDir dir;
  const std::string in = dir / "x.srt";
  WriteWholeFile(in, "1\r\n01:00:00,000 --> 01:00:02,000\r\na < b & c\r\n\r\n2\r\n01:00:03,000 --> 01:00:04,000\r\n"
                     "Second\r\n\r\n");
  std::filesystem::create_directories(dir / "pkg");
  QuilloRun run = RunQuillo({"-ImportType=65", "-ImportFile=" + in, "-ExportType=29",
                             "-ExportOutFile=" + (dir / "pkg/out.zip")},
                            dir / "config");
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  EXPECT_FALSE(std::filesystem::exists(dir / "pkg/out.zip"));  // folder mode: no archive
  EXPECT_TRUE(std::filesystem::exists(dir / "pkg/BwkMediaPlayer.asx"));
  const std::string smi = ReadWholeFile(dir / "pkg/BwkMediaPlayer.smi");
  EXPECT_NE(smi.find("<Sync Start=0><P Class=ENCC>\r\n<Sync Start=0><P Class=ENCC>a &lt; b &amp; c\r\n"),
            std::string::npos)
      << smi;

  // The SAMI file back: Start=1500 at 30 frames per second is 00:00:01:15.
  WriteWholeFile(dir / "in.smi", "<SAMI><BODY>\n<SYNC Start=1500><P>A\nB\n<SYNC Start=2500><P>&amp;&nbsp;\n</BODY></SAMI>\n");
  run = RunQuillo({"-ImportType=29", "-ImportFile=" + (dir / "in.smi"), "-VideoFrameRate=0", "-ExportVideoFrameRate=0", "-ExportType=29",
                   "-ExportOutFile=" + (dir / "again.sami")},
                  dir / "config");
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  const std::string again = ReadWholeFile(dir / "BwkMediaPlayer.smi");
  EXPECT_NE(again.find("<Sync Start=0><P Class=ENCC>A B\r\n<Sync Start=1000><P Class=ENCC>&amp;\r\n"),
            std::string::npos)
      << again;
}

TEST(BatchWebDocs, ProcapAuthorDocument) {
  CScratchDir dir;
  std::string block = "\\ s01:00:00:00 e01:00:02:00\rFirst caption\r\\ s01:00:03:00\rNext\r";
  block.resize(512, '\0');
  WriteWholeFile(dir / "author.doc", std::string(512, '\x01') + block);
  const std::string out = dir / "out.srt";
  QuilloRun run = RunQuillo({"-ImportType=92", "-ImportFile=" + (dir / "author.doc"), "-ExportType=65",
                             "-ExportOutFile=" + out},
                            dir / "config");
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  const std::string srt = ReadWholeFile(out);
  EXPECT_NE(srt.find("First caption"), std::string::npos) << srt;
  EXPECT_NE(srt.find("Next"), std::string::npos) << srt;
}

TEST(BatchWebDocs, DfxpStyleFileOptionStylesTheRunOrFailsWithItsReason) {
  CScratchDir dir;
  const std::string in = dir / "x.srt";
  WriteWholeFile(in, "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n");
  WriteWholeFile(dir / "style.txt", "<styling>\r\n\r\n<style xml:id=\"s1\" tts:color=\"yellow\"/>\r\n</styling>");
  WriteWholeFile(dir / "blank.txt", "\r\n\r\n");
  struct {
    const char* style;
    int nExit;
    const char* expected;  // in the output file, or on standard error
  } cases[] = {
      // Every non-empty line, six blanks before it, in place of the default styling.
      {"style.txt", 0, "   <head>\n      <styling>\n      <style xml:id=\"s1\" tts:color=\"yellow\"/>\n      </styling>\n"},
      {"missing.txt", 211, "Error: Unable to open the specified DFXP Style File."},
      {"blank.txt", 212, "Error: Unable to read the specified DFXP Style File."},
  };
  for (const auto& c : cases) {
    const std::string out = dir / "out.xml";
    std::filesystem::remove(out);
    QuilloRun run = RunQuillo({"-ImportType=65", "-ImportFile=" + in, "-ExportType=60", "-ExportOutFile=" + out,
                               "-DfxpStyleFile=" + (dir / c.style)},
                              dir / "config");
    EXPECT_EQ(run.nExitCode, c.nExit) << c.style << run.strErrors;
    if (c.nExit == 0) {
      EXPECT_NE(ReadWholeFile(out).find(c.expected), std::string::npos) << ReadWholeFile(out);
    } else {
      EXPECT_NE(run.strErrors.find(c.expected), std::string::npos) << run.strErrors;
      // The file is written with the default styling, as the message says.
      const std::string xml = ReadWholeFile(out);
      EXPECT_NE(xml.find("xml:id=\"defaultCaption\""), std::string::npos) << xml;
      EXPECT_NE(xml.find("One", xml.find("<body")), std::string::npos) << xml;
    }
  }
}

}  // namespace
