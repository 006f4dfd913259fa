// The main view's in-cell editing of Transcription Edit Mode: the "Transcription" menu commands on the
// grid's caption cell (33227 to 33240, forwarded and enabled only while the mode is on and the document is
// idle), Auto Split Row(s) (33251), and the mode's keys: the bound arrow keys that run those commands, the
// punctuation keys and the numeric keypad as a position pad. The view creates it, routes the commands to it
// and hands it the keys of the mode before the accelerators.
#pragma once

#include "ui/core/VirtualKeys.h"

class IViewHost;

class CViewInCellEditing {
public:
  explicit CViewInCellEditing(IViewHost& host) : m_host(host) {}

  // Registers the commands and their update rules on the view.
  void BuildCommands();
  // A transcription command's operation on the grid's caption cell (33227 to 33240): FALSE for another id.
  bool RunInCellCommand(int nID);
  // The transcription-mode keys of the key dispatch: TRUE when consumed.
  bool DispatchTranscriptionKey(const KeyStroke& key);

private:
  IViewHost& m_host;
};
