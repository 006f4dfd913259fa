// What every command of the editor shows in its menu item, in the states its update rules tell apart: whether
// it is enabled and checked, the item's text with its key, and whether the view itself runs it and keeps its
// rule; and the tool tips of the view's panel buttons and the items of the grid's context menus. Written out as text and compared with the table the editor held before the view's commands became
// one row each (tests/app/data/ViewCommandStates.table). Run with QUILLO_REGENERATE=1 to rewrite the table
// (then review the diff).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "ui/core/CommandIds.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "grid/GridMenus.h"
#include "tests/TestFiles.h"
#include "ui/qt/CToggleButton.h"
#include "tests/app/LiveShellSupport.h"
#include "ui/core/CCmdUI.h"
#include "ui/core/CCommandRouter.h"

namespace {

struct CommandRow {
  int nID;
  const char* pszMenu;
};
const CommandRow kCommands[] = {
#define QUILLO_COMMAND(symbol, id, name, menu, tip) {id, menu},
#include "ui/core/Commands.inc"
#undef QUILLO_COMMAND
};

struct Shell : liveshell::FreshUser, liveshell::RunningShell {
  Shell() : liveshell::FreshUser("view-command-states") {}
};

void DumpState(std::ostringstream& s, const std::string& state, Shell& shell) {
  const CCommandRouter& router = *shell.Frame().GetRouter();
  CCapFormView& view = shell.View();
  for (const CommandRow& c : kCommands) {
    CCmdUI ui(c.nID, CmdUIKind::MenuItem, c.pszMenu ? c.pszMenu : "");
    router.UpdateCommandUI(ui);
    s << state << " " << c.nID << (ui.IsEnabled() ? " on" : " off") << " check " << ui.GetCheck() << " text \""
      << ui.GetText() << "\"" << (view.HasCommandHandler(c.nID) ? " view-runs" : "")
      << (view.HasUpdateHandler(c.nID) ? " view-rule" : "") << "\n";
  }
}

TEST(ViewCommandStates, EveryCommandsMenuStateAsTheTableHoldsIt) {
  liveshell::Boxes boxes;
  Shell shell;
  ASSERT_TRUE(shell.ok);
  CQuilloDoc& doc = shell.Doc();
  while (doc.GetRowCount() < 3) doc.AppendEmptyRow();
  ASSERT_TRUE(doc.SetRowText(1, "{\\rtf1 one two}"));
  shell.Grid().Core().GotoRow(1);
  shell.Grid().Core().SelectRows(1, 2);
  CCaptionControl& cc = *shell.app.m_pCaptionControl;

  std::ostringstream s;
  const struct {
    const char* pszState;
    int nDevice;
    std::function<void()> enter, leave;
  } states[] = {
      {"caption", kCapDevUltechUde400, [] {}, [] {}},
      {"subtitle", kCapDevLinkHde3000, [] {}, [] {}},
      {"caption-busy", kCapDevUltechUde400, [&doc] { doc.m_bBusy = true; }, [&doc] { doc.m_bBusy = false; }},
      {"caption-autosync", kCapDevUltechUde400,
       [&doc] {
         doc.m_bBusy = true;
         doc.m_bAutoSyncRunning = true;
         doc.m_nPlayoutMode = 1;
       },
       [&doc] {
         doc.m_bBusy = false;
         doc.m_bAutoSyncRunning = false;
         doc.m_nPlayoutMode = 0;
       }},
  };
  for (const auto& state : states) {
    cc.SelectDevice(state.nDevice);
    state.enter();
    DumpState(s, state.pszState, shell);
    state.leave();
  }
  cc.SelectDevice(kCapDevUltechUde400);
  doc.SetModifiedFlag(false);
  for (const CommandRow& c : kCommands)
    if (const CToggleButton* b = shell.View().GetButton(c.nID))
      s << "button " << c.nID << " tip \"" << b->toolTip().toStdString() << "\"\n";
  for (int id : {2017, 2019})
    if (const CToggleButton* b = shell.View().GetButton(id))
      s << "button " << id << " tip \"" << b->toolTip().toStdString() << "\"\n";
  for (int menu : {108, 150, 157, 158, 159, 160, 193, 194, 195, 196, 197, 198, 199})
    for (const MenuNode& item : LoadGridMenu(menu).children)
      s << "grid menu " << menu << " item " << item.nId << " \"" << item.strText << "\"\n";

  const std::string path = std::string(QUILLO_SOURCE_DIR) + "/tests/app/data/ViewCommandStates.table";
  const std::string actual = s.str();
  const std::string expected = ReadWholeFile(path);
  if (actual != expected && RegenerateGoldenFiles()) {
    WriteWholeFile(path, actual);
    std::cerr << "rewrote " << path << "\n";
  } else if (actual != expected) {
    const std::string out = ::testing::TempDir() + "ViewCommandStates.table";
    std::ofstream(out, std::ios::binary) << actual;
    FAIL() << "the commands' states differ from " << path << "; what the editor shows now is in " << out;
  }
}

}  // namespace
