// The view's forwarders to the shot-change and checking tools on the running shell (offscreen): Export Shot
// Changes to Text File with the reader's time codes, its update rule, Final Checking through its options
// dialog and the grid's check, and the keys of the audio waveform window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include "app/CCapFormView.h"
#include "app/CViewTranscriptTyping.h"
#include "app/CKeystrokeMap.h"
#include "app/CViewTransport.h"
#include "grid/CFormGrid.h"
#include "tests/video/MediaFixtures.h"
#include "ui/core/VirtualKeys.h"
#include "video/CVideoCtrl.h"
#include "video/ui/CAudioWaveformWin.h"
#include "document/CConfiguration.h"
#include "document/CShotChangeList.h"
#include "tests/app/BatchTestUtil.h"
#include "tests/app/LiveShellSupport.h"
#include "ui/core/CCommandRouter.h"
#include "ui/core/CommandIds.h"

namespace {

using liveshell::Boxes;
using liveshell::FreshUser;
using liveshell::RunningShell;

struct ToolShell {
  FreshUser user;
  Boxes boxes;
  RunningShell shell;
  explicit ToolShell(const std::string& name) : user(name) {}
  CQuilloDoc& Doc() { return shell.Doc(); }
  CCapFormView& View() { return shell.View(); }
  const CCommandRouter& Router() { return *shell.Frame().GetRouter(); }
};

// Answers every modal dialog that comes up (OK, or Cancel when bAccept is false), noting its title; a
// visitor may set its controls first. Message boxes are answered by the hook.
struct ModalAnswerer {
  std::vector<std::string> titles;
  bool bAccept = true;
  std::function<void(QDialog*)> visit;
  QTimer timer;
  ModalAnswerer() {
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (d == nullptr || !d->isVisible()) return;
      titles.push_back(d->windowTitle().toStdString());
      if (visit) visit(d);
      // The resource dialogs take their values on their own OK button (id 1).
      auto* ok = d->findChild<QAbstractButton*>("1");
      if (!bAccept) d->reject();
      else if (ok != nullptr) ok->click();
      else d->accept();
    });
    timer.start();
  }
};

// The transcription module owns its commands and the waveform window; the view routes to it.
TEST(ViewShotChangeTools, TheTranscriptionModuleOwnsItsCommands) {
  ToolShell s("transcript-module");
  CCapFormView& view = s.View();
  CViewTranscriptTyping* typing = view.GetTranscriptTyping();
  ASSERT_NE(typing, nullptr);
  for (int id : {ID_SELECT_PROGRAM_A, ID_SELECT_PROGRAM_F, ID_INSERT_SHOT_CHANGE_AT_CURRENT_TIME_CODE,
                 ID_REMOVE_SHOT_CHANGE_AT_CURRENT_TIME_CODE, ID_FIND_SHOT_CHANGES, ID_EXPORT_SHOT_CHANGES_TO_TEXT_FILE,
                 ID_CAPTURE_DV_VIDEO, ID_PRINT_DV_VIDEO_TO_TAPE, ID_VIDEO_CONTROL, ID_TRANSCRIPTION_EDIT_MODE,
                 ID_WORDS_PER_MINUTE_USING_5_CHARS_WORD, ID_RESET_POP_UP_PREVIEW_WINDOW_POSITION,
                 ID_AUDIO_WAVEFORM_WINDOW, ID_RESET_AUDIO_WAVEFORM_WINDOW_POSITION,
                 ID_CAPTION_JUMP_TO_NEXT_TIMING_ERROR, ID_CAPTION_JUMP_TO_PREVIOUS_TIMING_ERROR,
                 ID_SUBTITLE_JUMP_TO_NEXT_TIMING_ERROR, ID_SUBTITLE_JUMP_TO_PREVIOUS_TIMING_ERROR})
    EXPECT_TRUE(view.HasCommandHandler(id)) << id;
  EXPECT_EQ(typing->GetWaveformWindow(), nullptr);
  EXPECT_EQ(view.GetWaveformWindow(), typing->GetWaveformWindow());
  // Without a movie the time code of its last frame is empty, through the module or the view.
  std::string text = "x";
  typing->GetMovieTimeCodeText(text);
  EXPECT_EQ(text, "");
}

TEST(ViewShotChangeTools, ExportShotChangesToTextFile) {
  ToolShell s("tools-export-shot-changes");
  ASSERT_TRUE(s.shell.ok);
  CQuilloDoc& doc = s.Doc();
  ASSERT_TRUE(doc.SetTimeCodeMode(0));
  doc.m_video.m_nVideoFrameRate = 0;  // 30 frames a second
  // Without shot changes the command is off.
  doc.GetShotChanges().Clear();
  EXPECT_FALSE(s.Router().IsCommandEnabled(ID_EXPORT_SHOT_CHANGES_TO_TEXT_FILE));
  EXPECT_FALSE(s.Router().IsCommandEnabled(ID_SNAP_TIME_CODES_TO_SHOT_CHANGES));
  doc.GetShotChanges().SetItems({{1, 60, 60}, {2, 100, 124}});
  EXPECT_TRUE(s.Router().IsCommandEnabled(ID_EXPORT_SHOT_CHANGES_TO_TEXT_FILE));
  EXPECT_TRUE(s.Router().IsCommandEnabled(ID_SNAP_TIME_CODES_TO_SHOT_CHANGES));
  CScratchDir dir;
  ASSERT_TRUE(s.View().GetTranscriptTyping()->ExportShotChanges(dir / "shots.txt"));
  EXPECT_EQ("00:00:02:00\t60\t60\tcut\n00:00:03:10\t100\t124\tgradual\n", ReadWholeFile(dir / "shots.txt"));
  // A 50 frames-a-second movie: the time codes count its frames in pairs.
  doc.m_video.m_nVideoFrameRate = 5;
  ASSERT_TRUE(s.View().GetTranscriptTyping()->ExportShotChanges(dir / "shots50.txt"));
  EXPECT_EQ("00:00:01:00\t60\t60\tcut\n00:00:01:20\t100\t124\tgradual\n", ReadWholeFile(dir / "shots50.txt"));
  // A folder that is not there: the reason is shown, nothing written.
  const size_t before = s.boxes.shown.size();
  EXPECT_FALSE(s.View().GetTranscriptTyping()->ExportShotChanges(dir / "missing/shots.txt"));
  ASSERT_EQ(before + 1, s.boxes.shown.size());
  EXPECT_EQ(0u, s.boxes.shown.back().find("The shot changes could not be written to ")) << s.boxes.shown.back();
  doc.GetShotChanges().Clear();
  doc.m_video = {};
}

TEST(ViewShotChangeTools, FinalCheckingRunsTheGridsCheck) {
  ToolShell s("tools-final-check");
  ASSERT_TRUE(s.shell.ok);
  CQuilloDoc& doc = s.Doc();
  CConfiguration& cfg = *s.shell.app.m_pConfiguration;
  ASSERT_TRUE(s.Router().IsCommandEnabled(ID_CAPTION_FINAL_CHECKING));
  ASSERT_TRUE(doc.SetTimingFlags(1, 3));
  // Cancel in the options: nothing checked, the flags kept.
  {
    ModalAnswerer answer;
    answer.bAccept = false;
    ASSERT_TRUE(s.Router().ExecuteCommand(ID_CAPTION_FINAL_CHECKING));
    ASSERT_EQ(1u, answer.titles.size());
    EXPECT_EQ("Verify Database", answer.titles[0]);
  }
  uint16_t flags = 0;
  ASSERT_TRUE(doc.GetTimingFlags(1, flags));
  EXPECT_EQ(3, flags);
  // OK with the same checks: the rows' dialog follows and the check reports; the flags kept.
  const size_t boxesBefore = s.boxes.shown.size();
  {
    ModalAnswerer answer;
    ASSERT_TRUE(s.Router().ExecuteCommand(ID_CAPTION_FINAL_CHECKING));
    ASSERT_GE(answer.titles.size(), 2u);
    EXPECT_EQ("Select Rows to Final Check", answer.titles[1]);
  }
  EXPECT_GT(s.boxes.shown.size(), boxesBefore);
  ASSERT_TRUE(doc.GetTimingFlags(1, flags));
  EXPECT_EQ(3, flags);
  // A check turned on or off in the options: the timing-check flags are cleared.
  const int options = cfg.m_VerifyDBOpts;
  {
    ModalAnswerer answer;
    answer.visit = [](QDialog* d) {
      if (d->windowTitle() != "Verify Database") return;
      const QList<QCheckBox*> boxes = d->findChildren<QCheckBox*>();
      if (!boxes.isEmpty()) boxes.front()->click();
    };
    ASSERT_TRUE(s.Router().ExecuteCommand(ID_CAPTION_FINAL_CHECKING));
  }
  EXPECT_NE(options, cfg.m_VerifyDBOpts);
  ASSERT_TRUE(doc.GetTimingFlags(1, flags));
  EXPECT_EQ(0, flags);
}

TEST(ViewShotChangeTools, WaveformWindowKeysGoToTheView) {
  ToolShell s("tools-waveform-keys");
  ASSERT_TRUE(s.shell.ok);
  const std::string movie = mediatest::Mpeg2LongGop();
  if (movie.empty()) GTEST_SKIP() << "ffmpeg is missing";
  CQuilloDoc& doc = s.Doc();
  CCapFormView& view = s.View();
  CViewTransport& t = *view.GetTransport();
  CFormGridCore& g = view.GetGrid()->Core();
  doc.m_video.m_bMovieIsTimeSource = true;
  doc.m_video.m_strMoviePath = std::u16string(movie.begin(), movie.end());
  ASSERT_TRUE(t.SyncMovieWithDocument());
  view.GetTranscriptTyping()->ToggleWaveformWindow();
  CAudioWaveformWin* wave = view.GetWaveformWindow();
  ASSERT_TRUE(wave != nullptr && wave->isVisible());
  auto press = [wave](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr && focus->window() == wave ? focus : wave, k, mods);
  };
  // Up and Down move the grid's current row.
  g.MoveCurrentCell(1, 25);
  press(Qt::Key_Down);
  EXPECT_EQ(2, g.GetCurrentRow());
  press(Qt::Key_Up);
  EXPECT_EQ(1, g.GetCurrentRow());
  // Space plays and pauses the movie.
  press(Qt::Key_Space);
  EXPECT_EQ(kTransportPlaying, t.m_transportState);
  press(Qt::Key_Space);
  EXPECT_EQ(kTransportPaused, t.m_transportState);
  // Enter is swallowed; a key bound to nothing of these is not.
  EXPECT_TRUE(view.GetTranscriptTyping()->HandleWaveformKey({VK_RETURN, 0}));
  EXPECT_EQ(1, g.GetCurrentRow());
  EXPECT_FALSE(view.GetTranscriptTyping()->HandleWaveformKey({'A', 0}));
  // The key bound to inserting a shot change inserts one at the current time code.
  doc.GetShotChanges().SetItems({{1, 170, 170}});
  const uint16_t f11 = VK_F1 + 10, mods = KEYMOD_CTRL | KEYMOD_SHIFT;
  s.shell.app.m_pKeystrokeMap->RemoveKey(mods, f11);
  ASSERT_TRUE(s.shell.app.m_pKeystrokeMap->AddBinding(mods, f11, ID_INSERT_SHOT_CHANGE_AT_CURRENT_TIME_CODE));
  ASSERT_TRUE(s.Router().IsCommandEnabled(ID_INSERT_SHOT_CHANGE_AT_CURRENT_TIME_CODE));
  press(Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(2u, doc.GetShotChanges().GetCount());
  s.shell.app.m_pKeystrokeMap->RemoveKey(mods, f11);
  view.GetTranscriptTyping()->ToggleWaveformWindow();
  EXPECT_FALSE(wave->isVisible());
  s.shell.app.m_pVideoCtrl->CloseVideoFile();
  doc.GetShotChanges().Clear();
  doc.m_video = {};
}

}  // namespace
