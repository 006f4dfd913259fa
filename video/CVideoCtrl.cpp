// The video control: engine choice, open and close, positions and their units, seeks and frame steps,
// the overlay, errors and the capture preview. The transport is in CVideoCtrlTransport.cpp.
#include "video/CVideoCtrl.h"

#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

// One row of the table that turns an error id into the text shown to the user.
struct ErrorRow {
  int32_t nId;
  const char* pText;
};
// The ids are the values of VideoErrorId. VideoErrorText searches the rows one by one, so gaps
// such as 9807 need no row, but an id added to the enum without a row here shows an empty text.
constexpr ErrorRow kErrors[] = {
    {9802, "Cannot instantiate graph builder"},
    {9803, "Cannot create video capture filter"},
    {9804, "Cannot instantiate filter graph"},
    {9805, "Cannot give graph to builder"},
    {9806, "Cannot add vidcap to filtergraph"},
    {9808, "This graph cannot preview."},
    {9809, "Error starting video preview."},
    {9810, "No video preview devices available"},
    {9811, "Invalid video device specified"},
    {9812, "Video window not created"},
    {9813, "Error building the preview graph"},
    {9814, "Error rendering the video file."},
    {9815, "Error querying the media interfaces"},
    {9816, "Error querying the video interfaces"},
    {9817, "Error querying the audio interfaces"},
    {9818, "The specified media file contains no video"},
    {9819, "Error setting the video window for events"},
    {9820, "Error setting the owner video window"},
    {9821, "Error setting the video window style"},
    {9822, "No video file is loaded."},
    {9823, "Error starting the video file playback"},
    {9824, "Error stopping the video file playback"},
    {9825, "Video file not found on disk"},
    {9826, "Error getting the video file duration"},
    {9827, "Error getting the video position"},
    {9828, "Error setting the video position"},
    {9829, "Error setting the plback/shuttle rate"},
};

// Only the letters a to z change. The bytes of multi-byte UTF-8 characters lie outside that range
// and pass through whole, so an accented letter keeps its case. A blank string gives an empty one.
std::string TrimUpper(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n");
  std::string out = s.substr(b, e - b + 1);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

// The result points to a literal and is never null, so ShowVideoError can build a string from it
// unchecked.
const char* VideoErrorText(int32_t nId) {
  for (const ErrorRow& r : kErrors) {
    if (r.nId == nId) return r.pText;
  }
  return "";
}

CVideoCtrl::CVideoCtrl(IReporter* pReporter, IClock* pClock, IAudioSink* pSink, IVideoCaptureDevices* pCapture)
    : m_pReporter(pReporter), m_pClock(pClock), m_pSink(pSink), m_pCapture(pCapture) {}

// Closing can still call the host through ShowVideo(false), so a host given to SetHost must
// outlive the control or be reset to null first.
CVideoCtrl::~CVideoCtrl() { CloseAll(); }

// Rates are frames per millisecond, so that milliseconds times the rate gives frames: index 1 is
// 0.02997, which is 29.97 frames a second, and index 5 is 50.
double CVideoCtrl::FrameRateOfIndex(int nIndex) {
  static constexpr double kRates[8] = {0.03, 0.02997, 0.025, 0.024, 0.023976, 0.05, 0.05994, 0.06};
  return nIndex >= 0 && nIndex < 8 ? kRates[nIndex] : kRates[1];
}

// Builds the message from up to three parts separated by blank lines: the text of the id, the
// extra text and the result code. An id of 0 or below adds no text, and a result of 0 adds no code
// line. Without a reporter the error is dropped silently, the caller still returning its failure.
void CVideoCtrl::ShowVideoError(int32_t nId, int32_t nResult, const std::string& strExtra) const {
  if (m_pReporter == nullptr) return;
  std::string text = nId > 0 ? VideoErrorText(nId) : "";
  if (!strExtra.empty()) text += "\n\n" + strExtra;
  if (nResult != 0) {
    char buf[96];
    // The cast prints a negative result as its 32-bit pattern, so -1 reads FFFFFFFF.
    std::snprintf(buf, sizeof buf, "\n\nError code = %08X", static_cast<unsigned>(nResult));
    text += buf;
  }
  m_pReporter->Message(text, ReportIcon::Error);
}

// Only stores the setting. OpenVideoFile hands it to the player it creates, so a movie already
// open keeps the trace it was opened with.
void CVideoCtrl::SetMmfTrace(bool bEnable, const std::string& strPath) {
  m_bTrace = bEnable;
  m_strTracePath = strPath;
}

bool CVideoCtrl::GetSoundTracks(CMovieTrackList* pList) const {
  if (m_pPlayer == nullptr || pList == nullptr) return false;
  m_pPlayer->GetSoundTracks(pList);
  return true;
}

bool CVideoCtrl::SetSoundTracks(const CMovieTrackList* pList) {
  if (m_pPlayer == nullptr || pList == nullptr) return false;
  return m_pPlayer->SetSoundTracks(*pList);
}

bool CVideoCtrl::OpenVideoFile(const std::u16string& strPath, bool bQuickTime, bool bMediaFoundation) {
  return OpenVideoFile(Utf16ToUtf8(strPath), bQuickTime, bMediaFoundation);
}

// Whatever was open is closed before the new path is checked, so a failed open leaves neither the
// old movie nor a preview behind.
bool CVideoCtrl::OpenVideoFile(const std::string& strPathIn, bool bQuickTime, bool bMediaFoundation) {
  // The stored path is trimmed and upper-cased (what the window title and the comparisons use); the file
  // is opened by its trimmed path as given, the file system telling letter cases apart.
  const std::string strPath = Trim(strPathIn);
  // StopPreview must come before ReleaseCapture: it hides the surface only while m_bPreviewing is
  // set, and ReleaseCapture clears that flag without hiding anything.
  if (m_bPreviewing) StopPreview();
  ReleaseCapture();
  CloseVideoFile();
  std::error_code ec;
  if (strPath.empty() || !std::filesystem::is_regular_file(strPath, ec)) {
    ShowVideoError(kVideoErrNotFound, 0, strPath);
    return false;
  }
  // The player stays local until OpenURL succeeds. On failure it is destroyed on return and
  // m_pPlayer remains null, as CloseVideoFile left it.
  auto player = std::make_unique<CFfPlayer>(m_pClock, m_pSink);
  player->SetTrace(m_bTrace, m_strTracePath);
  if (player->OpenURL(strPath) < 0) {
    ShowVideoError(kVideoErrRender, 0, player->LastError());
    return false;
  }
  m_pPlayer = std::move(player);
  m_bMmf = bMediaFoundation;
  // Media Foundation wins when both engines are asked for, so the two flags are never set
  // together.
  m_bQuickTime = !bMediaFoundation && bQuickTime;
  m_bAudioOnly = !m_pPlayer->HasVideo();
  m_bFileOpen = true;
  m_bTransportActive = false;
  m_bPaused = false;
  m_bStopped = true;
  m_bShuttling = false;
  m_strMoviePath = TrimUpper(strPath);
  // Both durations are cached without reporting an error: a movie whose length cannot be read
  // still opens, with 0 as its duration.
  int32_t ms = 0;
  m_nDurationMs = GetDuration(&ms, false) ? static_cast<uint32_t>(ms) : 0;
  int64_t hns = 0;
  m_nDurationHns = GetDurationHns(&hns, false) ? hns : 0;
  if (m_pHost != nullptr) m_pHost->RepaintSurface();
  return true;
}

// Can be called with nothing open, and then only resets the state. The selected frame rate,
// shuttle index and sound sink are kept for the next movie.
bool CVideoCtrl::CloseVideoFile() {
  if (m_bFileOpen) {
    // The timer drives seeks on the player, so it stops before the player is shut down and
    // destroyed.
    StopShuttleTimer();
    if (m_pPlayer != nullptr) m_pPlayer->ShutDown();
    m_pPlayer.reset();
    ShowVideo(false);
  }
  m_nEmulatedPos = 0;
  m_nDurationMs = 0;
  m_nDurationHns = 0;
  m_bFileOpen = false;
  m_bTransportActive = false;
  m_bPaused = false;
  m_bStopped = false;
  m_bShuttling = false;
  m_bMmf = false;
  m_bQuickTime = false;
  m_bAudioOnly = false;
  m_strMoviePath.clear();
  m_bEjected = false;
  return true;
}

void CVideoCtrl::CloseAll() {
  if (m_bTransportActive || m_bFileOpen) CloseVideoFile();
  if (m_bPreviewing) {
    StopPreview();
    ReleaseCapture();
  }
}

// The flag is set after CloseAll because CloseVideoFile clears it. A later seek or frame step that
// succeeds, or another close, clears it again.
bool CVideoCtrl::Eject() {
  CloseAll();
  m_bEjected = true;
  return true;
}

// Without a player this returns true and leaves *p untouched, so callers set their variable to 0
// beforehand. A failure of the player also leaves *p as it was.
bool CVideoCtrl::GetDurationHns(int64_t* p, bool bReport) {
  if (m_pPlayer == nullptr) return true;
  int64_t d = 0;
  if (m_pPlayer->GetDuration(&d) < 0) {
    if (bReport) ShowVideoError(kVideoErrDuration);
    return false;
  }
  *p = d;
  return true;
}

// Refreshes the cached 100-ns duration on the way, which GetCachedDuration and the forward limit
// of StepFrames read. The milliseconds are cut, not rounded: 19999 units give 1 ms.
bool CVideoCtrl::GetDuration(int32_t* pMs, bool bReport) {
  int64_t d = 0;
  if (m_pPlayer == nullptr) return true;
  if (!GetDurationHns(&d, bReport)) return false;
  m_nDurationHns = d;
  *pMs = static_cast<int32_t>(d / 10000);
  return true;
}

bool CVideoCtrl::GetPositionHns(int64_t* p, bool bReport) const {
  if (m_pPlayer == nullptr) return true;
  int64_t pos = 0;
  if (m_pPlayer->GetCurrentPosition(&pos) < 0) {
    if (bReport) ShowVideoError(kVideoErrPosition);
    return false;
  }
  *p = pos;
  return true;
}

// Gives milliseconds rounded to the nearest, where GetPosition gives a frame number: 333667 units
// are 33.37 ms and give 33. Without a player *pMs stays untouched and the result is true.
bool CVideoCtrl::GetPositionChecked(int32_t* pMs, bool bReport) {
  int64_t pos = 0;
  if (m_pPlayer == nullptr) return true;
  if (!GetPositionHns(&pos, bReport)) return false;
  *pMs = static_cast<int32_t>(static_cast<double>(pos) / 10000.0 + 0.5);
  return true;
}

// At a fixed rate the fraction is cut, since a frame lasts until the next one starts: 1990000
// units are 199 ms, times 0.025 is 4.975, so frame 4 is still the current one. SeekToFrame allows
// for this cut.
bool CVideoCtrl::GetPosition(int32_t* pFrame) const {
  int64_t pos = 0;
  if (m_pPlayer == nullptr) {
    *pFrame = 0;
    return true;
  }
  if (!GetPositionHns(&pos, false)) return false;
  // A movie whose frames come at a varying rate counts its frames: frame N is its N-th picture.
  if (m_pPlayer->IsVariableFrameRate()) *pFrame = static_cast<int32_t>(m_pPlayer->FrameAtHns(pos));
  else *pFrame = static_cast<int32_t>(static_cast<double>(pos) / 10000.0 * m_dFramesPerMs);
  return true;
}

// Works from the duration stored at open but from the present frame rate, so the count follows a
// later SetFrameRate without asking the player again.
bool CVideoCtrl::GetCachedDuration(int32_t* pFrames) const {
  if (!m_bFileOpen) {
    *pFrames = 0;
    return false;
  }
  if (m_pPlayer != nullptr && m_pPlayer->IsVariableFrameRate())
    *pFrames = static_cast<int32_t>(m_pPlayer->FrameCount());
  else
    *pFrames = static_cast<int32_t>(static_cast<double>(m_nDurationHns) / 10000.0 * m_dFramesPerMs + 0.5);
  return true;
}

// Fails, leaving *pFrames alone, when there is no movie, no positive duration or no positive rate.
// Rounding matters here: 10 s at 0.02997 is 299.7 and counts as 300 frames.
bool CVideoCtrl::GetFrameCount(int32_t* pFrames) {
  if (!m_bFileOpen || m_pPlayer == nullptr) return false;
  if (m_pPlayer->IsVariableFrameRate()) {
    *pFrames = static_cast<int32_t>(m_pPlayer->FrameCount());
    return true;
  }
  int64_t d = 0;
  if (!GetDurationHns(&d, false) || d <= 0 || m_dFramesPerMs <= 0) return false;
  m_nDurationHns = d;
  *pFrames = static_cast<int32_t>(static_cast<double>(d) / 10000.0 * m_dFramesPerMs + 0.5);
  return true;
}

bool CVideoCtrl::SetPosition(uint32_t nMs, bool bReport, bool bRestoreState) {
  // Widened to 64 bits before the multiplication, as 32 bits would overflow beyond 429496 ms,
  // about seven minutes.
  return SetPositionHns(static_cast<int64_t>(nMs) * 10000, bReport, bRestoreState);
}

// All seeks in this file end here. Without a player the call still succeeds and only records the
// position; when the player refuses, m_nEmulatedPos keeps its old value.
bool CVideoCtrl::SetPositionHns(int64_t n, bool bReport, bool bRestoreState) {
  if (m_pPlayer != nullptr) {
    if (m_pPlayer->SetPositionHNS(n) < 0) {
      if (bReport) ShowVideoError(kVideoErrSetPosition);
      return false;
    }
    if (m_pHost != nullptr) m_pHost->RepaintSurface();
  }
  // Kept in milliseconds, in step with the player's position after each seek.
  m_nEmulatedPos = static_cast<uint32_t>(n / 10000);
  return true;
}

// A seek to the frame already current returns at once, without disturbing the player or
// repainting. That early return leaves m_bEjected as it is.
bool CVideoCtrl::SeekToFrame(uint32_t nFrame) {
  int32_t now = 0;
  if (m_pPlayer != nullptr && GetPosition(&now) && now == static_cast<int32_t>(nFrame)) return true;
  // Set only around the seek itself, so that IsSeekingOrFastShuttle answers true to anything
  // asking during it, and cleared on success and failure alike.
  m_bSeeking = true;
  // The 0.1 aims a little inside the frame, so that the cut in GetPosition finds it again. Frame
  // 100 at 0.02997 goes to 33400067, which reads back as 100.1 and gives 100. Its exact start,
  // 33366700, would read back as 99.9999999 and give 99.
  const int64_t target = m_pPlayer != nullptr && m_pPlayer->IsVariableFrameRate()
                             ? m_pPlayer->FramePositionHns(nFrame)
                             : static_cast<int64_t>((static_cast<double>(nFrame) + 0.1) / m_dFramesPerMs * 10000.0 + 0.5);
  const bool ok = SetPositionHns(target, false, true);
  m_bSeeking = false;
  if (!ok) {
    ShowVideoError(kVideoErrSetPosition);
    return false;
  }
  m_bEjected = false;
  return true;
}

// Moves relative to the present position, at a fixed rate by time and at a varying rate by picture
// number. Either way the result is held within the movie. The frame rate must not be 0, as it is a
// divisor.
bool CVideoCtrl::StepFrames(bool bForward, int32_t nFrames) {
  int64_t pos = 0;
  if (!GetPositionHns(&pos, false)) {
    ShowVideoError(kVideoErrPosition);
    return false;
  }
  // The length of the step in 100-ns units, rounded: one frame at 0.02997 is 333667, one at 0.025
  // is 400000.
  const int64_t step = static_cast<int64_t>(nFrames * (1.0 / m_dFramesPerMs * 10000.0) + 0.5);
  int64_t next;
  if (m_pPlayer != nullptr && m_pPlayer->IsVariableFrameRate()) {
    // The lower bound of 0 keeps the clamp range valid when the player counts no frames. Stepping
    // 5 back from picture 3 lands on picture 0.
    const int64_t last = std::max<int64_t>(0, m_pPlayer->FrameCount() - 1);
    const int64_t now = m_pPlayer->FrameAtHns(pos);
    next = m_pPlayer->FramePositionHns(std::clamp<int64_t>(bForward ? now + nFrames : now - nFrames, 0, last));
  } else if (bForward) {
    next = pos + step;
    // Relies on the cached duration, so a movie whose duration could not be read has 0 as its
    // forward limit.
    if (next >= m_nDurationHns) next = m_nDurationHns;
  } else {
    next = pos > step ? pos - step : 0;
  }
  if (!SetPositionHns(next, false, true)) {
    ShowVideoError(kVideoErrSetPosition);
    return false;
  }
  m_bEjected = false;
  return true;
}

// The host hears only of changes, so repeated calls are cheap. The flag is recorded even without a
// host; one attached later is not told of it.
bool CVideoCtrl::ShowVideo(bool bShow) {
  if (m_bVideoShown != bShow && m_pHost != nullptr) m_pHost->ShowSurface(bShow);
  m_bVideoShown = bShow;
  return true;
}

bool CVideoCtrl::Repaint(int) {
  if (m_pHost != nullptr) m_pHost->RepaintSurface();
  return true;
}

// A negative result means the player refused the bitmap, and the surface is then not repainted.
// Without a player the result is 0 and nothing is kept for the next movie.
int32_t CVideoCtrl::SetOverlayBitmap(bool bShow, const uint32_t* pArgb, size_t nPixels, const PixelRect& src,
                                     const NormalizedRect& dest) {
  if (m_pPlayer == nullptr) return 0;
  const int32_t r = m_pPlayer->SetBitmapImage(bShow, pArgb, nPixels, src, dest);
  if (r >= 0 && m_pHost != nullptr) m_pHost->RepaintSurface();
  return r;
}

int32_t CVideoCtrl::ClearOverlayBitmap() {
  if (m_pPlayer == nullptr) return 0;
  const int32_t r = m_pPlayer->ClearBitmapImage();
  if (m_pHost != nullptr) m_pHost->RepaintSurface();
  return r;
}

// Lets the player catch up with its clock, then repaints. The state is read before and after Tick
// because the end of the movie shows only as a change from started to stopped. While the shuttle
// timer runs, that change does not end the transport, since the timer moves the position by
// seeking.
void CVideoCtrl::OnIdle() {
  if (m_pPlayer == nullptr) return;
  const MmfPlayerState before = m_pPlayer->GetState();
  m_pPlayer->Tick();
  // Played to the end: the transport stops there.
  if (before == kPlayerStarted && m_pPlayer->GetState() == kPlayerStopped && m_bTransportActive && !m_bShuttleTimer) {
    m_bTransportActive = false;
    m_bPaused = false;
    m_bShuttling = false;
    m_bStopped = true;
  }
  if (m_pHost != nullptr) m_pHost->RepaintSurface();
}

// ----- capture -----

void CVideoCtrl::EnumerateCaptureDevices() {
  // Cleared before the checks, so enumerating with capture disabled empties the list, and
  // StartPreview then reports that there are no devices.
  m_captureNames.clear();
  if (!m_bCaptureEnabled || m_pCapture == nullptr) return;
  m_captureNames = m_pCapture->Enumerate();
}

std::string CVideoCtrl::GetCaptureDeviceName(int32_t nIndex) const {
  if (nIndex < 0 || nIndex >= GetCaptureDeviceCount()) return {};
  return m_captureNames[static_cast<size_t>(nIndex)];
}

std::string CVideoCtrl::GetCaptureInputName(int32_t nIndex) const {
  if (nIndex < 0 || nIndex >= GetCaptureInputCount()) return {};
  return CaptureConnectorName(m_routes[static_cast<size_t>(nIndex)]);
}

// The input is stored unchecked, as the routes are known only once the device is open;
// OpenCaptureDevice replaces one out of range with 0.
bool CVideoCtrl::SelectCaptureDevice(int32_t nDevice, int32_t nInput, bool bOpenNow) {
  if (nDevice < 0 || nDevice >= GetCaptureDeviceCount()) return false;
  m_nCaptureDevice = nDevice;
  m_nCaptureInput = nInput;
  return bOpenNow ? OpenCaptureDevice(nDevice) : true;
}

bool CVideoCtrl::OpenCaptureDevice(int32_t nIndex) {
  // A device already open is not opened again, and the result is false with no message.
  // StartPreview compares the indexes first and so does not take this for a failure.
  if (nIndex == m_nOpenDevice && m_nOpenDevice >= 0) return false;
  if (m_captureNames.empty()) {
    ShowVideoError(kVideoErrNoDevices);
    return false;
  }
  if (nIndex < 0 || nIndex >= GetCaptureDeviceCount() || m_pCapture == nullptr) {
    ShowVideoError(kVideoErrInvalidDevice);
    return false;
  }
  // A movie and a capture device share the one surface, so the movie and any other device are
  // closed before this one opens.
  CloseVideoFile();
  ReleaseCapture();
  if (!m_pCapture->Open(nIndex)) {
    ShowVideoError(kVideoErrCaptureFilter);
    ReleaseCapture();
    return false;
  }
  m_nOpenDevice = nIndex;
  m_routes = m_pCapture->Inputs();
  // The menu: format and controls, then a separator and one entry per input.
  m_nCaptureMenuEntries = 2 + (m_routes.empty() ? 0 : 1 + static_cast<int32_t>(m_routes.size()));
  // The command ids 33050 to 33070 allow 21 entries: format, source, separator and at most 18
  // inputs.
  m_nCaptureMenuEntries = std::min(m_nCaptureMenuEntries, kCaptureMenuLast - kCaptureMenuFirst + 1);
  if (!m_routes.empty()) {
    if (m_nCaptureInput < 0 || m_nCaptureInput >= GetCaptureInputCount()) m_nCaptureInput = 0;
    m_pCapture->SelectInput(m_nCaptureInput);
  }
  return true;
}

// The device is stopped before it is closed. The chosen device and input are kept, so StartPreview
// can open the same ones again; the routes and the menu belong to the open device and go with it.
bool CVideoCtrl::ReleaseCapture() {
  if (m_pCapture != nullptr && m_nOpenDevice >= 0) {
    m_pCapture->StopStreaming();
    m_pCapture->Close();
  }
  m_bPreviewing = false;
  m_bPreviewPaused = false;
  m_nOpenDevice = -1;
  m_routes.clear();
  m_nCaptureMenuEntries = 0;
  return true;
}

// Opens the selected device if it is not the open one and shows the surface before streaming
// starts. Calling it while previewing changes nothing and returns true, even if the preview is
// paused.
bool CVideoCtrl::StartPreview() {
  if (m_captureNames.empty()) {
    ShowVideoError(kVideoErrNoDevices);
    return false;
  }
  if (m_nCaptureDevice < 0 || m_nCaptureDevice >= GetCaptureDeviceCount()) {
    ShowVideoError(kVideoErrInvalidDevice);
    return false;
  }
  if (m_bPreviewing) return true;
  CloseVideoFile();
  if (m_nOpenDevice != m_nCaptureDevice && !OpenCaptureDevice(m_nCaptureDevice)) {
    StopPreview();
    return false;
  }
  ShowVideo(true);
  if (!m_pCapture->StartStreaming()) {
    m_pCapture->StopStreaming();
    ShowVideoError(kVideoErrStartPreview);
    StopPreview();
    return false;
  }
  m_bPreviewPaused = false;
  m_bPreviewing = true;
  return true;
}

// Stops the stream and hides the surface but leaves the device open, so its formats, controls and
// menu still work and the next StartPreview need not reopen it.
bool CVideoCtrl::StopPreview() {
  if (m_bPreviewing) {
    if (m_pCapture != nullptr) m_pCapture->StopStreaming();
    ShowVideo(false);
  }
  m_bPreviewing = false;
  return true;
}

// Pausing stops only the stream: the surface stays shown and m_bPreviewing stays set, so
// IsPreviewing remains true during a pause. Without a preview the call does nothing.
bool CVideoCtrl::PausePreview(bool bPause) {
  if (m_bPreviewing && m_pCapture != nullptr) {
    if (bPause)
      m_pCapture->StopStreaming();
    else
      m_pCapture->StartStreaming();
    m_bPreviewPaused = bPause;
  }
  return true;
}

// Entry positions must match OnCaptureMenuCommand, which turns an id back into an input by
// subtracting 33053. With two inputs the ids run from 33050 to 33054, the last being input 1.
std::vector<CVideoCtrl::MenuEntry> CVideoCtrl::GetCaptureMenu() const {
  std::vector<MenuEntry> menu;
  if (!HasCaptureMenu()) return menu;
  menu.push_back({kCaptureMenuFirst, "Video Format...", false});
  menu.push_back({kCaptureMenuFirst + 1, "Video Source...", false});
  if (!m_routes.empty()) {
    menu.push_back({kCaptureMenuFirst + 2, "", false});  // separator
    // The second condition stops at the last reserved id, leaving out inputs from index 18 on.
    for (int32_t i = 0; i < GetCaptureInputCount() && kCaptureMenuFirst + 3 + i <= kCaptureMenuLast; ++i)
      menu.push_back({kCaptureMenuFirst + 3 + i, "Video Input\t" + GetCaptureInputName(i), i == m_nCaptureInput});
  }
  return menu;
}

// True for an id this menu owns and can act on: 33050 and 33051 are left to the window, 33052 is
// the separator and gives false, and from 33053 on an input is selected.
bool CVideoCtrl::OnCaptureMenuCommand(int nCommand) {
  if (nCommand < kCaptureMenuFirst || nCommand >= kCaptureMenuFirst + m_nCaptureMenuEntries) return false;
  const int pos = nCommand - kCaptureMenuFirst;
  if (pos >= 3) {
    // An input: routed with the preview left running.
    const int32_t input = pos - 3;
    if (input >= GetCaptureInputCount() || m_pCapture == nullptr) return false;
    m_nCaptureInput = input;
    return m_pCapture->SelectInput(input);
  }
  return pos < 2;  // the format and control dialogs are the window's
}

std::vector<CaptureFormat> CVideoCtrl::GetCaptureFormats() const {
  return m_pCapture != nullptr && m_nOpenDevice >= 0 ? m_pCapture->Formats() : std::vector<CaptureFormat>{};
}

bool CVideoCtrl::GetCaptureFormat(CaptureFormat* pFormat) const {
  return m_pCapture != nullptr && m_nOpenDevice >= 0 && m_pCapture->GetFormat(pFormat);
}

bool CVideoCtrl::SetCaptureFormat(const CaptureFormat& format) {
  if (m_pCapture == nullptr || m_nOpenDevice < 0) return false;
  // Read before StopPreview, which clears the flag.
  const bool wasPreviewing = m_bPreviewing;
  StopPreview();
  const bool ok = m_pCapture->SetFormat(format);
  // Releasing resets m_nOpenDevice to -1, which makes the StartPreview below open the device
  // again. The result tells whether the format was accepted, not whether the preview restarted.
  if (!ok) ReleaseCapture();
  if (wasPreviewing) StartPreview();
  return ok;
}

std::vector<CaptureControl> CVideoCtrl::GetCaptureControls() const {
  return m_pCapture != nullptr && m_nOpenDevice >= 0 ? m_pCapture->Controls() : std::vector<CaptureControl>{};
}

bool CVideoCtrl::SetCaptureControl(uint32_t nId, int32_t nValue) {
  return m_pCapture != nullptr && m_nOpenDevice >= 0 && m_pCapture->SetControl(nId, nValue);
}
