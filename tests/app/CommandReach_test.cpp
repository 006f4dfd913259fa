// Every command the editor handles can be reached by the user: a menu item, a toolbar button or the key map
// (Customize Keystrokes, and the default keys). The few that only a dialog, a context menu or a posted
// message sends are named below with where they come from.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "app/CMainFrame.h"
#include "app/resources/CommandIds.h"
#include "tests/app/LiveShellSupport.h"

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
#include "app/resources/Commands.inc"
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
  return ids;
}

// Handled commands with no menu item, button or key, and what sends each.
const std::map<int, const char*> kSentOnlyBy = {
};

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
    if (kSentOnlyBy.count(c.nID) != 0) {
      EXPECT_EQ(reachable.count(c.nID), 0u) << c.pszSymbol << " (" << c.nID << ") is reachable now: take it off the list";
      continue;
    }
    EXPECT_EQ(reachable.count(c.nID), 1u) << c.pszSymbol << " (" << c.nID << ") has a handler but no menu item, button or key";
  }
  EXPECT_GT(handled, 200u);  // the targets were found at all
}

}  // namespace
