// The main view's editing, time-code and formatting commands that the caption grid carries out: rows and
// text blocks, symbols, marks, nudges and the send time, display modes, backgrounds, positions and
// justification, one-line and one-character moves, character effects, colours and letter case; and Word
// Substitution over the current program with the live substitution toggle. Each command keeps its update
// rule here. The view creates it with the grid's commands on its host (app/IViewHost.h) and has it register
// them there.
#pragma once

#include "app/ViewCommands.h"

class IViewHost;
class CConfiguration;
class CFormGridCore;

class CViewEditingCommands {
public:
  explicit CViewEditingCommands(IViewHost& host) : m_host(host) {}

  // Registers the commands and their update rules on the view (nothing without a grid).
  void BuildCommands();
  // The commands as rows: id, update rule, action (empty without a grid); the text colours are a range.
  ViewCommandTable Commands();
  // Word Substitution (33197): TRUE when it ran over the current program (after the warning unless the
  // settings switch it off); not while live, nor without a list.
  bool RunWordSubstitution(CFormGridCore& g);

private:
  CConfiguration* Config() const;

  IViewHost& m_host;
};
