// The main view's panel buttons follow the update rules: a button whose command is disabled is drawn
// disabled and takes no press, as its menu item and toolbar button do.
#include "app/CCapFormView.h"
#include "app/IViewFrame.h"
#include "ui/core/CCommandRouter.h"
#include "ui/core/CCmdUI.h"
#include "ui/qt/CToggleButton.h"

namespace {
// Control ids from here up are commands; the switch, the speech button and the mode banner below are not.
constexpr int kFirstCommandId = 0x8000;
}  // namespace

void CCapFormView::UpdateDialogControls() {
  const CCommandRouter* router = m_frame.GetRouter();
  if (!router) return;
  for (auto& [id, button] : m_buttons) {
    if (id < kFirstCommandId || !button) continue;
    CCmdUI ui(id, CmdUIKind::Other);
    router->UpdateCommandUI(ui);
    if (button->isEnabled() != ui.IsEnabled()) button->setEnabled(ui.IsEnabled());
  }
}
