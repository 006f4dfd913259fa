// Menus, toolbars and dialog templates as data.
#include "ui/core/Resources.h"

namespace {
// The tables are held by pointer and count, not copied, so they must outlive the lookups and the
// pointers these return. Until a table is installed its count is 0 and lookups come back empty.
const MenuItemRes* s_pMenus = nullptr;
size_t s_nMenus = 0;
const ToolbarButtonRes* s_pToolbars = nullptr;
size_t s_nToolbars = 0;
const DialogRes* s_pDialogs = nullptr;
size_t s_nDialogs = 0;
const DialogControlRes* s_pControls = nullptr;
size_t s_nControls = 0;
}  // namespace

// Builds the tree in one pass. For the levels 0 (popup), 1, 1 (popup), 2, 0 the second popup is
// open when the level 2 item arrives; the last item pops the stack back to the root.
MenuNode BuildMenuTree(const MenuItemRes* pItems, size_t nCount, int nMenu) {
  MenuNode root;
  // The path of open popups: stack[d] is the node that items of depth d are appended to.
  std::vector<MenuNode*> stack{&root};
  for (size_t i = 0; i < nCount; ++i) {
    const MenuItemRes& it = pItems[i];
    // Skipped items leave the stack alone, so the items of different menus may be mixed in one
    // table.
    if (it.nMenu != nMenu) continue;
    const size_t depth = static_cast<size_t>(it.nLevel < 0 ? 0 : it.nLevel);
    // A deeper item than any open popup hangs on the deepest one.
    while (stack.size() > depth + 1) stack.pop_back();
    MenuNode& parent = *stack.back();
    parent.children.push_back({it.nId, it.pszText ? it.pszText : "", {}});
    // The pointer stays valid while it is on the stack: the list it points into grows only when
    // its parent is on top again, and by then it has been popped.
    if (it.nId == kMenuPopup) stack.push_back(&parent.children.back());
  }
  return root;
}

// Appends to ids without clearing it; popups and separators add no entry of their own.
void CollectMenuCommands(const MenuNode& node, std::vector<int>& ids) {
  for (const MenuNode& c : node.children) {
    if (c.nId == kMenuPopup)
      CollectMenuCommands(c, ids);
    else if (c.nId != kMenuSeparator)
      ids.push_back(c.nId);
  }
}

void InstallMenuResources(const MenuItemRes* p, size_t n) {
  s_pMenus = p;
  s_nMenus = n;
}

void InstallToolbarResources(const ToolbarButtonRes* p, size_t n) {
  s_pToolbars = p;
  s_nToolbars = n;
}

// The two tables are joined by the dialog id in each control row, so install them as a pair.
void InstallDialogResources(const DialogRes* pDialogs, size_t nDialogs, const DialogControlRes* pControls,
                            size_t nControls) {
  s_pDialogs = pDialogs;
  s_nDialogs = nDialogs;
  s_pControls = pControls;
  s_nControls = nControls;
}

MenuNode LoadMenuResource(int nMenu) { return BuildMenuTree(s_pMenus, s_nMenus, nMenu); }

std::vector<int> LoadToolbarResource(int nToolbar) {
  std::vector<int> out;
  // Separators are kept as 0, so a position in the result is not yet an image index.
  for (size_t i = 0; i < s_nToolbars; ++i)
    if (s_pToolbars[i].nToolbar == nToolbar) out.push_back(s_pToolbars[i].nCommand);
  return out;
}

std::vector<int> ListDialogResources() {
  std::vector<int> ids;
  for (size_t i = 0; i < s_nDialogs; ++i) ids.push_back(s_pDialogs[i].nId);
  return ids;
}

const DialogRes* FindDialogResource(int nDialog) {
  for (size_t i = 0; i < s_nDialogs; ++i)
    if (s_pDialogs[i].nId == nDialog) return &s_pDialogs[i];
  return nullptr;
}

std::vector<const DialogControlRes*> GetDialogControls(int nDialog) {
  std::vector<const DialogControlRes*> out;
  for (size_t i = 0; i < s_nControls; ++i)
    if (s_pControls[i].nDialog == nDialog) out.push_back(&s_pControls[i]);
  return out;
}

// Writes the outputs only when the control is found. The first match wins, so for an id that
// several controls share, such as IDC_STATIC, only the first can be reached.
bool GetDialogControlRect(int nDialog, int nId, int& x, int& y, int& cx, int& cy) {
  for (size_t i = 0; i < s_nControls; ++i) {
    const DialogControlRes& c = s_pControls[i];
    if (c.nDialog == nDialog && c.nId == nId) {
      x = c.x;
      y = c.y;
      cx = c.cx;
      cy = c.cy;
      return true;
    }
  }
  return false;
}
