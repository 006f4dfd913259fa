// The main view's display of a playout.
#include "devices/CPlayoutDisplay.h"

#include <vector>

#include "devices/CCaptionControl.h"
#include "devices/CGridCaptionSender.h"
#include "devices/ICaptionKeyer.h"
#include "devices/IDeviceViewHost.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"

// Drives the main view through a playout. BeginPlayout sets up the preview, the movie and the
// blink, ShowPlayoutRows is then called for the rows being sent, and EndPlayout takes the set-up
// down again. Drawing works through shared state: a row and a line override are set, the host is
// told to refresh, and the overrides are put back. Device types 18 and 31 take a path of their
// own, with a pop-up preview and a picture on the keyer.
bool CPlayoutDisplay::IsKeyerType() const {
  const int t = m_facade.GetDeviceIndex();
  return t == 18 || t == 31;
}

void CPlayoutDisplay::Render(int nRow, int nLine, bool bFresh) {
  // Both overrides must be set before the host refreshes, because the preview draws from them.
  m_nShownRow = nRow;
  m_nCaptionLine = nLine;
  m_host.UpdateCurrentRowDisplay(bFresh);
  m_host.RefreshPreview();
}

void CPlayoutDisplay::ShowPlayoutRows(int nFirst, int nLast, int nFlags) {
  ICaptionKeyer* keyer = IsKeyerType() ? m_host.Keyer() : nullptr;
  const bool keyerInUse = keyer != nullptr && keyer->IsActive();
  // With an active keyer the grid cell moves instead of rows being highlighted, whatever the two
  // settings say. Without one, and with both settings off, the preview keeps its state.
  if (m_config.m_UpdateGridInAutoCap && !keyerInUse) {
    if (CGridCaptionSender* grid = m_host.GridSender()) grid->HighlightSentRows(nFirst, nLast, (nFlags & 0xFFFF) != 0);
  } else if (!m_config.m_DispRendered && !keyerInUse) {
    return;
  } else {
    m_host.SetGridCurrentCell(nLast, 1);
  }

  if ((nFlags & kPlayoutErase) || nFirst == 0) {
    if (keyer != nullptr) keyer->ClearPicture();
    m_bPreviewBlank = true;
    m_host.RefreshPreview();
    return;
  }
  m_bPreviewBlank = false;
  // Render overwrites the override, so it is put back after the drawing and later refreshes show
  // the same row as before.
  const int saved = m_nShownRow;
  if (nFirst == nLast) {
    CQuilloDoc* doc = m_host.Document();
    int first = 0, last = 0;
    std::vector<int> lines;
    // Each row needs its own caption line: rows 5 to 7 need three entries. Otherwise the row is
    // drawn like any single one.
    if (doc != nullptr && doc->GetRollUpCaptionLines(nFirst, first, last, lines) &&
        lines.size() == static_cast<size_t>(last - first + 1)) {
      // A roll-up caption builds up line by line. Over a running video the rows are drawn from the newest
      // back, and the newest once more last, so that it is what stays on the screen.
      if (m_host.IsVideoControlActive()) {
        // Rows 5 to 7 are drawn as 7, 6, 5, and then 7 again unless the document is busy.
        for (int r = last; r >= first; --r) Render(r, lines[r - first], r == last);
        if (!doc->m_bBusy) Render(last, lines.back(), false);
      } else {
        for (int r = first; r <= last; ++r) Render(r, lines[r - first], r == first);
      }
      m_nCaptionLine = -1;
      m_nShownRow = saved;
    } else {
      m_host.UpdateCurrentRowDisplay(true);
      m_host.RefreshPreview();
    }
  } else {
    for (int r = nFirst; r <= nLast; ++r) Render(r, -1, r == nFirst);
    m_nCaptionLine = -1;
    m_nShownRow = saved;
  }
  if (keyer != nullptr) keyer->ShowPicture(nFlags);
}

void CPlayoutDisplay::BeginPlayout() {
  if (IsKeyerType()) {
    if (m_host.IsVideoControlActive()) m_host.CloseVideoControl();
    m_config.m_DispMargins = 0;
    m_host.ShowPopupPreview(1);
    m_config.m_FullWinOpen = 1;
  } else if (m_host.HasVideoControl() && m_config.m_EnaAutosyncPlayback && m_host.SyncMovieWithDocument()) {
    if (m_host.IsMovieOpen()) m_host.StopMovie();
  }
  if (m_config.m_BlinkAutoSyncStatus) {
    m_host.StartStatusBlink();
    // Remembered here so that EndPlayout stops the blink even if the setting has changed
    // meanwhile.
    m_bBlinking = true;
  }
  m_bPreviewBlank = true;
  m_nShownRow = 0;
  m_host.RefreshPreview();
}

void CPlayoutDisplay::EndPlayout() {
  if (m_bBlinking) {
    m_host.StopStatusBlink();
    m_bBlinking = false;
  }
  if (IsKeyerType()) {
    // The locals start from the stored geometry, so a value the call leaves alone is written back
    // unchanged.
    int x = m_config.m_FullWinXPos, y = m_config.m_FullWinYPos, w = m_config.m_FullWinWidth,
        h = m_config.m_FullWinHeight;
    m_host.HidePopupPreview(x, y, w, h);
    m_config.m_FullWinXPos = x;
    m_config.m_FullWinYPos = y;
    m_config.m_FullWinWidth = w;
    m_config.m_FullWinHeight = h;
    m_config.m_FullWinOpen = 0;
  }
  if (m_host.HasVideoControl() && m_config.m_EnaAutosyncPlayback && m_host.IsMovieOpen() && m_host.IsMoviePlaying())
    m_host.StopMovie();
  if (CGridCaptionSender* grid = m_host.GridSender()) grid->ClearSentHighlight();
  m_bPreviewBlank = false;
  // 0 returns the preview to the grid's current row.
  m_nShownRow = 0;
  m_host.UpdateCurrentRowDisplay(false);
  m_host.RefreshPreview();
  m_host.UpdateAllViews();
}
