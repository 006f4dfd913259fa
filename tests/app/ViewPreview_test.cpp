// The main view's caption previews on the running shell (offscreen): the render state of each device kind
// (raster, margins), the current row rendered and placed from its position values, a drag in the preview
// stored in the row, and the Pop-Up Preview Window command with the keyer and the window closing itself.
// Screenshots go to build/test-output/app/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <filesystem>

#include "LiveShellSupport.h"
#include "app/CCapFormView.h"
#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "app/CViewPreview.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGrid.h"
#include "ui/core/CCmdUI.h"
#include "ui/core/CommandIds.h"
#include "ui/qt/CUiLoop.h"
#include "video/render/CPreviewRenderState.h"
#include "video/CVideoCtrl.h"
#include "video/render/IPreviewKeyer.h"
#include "video/ui/CCapPreviewWnd.h"
#include "video/ui/CFullSizeImageWin.h"

namespace {

struct Shell : liveshell::FreshUser, liveshell::RunningShell {
  explicit Shell(const std::string& name) : liveshell::FreshUser(name) {}
  CCapFormView& View() { return *app.GetMainFrame()->GetActiveView(); }
  CCaptionControl& Facade() { return *app.m_pCaptionControl; }
};
using liveshell::Boxes;

std::string Shot(const std::string& name) {
  const std::string dir = std::string(QUILLO_BINARY_DIR) + "/test-output/app";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

void FillRows(CQuilloDoc& doc) {
  doc.DeleteContents();
  doc.SetRowText(1, "{\\rtf1 HELLO THERE}");
  doc.SetRowText(2, "{\\rtf1 Second row}");
  doc.NotifyChange({DocumentChange::Kind::DocumentReplaced});
}

// Whether glyphs were drawn inside the rectangle: pixels of another colour than its corner's (the ground).
bool HasLightPixel(const CClutBitmap& bmp, const RenderRect& rc) {
  if (rc.IsEmpty()) return false;
  const COLORREF ground = bmp.GetPixel(rc.left, rc.top);
  int n = 0;
  for (int32_t y = rc.top; y < rc.bottom; ++y)
    for (int32_t x = rc.left; x < rc.right; ++x) n += bmp.GetPixel(x, y) != ground;
  return n >= 20;
}

TEST(ViewPreview, RenderStateAndPlacementOfTheCurrentRow) {
  Boxes boxes;
  Shell s("view-preview-state");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  CCapFormView& view = s.View();
  FillRows(doc);
  // Type 46 in 1080 lines: margins of 500 (1/10000) are 96 pixels across and 54 down.
  s.app.m_pConfiguration->m_VideoMode = 4;
  DeviceAttribsBlock block;
  doc.GetDeviceAttribs(block, kCapDevGenericSubtitles);
  block.Margins = {500, 500, 500, 500};
  doc.SetDeviceAttribs(block, kCapDevGenericSubtitles);
  s.Facade().SelectDevice(kCapDevGenericSubtitles);
  view.RebuildRenderState();
  CPreviewRenderState& st = view.RenderState();
  EXPECT_EQ(st.raster, (PreviewRect{0, 0, 1920, 1080}));
  EXPECT_EQ(st.margins, (std::array<int32_t, 4>{96, 54, 96, 54}));
  EXPECT_EQ(view.GetPreview()->GetFontLoadStatus(), 0);
  CCapPreviewWnd* preview = view.GetPreviewWindow();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(view.GetPreview()->RenderRowToPreview(0, 1));
  EXPECT_TRUE(HasLightPixel(preview->GetBitmap(), preview->GetCaptionBounds()));
  // The default place is centred at the bottom of the preview's margins.
  const PreviewRect m = preview->GetMarginRect();
  EXPECT_EQ(preview->GetCaptionRect().bottom, m.bottom);

  // A caption device: a row at horizontal position 0.5 starts at column 16 of the 32 x 15 grid, whose
  // corner is the margins' (3 cells and 2 pixels in, 1 cell and 12 pixels down); columns and rows count
  // from there one cell each, column 0 and row 0 included.
  s.Facade().SelectDevice(kCapDevEegDe132);
  doc.SetHorzPos(1, 0.5f);
  doc.SetVertPos(1, 0.0f);
  view.RebuildRenderState();
  EXPECT_EQ(st.nColumns, 32);
  ASSERT_TRUE(view.GetPreview()->RenderRowToPreview(0, 1));
  const PreviewRect grid = preview->GetMarginRect();
  EXPECT_EQ(grid.left, 3 * st.nCellWidth + 2);
  EXPECT_EQ(grid.top, st.nCellHeight + 12);
  EXPECT_EQ(preview->GetCaptionLeft(), grid.left + 16 * st.nCellWidth);
  for (int column : {1, 3, 4}) {
    doc.SetHorzPos(1, column / 32.0f);
    doc.SetVertPos(1, 2 / 15.0f);
    ASSERT_TRUE(view.GetPreview()->RenderRowToPreview(0, 1));
    EXPECT_EQ(preview->GetCaptionLeft(), grid.left + column * st.nCellWidth) << "column " << column;
    EXPECT_EQ(preview->GetCaptionRect().top, grid.top + 2 * st.nCellHeight) << "column " << column;
  }
  doc.SetHorzPos(1, 0.5f);
  doc.SetVertPos(1, 0.0f);
  ASSERT_TRUE(view.GetPreview()->RenderRowToPreview(0, 1));
  EXPECT_TRUE(HasLightPixel(preview->GetBitmap(), preview->GetCaptionBounds()));
  preview->ShowCaption(true);
  preview->grab().toImage().save(QString::fromStdString(Shot("view-preview-line21.png")));
  doc.SetModifiedFlag(false);
}

void Mouse(QWidget* w, QEvent::Type type, QPoint pt, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(pt), QPointF(w->mapToGlobal(pt)), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

TEST(ViewPreview, DraggingTheCaptionStoresTheRowsPosition) {
  Boxes boxes;
  Shell s("view-preview-drag");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  CCapFormView& view = s.View();
  FillRows(doc);
  s.app.m_pConfiguration->m_VideoMode = 0;
  s.Facade().SelectDevice(kCapDevGenericSubtitles);
  CFormGridCore& grid = view.GetGrid()->Core();
  grid.MoveCurrentCell(1, 25);
  grid.SelectRows(1, 1);
  view.RebuildRenderState();
  CCapPreviewWnd* preview = view.GetPreviewWindow();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(preview->IsCaptionVisible());
  preview->grab().toImage().save(QString::fromStdString(Shot("view-preview-subtitle.png")));
  const PreviewRect rc = preview->GetCaptionRect();
  const QPoint inside((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  // Dragged far left and up: the row's position values become 0, 0.
  Mouse(preview, QEvent::MouseButtonPress, inside, Qt::LeftButton);
  Mouse(preview, QEvent::MouseMove, inside - QPoint(2000, 2000), Qt::LeftButton);
  Mouse(preview, QEvent::MouseButtonRelease, inside - QPoint(2000, 2000), Qt::NoButton);
  CUiLoop::Get().Messages().DispatchPending();
  float h = -5, v = -5;
  ASSERT_TRUE(doc.GetHorzPos(1, h));
  ASSERT_TRUE(doc.GetVertPos(1, v));
  EXPECT_EQ(h, 0.0f);
  EXPECT_EQ(v, 0.0f);
  // The refresh after the message places the caption there again.
  EXPECT_EQ(preview->GetCaptionRect().left, preview->GetMarginRect().left);
  EXPECT_EQ(preview->GetCaptionRect().top, preview->GetMarginRect().top);
  doc.SetModifiedFlag(false);
}

// A recording keyer that opens.
class RecordingKeyer : public IPreviewKeyer {
public:
  explicit RecordingKeyer(std::vector<std::string>& calls) : m_calls(calls) {}
  bool IsOpen() const override { return m_bOpen; }
  bool IsRs232() const override { return m_bRs232; }
  bool Open(bool b) override {
    m_calls.push_back(b ? "open rs232" : "open");
    m_bRs232 = b;
    return m_bOpen = true;
  }
  void GetPositionAdjustments(int32_t* l, int32_t* t, int32_t* r, int32_t* b) const override { *l = *t = *r = *b = 0; }
  bool SetWindow(int32_t, int32_t, int32_t, int32_t) override { return Record("window"); }
  bool SetStandardKeyCenter(int32_t, int32_t, bool, uint32_t) override { return Record("standard"); }
  bool SetTransparentKeyCenter(int32_t, int32_t, bool, uint32_t) override { return Record("transparent"); }
  bool SetKeyMode(int n) override { return Record("mode " + std::to_string(n)); }
  bool EnableKey() override { return Record("enable"); }
  int GetThreshold() const override { return 10; }
  bool SetThreshold(int) override { return Record("threshold"); }
  bool CutModeVideo() override { return Record("video"); }
  bool CutModeMix() override { return Record("mix"); }
  bool Freeze(bool b) override { return Record(b ? "freeze" : "unfreeze"); }

private:
  bool Record(const std::string& s) {
    m_calls.push_back(s);
    return true;
  }
  std::vector<std::string>& m_calls;
  bool m_bOpen = false, m_bRs232 = false;
};

TEST(ViewPreview, PopUpPreviewCommandOpensTheWindowWithTheKeyer) {
  Boxes boxes;
  Shell s("view-preview-popup");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  CCapFormView& view = s.View();
  CConfiguration& cfg = *s.app.m_pConfiguration;
  FillRows(doc);
  std::vector<std::string> calls;
  s.Frame().SetPreviewKeyer(std::make_unique<RecordingKeyer>(calls));
  s.Facade().SelectDevice(kCapDevMagniCoderPremier);
  view.RebuildRenderState();
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_FULL_SIZE_PREVIEW_WINDOW));
  CFullSizeImageWin* popup = s.Frame().FindFullSizeImageWin();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->IsPreviewVisible());
  EXPECT_TRUE(view.GetPreview()->IsPopupPreviewShown());
  EXPECT_EQ(cfg.m_FullWinOpen, 1);
  // Type 31 opens the keyer over RS-232, sets it up and cuts to the mix.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "open rs232");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "mix"), calls.end());
  EXPECT_TRUE(popup->IsKeyerMode());
  // The pop-up's preview shows the current row, rendered for its own raster.
  CCapPreviewWnd* inner = view.GetPopupPreview();
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(inner->IsCaptionVisible());
  EXPECT_TRUE(HasLightPixel(inner->GetBitmap(), inner->GetCaptionBounds()));
  popup->grab().toImage().save(QString::fromStdString(Shot("view-popup-preview.png")));
  // Reset Pop-Up Preview Window Position gives the shown window 541 x 412 at its default place, beside the
  // main window or inside it below its menus (not at 0, 0 over the menu bar), and keeps that place.
  popup->setGeometry(120, 80, 700, 500);
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_RESET_POP_UP_PREVIEW_WINDOW_POSITION));
  EXPECT_EQ(popup->pos(), view.DefaultToolWindowPlace(popup->frameGeometry().size(), true));
  EXPECT_NE(popup->pos(), QPoint(0, 0));
  EXPECT_EQ(popup->size(), QSize(541, 412));
  EXPECT_EQ(cfg.m_FullWinXPos, popup->pos().x());
  EXPECT_EQ(cfg.m_FullWinYPos, popup->pos().y());
  EXPECT_EQ(cfg.m_FullWinWidth, 541);
  EXPECT_EQ(cfg.m_FullWinHeight, 412);
  // With the main preview hidden by the full-screen grid, a refresh renders only the pop-up.
  view.GetPreviewWindow()->ClearCaption();
  inner->ClearCaption();
  cfg.m_FullScrnGrid = 1;
  EXPECT_TRUE(view.RefreshPreview());
  EXPECT_FALSE(view.GetPreviewWindow()->IsCaptionVisible());
  EXPECT_TRUE(inner->IsCaptionVisible());
  cfg.m_FullScrnGrid = 0;
  // Again: hidden, its place kept, the keyer back to video, the video with the main preview.
  calls.clear();
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_FULL_SIZE_PREVIEW_WINDOW));
  EXPECT_FALSE(popup->IsPreviewVisible());
  EXPECT_EQ(cfg.m_FullWinOpen, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"video"}));
  EXPECT_EQ(s.app.m_pVideoCtrl->GetTag(), 0);
  // Shown once more and closed by the operator: the view hears of it and takes the video back.
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_FULL_SIZE_PREVIEW_WINDOW));
  EXPECT_EQ(s.app.m_pVideoCtrl->GetTag(), 1);
  popup->close();
  CUiLoop::Get().Messages().DispatchPending();
  EXPECT_EQ(cfg.m_FullWinOpen, 0);
  EXPECT_EQ(s.app.m_pVideoCtrl->GetTag(), 0);
  EXPECT_FALSE(view.GetPreview()->IsPopupPreviewShown());
  doc.SetModifiedFlag(false);
}

// The preview module owns the render state, the pop-up command and its update rule; the view routes 32952
// to it and its preview calls reach the same state.
TEST(ViewPreview, TheModuleOwnsThePopUpCommandAndTheRenderState) {
  Boxes boxes;
  Shell s("view-preview-module");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  CCapFormView& view = s.View();
  FillRows(doc);
  CViewPreview* preview = view.GetPreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(&preview->RenderState(), &view.RenderState());
  EXPECT_TRUE(view.HasCommandHandler(ID_FULL_SIZE_PREVIEW_WINDOW));
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown);
    ASSERT_TRUE(s.Frame().ExecuteCommand(ID_FULL_SIZE_PREVIEW_WINDOW));
    EXPECT_EQ(preview->IsPopupPreviewShown(), shown);
    CCmdUI ui(ID_FULL_SIZE_PREVIEW_WINDOW);
    ASSERT_TRUE(view.OnUpdateCmdMsg(ui));
    EXPECT_TRUE(ui.IsEnabled());
    EXPECT_EQ(ui.GetCheck(), shown ? 1 : 0);
  }
  doc.SetModifiedFlag(false);
}

}  // namespace
