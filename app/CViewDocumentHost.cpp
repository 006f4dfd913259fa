// The document's host in the editor (see CViewDocumentHost.h).
#include "app/CViewDocumentHost.h"

#include "app/IViewHost.h"
#include "app/CViewTranscriptTyping.h"
#include "app/CViewTranscription.h"
#include "app/CViewTransport.h"
#include "devices/CCaptionControl.h"
#include "devices/CTimecodeReader.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGrid.h"
#include "platform/Reporter.h"
#include "video/CVideoCtrl.h"
#include "video/ui/CAudioWaveformWin.h"

// Answers the document's requests with whatever the view host currently offers: video control,
// settings, grid, waveform window, time-code reader and transport. The pointers are fetched on
// each call rather than kept, and where one may be missing that part is skipped or a fixed answer
// is returned. The transcription loop alone makes a decision here: it compares the playing time
// with the current row, asks CViewTranscription for an action and seeks through the transport.
void CViewDocumentHost::TimeCodeModeChanged(int nMode, double dFramesPerMs) {
  if (CVideoCtrl* video = m_host.VideoControl()) video->SetFrameRate(dFramesPerMs);
  if (CConfiguration* cfg = m_host.Config()) cfg->m_DatabaseTimeCodeMode = nMode;
}

void CViewDocumentHost::RefreshViews() {
  // Before a save as before any refresh: the cell being edited is stored first (its editing goes on).
  if (CFormGrid* grid = m_host.GetGrid()) {
    grid->Core().TransferCurrentCell(true, false);
    grid->Core().RefreshGrid(2);
  }
  m_host.ViewWidget()->update();
}

void CViewDocumentHost::ShotChangesChanged() {
  CAudioWaveformWin* wave = m_host.GetWaveformWindow();
  // The relayout callback may be unset, so it is tested like the window itself; calling an empty
  // std::function would throw.
  if (wave != nullptr && wave->isVisible() && wave->m_requestRelayout) wave->m_requestRelayout();
}

bool CViewDocumentHost::CaptionDeviceSupportsHd() const {
  // File-format devices carry the HD video modes only as types 40, 41 and 46.
  const CCaptionControl* cc = m_host.CaptionDevice();
  // No device, or a device that is not a file device, counts as supporting HD; only file devices
  // are judged by their type.
  if (cc == nullptr || !cc->IsFileDevice()) return true;
  const int type = cc->GetDeviceIndex();
  return type == 40 || type == 41 || type == 46;
}

void CViewDocumentHost::ShowError(const char* pszText) {
  if (pszText != nullptr) m_host.ShellReporter().Message(pszText, ReportIcon::Error);
}

bool CViewDocumentHost::LookupScannedTimecode(int32_t nFrame, bool bDoubleRate, CTimecode& tc) {
  CTimecodeReader* reader = m_host.GetTimecodeReader();
  if (reader == nullptr) return false;
  // True means that a reader was there to ask, not that this frame had a scanned time code.
  reader->LookupScannedTimecode(nFrame, bDoubleRate, &tc);
  return true;
}

bool CViewDocumentHost::GetSelectedRowRange(int& nFirst, int& nLast) {
  CFormGrid* grid = m_host.GetGrid();
  // Without a grid the call is skipped, so nFirst and nLast keep the caller's values.
  return grid != nullptr && grid->Core().GetSelectedRowSpan(nFirst, nLast);
}

bool CViewDocumentHost::GetUseFileTimeCode() const {
  const CTimecodeReader* reader = m_host.GetTimecodeReader();
  return reader != nullptr && reader->m_useScanned;
}

void CViewDocumentHost::SetUseFileTimeCode(bool b) {
  if (CTimecodeReader* reader = m_host.GetTimecodeReader()) reader->m_useScanned = b;
}

std::string CViewDocumentHost::GetVideoEndTimeCode() const {
  std::string text;
  m_typing.GetMovieTimeCodeText(text);
  return text;
}

void CViewDocumentHost::FollowTranscriptionTime(const CTimecode& tc) {
  CQuilloDoc* doc = m_host.Document();
  CConfiguration* cfg = m_host.Config();
  CViewTransport* transport = m_host.GetTransport();
  CFormGrid* grid = m_host.GetGrid();
  const IVideoCtrl* video = m_host.VideoControl();
  if (m_bFollowing || doc == nullptr || cfg == nullptr || transport == nullptr || grid == nullptr ||
      video == nullptr || !cfg->m_TranscriptionMode2 || !doc->m_video.m_bMovieIsTimeSource || !video->IsFileOpen() ||
      transport->m_transportState != kTransportPlaying)
    return;
  const int row = grid->Core().GetCurrentRow();
  CTimecode start, stop;
  // Rows count from 1 here, and a row needs both times, since the loop has no bounds otherwise.
  if (row < 1 || !doc->GetStartTime(row, start) || !doc->GetStopTime(row, stop)) return;
  // The row's times as labels in the reading's mode.
  const int mode = tc.GetMode();
  // Frame counts can only be compared within one mode, so the labels are read again in the mode of
  // tc.
  const CTimecode rowStart(start.GetText(), mode), rowStop(stop.GetText(), mode);
  int64_t loopStart = 0;
  const auto action = CViewTranscription::TranscriptionLoopAction(
      tc.GetFrames(), rowStart.GetFrames(), rowStop.GetFrames(), tc.FramesPerSecond(),
      cfg->m_TranscriptionMode2VideoLoopStartOffset, cfg->m_TranscriptionMode2VideoLoopEndOffset,
      cfg->m_TranscriptionMode2VideoLoopAutoPlayPause != 0, &loopStart);
  if (action == CViewTranscription::LoopAction::kNone) return;
  // Set before the pause as well as the seek, so a reading that arrives during either returns at
  // the guard above.
  m_bFollowing = true;
  if (action == CViewTranscription::LoopAction::kPauseAtStart) m_typing.PauseResumeTranscriptionVideo(false);
  // loopStart is a frame count in the reading's mode and goes to the transport as a label.
  transport->SeekToTimeCode(CTimecode(loopStart, mode).GetText(), false);
  m_bFollowing = false;
}
