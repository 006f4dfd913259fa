// The main view's side of its live caption module (app/CViewLiveCommands.h): the host that gives the module
// the view's grid, the live caption control's window (which takes the grid's place while live captioning
// runs), the live option dialogs and the bridge windows; and the view's status blink of AutoSync and live
// captioning on the frame's mode pane, and QcMode's video start-up step.
#include <QWidget>

#include "app/CCapFormView.h"
#include "app/CQuilloApp.h"
#include "app/IViewFrame.h"
#include "app/CViewLiveCommands.h"
#include "ui/core/CommandIds.h"
#include "devices/CCaptionControl.h"
#include "devices/CTimecodeReader.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGrid.h"
#include "platform/TextEncoding.h"
#include "video/CVideoCtrl.h"
#include "live/ui/CBridgeDlgWnd.h"
#include "live/ui/CLiveOptionDlg.h"
#include "live/ui/CVudeDirtionWnd.h"
#include "ui/core/CCmdUI.h"
#include "ui/core/Resources.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"

namespace {

// Gives the live module one object through which it reaches the application, the frame and the
// view. Most calls look up the grid, the live window or the document anew and pass the request on,
// doing nothing or returning a default when it is absent. BuildLiveCommands makes the window, then
// this host, then the module that works through it. The module starts and stops the blink through
// the host, and the view's blink methods share one running flag and one phase flag, which they
// push to the frame.
class CViewLiveHost : public IViewLiveHost {
public:
  CViewLiveHost(CQuilloApp& app, IViewFrame& frame, CCapFormView& view) : m_app(app), m_frame(frame), m_view(view) {}
  CConfiguration& Config() override { return *m_app.m_pConfiguration; }
  // Dereferences the caption control without a test, so it must exist; a caller that can't be sure
  // of that uses FacadeIfAny and checks for null.
  CCaptionControl& Facade() override { return *m_app.m_pCaptionControl; }
  CCaptionControl* FacadeIfAny() override { return m_app.m_pCaptionControl.get(); }
  CQuilloDoc* Document() override { return m_app.GetDocument(); }
  void SetTranscriptionEditMode(bool bOn) override { Config().m_TranscriptionMode2 = bOn ? 1 : 0; }
  // Flips the configuration flag itself and does not go through the view's command map; an ID
  // other than these two has no effect.
  void RunCommand(int nId) override {
    if (nId == ID_ENABLE_AUTO_ROW_SELECT) Config().m_EnableAutoRowSelect = !Config().m_EnableAutoRowSelect;
    if (nId == ID_ENABLE_VIDEO_FILE_AUTO_SHUTTLING) Config().m_EnableVideoFileAutoShuttling = !Config().m_EnableVideoFileAutoShuttling;
  }
  // Rows given to the module start at 1: a current row of 7 stays 7, while 0, a negative row or a
  // missing grid gives 1.
  int GridCurrentRow() const override {
    const int r = m_view.GetGrid() != nullptr ? m_view.GetGrid()->Core().GetCurrentRow() : 1;
    return r > 0 ? r : 1;
  }
  void SetGridCell(int nRow, int nColumn) override {
    if (m_view.GetGrid() != nullptr) m_view.GetGrid()->Core().MoveCurrentCell(nRow, nColumn);
  }
  void CommitGridEdit() override {
    if (m_view.GetGrid() != nullptr) m_view.GetGrid()->Core().TransferCurrentCell(true, false);
  }
  void ShowGrid(bool bShow) override {
    if (m_view.GetGrid() != nullptr) m_view.GetGrid()->setVisible(bShow);
  }
  void SetGridHorizontalPosition(float f) override {
    if (m_view.GetGrid() != nullptr) m_view.GetGrid()->Core().SetHorizontalPosition(f);
  }
  CVudeDirtionCtrl* LiveControl() override {
    return m_view.GetLiveWindow() != nullptr ? &m_view.GetLiveWindow()->Control() : nullptr;
  }
  // The window takes the grid's rectangle at each call, which works with the grid already hidden
  // because a hidden widget keeps its geometry. Without a grid it stays where it was.
  void ShowLiveControl(bool bShow) override {
    CVudeDirtionWnd* w = m_view.GetLiveWindow();
    if (w == nullptr) return;
    if (QWidget* area = m_view.GetGrid()) w->setGeometry(area->geometry());
    w->setVisible(bShow);
    if (bShow) w->setFocus();
  }
  // The caption text and the lock are passed by address and stay owned by this host. The reader is
  // looked up once, here, and the callback keeps that pointer; with no reader it returns false,
  // meaning no time code was read.
  void StartLiveControl(int nStartRow, int nFontPoints, bool bDeviceWasOpen) override {
    CVudeDirtionWnd* w = m_view.GetLiveWindow();
    CQuilloDoc* doc = Document();
    if (w == nullptr || doc == nullptr) return;
    CTimecodeReader* reader = m_view.GetTimecodeReader();
    w->Control().Start(doc, &Facade(), &m_caption, &m_lock, nStartRow,
                       [reader](CTimecode& tc) { return reader != nullptr && reader->ReadTimecode(&tc); },
                       nFontPoints, bDeviceWasOpen);
  }
  // Row 1 is the answer when there is no live window to stop.
  int StopLiveControl() override {
    int nRow = 1;
    if (CVudeDirtionWnd* w = m_view.GetLiveWindow()) w->Control().Stop(&nRow);
    return nRow;
  }
  void SetLiveStatusLayout(bool bLive) override {
    m_frame.SetLiveStatusLayout(bLive);
  }
  void FocusEditor() override {
    if (m_view.GetGrid() != nullptr) m_view.GetGrid()->setFocus();
  }
  void RunBridge() override { CBridgeDlgWnd::Run(Facade(), Config(), m_app.Reporter(), &m_view); }
  void ErrorBox(const std::string& s) override { ShowMessageBox(&m_view, s, ReportButtons::Ok, ReportIcon::Error); }
  bool EditOption(CLiveOptionRules& rules) override {
    CLiveOptionDlg dlg(rules, &m_view);
    return dlg.DoModal() == IDOK;
  }
  void RunBridgeSettings() override { CBridgeSettingsWnd::Run(Facade(), Config(), &m_view); }
  void AppendAcceleratorText(CCmdUI& ui) override { m_app.AppendAcceleratorText(ui); }
  void StartBlink() override { m_view.StartStatusBlink(); }
  void StopBlink() override { m_view.StopStatusBlink(); }

private:
  CQuilloApp& m_app;
  IViewFrame& m_frame;
  CCapFormView& m_view;
  CCaptionEditCtrl m_caption;   // the caption preview's text while live captioning runs
  std::recursive_mutex m_lock;
};

}  // namespace

// ---- Status blink --------------------------------------------------------------------------------------------

void CCapFormView::StartStatusBlink() {
  // The phase is set before the push, so the status shows at once instead of after the first 700
  // ms.
  m_bBlinkShown = true;
  ToggleStatusBlink();
  m_bBlinkRunning = true;
  CUiLoop::Get().Timers().SetTimer(this, IDT_STATUS_BLINK, 700);
}

void CCapFormView::StopStatusBlink() {
  if (!m_bBlinkRunning) return;
  CUiLoop::Get().Timers().KillTimer(this, IDT_STATUS_BLINK);
  m_bBlinkRunning = false;
  m_bBlinkShown = false;
  // Pushes the phase and does not invert it, so the flag must already be false here for the pane
  // to end in its unlit state.
  ToggleStatusBlink();
  update();
}

// The frame's mode pane takes the blink state: the live phase while live captioning runs, the AutoSync
// phase otherwise.
void CCapFormView::ToggleStatusBlink() { m_frame.SetBlinkPhase(IsLive(), m_bBlinkShown); }

// A negative mode leaves the document's video mode alone. The mode is applied before the file is
// tried, so it stays set even when the result is false.
bool CCapFormView::PrepareQcVideo(const std::string& strFile, int nVideoMode) {
  if (CQuilloDoc* doc = m_app.GetDocument(); doc != nullptr && nVideoMode >= 0) doc->SetVideoMode(nVideoMode);
  if (strFile.empty() || !m_app.m_pVideoCtrl) return false;
  return m_app.m_pVideoCtrl->OpenVideoFile(Utf8ToUtf16(strFile), false, false);
}

bool CCapFormView::IsLive() const { return m_app.m_pCaptionControl && m_app.m_pCaptionControl->IsLiveMode(); }

void CCapFormView::BuildLiveCommands() {
  m_pLiveWnd = new CVudeDirtionWnd(this);
  m_pLiveWnd->hide();
  // The row argument is ignored; only the notification number is stored back in the control as
  // acknowledged, and a repaint of the view is queued.
  m_pLiveWnd->SetRowChangedHandler([this](int, uint16_t n) {
    m_pLiveWnd->Control().m_wNotifyAcknowledged = n;
    update();
  });
  // The module keeps working through this host, so the host is made first; being declared before
  // the module in the class, it is also destroyed after it.
  m_pLiveHost = std::make_unique<CViewLiveHost>(m_app, m_frame, *this);
  m_pLiveCommands = std::make_unique<CViewLiveCommands>(*m_pLiveHost);
  m_pLiveCommands->BuildCommands(*this);
}
