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
#include "ui/core/CommandIds.h"
#include "video/render/CPreviewRenderState.h"

namespace {

// Connects the view-style commands to this view. CViewStyleHost answers the commands' requests by
// forwarding to the application, for configuration, caption device and document, and to the view,
// for grid, preview and status. BuildStyleCommands creates one shared host and command object,
// puts handlers that call it into a table, and registers that table with the view. When a command
// runs, control passes from its handler to the command object and back through the host.
class CViewStyleHost : public IViewStyleHost {
public:
  CViewStyleHost(CQuilloApp& app, CCapFormView& view) : m_app(app), m_view(view) {}
  CConfiguration& Config() override { return *m_app.m_pConfiguration; }
  CCaptionControl* Facade() override { return m_app.m_pCaptionControl.get(); }
  CQuilloDoc* Document() override { return m_app.GetDocument(); }
  bool IsLive() const override { return m_view.IsLive(); }
  void ReformatRows() override {
    // With no grid this does nothing, and the other grid calls below make the same test, so a
    // command needs no grid check of its own.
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

// The member order matters: members are constructed in declaration order and commands is built
// from host, so host has to stay first.
struct StyleCommands {
  StyleCommands(CQuilloApp& app, CCapFormView& view) : host(app, view), commands(host) {}
  CViewStyleHost host;
  CViewStyleCommands commands;
};

}  // namespace

void CCapFormView::BuildStyleCommands() {
  // Each handler captures this pointer by value, so the pair lives until the last handler is gone.
  // It holds plain references to the application and the view, so no handler may run after either
  // is destroyed.
  auto style = std::make_shared<StyleCommands>(m_app, *this);
  using R = ViewRule;
  ViewCommandTable rows = {
      {ID_REFORMAT_ROWS, R::kNotBusyNotLive, [style] { style->commands.ReformatRows(); }},
      {ID_BLACK_TEXT_ON_WHITE_BACKGROUND, R::kOwn, [style] { style->commands.ToggleBlackTextOnWhite(); },
       [style](CCmdUI& ui) { style->commands.UpdateBlackTextOnWhite(ui); }, false},
  };
  // The preview options, each for a caption device and for a subtitle device.
  const std::pair<int, void (CViewStyleCommands::*)()> options[] = {
      {ID_CAPTION_DISPLAY_PREVIEW_IMAGE, &CViewStyleCommands::ToggleDisplayPreviewImage},
      {ID_SUBTITLE_DISPLAY_PREVIEW_IMAGE, &CViewStyleCommands::ToggleDisplayPreviewImage},
      {ID_HIGHLIGHT_ROWS_DURING_AUTOSYNC, &CViewStyleCommands::ToggleHighlightRows},
      {ID_HIGHLIGHT_ROWS_DURING_AUTOPREVIEW, &CViewStyleCommands::ToggleHighlightRows},
      {ID_BLINKING_AUTOSYNC_STATUS, &CViewStyleCommands::ToggleBlinkingStatus},
      {ID_BLINKING_AUTOPREVIEW_STATUS, &CViewStyleCommands::ToggleBlinkingStatus},
      {ID_CAPTION_PREVIEW_IMAGE_MATCHES_LINES_SENT, &CViewStyleCommands::TogglePreviewMatchesSent},
      {ID_SUBTITLE_PREVIEW_IMAGE_MATCHES_LINES_SENT, &CViewStyleCommands::TogglePreviewMatchesSent}};
  for (const auto& option : options) {
    const int id = option.first;
    const auto toggle = option.second;
    // The toggle and the id are captured by value because both are locals of the loop. Paired ids
    // share one toggle, while the update handler gets its own id and can tell the two apart.
    rows.push_back({id, R::kOwn, [style, toggle] { (style->commands.*toggle)(); },
                    [style, id](CCmdUI& ui) { style->commands.UpdatePreviewOption(id, ui); }});
  }
  // The mode is added to the first id, so mode 2 registers ID_SNAP_ALL_TO_BOTTOM + 2; the three
  // snap ids must stay consecutive and in mode order.
  for (int mode = 0; mode <= 2; ++mode)
    rows.push_back({ID_SNAP_ALL_TO_BOTTOM + mode, R::kNotBusyNotLive, [style, mode] { style->commands.SnapAll(mode); }});
  RegisterViewCommands(*this, rows);
}
