// Window resources as data: menus, toolbars and dialog templates are tables the program lists once
// (app/resources/), and the widget layer builds its windows from them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Menus: a flat list in display order; each item has its depth (0 for the menu bar's popups), a command id
// (kMenuPopup for a popup, kMenuSeparator for a separator) and its text ("&Open...\tCtrl+O").
inline constexpr int kMenuPopup = -1;
inline constexpr int kMenuSeparator = 0;

struct MenuItemRes {
  int nMenu;  // the menu resource the item belongs to (143 the main menu, 154 to 156 the position menus)
  int nLevel;
  int nId;
  const char* pszText;
};

struct MenuNode {
  int nId = kMenuPopup;
  std::string strText;
  std::vector<MenuNode> children;
};

// The popups of one menu resource as a tree (the root holds the menu bar's popups).
MenuNode BuildMenuTree(const MenuItemRes* pItems, size_t nCount, int nMenu);
// Every command id of a tree, depth first.
void CollectMenuCommands(const MenuNode& node, std::vector<int>& ids);

// Toolbars: the buttons of each toolbar resource in order; command 0 is a separator. The button's image is
// its position among the toolbar's non-separator buttons.
struct ToolbarButtonRes {
  int nToolbar;
  int nCommand;
};

// Dialog templates; coordinates in pixels.
enum class ControlKind {
  Static,       // a text
  GroupBox,
  PushButton,
  DefPushButton,
  CheckBox,
  RadioButton,  // the first of a group carries kGroupStart
  Edit,
  MultiLineEdit,
  ReadOnlyEdit,  // read-only multi-line text
  ListBox,
  ComboBox,
  Slider,
  Progress,
  ToggleButton,  // an owner-drawn panel button
  Placeholder,   // an empty area that a window of its own takes over
};

inline constexpr unsigned kCtlHidden = 1u << 0;
inline constexpr unsigned kCtlDisabled = 1u << 1;
inline constexpr unsigned kGroupStart = 1u << 2;
inline constexpr unsigned kCtlTabStops = 1u << 3;  // a list with one tab stop for its second column
inline constexpr unsigned kCtlCentered = 1u << 4;

struct DialogRes {
  int nId;
  const char* pszCaption;  // null: no title bar text
  int cx, cy;
};

struct DialogControlRes {
  int nDialog;
  ControlKind kind;
  int nId;
  const char* pszText;
  int x, y, cx, cy;
  unsigned nStyle;
};

// Control ids the dialogs share.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDC_STATIC = -1;

// The installed resources (the program installs its tables once at start; tests install their own).
void InstallMenuResources(const MenuItemRes* p, size_t n);
void InstallToolbarResources(const ToolbarButtonRes* p, size_t n);
void InstallDialogResources(const DialogRes* pDialogs, size_t nDialogs, const DialogControlRes* pControls,
                            size_t nControls);
MenuNode LoadMenuResource(int nMenu);
std::vector<int> LoadToolbarResource(int nToolbar);
// Null when there is no such template; the controls of a template in their order.
const DialogRes* FindDialogResource(int nDialog);
// The ids of every installed template, in their order.
std::vector<int> ListDialogResources();
std::vector<const DialogControlRes*> GetDialogControls(int nDialog);
// The template rectangle of one control, FALSE when the template has no such control.
bool GetDialogControlRect(int nDialog, int nId, int& x, int& y, int& cx, int& cy);
