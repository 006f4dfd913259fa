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
  OnCommand(ID_REFORMAT_ROWS, [style] { style->commands.ReformatRows(); });
  for (int id : {ID_CAPTION_DISPLAY_PREVIEW_IMAGE, ID_SUBTITLE_DISPLAY_PREVIEW_IMAGE}) OnCommand(id, [style] { style->commands.ToggleDisplayPreviewImage(); });
  for (int id : {ID_HIGHLIGHT_ROWS_DURING_AUTOSYNC, ID_HIGHLIGHT_ROWS_DURING_AUTOPREVIEW}) OnCommand(id, [style] { style->commands.ToggleHighlightRows(); });
  for (int id : {ID_BLINKING_AUTOSYNC_STATUS, ID_BLINKING_AUTOPREVIEW_STATUS}) OnCommand(id, [style] { style->commands.ToggleBlinkingStatus(); });
  for (int id : {ID_CAPTION_PREVIEW_IMAGE_MATCHES_LINES_SENT, ID_SUBTITLE_PREVIEW_IMAGE_MATCHES_LINES_SENT}) OnCommand(id, [style] { style->commands.TogglePreviewMatchesSent(); });
  for (int id : {ID_CAPTION_DISPLAY_PREVIEW_IMAGE, ID_SUBTITLE_DISPLAY_PREVIEW_IMAGE, ID_HIGHLIGHT_ROWS_DURING_AUTOSYNC, ID_HIGHLIGHT_ROWS_DURING_AUTOPREVIEW, ID_BLINKING_AUTOSYNC_STATUS, ID_BLINKING_AUTOPREVIEW_STATUS, ID_CAPTION_PREVIEW_IMAGE_MATCHES_LINES_SENT, ID_SUBTITLE_PREVIEW_IMAGE_MATCHES_LINES_SENT})
    OnUpdate(id, [this, style, id](CCmdUI& ui) {
      style->commands.UpdatePreviewOption(id, ui);
      m_app.AppendAcceleratorText(ui);
    });
  OnCommand(ID_BLACK_TEXT_ON_WHITE_BACKGROUND, [style] { style->commands.ToggleBlackTextOnWhite(); });
  OnUpdate(ID_BLACK_TEXT_ON_WHITE_BACKGROUND, [style](CCmdUI& ui) { style->commands.UpdateBlackTextOnWhite(ui); });
  for (int mode = 0; mode <= 2; ++mode) OnCommand(ID_SNAP_ALL_TO_BOTTOM + mode, [style, mode] { style->commands.SnapAll(mode); });
}
