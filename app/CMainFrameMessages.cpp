/*
 * Runs AutoSync for the main frame and keeps the communication monitor's data, reaching the view,
 * reader, device and movie through IMainFrameHost. StartStopAutoSync starts the CAutoSync worker,
 * whose notifications are posted to the frame and come back through Dispatch to the handler that
 * sends rows, shows them or ends the run. The running state lives in the document's flags, and the
 * same call both starts and stops, so handlers test those flags before they toggle. Communication
 * reports fill an event list and a ring of bytes that the dump methods turn into text. The
 * start-up steps chain themselves by posting the next message.
 */
#include "app/CMainFrameMessages.h"

#include <cstdio>

#include "devices/CCapTrigger.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "live/CAutoSync.h"
#include "ui/core/CommandIds.h"

CMainFrameMessages::CMainFrameMessages(IMainFrameHost& host) : m_host(host) {
  m_pAutoSync = std::make_unique<CAutoSync>(
      [this](unsigned m, intptr_t w, intptr_t l) { m_host.PostToFrame(m, w, l); });
  // The ring holds at least one row from the start, because OnCommReport calls back() on it
  // without testing for an empty ring.
  m_ring.emplace_back();
}

CMainFrameMessages::~CMainFrameMessages() = default;

// True means the message was one of these and has been handled; false leaves it to the caller.
bool CMainFrameMessages::Dispatch(unsigned nMsg, intptr_t wParam, intptr_t lParam) {
  switch (nMsg) {
    case WM_AUTOSYNC_PASS_DONE: OnPassDone(lParam); return true;
    case WM_AUTOSYNC_SHOW_ROWS: OnShowRows(wParam, lParam); return true;
    case WM_AUTOSYNC_ERASE: OnErase(); return true;
    case WM_AUTOSYNC_ROW_RANGE: OnRowRange(wParam, lParam); return true;
    case WM_AUTOSYNC_STOP: OnAutoSyncStop(); return true;
    case WM_DEVICE_RECONNECT: OnDeviceReconnect(); return true;
    case WM_TIMECODE_MODE_MISMATCH: OnModeMismatch(wParam, lParam); return true;
    case WM_COMM_REPORT: OnCommReport(wParam, lParam); return true;
    case WM_STARTUP_QC_VIDEO: OnStartupQcVideo(); return true;
    case WM_STARTUP_QC_AUTOSYNC: OnStartupQcAutoSync(); return true;
    case WM_STARTUP_YOUTUBE_CONNECT: OnStartupYouTubeConnect(); return true;
    case WM_STARTUP_RETRIEVE: OnStartupRetrieve(); return true;
    default: return false;
  }
}

// ---- Start and stop ----------------------------------------------------------------------------------------

bool CMainFrameMessages::CheckStartTimes() {
  // The document is dereferenced untested, so the caller must have checked it, as
  // StartStopAutoSync does.
  CQuilloDoc& doc = *m_host.Document();
  CCaptionControl* cc = m_host.Facade();
  const CConfiguration& cfg = m_host.Config();
  // Each device kind has its own switch. With no device, or with the switch for its kind off, the
  // start goes ahead unexamined.
  const bool bCheck = cc != nullptr && ((cc->IsCaptionDevice() && cfg.m_CapAutoSyncErrorCheck) ||
                                        (cc->IsSubtitleDevice() && cfg.m_SubAutoSyncErrorCheck));
  if (!bCheck) return true;
  const int nPrevRow = m_host.CurrentGridRow();
  int64_t nLast = 0;
  for (int i = 1; i <= doc.GetRowCount(); ++i) {
    CTimecode in, out;
    bool bHasIn = false, bHasOut = false;
    doc.GetRowTimes(i, in, out, bHasIn, bHasOut);
    // Equal times pass; only a step back or a blank time is reported. With starts at frames 100,
    // 100 and 90, row 3 is the one named.
    if (bHasIn && in.GetFrames() >= nLast) {
      nLast = in.GetFrames();
      continue;
    }
    // The grid moves to the faulty row before the question is asked. It goes back only when the
    // operator declines; otherwise it stays there.
    m_host.SetGridRow(i);
    std::string text = bHasIn ? "An invalid or non-sequential starting time was detected in the database."
                              : "An invalid or blank starting time was detected in the database.";
    text += "\n\n[Row " + std::to_string(i) + "]\n\nDo you want to continue the AutoSync operation?";
    if (!m_host.Ask(text)) {
      m_host.SetGridRow(nPrevRow);
      return false;
    }
    return true;   // the rows after it are not examined
  }
  return true;
}

// A toggle: the document's running flag decides between start and stop, and bDisplayOnly counts
// only for a start. A caller that wants just one of the two must test the flag first.
void CMainFrameMessages::StartStopAutoSync(bool bDisplayOnly) {
  CQuilloDoc* pDoc = m_host.Document();
  if (pDoc == nullptr || !m_host.HasView()) return;
  CQuilloDoc& doc = *pDoc;
  CConfiguration& cfg = m_host.Config();
  CCaptionControl* cc = m_host.Facade();
  const bool bStarting = !doc.m_bAutoSyncRunning;
  if (bStarting && !CheckStartTimes()) return;
  doc.m_bAutoSyncRunning = !doc.m_bAutoSyncRunning;
  doc.m_bAutoSyncDisplayOnly = doc.m_bAutoSyncRunning ? bDisplayOnly : false;
  m_bMoviePlayback = m_host.HasVideoControl() && cfg.m_EnaAutosyncPlayback != 0;
  if (bStarting && m_bMoviePlayback && !m_host.IsMovieOpen() && !m_host.OpenMovie()) {
    // The movie cannot be played: AutoSync does not start, and its flag goes back.
    doc.m_bAutoSyncRunning = false;
    doc.m_bAutoSyncDisplayOnly = false;
    return;
  }
  if (!bStarting) {
    Stop();
    return;
  }
  // Repeating without a movie has no tape or film to follow, so the reader is switched to a timer
  // that begins ahead of the first row.
  if (cfg.m_RepeatFile) {
    doc.m_bAutoRepeatRunning = true;
    if (!m_bMoviePlayback) {
      m_host.SwitchReaderToRepeatTimer();
      m_host.RestartRepeatTimer(RepeatStartTime());
    }
  }
  // One flag serves both states: it takes the AutoSync setting here and the editing setting again
  // in Stop.
  cfg.m_bAnchorActive = cfg.m_EnaAnchorAutoSync != 0;
  if (cc != nullptr) cc->SetAutoSyncRunning(true);
  doc.SetPlayoutRow(0);
  doc.SetPlayoutTime(CTimecode(0, doc.GetTimeCodeMode()));
  // Display-only runs leave the device alone. Otherwise a caption device is reset, or
  // reinitialised if it is kCapDevLink890; another device is erased when open and reinitialised
  // when closed.
  if (!bDisplayOnly && cc != nullptr) {
    if (cc->IsCaptionDevice()) {
      if (cc->GetDeviceIndex() == kCapDevLink890)
        cc->ReinitDevice();
      else
        cc->ResetDevice();
    } else if (cc->IsDeviceOpen()) {
      cc->EraseCaption(true);
    } else {
      cc->ReinitDevice();
    }
  }
  // Must be read before StartReader, since Stop uses it to tell a reader that was already open
  // from one opened for this run.
  m_bReaderWasOpen = m_host.IsReaderOpen();
  m_host.StartReader();
  doc.SetPlayoutRow(1);
  doc.m_nAutoSyncRow = 1;
  m_pAutoSync->Start(m_host.Trigger(), m_host.AutoSyncReader(), doc.GetTimeCodeMode());
  m_host.BeginPlayout();
  if (m_bMoviePlayback) m_host.PlayMovie(false);
  // The first row goes out at once through the pass handler. The 1 has the device prepared anew,
  // and if no row matches the reader's time, that handler stops the run again.
  OnPassDone(1);
}

// The first row's start less the configured pre-start, never below zero. A start at frame 300 with
// a pre-start of 90 gives 210; a start at frame 50 gives 0.
CTimecode CMainFrameMessages::RepeatStartTime() const {
  const CQuilloDoc& doc = *m_host.Document();
  CTimecode first;
  doc.GetStartTime(1, first);
  const int64_t pre = CTimecode(m_host.Config().m_RepeatPreStart, doc.GetTimeCodeMode()).GetFrames();
  const int64_t start = static_cast<int64_t>(first.GetFrames()) - pre;
  return CTimecode(start > 0 ? start : 0, doc.GetTimeCodeMode());
}

// Expects the caller to have cleared the running flag already. The worker is stopped first, before
// the reader and the device are touched.
void CMainFrameMessages::Stop() {
  CQuilloDoc& doc = *m_host.Document();
  CConfiguration& cfg = m_host.Config();
  CCaptionControl* cc = m_host.Facade();
  cfg.m_bAnchorActive = cfg.m_EnaAnchorEdit != 0;
  m_pAutoSync->Stop();
  if (doc.m_bAutoRepeatRunning) {
    doc.m_bAutoRepeatRunning = false;
    if (!m_bMoviePlayback) m_host.RestoreReaderAfterRepeat();
  } else {
    m_host.StopReader(!m_bReaderWasOpen);
  }
  // Erasing needs an open device, but the device's AutoSync state is cleared below even when it is
  // closed.
  if (cc != nullptr && cc->IsDeviceOpen()) {
    cc->EraseCaption(true);
    cc->ClearOutput();
  }
  if (cc != nullptr) cc->SetAutoSyncRunning(false);
  m_host.EndPlayout();
  m_host.UpdateAllViews();
}

// ---- The worker's messages ---------------------------------------------------------------------------------

void CMainFrameMessages::OnPassDone(intptr_t lParam) {
  // Done ahead of the early return, so a new pass is noted even if no row can be sent now.
  if (lParam == 1) m_bDevicePrepared = false;
  CQuilloDoc* pDoc = m_host.Document();
  if (pDoc == nullptr || !pDoc->m_bAutoSyncRunning || !m_host.HasView()) return;
  CQuilloDoc& doc = *pDoc;
  CTimecode tc(0, doc.GetTimeCodeMode());
  m_host.ReadTimecode(tc);
  const int nRow = doc.FindAutoSyncRowAtTime(tc);
  bool bSent = false;
  if (nRow > 0) {
    CCaptionControl* cc = m_host.Facade();
    // Once per pass, and not for display-only runs: the trigger's field class is reset before the
    // first row goes to a caption device.
    if (!doc.m_bAutoSyncDisplayOnly && !m_bDevicePrepared) {
      if (cc != nullptr && cc->IsCaptionDevice() && m_host.Trigger() != nullptr) m_host.Trigger()->ResetFieldClass();
      m_bDevicePrepared = true;
    }
    bSent = m_host.SendRowToDevice(nRow);
    if (bSent) m_host.ShowPlayoutRows(nRow, nRow, 512);
    doc.m_nAutoSyncRow = nRow;
    doc.m_tcAutoSyncTime = tc;
  }
  // Reached when no row matches or the device refused the row. The running flag is set here, so
  // the toggle stops AutoSync, and it does so before the message appears.
  if (!bSent && doc.m_bAutoSyncRunning) {
    StartStopAutoSync();
    m_host.Message("No records in the database match the current time code reader value.\n\n[current AutoSync row = " +
                       std::to_string(doc.m_nAutoSyncRow) + "]\n\n[current time code reader value = " + tc.GetText() +
                       "]",
                   ReportIcon::Error);
  }
}

void CMainFrameMessages::OnShowRows(intptr_t wParam, intptr_t lParam) {
  // lParam packs the row count in its low 16 bits and the flags in the next 16; a count of 0 means
  // one row. With wParam 5 and lParam 0x02000003, rows 5 to 7 are shown with flags 512.
  int nCount = static_cast<int>(lParam & 0xFFFF);
  if (nCount == 0) nCount = 1;
  const int nFlags = static_cast<int>((lParam >> 16) & 0xFFFF);
  const int nFirst = static_cast<int>(wParam);
  // Set just for the duration of the call, so that code reached from it can tell a playout display
  // from other row changes.
  m_bShowingPlayoutRows = true;
  m_host.ShowPlayoutRows(nFirst, nFirst + nCount - 1, nFlags);
  m_bShowingPlayoutRows = false;
}

void CMainFrameMessages::OnErase() { m_host.ShowPlayoutRows(0, 0, 4); }

// Sends rows onward from the last AutoSync row until the target in lParam is reached, a row is
// refused or the rows end. From row 4 with target 7, advancing one row at a time, it sends 5, 6
// and 7.
void CMainFrameMessages::OnRowRange(intptr_t, intptr_t lParam) {
  CQuilloDoc* pDoc = m_host.Document();
  if (pDoc == nullptr || !pDoc->m_bAutoSyncRunning) return;
  CQuilloDoc& doc = *pDoc;
  const bool bMoviePlays = m_bMoviePlayback && m_host.IsMovieOpen() && m_host.IsMoviePlaying();
  CTimecode tc(0, doc.GetTimeCodeMode());
  m_host.ReadTimecode(tc);
  int nRow = doc.m_nAutoSyncRow;
  const int nTarget = static_cast<int>(lParam);
  for (;;) {
    CTimecode in, out;
    if (!doc.AdvanceAutoSyncRow(nRow, in, out)) {
      // The end of the rows: the end item at the last row's time.
      CTimecode last;
      doc.GetStartTime(doc.GetRowCount(), last);
      // On the repeat timer the end item is put off by the post-stop time: a last start at frame
      // 1000 and a post-stop of 60 frames give 1060.
      if (doc.m_bAutoRepeatRunning && !m_bMoviePlayback)
        last += CTimecode(m_host.Config().m_RepeatPostStop, doc.GetTimeCodeMode());
      // While the movie plays, no end item is queued.
      if (!bMoviePlays && m_host.Trigger() != nullptr)
        m_host.Trigger()->AddTimedItem(kCapChanCC1, 0, 0, last, kCapItemAtEnd, 0, nullptr);
      break;
    }
    // The target is tested after sending, so one row is tried even if the position is already at
    // or past it.
    if (!m_host.SendRowToDevice(nRow) || nRow >= nTarget) break;
  }
  doc.m_nAutoSyncRow = nRow;
  doc.m_tcAutoSyncTime = tc;
}

void CMainFrameMessages::OnAutoSyncStop() {
  CQuilloDoc* pDoc = m_host.Document();
  if (pDoc == nullptr) return;
  // A repeating run does not stop here: it returns to row 1, restarts the movie or the timer, and
  // only then clears the worker's stop flag.
  if (pDoc->m_bAutoRepeatRunning) {
    pDoc->m_nAutoSyncRow = 1;
    if (m_bMoviePlayback) {
      m_host.PlayMovie(true);
    } else {
      m_host.RestartRepeatTimer(RepeatStartTime());
    }
    m_pAutoSync->ClearStopFlag();
  } else if (pDoc->m_bAutoSyncRunning) {
    StartStopAutoSync();
  }
}

void CMainFrameMessages::OnDeviceReconnect() {
  CCaptionControl* cc = m_host.Facade();
  // A device on hold, or one already closed, is left as it is.
  if (cc != nullptr && cc->IsDeviceOpen() && !cc->m_bHold) {
    cc->CloseDevice();
    cc->OpenDevice(nullptr);
  }
}

std::string CMainFrameMessages::TimecodeModeName(int nMode) {
  switch (nMode) {
    case 0: return "NTSC NON-DROP (30 fps)";
    case 2: return "PAL (25 fps)";
    case 3: return "FILM (24 fps)";
    // Mode 1 and any unlisted value get the drop-frame name.
    default: return "NTSC DROP FRAME (29.97 fps)";
  }
}

std::string CMainFrameMessages::ModeMismatchText(int nReaderMode, int nDocMode) {
  return "WARNING! A time code mis-match error has been detected.\n\nThis can cause caption/subtitle timing "
         "errors.\n\nThe time code reader mode is \t" +
         TimecodeModeName(nReaderMode) + "\n\nThe database time code mode is \t" + TimecodeModeName(nDocMode) +
         "\n\nThere are three ways to correct this problem:\n1. Change the time code source to match the database "
         "time code mode.\n2. Convert the time codes in the database to match the time code source.\n3. Change the "
         "database time code mode to match the time code source:\n\tstop autosync\n\tselect the menu: TimeCode -> "
         "Mark \"In\" Time Code\n\tselect the menu: Edit -> Undo\n\n\nDo you want to stop the AutoSync operation?";
}

void CMainFrameMessages::OnModeMismatch(intptr_t wParam, intptr_t lParam) {
  if (m_host.Ask(ModeMismatchText(static_cast<int>(wParam), static_cast<int>(lParam)))) {
    // The document and its flag are read after the answer, because AutoSync may have ended while
    // the question was open and the toggle would then start it.
    CQuilloDoc* pDoc = m_host.Document();
    if (pDoc != nullptr && pDoc->m_bAutoSyncRunning) StartStopAutoSync();
  }
}

// ---- Communication reports ---------------------------------------------------------------------------------

std::string CMainFrameMessages::MonitorLogLine(uint8_t b) {
  char buf[16];
  // Byte 0x41 gives "41 A", while 0x0D gives just "0D"; the character is added only for codes 32
  // to 125.
  if (b >= 32 && b <= 125)
    std::snprintf(buf, sizeof buf, "%02X %c\n", b, b);
  else
    std::snprintf(buf, sizeof buf, "%02X\n", b);
  return buf;
}

void CMainFrameMessages::OnCommReport(intptr_t wParam, intptr_t lParam) {
  if (m_host.IsClosing()) return;
  const int nSource = static_cast<int>(wParam);
  CCaptionControl* cc = m_host.Facade();
  // Lost links and stream targets are dealt with here and return, so they reach neither the
  // monitor nor the event list.
  switch (nSource) {
    case kCommDeviceLost:
      if (cc != nullptr && cc->IsDeviceOpen()) cc->CloseDevice();
      m_host.Message("Error. The connection to the device was lost, and auto-reconnect failed.", ReportIcon::Warning);
      return;
    case kCommStreamLost:
      m_host.CloseStreamLink();
      m_host.Message("Error. The connection to BwkStream was lost, and auto-reconnect failed.", ReportIcon::Warning);
      return;
    case kCommUvault:
    case kCommLiveTextStream:
    case kCommYouTubeLive:
      m_host.StopStreamTarget(nSource == kCommUvault ? 0 : nSource == kCommLiveTextStream ? 1 : 2);
      for (const std::string& m : m_host.TakeStreamMessages()) m_host.Message(m, ReportIcon::Warning);
      return;
    default: break;
  }
  // The argument is false for a plain byte and true for an open request or an error.
  m_host.ShowMonitor(nSource != kCommMonitorByte);
  if (nSource != kCommMonitorByte && nSource != kCommOpenMonitor) {
    // At its size limit the list drops its oldest event to admit the new one.
    if (static_cast<int>(m_events.size()) == kEventListSize) m_events.pop_front();
    m_events.emplace_back(nSource, static_cast<int>(lParam));
  }
  if (nSource == kCommMonitorByte) {
    const uint8_t b = static_cast<uint8_t>(lParam);
    // A new row begins only when another byte arrives for a full one; once all rows are in use,
    // the oldest is dropped first.
    if (static_cast<int>(m_ring.back().size()) == kRingColumns) {
      if (static_cast<int>(m_ring.size()) == kRingRows) m_ring.erase(m_ring.begin());
      m_ring.emplace_back();
    }
    m_ring.back().push_back(b);
    // Lines only gather here; CMainFrame::FlushMonitorLog writes them to the file and empties the
    // list.
    if (m_bMonitorLogOn) m_monitorLog.push_back(MonitorLogLine(b));
  }
}

std::string CMainFrameMessages::EventListText() const {
  if (m_events.empty()) return "No Errors";
  std::string s;
  char buf[128];
  for (auto [src, code] : m_events) {
    switch (src) {
      case kCommComPort: std::snprintf(buf, sizeof buf, "Com Port Error %d\r\n", code); break;
      case kCommComPortWrite: std::snprintf(buf, sizeof buf, "Com Port Write Error %d\r\n", code); break;
      case kCommLan: std::snprintf(buf, sizeof buf, "Lan Error %d\r\n", code); break;
      case kCommStreamLan: std::snprintf(buf, sizeof buf, "BwkStream Lan Error %d\r\n", code); break;
      case kCommUvault: std::snprintf(buf, sizeof buf, "Uvault Connection Error %d\r\n", code); break;
      case kCommLiveTextStream: std::snprintf(buf, sizeof buf, "LiveTextStream Connection Error %d\r\n", code); break;
      case kCommYouTubeLive: std::snprintf(buf, sizeof buf, "YouTube Live Connection Error %d\r\n", code); break;
      default: std::snprintf(buf, sizeof buf, "Unknown Error: Source = %d, Error Code= %d\r\n", src, code); break;
    }
    s += buf;
  }
  return s;
}

std::string CMainFrameMessages::HexDumpText() const {
  std::string s;
  char buf[8];
  for (const auto& row : m_ring) {
    for (uint8_t b : row) {
      std::snprintf(buf, sizeof buf, "%02X ", b);
      s += buf;
    }
    s += '\n';
  }
  return s;
}

// Follows the same rows as HexDumpText, so the two texts match line by line. The bytes 41 0D 42
// become "A.B".
std::string CMainFrameMessages::CharDumpText() const {
  std::string s;
  for (const auto& row : m_ring) {
    for (uint8_t b : row) s += b >= 32 && b <= 125 ? static_cast<char>(b) : '.';
    s += '\n';
  }
  return s;
}

// ---- Start-up steps ----------------------------------------------------------------------------------------

void CMainFrameMessages::OnStartupQcImport(bool bQcMode) {
  // The flag is set only if the import succeeded, but the video step follows in either case.
  if (bQcMode && m_host.ImportFromCommandLine()) m_bQcImportDone = true;
  m_host.PostToFrame(WM_STARTUP_QC_VIDEO, 0, 0);
}

void CMainFrameMessages::OnStartupQcVideo() {
  m_host.PrepareQcVideo();
  // Messages already waiting are handled before the AutoSync step is posted.
  m_host.DispatchPending();
  m_host.PostToFrame(WM_STARTUP_QC_AUTOSYNC, 0, 0);
}

// The ordinary toggle, so the start-time check and its question apply here too.
void CMainFrameMessages::OnStartupQcAutoSync() { StartStopAutoSync(false); }

void CMainFrameMessages::OnStartupYouTubeConnect() {
  // The connection command is posted ahead of the retrieve step, which posts its own command in
  // turn.
  m_host.PostCommand(ID_YOUTUBE_LIVE_CONNECTION);
  m_host.PostToFrame(WM_STARTUP_RETRIEVE, 0, 0);
}

void CMainFrameMessages::OnStartupRetrieve() { m_host.PostCommand(ID_RETRIEVE_CAPTION); }
