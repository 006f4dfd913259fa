// The main view's caption-look commands (see CViewStyleCommands.h).
#include "app/CViewStyleCommands.h"

#include <string>

#include "app/CMyCmdLineInfo.h"
#include "ui/core/CommandIds.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CRichEditCtrlU.h"
#include "document/CTimecode.h"
#include "platform/TextEncoding.h"
#include "document/ColorIndexMaps.h"
#include "ui/core/CCmdUI.h"

// False both without a facade and with a facade for another kind of device, so UpdatePreviewOption
// has to test the facade for null separately before it enables a subtitle item.
bool CViewStyleCommands::IsCaptionDevice() const {
  const CCaptionControl* facade = m_host.Facade();
  return facade && facade->IsCaptionDevice();
}

bool CViewStyleCommands::InAutoSync() const {
  const CQuilloDoc* doc = m_host.Document();
  return doc && doc->m_bAutoSyncRunning;
}

void CViewStyleCommands::ReformatRows() {
  if (!m_host.IsLive()) m_host.ReformatRows();
}

// The override is set before the flag flips, so the first refresh renders with the old value, and
// -1 then hands the choice back to the configuration. Any non-zero stored value counts as on and
// goes to 0.
void CViewStyleCommands::ToggleDisplayPreviewImage() {
  CConfiguration& cfg = m_host.Config();
  // One refresh still shows what the old value showed, then the new value takes over.
  m_host.SetDispRenderedOverride(cfg.m_DispRendered);
  m_host.RefreshPreview();
  cfg.m_DispRendered = cfg.m_DispRendered ? 0 : 1;
  m_host.SetDispRenderedOverride(-1);
  m_host.RefreshPreview();
}

void CViewStyleCommands::ToggleHighlightRows() {
  CConfiguration& cfg = m_host.Config();
  cfg.m_UpdateGridInAutoCap = cfg.m_UpdateGridInAutoCap ? 0 : 1;
}

// The setting flips in any state, but the blink itself is touched only while AutoSync runs. The
// IsBlinkRunning tests keep a running blink from being started again and a stopped one from being
// stopped again.
void CViewStyleCommands::ToggleBlinkingStatus() {
  CConfiguration& cfg = m_host.Config();
  cfg.m_BlinkAutoSyncStatus = cfg.m_BlinkAutoSyncStatus ? 0 : 1;
  if (!InAutoSync()) return;
  if (cfg.m_BlinkAutoSyncStatus && !m_host.IsBlinkRunning())
    m_host.StartBlink();
  else if (!cfg.m_BlinkAutoSyncStatus && m_host.IsBlinkRunning())
    m_host.StopBlink();
}

// This flag lives in the facade and not in the configuration, so without a facade there is nothing
// to toggle. The override is set before the row is shown and the preview refreshed, so both work
// with the new value.
void CViewStyleCommands::TogglePreviewMatchesSent() {
  CCaptionControl* facade = m_host.Facade();
  if (!facade) return;
  facade->m_bImageMatchesOnSend = !facade->m_bImageMatchesOnSend;
  m_host.SetMatchesSentOverride(facade->m_bImageMatchesOnSend);
  m_host.ShowCurrentRow();
  m_host.RefreshPreview();
}

void CViewStyleCommands::ToggleBlackTextOnWhite() {
  CConfiguration& cfg = m_host.Config();
  // Cell editing ends before the colours change; the bitmaps and column styles are renewed before
  // the views are updated, so the repaint finds both in the new scheme.
  m_host.EndGridEditing();
  cfg.m_BlackTextOnWhiteBackground = cfg.m_BlackTextOnWhiteBackground ? 0 : 1;
  m_host.ReloadGridButtonBitmaps();
  m_host.RebuildGridColumnStyles();
  m_host.UpdateAllViews();
}

void CViewStyleCommands::SnapAll(int nMode) {
  CQuilloDoc* doc = m_host.Document();
  if (!doc || nMode < 0 || nMode > 2) return;
  doc->SnapVerticalPositions(nMode);
  m_host.UpdateAllViews();
  m_host.RefreshPreview();
}

void CViewStyleCommands::UpdatePreviewOption(int nId, CCmdUI& ui) const {
  const bool bCaptionItem = nId == ID_CAPTION_DISPLAY_PREVIEW_IMAGE || nId == ID_HIGHLIGHT_ROWS_DURING_AUTOSYNC || nId == ID_BLINKING_AUTOSYNC_STATUS || nId == ID_CAPTION_PREVIEW_IMAGE_MATCHES_LINES_SENT;
  // An item is enabled when its kind matches the device: with a caption device a caption id gives
  // true == true, a subtitle id false == true. Without a facade a subtitle id would give false ==
  // false, hence the null test.
  bool bEnable = bCaptionItem == IsCaptionDevice() && m_host.Facade() != nullptr;
  const CConfiguration& cfg = m_host.Config();
  int check = 0;
  switch (nId) {
    case ID_CAPTION_DISPLAY_PREVIEW_IMAGE:
    case ID_SUBTITLE_DISPLAY_PREVIEW_IMAGE: check = cfg.m_DispRendered ? 1 : 0; break;
    case ID_HIGHLIGHT_ROWS_DURING_AUTOSYNC:
    case ID_HIGHLIGHT_ROWS_DURING_AUTOPREVIEW: check = cfg.m_UpdateGridInAutoCap ? 1 : 0; break;
    case ID_BLINKING_AUTOSYNC_STATUS:
    case ID_BLINKING_AUTOPREVIEW_STATUS: check = cfg.m_BlinkAutoSyncStatus ? 1 : 0; break;
    default:
      // Reached by the matches-sent items of both device kinds. Unlike the other options, this one
      // is disabled while AutoSync runs.
      check = m_host.Facade() && m_host.Facade()->m_bImageMatchesOnSend ? 1 : 0;
      bEnable = bEnable && !InAutoSync();
  }
  ui.Enable(bEnable);
  ui.SetCheck(check);
}

void CViewStyleCommands::UpdateBlackTextOnWhite(CCmdUI& ui) const {
  ui.SetCheck(m_host.Config().m_BlackTextOnWhiteBackground ? 1 : 0);
}

// With A on index 0 and B on index 3, "AB" becomes "A B" with the blank on 3, while in "A B" the
// existing blank takes 3 and nothing is inserted. A blank that itself starts the new background
// needs no change.
void CViewStyleCommands::SpaceBackgroundChanges(CRichEditCtrlU& text) {
  const auto backgroundIndex = [&](long pos) {
    const CHARFORMAT2W cf = text.GetCharFormatAt(pos);
    return (cf.dwEffects & CFE_AUTOBACKCOLOR) ? 0 : RgbNearWhiteToColorIndex(cf.crBackColor);
  };
  // The background of a character, given to another.
  const auto takeBackground = [&](long pos, long from) {
    const CHARFORMAT2W src = text.GetCharFormatAt(from);
    CHARFORMAT2W cf;
    cf.dwMask = CFM_BACKCOLOR;
    // The automatic flag is copied with the colour, so a character taking an automatic background
    // stays automatic instead of getting a fixed colour.
    cf.dwEffects = src.dwEffects & CFE_AUTOBACKCOLOR;
    cf.crBackColor = src.crBackColor;
    text.SetSel(pos, pos + 1);
    text.SetSelectionCharFormat(cf);
  };
  long end = text.GetTextLengthEx();
  int previous = -1;  // the previous character's index on this line; -1 at a line start
  for (long pos = 0; pos < end; ++pos) {
    const char16_t c = text.GetTextRange(pos, pos + 1)[0];
    // Forgetting the index here means a change of background across a line break gets no blank.
    if (c == u'\r') {
      previous = -1;
      continue;
    }
    const int index = backgroundIndex(pos);
    if (previous >= 0 && index != previous) {
      if (text.GetTextRange(pos - 1, pos)[0] == u' ') {
        takeBackground(pos - 1, pos);
      } else if (c != u' ') {
        // The insertion pushes the changing character to pos + 1, which is why the blank at pos
        // takes its background from there.
        text.SetSel(pos, pos);
        text.ReplaceSel(u" ");
        takeBackground(pos, pos + 1);
        // The inserted blank moves the rest of the text on: the walk covers all of it.
        ++pos;
        ++end;
      }
    }
    previous = index;
  }
  text.SetSel(-1, -1);
}

int CViewStyleCommands::QcVideoModeOf(int nOption, int nCurrent) {
  switch (nOption) {
    case -1: return nCurrent;
    case 1: return 1;
    case 2: return 3;
    case 3: return 4;
    case 4: return 5;
    default: return 0;
  }
}

bool CViewStyleCommands::ApplyQcVideoOptions(CQuilloDoc& doc, CConfiguration& cfg, const CMyCmdLineInfo& o) {
  const int mode = QcVideoModeOf(o.VideoMode, doc.GetVideoMode());
  const bool bChanged = mode != doc.GetVideoMode();
  if (bChanged) doc.SetVideoMode(mode);
  DocVideoSettings& v = doc.m_video;
  v.m_bMovieIsTimeSource = true;
  v.m_strMoviePath = Utf8ToUtf16(o.VideoFile);
  // Without an offset just the flag is cleared; the offset text already in the document stays as
  // it was.
  v.m_bMovieOffsetSet = !o.VideoOffset.empty();
  if (v.m_bMovieOffsetSet) v.m_strMovieOffset = CTimecode(o.VideoOffset, doc.GetTimeCodeMode()).GetText();
  const bool bQuickTime = o.VideoUseQt > 0;
  v.m_bQuickTimeEngine = bQuickTime;
  v.m_bMediaFoundationEngine = !bQuickTime;
  // The mask keeps the value within 0 to 3, so 5 gives 1; a negative value gives 1 as well.
  v.m_nVideoTimeCodeMode = static_cast<int16_t>(o.VideoTimeCodeMode >= 0 ? (o.VideoTimeCodeMode & 3) : 1);
  v.m_nVideoFrameRate = static_cast<int16_t>(o.VideoFrameRate >= 0 && o.VideoFrameRate <= 7 ? o.VideoFrameRate : 1);
  cfg.m_EnaAutosyncPlayback = 1;
  return bChanged;
}
