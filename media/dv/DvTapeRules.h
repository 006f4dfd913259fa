// The rules of the two DV tape dialogs without their windows: "Capture DV Video" records from the DV device
// into an AVI file, "Print DV Video To Tape" plays a DV AVI file out to it. Each keeps the dialog's flags and
// what its controls show; the window calls the handlers and, while a transfer runs, Tick() at least every
// 100 ms (it waits for the device's next event up to the time it is given).
#pragma once

#include <cstdint>
#include <string>

#include "media/dv/DvTapeDevice.h"

class IReporter;

// Finds the DV device among the video input devices and binds it: 0 found, 1 no device object given, 2 the
// devices cannot be listed, 3 none listed, 4 it cannot be bound, 5 no DV device among them. Failures are
// shown with the stop icon.
int GetDvOutputDevice(IDvTapeDevice* pDevice, IReporter& reporter);

// The browse dialogs' filter, and the folder they start in (DefInputDir, only when DefInputDirVideo is set too).
inline constexpr const char kDvBrowseFilter[] = "Video Files (*.avi)|*.avi|All Files (*.*)|*.*||";
std::string DvBrowseFolder(const std::string& strDefInputDir, const std::string& strDefInputDirVideo);

class CCaptureDvRules {
public:
  // Members as the dialog keeps them.
  std::string m_strOutput;   // control 1587
  bool m_bPreview = false;   // check box 1588
  std::string m_strDefInputDir, m_strDefInputDirVideo;
  bool m_bStopRequested = false;
  bool m_bCapturing = false;

  // What the controls show.
  struct View {
    bool bEdit = true, bBrowse = true, bPreview = true, bStart = true, bStop = false, bExit = true;
    bool bStatusShown = false, bDurationShown = false;
    std::string strStatus, strDuration;
  };
  View m_view;

  // Start Capture: finds the device, builds and runs the capture. FALSE when it did not start (the message was
  // shown and the dialog is idle again).
  bool Start(IDvTapeDevice& device, IReporter& reporter);
  // One turn of the capture loop: TRUE while it goes on; at the end the capture is torn down.
  bool Tick(IDvTapeDevice& device, IReporter& reporter, int nWaitMs);
  void OnStopCapture() { m_bStopRequested = true; }
  // Exit closes the dialog only when idle.
  bool CanExit() const { return !m_bCapturing; }

private:
  void End(IDvTapeDevice& device);
  std::string m_strShownState;
};

class CPrintToTapeRules {
public:
  std::string m_strInput;  // control 1580
  std::string m_strDefInputDir, m_strDefInputDirVideo;
  bool m_bStopRequested = false, m_bPlaying = false, m_bPauseRequested = false, m_bPaused = false;

  struct View {
    bool bEdit = true, bBrowse = true, bPlay = true, bPause = true, bStop = false, bExit = true;
    bool bProgressShown = false, bStatusShown = false;
    int nProgress = 0;  // 0 to 100
    std::string strStatus;
  };
  View m_view;

  // Play: not playing starts the play-out; playing and paused asks to run again; playing does nothing. TRUE
  // when a play-out was started (the window then ticks).
  bool OnPlay(IDvTapeDevice& device, IReporter& reporter);
  // Pause: playing toggles the pause request; not playing starts the play-out paused.
  bool OnPause(IDvTapeDevice& device, IReporter& reporter);
  void OnStop() { m_bStopRequested = true; }
  bool CanExit() const { return !m_bPlaying; }
  // The play-out (the Part's PrintToTape): TRUE when it runs.
  bool PrintToTape(IDvTapeDevice& device, IReporter& reporter, bool bStartPaused);
  bool Tick(IDvTapeDevice& device, IReporter& reporter, int nWaitMs);
  int64_t Duration() const { return m_nDuration; }

private:
  void End(IDvTapeDevice& device);
  int64_t m_nDuration = 0;
  std::string m_strShownState;
};
