// The view's margin and subtitle-image commands over a document: the working area each device kind gives the
// margin dialog, and what OK and Cancel leave behind (timing-check flags, the stored margins).
#include <gtest/gtest.h>

#include "app/CCapFormView.h"
#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "grid/ImageDialogs.h"
#include "LiveShellSupport.h"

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
  EXPECT_FALSE(view.RunMarginSettings([&](CQuilloDoc&, CConfiguration&, int t, bool grid, int w, int h) {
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
  EXPECT_TRUE(view.RunMarginSettings([&](CQuilloDoc& d, CConfiguration& cfg, int t, bool grid, int wd, int ht) {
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
  ASSERT_TRUE(view.RunImageFont(choose(u"DejaVu Sans")));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], "Do you want to update the font used in the edit grid?");
  CHARFORMATW cf;
  doc.GetCaptionFont(cf);
  EXPECT_EQ(cf.FaceName(), u"DejaVu Sans");
  doc.GetGridFont(grid);
  EXPECT_EQ(grid.FaceName(), gridFace);

  // Yes: the grid takes the new face too.
  boxes.answer = IDYES;
  ASSERT_TRUE(view.RunImageFont(choose(u"DejaVu Serif")));
  doc.GetGridFont(grid);
  EXPECT_EQ(grid.FaceName(), u"DejaVu Serif");

  // Cancel asks nothing.
  boxes.shown.clear();
  EXPECT_FALSE(view.RunImageFont([](CConfiguration&, CQuilloDoc&, bool, int) { return false; }));
  EXPECT_TRUE(boxes.shown.empty());
  doc.SetModifiedFlag(false);
}

}  // namespace
