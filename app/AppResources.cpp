// The program's window resources as data.
#include "app/AppResources.h"

#include <iterator>

#include "app/CStringTable.h"
#include "app/resources/ControlIds.h"
#include "live/ui/LiveControlIds.h"
#include "ui/core/CommandIds.h"
#include "ui/core/Resources.h"

namespace {

// Turns the shared resource lists into constant tables and hands them to the window layer. Each
// list is a run of macro calls, and the macros defined just before an include decide which fields
// become a row. The dialog lists are read twice, first for the dialogs and then for their
// controls. InstallAppResources then passes each table on with its length.
const MenuItemRes s_menus[] = {
#define QUILLO_MENU_POPUP(menu, level, text) {menu, level, kMenuPopup, text},
#define QUILLO_MENU_SEPARATOR(menu, level) {menu, level, kMenuSeparator, ""},
#define QUILLO_MENU_ITEM(menu, level, command) {menu, level, command, CommandMenuText::command},
#include "app/resources/Menus.inc"
#undef QUILLO_MENU_POPUP
#undef QUILLO_MENU_SEPARATOR
#undef QUILLO_MENU_ITEM
};

const ToolbarButtonRes s_toolbars[] = {
#define QUILLO_TOOLBAR_BUTTON(toolbar, command) {toolbar, command},
#include "app/resources/Toolbars.inc"
#undef QUILLO_TOOLBAR_BUTTON
};

const DialogRes s_dialogs[] = {
#define QUILLO_DIALOG(id, caption, cx, cy) {id, caption, cx, cy},
#define QUILLO_CONTROL(...)
#include "app/resources/Dialogs.inc"
#include "live/ui/LiveDialogs.inc"
#include "app/resources/ShellDialogs.inc"
#include "app/resources/TriggerDialogs.inc"
#undef QUILLO_DIALOG
#undef QUILLO_CONTROL
};

// The second pass empties QUILLO_DIALOG and keeps the controls, each row carrying its dialog's id.
// A list included in one pass must be included in the other, or dialogs and controls no longer
// match.
const DialogControlRes s_controls[] = {
#define QUILLO_DIALOG(...)
#define QUILLO_CONTROL(dialog, kind, id, text, x, y, cx, cy, style) {dialog, kind, id, text, x, y, cx, cy, style},
#include "app/resources/Dialogs.inc"
#include "live/ui/LiveDialogs.inc"
#include "app/resources/ShellDialogs.inc"
#include "app/resources/TriggerDialogs.inc"
#undef QUILLO_DIALOG
#undef QUILLO_CONTROL
};

}  // namespace

void InstallAppResources() {
  const auto& strings = GetStringTableEntries();
  InstallStringTable(strings.data(), strings.size());
  InstallMenuResources(s_menus, std::size(s_menus));
  InstallToolbarResources(s_toolbars, std::size(s_toolbars));
  InstallDialogResources(s_dialogs, std::size(s_dialogs), s_controls, std::size(s_controls));
}
