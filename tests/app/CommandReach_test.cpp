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
    {ID_COLOR_DEFAULT, ID_COLOR_MEDIUM_GRAY, "the colour menu of the text-colour button"},
    {ID_CLOUD_ACCOUNT, ID_CLOUD_ACCOUNT, "the speech job, when the stored cloud credentials are missing"},
    // Below: handled, with no place in a menu, a toolbar or the key map that the Parts give.
    {ID_FORMAT_BOLD_FLASH, ID_FORMAT_BOLD_FLASH, "none: the Format menu's bold flash twin of 32020"},
    {ID_JUSTIFY_POSITION_1, ID_JUSTIFY_POSITION_1, "none: a justify-and-position code"},
    {ID_JUSTIFY_POSITION_2, ID_JUSTIFY_POSITION_3, "none: justify-and-position codes"},
    {ID_JUSTIFY_POSITION_5, ID_JUSTIFY_POSITION_5, "none: a justify-and-position code"},
    {ID_JUSTIFY_POSITION_6, ID_JUSTIFY_POSITION_7, "none: justify-and-position codes"},
    {ID_VCHIP_SYSTEM_MPAA, ID_VCHIP_FLAG_DIALOG, "none: the V-chip rating systems, values and content flags"},
    {ID_VCHIP_SYSTEM_CANADIAN_ENGLISH, ID_VCHIP_CANADIAN_FRENCH_18_ANS_PLUS,
     "none: the Canadian V-chip rating systems and values"},
    {ID_RETRIEVE_CAPTIONS_VIDEO, ID_ENCODE_CAPTIONS_SUBTITLES,
     "none: the import and export wizards opened on their caption-data kind"},
    {ID_RETRIEVE_CAPTIONS_WEB, ID_ENCODE_CAPTIONS, "none: the import and export wizards opened on their web kind"},
    {ID_CONVERT_TIME_CODE_2, ID_CONVERT_TIME_CODE_2, "none: the second entry of Convert Time Code"},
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
