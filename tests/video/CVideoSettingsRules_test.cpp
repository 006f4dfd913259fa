// The video settings dialog's rules with fake time-code scanners.
#include "video/CVideoSettingsRules.h"

#include <gtest/gtest.h>

namespace {

TEST(VideoSettingsRules, DroppedMovieSelectsItsEngine) {
  VideoSettingsValues v;
  v.bMediaFoundation = true;
  CVideoSettingsRules::ApplyGivenPath(v, "/clips/SHOW.MOV", false);
  EXPECT_EQ(v.EngineIndex(), 1);
  EXPECT_TRUE(v.bPlaybackFromDisk && v.bPlayDuringAutoSync && v.bReaderFollowsVideo);
  VideoSettingsValues w;
  w.bMediaFoundation = true;
  CVideoSettingsRules::ApplyGivenPath(w, "/clips/show.mpg", false);
  EXPECT_EQ(w.EngineIndex(), 2) << "other extensions keep the document's engine";
  VideoSettingsValues x;
  CVideoSettingsRules::ApplyGivenPath(x, "", false);
  EXPECT_FALSE(x.bPlaybackFromDisk);
  CVideoSettingsRules::ApplyGivenPath(x, "", true);
  EXPECT_TRUE(x.bPlaybackFromDisk);
  EXPECT_TRUE(CVideoSettingsRules::ExtensionSelectsQuickTime("a.M4v"));
  EXPECT_FALSE(CVideoSettingsRules::ExtensionSelectsQuickTime("mov"));
}

TEST(VideoSettingsRules, ShotChangesGoOnlyWithANewFileName) {
  EXPECT_TRUE(CVideoSettingsRules::NewFileClearsShotChanges("/a/show.mov", "/a/other.mov"));
  EXPECT_FALSE(CVideoSettingsRules::NewFileClearsShotChanges("/a/show.mov", "/b/SHOW.MOV"));
  EXPECT_TRUE(CVideoSettingsRules::NewFileClearsShotChanges("/a/show.mov", "/a/show.mp4"));
}

TEST(VideoSettingsRules, OkChecks) {
  auto exists = [](const std::string& p) { return p == "/here.mov"; };
  VideoSettingsValues v;
  v.bPlaybackFromDisk = true;
  v.strFile = "  ";
  EXPECT_EQ(CVideoSettingsRules::CheckOk(v, exists), "");
  EXPECT_FALSE(v.bPlaybackFromDisk);
  v.bPlaybackFromDisk = true;
  v.strFile = "/gone.mov";
  EXPECT_EQ(CVideoSettingsRules::CheckOk(v, exists), "Video file not found on disk\n\n/gone.mov");
  v.strFile = " /here.mov ";
  for (const char* bad : {"00:00:00:30", "24:00:00:00", "00:60:00:00", "0:00:00:00", "00:00:00;00x"}) {
    v.strOffset = bad;
    EXPECT_EQ(CVideoSettingsRules::CheckOk(v, exists), "Error! Invalid time code ofset.") << bad;
  }
  v.strOffset = "23:59:59:29";
  EXPECT_EQ(CVideoSettingsRules::CheckOk(v, exists), "");
  EXPECT_EQ(v.strFile, "/here.mov");
}

TEST(VideoSettingsRules, Enabling) {
  VideoSettingsValues v;
  EXPECT_FALSE(CVideoSettingsRules::UseFileTimecodesEnabled(v));
  v.bReaderFollowsVideo = true;
  v.bUseFileTimecodes = true;
  v.bOffsetEnabled = true;
  EXPECT_FALSE(CVideoSettingsRules::ScanEnabled(v));
  EXPECT_FALSE(CVideoSettingsRules::OffsetGroupEnabled(v));
  EXPECT_FALSE(CVideoSettingsRules::OffsetFieldEnabled(v));
  v.bUseFileTimecodes = false;
  EXPECT_TRUE(CVideoSettingsRules::OffsetFieldEnabled(v));
}

TEST(VideoSettingsRules, ScanChain) {
  std::vector<std::string> calls;
  auto fake = [&](const char* name, int result, const char* text, int mode) {
    return [&calls, name, result, text, mode](const std::string&, std::string* t, int* m) {
      calls.push_back(name);
      if (result == 0) {
        *t = text;
        *m = mode;
      }
      return result;
    };
  };
  // An MPEG-2 file: the MPEG scanner alone.
  TimecodeScanners s{fake("mpeg", 0, "01:00:00:00", 1), fake("dv", 1, "", 0), fake("wmv", 1, "", 0),
                     fake("qt", 1, "", 0), fake("media", 1, "", 0)};
  TimecodeScanResult r = CVideoSettingsRules::ScanTimecode("f", s);
  EXPECT_EQ(calls, (std::vector<std::string>{"mpeg"}));
  EXPECT_TRUE(r.bFound);
  EXPECT_NE(r.strMessage.find("Time code offset = 01:00:00:00 (first time code value in file)\r\n"
                              "Time code mode = NTSC Drop Frame (29.97 fps)"),
            std::string::npos);
  // A DV file: MPEG says 2, then DV finds it.
  calls.clear();
  s.mpeg = fake("mpeg", 2, "", 0);
  s.dv = fake("dv", 0, "00:59:58:00", 0);
  r = CVideoSettingsRules::ScanTimecode("f", s);
  EXPECT_EQ(calls, (std::vector<std::string>{"mpeg", "dv"}));
  EXPECT_NE(r.strMessage.find("NTSC Non-Drop Frame (30 fps)"), std::string::npos);
  VideoSettingsValues v;
  CVideoSettingsRules::AcceptScan(v, r);
  EXPECT_TRUE(v.bOffsetEnabled && v.bReaderFollowsVideo);
  EXPECT_EQ(v.strOffset, "00:59:58:00");
  // Another MPEG result goes to the media scanner alone; nothing found is the error.
  calls.clear();
  s.mpeg = fake("mpeg", 3, "", 0);
  r = CVideoSettingsRules::ScanTimecode("f", s);
  EXPECT_EQ(calls, (std::vector<std::string>{"mpeg", "media"}));
  EXPECT_FALSE(r.bFound);
  EXPECT_EQ(r.strMessage, "Error: the scan for time code information failed.\r\n\r\n"
                          "No time code information could be retrieved from this video file.");
  // Result 4 runs the whole chain.
  calls.clear();
  s.mpeg = fake("mpeg", 4, "", 0);
  s.dv = fake("dv", 1, "", 0);
  r = CVideoSettingsRules::ScanTimecode("f", s);
  EXPECT_EQ(calls, (std::vector<std::string>{"mpeg", "dv", "wmv", "qt", "media"}));
}

}  // namespace
