// The view's trigger module on a fake host: it owns the link, wink trigger and rating commands with their
// update rules; in the editor the final check and the page setup still come with them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CCapFormView.h"
#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "app/CViewTriggerCommands.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGrid.h"
#include "grid/CFormGridCore.h"
#include "ui/core/CCmdUI.h"
#include "FakeViewHost.h"
#include "LiveShellSupport.h"
#include "ui/core/CommandIds.h"

namespace {

struct Shell : liveshell::FreshUser, liveshell::RunningShell {
  explicit Shell(const std::string& name) : liveshell::FreshUser(name) {}
};
using liveshell::Boxes;

TEST(ViewTriggerModule, TheModuleOwnsTheTriggerCommandsAndTheirRules) {
  Boxes boxes;
  fakeview::Host host;
  CViewTriggerCommands triggers(host);
  triggers.BuildCommands();
  CQuilloDoc& doc = host.doc;
  std::vector<int> ids = {ID_WEBTV_LINK,
                          ID_EDIT_WINK_SHORT_TRIGGER,
                          ID_EDIT_V_CHIP_RATING,
                          ID_WINK_TRIGGER_DEFAULTS,
                          ID_V_CHIP_PROPERTIES,
                          ID_DELETE_WEB_TV_LINK,
                          ID_DELETE_WINK_SHORT_TRIGGER,
                          ID_DELETE_RATING,
                          ID_VCHIP_SYSTEM_MPAA,
                          ID_VCHIP_SYSTEM_US_TV,
                          ID_VCHIP_SYSTEM_CANADIAN_ENGLISH,
                          ID_VCHIP_SYSTEM_CANADIAN_FRENCH,
                          ID_CLEAR_ALL_PACKETS};
  for (int id = ID_VCHIP_MPAA_NA; id <= ID_VCHIP_FLAG_DIALOG; ++id) ids.push_back(id);
  for (int id = ID_VCHIP_CANADIAN_ENGLISH_E; id <= ID_VCHIP_CANADIAN_FRENCH_18_ANS_PLUS; ++id) ids.push_back(id);
  for (int id : ids) EXPECT_TRUE(host.HasCommandHandler(id)) << id;

  // The rules: the rating systems for a caption device only; the deletes only where there is something
  // to delete.
  while (doc.GetRowCount() < 2) doc.AppendEmptyRow();
  host.grid->Core().SelectRows(1, 2);
  struct Case {
    int nId;
    bool bCaptionDevice, bEnabled;
  };
  const Case cases[] = {{ID_VCHIP_SYSTEM_MPAA, true, true},
                        {ID_VCHIP_SYSTEM_MPAA, false, false},
                        {ID_VCHIP_SYSTEM_CANADIAN_ENGLISH, true, true},
                        {ID_DELETE_WEB_TV_LINK, true, false},
                        {ID_DELETE_WINK_SHORT_TRIGGER, true, false},
                        {ID_DELETE_RATING, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nId);
    SCOPED_TRACE(c.bCaptionDevice);
    host.cc.SelectDevice(c.bCaptionDevice ? kCapDevUltechUde400 : kCapDevLinkHde3000);
    CCmdUI ui(c.nId);
    ASSERT_TRUE(host.OnUpdateCmdMsg(ui));
    EXPECT_EQ(ui.IsEnabled(), c.bEnabled);
  }
  // Clear All Packets leaves a subtitle device alone.
  host.cc.SelectDevice(kCapDevLinkHde3000);
  EXPECT_TRUE(host.OnCmdMsg(ID_CLEAR_ALL_PACKETS));
  EXPECT_FALSE(host.cc.IsDeviceOpen());
  EXPECT_TRUE(boxes.shown.empty());
}

// In the editor the module's commands are the view's, and the final check and the page setup are routed with
// them.
TEST(ViewTriggerModule, TheViewRoutesThemWithTheFinalCheckAndPageSetup) {
  Boxes boxes;
  Shell s("view-trigger-module");
  ASSERT_TRUE(s.ok);
  CCapFormView& view = *s.app.GetMainFrame()->GetActiveView();
  ASSERT_NE(view.GetTriggerCommands(), nullptr);
  for (int id : {ID_WEBTV_LINK, ID_VCHIP_SYSTEM_MPAA, ID_CLEAR_ALL_PACKETS})
    EXPECT_TRUE(view.HasCommandHandler(id)) << id;
  for (int id : {ID_CAPTION_FINAL_CHECKING, ID_SUBTITLE_FINAL_CHECKING, ID_FILE_PAGE_SETUP})
    EXPECT_TRUE(view.HasCommandHandler(id)) << id;
  EXPECT_TRUE(boxes.shown.empty());
  s.app.GetDocument()->SetModifiedFlag(false);
}

}  // namespace
