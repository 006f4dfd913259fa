// The view's margin and subtitle-image commands over a document: the working area each device kind gives the
// margin dialog, and what OK and Cancel leave behind (timing-check flags, the stored margins); the image
// font a renderer cannot load; the image colours with the row's background type as one undo step.
#include <gtest/gtest.h>

#include "app/CCapFormView.h"
#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "app/CViewImageCommands.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGrid.h"
#include "grid/CFormGridCore.h"
#include "grid/ImageDialogs.h"
#include "ui/core/CCmdUI.h"
#include "video/render/CT2KFont.h"
#include "FakeViewHost.h"
#include "LiveShellSupport.h"
#include "ui/core/CommandIds.h"

namespace {

// A running editor on a fresh user's folders, message boxes answered and recorded.
struct Shell : liveshell::FreshUser, liveshell::RunningShell {
  explicit Shell(const std::string& name) : liveshell::FreshUser(name) {}
};
using liveshell::Boxes;

struct Seen {
  int nType = -1;
  bool bCaptionGrid = false;
  int nWidth = 0, nHeight = 0;
};

TEST(MarginCommands, CaptionGridOrSubtitleAreaAndTimingFlagsClearedOnOk) {
  Boxes boxes;
  Shell s("margin-commands");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  CCapFormView& view = *s.app.GetMainFrame()->GetActiveView();
  doc.SetStartTimeText(1, "00:00:01:00");
  doc.SetStartTimeText(2, "00:00:03:00");
  ASSERT_TRUE(doc.SetTimingFlags(1, 0x0003));
  ASSERT_TRUE(doc.SetTimingFlags(2, 0x0001));

  // A caption device: the 32 x 15 caption grid; Cancel keeps the flags.
  s.app.m_pCaptionControl->SelectDevice(kCapDevUltechUde400);
  Seen seen;
  EXPECT_FALSE(view.GetImageCommands()->RunMarginSettings([&](CQuilloDoc&, CConfiguration&, int t, bool grid, int w, int h) {
    seen = {t, grid, w, h};
    return false;
  }));
  EXPECT_EQ(seen.nType, kCapDevUltechUde400);
  EXPECT_TRUE(seen.bCaptionGrid);
  EXPECT_EQ(seen.nWidth, 32);
  EXPECT_EQ(seen.nHeight, 15);
  uint16_t w = 0;
  ASSERT_TRUE(doc.GetTimingFlags(1, w));
  EXPECT_EQ(w, 0x0003);

  // A subtitle device: the preview's subtitle area in pixels; OK clears every row's timing-check flags.
  s.app.m_pCaptionControl->SelectDevice(kCapDevLinkHde3000);
  EXPECT_TRUE(view.GetImageCommands()->RunMarginSettings([&](CQuilloDoc& d, CConfiguration& cfg, int t, bool grid, int wd, int ht) {
    seen = {t, grid, wd, ht};
    MarginSettingsRules r(t, grid, wd, ht);
    MarginSettingsValues v = r.Load(d, cfg);
    v.margins[0] = wd / 10;
    r.Store(v, d, cfg);
    return true;
  }));
  EXPECT_EQ(seen.nType, kCapDevLinkHde3000);
  EXPECT_FALSE(seen.bCaptionGrid);
  EXPECT_GT(seen.nWidth, 32);
  EXPECT_GT(seen.nHeight, 15);
  for (int row : {1, 2}) {
    ASSERT_TRUE(doc.GetTimingFlags(row, w));
    EXPECT_EQ(w, 0) << row;
  }
  DeviceAttribsBlock block;
  ASSERT_TRUE(doc.GetDeviceAttribs(block, kCapDevLinkHde3000));
  // A tenth of the width, kept in 1/10000 of it.
  const int shown = seen.nWidth / 10;
  EXPECT_EQ(block.Margins[0], static_cast<int>(shown * 10000.0 / seen.nWidth + 0.5));
  doc.SetModifiedFlag(false);
}

TEST(ImageFontCommand, NewFontAndTheGridFontQuestion) {
  Boxes boxes;
  Shell s("image-font-command");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  CCapFormView& view = *s.app.GetMainFrame()->GetActiveView();
  s.app.m_pCaptionControl->SelectDevice(kCapDevLinkHde3000);
  auto choose = [](const char16_t* face) {
    return [face](CConfiguration& cfg, CQuilloDoc& d, bool bFixed, int nType) {
      EXPECT_FALSE(bFixed);
      EXPECT_EQ(nType, kCapDevLinkHde3000);
      ImageFontRules r(bFixed, nType);
      ImageFontValues v = r.Load(d, cfg);
      v.font.SetFaceName(face);
      r.Store(v, d, cfg);
      return true;
    };
  };
  CHARFORMATW grid;
  doc.GetGridFont(grid);
  const std::u16string gridFace = grid.FaceName();

  // No: the caption font changes, the grid keeps its face.
  boxes.answer = IDNO;
  ASSERT_TRUE(view.GetImageCommands()->RunImageFont(choose(u"DejaVu Sans")));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], "Do you want to update the font used in the edit grid?");
  CHARFORMATW cf;
  doc.GetCaptionFont(cf);
  EXPECT_EQ(cf.FaceName(), u"DejaVu Sans");
  doc.GetGridFont(grid);
  EXPECT_EQ(grid.FaceName(), gridFace);

  // Yes: the grid takes the new face too.
  boxes.answer = IDYES;
  ASSERT_TRUE(view.GetImageCommands()->RunImageFont(choose(u"DejaVu Serif")));
  doc.GetGridFont(grid);
  EXPECT_EQ(grid.FaceName(), u"DejaVu Serif");

  // Cancel asks nothing.
  boxes.shown.clear();
  EXPECT_FALSE(view.GetImageCommands()->RunImageFont([](CConfiguration&, CQuilloDoc&, bool, int) { return false; }));
  EXPECT_TRUE(boxes.shown.empty());
  doc.SetModifiedFlag(false);
}

CViewImageCommands::ImageFontDialogFn ChooseFace(const char16_t* face) {
  return [face](CConfiguration& cfg, CQuilloDoc& d, bool bFixed, int nType) {
    ImageFontRules r(bFixed, nType);
    ImageFontValues v = r.Load(d, cfg);
    v.font.SetFaceName(face);
    v.nKerning = 4;
    r.Store(v, d, cfg);
    return true;
  };
}

TEST(ImageFontCommand, AFontTheRendererCannotLoadIsRefusedWithItsReason) {
  Boxes boxes;
  Shell s("image-font-load-errors");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  CCapFormView& view = *s.app.GetMainFrame()->GetActiveView();
  s.app.m_pCaptionControl->SelectDevice(kCapDevLinkHde3000);
  CHARFORMATW before;
  doc.GetCaptionFont(before);
  struct Case {
    int nStatus;
    const char* pszText;
  } cases[] = {
      {kFontLoadEngine,
       "Error! Quillora was unable to load the Odd font.\r\n\r\nAn out-of-memory error occurred attempting to load "
       "this font."},
      {kFontLoadKerning,
       "Error! Quillora was unable to load the Odd font.\r\n\r\nThe Odd font contains kerning info\r\nthat is not "
       "compatible with Quillora."},
      {kFontLoadNotUsable,
       "Error! Quillora was unable to load the Odd font.\r\n\r\nThe Odd font contains CFF (PostScript) data.\r\n"
       "Quillora requires fonts containing TrueType data."},
  };
  for (const Case& c : cases) {
    boxes.shown.clear();
    std::u16string checked;
    ASSERT_TRUE(view.GetImageCommands()->RunImageFont(ChooseFace(u"Odd"), [&](const CHARFORMATW& cf) {
      checked = cf.FaceName();
      return c.nStatus;
    }));
    EXPECT_EQ(checked, u"Odd");
    // The warning alone: no grid-font question; the previous font is back, the rest of the dialog stays.
    ASSERT_EQ(boxes.shown.size(), 1u) << c.nStatus;
    EXPECT_EQ(boxes.shown[0], c.pszText);
    CHARFORMATW cf;
    doc.GetCaptionFont(cf);
    EXPECT_EQ(cf.FaceName(), before.FaceName());
    EXPECT_EQ(doc.GetImageKerning(), 4);
  }

  // The glyph source itself: a PostScript-outline face is refused, a TrueType one taken.
  boxes.shown.clear();
  boxes.answer = IDNO;
  ASSERT_TRUE(view.GetImageCommands()->RunImageFont(ChooseFace(u"Cantarell")));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown[0].find("The Cantarell font contains CFF (PostScript) data."), std::string::npos)
      << boxes.shown[0];
  CHARFORMATW cf;
  doc.GetCaptionFont(cf);
  EXPECT_EQ(cf.FaceName(), before.FaceName());
  boxes.shown.clear();
  ASSERT_TRUE(view.GetImageCommands()->RunImageFont(ChooseFace(u"DejaVu Sans")));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], "Do you want to update the font used in the edit grid?");
  doc.GetCaptionFont(cf);
  EXPECT_EQ(cf.FaceName(), u"DejaVu Sans");
  doc.SetModifiedFlag(false);
}

// ---- Image Colors and Background Translucency ----------------------------------------------------------

TEST(ImageColorsCommands, RowTypeIsOneUndoStepAndTheSelectionFollowsTheBlock) {
  Boxes boxes;
  Shell s("image-colors-commands");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  CCapFormView& view = *s.app.GetMainFrame()->GetActiveView();
  CFormGridCore& g = view.GetGrid()->Core();
  while (doc.GetRowCount() < 4) doc.AppendEmptyRow();
  s.app.m_pCaptionControl->SelectDevice(kCapDevLinkHde3000);
  ASSERT_TRUE(g.GotoRow(2));
  auto rowType = [&doc](int r) {
    int t = -1, v = 0;
    doc.GetRowBackground(r, t, v);
    return t;
  };

  // Image Colors for the current row: the stand-in picks Fill Row for the row alone; one undo takes it back.
  int seenRow = 0;
  bool hadSixteen = false;
  auto chooseType = [&](int type, bool bGlobal) {
    return [&, type, bGlobal](int nRow, CQuilloDoc& d, CCaptionControl& facade, CConfiguration& cfg,
                              const ImageColorsPickers& pickers) {
      seenRow = nRow;
      hadSixteen = static_cast<bool>(pickers.pickSixteen);
      const ImageColorsRules r(facade.GetDeviceIndex(), facade.IsCaptionDevice());
      ImageColorsValues v = r.Load(d, cfg, nRow);
      v.nBackgroundType = type;
      v.bGlobal = bGlobal;
      r.Store(v, d, cfg, nRow, &facade.GetBlock(), pickers.setRowType);
      return true;
    };
  };
  ASSERT_TRUE(view.GetImageCommands()->RunImageColors(ID_IMAGE_COLORS, chooseType(kBackgroundFillRow, false)));
  EXPECT_EQ(seenRow, 2);
  EXPECT_TRUE(hadSixteen);
  EXPECT_EQ(rowType(2), kBackgroundFillRow);
  EXPECT_EQ(rowType(3), kBackgroundNormal);
  ASSERT_TRUE(g.Undo());
  EXPECT_EQ(rowType(2), kBackgroundNormal);
  ASSERT_TRUE(g.Redo());
  EXPECT_EQ(rowType(2), kBackgroundFillRow);

  // Background Translucency with one type for all records: the selected rows take the block's type.
  g.SelectRows(3, 4);
  ASSERT_TRUE(view.GetImageCommands()->RunImageColors(ID_BACKGROUND_TRANSLUCENCY, chooseType(kBackgroundBox, true)));
  EXPECT_TRUE(doc.m_bGlobalColors);
  for (int r : {3, 4}) EXPECT_EQ(rowType(r), kBackgroundBox) << r;
  EXPECT_EQ(rowType(1), kBackgroundNormal);

  // Image Colors gives the selection the type only when the document uses background images.
  g.SelectRows(1, 1);
  ASSERT_TRUE(view.GetImageCommands()->RunImageColors(ID_IMAGE_COLORS, chooseType(kBackgroundTransparent, true)));
  EXPECT_EQ(rowType(1), kBackgroundNormal);
  doc.m_bUsesBackgroundImages = true;
  ASSERT_TRUE(view.GetImageCommands()->RunImageColors(ID_IMAGE_COLORS, chooseType(kBackgroundTransparent, true)));
  EXPECT_EQ(rowType(1), kBackgroundTransparent);

  // Background Translucency is for subtitle devices; Image Colors for any idle view.
  auto enabled = [&view](int id) {
    CCmdUI ui(id);
    EXPECT_TRUE(view.OnUpdateCmdMsg(ui)) << id;
    return ui.IsEnabled();
  };
  EXPECT_TRUE(enabled(ID_BACKGROUND_TRANSLUCENCY));
  EXPECT_TRUE(enabled(ID_IMAGE_COLORS));
  s.app.m_pCaptionControl->SelectDevice(kCapDevUltechUde400);
  EXPECT_FALSE(enabled(ID_BACKGROUND_TRANSLUCENCY));
  EXPECT_TRUE(enabled(ID_IMAGE_COLORS));

  // Cancel leaves the document alone.
  doc.SetModifiedFlag(false);
  EXPECT_FALSE(view.GetImageCommands()->RunImageColors(
      ID_BACKGROUND_TRANSLUCENCY,
      [](int, CQuilloDoc&, CCaptionControl&, CConfiguration&, const ImageColorsPickers&) { return false; }));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace

// ---- The image module -------------------------------------------------------------------------------------

// The image module on a fake host owns the margin, font and colour commands with their update rules; in the
// editor the view routes them to it, and its calls of the operations reach the module's.
TEST(ViewImageModule, TheModuleOwnsTheImageCommandsAndTheirRules) {
  Boxes boxes;
  fakeview::Host host;
  CViewImageCommands module(host);
  module.BuildCommands();
  CViewImageCommands* images = &module;
  CQuilloDoc& doc = host.doc;
  for (int id : {ID_IMAGE_COLORS, ID_BACKGROUND_TRANSLUCENCY, ID_SET_SUBTITLE_IMAGE_FONT, ID_SET_CAPTION_MARGINS,
                 ID_SET_SUBTITLE_MARGINS, ID_MARGINS_PADDING})
    EXPECT_TRUE(host.HasCommandHandler(id)) << id;
  for (int id : {ID_IMAGE_COLORS, ID_BACKGROUND_TRANSLUCENCY, ID_MARGINS_PADDING})
    EXPECT_TRUE(host.HasUpdateHandler(id)) << id;

  // The module's operation and the view's call of it are one: both see the same working area.
  Shell s("view-image-module");
  ASSERT_TRUE(s.ok);
  CCapFormView& view = *s.app.GetMainFrame()->GetActiveView();
  ASSERT_NE(view.GetImageCommands(), nullptr);
  for (int id : {ID_IMAGE_COLORS, ID_BACKGROUND_TRANSLUCENCY, ID_SET_SUBTITLE_IMAGE_FONT, ID_SET_CAPTION_MARGINS,
                 ID_SET_SUBTITLE_MARGINS, ID_MARGINS_PADDING})
    EXPECT_TRUE(view.HasCommandHandler(id)) << id;
  host.cc.SelectDevice(kCapDevUltechUde400);
  s.app.m_pCaptionControl->SelectDevice(kCapDevUltechUde400);
  int calls = 0;
  auto cancel = [&calls](CQuilloDoc&, CConfiguration&, int, bool, int, int) {
    ++calls;
    return false;
  };
  auto captionGrid = [&calls](CQuilloDoc&, CConfiguration&, int, bool grid, int w, int h) {
    EXPECT_TRUE(grid);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 15);
    ++calls;
    return false;
  };
  EXPECT_FALSE(images->RunMarginSettings(captionGrid));
  EXPECT_FALSE(view.GetImageCommands()->RunMarginSettings(captionGrid));
  EXPECT_EQ(calls, 2);

  // The rules: nothing runs while the document is busy, and the margins button needs no more.
  struct Case {
    int nId;
    bool bSubtitles, bBusy, bEnabled;
  };
  const Case cases[] = {
      {ID_IMAGE_COLORS, false, false, true},
      {ID_IMAGE_COLORS, false, true, false},
      {ID_BACKGROUND_TRANSLUCENCY, false, false, false},
      {ID_BACKGROUND_TRANSLUCENCY, true, false, true},
      {ID_BACKGROUND_TRANSLUCENCY, true, true, false},
      {ID_MARGINS_PADDING, false, false, true},
      {ID_MARGINS_PADDING, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nId);
    host.cc.SelectDevice(c.bSubtitles ? kCapDevLinkHde3000 : kCapDevUltechUde400);
    doc.m_bBusy = c.bBusy;
    CCmdUI ui(c.nId);
    ASSERT_TRUE(host.OnUpdateCmdMsg(ui));
    EXPECT_EQ(ui.IsEnabled(), c.bEnabled);
    calls = 0;
    EXPECT_FALSE(images->RunMarginSettings(cancel));
    EXPECT_EQ(calls, c.bBusy ? 0 : 1);
  }
  doc.m_bBusy = false;
  EXPECT_TRUE(boxes.shown.empty());
}
