// The main view's transport commands.
#include "app/CViewTransport.h"

#include <filesystem>

#include "devices/CTimecodeReader.h"
#include "devices/CVtrControl.h"
#include "devices/IVideoCtrl.h"
#include "devices/TcvtrStrings.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"
#include "ui/core/CommandIds.h"

namespace {

// Runs each transport command against one of two targets: the document's movie, through the video
// control, when the movie is the time source, and otherwise the deck. OnCommand is the hub; most
// of its cases drive the target, ask for an overlay repaint and store the new transport state,
// from which the speed text is then derived. Movie commands first pass through MovieOpen, which
// opens the document's file on demand by way of SyncMovieWithDocument. Seeks also make the time
// code reader read its source again, so that its display follows the new position.
const char* const kRateLabels[11] = {"1/30", "1/10", "1/5", "1/2", "3/4", "1", "1.5", "2", "4", "6", "8"};

}  // namespace

bool CViewTransport::IsTransportCommand(int id) {
  for (int c : kTransportCommands)
    if (c == id) return true;
  return false;
}

// Without a document this is false, so commands then take the deck path.
bool CViewTransport::MovieIsTimeSource() const {
  const CQuilloDoc* d = Doc();
  return d != nullptr && d->m_video.m_bMovieIsTimeSource;
}

// A missing deck counts as video playback. Callers rely on this: once the function has returned
// false, m_links.pDeck can be used without a null test.
bool CViewTransport::DeckIsVideoPlayback() const {
  return m_links.pDeck == nullptr || m_links.pDeck->m_device.type == kTcVideoPlayback;
}

// The file is tested again after the sync because SyncMovieWithDocument also returns true when it
// opened nothing, for instance when the configuration is missing or the movie is not the time
// source.
bool CViewTransport::MovieOpen() {
  IVideoCtrl* v = m_links.pVideo;
  return v != nullptr && (v->IsFileOpen() || SyncMovieWithDocument()) && v->IsFileOpen();
}

// Brings the open movie, the position poll and the reader in line with the document's video
// settings. It returns false only when the movie is the time source and its file is missing or
// cannot be opened; having nothing to synchronise counts as success.
bool CViewTransport::SyncMovieWithDocument() {
  IVideoCtrl* v = m_links.pVideo;
  CQuilloDoc* d = Doc();
  if (v == nullptr || d == nullptr || m_links.pConfig == nullptr) return true;
  bool result = true;
  DocVideoSettings& vs = d->m_video;
  // A document without a movie path cannot have the movie as its time source, so the setting
  // itself is corrected and the closing branch below is taken.
  if (vs.m_strMoviePath.empty()) vs.m_bMovieIsTimeSource = false;
  if (vs.m_bMovieIsTimeSource) {
    // A file open under another engine than the document asks for is closed here, so that the next
    // test finds no open file and opens it again with the document's engine flags.
    if (v->IsFileOpen() && (v->IsQuickTimeEngine() != vs.m_bQuickTimeEngine || v->IsMmfEngine() != vs.m_bMediaFoundationEngine))
      v->CloseVideoFile();
    if (!v->IsFileOpen()) {
      std::error_code ec;
      const std::string path = Utf16ToUtf8(vs.m_strMoviePath);
      // The error_code overload does not throw; a path that cannot be examined simply counts as
      // not being a regular file.
      if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec)) {
        result = false;
        // MovieOpen comes back here on each movie command while no file is open. Remembering the
        // failed path keeps the same message box from appearing every time.
        if (path != m_lastMissingMovie && m_links.pReporter != nullptr)
          m_links.pReporter->Message("Error: 9825\n\nVideo file not found on disk\n\n" + path, ReportIcon::Error);
        m_lastMissingMovie = path;
      } else {
        result = v->OpenVideoFile(vs.m_strMoviePath, vs.m_bQuickTimeEngine, vs.m_bMediaFoundationEngine);
        // A file that cannot be decoded is said once per path, as a missing one is.
        if (!result && path != m_lastMissingMovie && m_links.pReporter != nullptr)
          m_links.pReporter->Message("The movie cannot be played: no picture or sound in it can be decoded.\n\n" + path,
                                     ReportIcon::Error);
        if (!result) m_lastMissingMovie = path;
        if (result) {
          v->ShowVideo(true);
          v->Stop();
          if (m_links.repaintOverlay) m_links.repaintOverlay();
        }
      }
    }
    if (m_links.positionPoll) m_links.positionPoll(true);
    if (CTimecodeReader* r = m_links.pReader) {
      r->SetVideoStartTimecode(vs.m_bMovieStartSet ? vs.m_strMovieStart : std::string("00:00:00:00"));
      if (result && r->GetType() == kTcVideoPlayback) {
        const bool running = r->IsTimerRunning();
        r->CloseDevice();
        if (!running) r->OpenDevice(false, true);
      }
    }
  } else {
    // The movie is no longer the time source: the file is closed, the poll is switched off, and a
    // reader that takes its time from video playback is closed with them.
    if (v->IsFileOpen()) v->CloseVideoFile();
    if (m_links.positionPoll) m_links.positionPoll(false);
    if (CTimecodeReader* r = m_links.pReader; r != nullptr && r->GetType() == kTcVideoPlayback && r->IsOpen())
      r->CloseDevice();
    result = true;
  }
  // Called at the end of each full sync, even when the movie was neither opened nor closed, so the
  // callback has to tolerate repeats.
  if (m_links.movieChanged) m_links.movieChanged();
  return result;
}

// Out-of-range frames are clamped, not refused: with 100 frames, 100 becomes 99 and -3 becomes 0.
// When the frame count is unknown or zero, only the lower limit applies.
void CViewTransport::SeekToFrame(int nFrame) {
  IVideoCtrl* v = m_links.pVideo;
  if (!MovieIsTimeSource() || !MovieOpen()) return;
  int32_t count = 0;
  if (v->GetFrameCount(&count) && count > 0 && nFrame >= count) nFrame = count - 1;
  if (nFrame < 0) nFrame = 0;
  if (v->SeekToFrame(static_cast<uint32_t>(nFrame)) && m_links.repaintOverlay) m_links.repaintOverlay();
  if (CTimecodeReader* r = m_links.pReader) {
    r->ReadDeviceTimecode(nullptr);
    if (m_links.redrawReader) m_links.redrawReader();
  }
}

// Moves the movie, or cues the deck, to a time code. Several tests drop the request early, and
// those returns also skip the reader update at the end. With bRemember set, a request with the
// same text as the last remembered one is ignored.
void CViewTransport::SeekToTimeCode(const std::string& strText, bool bRemember) {
  if (strText.empty()) return;
  CTimecodeReader* r = m_links.pReader;
  CConfiguration* c = m_links.pConfig;
  IVideoCtrl* v = m_links.pVideo;
  bool readNow = true;
  if (MovieIsTimeSource()) {
    if (v != nullptr && (v->IsFileOpen() || SyncMovieWithDocument()) && v->IsFileOpen()) {
      CTimecode now;
      if (r != nullptr) r->GetTimecode(&now);
      // The requested text is put through CTimecode in the reader's own mode, so both sides are
      // compared in the same form. A movie already at that time is left alone.
      if (r != nullptr && now.GetText() == CTimecode(strText, now.GetMode()).GetText()) return;
      // Row-following seeks must not pull at a running movie: with both options on, an unpaused
      // movie keeps playing, unless m_TranscriptionMode2 is set.
      if (c != nullptr && c->m_EnableVideoFileAutoShuttling && c->m_EnableAutoRowSelect && v->IsPlaying() &&
          !v->IsPaused() && !c->m_TranscriptionMode2)
        return;
      // This stands after the tests above so that a request they dropped is not remembered. It
      // stands before the end-of-movie test, so a remembered time beyond the end is reported once
      // and not at each repeat.
      if (bRemember) {
        if (strText == m_lastSeekTimecode) return;
        m_lastSeekTimecode = strText;
      }
      int frame = 0;
      if (r != nullptr) r->TimecodeToVideoFrame(strText, &frame);
      const CQuilloDoc* d = Doc();
      const int rate = d != nullptr ? d->GetVideoFrameRate() : 1;
      // For rate codes 5 to 7 the frame number from the reader is doubled: frame 450 becomes 900.
      // Without a document the rate is 1 and the number stays as it is.
      if (rate >= 5 && rate <= 7) frame *= 2;
      // A time after the movie's end (a movie shorter than the captions): said, the movie stays where it is.
      // The last frame's own time code is inside the movie.
      int32_t count = 0;
      // Unlike SeekToFrame, this refuses instead of clamping: with 900 frames, 899 is accepted and
      // 900 is reported.
      if (v->GetFrameCount(&count) && frame >= count) {
        if (m_links.pReporter != nullptr)
          m_links.pReporter->Message("The time code " + strText + " lies after the end of the movie; the movie is not moved.",
                                     ReportIcon::Warning);
        return;
      }
      // A negative frame is raised to 0 before the cast, which would otherwise turn it into a huge
      // unsigned number.
      if (v->SeekToFrame(static_cast<uint32_t>(frame < 0 ? 0 : frame)) && m_links.repaintOverlay) m_links.repaintOverlay();
    }
  } else {
    // When no deck is cued nothing has moved, so the reader is not asked for a new time.
    if (DeckIsVideoPlayback() || (c != nullptr && c->m_TranscriptionMode2)) readNow = false;
    else m_links.pDeck->Cue(strText);
  }
  if (readNow && r != nullptr) {
    r->ReadDeviceTimecode(nullptr);
    if (m_links.redrawReader) m_links.redrawReader();
  }
}

// The previous state is overwritten even when the state does not change: after two Play commands
// in a row both fields say playing.
void CViewTransport::SetState(int nState) {
  m_previousTransportState = m_transportState;
  m_transportState = nState;
}

// Shared path of the commands that take no argument; the caller passes the matching method of each
// target. The state records the command given, not its outcome: it is set even when no movie could
// be opened or there is no deck.
void CViewTransport::Transport(int nState, bool (IVideoCtrl::*movie)(), bool (CVtrControl::*deck)()) {
  if (MovieIsTimeSource()) {
    if (MovieOpen()) {
      (m_links.pVideo->*movie)();
      if (m_links.repaintOverlay) m_links.repaintOverlay();
    }
  } else if (!DeckIsVideoPlayback()) {
    (m_links.pDeck->*deck)();
  }
  SetState(nState);
}

// Builds the signed speed for the movie; for the deck the text is empty. Only the shuttle states
// use the shuttle index: index 7 in reverse gives "-2", while fast forward and rewind show a fixed
// 8.
void CViewTransport::UpdateShuttleSpeedText() {
  std::string text;
  IVideoCtrl* v = m_links.pVideo;
  if (MovieIsTimeSource() && v != nullptr && v->IsFileOpen()) {
    const int i = v->GetShuttleIndex();
    const char* label = i >= 0 && i <= 10 ? kRateLabels[i] : "";
    switch (m_transportState) {
      case kTransportStopped: case kTransportPaused: text = "0"; break;
      case kTransportPlaying: text = "+1"; break;
      case kTransportFastForward: text = "+8"; break;
      case kTransportRewinding: text = "-8"; break;
      case kTransportShuttleForward: text = std::string("+") + label; break;
      case kTransportShuttleReverse: text = std::string("-") + label; break;
      default: break;
    }
  }
  if (text != m_speedText) m_speedText = text;
}

void CViewTransport::SetJklPosition(int nPosition) {
  if (!MovieIsTimeSource() || !MovieOpen()) return;
  // Positions 0 to 10 are reverse from fastest to slowest, 11 is the centre and 12 to 22 are
  // forward from slowest to fastest. Positions 3 and 19 both give index 7: only the speed is set
  // here, not the direction.
  static const int kIndex[23] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 5, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const int index = nPosition >= 0 && nPosition <= 22 ? kIndex[nPosition] : 5;
  m_links.pVideo->SetShuttleIndex(static_cast<uint32_t>(index), true);
  m_shuttleSpeedText = m_links.pVideo->GetShuttleRateLabel(-1);
  if (m_links.repaintOverlay) m_links.repaintOverlay();
}

// Inverse of the table in SetJklPosition: index 7 gives 19 forward and 3 in reverse. The centre,
// 11, is never returned; -1 means no video control or an index outside 0 to 10.
int CViewTransport::GetJklPosition() const {
  if (m_links.pVideo == nullptr) return -1;
  const int i = m_links.pVideo->GetShuttleIndex();
  if (i < 0 || i > 10) return -1;
  return m_links.pVideo->GetShuttleDirection() ? 12 + i : 10 - i;
}

// Bit p of m_JklSpeedsTable enables position p. The search starts beside nPosition, never on it:
// with bits 3 and 19 set, starting from 11 finds 19 upwards and 3 downwards. Without a
// configuration no bit is set and the result is -1.
int CViewTransport::FindEnabledJklPosition(int nPosition, bool bUpwards) const {
  const int flags = m_links.pConfig != nullptr ? m_links.pConfig->m_JklSpeedsTable : 0;
  for (int p = nPosition + (bUpwards ? 1 : -1); p >= 0 && p <= 22; p += bUpwards ? 1 : -1)
    if (flags & (1 << p)) return p;
  return -1;
}

double CViewTransport::GetShuttleRate() const {
  if (MovieIsTimeSource() && m_links.pVideo != nullptr) return m_links.pVideo->GetShuttleRate();
  return m_links.pDeck != nullptr ? m_links.pDeck->GetShuttleSpeedValue() : 0.0;
}

// The movie steps directly. The deck makes a single step where that is allowed and fewer than 2
// frames are asked for; otherwise the target time is computed and cued.
void CViewTransport::FrameAdvance(bool bForward, int nFrames, bool bSingleStepAllowed) {
  if (MovieIsTimeSource()) {
    if (MovieOpen()) {
      m_links.pVideo->StepFrames(bForward, nFrames);
      if (m_links.repaintOverlay) m_links.repaintOverlay();
    }
    return;
  }
  if (DeckIsVideoPlayback()) return;
  if (bSingleStepAllowed && nFrames < 2) {
    m_links.pDeck->StepFrame(bForward);
    return;
  }
  CTimecodeReader* r = m_links.pReader;
  // The target is counted from the reader's present time, so the reader must be running and not
  // held. Five frames back from 01:00:10:12 cues 01:00:10:07.
  if (r != nullptr && r->IsTimerRunning() && !r->IsHeld()) {
    CTimecode t;
    r->GetTimecode(&t);
    t.AddSignedFrames(bForward ? nFrames : -nFrames);
    SeekToTimeCode(t.GetText(), false);
  } else if (m_links.pReporter != nullptr) {
    m_links.pReporter->Message(
        "Error - Cannot frame advance/reverse.\r\n\r\nThe time code reader must be running in order\r\nto perform "
        "this function.",
        ReportIcon::Warning);
  }
}

bool CViewTransport::Eject() {
  if (MovieIsTimeSource()) {
    // MovieOpen is not used here, because it would first open a closed movie just to eject it.
    if (m_links.pVideo != nullptr) m_links.pVideo->Eject();
    if (m_links.repaintOverlay) m_links.repaintOverlay();
    return true;
  }
  if (DeckIsVideoPlayback()) return true;
  const bool ok = m_links.pDeck->Eject();
  m_nDeckError = m_links.pDeck->m_error;
  return ok;
}

bool CViewTransport::ResetCounter() {
  if (m_links.pDeck == nullptr) return true;
  const bool ok = m_links.pDeck->ResetCounter();
  m_nDeckError = m_links.pDeck->m_error;
  return ok;
}

// Both buttons play, the first alone rewinds, the second alone winds forward, and releasing all
// pauses. Releasing one of two held buttons matches no branch, so playing goes on. The state tests
// keep repeated events from sending a command twice, which matters for pause because it toggles.
void CViewTransport::OnPedal(bool bDown, bool b1, bool b2) {
  if (bDown && b1 && b2) {
    if (m_transportState != kTransportPlaying) {
      const int back = m_links.pConfig != nullptr ? m_links.pConfig->m_VpedalReleaseBackSeconds : 0;
      if (back > 0 && MovieIsTimeSource() && MovieOpen()) {
        const int mode = m_links.pReader != nullptr ? m_links.pReader->GetReaderTimeCodeMode() : 0;
        // Turns the configured seconds into frames: 2 seconds in mode 2 are 50 frames. The step
        // back comes before Play so that playing starts at the earlier picture.
        const int fps = mode == 2 ? 25 : mode == 3 ? 24 : 30;
        m_links.pVideo->StepFrames(false, back * fps);
        if (m_links.repaintOverlay) m_links.repaintOverlay();
      }
      OnCommand(ID_VTR_PLAY);
    }
  } else if (bDown && b1) {
    if (m_transportState != kTransportRewinding) OnCommand(ID_VTR_REWIND);
  } else if (bDown && b2) {
    if (m_transportState != kTransportFastForward) OnCommand(ID_VTR_FAST_FORWARD);
  } else if (!bDown && !b1 && !b2) {
    if (m_transportState != kTransportPaused) OnCommand(ID_VTR_PAUSE);
  }
}

// True means that the id is known, not that a device acted. Cases that return OnCommand(...) leave
// the speed text to the inner call.
bool CViewTransport::OnCommand(int nID) {
  IVideoCtrl* v = m_links.pVideo;
  CVtrControl* deck = m_links.pDeck;
  CConfiguration* c = m_links.pConfig;
  const bool movie = MovieIsTimeSource();
  switch (nID) {
    case ID_VTR_PLAY:
      // Play at the movie's last frame starts again from its first.
      if (movie && MovieOpen()) {
        int32_t frame = 0, ms = 0;
        const double perMs = v->GetFrameRate();
        // The rate is used as frames per millisecond. For 10000 ms at 0.025 the movie has 250
        // frames; the last is number 249, hence the added 1.
        if (v->GetPosition(&frame) && v->GetDuration(&ms, false) && perMs > 0 &&
            static_cast<double>(frame) + 1.0 >= static_cast<double>(ms) * perMs)
          v->SeekToFrame(0);
      }
      Transport(kTransportPlaying, &IVideoCtrl::Play, &CVtrControl::Play);
      break;
    case ID_VTR_PAUSE:
      // In this mode Pause also starts a stopped or paused movie.
      if (movie && c != nullptr && c->m_TranscriptionMode2 &&
          (m_transportState == kTransportStopped || m_transportState == kTransportPaused))
        return OnCommand(ID_VTR_PLAY);
      if (movie) {
        if (MovieOpen()) {
          v->TogglePause(0);
          if (m_links.repaintOverlay) m_links.repaintOverlay();
        }
      } else if (!DeckIsVideoPlayback()) {
        deck->TogglePause();
      }
      SetState(kTransportPaused);
      break;
    case ID_VTR_STOP: Transport(kTransportStopped, &IVideoCtrl::Stop, &CVtrControl::Stop); break;
    case ID_VTR_REWIND: Transport(kTransportRewinding, &IVideoCtrl::Rewind, &CVtrControl::Rewind); break;
    case ID_VTR_FAST_FORWARD: Transport(kTransportFastForward, &IVideoCtrl::FastForward, &CVtrControl::FastForward); break;
    case ID_VTR_SHUTTLE_REVERSE:
    case ID_VTR_SHUTTLE_FORWARD: {
      // The movie's Shuttle takes a direction, so these two cannot go through Transport, whose
      // method pointers take no argument.
      const bool forward = nID == ID_VTR_SHUTTLE_FORWARD;
      if (movie) {
        if (MovieOpen()) {
          v->Shuttle(forward);
          if (m_links.repaintOverlay) m_links.repaintOverlay();
        }
      } else if (!DeckIsVideoPlayback()) {
        forward ? deck->ShuttleForward() : deck->ShuttleReverse();
      }
      SetState(forward ? kTransportShuttleForward : kTransportShuttleReverse);
      break;
    }
    case ID_VTR_INCREASE_SHUTTLE_SPEED:
    case ID_VTR_DECREASE_SHUTTLE_SPEED: {
      const int step = nID == ID_VTR_INCREASE_SHUTTLE_SPEED ? 1 : -1;
      if (movie) {
        if (MovieOpen()) {
          const int i = v->GetShuttleIndex() + step;
          // Stepping down from index 0 stays at 0; -1 cast to uint32_t would be 4294967295.
          v->SetShuttleIndex(static_cast<uint32_t>(i < 0 ? 0 : i), true);
          m_shuttleSpeedText = v->GetShuttleRateLabel(-1);
        }
      } else if (deck != nullptr) {
        deck->ClampShuttleSpeed();
        int s = deck->m_shuttleSpeed + step;
        if (step < 0 && s < 1) s = 1;
        // A deck of the video playback type gets no speed command; only the stored value changes.
        if (!DeckIsVideoPlayback()) deck->SetShuttleSpeed(s);
        else deck->m_shuttleSpeed = s;
        m_shuttleSpeedText = deck->GetShuttleSpeedText();
      }
      break;
    }
    case ID_VTR_FRAME_ADVANCE_FORWARD:
    case ID_VTR_FRAME_ADVANCE_REVERSE: FrameAdvance(nID == ID_VTR_FRAME_ADVANCE_FORWARD, c != nullptr ? c->m_FrameAdvanceStepSize : 1, true); break;
    case ID_VTR_STEP_1_FRAME_FORWARD:
    case ID_VTR_STEP_1_FRAME_REVERSE:
      if (movie) FrameAdvance(nID == ID_VTR_STEP_1_FRAME_FORWARD, 1, true);
      else if (!DeckIsVideoPlayback()) deck->StepFrame(nID == ID_VTR_STEP_1_FRAME_FORWARD);
      break;
    case ID_VTR_STEP_5_FRAMES_FORWARD:
    case ID_VTR_STEP_5_FRAMES_REVERSE: FrameAdvance(nID == ID_VTR_STEP_5_FRAMES_FORWARD, 5, false); break;
    case ID_FRAME_STEP_REVERSE:
    case ID_FRAME_STEP_FORWARD:
      if (movie) FrameAdvance(nID == ID_FRAME_STEP_FORWARD, 1, true);
      else if (!DeckIsVideoPlayback()) deck->StepFrame(nID == ID_FRAME_STEP_FORWARD);
      break;
    case ID_SEEK_VTR_TO_CURRENT_START_TIME: {
      std::string start;
      if (m_links.currentRowStart && m_links.currentRowStart(start)) SeekToTimeCode(start, false);
      break;
    }
    case ID_VTR_EJECT: Eject(); break;
    case ID_VTR_RESET_COUNTER: ResetCounter(); break;
    case ID_INCREMENT_SYSTEM_TIMER:
    case ID_DECREMENT_SYSTEM_TIMER:
      if (CTimecodeReader* r = m_links.pReader; r != nullptr && r->IsTimerRunning() && r->GetType() == kTcSystemTimer)
        r->AdjustTimer(nID == ID_INCREMENT_SYSTEM_TIMER ? 10 : -10);
      break;
    case ID_PLAY_PAUSE:
      // A moving state leads to pause, any other to play. The Pause case cannot turn this back
      // into Play, since it does so only when stopped or paused.
      return OnCommand(m_transportState == kTransportPlaying || m_transportState == kTransportFastForward ||
                               m_transportState == kTransportRewinding || m_transportState == kTransportShuttleForward ||
                               m_transportState == kTransportShuttleReverse
                           ? ID_VTR_PAUSE
                           : ID_VTR_PLAY);
    case ID_REWIND: return OnCommand(ID_VTR_REWIND);
    case ID_FAST_FORWARD: return OnCommand(ID_VTR_FAST_FORWARD);
    default: return false;
  }
  // Must follow the switch, because the text is derived from the state set there.
  UpdateShuttleSpeedText();
  return true;
}
