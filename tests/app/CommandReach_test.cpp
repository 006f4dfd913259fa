// Every command the editor handles can be reached by the user: a menu item, a toolbar button or the key map
// (Customize Keystrokes, and the default keys). The few that only a dialog, a context menu or a posted
// message sends are named below with where they come from.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/CMainFrame.h"
#include "app/resources/ControlIds.h"
#include "grid/GridMenus.h"
#include "tests/app/LiveShellSupport.h"
#include "ui/core/CommandIds.h"

using liveshell::Boxes;
using liveshell::FreshUser;
using liveshell::RunningShell;

namespace {

struct CommandRow {
  int nID;
  const char* pszSymbol;
};
const CommandRow kCommands[] = {
#define QUILLO_COMMAND(symbol, id, name, menu, tip) {id, #symbol},
#include "ui/core/Commands.inc"
#undef QUILLO_COMMAND
};

std::set<int> ReachableIds() {
  std::set<int> ids;
#define QUILLO_MENU_POPUP(menu, depth, text)
#define QUILLO_MENU_SEPARATOR(menu, depth)
#define QUILLO_MENU_ITEM(menu, depth, command) ids.insert(command);
#include "app/resources/Menus.inc"
#undef QUILLO_MENU_ITEM
#undef QUILLO_MENU_SEPARATOR
#undef QUILLO_MENU_POPUP
#define QUILLO_TOOLBAR_BUTTON(toolbar, command) ids.insert(command);
#include "app/resources/Toolbars.inc"
#undef QUILLO_TOOLBAR_BUTTON
#define QUILLO_KEYMAP_COMMAND(group, command) ids.insert(command);
#include "app/resources/KeymapCommands.inc"
#undef QUILLO_KEYMAP_COMMAND
#define QUILLO_DEFAULT_KEY(modifiers, key, command) ids.insert(command);
#define QUILLO_FORCED_KEY(modifiers, key, command) ids.insert(command);
#include "app/resources/DefaultKeys.inc"
#undef QUILLO_FORCED_KEY
#undef QUILLO_DEFAULT_KEY
  // The buttons of the main window's panels.
#define QUILLO_DIALOG(id, caption, width, height)
#define QUILLO_CONTROL(dialog, kind, id, text, x, y, w, h, style) \
  if (std::string_view(#dialog) == "IDD_MAIN_FORM") ids.insert(id);
#include "app/resources/Dialogs.inc"
#undef QUILLO_CONTROL
#undef QUILLO_DIALOG
  // The menus the grid's cells open (the time-code, editing, mode, justification, trigger and live menus).
  for (int menu = 100; menu < 1000; ++menu) {
    std::vector<int> items;
    CollectMenuCommands(LoadGridMenu(menu), items);
    ids.insert(items.begin(), items.end());
  }
  return ids;
}

// Handled commands with no menu item, button or key, and what sends each.
struct SentBy {
  int nFirst, nLast;
  const char* pszBy;
};
const SentBy kSentOnlyBy[] = {
    {32000, 32018, "the colour menu of the text-colour button"},
    {33245, 33245, "the speech job, when the stored cloud credentials are missing"},
    // Below: handled, with no place in a menu, a toolbar or the key map that the Parts give.
    {32799, 32799, "none: the Format menu's bold flash twin of 32020"},
    {32843, 32843, "none: a justify-and-position code"},
    {32850, 32851, "none: justify-and-position codes"},
    {32853, 32853, "none: a justify-and-position code"},
    {32872, 32873, "none: justify-and-position codes"},
    {32965, 32986, "none: the V-chip rating systems, values and content flags"},
    {33056, 33070, "none: the Canadian V-chip rating systems and values"},
    {33136, 33137, "none: the import and export wizards opened on their caption-data kind"},
    {33154, 33155, "none: the import and export wizards opened on their web kind"},
    {33217, 33217, "none: the second entry of Convert Time Code"},
};

const SentBy* SentOnlyBy(int nID) {
  for (const SentBy& s : kSentOnlyBy)
    if (nID >= s.nFirst && nID <= s.nLast) return &s;
  return nullptr;
}

TEST(CommandReach, EveryHandledCommandHasAMenuItemAButtonOrAKey) {
  FreshUser user("command-reach");
  Boxes boxes;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  const std::set<int> reachable = ReachableIds();
  const auto& targets = s.Frame().GetRouter()->GetTargets();
  size_t handled = 0;
  for (const CommandRow& c : kCommands) {
    bool bHandled = false;
    for (const CCmdTarget* t : targets)
      if (t != nullptr && t->HasCommandHandler(c.nID)) bHandled = true;
    if (!bHandled) continue;
    ++handled;
    if (const SentBy* by = SentOnlyBy(c.nID)) {
      EXPECT_EQ(reachable.count(c.nID), 0u) << c.pszSymbol << " (" << c.nID << ", " << by->pszBy
                                            << ") is reachable now: take it off the list";
      continue;
    }
    EXPECT_EQ(reachable.count(c.nID), 1u) << c.pszSymbol << " (" << c.nID << ") has a handler but no menu item, button or key";
  }
  EXPECT_GT(handled, 200u);  // the targets were found at all
}

}  // namespace
