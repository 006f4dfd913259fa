// The main view's margin and subtitle-image commands: the display margins and subtitle paddings (33032,
// 33033, 33034) and the font of rendered subtitle images (33021).
#include "app/CCapFormView.h"

#include "app/CQuilloApp.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGrid.h"
#include "grid/GridMessages.h"
#include "grid/ImageDialogs.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"
#include "video/ui/CCapPreviewWnd.h"

namespace {

const char* const kUpdateGridFontQuestion = "Do you want to update the font used in the edit grid?";  // 606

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

bool CCapFormView::RunImageFont(const ImageFontDialogFn& edit) {
  CQuilloDoc* doc = m_app.GetDocument();
  if (!doc || !m_pConfiguration || IsBusy() || IsLive()) return false;
  CCaptionControl* facade = m_app.m_pCaptionControl.get();
  const int type = facade ? facade->GetDeviceIndex() : doc->m_nCurrentDeviceType;
  const bool fixed = facade ? facade->IsCaptionDevice() : false;
  if (m_pGrid) m_pGrid->Core().TransferCurrentCell(true, false);
  if (!edit(*m_pConfiguration, *doc, fixed, type)) return false;
  doc->SetModifiedFlag(true);
  if (m_pGrid) m_pGrid->Core().RefreshGrid(2);
  if (QWidget* w = GetControl(1000)) w->update();
  if (m_pPreview) m_pPreview->update();
  OnUpdate();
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
  const int row = m_pGrid ? m_pGrid->Core().GetCurrentRow() : 1;
  CUiLoop::Get().Messages().SendMessage(m_hWnd, WM_GRID_ROW_CHANGED, row, 0);
  return true;
}

void CCapFormView::BuildImageCommands() {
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
