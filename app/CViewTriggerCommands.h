// The main view's trigger and rating commands: each forwards to the grid's operation and its update rule
// (the edits with their dialogs), the two defaults dialogs edit the current program's pools, and "Clear
// All Packets" has the device facade clear the XDS packets. The view creates it with the grid's commands and
// has it register them on the view.
#pragma once

class IViewHost;
class CConfiguration;

class CViewTriggerCommands {
public:
  explicit CViewTriggerCommands(IViewHost& host) : m_host(host) {}

  // Registers the commands and their update rules on the view (nothing without a grid). The edits of a
  // link, a wink trigger and a rating keep the view's caption-device rule.
  void BuildCommands();

private:
  CConfiguration* Config() const;

  IViewHost& m_host;
};
