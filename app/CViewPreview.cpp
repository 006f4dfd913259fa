// The main view's previews of the current caption row (app/CViewPreview.h).
#include "app/CViewPreview.h"

#include "app/IViewHost.h"
#include "app/ViewCommands.h"
#include "app/IViewFrame.h"
#include "ui/core/CommandIds.h"
#include "app/resources/ControlIds.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "grid/CFormGrid.h"
#include "platform/TextEncoding.h"
#include "ui/core/CCmdUI.h"
#include "ui/core/CaptionColorTable.h"
#include "ui/qt/CToggleButton.h"
#include "video/AudioWaveformParameters.h"
#include "video/render/CPreviewRenderState.h"
#include "video/CVideoCtrl.h"
#include "video/render/PreviewRules.h"
#include "video/ui/CAudioWaveformWin.h"
#include "video/ui/CCapPreviewWnd.h"
#include "video/ui/CFullSizeImageWin.h"

#include <QSize>

#include <algorithm>
#include <cmath>

CViewPreview::CViewPreview(IViewHost& host, IViewFrame& frame)
    : m_host(host), m_frame(frame), m_pConfiguration(host.Config()) {}

// Defined here, where CPreviewRenderState is a complete type, because destroying the owned render
// state needs its full definition.
CViewPreview::~CViewPreview() = default;

CCapPreviewWnd* CViewPreview::MainPreview() const { return m_host.GetPreviewWindow(); }

namespace {

constexpr int kPopupButton = ID_FULL_SIZE_PREVIEW_WINDOW;

// Types whose renderer keys the background out (the keyers and the alpha rasters).
bool IsKeyedBackgroundType(int t) { return t == 17 || t == 18 || t == 31 || t == 40 || t == 46; }

}  // namespace

// Creates the shared render state on first use. The renderer is given the address of a field in
// the same heap object, so the two live and die together. RefreshPreview tests m_pRender itself
// and so does not create the state.
CPreviewRenderState& CViewPreview::RenderState() {
  if (!m_pRender) {
    m_pRender.reset(new CPreviewRenderState);
    m_pRender->render.Initialize();
    m_pRender->render.SetFontLoadStatus(&m_pRender->nFontStatus);
  }
  return *m_pRender;
}

// Answers 0 before the state exists, without creating it just to be asked.
int CViewPreview::GetFontLoadStatus() const { return m_pRender ? m_pRender->nFontStatus : 0; }

// Null when there is no pop-up window, so callers have to test the result each time and should not
// keep it.
CCapPreviewWnd* CViewPreview::GetPopupPreview() const {
  const CFullSizeImageWin* w = m_frame.FindFullSizeImageWin();
  return w != nullptr ? w->Preview() : nullptr;
}

bool CViewPreview::IsPopupPreviewShown() const {
  const CFullSizeImageWin* w = m_frame.FindFullSizeImageWin();
  return w != nullptr && w->IsPreviewVisible();
}

// The order matters: geometry sets the device type, raster and cell that margins, colours and
// fonts are computed from, and the renderer is configured once all of them are known. Configuring
// with false holds back its own refresh, so the rebuild ends in a single drawing with the row's
// text loaded.
void CViewPreview::RebuildRenderState() {
  if (m_host.IsCommandLineMode() || m_host.Document() == nullptr) return;
  UpdatePreviewGeometry();
  UpdatePreviewMargins();
  UpdatePreviewColors();
  UpdateRenderAttributes();
  ConfigureCaptionRenderer(false);
  UpdateCurrentRowDisplay();
  RefreshPreview();
}

// Reloads the text and colours of the shown row but draws nothing; the caller refreshes when it
// wants the result on screen.
void CViewPreview::UpdateCurrentRowDisplay(const CCaptionEditCtrl* pSource) {
  if (m_host.IsLive()) return;
  // The former flag is put back instead of false, so a call made inside a larger update does not
  // end that update early.
  const bool wasUpdating = m_host.IsUpdating();
  m_host.SetUpdating(true);
  LoadCurrentRowText(false, pSource);
  UpdatePreviewColors();
  m_host.SetUpdating(wasUpdating);
  if (!RenderState().bExportingImages) m_host.UpdatePanelButtonStates();
}

namespace {

// A row set in the state wins over the grid's current row, which lets the preview show a row the
// cursor is not on. Without a grid the answer is row 1.
int ShownRow(const CPreviewRenderState& st, CFormGrid* grid) {
  if (st.nShownRow > 0) return st.nShownRow;
  return grid != nullptr ? grid->Core().GetCurrentRow() : 1;
}

}  // namespace

// Takes the text from the given edit control, or else from the document. A row that can't be read
// becomes empty text, so the preview does not go on showing the row before it.
void CViewPreview::LoadCurrentRowText(bool bRefresh, const CCaptionEditCtrl* pSource) {
  CQuilloDoc* doc = m_host.Document();
  if (doc == nullptr || m_host.IsLive()) return;
  CPreviewRenderState& st = RenderState();
  const int row = ShownRow(st, m_host.GetGrid());
  std::string rtf;
  if (pSource != nullptr)
    rtf = pSource->GetRtf();
  else if (!doc->GetRowText(row, rtf))
    rtf.clear();
  // Stays 0 when the row has no stored justification, and any value other than 1 or 4 is centred
  // below.
  int16_t justify = 0;
  doc->GetJustify(row, justify);
  {
    // The renderer reads this text under the same lock in RenderRowToPreview, so it can't be drawn
    // between the new text and its alignment. The lock ends before the refresh.
    std::lock_guard<std::recursive_mutex> guard(st.lock);
    st.rowText.SetRtf(rtf);
    PARAFORMAT2 pf;
    pf.dwMask = PFM_ALIGNMENT;
    pf.wAlignment = justify == 1 ? PFA_LEFT : justify == 4 ? PFA_RIGHT : PFA_CENTER;
    // The range 0 to -1 selects the whole text, so the alignment reaches every paragraph and not
    // just the one at the caret.
    st.rowText.SetSel(0, -1);
    st.rowText.SetParaFormat(pf);
  }
  if (bRefresh) RefreshPreview(false, nullptr, true, false);
}

// Works out the raster, cell size and scale that the other update steps depend on, then sizes both
// preview windows to match. It has to run again after a change of device, video mode or preview
// size.
void CViewPreview::UpdatePreviewGeometry() {
  CPreviewRenderState& st = RenderState();
  CQuilloDoc* doc = m_host.Document();
  const CCaptionControl* facade = m_host.CaptionDevice();
  st.nDeviceType = facade != nullptr ? facade->GetDeviceIndex() : 0;
  // No facade counts as a caption device of type 0, so the previews still get a usable grid.
  st.bCaptionDevice = facade == nullptr || facade->IsCaptionDevice();
  st.bSubtitleCard = IsSubtitleCardType(st.nDeviceType);
  // The block is read for the type determined just above, so this call must not move ahead of it.
  if (doc != nullptr) doc->GetDeviceAttribs(st.block, st.nDeviceType);
  const int mode = m_pConfiguration->m_VideoMode;
  if (st.bCaptionDevice && !st.bCellMeasured) {
    // The fixed caption cell of the renderer (its face does not change), or the view's own when the cell
    // face is missing.
    st.bCellMeasured = true;
    // The measurement is marked as done before it is tried, so a missing face leads to the
    // fallback size once and is not tried again on later updates.
    int32_t w = 0, h = 0;
    if (st.render.MeasureOverlayCell(w, h) && w > 0 && h > 0) {
      st.nCellWidth = w;
      st.nCellHeight = h;
    } else {
      st.nCellWidth = kCaptionCellWidth;
      st.nCellHeight = kCaptionCellHeight;
    }
  }
  // The keyer driver tells no mode of its own: PAL by the video mode, not wide.
  KeyerRaster keyer;
  keyer.nMode = mode == 1 ? 1 : 0;
  const PreviewGeometryRules g =
      PreviewGeometryOf(st.nDeviceType, st.bCaptionDevice, mode, {0, 0, kRasterWidth, kRasterHeight}, keyer);
  st.raster = g.raster;
  st.nColumns = g.nColumns;
  st.nRows = g.nRows;
  if (st.bCaptionDevice) {
    // The grid and its margins inside the raster: rows one cell apart, 32 columns between the margins.
    FitCaptionCell(st.raster, st.nCellWidth, st.nCellHeight);
    st.render.SetOverlayCell(st.nCellWidth, st.nCellHeight);
  }
  const QWidget* area = m_host.GetControl(IDC_MAIN_FORM_PREVIEW_AREA);
  // A missing or zero-sized area takes the raster's own size, which makes the scale 1. An area 960
  // wide for a raster of 1920 gives 0.5.
  const int cw = area != nullptr && area->width() > 0 ? area->width() : st.raster.Width();
  const int ch = area != nullptr && area->height() > 0 ? area->height() : st.raster.Height();
  st.fHorzScale = st.raster.Width() > 0 ? static_cast<float>(cw) / static_cast<float>(st.raster.Width()) : 1.0f;
  st.fVertScale = st.raster.Height() > 0 ? static_cast<float>(ch) / static_cast<float>(st.raster.Height()) : 1.0f;
  const bool hasDoc = doc != nullptr;
  const int docMode = hasDoc ? doc->GetVideoMode() : 0;
  if (MainPreview() != nullptr) {
    MainPreview()->SetNotifyWnd(m_host.GetSafeHwnd());
    MainPreview()->SetPreviewKind(0);
    // The main preview's caption area is its client area; a caption device's raster is drawn 1:1 in it.
    const int32_t w = std::max(MainPreview()->width(), st.bCaptionDevice ? st.raster.Width() : 1);
    const int32_t h = std::max(MainPreview()->height(), st.bCaptionDevice ? st.raster.Height() : 1);
    // The bitmap is replaced only when its size changes, so ordinary updates keep the existing
    // one. A caption device's raster of 720 in a window 640 wide gives a bitmap of 720, while a
    // subtitle device uses the window's size, at least 1.
    if (MainPreview()->GetBitmap().Width() != w || MainPreview()->GetBitmap().Height() != h) MainPreview()->CreateBitmap(w, h);
    MainPreview()->SetAreaRect(0, 0, w, h);
    MainPreview()->SetDeviceContext(st.bCaptionDevice, hasDoc, docMode);
  }
  if (CFullSizeImageWin* popup = m_frame.FindFullSizeImageWin()) {
    // For a caption device the video has a size of its own next to the caption raster; for other
    // devices the two are the same.
    const PreviewRect video = st.bCaptionDevice ? CaptionVideoSizeOf(mode) : st.raster;
    popup->SetPreviewSizes(st.raster.Width(), st.raster.Height(), video.Width(), video.Height());
    popup->SetDeviceType(st.nDeviceType);
    popup->SetPal(mode == 1);
    if (CCapPreviewWnd* p = popup->Preview()) {
      // The pop-up renders the raster unscaled into an area of the raster's size (at most the UHD raster).
      const int32_t w = std::clamp(st.raster.Width(), 1, kCaptionAreaWidth);
      const int32_t h = std::clamp(st.raster.Height(), 1, kCaptionAreaHeight);
      if (p->GetBitmap().Width() != w || p->GetBitmap().Height() != h) p->CreateBitmap(w, h);
      p->SetAreaRect(0, 0, w, h);
      p->SetDeviceContext(st.bCaptionDevice, hasDoc, docMode);
      p->SetNotifyWnd(m_host.GetSafeHwnd());
    }
  }
}

// Needs the raster and cell from UpdatePreviewGeometry. One calculation yields three sets: display
// margins for the windows, the placement rectangle for the renderer and the margins for the
// subtitle card's block.
void CViewPreview::UpdatePreviewMargins() {
  CPreviewRenderState& st = RenderState();
  const PreviewMarginRules m = PreviewMarginsOf(st.nDeviceType, st.bCaptionDevice, st.block.Margins, st.raster,
                                                st.nCellWidth, st.nCellHeight, {0, 0, 0, 0});
  st.margins = m.display;
  st.placement = m.placement;
  // The subtitle card places its rows from the facade's margins; other devices' blocks keep theirs (the
  // caption row layout reads them as columns).
  CCaptionControl* facade = st.bSubtitleCard ? m_host.CaptionDevice() : nullptr;
  if (facade != nullptr) {
    CaptionDeviceBlock& blk = facade->GetBlock();
    blk.LeftMargin = m.device[0];
    blk.TopMargin = m.device[1];
    blk.RightMargin = m.device[2];
    blk.BottomMargin = m.device[3];
  }
  const bool frame = m_pConfiguration->m_DispMargins != 0;
  // The pop-up draws the raster unscaled, so it takes the margins as they are.
  if (CCapPreviewWnd* p = GetPopupPreview()) {
    p->SetMargins(st.margins[0], st.margins[1], st.margins[2], st.margins[3]);
    p->SetShowMarginFrame(frame);
  }
  if (MainPreview() != nullptr) {
    // Only a subtitle device's margins are scaled here: a margin of 100 at a scale of 0.5 is drawn
    // at 50. A caption device's raster is 1:1 in the main preview.
    const float hs = st.bCaptionDevice ? 1.0f : st.fHorzScale, vs = st.bCaptionDevice ? 1.0f : st.fVertScale;
    MainPreview()->SetMargins(static_cast<int32_t>(st.margins[0] * hs), static_cast<int32_t>(st.margins[1] * vs),
                           static_cast<int32_t>(st.margins[2] * hs), static_cast<int32_t>(st.margins[3] * vs));
    MainPreview()->SetShowMarginFrame(frame);
  }
}

// Gathers the row's, the document's and the device's colour settings, lets PreviewColorsOf decide
// between them, and hands the result to the subtitle card, the windows and the renderer. It uses
// the block and device type already in the state, so the geometry must be up to date.
void CViewPreview::UpdatePreviewColors() {
  CQuilloDoc* doc = m_host.Document();
  if (doc == nullptr) return;
  CPreviewRenderState& st = RenderState();
  CCaptionControl* facade = m_host.CaptionDevice();
  PreviewColorInput in;
  in.nDeviceType = st.nDeviceType;
  in.bCaptionDevice = st.bCaptionDevice;
  in.block = st.block;
  const int row = ShownRow(st, m_host.GetGrid());
  int type = st.block.BckgndType, value = 0;
  // The call may have written to type before failing, so the device's own background type is put
  // back for a row without one.
  if (!doc->GetRowBackground(row, type, value)) type = st.block.BckgndType;
  in.nRowBackType = type;
  in.nRowBackIndex = doc->m_nBackgroundIndex;
  in.bGlobalColors = doc->m_bGlobalColors;
  in.nGlobalBackType = st.block.BckgndType;
  in.nGlobalBackIndex = doc->m_nGlobalBackgroundIndex;
  in.nTextIndex = doc->m_nTextColorIndex;
  // Without a facade the default text index and the card palette keep the initial values of the
  // input structure.
  if (facade != nullptr) {
    const CaptionDeviceBlock& blk = facade->GetBlock();
    in.nDefaultTextIndex = blk.DefForgndIndex;
    for (size_t i = 0; i < 8; ++i) in.cardPalette[i] = RGB(blk.CardColors[i].R, blk.CardColors[i].G, blk.CardColors[i].B);
  }
  // The image area: its own colour, or the key colour where the background is keyed out.
  st.crImageArea = static_cast<COLORREF>(m_pConfiguration->m_ImageAreaBckgnd);
  // Transparency 0 on a keyed type means the background is fully keyed out. The choice is made
  // before PreviewColorsOf because the image-area colour is one of its inputs.
  if (IsKeyedBackgroundType(st.nDeviceType) && st.block.Transparency == 0)
    st.crImageArea = static_cast<COLORREF>(m_pConfiguration->m_TransparentBckgnd);
  in.crImageArea = st.crImageArea;
  in.bExportingImages = st.bExportingImages;
  in.palette = [](int kind, int entry) { return GetPaletteColor(kind, entry); };
  st.colors = PreviewColorsOf(in);
  // The subtitle card encodes its background from the facade's block (no other device reads these).
  if (facade != nullptr && st.bSubtitleCard) {
    CaptionDeviceBlock& blk = facade->GetBlock();
    blk.BckgndType = st.colors.nBackType;
    blk.DefBckgndIndex = st.colors.nBackIndex;
    blk.Transparency = st.colors.nVisibility;
  }
  // The previews draw the background type as their display style, on the image-area colour.
  if (!m_host.IsCommandLineMode()) {
    for (CCapPreviewWnd* p : {MainPreview(), GetPopupPreview()}) {
      if (p == nullptr) continue;
      p->SetDisplayStyle(st.colors.nBackType);
      p->SetBackColor(st.crImageArea);
    }
  }
  // The renderer's colours are read while a row is drawn, so they change under the lock that
  // drawing holds.
  std::lock_guard<std::recursive_mutex> guard(st.lock);
  st.render.SetColors(st.colors.crText, st.colors.RendererBackground(st.crImageArea), st.block.AttribColor);
}

// Prepares fonts, outline and spacing in the state only; nothing reaches the renderer until
// ConfigureCaptionRenderer runs. The raster height and vertical scale must already be set, as both
// font sizes depend on them.
void CViewPreview::UpdateRenderAttributes() {
  CQuilloDoc* doc = m_host.Document();
  if (doc == nullptr) return;
  CPreviewRenderState& st = RenderState();
  doc->GetDeviceAttribs(st.block, st.nDeviceType);
  CHARFORMATW cf;
  doc->GetCaptionFont(cf);
  // The face and size bits are forced on so that both are applied even when the document's format
  // left them out.
  cf.dwMask |= CFM_FACE | CFM_SIZE;
  // Heights are in twips, 20 to the point, so a missing size becomes 24 points.
  if (cf.yHeight <= 0) cf.yHeight = 480;
  // Caption fonts are sized for a 480-line raster; taller rasters scale them, as the image exports do.
  if (st.raster.Height() > 576) cf.yHeight = static_cast<int32_t>(int64_t(cf.yHeight) * st.raster.Height() / 480);
  st.font[0] = cf;
  st.font[1] = cf;
  if (st.bCaptionDevice) {
    // The subtitle settings are zeroed, not just ignored, so values from a device selected before
    // do not reach the renderer.
    st.bSlot1InUse = false;
    st.bOutline = false;
    st.nOutlineWidth = 0;
    st.nKerning = st.nLineSpacing = st.nSpaceWidth = st.nExtraAdjust = 0;
  } else {
    st.bSlot1InUse = true;
    // Slot 0 is the main preview's face, scaled to its window and made one point smaller: 1080 at
    // a scale of 0.5 gives 520. The floor of 20 keeps at least one point in a very small window.
    // Slot 1 keeps the full size for the pop-up.
    st.font[0].yHeight = std::max<int32_t>(20, static_cast<int32_t>(cf.yHeight * st.fVertScale) - 20);
    st.bOutline = st.block.ApplyBorder;
    st.nOutlineWidth = st.block.BorderSize;
    st.nKerning = doc->GetImageKerning();
    st.nLineSpacing = doc->GetImageLineSpacing();
    st.nSpaceWidth = doc->GetImageSpaceWidth();
    st.nExtraAdjust = doc->GetImageExtraAdjust();
  }
  // The card's line spacing.
  CCaptionControl* facade = st.bSubtitleCard ? m_host.CaptionDevice() : nullptr;
  if (facade != nullptr) facade->GetBlock().LineSpacing = st.nLineSpacing;
}

// Copies the prepared state into the renderer in one locked step, so no row is drawn with a mix of
// old and new settings. Colours, margins and attributes have to be updated before the call.
void CViewPreview::ConfigureCaptionRenderer(bool bRender) {
  CPreviewRenderState& st = RenderState();
  {
    std::lock_guard<std::recursive_mutex> guard(st.lock);
    CCaptionRender& r = st.render;
    // A new configuration reports its own face failures.
    st.nFontStatus = 0;
    r.m_bFixedCells = st.bCaptionDevice;
    r.LoadGlyphFont(st.font[0], 0);
    if (st.bSlot1InUse) r.LoadGlyphFont(st.font[1], 1);
    // Drawing normally starts from slot 0. RenderPopupPreview switches to slot 1 for its own
    // drawing and switches back, so this selection is the state it relies on.
    r.SelectFontSlot(0);
    r.SetColors(st.colors.crText, st.colors.RendererBackground(st.crImageArea), st.block.AttribColor);
    r.m_bAntiAlias = st.colors.bAntiAlias;
    // The clear colour is switched off for every device first and set again below for the keyed
    // types, so a former device's key colour does not stay behind.
    r.SetClearColor(false, 0);
    r.SetPlacementRect(st.placement[0], st.placement[1], st.placement[2], st.placement[3]);
    r.SetOutline(st.nOutlineWidth, st.colors.crOutline);
    r.SetSpacing(st.nKerning, st.nLineSpacing, st.nSpaceWidth);
    // Without a facade the renderer keeps the upper-case setting it had.
    if (const CCaptionControl* facade = m_host.CaptionDevice()) r.m_bUpperCase = facade->GetBlock().UpperCase != 0;
    if (IsFourBitPreviewType(st.nDeviceType)) {
      r.m_nColorMode = 4;
    } else {
      r.m_nColorMode = 256;
      if (IsKeyedBackgroundType(st.nDeviceType))
        r.SetClearColor(st.colors.nVisibility == 0, static_cast<COLORREF>(m_pConfiguration->m_TransparentBckgnd));
    }
  }
  // The refresh stands outside the locked block, so the window work it starts does not run under
  // this method's lock.
  if (bRender) RefreshPreview(false, nullptr, true, false);
}

// Draws the shown row into the main preview, the pop-up or both, and returns whether a caption is
// visible afterwards; pResult receives the same answer. Without a render state or a document it
// returns false and draws nothing.
bool CViewPreview::RefreshPreview(bool bPopupOnly, bool* pResult, bool bRedrawNow, bool bForce) {
  if (pResult != nullptr) *pResult = false;
  if (m_pRender == nullptr || m_host.Document() == nullptr) return false;
  CPreviewRenderState& st = *m_pRender;
  // bForce lifts only the live-mode block. While images are exported an ordinary refresh is still
  // refused, and only a pop-up-only one goes through.
  if ((m_host.IsLive() && !bForce) || (!bPopupOnly && st.bExportingImages)) return false;
  if (st.nShownRow == 0) st.nLastRefreshedRow = ShownRow(st, m_host.GetGrid());
  // The flag carries bRedrawNow to the two render methods. It is restored at the end, so a refresh
  // inside another one does not change the outer one's choice.
  const bool saved = st.bRedrawNow;
  st.bRedrawNow = bRedrawNow;
  bool rendered = false;
  if (!bPopupOnly) {
    // An override of 0 or more replaces the configured setting, so 0 hides the caption even when
    // the configuration shows it; a negative value means no override.
    const int dispRendered = st.nDispRenderedOverride >= 0 ? st.nDispRenderedOverride : m_pConfiguration->m_DispRendered;
    // The main preview is not rendered while the grid fills or partly fills the screen. The pop-up
    // is handled separately below and still gets its caption.
    if (dispRendered != 0 && m_pConfiguration->m_FullScrnGrid == 0 &&
        m_pConfiguration->m_SemiFullScrnGrid == 0) {
      RenderMainPreview();
      rendered = MainPreview() != nullptr && MainPreview()->IsCaptionVisible();
    }
    if (IsPopupPreviewShown()) {
      RenderPopupPreview(false);
      rendered = rendered || (GetPopupPreview() != nullptr && GetPopupPreview()->IsCaptionVisible());
    }
  } else {
    RenderPopupPreview(true);
    rendered = GetPopupPreview() != nullptr && GetPopupPreview()->IsCaptionVisible();
  }
  st.bRedrawNow = saved;
  if (pResult != nullptr) *pResult = rendered;
  return rendered;
}

// Draws the row and then sets its visibility. With bRedrawNow the window is told to show or clear
// the caption; otherwise only its visible flag changes and the picture follows at a later repaint.
void CViewPreview::RenderMainPreview() {
  if (MainPreview() == nullptr) return;
  CPreviewRenderState& st = RenderState();
  // A blanked preview skips the rendering altogether and is treated like a row that gave no
  // picture.
  const bool rendered = !st.bPreviewBlank && RenderRowToPreview(0, ShownRow(st, m_host.GetGrid()));
  if (!rendered) {
    if (st.bRedrawNow)
      MainPreview()->ClearCaption();
    else
      MainPreview()->SetCaptionVisible(false);
  } else if (st.bRedrawNow) {
    MainPreview()->ShowCaption(true);
  } else {
    MainPreview()->SetCaptionVisible(true);
  }
}

void CViewPreview::RenderPopupPreview(bool bPopupOnly) {
  CFullSizeImageWin* popup = m_frame.FindFullSizeImageWin();
  if (popup == nullptr || popup->Preview() == nullptr) return;
  CPreviewRenderState& st = RenderState();
  // The pop-up renders with the unscaled face of slot 1.
  if (st.bSlot1InUse) st.render.SelectFontSlot(1);
  // The slot is switched just for this one call and set back right after it, ahead of the early
  // return below, so the main preview does not draw with the unscaled face.
  const bool rendered = !st.bPreviewBlank && RenderRowToPreview(1, ShownRow(st, m_host.GetGrid()));
  if (st.bSlot1InUse) st.render.SelectFontSlot(0);
  const int dispRendered = st.nDispRenderedOverride >= 0 ? st.nDispRenderedOverride : m_pConfiguration->m_DispRendered;
  if (dispRendered == 0 || bPopupOnly) {
    // The caption's visibility stays; a rendered caption is redrawn where it is.
    if (rendered && popup->Preview()->IsCaptionVisible()) popup->ShowCaption(true);
    return;
  }
  if (!rendered) {
    if (st.bRedrawNow)
      popup->EraseCaption();
    else
      popup->Preview()->SetCaptionVisible(false);
  } else if (st.bRedrawNow) {
    popup->ShowCaption(true);
  } else {
    popup->Preview()->SetCaptionVisible(true);
  }
}

// Renders one row into the bitmap of preview 0 (main) or any other number (pop-up) and sets the
// caption's position there. Rows count from 1. It returns false for a row out of range and for one
// that leaves no picture, and the callers then hide or clear the caption.
bool CViewPreview::RenderRowToPreview(int nPreview, int nRow) {
  CQuilloDoc* doc = m_host.Document();
  CCapPreviewWnd* pv = nPreview == 0 ? MainPreview() : GetPopupPreview();
  if (doc == nullptr || pv == nullptr || nRow < 1 || nRow > doc->GetRowCount()) return false;
  CPreviewRenderState& st = RenderState();
  // A row without stored positions is shown at the left and at the far vertical edge; the defaults
  // are set again after a failed read in case the call changed the value.
  float h = 0.0f, v = kPreviewPosFarEdge;
  if (!doc->GetHorzPos(nRow, h)) h = 0.0f;
  if (!doc->GetVertPos(nRow, v)) v = kPreviewPosFarEdge;
  // A playout line above 0 replaces the row's own vertical position.
  if (st.nPlayoutLine > 0) v = CQuilloDoc::RowToVertPosition(st.nPlayoutLine);
  // Over video the caption goes out as the overlay with the coverage as its alpha.
  const bool video = !st.bCaptionDevice && pv->IsVideoShown();
  CCaptionControl* facade = m_host.CaptionDevice();
  CaptionLayoutInfo info{};
  bool haveLayout = false;
  // Saved because a caption device is drawn white on black; the configured colours go back in once
  // the row is drawn.
  const COLORREF keepText = st.colors.crText, keepBack = st.colors.RendererBackground(st.crImageArea);
  bool ok = false;
  {
    std::lock_guard<std::recursive_mutex> guard(st.lock);
    CCaptionRender& r = st.render;
    if (st.bCaptionDevice) {
      // Line-21 captions preview white on black in the device's own row layout.
      r.SetColors(0xFFFFFF, 0x000000, st.block.AttribColor);
      // The placement bits: 1 left, 2 centre, 4 right, 8 at the column (a left-justified block there).
      const int place = CaptionLayoutPlacement(h) & 0x0F;
      // Row 15 is only the base for the device's layout. The height on screen comes from the row's
      // vertical position when the finished picture is placed below.
      info.Mode = kCapModePopOn;
      info.BaseRow = 15;
      info.Justify = place == 8 ? kCapJustLeft : place;
      info.BlockPos = place == 8 ? 0 : place;
      info.Indent = place == 8 ? CaptionLayoutColumn(h) : 0;
      if (facade != nullptr) {
        std::u16string text;
        std::vector<uint16_t> attribs;
        // Only a return of 0 counts as a layout; otherwise the renderer gets none and lays out the
        // text itself. The returned text and attributes are not needed here.
        haveLayout = facade->LayoutCaptionCell(st.rowText, info, text, attribs) == 0;
      }
    }
    // The three named values are alignments rather than coordinates, so they are not converted to
    // pixels and x starts at the area's left edge.
    const bool explicitH = h != kPreviewPosEdge && h != kPreviewPosCentre && h != kPreviewPosFarEdge;
    // The main preview of a subtitle device is the raster scaled to the preview's size; the pop-up's is the
    // raster itself.
    const bool scaled = !st.bCaptionDevice && !st.bExportingImages && nPreview == 0;
    const float hs = scaled ? st.fHorzScale : 1.0f, vs = scaled ? st.fVertScale : 1.0f;
    const PreviewRect raster{0, 0, static_cast<int32_t>(st.raster.Width() * hs), static_cast<int32_t>(st.raster.Height() * vs)};
    // Positions count inside the margins, as the preview reads them back when the operator drags the
    // caption: a caption device's columns and rows from the corner of its 32 x 15 grid, the edges of a
    // subtitle device at its margins.
    const PreviewRect m = pv->GetMarginRect();
    // Margins that enclose nothing are replaced by the whole raster, so a position can still be
    // worked out before margins are set.
    const PreviewRect area = m.right > m.left && m.bottom > m.top ? m : raster;
    const int32_t x = explicitH ? HorzPosToPixels(h, area, st.bCaptionDevice, st.nCellWidth) : area.left;
    if (!st.bCaptionDevice && !st.bExportingImages) {
      // The outline is scaled with the picture but stays at least one pixel: a width of 1 at a
      // scale of 0.3 rounds to 0 and is raised to 1.
      if (st.bOutline && st.nOutlineWidth > 0)
        r.SetOutline(std::max(1, static_cast<int>(std::lround(st.nOutlineWidth * vs))), st.colors.crOutline);
      r.SetPlacementRect(static_cast<int>(st.placement[0] * hs), static_cast<int>(st.placement[1] * vs),
                         static_cast<int>(st.placement[2] * hs), static_cast<int>(st.placement[3] * vs));
      r.SetOverlayOptions(scaled, st.colors.nVisibility != 0, video,
                          static_cast<uint8_t>(std::clamp(st.block.Transparency, 0, 255)));
    } else {
      // The renderer is shared by both previews and the exports, so the unscaled values are set
      // again here and nothing scaled for an earlier drawing remains.
      r.SetOutline(st.nOutlineWidth, st.colors.crOutline);
      r.SetPlacementRect(st.placement[0], st.placement[1], st.placement[2], st.placement[3]);
      r.SetOverlayOptions(false, false, false, static_cast<uint8_t>(std::clamp(st.block.Transparency, 0, 255)));
    }
    RenderedCaption& target = pv->Target();
    target.margins = {m.left, m.top, m.right, m.bottom};
    int32_t wrapped = 0;
    ok = r.RenderPreview(&target, &st.rowText, st.bOutline, &wrapped, pv->GetDisplayStyle() == CCapPreviewWnd::kStyleGlyphsOnly,
                         haveLayout ? &info : nullptr, x);
    // This stands before the early return so that a row without a picture does not leave the
    // renderer in white on black.
    if (st.bCaptionDevice) r.SetColors(keepText, keepBack, st.block.AttribColor);
    // Empty bounds mean that nothing was drawn, for instance for a row without text, so there is
    // no caption to place.
    if (!ok || target.bounds.IsEmpty()) return false;
    pv->SetCoverageValid(video);
    // The position is fixed only now because it takes the width and height of the drawn caption.
    const PreviewRect rc = PlaceCaptionInRaster(h, v, target.bounds.Width(), target.bounds.Height(), area,
                                                st.bCaptionDevice, st.nCellWidth, st.nCellHeight);
    pv->SetCaptionPos(rc.left, rc.top, false);
  }
  return true;
}

// Collects the captions, reading-speed rules and shot changes for the visible stretch of the
// waveform window. Its time axis is timecode in milliseconds: a movie position plus d, the movie's
// start time. With d = 3600000, the position 5000 lies at 3605000.
void CViewPreview::UpdateWaveformCaptions(bool bForce) {
  CQuilloDoc* doc = m_host.Document();
  if (doc == nullptr || m_pConfiguration == nullptr || m_host.GetWaveformWindow() == nullptr || !m_host.GetWaveformWindow()->isVisible())
    return;
  CPreviewRenderState& st = RenderState();
  CVideoCtrl* video = m_host.VideoControl();
  // Keeps the index within the 25 entries, 0 to 24, that are read from the zoom table.
  const int zoom = std::clamp(m_host.GetWaveformWindow()->GetZoom(), 0, 24);
  const int64_t span = static_cast<int64_t>(kWaveformZoom[zoom].dSeconds * 1000.0);
  const bool movie = video != nullptr && video->IsFileOpen();
  const double frameMs = WaveformFrameMs(movie, doc->GetVideoFrameRate(), doc->GetTimeCodeMode());
  const int mode = doc->GetTimeCodeMode();
  const double rate = mode == 1 ? 29.97 : CTimecode::FramesPerSecondOf(mode);
  int64_t d = 0;
  if (doc->m_video.m_bMovieStartSet)
    d = static_cast<int64_t>(CTimecode(doc->m_video.m_strMovieStart, mode).ToMilliseconds(rate));
  // The window follows the movie: it starts where it was unless the movie left it; a zoom change
  // re-centres it on its middle.
  int32_t pos = 0;
  if (movie) video->GetPositionChecked(&pos, false);
  int64_t s = st.nWaveStart;
  // A negative stored zoom marks the first call, which centres on the movie: position 3605000 with
  // a span of 10000 starts at 3600000.
  if (st.nWaveZoom < 0) {
    s = pos + d - span / 2;
  } else if (st.nWaveZoom != zoom) {
    // The old span is looked up from the stored zoom, which is why that zoom is saved at the end
    // of every completed call.
    const int64_t prevSpan = static_cast<int64_t>(kWaveformZoom[st.nWaveZoom].dSeconds * 1000.0);
    s = RecentreWaveformWindow(st.nWaveStart, prevSpan, span, d);
  } else if (pos + d < s || pos + d > s + span) {
    s = pos + d - span / 2;
  }
  // The window does not begin before the movie's start, even when centring would put it there.
  s = std::max(s, d);
  const int64_t end = s + span;
  // One entry more than there are rows, so the row number is the index; entry 0 belongs to no row.
  std::vector<WaveformRowTimes> rows(static_cast<size_t>(doc->GetRowCount()) + 1);
  for (int row = 1; row <= doc->GetRowCount(); ++row) {
    CTimecode in, out;
    WaveformRowTimes& r = rows[static_cast<size_t>(row)];
    // A row counts as timed only when both its start and its stop can be read.
    r.bTimed = doc->GetStartTime(row, in) && doc->GetStopTime(row, out);
    if (r.bTimed) {
      r.nInMs = static_cast<int64_t>(in.ToMilliseconds(rate));
      r.nOutMs = static_cast<int64_t>(out.ToMilliseconds(rate));
    }
    // Each row begins as a caption of its own, and this stays so for rows the next loop skips.
    r.nFirst = row;
    r.nLast = row;
  }
  // Whole captions only for the rows near the window (the caption search walks the rows).
  for (int row = 1; row <= doc->GetRowCount(); ++row) {
    WaveformRowTimes& r = rows[static_cast<size_t>(row)];
    // Untimed rows, rows that ended more than ten minutes before the window and rows that start
    // after it are not searched. The margin before the window lets long captions still be joined.
    if (!r.bTimed || r.nOutMs < s - 600000 || r.nInMs > end) continue;
    // The lower limits keep the range valid when the search finds nothing: the first row is at
    // least 1 and the last is not before the row itself.
    r.nFirst = std::max(1, doc->GetCaptionFirstRow(row));
    r.nLast = std::max(row, doc->GetCaptionLastRow(row));
  }
  ReadingSpeedRules rules;
  rules.bEnabled = m_pConfiguration->m_ErrorColorEnabled != 0;
  rules.levelOn = {m_pConfiguration->m_ErrorColorWpmEnabled1 != 0, m_pConfiguration->m_ErrorColorWpmEnabled2 != 0,
                   m_pConfiguration->m_ErrorColorWpmEnabled3 != 0, m_pConfiguration->m_ErrorColorWpmEnabled4 != 0};
  rules.threshold = {m_pConfiguration->m_ErrorColorWpmThreshold1, m_pConfiguration->m_ErrorColorWpmThreshold2,
                     m_pConfiguration->m_ErrorColorWpmThreshold3, m_pConfiguration->m_ErrorColorWpmThreshold4};
  rules.bFiveCharsPerWord = m_pConfiguration->m_WpmMode5CharsPerWord != 0;
  CAudioWaveformWinParameterList p;
  p.m_nTimeOffset = static_cast<int32_t>(d);
  p.m_nViewStart = static_cast<int32_t>(s);
  p.m_nViewEnd = static_cast<int32_t>(end);
  p.m_nCurrentRow = m_host.GetGrid() != nullptr ? m_host.GetGrid()->Core().GetCurrentRow() : 0;
  p.m_spans = BuildWaveformSpans(
      rows,
      [doc](int row) {
        std::u16string text;
        doc->GetRowPlainText(row, text);
        return text;
      },
      s, end, frameMs, rules);
  // The band depends on whether the document has shot changes at all, so it does not come and go
  // while scrolling through a stretch without one.
  p.m_bTickBand = !doc->IsShotChangeListEmpty();
  // Shot changes count from the start of the movie, so the timecode offset is taken off both ends
  // and negative results become 0.
  doc->GetShotChangesInRange(std::max<int64_t>(0, s - d), std::max<int64_t>(0, end - d), p.m_ticks);
  const double fpms = video != nullptr ? video->GetFrameRate() : 0.02997;
  // Dividing by frames per millisecond turns the ticks into milliseconds: at 0.02997, tick 300
  // becomes 10010. A rate of 0 leaves them as they are and avoids a division by zero.
  if (fpms > 0)
    for (int32_t& t : p.m_ticks) t = static_cast<int32_t>(t / fpms);
  m_host.GetWaveformWindow()->SetParameters(&p, bForce);
  // Kept for the next call, which compares zoom and start with these to decide whether the window
  // stays, is re-centred or follows the movie.
  st.nWaveZoom = zoom;
  st.nWaveRow = p.m_nCurrentRow;
  st.nWaveStart = s;
}

// Shows or hides the pop-up, depending on whether it is visible now, and moves the video and
// caption to the preview that remains in use.
void CViewPreview::TogglePopupPreview() {
  CFullSizeImageWin* popup = m_frame.GetFullSizeImageWin();
  CQuilloDoc* doc = m_host.Document();
  if (popup == nullptr) return;
  // Opening a window is not an edit, so the document's modified state is noted here and put back
  // at the end, after all views were updated.
  const bool modified = doc != nullptr && doc->IsModified();
  CPreviewRenderState& st = RenderState();
  if (popup->IsPreviewVisible()) {
    // Hiding keeps its place in the settings and gives the video back to the main preview.
    popup->HidePreview();
    m_pConfiguration->m_FullWinOpen = 0;
    if (MainPreview() != nullptr) {
      MainPreview()->AttachVideo();
      MainPreview()->ClearCaption();
    }
  } else {
    if (MainPreview() != nullptr) MainPreview()->ClearCaption();
    // Only a place still at its default is worked out by the host. The result is written to the
    // configuration before the window is shown, so the next opening uses the same place.
    if (IsDefaultToolWindowPlace(m_pConfiguration->m_FullWinXPos, m_pConfiguration->m_FullWinYPos,
                                 m_pConfiguration->m_FullWinWidth, m_pConfiguration->m_FullWinHeight)) {
      const QRect at = m_host.DefaultToolWindowRect(
          QSize(m_pConfiguration->m_FullWinWidth, m_pConfiguration->m_FullWinHeight), true, kPopupMinWidth);
      m_pConfiguration->m_FullWinXPos = at.x();
      m_pConfiguration->m_FullWinYPos = at.y();
      m_pConfiguration->m_FullWinWidth = at.width();
      m_pConfiguration->m_FullWinHeight = at.height();
    }
    // Set again before showing, since UpdatePreviewGeometry passes these values on only if the
    // window already existed when it ran.
    popup->SetDeviceType(st.nDeviceType);
    popup->SetPal(m_pConfiguration->m_VideoMode == 1);
    popup->ShowPreview(0);
    if (CVideoCtrl* video = m_host.VideoControl())
      popup->SetPlayPauseState(video->IsPlaying());
    m_pConfiguration->m_FullWinOpen = 1;
    // A keyer in use keeps what it keys; otherwise the inner preview starts empty.
    if (!(popup->IsKeyerMode() && IsPreviewKeyerType(st.nDeviceType)) && popup->Preview() != nullptr)
      popup->Preview()->ClearCaption();
  }
  // The button takes the window's real state after the change, so it stays right even if the
  // window did not open.
  if (CToggleButton* b = m_host.GetButton(kPopupButton)) b->SetChecked(popup->IsPreviewVisible());
  m_host.UpdateAllViews();
  RefreshPreview();
  if (doc != nullptr) doc->SetModifiedFlag(modified);
}

// The handlers capture this object, so it has to outlive the host's command and message tables.
void CViewPreview::BuildCommands() {
  RegisterViewCommands(m_host, {{kPopupButton, ViewRule::kOwn, [this] { TogglePopupPreview(); }, [this](CCmdUI& ui) {
                                   ui.Enable(!m_host.IsCommandLineMode() && m_host.VideoControl() != nullptr);
                                   ui.SetCheck(IsPopupPreviewShown());
                                 }}});
  // The pop-up closed itself: its place is kept, the video and the caption come back to the main preview.
  m_host.OnMessage(WM_PREVIEW_WINDOW_CHANGED, [this](intptr_t, intptr_t) -> intptr_t {
    // The window has already closed, so the button and the setting are corrected directly; calling
    // TogglePopupPreview here could open it again.
    if (CToggleButton* b = m_host.GetButton(kPopupButton)) b->SetChecked(false);
    m_pConfiguration->m_FullWinOpen = 0;
    if (MainPreview() != nullptr) MainPreview()->AttachVideo();
    m_host.UpdateAllViews();
    RefreshPreview();
    return 0;
  });
  // The operator dragged the caption: the current row takes the place as its position values.
  m_host.OnMessage(WM_PREVIEW_POSITION_CHANGED, [this](intptr_t wParam, intptr_t) -> intptr_t {
    // A drag that arrives while the document is busy, or without a grid, is dropped and the row
    // keeps its position.
    if (m_host.IsBusy() || m_host.GetGrid() == nullptr) return 0;
    // The sender's number follows RenderRowToPreview: 0 is the main preview, anything else the
    // pop-up.
    CCapPreviewWnd* pv = wParam == 0 ? MainPreview() : GetPopupPreview();
    if (pv == nullptr) return 0;
    CFormGridCore& g = m_host.GetGrid()->Core();
    g.SetHorizontalPosition(pv->GetHorzPosition());
    g.SetVerticalPosition(pv->GetVertPosition());
    g.RefreshGrid(2);
    // Draws again from the stored values, so both previews show the new place and not just the one
    // that was dragged.
    RefreshPreview();
    return 0;
  });
}
