// The DV tape dialogs' rules (see DvTapeRules.h).
#include "media/dv/DvTapeRules.h"

#include <cstdio>
#include <vector>

#include "platform/Reporter.h"

namespace {

// Drives a DV capture or play-out as a small state machine over an IDvTapeDevice, telling the user
// of failures through IReporter. Start() or PrintToTape() binds the device, builds the transfer
// and sets it going; Tick() then polls it, refreshes the view and acts on what the button handlers
// have noted in flags. End() is the way out once the view shows a transfer: it stops and releases
// the device and puts view and flags back to idle.
void Stop(IReporter& reporter, const std::string& text) { reporter.Message(text, ReportIcon::Error); }

const char kCaptureFailed[] =
    "Error: DirectX was unable to perform the capture DV operation.\n\n"
    "Possible causes for this error include:\n"
    "1. The input device is not set to the proper input mode.\n"
    "2. An internal DirectX error has occurred.\n";
const char kPrintFailed[] =
    "Error: DirectX was unable to perform the print to tape operation.\n\n"
    "Possible causes for this error include:\n"
    "1. The output device is not set to the proper output mode.\n"
    "2. The video file is not a proper DV video file.\n"
    "3. An internal DirectX error has occurred.\n";
const char kNoDuration[] =
    "Error: Could not calculate the duration of the source file.\n\n"
    "The print to tape process should work properly, but the\n"
    "progress bar will not exactly track the progress of the operation.";
constexpr int64_t kDefaultDuration = 200000000;  // 20 seconds in 100 ns units

}  // namespace

// The first device with the right name decides: if it cannot be bound the result is 4, and a
// second one of the same name is not tried. After 0 the device is held, so the caller owes it a
// TearDown().
int GetDvOutputDevice(IDvTapeDevice* pDevice, IReporter& reporter) {
  if (pDevice == nullptr) return 1;
  std::vector<std::string> names;
  if (!pDevice->ListDevices(names)) {
    Stop(reporter, "Error: Can't create DirectX system device enumerator.");
    return 2;
  }
  if (names.empty()) {
    Stop(reporter, "Error: Unable to locate a DirectX DV output device.\n\n"
                   "Check that the device is properly installed and turned on.");
    return 3;
  }
  for (const std::string& name : names) {
    if (name != kDvDeviceName) continue;
    if (!pDevice->Bind(name)) {
      Stop(reporter, "Error: Can't bind to DirectX object.");
      return 4;
    }
    return 0;
  }
  Stop(reporter, "Error: Unable to locate a compatible DirectX DV input device.\n\n"
                 "You must install a compatible DV input device.");
  return 5;
}

// The second setting acts as a switch here; its text is not returned.
std::string DvBrowseFolder(const std::string& strDefInputDir, const std::string& strDefInputDirVideo) {
  return !strDefInputDir.empty() && !strDefInputDirVideo.empty() ? strDefInputDir : std::string();
}

// ---- Capture ----------------------------------------------------------------------------------------------

bool CCaptureDvRules::Start(IDvTapeDevice& device, IReporter& reporter) {
  if (m_bCapturing) return false;
  // Raised before the device search because messages may be shown there; meanwhile CanExit() and a
  // second Start() already answer FALSE.
  m_bCapturing = true;
  if (GetDvOutputDevice(&device, reporter) != 0) {
    m_bCapturing = false;
    return false;
  }
  bool bPreviewFailed = false;
  const std::string failure = device.BuildCapture(m_strOutput, m_bPreview, &bPreviewFailed);
  if (!failure.empty()) {
    Stop(reporter, failure);
    // The device was bound above, so it is released even though the build failed. The view has not
    // been changed yet and needs no reset.
    device.TearDown();
    m_bCapturing = false;
    return false;
  }
  if (bPreviewFailed) Stop(reporter, "Error: can't connect the DV input device to the preview window.");
  // A stop request left from an earlier capture would otherwise end this one at its first Tick().
  m_bStopRequested = false;
  m_view.bEdit = m_view.bBrowse = m_view.bPreview = m_view.bStart = m_view.bExit = false;
  m_view.bStop = true;
  m_view.bStatusShown = m_view.bDurationShown = true;
  m_view.strStatus.clear();
  m_view.strDuration = "00:00:00";
  // An empty remembered state makes the first Tick() write the status text.
  m_strShownState.clear();
  if (!device.Run()) {
    Stop(reporter, kCaptureFailed);
    End(device);
    return false;
  }
  return true;
}

bool CCaptureDvRules::Tick(IDvTapeDevice& device, IReporter& reporter, int nWaitMs) {
  if (!m_bCapturing) return false;
  const DvGraphState state = device.State();
  // End() clears m_bCapturing when it stops the device, so a stopped device seen here did not stop
  // through this class and counts as a failure.
  if (state == DvGraphState::Stopped) {
    Stop(reporter, kCaptureFailed);
    End(device);
    return false;
  }
  const std::string shown = state == DvGraphState::Running ? "Capturing" : "Paused";
  if (shown != m_strShownState) m_view.strStatus = m_strShownState = shown;
  // Position is in 100 ns units: 37250000000 gives 3725 seconds, shown as 01:02:05.
  const int64_t seconds = device.Position() / 10000000;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
  m_view.strDuration = text;
  // A stop request is tested first, so it ends the capture without waiting for the device. Events
  // of whatever kind other than None end it too.
  if (m_bStopRequested || device.WaitEvent(nWaitMs) != DvGraphEvent::None) {
    End(device);
    return false;
  }
  return true;
}

void CCaptureDvRules::End(IDvTapeDevice& device) {
  device.Stop();
  device.TearDown();
  // A fresh View holds the idle defaults; the output path and preview choice lie outside it and
  // are kept.
  m_view = View{};
  m_bCapturing = false;
}

// ---- Print to tape ----------------------------------------------------------------------------------------

bool CPrintToTapeRules::OnPlay(IDvTapeDevice& device, IReporter& reporter) {
  if (!m_bPlaying) return PrintToTape(device, reporter, false);
  // Just the request changes here; the next Tick() calls Run(). FALSE means that no new play-out
  // began, not that something failed.
  if (m_bPaused) m_bPauseRequested = false;
  return false;
}

bool CPrintToTapeRules::OnPause(IDvTapeDevice& device, IReporter& reporter) {
  if (!m_bPlaying) return PrintToTape(device, reporter, true);
  m_bPauseRequested = !m_bPauseRequested;
  return false;
}

bool CPrintToTapeRules::PrintToTape(IDvTapeDevice& device, IReporter& reporter, bool bStartPaused) {
  m_bPlaying = true;
  if (GetDvOutputDevice(&device, reporter) != 0) {
    m_bPlaying = false;
    return false;
  }
  const std::string failure = device.BuildPrint(m_strInput);
  if (!failure.empty()) {
    Stop(reporter, failure);
    device.TearDown();
    m_bPlaying = false;
    return false;
  }
  m_nDuration = device.Duration();
  // Tick() divides by the duration, so it must be above zero. The play-out goes on with the
  // default after the message.
  if (m_nDuration <= 0) {
    m_nDuration = kDefaultDuration;
    Stop(reporter, kNoDuration);
  }
  m_bStopRequested = false;
  // bPause is left enabled, since Pause works both before and during a play-out.
  m_view.bEdit = m_view.bBrowse = m_view.bPlay = m_view.bExit = false;
  m_view.bStop = true;
  m_view.bStatusShown = m_view.bProgressShown = true;
  m_view.strStatus.clear();
  m_view.nProgress = 0;
  m_strShownState.clear();
  // Request and actual state start out equal, so the first Tick() sees no change to carry out.
  m_bPauseRequested = m_bPaused = bStartPaused;
  if (!(bStartPaused ? device.Pause() : device.Run())) {
    Stop(reporter, kPrintFailed);
    End(device);
    return false;
  }
  return true;
}

bool CPrintToTapeRules::Tick(IDvTapeDevice& device, IReporter& reporter, int nWaitMs) {
  if (!m_bPlaying) return false;
  const DvGraphState state = device.State();
  if (state == DvGraphState::Stopped) {
    Stop(reporter, kPrintFailed);
    End(device);
    return false;
  }
  const std::string shown = state == DvGraphState::Running ? "Playing" : "Paused";
  if (shown != m_strShownState) m_view.strStatus = m_strShownState = shown;
  // Multiplied before dividing to keep the fraction: 50000000 of 200000000 gives 25. The clamp
  // covers a play-out longer than its assumed duration.
  const int64_t progress = device.Position() * 100 / m_nDuration;
  m_view.nProgress = static_cast<int>(progress > 100 ? 100 : progress < 0 ? 0 : progress);
  // m_bPaused follows what the device accepted: when Pause() or Run() fails it keeps its value,
  // and the next Tick() tries again.
  if (m_bPauseRequested && !m_bPaused) {
    m_bPaused = device.Pause();
  } else if (!m_bPauseRequested && m_bPaused) {
    m_bPaused = !device.Run();
  }
  if (m_bStopRequested || device.WaitEvent(nWaitMs) != DvGraphEvent::None) {
    End(device);
    return false;
  }
  return true;
}

void CPrintToTapeRules::End(IDvTapeDevice& device) {
  device.Stop();
  device.TearDown();
  m_view = View{};
  m_bPlaying = m_bPaused = m_bPauseRequested = false;
}
