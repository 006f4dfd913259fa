// The document's host in the editor (see CViewDocumentHost.h).
#include "app/CViewDocumentHost.h"

#include "app/CCapFormView.h"
#include "app/CQuilloApp.h"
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

void CViewDocumentHost::TimeCodeModeChanged(int nMode, double dFramesPerMs) {
  if (CVideoCtrl* video = m_app.m_pVideoCtrl.get()) video->SetFrameRate(dFramesPerMs);
  if (CConfiguration* cfg = m_app.m_pConfiguration.get()) cfg->m_DatabaseTimeCodeMode = nMode;
}

void CViewDocumentHost::RefreshViews() {
  // Before a save as before any refresh: the cell being edited is stored first (its editing goes on).
  if (CFormGrid* grid = m_view.GetGrid()) {
    grid->Core().TransferCurrentCell(true, false);
    grid->Core().RefreshGrid(2);
  }
  m_view.update();
}

void CViewDocumentHost::ShotChangesChanged() {
  CAudioWaveformWin* wave = m_view.GetWaveformWindow();
  if (wave != nullptr && wave->isVisible() && wave->m_requestRelayout) wave->m_requestRelayout();
}

bool CViewDocumentHost::CaptionDeviceSupportsHd() const {
  // File-format devices carry the HD video modes only as types 40, 41 and 46.
  const CCaptionControl* cc = m_app.m_pCaptionControl.get();
  if (cc == nullptr || !cc->IsFileDevice()) return true;
  const int type = cc->GetDeviceIndex();
  return type == 40 || type == 41 || type == 46;
}

void CViewDocumentHost::ShowError(const char* pszText) {
  if (pszText != nullptr) m_app.ShellReporter().Message(pszText, ReportIcon::Error);
}

bool CViewDocumentHost::LookupScannedTimecode(int32_t nFrame, bool bDoubleRate, CTimecode& tc) {
  CTimecodeReader* reader = m_view.GetTimecodeReader();
  if (reader == nullptr) return false;
  reader->LookupScannedTimecode(nFrame, bDoubleRate, &tc);
  return true;
}

bool CViewDocumentHost::GetSelectedRowRange(int& nFirst, int& nLast) {
  CFormGrid* grid = m_view.GetGrid();
  return grid != nullptr && grid->Core().GetSelectedRowSpan(nFirst, nLast);
}

bool CViewDocumentHost::GetUseFileTimeCode() const {
  const CTimecodeReader* reader = m_view.GetTimecodeReader();
  return reader != nullptr && reader->m_useScanned;
}

void CViewDocumentHost::SetUseFileTimeCode(bool b) {
  if (CTimecodeReader* reader = m_view.GetTimecodeReader()) reader->m_useScanned = b;
}

std::string CViewDocumentHost::GetVideoEndTimeCode() const {
  std::string text;
  m_view.GetMovieTimeCodeText(text);
  return text;
}

void CViewDocumentHost::FollowTranscriptionTime(const CTimecode& tc) {
  CQuilloDoc* doc = m_app.GetDocument();
  CConfiguration* cfg = m_app.m_pConfiguration.get();
  CViewTransport* transport = m_view.GetTransport();
  CFormGrid* grid = m_view.GetGrid();
  const IVideoCtrl* video = m_app.m_pVideoCtrl.get();
  if (m_bFollowing || doc == nullptr || cfg == nullptr || transport == nullptr || grid == nullptr ||
      video == nullptr || !cfg->m_TranscriptionMode2 || !doc->m_video.m_bMovieIsTimeSource || !video->IsFileOpen() ||
      transport->m_transportState != kTransportPlaying)
    return;
  const int row = grid->Core().GetCurrentRow();
  CTimecode start, stop;
  if (row < 1 || !doc->GetStartTime(row, start) || !doc->GetStopTime(row, stop)) return;
  // The row's times as labels in the reading's mode.
  const int mode = tc.GetMode();
  const CTimecode rowStart(start.GetText(), mode), rowStop(stop.GetText(), mode);
  int64_t loopStart = 0;
  const auto action = CViewTranscription::TranscriptionLoopAction(
      tc.GetFrames(), rowStart.GetFrames(), rowStop.GetFrames(), tc.FramesPerSecond(),
      cfg->m_TranscriptionMode2VideoLoopStartOffset, cfg->m_TranscriptionMode2VideoLoopEndOffset,
      cfg->m_TranscriptionMode2VideoLoopAutoPlayPause != 0, &loopStart);
  if (action == CViewTranscription::LoopAction::kNone) return;
  m_bFollowing = true;
  if (action == CViewTranscription::LoopAction::kPauseAtStart) m_view.PauseResumeTranscriptionVideo(false);
  transport->SeekToTimeCode(CTimecode(loopStart, mode).GetText(), false);
  m_bFollowing = false;
}
