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
  // A bare "mov" is a file name without an extension, so the dot is required.
  EXPECT_FALSE(CVideoSettingsRules::ExtensionSelectsQuickTime("mov"));
}

// Only the last part of the path counts, and its case does not. A movie moved to another folder
// keeps its shot changes; the same name with another extension is a new file.
TEST(VideoSettingsRules, ShotChangesGoOnlyWithANewFileName) {
  EXPECT_TRUE(CVideoSettingsRules::NewFileClearsShotChanges("/a/show.mov", "/a/other.mov"));
  EXPECT_FALSE(CVideoSettingsRules::NewFileClearsShotChanges("/a/show.mov", "/b/SHOW.MOV"));
  EXPECT_TRUE(CVideoSettingsRules::NewFileClearsShotChanges("/a/show.mov", "/a/show.mp4"));
}

// CheckOk also changes the values it is given: it trims the path, and a blank path turns playback
// from disk off and passes without an error. An empty result means that the dialog may close.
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
  // One fault in each: frame 30 where 29 is the highest, hour 24, minute 60, a missing digit, and
  // a character too many. The accepted value after the loop has each field at its highest.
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
  // Taking the time codes from the file rules out an offset, so the scan and the whole offset
  // group are off even with the offset flag set. Clearing that one flag is enough to bring the
  // field back.
  EXPECT_FALSE(CVideoSettingsRules::ScanEnabled(v));
  EXPECT_FALSE(CVideoSettingsRules::OffsetGroupEnabled(v));
  EXPECT_FALSE(CVideoSettingsRules::OffsetFieldEnabled(v));
  v.bUseFileTimecodes = false;
  EXPECT_TRUE(CVideoSettingsRules::OffsetFieldEnabled(v));
}

TEST(VideoSettingsRules, ScanChain) {
  std::vector<std::string> calls;
  // The inner function copies its name, result, text and mode, since the outer parameters are gone
  // by the time it is called; only the call list is shared by reference. As long as the result is
  // not 0 the outputs stay untouched.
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
  // The chain ends at the first scanner that returns 0, so the three after dv are not called.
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
  // The dv scanner is still set to succeed from the step before, so the failed result confirms
  // that it was passed over.
  EXPECT_EQ(calls, (std::vector<std::string>{"mpeg", "media"}));
  EXPECT_FALSE(r.bFound);
  EXPECT_EQ(r.strMessage, "Error: the scan for time code information failed.\r\n\r\n"
                          "No time code information could be retrieved from this video file.");
  // Result 4 runs the whole chain.
  calls.clear();
  s.mpeg = fake("mpeg", 4, "", 0);
  s.dv = fake("dv", 1, "", 0);
  r = CVideoSettingsRules::ScanTimecode("f", s);
  // dv had to be set to fail first, or the chain would have ended there. With no hit, each scanner
  // is asked once and in this order.
  EXPECT_EQ(calls, (std::vector<std::string>{"mpeg", "dv", "wmv", "qt", "media"}));
}

}  // namespace

// A movie's reading gives Frame rate and File TC mode; what cannot be taken is said and changes nothing.
TEST(VideoSettingsRules, AMoviesRateGivesTheFrameRateAndTheTimeCodeMode) {
  // The index and the mode are compared only when the rate is taken, so in the refused rows they
  // are mere fillers. The two are chosen separately: 23.976 and 24 differ in index, 4 and 3, but
  // share mode 3, and 50 has its own index 5 with the mode 2 of 25.
  struct Case {
    double fps;
    bool bVariable, bDrop;
    bool bTaken;
    int nIndex, nMode;
    bool bDocumentMode;
    const char* message;  // the start of the message ("" none)
  } cases[] = {
      {24000.0 / 1001, false, false, true, 4, 3, true, ""},
      {24, false, false, true, 3, 3, true, ""},
      {25, false, false, true, 2, 2, true, ""},
      {30000.0 / 1001, false, false, true, 1, 0, true, ""},
      {30000.0 / 1001, false, true, true, 1, 1, true, ""},
      {30, false, false, true, 0, 0, true, ""},
      {50, false, false, true, 5, 2, true, ""},
      {60000.0 / 1001, false, true, true, 6, 1, true, ""},
      // A time code that counts drop frame in a 25 fps movie: the pictures' rate, the document's mode left alone.
      {25, false, true, true, 2, 2, false, "The time code in m.mp4 counts 29.97 frames a second drop frame"},
      {0, false, false, false, 1, 0, false, "The frame rate of m.mp4 cannot be told"},
      {29.5, true, false, false, 1, 0, false, "The frames of m.mp4 come at a varying rate (29.500"},
      {15, false, false, false, 1, 0, false, "The movie m.mp4 runs at 15.000 frames a second"},
  };
  for (const Case& c : cases) {
    MovieRateReading r;
    r.dFramesPerSecond = c.fps;
    r.bVariable = c.bVariable;
    r.bTimecodeDropFrame = c.bDrop;
    const MovieRateChoice m = CVideoSettingsRules::ChooseMovieRate("m.mp4", r);
    EXPECT_EQ(c.bTaken, m.bTaken) << c.fps;
    if (c.bTaken) {
      EXPECT_EQ(c.nIndex, m.nFrameRateIndex) << c.fps;
      EXPECT_EQ(c.nMode, m.nFileTimecodeMode) << c.fps;
    }
    EXPECT_EQ(c.bDocumentMode, m.bDocumentMode) << c.fps;
    // rfind with start 0 can match only at the beginning, so this tests how the message starts
    // without fixing the rest of its wording.
    EXPECT_EQ(0u, m.strMessage.rfind(c.message, 0)) << m.strMessage;
    if (!c.bTaken) {
      EXPECT_NE(std::string::npos, m.strMessage.find("The captions and their times are unchanged."));
    }
  }
}
