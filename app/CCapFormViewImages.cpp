// The main view's margin and subtitle-image commands: the display margins and subtitle paddings (33032,
// 33033, 33034), the font of rendered subtitle images (33021) and their colours (33031, 32944).
#include "app/CCapFormView.h"

#include "app/CDvdPaletteDlg.h"
#include "app/CQuilloApp.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGrid.h"
#include "grid/GridColumns.h"
#include "grid/GridMessages.h"
#include "grid/ImageDialogs.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"
#include "video/render/CT2KFont.h"
#include "video/ui/CCapPreviewWnd.h"

namespace {

const char* const kUpdateGridFontQuestion = "Do you want to update the font used in the edit grid?";  // 606

// The load status of a face as the renderer's glyph source loads it (0 when it loads).
int GlyphSourceLoadStatus(const CHARFORMATW& cf) {
  CT2KFont font;
  int status = kFontLoadOk;
  font.SetLoadStatus(&status);
  if (!font.SetFont(cf) && status == kFontLoadOk) status = kFontLoadEngine;
  return status;
}

bool IsSubtitleCard(int nType) { return nType == 13 || nType == 14 || nType == 30; }

}  // namespace

bool CCapFormView::RunMarginSettings(const MarginSettingsDialogFn& edit) {
  CQuilloDoc* doc = m_app.GetDocument();
  if (!doc || !m_pConfiguration || IsBusy()) return false;
  const CCaptionControl* facade = m_app.m_pCaptionControl.get();
  const int type = facade ? facade->GetDeviceIndex() : doc->m_nCurrentDeviceType;
  const bool caption = facade ? facade->IsCaptionDevice() : false;
  // Caption devices work on the 32 x 15 caption grid, subtitle devices on the preview's subtitle area.
  int width = 32, height = 15;
  if (!caption) {
    width = kRasterWidth;
    height = kRasterHeight;
    if (m_pPreview) {
      const PreviewRect area = m_pPreview->GetAreaRect();
      if (area.Width() > 0 && area.Height() > 0) {
        width = area.Width();
        height = area.Height();
      }
    }
  }
  if (!edit(*doc, *m_pConfiguration, type, caption, width, height)) return false;
  doc->SetModifiedFlag(true);
  doc->ClearTimingFlags();
  if (m_pGrid) m_pGrid->Core().RefreshGrid(2);
  if (QWidget* w = GetControl(1000)) w->update();
  if (m_pPreview) m_pPreview->update();
  OnUpdate();
  return true;
}

bool CCapFormView::RunImageFont(const ImageFontDialogFn& edit, const FontLoadCheckFn& loadCheck) {
  CQuilloDoc* doc = m_app.GetDocument();
  if (!doc || !m_pConfiguration || IsBusy() || IsLive()) return false;
  CCaptionControl* facade = m_app.m_pCaptionControl.get();
  const int type = facade ? facade->GetDeviceIndex() : doc->m_nCurrentDeviceType;
  const bool fixed = facade ? facade->IsCaptionDevice() : false;
  if (m_pGrid) m_pGrid->Core().TransferCurrentCell(true, false);
  CHARFORMATW previous;
  doc->GetCaptionFont(previous);
  if (!edit(*m_pConfiguration, *doc, fixed, type)) return false;
  doc->SetModifiedFlag(true);
  // The fixed caption font does not change; a new face must load in the renderer, else the old one is back.
  int status = kFontLoadOk;
  CHARFORMATW chosen;
  doc->GetCaptionFont(chosen);
  if (!fixed) status = loadCheck ? loadCheck(chosen) : GlyphSourceLoadStatus(chosen);
  if (status != kFontLoadOk) doc->SetCaptionFont(previous);
  if (m_pGrid) m_pGrid->Core().RefreshGrid(2);
  if (QWidget* w = GetControl(1000)) w->update();
  if (m_pPreview) m_pPreview->update();
  OnUpdate();
  const int row = m_pGrid ? m_pGrid->Core().GetCurrentRow() : 1;
  if (status != kFontLoadOk) {
    ShowMessageBox(this, CImageFontDlg::LoadErrorText(chosen.FaceName(), status), ReportButtons::Ok,
                   ReportIcon::Warning);
    CUiLoop::Get().Messages().SendMessage(m_hWnd, WM_GRID_ROW_CHANGED, row, 0);
    return true;
  }
  // The keyer types take the new font when they are reset.
  if (facade && (type == 18 || type == 31) && facade->IsDeviceOpen()) facade->ResetDevice();
  if (ShowMessageBox(this, kUpdateGridFontQuestion, ReportButtons::YesNo, ReportIcon::Question) == IDYES) {
    CHARFORMATW cf;
    doc->GetCaptionFont(cf, fixed);
    doc->SetGridFont(cf);
    if (m_pGrid) {
      m_pGrid->Core().RefreshGrid(2);
      m_pGrid->viewport()->update();
    }
  }
  CUiLoop::Get().Messages().SendMessage(m_hWnd, WM_GRID_ROW_CHANGED, row, 0);
  return true;
}

bool CCapFormView::RunImageColors(int nID, const ImageColorsDialogFn& edit) {
  CQuilloDoc* doc = m_app.GetDocument();
  CCaptionControl* facade = m_app.m_pCaptionControl.get();
  if (!doc || !facade || !m_pConfiguration || IsBusy() || IsLive()) return false;
  if (m_pGrid) m_pGrid->Core().TransferCurrentCell(true, false);
  const int row = m_pGrid ? m_pGrid->Core().GetCurrentRow() : 1;
  // The subtitle cards take their colours when they open: a changed background makes them reopen.
  const int32_t background = facade->GetBlock().DefBckgndIndex;
  ImageColorsPickers pickers;
  pickers.pickSixteen = [](const std::array<COLORREF, 16>& palette, COLORREF& color, QWidget* pParent) {
    return CDvdPaletteDlg::PickColor(palette, color, pParent);
  };
  // A row's own background type is one undo step of the grid.
  pickers.setRowType = [this, doc](int nRow, int nType) {
    if (!m_pGrid) {
      doc->SetRowBackgroundType(nRow, nType);
      return;
    }
    CFormGridCore& g = m_pGrid->Core();
    g.BeginTrans("Background");
    g.SetCellLong(nRow, COL_BACKGROUND, static_cast<long>(doc->GetRowBackgroundWord(nRow, nType)));
    g.CommitTrans();
  };
  if (!edit(row, *doc, *facade, *m_pConfiguration, pickers)) return false;
  doc->SetModifiedFlag(true);
  // Image Colors gives the selection the new background type when the document uses background images,
  // Background Translucency when it uses one set of colours for all rows.
  DeviceAttribsBlock block;
  doc->GetDeviceAttribs(block, facade->GetDeviceIndex());
  const bool toSelection = nID == 32944 ? doc->m_bGlobalColors : doc->m_bUsesBackgroundImages;
  if (toSelection && m_pGrid) m_pGrid->Core().SetBackgroundMode(block.BckgndType);
  if (m_pGrid) m_pGrid->Core().RefreshGrid(2);
  if (QWidget* w = GetControl(1000)) w->update();
  if (m_pPreview) m_pPreview->update();
  OnUpdate();
  if (facade->IsDeviceOpen()) facade->ResetDevice();
  if (facade->GetBlock().DefBckgndIndex != background && facade->IsDeviceOpen() &&
      IsSubtitleCard(facade->GetDeviceIndex()))
    facade->CloseDevice();
  return true;
}

void CCapFormView::BuildImageCommands() {
  for (int id : {33031, 32944}) {
    OnCommand(id, [this, id] {
      RunImageColors(id, [this](int nRow, CQuilloDoc& doc, CCaptionControl& facade, CConfiguration& cfg,
                                const ImageColorsPickers& pickers) {
        return CImageColorsDlg::Edit(this, nRow, doc, facade, cfg, pickers);
      });
    });
  }
  OnUpdate(33031, [this](CCmdUI& ui) {
    ui.Enable(!IsBusy() && !IsLive());
    m_app.AppendAcceleratorText(ui);
  });
  OnUpdate(32944, [this](CCmdUI& ui) {
    const CCaptionControl* facade = m_app.m_pCaptionControl.get();
    ui.Enable(facade && facade->IsSubtitleDevice() && !IsBusy() && !IsLive());
    m_app.AppendAcceleratorText(ui);
  });
  OnCommand(33021, [this] {
    RunImageFont([this](CConfiguration& cfg, CQuilloDoc& doc, bool bFixed, int nType) {
      return CImageFontDlg::Edit(this, cfg, doc, bFixed, nType);
    });
  });
  for (int id : {33032, 33033, 33034})
    OnCommand(id, [this] {
      RunMarginSettings([this](CQuilloDoc& doc, CConfiguration& cfg, int nType, bool bCaptionGrid, int nWidth,
                               int nHeight) {
        return CMarginSettingsDlg::Edit(this, doc, cfg, nType, bCaptionGrid, nWidth, nHeight);
      });
    });
  // 33032 and 33033 follow the caption and subtitle device rules; the margins button only needs an idle view.
  OnUpdate(33034, [this](CCmdUI& ui) {
    ui.Enable(!IsBusy());
    m_app.AppendAcceleratorText(ui);
  });
}
