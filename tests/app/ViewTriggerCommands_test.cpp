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
  std::vector<int> ids = {32888, 32955, 32962, 32957, 32987, 33025, 33026, 33027, 32965, 32966, 33056, 33057,
                          33052};
  for (int id = 32968; id <= 32986; ++id) ids.push_back(id);
  for (int id = 33058; id <= 33070; ++id) ids.push_back(id);
  for (int id : ids) EXPECT_TRUE(host.HasCommandHandler(id)) << id;

  // The rules: the rating systems for a caption device only; the deletes only where there is something
  // to delete.
  while (doc.GetRowCount() < 2) doc.AppendEmptyRow();
  host.grid->Core().SelectRows(1, 2);
  struct Case {
    int nId;
    bool bCaptionDevice, bEnabled;
  };
  const Case cases[] = {{32965, true, true},  {32965, false, false}, {33056, true, true},
                        {33025, true, false}, {33026, true, false},  {33027, true, false}};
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
  EXPECT_TRUE(host.OnCmdMsg(33052));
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
  for (int id : {32888, 32965, 33052}) EXPECT_TRUE(view.HasCommandHandler(id)) << id;
  for (int id : {32890, 33013, 57605}) EXPECT_TRUE(view.HasCommandHandler(id)) << id;
  EXPECT_TRUE(boxes.shown.empty());
  s.app.GetDocument()->SetModifiedFlag(false);
}

}  // namespace
