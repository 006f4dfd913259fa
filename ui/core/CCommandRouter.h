// Command routing: a command or its update request is offered to the targets in order (the active view,
// the document, the frame, the application); the first target whose map has an entry handles it. A command
// that no target handles is disabled, and a command whose update handler disables it never runs, whether it
// came from a menu, a toolbar button or a key.
#pragma once

#include <vector>

#include "ui/core/CCmdTarget.h"

class CCommandRouter {
public:
  // Targets in routing order; null entries are skipped (a frame without a view, no document).
  void SetTargets(std::vector<CCmdTarget*> targets) { m_targets = std::move(targets); }
  const std::vector<CCmdTarget*>& GetTargets() const { return m_targets; }

  // Refreshes the update object: the first target with an update handler decides; without one, the command
  // is enabled exactly when some target handles it.
  void UpdateCommandUI(CCmdUI& ui) const;
  bool IsCommandEnabled(int nID) const;
  // Runs the command through the first target that handles it, unless its update rule disables it.
  // TRUE when a handler ran.
  bool ExecuteCommand(int nID) const;
  // Runs the command without asking its update rule (the framework's own posting of a command).
  bool RouteCommand(int nID) const;

private:
  std::vector<CCmdTarget*> m_targets;
};
