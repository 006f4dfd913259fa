// The main view's margin and subtitle-image commands (see CViewImageCommands.h).
#include "app/CViewImageCommands.h"

#include <array>

#include "app/IViewHost.h"
#include "app/ViewCommands.h"
#include "app/CDvdPaletteDlg.h"
#include "app/resources/ControlIds.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGrid.h"
#include "grid/GridColumns.h"
#include "grid/GridMessages.h"
#include "grid/ImageDialogs.h"
#include "ui/core/CCmdUI.h"
#include "ui/core/CommandIds.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"
#include "video/render/CT2KFont.h"
#include "video/ui/CCapPreviewWnd.h"

namespace {

// Runs the margin, image-font and image-colour commands. Each Run method tests the document, the
// settings and the view's state, calls the dialog function it was given, and only after OK marks
// the document as modified and refreshes the views. The font and colour runs store the cell being
// edited before the dialog and may reset the device afterwards. Commands() supplies the real
// dialogs as those functions, and BuildCommands() registers the resulting rows on the host.
const char* const kUpdateGridFontQuestion = "Do you want to update the font used in the edit grid?";  // 606

// The load status of a face as the renderer's glyph source loads it (0 when it loads).
int GlyphSourceLoadStatus(const CHARFORMATW& cf) {
  CT2KFont font;
  int status = kFontLoadOk;
  font.SetLoadStatus(&status);
  // SetFont can fail without giving a reason; the general engine error is filled in so that a
  // failure is not returned as kFontLoadOk.
  if (!font.SetFont(cf) && status == kFontLoadOk) status = kFontLoadEngine;
  return status;
}

bool IsSubtitleCard(int nType) { return nType == 13 || nType == 14 || nType == 30; }

}  // namespace

void CViewImageCommands::RefreshViews() {
  if (CFormGrid* grid = m_host.GetGrid()) grid->Core().RefreshGrid(2);
  if (QWidget* w = m_host.GetControl(IDC_MAIN_FORM_PREVIEW_AREA)) w->update();
  if (CCapPreviewWnd* preview = m_host.GetPreviewWindow()) preview->update();
  m_host.UpdateAllViews();
}

bool CViewImageCommands::RunMarginSettings(const MarginSettingsDialogFn& edit) {
  CQuilloDoc* doc = m_host.Document();
  CConfiguration* cfg = m_host.Config();
  if (!doc || !cfg || m_host.IsBusy()) return false;
  const CCaptionControl* facade = m_host.CaptionDevice();
  // Without a device the type stored in the document is used, and the margins are then treated as
  // those of a subtitle device.
  const int type = facade ? facade->GetDeviceIndex() : doc->m_nCurrentDeviceType;
  const bool caption = facade ? facade->IsCaptionDevice() : false;
  // Caption devices work on the 32 x 15 caption grid, subtitle devices on the preview's subtitle area.
  int width = 32, height = 15;
  if (!caption) {
    width = kRasterWidth;
    height = kRasterHeight;
    if (const CCapPreviewWnd* preview = m_host.GetPreviewWindow()) {
      const PreviewRect area = preview->GetAreaRect();
      // An area with no width or height cannot serve as a working area: 720 x 0 fails the test and
      // the full raster size stays.
      if (area.Width() > 0 && area.Height() > 0) {
        width = area.Width();
        height = area.Height();
      }
    }
  }
  if (!edit(*doc, *cfg, type, caption, width, height)) return false;
  doc->SetModifiedFlag(true);
  doc->ClearTimingFlags();
  RefreshViews();
  return true;
}

bool CViewImageCommands::RunImageFont(const ImageFontDialogFn& edit, const FontLoadCheckFn& loadCheck) {
  CQuilloDoc* doc = m_host.Document();
  CConfiguration* cfg = m_host.Config();
  if (!doc || !cfg || m_host.IsBusy() || m_host.IsLive()) return false;
  CCaptionControl* facade = m_host.CaptionDevice();
  CFormGrid* grid = m_host.GetGrid();
  const int type = facade ? facade->GetDeviceIndex() : doc->m_nCurrentDeviceType;
  const bool fixed = facade ? facade->IsCaptionDevice() : false;
  if (grid) grid->Core().TransferCurrentCell(true, false);
  // The dialog works on the document itself, so the old font must be copied before it opens;
  // afterwards it could not be put back.
  CHARFORMATW previous;
  doc->GetCaptionFont(previous);
  if (!edit(*cfg, *doc, fixed, type)) return false;
  doc->SetModifiedFlag(true);
  // The fixed caption font does not change; a new face must load in the renderer, else the old one is back.
  int status = kFontLoadOk;
  CHARFORMATW chosen;
  doc->GetCaptionFont(chosen);
  // A caption device skips the load test and keeps kFontLoadOk. The caller's check, when given,
  // takes the place of the real load.
  if (!fixed) status = loadCheck ? loadCheck(chosen) : GlyphSourceLoadStatus(chosen);
  // The old font goes back before the views are refreshed, so they are not redrawn with a face
  // that failed to load.
  if (status != kFontLoadOk) doc->SetCaptionFont(previous);
  RefreshViews();
  const int row = grid ? grid->Core().GetCurrentRow() : 1;
  if (status != kFontLoadOk) {
    // The warning names the refused face, which only chosen still holds, as the document has its
    // previous font again.
    ShowMessageBox(m_host.ViewWidget(), CImageFontDlg::LoadErrorText(chosen.FaceName(), status), ReportButtons::Ok,
                   ReportIcon::Warning);
    CUiLoop::Get().Messages().SendMessage(m_host.GetSafeHwnd(), WM_GRID_ROW_CHANGED, row, 0);
    // True stands for OK in the dialog, even though the font was refused.
    return true;
  }
  // The keyer types take the new font when they are reset.
  if (facade && (type == 18 || type == 31) && facade->IsDeviceOpen()) facade->ResetDevice();
  // Asked only once the font has been accepted, so the grid font is not taken from a refused face.
  if (ShowMessageBox(m_host.ViewWidget(), kUpdateGridFontQuestion, ReportButtons::YesNo, ReportIcon::Question) == IDYES) {
    CHARFORMATW cf;
    doc->GetCaptionFont(cf, fixed);
    doc->SetGridFont(cf);
    if (grid) {
      grid->Core().RefreshGrid(2);
      grid->viewport()->update();
    }
  }
  CUiLoop::Get().Messages().SendMessage(m_host.GetSafeHwnd(), WM_GRID_ROW_CHANGED, row, 0);
  return true;
}

bool CViewImageCommands::RunImageColors(int nID, const ImageColorsDialogFn& edit) {
  CQuilloDoc* doc = m_host.Document();
  CCaptionControl* facade = m_host.CaptionDevice();
  CConfiguration* cfg = m_host.Config();
  if (!doc || !facade || !cfg || m_host.IsBusy() || m_host.IsLive()) return false;
  CFormGrid* grid = m_host.GetGrid();
  if (grid) grid->Core().TransferCurrentCell(true, false);
  const int row = grid ? grid->Core().GetCurrentRow() : 1;
  // The subtitle cards take their colours when they open: a changed background makes them reopen.
  const int32_t background = facade->GetBlock().DefBckgndIndex;
  ImageColorsPickers pickers;
  pickers.pickSixteen = [](const std::array<COLORREF, 16>& palette, COLORREF& color, QWidget* pParent) {
    return CDvdPaletteDlg::PickColor(palette, color, pParent);
  };
  // A row's own background type is one undo step of the grid.
  pickers.setRowType = [this, doc](int nRow, int nType) {
    CFormGrid* g = m_host.GetGrid();
    if (!g) {
      // Without a grid there is no undo to record, so the type goes straight into the document.
      doc->SetRowBackgroundType(nRow, nType);
      return;
    }
    CFormGridCore& core = g->Core();
    core.BeginTrans("Background");
    // The cell takes the row's background word, not the bare type, so the document works it out
    // from nType first.
    core.SetCellLong(nRow, COL_BACKGROUND, static_cast<long>(doc->GetRowBackgroundWord(nRow, nType)));
    core.CommitTrans();
  };
  if (!edit(row, *doc, *facade, *cfg, pickers)) return false;
  doc->SetModifiedFlag(true);
  // Image Colors gives the selection the new background type when the document uses background images,
  // Background Translucency when it uses one set of colours for all rows.
  DeviceAttribsBlock block;
  // Read after the dialog, so that the block has the background type just chosen for this device.
  doc->GetDeviceAttribs(block, facade->GetDeviceIndex());
  const bool toSelection = nID == ID_BACKGROUND_TRANSLUCENCY ? doc->m_bGlobalColors : doc->m_bUsesBackgroundImages;
  if (toSelection && grid) grid->Core().SetBackgroundMode(block.BckgndType);
  RefreshViews();
  if (facade->IsDeviceOpen()) facade->ResetDevice();
  // Whether the device is open is asked again, because the reset above may have changed it.
  if (facade->GetBlock().DefBckgndIndex != background && facade->IsDeviceOpen() &&
      IsSubtitleCard(facade->GetDeviceIndex()))
    facade->CloseDevice();
  return true;
}

void CViewImageCommands::BuildCommands() { RegisterViewCommands(m_host, Commands()); }

ViewCommandTable CViewImageCommands::Commands() {
  using R = ViewRule;
  // The id is copied into the action, since RunImageColors uses it to choose which document flag
  // decides whether the selection gets the new type.
  auto colors = [this](int id) {
    return [this, id] {
      RunImageColors(id, [this](int nRow, CQuilloDoc& doc, CCaptionControl& facade, CConfiguration& cfg,
                                const ImageColorsPickers& pickers) {
        return CImageColorsDlg::Edit(m_host.ViewWidget(), nRow, doc, facade, cfg, pickers);
      });
    };
  };
  // One action serves all three margin rows, which differ only in their enable rule;
  // RunMarginSettings finds out from the device whether to work on the caption grid or the
  // subtitle area.
  auto margins = [this] {
    RunMarginSettings([this](CQuilloDoc& doc, CConfiguration& cfg, int nType, bool bCaptionGrid, int nWidth,
                             int nHeight) {
      return CMarginSettingsDlg::Edit(m_host.ViewWidget(), doc, cfg, nType, bCaptionGrid, nWidth, nHeight);
    });
  };
  return {
      {ID_IMAGE_COLORS, R::kOwn, colors(ID_IMAGE_COLORS),
       [this](CCmdUI& ui) { ui.Enable(!m_host.IsBusy() && !m_host.IsLive()); }},
      {ID_BACKGROUND_TRANSLUCENCY, R::kOwn, colors(ID_BACKGROUND_TRANSLUCENCY),
       [this](CCmdUI& ui) {
         const CCaptionControl* facade = m_host.CaptionDevice();
         ui.Enable(facade && facade->IsSubtitleDevice() && !m_host.IsBusy() && !m_host.IsLive());
       }},
      {ID_SET_SUBTITLE_IMAGE_FONT, R::kSubtitleDevice,
       [this] {
         RunImageFont([this](CConfiguration& cfg, CQuilloDoc& doc, bool bFixed, int nType) {
           return CImageFontDlg::Edit(m_host.ViewWidget(), cfg, doc, bFixed, nType);
         });
       }},
      // The margins of a caption device and of a subtitle device; the margins button only needs an idle view.
      {ID_SET_CAPTION_MARGINS, R::kCaptionDevice, margins},
      {ID_SET_SUBTITLE_MARGINS, R::kSubtitleDevice, margins},
      {ID_MARGINS_PADDING, R::kOwn, margins, [this](CCmdUI& ui) { ui.Enable(!m_host.IsBusy()); }},
  };
}
