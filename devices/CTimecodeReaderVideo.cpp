// The time-code reader on the open video file: the reader follows the document's video settings, turns
// video frames into time codes and back (through the table of time codes scanned from the file when that
// option is on), and follows the caption on air and the transcription mode with every reading.
#include <cstdio>

#include "devices/CCaptionControl.h"
#include "devices/CTimecodeReader.h"
#include "devices/ITimecodeHost.h"
#include "devices/IVideoCtrl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "platform/Reporter.h"

namespace {

// Shown when a lookup finds the scanned table in use but gets no answer from it; the reader then
// goes back to counting frames.
const char kScanUseError[] =
    "Error: unable to use the time code values scanned from the MPEG file.\r\n\r\nQuillora must uncheck the "
    "option \"Use time code values read directly from the file\".";
// Shown when neither scan fills the table, for any result other than 3, which has its own message
// below.
const char kScanReadError[] =
    "Error: unable to read the time code values from the MPEG or DV file.\r\n\r\nQuillora must uncheck the "
    "option \"Use time code values read directly from the file\".";
const char kScanMemoryError[] =
    "Memory Error: insufficient memory available to perform the requested operation.\r\n\r\nQuillora must "
    "uncheck the option \"Use time code values read directly from the file\".";

}  // namespace

void CTimecodeReader::ShowScanError(const char* pszText) {
  if (IReporter* r = Reporter()) r->Message(pszText, ReportIcon::Error);
}

// Works as a two-state switch held in m_videoSyncActive. Entering stores the current reader and
// remembers its type; leaving stores the playback settings and brings that type back. In between,
// a call changes the device only when the time code mode differs or a new scan is needed.
void CTimecodeReader::SyncToVideoFile() {
  CQuilloDoc* doc = m_pHost != nullptr ? m_pHost->ActiveDocument() : nullptr;
  if (doc == nullptr) return;
  TcDeviceInfo d;
  GetDeviceInfo(&d);
  const uint32_t docMode = static_cast<uint32_t>(doc->m_video.m_nVideoTimeCodeMode) & 7;
  if (doc->m_video.m_bReaderFollowsVideo) {
    if (!m_videoSyncActive) {
      // The present device must be stored and its type noted before LoadReaderConfig overwrites d,
      // or there would be nothing to return to when following ends.
      SaveReaderConfig(&d, true);
      m_savedType = d.type;
      if (IsOpen()) CloseDevice();
      LoadReaderConfig(kTcVideoPlayback, &d);
      // The low three bits of options hold the time code mode and the others are kept: options
      // 0x1A with document mode 1 becomes 0x18 | 1 = 0x19.
      d.options = (d.options & ~7u) | docMode;
      SetDeviceInfo(&d);
      m_videoSyncActive = true;
    } else if ((d.options & 7) != docMode) {
      if (IsOpen()) CloseDevice();
      d.options = (d.options & ~7u) | docMode;
      SetDeviceInfo(&d);
    }
    // A file whose path equals m_scannedFile is not scanned again, since a sync may be run many
    // times on the same video.
    if (m_useScanned && doc->m_video.m_strMoviePath != m_scannedFile && m_pHost != nullptr) {
      CTimecode first;
      bool found = false;
      int rc = m_pHost->ScanMpegTimeCode(doc->m_video.m_strMoviePath, first, found);
      // Result 2 from the MPEG scan hands the file to the DV scan, whose result then replaces it.
      if (rc == 2) rc = m_pHost->ScanDvTimeCode(doc->m_video.m_strMoviePath, first, found);
      if (rc == 0 && found && !m_scannedTimecodes.empty()) {
        GetDeviceInfo(&d);
        // The mode of the first scanned time code takes precedence over the document's, because
        // the table entries are read in the device's mode.
        if (static_cast<uint32_t>(first.GetMode()) != (d.options & 7)) {
          if (IsOpen()) CloseDevice();
          d.options = (d.options & ~7u) | (static_cast<uint32_t>(first.GetMode()) & 7);
          SetDeviceInfo(&d);
        }
      } else {
        // Without a usable table, the option goes off and later readings are counted from the
        // start time code.
        m_useScanned = false;
        ShowScanError(rc == 3 ? kScanMemoryError : kScanReadError);
      }
    }
  } else if (m_videoSyncActive) {
    // At this point d still holds the playback record, so its settings are stored before the
    // earlier reader replaces it.
    SaveReaderConfig(&d, true);
    if (IsOpen()) CloseDevice();
    TcDeviceInfo saved;
    LoadReaderConfig(m_savedType, &saved);
    m_videoSyncActive = false;   // before SetDeviceInfo, which would clear the document's option
    SetDeviceInfo(&saved);
    SaveReaderConfig(&saved, true);
  }
}

bool CTimecodeReader::SetVideoStartTimecode(const std::string& strText) {
  // Kept in mode 0 here; the conversions parse its text again in the device's current mode, so a
  // later mode change needs no update.
  m_videoStart = CTimecode(strText, 0);
  if (IsOpen() && m_device.type == kTcVideoPlayback) {
    // A fresh reading makes the new start show at once, even when the video is standing still.
    ReadDeviceTimecode(nullptr);
    UpdateDisplays();
    return true;
  }
  TcDeviceInfo d;
  return LoadReaderConfig(kTcVideoPlayback, &d);
}

bool CTimecodeReader::GetVideoTimecode(CTimecode* pOut) {
  if (pOut == nullptr) return false;
  // Initialised before the video check, so a call that fails for want of an open file still leaves
  // a time code in the current mode.
  pOut->Init(m_device.currentMode);
  if (m_pVideo == nullptr || !m_pVideo->IsFileOpen()) return false;
  int32_t frame = 0;
  const bool ok = m_pVideo->GetPosition(&frame);
  const double rate = m_pVideo->GetFrameRate();
  // Runs even when GetPosition failed, so the caller must go by the return value and not by the
  // filled time code.
  LookupScannedTimecode(frame, rate > 0.04, pOut);
  return ok;
}

// Tries the scanned table first and otherwise counts frames from the video start. bHalve affects
// the counted path alone; the table is indexed with the frame number as given.
void CTimecodeReader::LookupScannedTimecode(int nFrame, bool bHalve, CTimecode* pOut) {
  const int mode = m_device.currentMode;
  if (m_useScanned && !m_scanning) {
    std::string text;
    if (GetScannedTimecodeText(&text, nFrame)) {
      *pOut = CTimecode(text, mode);
      return;
    }
    ShowScanError(kScanUseError);
    // Switching the option off here keeps the message from coming back with every reading.
    m_useScanned = false;
  }
  const CConfiguration* cfg = m_pHost != nullptr ? m_pHost->Configuration() : nullptr;
  const int dbMode = cfg != nullptr ? cfg->m_DatabaseTimeCodeMode : 1;
  // Negative frames become 0 before the unsigned cast, which would otherwise make them huge. With
  // bHalve, frame 601 counts as 300; with no change of mode, a start of 100 frames then gives 400.
  uint32_t frames = static_cast<uint32_t>(nFrame < 0 ? 0 : nFrame);
  if (bHalve) frames >>= 1;
  CTimecode t(static_cast<int64_t>(frames), dbMode);
  if (dbMode != mode) t.Rebase("00:00:00:00", dbMode, mode, false);
  // Parsed in the reader's mode so that its frame count can be added to t, which is in that mode
  // by now.
  const CTimecode start(m_videoStart.GetText(), mode);
  *pOut = t + start.GetFrames();
}

// The way back from a time code to a frame: the table if it is in use, otherwise the distance from
// the video start. A failed table lookup falls through to the count, so a non-null pFrame gets a
// result.
bool CTimecodeReader::TimecodeToVideoFrame(const std::string& strText, int* pFrame) {
  if (pFrame == nullptr) return false;
  const int mode = m_device.currentMode;
  CTimecode t(strText, mode);
  if (m_useScanned && !m_scanning) {
    if (FindScannedIndex(strText, pFrame)) return true;
    ShowScanError(kScanUseError);
    m_useScanned = false;
  }
  const CTimecode start(m_videoStart.GetText(), mode);
  // Subtracted before the rebase, while both values are still in the reader's mode.
  t -= start.GetFrames();   // stops at 0
  const int docMode = GetDocTimeCodeMode();
  if (docMode != mode) t.Rebase("00:00:00:00", mode, docMode, false);
  *pFrame = t.GetFrames();
  return true;
}

bool CTimecodeReader::GetScannedTimecodeText(std::string* pOut, int nIndex) const {
  if (pOut == nullptr) return false;
  *pOut = "00:00:00:00";
  if (!m_useScanned || m_scannedTimecodes.empty()) return false;
  // A negative index turns into a very large unsigned one, so -1 ends up at the last entry, just
  // like an index past the end.
  size_t i = static_cast<size_t>(static_cast<unsigned>(nIndex));
  if (i >= m_scannedTimecodes.size()) i = m_scannedTimecodes.size() - 1;
  // Hours sit in the lowest byte and frames in the highest: 0x0A1E0501 gives 01:05:30:10.
  const uint32_t w = m_scannedTimecodes[i];
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%02d", static_cast<int>(w & 0xFF), static_cast<int>((w >> 8) & 0xFF),
                static_cast<int>((w >> 16) & 0xFF), static_cast<int>((w >> 24) & 0xFF));
  *pOut = buf;
  return true;
}

// Walks the table from the front and stops at the first entry not earlier than the target. With
// entries at frames 10, 12 and 15, a target of 13 gives index 2; a target of 20 is past the end
// and also gives 2, the last index.
bool CTimecodeReader::FindScannedIndex(const std::string& strText, int* pIndex) const {
  if (pIndex == nullptr) return false;
  *pIndex = 0;
  if (!m_useScanned || m_scannedTimecodes.empty()) return false;
  const int mode = m_device.currentMode;
  const CTimecode target(strText, mode);
  for (size_t i = 0; i < m_scannedTimecodes.size(); ++i) {
    const uint32_t w = m_scannedTimecodes[i];
    CTimecode e;
    e.SetHMSF(w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF, (w >> 24) & 0xFF, mode);
    if (e >= target) {
      *pIndex = static_cast<int>(i);
      return true;
    }
  }
  *pIndex = static_cast<int>(m_scannedTimecodes.size() - 1);
  return true;
}

void CTimecodeReader::FollowRows() {
  CConfiguration* cfg = m_pHost != nullptr ? m_pHost->Configuration() : nullptr;
  if (cfg == nullptr) return;
  const bool video = m_device.type == kTcVideoPlayback && m_pVideo != nullptr && m_pVideo->IsFileOpen();
  // No caption device counts as auto-sync running, which turns both following and row selection
  // off.
  const bool autoSync = m_pCaptionDevice == nullptr || m_pCaptionDevice->IsAutoSyncRunning();
  const bool follow = cfg->m_TranscriptionMode2 != 0 && m_nControlId == IDC_VIEW_TIMECODE_READER && video && !autoSync;
  const bool select =
      !follow && cfg->m_EnableAutoRowSelect != 0 && video && !m_pVideo->IsSeekingOrFastShuttle() && !autoSync;
  // Forgets the remembered row range, so the next reading is searched for afresh.
  if (cfg->m_bAutoRowSelectJustEnabled || cfg->m_EnableAutoRowSelect == 0) m_rowFirst = -1;
  if (select && m_reading != m_rowSelectPrev) {
    // The stop time belongs to the next row: in a row from 100 to 150, a reading of 149 needs no
    // search, while 150 does.
    const bool inside = m_rowFirst >= 1 && m_reading >= m_rowStart && m_reading < m_rowStop;
    if (!inside) {
      CQuilloDoc* doc = m_pHost->ActiveDocument();
      // The first reading after the option is enabled posts row 0 and searches for nothing; the
      // search starts with the next different reading.
      if (cfg->m_bAutoRowSelectJustEnabled) {
        cfg->m_bAutoRowSelectJustEnabled = false;
        if (!m_pHost->IsFrameShowingRows()) m_pHost->PostShowRows(0, 0x2000000);
      } else if (doc != nullptr && doc->FindRowAtTime(m_reading, m_rowFirst, m_rowLast, m_rowStart, m_rowStop, -1)) {
        // The found range is kept in the members for the inside test above. The row count goes
        // into the low 16 bits beside the flag: rows 5 to 7 give 0x200003.
        if (!m_pHost->IsFrameShowingRows())
          m_pHost->PostShowRows(m_rowFirst, ((m_rowLast - m_rowFirst + 1) & 0xFFFF) | 0x200000);
      }
    }
    m_rowSelectPrev = m_reading;
  }
  if (follow && m_reading != m_followPrev) {
    if (CQuilloDoc* doc = m_pHost->ActiveDocument()) doc->FollowTranscriptionTime(m_reading);
    m_followPrev = m_reading;
  }
}
