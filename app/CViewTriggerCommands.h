// The main view's trigger and rating commands: each forwards to the grid's operation and its update rule
// (the edits with their dialogs), the two defaults dialogs edit the current program's pools, and "Clear
// All Packets" has the device facade clear the XDS packets. The view creates it with the grid's commands on
// its host (app/IViewHost.h) and has it register them there.
#pragma once

#include "app/ViewCommands.h"

class IViewHost;
class CConfiguration;

class CViewTriggerCommands {
public:
  explicit CViewTriggerCommands(IViewHost& host) : m_host(host) {}

  // Registers the commands and their update rules on the view (nothing without a grid). The edits of a
  // link, a wink trigger and a rating, the defaults and Clear All Packets have the caption-device rule.
  void BuildCommands();
  // The commands as rows: id, update rule, action (empty without a grid).
  ViewCommandTable Commands();

private:
  CConfiguration* Config() const;

  IViewHost& m_host;
};
