// DV tape transfer on the simulated deck: the device search's answers, print to tape started paused and
// resumed with Play, a play-out without a known duration, a file that is not DV, capture into an AVI file that
// ffprobe reads with its work files gone, a device that stops by itself, Exit ignored while a transfer runs,
// and screenshots of both dialogs (build/test-output/media/dv/).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QProgressBar>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/AppResources.h"
#include "media/dv/CDvTapeSimulator.h"
#include "media/dv/DvTapeRules.h"
#include "media/ui/CDvTapeDialogs.h"
#include "platform/Reporter.h"
#include "tests/video/MediaFixtures.h"
#include "ui/core/Resources.h"
#include "ui/qt/Screenshot.h"
#include "tests/TestFiles.h"

namespace {

namespace fs = std::filesystem;

std::string Shot(const std::string& name) {
  const std::string dir = std::string(QUILLO_BINARY_DIR) + "/test-output/media/dv";
  fs::create_directories(dir);
  return dir + "/" + name;
}

// One second of DV with sound, raw and in an AVI file.
std::string TapeDv() {
  return mediatest::Make("dv-tape-1s.dv", {"-f", "lavfi", "-i", "testsrc2=size=720x480:rate=30000/1001:duration=1",
                                           "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1",
                                           "-c:v", "dvvideo", "-pix_fmt", "yuv411p", "-c:a", "pcm_s16le", "-ac", "2",
                                           "-f", "dv"});
}
std::string TapeAvi() {
  const std::string dv = TapeDv();
  return dv.empty() ? dv : mediatest::Make("dv-tape-1s.avi", {"-i", dv, "-c", "copy", "-f", "avi"});
}

class DvTape : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    m_pApp = std::make_unique<QApplication>(m_argc, m_argv);
    InstallAppResources();
    m_sim.m_strTempFolder = m_work.Path().string();
  }
  void TearDown() override { m_pApp.reset(); }
  bool WorkFolderEmpty() const { return fs::is_empty(m_work.Path()); }

  CSilentReporter m_reporter;
  CScratchDir m_work;
  CDvTapeSimulator m_sim;

private:
  int m_argc = 1;
  char m_arg0[8] = "test";
  char* m_argv[2] = {m_arg0, nullptr};
  std::unique_ptr<QApplication> m_pApp;
};

void Click(CDialog& dlg, int id) {
  auto* b = dynamic_cast<QAbstractButton*>(dlg.GetDlgItem(id));
  ASSERT_NE(b, nullptr) << id;
  ASSERT_TRUE(b->isEnabled()) << id;
  b->click();
}

}  // namespace

TEST_F(DvTape, DeviceSearchAnswers) {
  struct Case {
    const char* name;
    bool bList, bBind;
    std::vector<std::string> names;
    int want;
    const char* message;
  };
  const Case cases[] = {
      {"found", true, true, {"Webcam", kDvDeviceName}, 0, ""},
      {"no enumerator", false, true, {}, 2, "Error: Can't create DirectX system device enumerator."},
      {"none listed", true, true, {}, 3, "Error: Unable to locate a DirectX DV output device."},
      {"bind fails", true, false, {kDvDeviceName}, 4, "Error: Can't bind to DirectX object."},
      {"other devices only", true, true, {"Webcam", "TV card"}, 5,
       "Error: Unable to locate a compatible DirectX DV input device."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDvTapeSimulator sim;
    sim.m_bListFails = !c.bList;
    sim.m_bBindFails = !c.bBind;
    sim.m_names = c.names;
    CSilentReporter r;
    EXPECT_EQ(GetDvOutputDevice(&sim, r), c.want);
    EXPECT_EQ(r.m_strLastMessage.substr(0, std::string(c.message).size()), c.message);
  }
  EXPECT_EQ(GetDvOutputDevice(nullptr, m_reporter), 1);
}

TEST_F(DvTape, PauseWhileIdleStartsPausedAndPlayResumes) {
  if (TapeAvi().empty()) GTEST_SKIP() << "ffmpeg not available";
  CPrintToTapeDlg dlg(m_sim, m_reporter, "/videos", "");
  dlg.SetInputPath(TapeAvi());
  dlg.show();
  Click(dlg, 1585);  // Pause while idle
  CPrintToTapeRules& r = dlg.Rules();
  ASSERT_TRUE(r.m_bPlaying);
  EXPECT_TRUE(r.m_bPaused);
  EXPECT_EQ(m_sim.State(), DvGraphState::Paused);
  EXPECT_EQ(std::count(m_sim.m_calls.begin(), m_sim.m_calls.end(), "Run"), 0);
  dlg.Turn();
  EXPECT_EQ(r.m_view.strStatus, "Paused");
  EXPECT_TRUE(m_sim.m_strRecorded.empty());  // nothing goes to tape while paused
  SaveWidgetScreenshot(&dlg, Shot("print-to-tape-paused.png"));
  // Exit is disabled, and Escape does nothing while playing.
  EXPECT_FALSE(dlg.GetDlgItem(IDOK)->isEnabled());
  static_cast<QDialog&>(dlg).reject();
  EXPECT_TRUE(dlg.isVisible());
  Click(dlg, 1582);  // Play resumes: the next turn runs the device, the one after shows it
  dlg.Turn();
  EXPECT_EQ(m_sim.State(), DvGraphState::Running);
  dlg.Turn();
  EXPECT_EQ(r.m_view.strStatus, "Playing");
  int turns = 0;
  while (r.m_bPlaying && ++turns < 100) dlg.Turn();
  EXPECT_FALSE(r.m_bPlaying);
  // Every frame of the file reached the tape (its frames as the DV muxer laid them, sound inside).
  EXPECT_EQ(m_sim.m_strRecorded.size(), fs::file_size(TapeDv()));
  EXPECT_EQ(r.m_view.bStop, false);
  EXPECT_EQ(r.m_view.bProgressShown, false);
  EXPECT_TRUE(WorkFolderEmpty());
  Click(dlg, IDOK);
  EXPECT_FALSE(dlg.isVisible());
}

TEST_F(DvTape, PlayOutProgressWithoutADurationAndFilesThatAreNotDv) {
  if (TapeAvi().empty()) GTEST_SKIP() << "ffmpeg not available";
  m_sim.m_bZeroDuration = true;
  CPrintToTapeRules r;
  r.m_strInput = TapeAvi();
  ASSERT_TRUE(r.OnPlay(m_sim, m_reporter));
  EXPECT_EQ(m_reporter.m_strLastMessage.find("Error: Could not calculate the duration of the source file."), 0u);
  EXPECT_EQ(r.Duration(), 200000000);
  while (r.Tick(m_sim, m_reporter, 100)) {
  }
  // One second of a 20-second scale.
  EXPECT_FALSE(r.m_bPlaying);
  // A file without DV video is refused with the multiplexer's message and the dialog stays idle.
  CScratchDir dir;
  std::ofstream(dir / "text.avi") << "not a video";
  r.m_strInput = dir / "text.avi";
  EXPECT_FALSE(r.OnPlay(m_sim, m_reporter));
  EXPECT_NE(m_reporter.m_strLastMessage.find("This file is not a DV format file"), std::string::npos)
      << m_reporter.m_strLastMessage;
  EXPECT_FALSE(r.m_bPlaying);
  EXPECT_TRUE(r.m_view.bPlay);
  EXPECT_TRUE(WorkFolderEmpty());
}

TEST_F(DvTape, CaptureWritesAnAviAndStopsWhenAsked) {
  if (TapeDv().empty()) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  m_sim.m_strTape = TapeDv();
  CCaptureDvDlg dlg(m_sim, m_reporter, "", "");
  dlg.SetOutputPath(dir / "captured.avi");
  dlg.show();
  Click(dlg, 1589);  // Start Capture
  CCaptureDvRules& r = dlg.Rules();
  ASSERT_TRUE(r.m_bCapturing);
  EXPECT_FALSE(dlg.GetDlgItem(1589)->isEnabled());
  EXPECT_TRUE(dlg.GetDlgItem(1590)->isEnabled());
  for (int i = 0; i < 5; ++i) dlg.Turn();
  EXPECT_EQ(r.m_view.strStatus, "Capturing");
  EXPECT_EQ(r.m_view.strDuration, "00:00:00");
  SaveWidgetScreenshot(&dlg, Shot("capture-dv-running.png"));
  EXPECT_FALSE(dlg.GetDlgItem(IDOK)->isEnabled());
  static_cast<QDialog&>(dlg).reject();  // Escape is ignored while capturing
  EXPECT_TRUE(dlg.isVisible());
  Click(dlg, 1590);  // Stop Capture
  dlg.Turn();
  EXPECT_FALSE(r.m_bCapturing);
  EXPECT_TRUE(dlg.GetDlgItem(1589)->isEnabled());
  EXPECT_TRUE(WorkFolderEmpty());
  // Half a second was captured: ffprobe reads a DV AVI of its 14 whole frames.
  ASSERT_TRUE(fs::exists(dir / "captured.avi"));
  EXPECT_EQ(ShellOutput("ffprobe -v error -count_frames -select_streams v -show_entries stream=codec_name,nb_read_frames "
                  "-of csv=p=0 '" + dir / "captured.avi" + "'"),
            "dvvideo,14\n");
  SaveWidgetScreenshot(&dlg, Shot("capture-dv-idle.png"));
  // The whole tape: the capture ends with the tape.
  dlg.SetOutputPath(dir / "whole.avi");
  Click(dlg, 1589);
  int turns = 0;
  while (r.m_bCapturing && ++turns < 100) dlg.Turn();
  EXPECT_EQ(ShellOutput("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 '" +
                  dir / "whole.avi" + "'"),
            std::to_string(fs::file_size(TapeDv()) / 120000) + "\n");
}

TEST_F(DvTape, DeviceThatStopsByItselfEndsTheTransferWithItsMessage) {
  if (TapeDv().empty()) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  m_sim.m_strTape = TapeDv();
  m_sim.m_bStopsByItself = true;
  CCaptureDvRules r;
  r.m_strOutput = dir / "out.avi";
  ASSERT_TRUE(r.Start(m_sim, m_reporter));
  EXPECT_FALSE(r.Tick(m_sim, m_reporter, 100));
  EXPECT_EQ(m_reporter.m_strLastMessage.find("Error: DirectX was unable to perform the capture DV operation."), 0u);
  EXPECT_FALSE(r.m_bCapturing);
  EXPECT_TRUE(r.m_view.bStart);
  // A preview that cannot be shown is reported and the capture goes on.
  m_sim.m_bStopsByItself = false;
  m_sim.m_bPreviewFails = true;
  r.m_bPreview = true;
  ASSERT_TRUE(r.Start(m_sim, m_reporter));
  EXPECT_EQ(m_reporter.m_strLastMessage, "Error: can't connect the DV input device to the preview window.");
  EXPECT_TRUE(r.Tick(m_sim, m_reporter, 100));
  r.OnStopCapture();
  EXPECT_FALSE(r.Tick(m_sim, m_reporter, 100));
  // The browse folder is DefInputDir only when both folders are set.
  EXPECT_EQ(DvBrowseFolder("/in", "/video"), "/in");
  EXPECT_EQ(DvBrowseFolder("/in", ""), "");
}
