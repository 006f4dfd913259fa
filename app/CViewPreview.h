// The main view's previews of the current caption row: the render state taken from the document, the
// settings and the device facade (raster, margins, colours, fonts), the renders into the main preview and
// the pop-up preview with the caption placed from the row's position values, the waveform strip's caption
// spans, the Pop-Up Preview Window command (32952) with its update rule, and the preview windows' messages
// (the pop-up closed itself, the operator dragged the caption). It owns the render state; the view creates
// it on its host (app/IViewHost.h), routes its command and messages to it and forwards its preview calls here.
#pragma once

#include <memory>

class CCaptionEditCtrl;
class IViewHost;
class CCapPreviewWnd;
class CConfiguration;
class IViewFrame;
struct CPreviewRenderState;

class CViewPreview {
public:
  CViewPreview(IViewHost& host, IViewFrame& frame);
  ~CViewPreview();

  // Registers 32952 with its update rule and the preview windows' messages on the view.
  void BuildCommands();

  // The render state rebuilt from the document, the settings and the device facade, and the renders.
  void RebuildRenderState();
  void UpdateCurrentRowDisplay(const CCaptionEditCtrl* pSource = nullptr);
  void LoadCurrentRowText(bool bRefresh, const CCaptionEditCtrl* pSource = nullptr);
  void UpdatePreviewGeometry();
  void UpdatePreviewMargins();
  void UpdatePreviewColors();
  void UpdateRenderAttributes();
  void ConfigureCaptionRenderer(bool bRender);
  // FALSE when nothing was rendered (also through pResult).
  bool RefreshPreview(bool bPopupOnly = false, bool* pResult = nullptr, bool bRedrawNow = true, bool bForce = false);
  // Preview 0 the main one, 1 the pop-up's; TRUE when rows were rendered and placed.
  bool RenderRowToPreview(int nPreview, int nRow);
  void UpdateWaveformCaptions(bool bForce);
  // Pop-Up Preview Window (32952): shown or hidden.
  void TogglePopupPreview();
  bool IsPopupPreviewShown() const;
  CCapPreviewWnd* GetPopupPreview() const;
  CPreviewRenderState& RenderState();
  // The caption face's load status of the last renderer configuration: 0 loaded, 1 the engine failed, 2
  // CFF outlines, 3 unsupported kerning (the first failure of a configuration stays).
  int GetFontLoadStatus() const;

private:
  void RenderMainPreview();
  void RenderPopupPreview(bool bPopupOnly);
  CCapPreviewWnd* MainPreview() const;

  IViewHost& m_host;
  IViewFrame& m_frame;
  CConfiguration* m_pConfiguration = nullptr;
  std::unique_ptr<CPreviewRenderState> m_pRender;
};
