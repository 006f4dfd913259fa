// Routing of numbered commands and their update requests.
#include "ui/core/CCommandRouter.h"

void CCommandRouter::UpdateCommandUI(CCmdUI& ui) const {
  for (CCmdTarget* p : m_targets)
    if (p && p->OnUpdateCmdMsg(ui)) return;
  bool bHandled = false;
  for (CCmdTarget* p : m_targets)
    if (p && p->HasCommandHandler(ui.GetID())) bHandled = true;
  ui.Enable(bHandled);
}

bool CCommandRouter::IsCommandEnabled(int nID) const {
  CCmdUI ui(nID, CmdUIKind::Accelerator);
  UpdateCommandUI(ui);
  return ui.IsEnabled();
}

bool CCommandRouter::ExecuteCommand(int nID) const {
  if (!IsCommandEnabled(nID)) return false;
  return RouteCommand(nID);
}

bool CCommandRouter::RouteCommand(int nID) const {
  // The targets are copied: a command may replace the document or the view while it runs.
  const std::vector<CCmdTarget*> targets = m_targets;
  for (CCmdTarget* p : targets)
    if (p && p->OnCmdMsg(nID)) return true;
  return false;
}
