// The main view's transcription work (app/CViewTranscriptTyping.h).
#include "app/CViewTranscriptTyping.h"

#include "app/IViewHost.h"
#include "app/ViewCommands.h"
#include "media/outside/CBwkExtract.h"
#include "media/wmv/WmvCaptions.h"
#include "platform/TextEncoding.h"
#include "video/burnin/BurnInEntries.h"

#include "app/CShellDialogs.h"
#include "app/CViewDocumentHost.h"
#include "devices/CCaptionControl.h"
#include "platform/CAtomicFile.h"
#include "app/CViewTransport.h"
#include "devices/CTimecodeReader.h"
#include "devices/IVideoCtrl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGrid.h"
#include "grid/GridMessages.h"
#include "video/ui/CFullSizeImageWin.h"
#include "ui/qt/CUiLoop.h"
#include "ui/core/CCmdUI.h"
#include "ui/qt/QtKeys.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QFileDialog>
#include <QMimeData>

#include <cstdio>
#include <fstream>
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"
#include "media/outside/MediaWorkflows.h"
#include "video/CShotChange.h"
#include "video/CVideoCtrl.h"
#include "video/ui/CAudioWaveformWin.h"
#include "video/ui/CVideoSettingsDlg.h"
#include "media/dv/CDvFireWireDevice.h"
#include "media/dv/DvDocEntries.h"
#include "media/ui/CDvTapeDialogs.h"
#include "document/ImportExportDispatch.h"
#include "formats/FormatRegistry.h"
#include "platform/ByteIO.h"
#include "video/ui/CShotChangeDlg.h"
#include "app/CKeystrokeMap.h"
#include "app/IViewFrame.h"
#include "video/ui/CQtAudioSink.h"
#include "video/ui/CCapPreviewWnd.h"
#include "video/ui/CVideoWindow.h"

#include "ui/core/CommandIds.h"

namespace {

// The keys pressed in the audio waveform window (its own top-level window, which the frame's key dispatch
// does not see) go to the view first; each key once, at its first receiver.
class CWaveformKeyFilter : public QObject {
public:
  // Being a child of the waveform window, the filter is deleted with it, and Qt then drops it from
  // the application's filters. The view pointer is not owned and must stay valid as long as the
  // window exists.
  CWaveformKeyFilter(CViewTranscriptTyping* pView, QWidget* pWaveform)
      : QObject(pWaveform), m_pView(pView), m_pWaveform(pWaveform) {}
  // Installed on the application, so it sees the events of every object in the program's GUI
  // thread and must let the others pass quickly. True swallows the key; false lets it go on to its
  // receiver.
  bool eventFilter(QObject* pWatched, QEvent* e) override {
    // Key presses also reach objects that are not widgets, such as the native window object, so
    // the widget test has to come before the cast.
    if (e->type() != QEvent::KeyPress || !pWatched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(pWatched);
    if (w->window() != m_pWaveform) return false;
    QWidget* focus = QApplication::focusWidget();
    // Qt hands an ignored key press on to the parent widgets, and this filter sees it again at
    // each of them. Accepting just the focus widget, or the window itself when the focus is not
    // inside it, keeps one press from running a command twice.
    if (w != (focus != nullptr && focus->window() == m_pWaveform ? focus : m_pWaveform)) return false;
    KeyStroke key;
    return TranslateKeyEvent(*static_cast<QKeyEvent*>(e), key) && m_pView->HandleWaveformKey(key);
  }

private:
  CViewTranscriptTyping* m_pView;
  QWidget* m_pWaveform;
};

}  // namespace

// The configuration pointer is taken once, here, and may be null; the methods that use it test it.
CViewTranscriptTyping::CViewTranscriptTyping(IViewHost& host, IViewFrame& frame)
    : m_host(host), m_frame(frame), m_pConfiguration(host.Config()) {}

CViewTranscriptTyping::~CViewTranscriptTyping() = default;

// Destroying the window also removes its key filter, which is its child. The next
// ToggleWaveformWindow builds both again.
void CViewTranscriptTyping::ReleaseWaveformWindow() { m_pWaveformWin.reset(); }

// Returns true when the key is used up, even if its action could not run: a space in live
// captioning plays nothing but still does not reach the waveform window. Space and the arrows are
// fixed here, whereas the shot change keys follow the user's key map.
bool CViewTranscriptTyping::HandleWaveformKey(const KeyStroke& key) {
  if (key.nKey == VK_SPACE) {
    if (!m_host.IsLive()) m_frame.ExecuteCommand(ID_PLAY_PAUSE);
    return true;
  }
  if (key.nKey == VK_UP || key.nKey == VK_DOWN) {
    if (m_host.GetGrid() != nullptr) {
      if (key.nKey == VK_UP) m_host.GetGrid()->Core().MoveToPreviousRow();
      else m_host.GetGrid()->Core().MoveToNextRow();
    }
    return true;
  }
  // Return is swallowed without any action.
  if (key.nKey == VK_RETURN) return true;
  // The keys bound to inserting or removing the shot change at the current time code.
  uint16_t cmd = 0, button = 0;
  const CKeystrokeMap* map = m_host.KeyMap();
  // A key bound to any other command is refused here, so the waveform window handles it itself and
  // the command does not run from there.
  if (map == nullptr || !map->Lookup(key.nModifiers, key.nKey, &cmd, &button) || (cmd != ID_INSERT_SHOT_CHANGE_AT_CURRENT_TIME_CODE && cmd != ID_REMOVE_SHOT_CHANGE_AT_CURRENT_TIME_CODE))
    return false;
  m_frame.ExecuteCommand(cmd);
  return true;
}

// The dialog gets its file scans as callbacks and works on the document's video settings directly.
// After an OK the reader and the transport are brought in line with the movie, and its rate may
// then be adopted. False means no document or a dialog that was not accepted.
bool CViewTranscriptTyping::RunVideoSettings(const std::string& strPath, bool bOpenMovie) {
  CQuilloDoc* doc = m_host.Document();
  if (doc == nullptr) return false;
  CVideoSettingsDlg dlg(m_host.VideoControl(), m_pConfiguration, m_host.ViewWidget());
  // This scan passes its own error code on, while a clean scan that found no time code gives 2.
  // The text and the mode are filled in only on success.
  dlg.m_scanners.dv = [doc, this](const std::string& file, std::string* pText, int* pMode) {
    CTimecode first;
    bool bFound = false;
    // The document's time code mode is the starting mode of the scan. No table of scanned codes is
    // asked for, unlike in CViewTimecode::ScanDvTimeCode, which fills the reader's table.
    const int rc = ScanDvTimeCode(file, doc->GetTimeCodeMode(), &first, true, &bFound, nullptr, m_host.ShellReporter());
    if (rc != 0 || !bFound) return rc != 0 ? rc : 2;
    *pText = first.GetText();
    *pMode = first.GetMode();
    return 0;
  };
  // The other scans: 0 with the first time code, 2 to go on with the next kind of file.
  auto found = [](const CTimecode& tc, std::string* pText, int* pMode) {
    *pText = tc.GetText();
    *pMode = tc.GetMode();
    return 0;
  };
  dlg.m_scanners.wmv = [doc, found](const std::string& file, std::string* pText, int* pMode) {
    CTimecode tc(0, doc->GetTimeCodeMode());
    int nFound = 0;
    // A failed scan counts the same as one without a time code: both give 2, so the next kind of
    // file is tried instead of an error being reported.
    if (GetWmvStartTimeCode(file, tc, nFound) != 0 || !nFound) return 2;
    return found(tc, pText, pMode);
  };
  dlg.m_scanners.quickTime = [doc, found, this](const std::string& file, std::string* pText, int* pMode) {
    CTimecode tc(0, doc->GetTimeCodeMode());
    int nFound = 0;
    if (ScanQuickTimeTimeCode(file, &tc, 0, &nFound, m_host.ShellReporter()) != 0 || !nFound) return 2;
    return found(tc, pText, pMode);
  };
  dlg.m_scanners.media = [doc, found](const std::string& file, std::string* pText, int* pMode) {
    CTimecode tc(0, doc->GetTimeCodeMode());
    bool bFound = false;
    if (GetMediaStartTimecode(Utf8ToUtf16(file), tc, bFound) != 0 || !bFound) return 2;
    return found(tc, pText, pMode);
  };
  dlg.m_readMovieRate = [](const std::string& file, MovieRateReading& r) {
    MediaFileInfo info;
    // The rate comes as a fraction, and the denominator is tested before the division. For example
    // 30000 over 1001 gives about 29.97 frames per second.
    if (CBwkExtract::GetMediaInfo(file, info) != 0 || info.nRateDenominator <= 0) return false;
    r.dFramesPerSecond = static_cast<double>(info.nRateNumerator) / info.nRateDenominator;
    r.bTimecodeDropFrame = info.bDropFrame;
    return true;
  };
  // The path is copied before the dialog runs, because EditSettings works on the same settings and
  // may replace it.
  const std::u16string before = doc->m_video.m_strMoviePath;
  if (!dlg.EditSettings(doc->m_video, &doc->GetShotChanges(), strPath, bOpenMovie)) return false;
  // The reader follows the document's movie (video playback) or goes back to its own device.
  if (CTimecodeReader* reader = m_host.GetTimecodeReader()) reader->SyncToVideoFile();
  if (CViewTransport* t = m_host.GetTransport()) t->SyncMovieWithDocument();
  // Saving the settings of an unchanged movie does not touch the rate, so a rate the user set by
  // hand survives. It is adopted for a movie that was asked to be opened or whose path differs,
  // and only when the movie is the time source.
  if (doc->m_video.m_bMovieIsTimeSource && (bOpenMovie || doc->m_video.m_strMoviePath != before)) AdoptMovieRate();
  return true;
}

// Takes the frame rate and time code mode from the open movie into the document's video settings,
// then offers the mode to the document itself. It needs an open file with a player, so it must run
// after the transport has synchronised the movie.
void CViewTranscriptTyping::AdoptMovieRate() {
  CQuilloDoc* doc = m_host.Document();
  CVideoCtrl* video = m_host.VideoControl();
  if (doc == nullptr || video == nullptr || !video->IsFileOpen() || video->GetPlayer() == nullptr) return;
  const std::string file = Utf16ToUtf8(doc->m_video.m_strMoviePath);
  // The rate the player counts the pictures at, and drop frame from the movie's own time code.
  MovieRateReading reading;
  reading.dFramesPerSecond = video->GetPlayer()->GetStreamFrameRate();
  reading.bVariable = video->GetPlayer()->IsVariableFrameRate();
  MediaFileInfo info;
  // When the media information cannot be read, the drop-frame flag keeps its default and the
  // choice rests on the player's rate.
  if (CBwkExtract::GetMediaInfo(file, info) == 0) reading.bTimecodeDropFrame = info.bDropFrame;
  const MovieRateChoice c = CVideoSettingsRules::ChooseMovieRate(file, reading);
  IReporter& reporter = m_host.ShellReporter();
  // A message can come with an accepted rate too: it is then a warning, and the work goes on. With
  // a refused rate it is an error, and the settings stay as they were.
  if (!c.strMessage.empty()) reporter.Message(c.strMessage, c.bTaken ? ReportIcon::Warning : ReportIcon::Error);
  if (!c.bTaken) return;
  DocVideoSettings& v = doc->m_video;
  // Compared before the two fields are overwritten; afterwards the difference could no longer be
  // seen. An unchanged rate neither marks the document as modified nor synchronises the reader
  // again.
  const bool changed = v.m_nVideoFrameRate != c.nFrameRateIndex || v.m_nVideoTimeCodeMode != c.nFileTimecodeMode;
  v.m_nVideoFrameRate = static_cast<int16_t>(c.nFrameRateIndex);
  v.m_nVideoTimeCodeMode = static_cast<int16_t>(c.nFileTimecodeMode);
  if (changed) {
    video->SetFrameRate(CVideoCtrl::FrameRateOfIndex(c.nFrameRateIndex));
    doc->SetModifiedFlag(true);
    // The reader counts in the movie's mode from now on.
    if (CTimecodeReader* reader = m_host.GetTimecodeReader()) reader->SyncToVideoFile();
    if (CViewTransport* t = m_host.GetTransport()) t->SyncMovieWithDocument();
  }
  // The document counts its times in the movie's mode too, when the user agrees (the question of a mark in
  // another mode); a No keeps its mode, and a mark then asks again.
  if (c.bDocumentMode && doc->GetTimeCodeMode() != c.nFileTimecodeMode) doc->SetTimeCodeMode(c.nFileTimecodeMode, true);
  m_host.ShowReaderTimecode();
}

// Collects the rows in one table and registers them at the end, apart from the program range,
// which goes to the host at once. The small lambdas defined on the way are shared between an
// action and its update rule, so that both judge by the same conditions.
void CViewTranscriptTyping::BuildCommands() {
  // Programs A to F: each returns to the row and top row it was left at.
  m_host.OnCommandRange(ID_SELECT_PROGRAM_A, ID_SELECT_PROGRAM_F, [this](int id) { SelectProgram(id - ID_SELECT_PROGRAM_A); });
  // Shot changes at the current time code (the reader's, less the movie's start).
  auto shotFrame = [this](int32_t* pFrame) {
    CQuilloDoc* doc = m_host.Document();
    CViewTransport* t = m_host.GetTransport();
    CTimecodeReader* reader = m_host.GetTimecodeReader();
    const IVideoCtrl* video = m_host.VideoControl();
    // An empty list refuses the frame as well, so inserting extends a list that exists, such as
    // one filled by FindShotChanges, and does not begin a new one.
    if (doc == nullptr || m_host.IsLive() || doc->IsShotChangeListEmpty() || doc->m_nPlayoutMode != 0 || t == nullptr ||
        reader == nullptr || video == nullptr || !video->IsFileOpen())
      return false;
    // While the movie moves, the reader's time code would not name a definite picture, so the
    // transport has to be stopped or paused.
    if (t->m_transportState != kTransportStopped && t->m_transportState != kTransportPaused) return false;
    CTimecode tc;
    reader->GetTimecode(&tc);
    // The movie's start is built in the reader's own mode, so that the two time codes can be set
    // against each other in the same count.
    const CTimecode start(doc->m_video.m_strMovieStart, tc.GetMode());
    *pFrame = CViewTranscription::ShotChangeFrame(tc, doc->m_video.m_bMovieStartSet, start, doc->GetVideoFrameRate());
    return true;
  };
  using R = ViewRule;
  // The commands without key text on their items.
  ViewCommandTable rows;
  auto own = [&rows](int nId, CCmdTarget::CommandFn run, CCmdTarget::UpdateFn update) {
    rows.push_back({nId, R::kOwn, std::move(run), std::move(update), false});
  };
  own(
      ID_INSERT_SHOT_CHANGE_AT_CURRENT_TIME_CODE,
      [this, shotFrame] {
        int32_t f = 0;
        // The frame is worked out again at the moment of the command, because the position may
        // have changed since the item was last updated. A true result also guarantees that the
        // document exists.
        if (shotFrame(&f)) m_host.Document()->AddShotChange(f);
      },
      [this, shotFrame](CCmdUI& ui) {
        int32_t f = 0;
        // Inserting needs a frame that is not in the list and removing needs one that is, so at a
        // given frame at most one of the two items is enabled.
        ui.Enable(shotFrame(&f) && !m_host.Document()->IsShotChangeFrame(f));
      });
  own(
      ID_REMOVE_SHOT_CHANGE_AT_CURRENT_TIME_CODE,
      [this, shotFrame] {
        int32_t f = 0;
        if (shotFrame(&f)) m_host.Document()->RemoveShotChange(f);
      },
      [this, shotFrame](CCmdUI& ui) {
        int32_t f = 0;
        ui.Enable(shotFrame(&f) && m_host.Document()->IsShotChangeFrame(f));
      });
  // The timing-error jumps (caption and subtitle command ids).
  auto jump = [this](bool bForward) {
    CQuilloDoc* doc = m_host.Document();
    if (doc == nullptr || m_host.IsLive() || m_host.GetGrid() == nullptr || m_pConfiguration == nullptr) return;
    CFormGridCore& g = m_host.GetGrid()->Core();
    // The search starts from row 1 at the lowest, since the grid may have no data row as its
    // current one.
    const int row = CViewTranscription::FindTimingErrorRow(*doc, *m_pConfiguration, std::max(g.GetCurrentRow(), 1),
                                                           bForward);
    // Zero or less means that no timing error lies in that direction; the current cell then stays
    // where it is.
    if (row > 0) {
      g.MoveCurrentCell(row, 0);
      g.RefreshGrid(2);
    }
  };
  // Snapping to and exporting the shot changes need some, outside AutoSync and live captioning (the tool
  // module runs the snap).
  auto shotChangesToUse = [this](CCmdUI& ui) {
    const CQuilloDoc* doc = m_host.Document();
    ui.Enable(doc != nullptr && !m_host.IsLive() && doc->m_nPlayoutMode == 0 && !doc->IsShotChangeListEmpty());
  };
  own(ID_SNAP_TIME_CODES_TO_SHOT_CHANGES, nullptr, shotChangesToUse);
  own(
      ID_EXPORT_SHOT_CHANGES_TO_TEXT_FILE,
      [this] {
        const CQuilloDoc* doc = m_host.Document();
        if (doc == nullptr || m_host.IsLive() || doc->IsShotChangeListEmpty()) return;
        const QString dir =
            m_pConfiguration != nullptr ? QString::fromStdString(m_pConfiguration->m_DefInputDir) : QString();
        // Cancelling gives an empty name, and nothing is written.
        const QString chosen = QFileDialog::getSaveFileName(m_host.ViewWidget(), "Export Shot Changes to Text File",
                                                            dir, "Text Files (*.txt);;All Files (*)");
        if (!chosen.isEmpty()) ExportShotChanges(chosen.toStdString());
      },
      shotChangesToUse);
  // Capture DV video and Print DV Video to Tape, with the deck on the IEEE 1394 bus.
  auto dvTape = [this](bool bCapture) {
    if (m_host.IsBusy() || m_pConfiguration == nullptr) return;
    // The deck lives on the stack for one dialog at a time. It is declared before the dialog that
    // refers to it, so it is destroyed after that dialog.
    CDvFireWireDevice deck;
    deck.m_strTempFolder = m_pConfiguration->m_DefInputTempFolder;
    const std::string& dir = m_pConfiguration->m_DefInputDir;
    const std::string& videoDir = m_pConfiguration->m_DefInputDirVideo;
    if (bCapture) {
      CCaptureDvDlg dlg(deck, m_host.ShellReporter(), dir, videoDir, m_host.ViewWidget());
      dlg.DoModal();
    } else {
      CPrintToTapeDlg dlg(deck, m_host.ShellReporter(), dir, videoDir, m_host.ViewWidget());
      dlg.DoModal();
    }
  };
  // The commands with a shared rule.
  rows.insert(rows.end(), {
      {ID_FIND_SHOT_CHANGES, R::kNotBusyNotLive, [this] { FindShotChanges(); }},
      {ID_CAPTURE_DV_VIDEO, R::kNotBusyNotLive, [dvTape] { dvTape(true); }},
      {ID_PRINT_DV_VIDEO_TO_TAPE, R::kNotBusyNotLive, [dvTape] { dvTape(false); }},
      {ID_VIDEO_CONTROL, R::kAlways, [this] { RunVideoSettings({}, false); }},
      {ID_CAPTION_JUMP_TO_NEXT_TIMING_ERROR, R::kCaptionDevice, [jump] { jump(true); }},
      {ID_SUBTITLE_JUMP_TO_NEXT_TIMING_ERROR, R::kSubtitleDevice, [jump] { jump(true); }},
      {ID_CAPTION_JUMP_TO_PREVIOUS_TIMING_ERROR, R::kCaptionDevice, [jump] { jump(false); }},
      {ID_SUBTITLE_JUMP_TO_PREVIOUS_TIMING_ERROR, R::kSubtitleDevice, [jump] { jump(false); }},
  });
  // Transcription Edit Mode and the words-per-minute count.
  auto transcriptionAllowed = [this] {
    // A missing document does not forbid the mode, but live captioning, a running playout and the
    // other transcription setting, m_TranscriptionMode, do.
    CQuilloDoc* doc = m_host.Document();
    return m_pConfiguration != nullptr && !m_pConfiguration->m_TranscriptionMode && !m_host.IsLive() &&
           (doc == nullptr || doc->m_nPlayoutMode == 0);
  };
  own(
      ID_TRANSCRIPTION_EDIT_MODE,
      [this, transcriptionAllowed] {
        if (transcriptionAllowed()) SetTranscriptionEditMode(false);
      },
      [this, transcriptionAllowed](CCmdUI& ui) {
        ui.Enable(transcriptionAllowed());
        // The check shows the stored setting even while the item is disabled.
        ui.SetCheck(m_pConfiguration != nullptr && m_pConfiguration->m_TranscriptionMode2 != 0);
      });
  own(
      ID_WORDS_PER_MINUTE_USING_5_CHARS_WORD,
      [this] {
        if (m_pConfiguration == nullptr) return;
        m_pConfiguration->m_WpmMode5CharsPerWord = m_pConfiguration->m_WpmMode5CharsPerWord ? 0 : 1;
        // The grid is refreshed and the layout recalculated, since both can show the count that
        // has just changed its basis.
        if (m_host.GetGrid() != nullptr) m_host.GetGrid()->Core().RefreshGrid(2);
        m_host.RecalcLayout();
      },
      [this](CCmdUI& ui) { ui.SetCheck(m_pConfiguration != nullptr && m_pConfiguration->m_WpmMode5CharsPerWord); });
  // The pop-up preview's and the waveform window's places.
  rows.push_back({ID_RESET_POP_UP_PREVIEW_WINDOW_POSITION, R::kNone, [this] {
    if (m_pConfiguration == nullptr) return;
    // The stored place is reset whether or not the pop-up exists; a visible one is also moved at
    // once.
    m_pConfiguration->m_FullWinXPos = m_pConfiguration->m_FullWinYPos = 0;
    m_pConfiguration->m_FullWinWidth = 541;
    m_pConfiguration->m_FullWinHeight = 412;
    // The default place is beside the main window, not over its menu bar.
    if (CFullSizeImageWin* popup = m_frame.FindFullSizeImageWin(); popup != nullptr && popup->IsPreviewVisible()) {
      popup->resize(541, 412);
      // The place is asked for with the frame's size, title bar included, and after the resize, so
      // that it fits the window as it will stand.
      popup->move(m_host.DefaultToolWindowPlace(popup->frameGeometry().size(), true));
    }
  }});
  own(ID_AUDIO_WAVEFORM_WINDOW, [this] { ToggleWaveformWindow(); },
      [this](CCmdUI& ui) { ui.SetCheck(m_pWaveformWin != nullptr && m_pWaveformWin->isVisible()); });
  rows.push_back({ID_RESET_AUDIO_WAVEFORM_WINDOW_POSITION, R::kNone, [this] {
    if (m_pConfiguration == nullptr) return;
    // The waveform place is stored as edges, not as a size: left and top 0 with right 541 and
    // bottom 350 describe a window of 541 by 350. ToggleWaveformWindow takes the differences to
    // get the size back.
    m_pConfiguration->m_WaveformWinLeft = m_pConfiguration->m_WaveformWinTop = 0;
    m_pConfiguration->m_WaveformWinRight = 541;
    m_pConfiguration->m_WaveformWinBottom = 350;
    if (m_pWaveformWin != nullptr && m_pWaveformWin->isVisible()) {
      m_pWaveformWin->resize(541, 350);
      m_pWaveformWin->move(m_host.DefaultToolWindowPlace(m_pWaveformWin->frameGeometry().size(), false));
    }
  }});
  RegisterViewCommands(m_host, rows);
}

// With bApplyOnly the stored setting is applied again without being flipped; otherwise it is
// toggled first. The steps after that are the same, so the document, the grid, the keys and the
// panel buttons all follow one value.
void CViewTranscriptTyping::SetTranscriptionEditMode(bool bApplyOnly) {
  if (m_pConfiguration == nullptr || m_pConfiguration->m_TranscriptionMode) return;
  if (!bApplyOnly) m_pConfiguration->m_TranscriptionMode2 = m_pConfiguration->m_TranscriptionMode2 ? 0 : 1;
  const bool on = m_pConfiguration->m_TranscriptionMode2 != 0;
  // The document follows the readings only in this mode.
  if (CQuilloDoc* doc = m_host.Document()) doc->m_bTranscriptionMode2 = on;
  if (m_host.GetGrid() != nullptr) {
    CFormGridCore& g = m_host.GetGrid()->Core();
    if (!on) {
      g.ClearSelection();
    } else {
      // The selection is read before it is cleared. Entering the mode reduces it to its first row:
      // with rows 4, 5 and 6 selected, row 4 remains. A selection that begins at row 0 or is empty
      // is left alone.
      const std::vector<int> rows = g.GetSelectedRows();
      if (!rows.empty() && rows.front() > 0) {
        g.ClearSelection();
        g.SelectSingleRow(static_cast<unsigned>(rows.front()), true);
      }
    }
    g.RefreshGrid(2);
  }
  // The transcription keys are bound only in this mode.
  CKeystrokeMap::SetTranscriptionEditMode(on);
  // The accelerators are rebuilt after the key map has learned the mode; the other way round they
  // would still carry the old bindings.
  m_frame.RebuildAccelerators();
  m_host.UpdatePanelButtonStates();
}

// The decision is made by TranscriptionPlaybackAction from the request, the time source, the two
// settings and the transport state; this method carries it out. Any result other than play or
// toggle pause leaves without touching the movie or the buttons.
void CViewTranscriptTyping::PauseResumeTranscriptionVideo(bool bResume) {
  CQuilloDoc* doc = m_host.Document();
  CViewTransport* t = m_host.GetTransport();
  IVideoCtrl* video = m_host.VideoControl();
  if (doc == nullptr || t == nullptr || m_pConfiguration == nullptr || video == nullptr) return;
  const auto action = CViewTranscription::TranscriptionPlaybackAction(
      bResume, doc->m_video.m_bMovieIsTimeSource, m_pConfiguration->m_TranscriptionMode2 != 0,
      m_pConfiguration->m_TranscriptionMode2VideoLoopAutoPlayPause != 0, t->m_transportState);
  if (action == CViewTranscription::PlaybackAction::kPlay) {
    // Playing goes through the transport's own command, which looks after its state itself,
    // whereas the pause branch below sets the state by hand.
    t->OnCommand(ID_VTR_PLAY);
  } else if (action == CViewTranscription::PlaybackAction::kTogglePause) {
    // The movie is opened first when the document has one that is not open yet.
    if (!video->IsFileOpen()) t->SyncMovieWithDocument();
    if (video->IsFileOpen()) {
      video->TogglePause(0);
      if (t->GetLinks().repaintOverlay) t->GetLinks().repaintOverlay();
    }
    // The old state is saved before it is overwritten, so the order of these two lines matters.
    t->m_previousTransportState = t->m_transportState;
    t->m_transportState = kTransportPaused;
  } else {
    return;
  }
  m_host.UpdatePanelButtonStates();
}

// Gives the time code of the movie's last frame. The text is cleared first, so it stays empty when
// no movie is open, there is no reader or the duration is not known yet.
void CViewTranscriptTyping::GetMovieTimeCodeText(std::string& strText) const {
  strText.clear();
  const CVideoCtrl* video = m_host.VideoControl();
  CTimecodeReader* reader = m_host.GetTimecodeReader();
  int32_t frames = 0;
  if (video == nullptr || reader == nullptr || !video->IsFileOpen() || !video->GetCachedDuration(&frames)) return;
  CTimecode tc;
  reader->LookupScannedTimecode(CViewTranscription::LastMovieFrame(frames), video->GetFrameRate() > 0.04, &tc);
  strText = tc.GetText();
}

// Writes the list of shot changes as text, with each frame number turned into a time code. True
// means the file was written; a failed write is reported with the path and the reason, while a
// missing document or an empty path returns false silently.
bool CViewTranscriptTyping::ExportShotChanges(const std::string& strPath) {
  const CQuilloDoc* doc = m_host.Document();
  if (doc == nullptr || strPath.empty()) return false;
  CTimecodeReader* reader = m_host.GetTimecodeReader();
  const int rate = doc->GetVideoFrameRate();
  const std::string text = CViewTranscription::ShotChangesText(doc->GetShotChanges().GetItems(), [&](int32_t nFrame) {
    // The time code starts as a plain count of frames in the document's mode, and this value
    // stands when there is no reader. With one, its table of scanned time codes may supply the
    // movie's own code for the frame.
    CTimecode tc(nFrame, doc->GetTimeCodeMode());
    if (reader != nullptr) reader->LookupScannedTimecode(nFrame, rate >= 5 && rate <= 7, &tc);
    return tc.GetText();
  });
  std::string why;
  if (CAtomicFile::SaveWholeFile(strPath, text, &why)) return true;
  m_host.ShellReporter().Message("The shot changes could not be written to " + strPath + ":\n\n" + why,
                                ReportIcon::Error);
  return false;
}

// A visible window is hidden but kept, so the next call shows the same object again. Hiding comes
// before the live test: the window can be closed during live captioning but not opened.
void CViewTranscriptTyping::ToggleWaveformWindow() {
  CQuilloDoc* doc = m_host.Document();
  if (m_pWaveformWin != nullptr && m_pWaveformWin->isVisible()) {
    m_pWaveformWin->HideWaveform();
    if (m_pConfiguration != nullptr) m_pConfiguration->m_WaveformWinOpen = 0;
    return;
  }
  if (m_host.IsLive() || doc == nullptr) return;
  if (m_pWaveformWin == nullptr) {
    m_pWaveformWin = std::make_unique<CAudioWaveformWin>(m_host.VideoControl(), m_pConfiguration, &m_host.AppReporter());
    // The tracks are fetched each time the window asks, so it sees those of the movie open at that
    // moment.
    m_pWaveformWin->m_getTracks = [this] {
      CMovieTrackList tracks;
      if (CVideoCtrl* v = m_host.VideoControl()) v->GetSoundTracks(&tracks);
      return tracks;
    };
    m_pWaveformWin->m_requestRelayout = [this] { m_host.UpdateWaveformCaptions(true); };
    // Installed just once for each window, because this branch runs only when the window is
    // created. A second filter would offer the same key twice.
    qApp->installEventFilter(new CWaveformKeyFilter(this, m_pWaveformWin.get()));
  }
  // A failed load is reported but does not stop the opening: the window is still placed and shown.
  if (const int err = m_pWaveformWin->LoadMovieWaveform(Utf16ToUtf8(doc->m_video.m_strMoviePath))) {
    char text[64];
    std::snprintf(text, sizeof text, "Error %d reading wfm file.", err);
    m_host.AppReporter().Message(text, ReportIcon::Warning);
  }
  // A window that the user has placed keeps its stored position. For the default place the real
  // rectangle is worked out now and stored before the window is shown, which shares this
  // configuration.
  if (m_pConfiguration != nullptr &&
      IsDefaultToolWindowPlace(m_pConfiguration->m_WaveformWinLeft, m_pConfiguration->m_WaveformWinTop,
                               m_pConfiguration->m_WaveformWinRight - m_pConfiguration->m_WaveformWinLeft,
                               m_pConfiguration->m_WaveformWinBottom - m_pConfiguration->m_WaveformWinTop)) {
    // The minimum sizes also catch an empty or reversed stored rectangle: left 0 and right 0 give
    // a width of 200 instead of 0.
    const int w = std::max(m_pConfiguration->m_WaveformWinRight - m_pConfiguration->m_WaveformWinLeft, 200);
    const int h = std::max(m_pConfiguration->m_WaveformWinBottom - m_pConfiguration->m_WaveformWinTop, 120);
    const QRect at = m_host.DefaultToolWindowRect(QSize(w, h), false, kWaveformMinWidth);
    m_pConfiguration->m_WaveformWinLeft = at.x();
    m_pConfiguration->m_WaveformWinTop = at.y();
    // Back to edges: a left of 100 and a width of 541 store a right edge of 641.
    m_pConfiguration->m_WaveformWinRight = at.x() + at.width();
    m_pConfiguration->m_WaveformWinBottom = at.y() + at.height();
  }
  m_pWaveformWin->ShowWaveform();
  if (m_pConfiguration != nullptr) m_pConfiguration->m_WaveformWinOpen = 1;
  m_pWaveformWin->m_requestRelayout();
  // The view is told the current row again, so the newly shown window starts from the row the user
  // is on. Without a grid row 1 is sent.
  CUiLoop::Get().Messages().SendMessage(m_host.GetSafeHwnd(), WM_GRID_ROW_CHANGED, m_host.GetGrid() != nullptr ? m_host.GetGrid()->Core().GetCurrentRow() : 1, 0);
}

// Reloads the waveform of a window that is already showing. A hidden window is skipped, because
// ToggleWaveformWindow loads the document's current movie when it opens.
void CViewTranscriptTyping::RefreshWaveformWindow() {
  CQuilloDoc* doc = m_host.Document();
  if (m_pWaveformWin == nullptr || !m_pWaveformWin->isVisible() || doc == nullptr) return;
  if (const int err = m_pWaveformWin->LoadMovieWaveform(Utf16ToUtf8(doc->m_video.m_strMoviePath))) {
    char text[64];
    std::snprintf(text, sizeof text, "Error %d reading wfm file.", err);
    m_host.AppReporter().Message(text, ReportIcon::Warning);
  }
  m_host.UpdateWaveformCaptions(true);
}

// Replaces the document's shot changes by those detected in its movie. The user confirms the loss
// of an existing list, then chooses method and threshold; a cancelled question or dialog leaves
// both the list and the settings alone.
void CViewTranscriptTyping::FindShotChanges() {
  CQuilloDoc* doc = m_host.Document();
  if (doc == nullptr || m_host.IsLive() || m_pConfiguration == nullptr) return;
  IReporter& rep = m_host.AppReporter();
  // The question is skipped for an empty list, where nothing can be lost. Its default answer is
  // No.
  if (!doc->IsShotChangeListEmpty() &&
      rep.Ask("The current shot change information in the database will be overwritten.\r\nDo you want to proceed?",
              ReportButtons::YesNo, ReportAnswer::No) != ReportAnswer::Yes)
    return;
  // Any stored value other than 1 counts as method 0, so the dialog gets one of its two choices.
  int method = m_pConfiguration->m_ShotChangeDetectionUseNewMethod == 1 ? 1 : 0;
  double threshold = ShotChangeThresholdFromText(m_pConfiguration->m_ShotChangeDetectionThreshold);
  CShotChangeDlg dlg(m_host.ViewWidget());
  if (!dlg.Edit(&method, &threshold)) return;
  m_pConfiguration->m_ShotChangeDetectionUseNewMethod = method;
  char text[64];
  // The threshold is kept as text with six decimals, so 0.5 is stored as 0.500000. It is stored
  // before the detection starts and so stays even if that fails.
  std::snprintf(text, sizeof text, "%f", threshold);
  m_pConfiguration->m_ShotChangeDetectionThreshold = text;
  const std::string movie = Utf16ToUtf8(doc->m_video.m_strMoviePath);
  // Without a movie there is nothing to detect, and the list is emptied, which the user has agreed
  // to if it held anything.
  if (movie.empty()) {
    doc->GetShotChanges().Clear();
  } else if (method == 1) {
    // Motion scores of the analysis XML beside the movie; the list is replaced only by a reading that finished.
    CShotChangeList found;
    // The result goes into a separate list, so leaving here on an error keeps the document's old
    // shot changes.
    if (DetectShotChangesTarnel(threshold, movie, found, rep) != 0) return;
    doc->GetShotChanges().SetItems(found.GetItems());
  } else {
    // The document's list is replaced only by a detection that finished.
    std::vector<ShotChangeItem> items;
    CShotChange detector;
    if (detector.DetectShotChanges(movie, &items, doc->m_video.m_bQuickTimeEngine, &rep) != 0) return;
    doc->GetShotChanges().SetItems(std::move(items));
  }
  // The two cursors refer to positions in the replaced list, so they are reset once the new one is
  // in.
  doc->GetShotChanges().m_nCursor = -1;
  doc->GetShotChanges().m_nCursor2 = -1;
  if (m_host.GetGrid() != nullptr) m_host.GetGrid()->Core().RefreshGrid(2);
}

// Remembers the grid's place in the program being left, switches the document, tells its listeners
// and then restores the place of the new program. An index outside 0 to 5, the program already
// shown, or a view that is busy, live, transcribing or playing out changes nothing.
void CViewTranscriptTyping::SelectProgram(int nIndex) {
  CQuilloDoc* doc = m_host.Document();
  if (doc == nullptr || m_host.IsBusy() || m_host.IsLive() || m_host.IsSpeechJobRunning() || doc->m_nPlayoutMode != 0 || nIndex < 0 || nIndex > 5 ||
      nIndex == doc->GetCurrentProgram())
    return;
  CViewTranscription::GridPlace from;
  if (m_host.GetGrid() != nullptr) {
    CFormGridCore& g = m_host.GetGrid()->Core();
    // Read before the switch, while the grid's rows still belong to the old program. Both values
    // are raised to at least 1, the first data row.
    from.nCurrentRow = std::max(g.GetCurrentRow(), 1);
    from.nTopRow = std::max(g.GetTopRow(), 1);
  }
  const int old = doc->GetCurrentProgram();
  // A refused switch ends here, before the listeners are told or the remembered places are
  // touched.
  if (!doc->SetCurrentProgram(nIndex)) return;
  doc->NotifyChange({DocumentChange::Kind::ProgramSwitched, nIndex});
  // Stores the old program's place and gives back the new one's. The row count is that of the new
  // program, since the document has already switched.
  const CViewTranscription::GridPlace to = m_transcription.SwitchProgram(old, from, nIndex, doc->GetRowCount());
  if (m_host.GetGrid() != nullptr) {
    CFormGridCore& g = m_host.GetGrid()->Core();
    // A program without rows has no cell to move to, so the move is left out while the top row is
    // still set.
    if (doc->GetRowCount() > 0) g.MoveCurrentCell(to.nCurrentRow, 25);
    // Set after the move, because moving the current cell can scroll the grid and would then undo
    // the remembered top row.
    g.SetTopRow(to.nTopRow);
    g.RefreshGrid(2);
  }
  m_host.UpdatePanelButtonStates();
}
