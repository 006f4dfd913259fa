// The main view's transcription work: Transcription Edit Mode (its keys bound only while it is on) and its
// movie playback, the caption programs A to F with the rows they were left at, the shot changes at the
// current time code (insert, remove, find, export), the timing-error jumps, the words-per-minute count,
// Video Settings, DV capture and print to tape, and the audio waveform window with its keys and the places
// of the tool windows. It owns their commands, their update rules, the programs' rows and the waveform
// window; the view creates it and routes to it.
#pragma once

#include <memory>
#include <string>

#include "app/CViewTranscription.h"
#include "ui/core/VirtualKeys.h"

class CAudioWaveformWin;
class IViewHost;
class CConfiguration;
class IViewFrame;

class CViewTranscriptTyping {
public:
  CViewTranscriptTyping(IViewHost& host, IViewFrame& frame);
  ~CViewTranscriptTyping();

  // Registers the commands and their update rules on the view.
  void BuildCommands();

  // Makes caption program 0..5 current, returning to the row it was left at.
  void SelectProgram(int nIndex);
  // Find Shot Changes: the options dialog, then the detection over the document's movie.
  void FindShotChanges();
  // Export Shot Changes to Text File (33224) into the file chosen; FALSE (the reason shown) when not written.
  bool ExportShotChanges(const std::string& strPath);
  // Transcription Edit Mode: flipped, or (bApplyOnly) the stored mode applied to the grid and the keys.
  void SetTranscriptionEditMode(bool bApplyOnly);
  // Transcription playback, for the document: pauses the movie (bResume FALSE) or plays it on, while the
  // movie is the time source and the edit mode's auto play/pause is on.
  void PauseResumeTranscriptionVideo(bool bResume);
  // The time code of the movie's last frame, as the reader gives it; empty without a movie.
  void GetMovieTimeCodeText(std::string& strText) const;
  // Video Settings (33035), for a dropped or opened movie when a path is given; the movie is then opened or
  // closed as the settings say.
  bool RunVideoSettings(const std::string& strPath, bool bOpenMovie);
  // A movie just opened gives the document's video frame rate and file time-code mode (and is asked to
  // give the document's time-code mode); a movie whose rate cannot be taken is said, and nothing changes.
  void AdoptMovieRate();
  // The audio waveform window: shown with the movie's waveform, or hidden.
  void ToggleWaveformWindow();
  // The waveform window follows the document: its movie and its rows (a new, opened or imported document).
  void RefreshWaveformWindow();
  // A key pressed in the waveform window: Space plays or pauses (not while live), Up and Down move the grid's
  // current row, Enter is swallowed, and the keys bound to inserting or removing the shot change at the
  // current time code run those commands. TRUE when consumed.
  bool HandleWaveformKey(const KeyStroke& key);
  CAudioWaveformWin* GetWaveformWindow() const { return m_pWaveformWin.get(); }
  // The view goes: the waveform window goes before the video control lets go of the movie's window.
  void ReleaseWaveformWindow();

private:
  IViewHost& m_host;
  IViewFrame& m_frame;
  CConfiguration* m_pConfiguration = nullptr;
  CViewTranscription m_transcription;
  std::unique_ptr<CAudioWaveformWin> m_pWaveformWin;
};
