// The time-code reader: device record, open and close with port sharing, reads and the display, settings
// and the capture ring. The video-file time codes and row following are in CTimecodeReaderVideo.cpp.
#include "devices/CTimecodeReader.h"

#include <cstdio>
#include <cstring>

#include "devices/CCaptionControl.h"
#include "devices/ITimecodeHost.h"
#include "devices/IVideoCtrl.h"
#include "devices/TcvtrStrings.h"
#include "document/CQuilloDoc.h"
#include "platform/CSettingsStore.h"
#include "platform/ComPortOwners.h"
#include "platform/Reporter.h"

namespace {

// Frames per millisecond, indexed by the document's video frame rate code: 29.97 frames a second
// is 0.02997. The eight entries match the 0 to 7 range check in OpenDevice, so a new rate has to
// change both.
const double kVideoFramesPerMs[8] = {0.03, 0.02997, 0.025, 0.024, 0.023976, 0.05, 0.05994, 0.06};

uint32_t NowTick(const TcDeviceInfo& d) { return TcTick(&d); }

// Tested against the Type of the caption device's profile in OpenDevice, not against the type in
// the reader's own record.
bool IsUltechCaptionType(int t) { return t == 2 || t == 9 || t == 25; }

}  // namespace

CTimecodeReader::CTimecodeReader() {
  TcGetDeviceInfo(kTcVideoPlayback, &m_device);
  m_reading.Init(m_displayOptions.MasterMode);
}

// On an open reader CloseDevice still calls the host, the mirror and the view, so each of them
// must be alive or unlinked when the reader is destroyed.
CTimecodeReader::~CTimecodeReader() {
  CloseDevice();
  m_scannedTimecodes.clear();
}

IReporter* CTimecodeReader::Reporter() const { return m_pHost != nullptr ? m_pHost->Reporter() : nullptr; }
CSettingsStore* CTimecodeReader::Profile() const { return m_pHost != nullptr ? m_pHost->Profile() : nullptr; }
bool CTimecodeReader::IsBatch() const { return m_pHost != nullptr && m_pHost->IsBatchMode(); }

bool CTimecodeReader::Create(int nControlId) {
  m_nControlId = nControlId;
  LoadDisplaySettings(&m_displayOptions);
  TcDeviceInfo d = m_device;
  // The result is not checked. With a stored type of -1 nothing is loaded, d stays the copy of
  // m_device, and the save below then makes that record's type the current one.
  LoadReaderConfig(LoadCurrentReader(), &d);
  SetDeviceInfo(&d);
  SaveReaderConfig(&m_device, true);
  return true;
}

void CTimecodeReader::OnDestroy() {
  CloseDevice();
  SaveDisplaySettings(&m_displayOptions);
}

// ---- Record and options ---------------------------------------------------------------------------------------

void CTimecodeReader::GetDeviceInfo(TcDeviceInfo* pOut) const {
  if (pOut == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(m_readLock);
  *pOut = m_device;
  // The copy must hold neither the port nor the open bit: a second reference would keep the port
  // object alive after the reader has dropped its own.
  pOut->commHandle.reset();
  pOut->state &= ~kTcStateOpen;
}

void CTimecodeReader::SetDeviceInfo(const TcDeviceInfo* pIn) {
  if (pIn == nullptr) return;
  {
    std::lock_guard<std::recursive_mutex> lock(m_readLock);
    // Port and open bit are set aside because the assignment below overwrites the whole record;
    // losing them would make an open device look closed.
    std::shared_ptr<CSerialPort> port = m_device.commHandle;
    const uint32_t open = m_device.state & kTcStateOpen;
    m_device = *pIn;
    m_device.commHandle = port;
    m_device.state = (m_device.state & ~kTcStateOpen) | open;
    // The host, board and clock links are always this reader's own. The incoming record may come
    // from another reader, as it does in UpdateMirror, and would bring that reader's links with
    // it.
    if (m_pHost != nullptr) m_device.pPortMap = m_pHost->PortMap();
    m_device.pBoard = m_board.Api();
    m_device.pClock = m_pClock;
  }
  // Following the video makes sense only for the video playback type, so any other type ends it
  // and clears the document's flag as well.
  if (m_device.type != kTcVideoPlayback && m_videoSyncActive) {
    m_videoSyncActive = false;
    if (CQuilloDoc* doc = m_pHost != nullptr ? m_pHost->ActiveDocument() : nullptr) doc->m_video.m_bReaderFollowsVideo = false;
  }
}

void CTimecodeReader::GetDisplayOptions(TcReaderDisplayOptions* pOut) const {
  if (pOut != nullptr) *pOut = m_displayOptions;
}

void CTimecodeReader::SetDisplayOptions(const TcReaderDisplayOptions* pIn) {
  if (pIn == nullptr) return;
  m_displayOptions = *pIn;
  const int mode = m_displayOptions.MasterMode;
  std::lock_guard<std::recursive_mutex> lock(m_readLock);
  // The digits of the reading are kept and read again in the new mode, so the text carries over
  // while the frame count behind it may change. The row marks below belong to the old mode and
  // start afresh.
  const CTimecode reading(m_reading.GetText(), mode);
  m_reading = reading;
  m_rowSelectPrev.Init(mode);
  m_rowStart.Init(mode);
  m_rowStop.Init(mode);
  m_followPrev.Init(mode);
  m_rowFirst = m_rowLast = -1;
}

const char* CTimecodeReader::GetDeviceShortName() const {
  const char* p = TcGetDeviceShortName(m_device.type);
  return p != nullptr ? p : "";
}

int CTimecodeReader::GetDocTimeCodeMode() const {
  const CQuilloDoc* doc = m_pHost != nullptr ? m_pHost->ActiveDocument() : nullptr;
  return doc != nullptr ? doc->GetTimeCodeMode() : 1;
}

int CTimecodeReader::GetDocVideoFrameRate() const {
  const CQuilloDoc* doc = m_pHost != nullptr ? m_pHost->ActiveDocument() : nullptr;
  return doc != nullptr ? doc->GetVideoFrameRate() : 1;
}

// The system timer and video playback take the mode from the low three option bits, and types 1 to
// 6 follow the document. The others follow it only for modes 2 and 3; otherwise their own option
// bits decide between 0 and 1. So such a reader with these bits at 0 gives mode 0 even when the
// document is in mode 1.
int CTimecodeReader::GetReaderTimeCodeMode() const {
  const int t = m_device.type;
  if (t == kTcSystemTimer || t == kTcVideoPlayback) return static_cast<int>(m_device.options & 7);
  const int doc = GetDocTimeCodeMode();
  if (t >= 1 && t <= 6) return doc;
  if (doc == 2 || doc == 3) return doc;
  return (m_device.options & 7) != 0 ? 1 : 0;
}

void CTimecodeReader::SetBellQuery(bool b) {
  std::lock_guard<std::recursive_mutex> lock(m_readLock);
  m_device.bellQuery = b ? 1 : 0;
}

// ---- Open and close ---------------------------------------------------------------------------------------------

bool CTimecodeReader::IsSharedHandle() const {
  // Sharing is not stored anywhere; it is worked out by comparing the port object with that of the
  // caption device or the deck. It must therefore be asked before commHandle is reset.
  const int t = m_device.type;
  if (m_device.commHandle == nullptr) return false;
  if (t == kTcUltechInsertaCap || t == kTcUltechDisplayaCap) {
    return m_pCaptionDevice != nullptr && m_pCaptionDevice->GetSerialPort() == m_device.commHandle;
  }
  if (t == kTcSonyBvu800 || t == kTcPanasonicAg5710) {
    return m_pDeckDevice != nullptr && m_pDeckDevice->type == t && m_pDeckDevice->commHandle == m_device.commHandle;
  }
  return false;
}

void CTimecodeReader::StartTimer() {
  // Cleared first, so that each early return leaves the reader marked as having no timer.
  m_timerRunning = 0;
  if (m_displayOptions.TimerUpdateFrames <= 0) return;   // no rate, no timer
  CTimerSet* timers = m_pHost != nullptr ? m_pHost->Timers() : nullptr;
  if (timers == nullptr) return;
  // The interval is cut to whole milliseconds: 30 updates a second give 33. Above 1000 updates it
  // would become 0, which is raised to 1 below.
  const uint32_t interval = static_cast<uint32_t>(1000.0 / m_displayOptions.TimerUpdateFrames);
  m_timerRunning = timers->SetTimer(this, IDT_TIMECODE_READER, interval == 0 ? 1 : interval) != 0 ? 1 : 0;
}

void CTimecodeReader::KillTimer() {
  if (m_timerRunning && m_pHost != nullptr && m_pHost->Timers() != nullptr)
    m_pHost->Timers()->KillTimer(this, IDT_TIMECODE_READER);
  m_timerRunning = 0;
}

void CTimecodeReader::UpdateMirror() {
  if (m_pMirror != nullptr) {
    // The mirror receives the settings only: GetDeviceInfo strips the port and open bit, and the
    // mirror's SetDeviceInfo keeps its own.
    TcDeviceInfo d;
    GetDeviceInfo(&d);
    m_pMirror->SetDeviceInfo(&d);
    m_pMirror->SetDisplayOptions(&m_displayOptions);
    m_pMirror->m_hold = m_hold;
    std::lock_guard<std::recursive_mutex> lock(m_pMirror->m_readLock);
    // This has to follow SetDisplayOptions, which rebuilds the mirror's reading in the master
    // mode; a reading copied earlier would be converted by it.
    m_pMirror->m_reading = m_reading;
  }
  Invalidate();
  if (m_pMirror != nullptr) m_pMirror->Invalidate();
}

bool CTimecodeReader::OpenDevice(bool bStartTimer, bool bShowErrors) {
  // The lock is recursive because UpdateMirror and other methods called from here take it again on
  // the same thread.
  std::lock_guard<std::recursive_mutex> lock(m_readLock);
  // On an open reader bStartTimer has no effect; EnableTimer is the call that starts or stops the
  // timer of an open device.
  if (IsOpen()) return true;
  const int mode = GetReaderTimeCodeMode();
  // The frame values are derived anew at each open, since the document's mode may have changed.
  // Mode 2 gives 25 frames a second and 40 ms a frame.
  m_device.configuredMode = m_device.currentMode = static_cast<uint16_t>(mode);
  m_device.framesPerSecond = mode == 2 ? 25 : 30;
  m_device.msPerFrame = 1000u / m_device.framesPerSecond;
  // The old rate bits go before the new one is set, so two rates never stand together. The low
  // three bits stay, because GetReaderTimeCodeMode reads the mode from them.
  m_device.options &= ~0x70u;
  m_device.options |= mode == 2 ? kTcOpt25Fps : mode == 3 ? kTcOpt24Fps : kTcOpt30Fps;
  if (m_pHost != nullptr) m_device.pPortMap = m_pHost->PortMap();
  if (m_pVideo != nullptr) {
    int rate = GetDocVideoFrameRate();
    // An unknown rate code falls back to entry 1, 29.97 frames a second, and keeps the table index
    // in range.
    if (rate < 0 || rate > 7) rate = 1;
    m_pVideo->SetFrameRate(kVideoFramesPerMs[rate]);
  }
  {
    std::lock_guard<std::mutex> c(m_captureLock);
    // A new session starts with an empty ring. Count and free space always add up to
    // kCaptureRingSize, so they are reset together.
    m_captureWrite = m_captureRead = m_captureCount = 0;
    m_captureFree = kCaptureRingSize;
  }
  m_rowFirst = -1;

  const int t = m_device.type;
  bool shared = false;
  if (t == kTcUltechInsertaCap || t == kTcUltechDisplayaCap) {
    if (m_pCaptionDevice != nullptr) {
      const CaptionDeviceProfile& cp = m_pCaptionDevice->GetBlock().Profile;
      std::shared_ptr<CSerialPort> port = m_pCaptionDevice->GetSerialPort();
      // The port is borrowed only when the caption device is of a fitting type, on the same port
      // number and open. Otherwise the reader goes on to open the port itself.
      if (IsUltechCaptionType(cp.Type) && cp.ComPort == static_cast<int>(m_device.port) && port != nullptr &&
          cp.IsOpen) {
        m_device.commHandle = port;
        // TcOpen is not called for a borrowed port, so the open bit is set by hand.
        m_device.state |= kTcStateOpen;
        shared = true;
      }
    }
  } else if (t == kTcSonyBvu800 || t == kTcPanasonicAg5710) {
    if (t == kTcSonyBvu800) {
      CSettingsStore* s = Profile();
      int byteDelay = 0, commandDelay = 10;
      if (s != nullptr) {
        s->GetInt("VTR", "ByteDelayMS", byteDelay);
        s->GetInt("VTR", "CommandDelayMS", commandDelay);
      }
      // Negative settings become 0 before the conversion; as an unsigned number, -1 would turn
      // into a wait of 4294967295 ms.
      m_device.byteDelayMs = static_cast<uint32_t>(byteDelay < 0 ? 0 : byteDelay);
      m_device.commandDelayMs = static_cast<uint32_t>(commandDelay < 0 ? 0 : commandDelay);
    }
    // The deck's port is taken over only if type and port number agree and the deck is really
    // open; the same type on another port is opened separately.
    if (m_pDeckDevice != nullptr && m_pDeckDevice->type == t && m_pDeckDevice->port == m_device.port &&
        m_pDeckDevice->commHandle != nullptr && TcIsOpen(m_pDeckDevice)) {
      m_device.commHandle = m_pDeckDevice->commHandle;
      m_device.state |= kTcStateOpen;
      shared = true;
    }
  }

  bool ok = shared;
  if (!shared) {
    // The check applies to a port the reader opens itself. A borrowed one is already in use by its
    // lender and would be refused here.
    CComPortOwners* owners = m_pHost != nullptr ? m_pHost->ComPortOwners() : nullptr;
    if (TcNeedsSerialPort(t) && owners != nullptr &&
        owners->CheckComPortInUse(static_cast<int>(m_device.port), COM_PORT_TIMECODE_READER, Reporter()))
      return false;
    if ((t >= 1 && t <= 5) || t == kTcAecPciUsb) {
      // The board library is loaded at the first open that needs it. Without a path in the
      // settings TcOpen is still called, and its result decides.
      if (!m_board.IsLoaded()) {
        std::string path;
        if (CSettingsStore* s = Profile()) s->GetString(kSection, CTcBoardLibrary::kSettingName, path);
        if (!path.empty()) m_board.Load(path);
      }
      // Fetched again because the pointer in the record may date from before the library was
      // loaded.
      m_device.pBoard = m_board.Api();
    }
    ok = TcOpen(&m_device);
  }
  if (ok) {
    if (bStartTimer) StartTimer();
    else m_timerRunning = 0;
    SaveReaderConfig(&m_device, true);
    // The device is open by now, so this call cannot lead back into OpenDevice. It also sets the
    // tick base to the present, so the system timer counts from the start time.
    SetSystemTimerStart(m_displayOptions.StartTimecode, true);
    m_hold = 0;
    m_heldElapsed = 0;
  }
  // Done after a failure too and before any message, so the displays already show the final state
  // while a message is up.
  UpdateMirror();
  if (!ok) {
    if (bShowErrors && Reporter() != nullptr) {
      if (m_device.status == kTcDriverCheck || m_device.status == kTcDriverNotReady) {
        Reporter()->Message(TcvtrStringText(IDS_TCR_DRIVER_ERROR), ReportIcon::None);
        InstallDriver();
      } else {
        Reporter()->Message(TcvtrStringText(IDS_TCR_OPEN_ERROR), ReportIcon::None);
      }
    }
    return false;
  }
  // Only a port opened here is registered to the reader. CloseDevice tests the same conditions, so
  // it never frees a port that belongs to the deck or the caption device.
  if (!shared && TcNeedsSerialPort(t) && m_pHost != nullptr && m_pHost->ComPortOwners() != nullptr)
    m_pHost->ComPortOwners()->SetComPortOwner(static_cast<int>(m_device.port), COM_PORT_TIMECODE_READER);
  return true;
}

// Returns false both when nothing was open and when the device layer fails to close.
bool CTimecodeReader::CloseDevice() {
  std::lock_guard<std::recursive_mutex> lock(m_readLock);
  if (!IsOpen()) return false;
  KillTimer();
  bool ok = true;
  // Must be asked before the handle is dropped below, since the answer depends on comparing it.
  const bool shared = IsSharedHandle();
  if (shared) {
    // A borrowed port is only let go: the reference is released and the lender goes on using the
    // port.
    m_device.state &= ~kTcStateOpen;
    m_device.commHandle.reset();
  } else {
    ok = TcClose(&m_device);
  }
  m_hold = 0;
  m_heldElapsed = 0;
  UpdateMirror();
  if (ok && !shared && TcNeedsSerialPort(m_device.type) && m_pHost != nullptr && m_pHost->ComPortOwners() != nullptr)
    m_pHost->ComPortOwners()->SetComPortOwner(static_cast<int>(m_device.port), COM_PORT_FREE);
  m_rowFirst = -1;
  return ok;
}

bool CTimecodeReader::Probe() {
  std::lock_guard<std::recursive_mutex> lock(m_readLock);
  bool opened = false;
  if (!IsOpen()) {
    // Opens without timer or error messages, and closes again below only what it opened. A
    // successful open still stores the record as the current reader.
    if (!OpenDevice(false, false)) return false;
    opened = true;
  }
  const bool ok = TcProbe(&m_device);
  if (opened) CloseDevice();
  return ok;
}

bool CTimecodeReader::EnableTimer(bool bOn, bool bOpenIfClosed) {
  // For a closed reader bOpenIfClosed opens the device even when bOn is false, just without a
  // timer.
  if (!IsOpen()) return bOpenIfClosed ? OpenDevice(bOn, true) : false;
  if (bOn && !m_timerRunning) StartTimer();
  if (!bOn && m_timerRunning) KillTimer();
  return true;
}

// Makes a changed TimerUpdateFrames take effect, as the interval is computed only in StartTimer. A
// reader without a running timer is left alone.
bool CTimecodeReader::RestartTimer() {
  if (!m_timerRunning) return false;
  KillTimer();
  StartTimer();
  // Unlike Release this does not move the tick base, so a held system timer jumps ahead by the
  // time spent on hold.
  m_hold = 0;
  m_heldElapsed = 0;
  return true;
}

void CTimecodeReader::InstallDriver() {
  // This platform has none of the driver models the ISA boards' installers wrote into: they get nothing. The
  // PCI board (type 12) is pointed at its driver package and the board library's setting.
  if (m_device.type == kTcAecPciUsb) ShowPciDriverHint();
}

void CTimecodeReader::ShowPciDriverHint() {
  if (Reporter() == nullptr) return;
  std::string path;
  if (CSettingsStore* s = Profile()) s->GetString(kSection, CTcBoardLibrary::kSettingName, path);
  std::string text = TcvtrStringText(IDS_TCR_PCI_DRIVER_HINT);
  text += "\n\nExpected board library: ";
  text += path.empty() ? std::string("(not set)") : path;
  if (!path.empty() && !m_board.LastError().empty()) text += "\n(" + m_board.LastError() + ")";
  Reporter()->AskTitled("AEC PCI-TC", text, ReportButtons::Ok, ReportAnswer::Ok, ReportIcon::Information);
}

// ---- Reading ----------------------------------------------------------------------------------------------------

bool CTimecodeReader::ReadDeviceTimecode(CTimecode* pOut) {
  {
    std::lock_guard<std::mutex> busy(m_busyLock);
    // The flag has its own short lock because m_readLock can be held for a whole device read. The
    // flag is not tied to a thread, so a nested call from the reading thread also gets the
    // displayed time code and true.
    if (m_inRead) {
      if (pOut != nullptr) {
        std::lock_guard<std::mutex> d(m_displayLock);
        *pOut = m_displayTimecode;
      }
      return true;
    }
    m_inRead = true;
  }
  bool ok = false;
  {
    std::lock_guard<std::recursive_mutex> lock(m_readLock);
    if (!IsOpen()) {
      std::lock_guard<std::mutex> busy(m_busyLock);
      // The flag must be cleared on this exit too; left set, every later read would return the
      // displayed time code without touching the device.
      m_inRead = false;
      return false;
    }
    char text[kTcTextSize] = "00:00:00:00";
    bool produced = false;
    // On hold the read succeeds but produces no text, so m_reading keeps its value and is handed
    // out again.
    if (m_hold) {
      ok = true;
    } else if (m_device.type == kTcVideoPlayback) {
      CTimecode v;
      ok = GetVideoTimecode(&v);
      if (ok) {
        std::snprintf(text, sizeof text, "%s", v.GetText().c_str());
        produced = true;
      }
    } else {
      ok = TcReadTimecode(&m_device, text);
      produced = ok;
    }
    // Captured bytes are stored whether or not the read gave a time code.
    if (m_device.captureCount > 0) {
      std::lock_guard<std::mutex> c(m_captureLock);
      if (m_captureEnabled)
        for (int i = 0; i < m_device.captureCount && i < kTcCaptureMax; ++i) {
          if (m_captureFree == 0) break;   // a full ring drops the rest
          m_captureRing[m_captureWrite] = m_device.captureBytes[i];
          // The write position wraps: after 1023 comes (1023 + 1) % 1024 = 0.
          m_captureWrite = static_cast<uint16_t>((m_captureWrite + 1) % kCaptureRingSize);
          ++m_captureCount;
          --m_captureFree;
        }
    }
    if (ok && produced) {
      m_reading.Init(m_device.currentMode);
      m_reading.SetText(text);
      if (m_device.type == kTcSystemTimer) {
        // For the system timer the text is the elapsed time, and the start is added to it: start
        // 01:00:00:00 and elapsed 00:00:05:00 give 01:00:05:00. The start is read again in the
        // current mode so that both are counted alike.
        const CTimecode start(m_timerStart.GetText(), m_device.currentMode);
        m_reading += start.GetFrames();
      }
    }
    // After a failed read this is still the previous reading, so the caller has to look at the
    // result.
    if (pOut != nullptr) *pOut = m_reading;
    FollowRows();
    {
      // The copy under its own lock lets other threads fetch the displayed time code without
      // waiting for m_readLock.
      std::lock_guard<std::mutex> d(m_displayLock);
      m_displayTimecode = m_reading;
    }
  }
  std::lock_guard<std::mutex> busy(m_busyLock);
  m_inRead = false;
  return ok;
}

bool CTimecodeReader::ReadTimecode(CTimecode* pOut) {
  if (!IsOpen() && !OpenDevice(true, true)) return false;
  CTimecode t;
  const bool ok = ReadDeviceTimecode(&t);
  // The trim goes only into the value returned here; m_reading and the display stay untrimmed.
  if (ok && m_displayOptions.AutoTrimMarked != 0) t += CTimecode(m_displayOptions.AutoTrimFrames, 0).GetFrames();
  if (pOut != nullptr) *pOut = t;
  return ok;
}

void CTimecodeReader::GetTimecode(CTimecode* pOut) {
  if (pOut == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(m_readLock);
  *pOut = m_reading;
}

CTimecode CTimecodeReader::GetDisplayTimecode() const {
  std::lock_guard<std::mutex> d(m_displayLock);
  return m_displayTimecode;
}

void CTimecodeReader::Hold() {
  if (!IsOpen()) return;
  m_hold = 1;
  // The system timer keeps the elapsed ticks so that Release can go on from them. With a base of
  // 1000, holding at 6000 stores 5000.
  if (m_device.type == kTcSystemTimer) m_heldElapsed = NowTick(m_device) - m_device.tickBase;
}

void CTimecodeReader::Release() {
  // Moves the base so that the time on hold does not count: releasing at 9000 with 5000 held gives
  // a base of 4000. Without a hold the base must stay, or the timer would restart from zero.
  if (m_device.type == kTcSystemTimer && m_hold) m_device.tickBase = NowTick(m_device) - m_heldElapsed;
  m_hold = 0;
  m_heldElapsed = 0;
}

void CTimecodeReader::SetSystemTimerStart(const CTimecode& start, bool bOpenIfClosed) {
  if (!IsOpen()) {
    // OpenDevice itself calls this method with the start time from the options; the lines after
    // this block then replace that with the given start. When the reader stays closed, the start
    // goes into the options and is used by the next open.
    if (bOpenIfClosed) OpenDevice(true, true);
    else m_displayOptions.StartTimecode = start;
  }
  // Going through the text keeps the digits of the start time, not its frame count, when the modes
  // differ.
  m_timerStart = CTimecode(start.GetText(), m_device.configuredMode);
  m_device.tickBase = NowTick(m_device);
}

// Shifts the start time rather than the tick base, so the change appears with the next read that
// is not on hold. The sum is formed in 64 bits so that a negative nFrames counts backwards.
void CTimecodeReader::AdjustTimer(int nFrames) {
  // The frame setter wraps within the day (and reads a count below 0 as 0).
  m_timerStart.SetFrames(static_cast<int64_t>(m_timerStart.GetFrames()) + nFrames);
}

// ---- Display ------------------------------------------------------------------------------------------------------

void CTimecodeReader::OnTimer(unsigned nIDEvent) {
  // A tick that arrives after KillTimer is dropped here as well, because m_timerRunning is already
  // 0.
  if (IsBatch() || nIDEvent != IDT_TIMECODE_READER || !m_timerRunning) return;
  // No output is needed, since the read stores its result in the members that the displays use. A
  // failed read leaves the window as it is.
  if (ReadDeviceTimecode(nullptr)) UpdateDisplays();
}

void CTimecodeReader::Invalidate() {
  if (m_pView != nullptr) m_pView->Repaint();
}

void CTimecodeReader::UpdateDisplays() {
  Invalidate();
  // This runs on each successful tick, so only the reading is copied, and only to a visible
  // mirror; record and options travel through UpdateMirror.
  if (m_pMirror != nullptr && m_pMirror->m_pView != nullptr && m_pMirror->m_pView->IsVisible()) {
    {
      std::lock_guard<std::recursive_mutex> lock(m_pMirror->m_readLock);
      m_pMirror->m_reading = m_reading;
    }
    {
      std::lock_guard<std::mutex> d(m_pMirror->m_displayLock);
      m_pMirror->m_displayTimecode = GetDisplayTimecode();
    }
    m_pMirror->Invalidate();
  }
}

TcReaderPaint CTimecodeReader::GetPaint() const {
  std::lock_guard<std::mutex> p(m_paintLock);
  TcReaderPaint out;
  const bool open = (m_device.state & kTcStateOpen) != 0;
  out.foreground = open ? m_displayOptions.EnaForeground : m_displayOptions.DisForeground;
  out.background = open ? m_displayOptions.EnaBackground : m_displayOptions.DisBackground;
  const int flags = m_displayOptions.DropDispFlags;
  int mode = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_readLock);
    mode = m_reading.GetMode();
  }
  std::string prefix;
  if (flags & 4) {
    static const char* kLetters[4] = {"N ", "D ", "P ", "F "};
    prefix = mode >= 0 && mode <= 3 ? kLetters[mode] : "";
  }
  std::string text = GetDisplayTimecode().GetText();
  // Drop-frame marking applies to mode 1 only. The colour bit replaces the foreground chosen
  // above, even on a closed reader. With the separator bit, 01:02:03:04 becomes 01;02;03;04.
  if (flags != 0 && mode == 1) {
    if (flags & 2) out.foreground = m_displayOptions.DropForeground;
    if (flags & 1)
      for (size_t i : {2u, 5u, 8u})
        if (i < text.size() && text[i] == ':') text[i] = ';';
  }
  // The letter is joined last, because the separator positions 2, 5 and 8 are counted from the
  // first digit.
  out.strText = prefix + text;
  return out;
}

// ---- Settings ---------------------------------------------------------------------------------------------------

int CTimecodeReader::LoadCurrentReader() const {
  int type = kTcVideoPlayback;
  if (CSettingsStore* s = Profile()) s->GetInt(kSection, "CurReader", type);
  return type;
}

// Fills in the type's defaults first and then lays the stored record over them. No stored text
// counts as success with the defaults; an unknown type or a text that cannot be parsed returns
// false. Negative types are refused before the cast would make them huge.
bool CTimecodeReader::LoadReaderConfig(int nType, TcDeviceInfo* pOut) const {
  if (nType < 0 || !TcGetDeviceInfo(static_cast<unsigned>(nType), pOut)) return false;
  std::string text;
  if (CSettingsStore* s = Profile()) s->GetString(kSection, "Reader" + std::to_string(nType), text);
  if (text.empty()) return true;
  return TcParseRecordText(text, pOut);
}

bool CTimecodeReader::SaveReaderConfig(const TcDeviceInfo* pIn, bool bMakeCurrent) {
  CSettingsStore* s = Profile();
  if (pIn == nullptr || s == nullptr) return false;
  // Each type has its own key, such as "Reader9" for type 9, so changing the reader keeps the
  // settings of the others. The type becomes current only once its record is written.
  const bool ok = s->SetString(kSection, "Reader" + std::to_string(pIn->type), TcFormatRecordText(*pIn));
  if (ok && bMakeCurrent) s->SetInt(kSection, "CurReader", pIn->type);
  return ok;
}

bool CTimecodeReader::LoadColour(const char* pszName, COLORREF_T& colour) const {
  CSettingsStore* s = Profile();
  std::string text;
  if (s == nullptr || !s->GetString(kSection, pszName, text)) return false;
  int r = 0, g = 0, b = 0;
  char tail = 0;
  // The extra character catches trailing text: "255,255,0" converts three values and passes,
  // "255,255,0x" converts four and is refused. On every failure colour stays untouched, so the
  // caller's default stands.
  if (std::sscanf(text.c_str(), "%d,%d,%d%c", &r, &g, &b, &tail) != 3) return false;
  if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return false;
  colour = static_cast<COLORREF_T>(r + g * 256 + b * 65536);
  return true;
}

bool CTimecodeReader::SaveColour(const char* pszName, COLORREF_T colour) {
  CSettingsStore* s = Profile();
  if (s == nullptr) return false;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%d,%d,%d", static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
  return s->SetString(kSection, pszName, buf);
}

bool CTimecodeReader::LoadDisplaySettings(TcReaderDisplayOptions* o) {
  CSettingsStore* s = Profile();
  // Without a settings store this counts as success and the options keep their values;
  // SaveDisplaySettings returns false in that case.
  if (s == nullptr || o == nullptr) return true;
  s->GetInt(kSection, "MasterMode", o->MasterMode);
  s->GetInt(kSection, "TimerUpdateFrames", o->TimerUpdateFrames);
  s->GetInt(kSection, "ConvertMode", o->ConvertMode);
  s->GetInt(kSection, "DropDispFlags", o->DropDispFlags);
  s->GetInt(kSection, "MarkingFlags", o->MarkingFlags);
  s->GetInt(kSection, "StartTimeEnabled", o->StartTimeEnabled);
  s->GetInt(kSection, "AutoTrimMarked", o->AutoTrimMarked);
  s->GetInt(kSection, "AutoTrimFrames", o->AutoTrimFrames);
  std::string start;
  if (s->GetString(kSection, "StartTimecode", start)) o->StartTimecode.SetText(start);
  s->GetInt(kSection, "AutoAdvanceIn", m_autoAdvanceIn);
  LoadColour("EnaForeground", o->EnaForeground);
  LoadColour("EnaBackground", o->EnaBackground);
  LoadColour("DisForeground", o->DisForeground);
  LoadColour("DisBackground", o->DisBackground);
  LoadColour("DropForeground", o->DropForeground);
  return true;
}

bool CTimecodeReader::SaveDisplaySettings(const TcReaderDisplayOptions* o) {
  CSettingsStore* s = Profile();
  if (s == nullptr || o == nullptr) return false;
  // The chain stops at the first failed write, so the keys after it keep their old values.
  return s->SetInt(kSection, "MasterMode", o->MasterMode) &&
         s->SetInt(kSection, "TimerUpdateFrames", o->TimerUpdateFrames) &&
         s->SetInt(kSection, "ConvertMode", o->ConvertMode) &&
         s->SetInt(kSection, "DropDispFlags", o->DropDispFlags) &&
         s->SetInt(kSection, "MarkingFlags", o->MarkingFlags) &&
         s->SetInt(kSection, "AutoTrimMarked", o->AutoTrimMarked) &&
         s->SetInt(kSection, "AutoTrimFrames", o->AutoTrimFrames) &&
         s->SetInt(kSection, "StartTimeEnabled", o->StartTimeEnabled) &&
         s->SetString(kSection, "StartTimecode", o->StartTimecode.GetText()) &&
         s->SetInt(kSection, "AutoAdvanceIn", m_autoAdvanceIn) && SaveColour("EnaForeground", o->EnaForeground) &&
         SaveColour("EnaBackground", o->EnaBackground) && SaveColour("DisForeground", o->DisForeground) &&
         SaveColour("DisBackground", o->DisBackground) && SaveColour("DropForeground", o->DropForeground);
}

// ---- Capture ring -------------------------------------------------------------------------------------------------

void CTimecodeReader::SetCaptureEnabled(bool bOn) {
  std::lock_guard<std::mutex> c(m_captureLock);
  // Turning capture on empties the ring, but turning it on again while it runs keeps the waiting
  // bytes. Turning it off leaves them counted, though PopCaptureByte no longer gives them out.
  if (!m_captureEnabled) {
    m_captureWrite = m_captureRead = m_captureCount = 0;
    m_captureFree = kCaptureRingSize;
  }
  m_captureEnabled = bOn;
}

bool CTimecodeReader::PopCaptureByte(uint8_t* pOut) {
  std::lock_guard<std::mutex> c(m_captureLock);
  // False means no byte was taken, whether the ring is empty or capture is off.
  if (!m_captureEnabled || m_captureCount == 0 || pOut == nullptr) return false;
  *pOut = m_captureRing[m_captureRead];
  m_captureRead = static_cast<uint16_t>((m_captureRead + 1) % kCaptureRingSize);
  --m_captureCount;
  ++m_captureFree;
  return true;
}

void CTimecodeReader::FlushCapture() {
  std::lock_guard<std::mutex> c(m_captureLock);
  if (!m_captureEnabled) return;
  // Equal positions occur in a full ring as well as an empty one, so the count must be set along
  // with them.
  m_captureRead = m_captureWrite;
  m_captureCount = 0;
  m_captureFree = kCaptureRingSize;
}

int CTimecodeReader::CaptureCount() {
  std::lock_guard<std::mutex> c(m_captureLock);
  return m_captureCount;
}
