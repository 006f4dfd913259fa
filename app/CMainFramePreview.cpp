// The main frame's pop-up preview window: made at its first use with the caption devices' video keyer,
// its caption preview of kind 1 telling the main view when the operator closes it or drags the caption.
#include "app/CMainFrame.h"

#include "app/CCapFormView.h"
#include "app/CQuilloApp.h"
#include "app/PanelImages.h"
#include "ui/qt/CToggleButton.h"
#include "devices/CMagniCoder.h"
#include "ui/qt/CUiLoop.h"
#include "video/ui/CCapPreviewWnd.h"
#include "video/ui/CFullSizeImageWin.h"
#include "video/ui/CMagniCoderPreviewKeyer.h"

CFullSizeImageWin* CMainFrame::GetFullSizeImageWin() {
  if (m_pFullSizeWin) return m_pFullSizeWin.get();
  if (m_app.IsCommandLineMode() || m_app.m_pVideoCtrl == nullptr || m_pView == nullptr) return nullptr;
  if (!m_pPreviewKeyer && m_app.m_pMagniCoder) m_pPreviewKeyer = std::make_unique<CMagniCoderPreviewKeyer>(*m_app.m_pMagniCoder);
  m_pFullSizeWin = std::make_unique<CFullSizeImageWin>(m_app.m_pVideoCtrl.get(), m_pConfiguration);
  m_pFullSizeWin->SetKeyer(m_pPreviewKeyer.get());
  CCapPreviewWnd* preview = m_pFullSizeWin->Preview();
  if (preview != nullptr) {
    preview->SetPreviewKind(1);
    preview->SetNotifyWnd(m_pView->GetSafeHwnd());
  }
  // The window closing itself is the view's to handle.
  const CMessageQueue::HWND view = m_pView->GetSafeHwnd();
  m_pFullSizeWin->m_onButton = [view](int nID) {
    if (nID == 0) CUiLoop::Get().Messages().PostMessage(view, WM_PREVIEW_WINDOW_CHANGED, 0, 0);
  };
  // The buttons show the panel's pictures, each with its tip.
  for (const PopupButtonLook& look : kPopupButtonLooks) {
    auto* b = dynamic_cast<CToggleButton*>(m_pFullSizeWin->GetDlgItem(look.nId));
    if (b == nullptr) continue;
    auto& image = m_popupImages[look.nImage];
    if (!image) image = std::make_unique<QImage>(DrawPanelImage(look.nImage));
    if (!image->isNull()) {
      b->SetText("");
      b->SetImage(image.get());
    }
    b->setToolTip(QString::fromUtf8(look.pszTip));
  }
  // Made hidden: the video stays in the main view's preview until the window is shown.
  if (CCapPreviewWnd* small = m_pView->GetPreviewWindow()) small->AttachVideo();
  return m_pFullSizeWin.get();
}

void CMainFrame::ReleaseFullSizeImageWin() {
  if (!m_pFullSizeWin) return;
  m_pFullSizeWin->m_onButton = nullptr;
  if (m_pView != nullptr)
    if (CCapPreviewWnd* small = m_pView->GetPreviewWindow()) small->AttachVideo();
  m_pFullSizeWin.reset();
}

void CMainFrame::SetPreviewKeyer(std::unique_ptr<IPreviewKeyer> pKeyer) {
  m_pPreviewKeyer = std::move(pKeyer);
  if (m_pFullSizeWin) m_pFullSizeWin->SetKeyer(m_pPreviewKeyer.get());
}
