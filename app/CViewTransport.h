// The main view's transport: every transport command of the menus, keys, panel buttons, "JKL" keys and the
// foot pedal ends here. It drives the document's movie through the video control when the movie is the time
// source, otherwise the deck front end; keeps the view's transport state and speed texts; seeks to time
// codes; and is the one place the view opens and closes the document's movie. No widgets: the view wires
// its command ids to it and shows what it keeps.
#pragma once

#include <functional>
#include <string>

#include "ui/core/CommandIds.h"

class CConfiguration;
class CQuilloDoc;
class CTimecodeReader;
class CVtrControl;
class IReporter;
class IVideoCtrl;

enum TransportState { kTransportStopped = 0, kTransportPaused, kTransportPlaying, kTransportFastForward,
                      kTransportRewinding, kTransportShuttleForward, kTransportShuttleReverse };

class CViewTransport {
public:
  // The transport commands: the deck's and the movie's transport, the system timer's steps and the panel's
  // transport buttons. The view routes each of them here (and their update rules), in this order.
  static constexpr int kTransportCommands[] = {
      ID_VTR_PLAY, ID_VTR_PAUSE, ID_VTR_STOP, ID_VTR_REWIND, ID_VTR_FAST_FORWARD, ID_VTR_SHUTTLE_REVERSE,
      ID_VTR_SHUTTLE_FORWARD, ID_VTR_INCREASE_SHUTTLE_SPEED, ID_VTR_DECREASE_SHUTTLE_SPEED,
      ID_VTR_FRAME_ADVANCE_FORWARD, ID_VTR_FRAME_ADVANCE_REVERSE, ID_VTR_STEP_1_FRAME_FORWARD,
      ID_VTR_STEP_1_FRAME_REVERSE, ID_VTR_STEP_5_FRAMES_FORWARD, ID_VTR_STEP_5_FRAMES_REVERSE,
      ID_SEEK_VTR_TO_CURRENT_START_TIME, ID_VTR_EJECT, ID_VTR_RESET_COUNTER, ID_INCREMENT_SYSTEM_TIMER,
      ID_DECREMENT_SYSTEM_TIMER, ID_PLAY_PAUSE, ID_REWIND, ID_FAST_FORWARD, ID_FRAME_STEP_REVERSE,
      ID_FRAME_STEP_FORWARD};

  struct Links {
    IVideoCtrl* pVideo = nullptr;
    CVtrControl* pDeck = nullptr;
    CTimecodeReader* pReader = nullptr;
    CConfiguration* pConfig = nullptr;
    IReporter* pReporter = nullptr;
    std::function<CQuilloDoc*()> document;
    // The start time of the grid's current row (FALSE when it has none).
    std::function<bool(std::string&)> currentRowStart;
    // After any movie position change (the caption overlay is drawn again).
    std::function<void()> repaintOverlay;
    // The reader's window is drawn again at once.
    std::function<void()> redrawReader;
    // The 200 ms poll of the open movie's position: armed while a movie is open, killed when it closes.
    std::function<void(bool)> positionPoll;
    // The document's movie was opened or closed (the view shows or hides the movie slider).
    std::function<void()> movieChanged;
  };
  void SetLinks(const Links& l) { m_links = l; }
  const Links& GetLinks() const { return m_links; }

  // Runs a transport command of the view; FALSE when the id is not one of them.
  bool OnCommand(int nID);
  static bool IsTransportCommand(int nID);

  bool SyncMovieWithDocument();
  void SeekToTimeCode(const std::string& strText, bool bRemember);
  // The movie slider: the open movie to frame n (clamped to its frames), the picture, the reader and its
  // display following.
  void SeekToFrame(int nFrame);
  void UpdateShuttleSpeedText();
  void SetJklPosition(int nPosition);
  int GetJklPosition() const;
  int FindEnabledJklPosition(int nPosition, bool bUpwards) const;
  double GetShuttleRate() const;
  // Frame advance by n frames (the deck steps once for n below 2 on the advance commands, else seeks).
  void FrameAdvance(bool bForward, int nFrames, bool bSingleStepAllowed);
  bool Eject();
  bool ResetCounter();

  // The foot pedal on joystick 1: a button went down or up with these buttons now held.
  void OnPedal(bool bDown, bool bButton1, bool bButton2);

  int m_transportState = kTransportStopped;
  int m_previousTransportState = kTransportStopped;
  std::string m_shuttleSpeedText;
  std::string m_speedText;
  std::string m_lastSeekTimecode;
  std::string m_lastMissingMovie;
  int m_nDeckError = 0;

private:
  bool MovieIsTimeSource() const;
  bool MovieOpen();   // open, or opens
  bool DeckIsVideoPlayback() const;
  void SetState(int nState);
  void Transport(int nState, bool (IVideoCtrl::*movie)(), bool (CVtrControl::*deck)());
  CQuilloDoc* Doc() const { return m_links.document ? m_links.document() : nullptr; }
  Links m_links;
};
