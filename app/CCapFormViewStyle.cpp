// The main view's caption-look commands (app/CViewStyleCommands.h) on the view's grid, preview and status.
#include "app/CCapFormView.h"

#include <memory>

#include "app/CQuilloApp.h"
#include "app/CViewStyleCommands.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGrid.h"
#include "ui/core/CCmdUI.h"
#include "video/render/CPreviewRenderState.h"

namespace {

class CViewStyleHost : public IViewStyleHost {
public:
  CViewStyleHost(CQuilloApp& app, CCapFormView& view) : m_app(app), m_view(view) {}
  CConfiguration& Config() override { return *m_app.m_pConfiguration; }
  CCaptionControl* Facade() override { return m_app.m_pCaptionControl.get(); }
  CQuilloDoc* Document() override { return m_app.GetDocument(); }
  bool IsLive() const override { return m_view.IsLive(); }
  void ReformatRows() override {
    if (CFormGrid* g = m_view.GetGrid()) g->Core().ReformatRows();
  }
  void EndGridEditing() override {
    if (CFormGrid* g = m_view.GetGrid()) g->Core().TransferCurrentCell(true, true);
  }
  void ReloadGridButtonBitmaps() override {
    if (CFormGrid* g = m_view.GetGrid()) g->viewport()->update();
  }
  void RebuildGridColumnStyles() override {
    if (CFormGrid* g = m_view.GetGrid()) g->Core().RefreshGrid(2);
  }
  void SetDispRenderedOverride(int nValue) override { m_view.RenderState().nDispRenderedOverride = nValue; }
  void SetMatchesSentOverride(bool bValue) override { m_view.RenderState().bPreviewBlank = bValue; }
  void ShowCurrentRow() override { m_view.OnUpdate(); }
  void RefreshPreview() override { m_view.RefreshPreview(); }
  void UpdateAllViews() override { m_view.OnUpdate(); }
  bool IsBlinkRunning() const override { return m_view.IsStatusBlinking(); }
  void StartBlink() override { m_view.StartStatusBlink(); }
  void StopBlink() override { m_view.StopStatusBlink(); }

private:
  CQuilloApp& m_app;
  CCapFormView& m_view;
};

struct StyleCommands {
  StyleCommands(CQuilloApp& app, CCapFormView& view) : host(app, view), commands(host) {}
  CViewStyleHost host;
  CViewStyleCommands commands;
};

}  // namespace

void CCapFormView::BuildStyleCommands() {
  auto style = std::make_shared<StyleCommands>(m_app, *this);
  OnCommand(32804, [style] { style->commands.ReformatRows(); });
  for (int id : {32828, 33014}) OnCommand(id, [style] { style->commands.ToggleDisplayPreviewImage(); });
  for (int id : {32834, 33015}) OnCommand(id, [style] { style->commands.ToggleHighlightRows(); });
  for (int id : {32835, 33016}) OnCommand(id, [style] { style->commands.ToggleBlinkingStatus(); });
  for (int id : {32836, 33011}) OnCommand(id, [style] { style->commands.TogglePreviewMatchesSent(); });
  for (int id : {32828, 33014, 32834, 33015, 32835, 33016, 32836, 33011})
    OnUpdate(id, [this, style, id](CCmdUI& ui) {
      style->commands.UpdatePreviewOption(id, ui);
      m_app.AppendAcceleratorText(ui);
    });
  OnCommand(33214, [style] { style->commands.ToggleBlackTextOnWhite(); });
  OnUpdate(33214, [style](CCmdUI& ui) { style->commands.UpdateBlackTextOnWhite(ui); });
  for (int mode = 0; mode <= 2; ++mode) OnCommand(33221 + mode, [style, mode] { style->commands.SnapAll(mode); });
}
