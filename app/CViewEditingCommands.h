// The main view's editing, time-code and formatting commands that the caption grid carries out: rows and
// text blocks, symbols, marks, nudges and the send time, display modes, backgrounds, positions and
// justification, one-line and one-character moves, character effects, colours and letter case; and Word
// Substitution over the current program with the live substitution toggle. Each command keeps its update
// rule here. The view creates it with the grid's commands, has it register them on the view and forwards
// RunWordSubstitution here.
#pragma once

class CCapFormView;
class CConfiguration;
class CFormGridCore;
class CQuilloApp;

class CViewEditingCommands {
public:
  CViewEditingCommands(CQuilloApp& app, CCapFormView& view) : m_app(app), m_view(view) {}

  // Registers the commands and their update rules on the view (nothing without a grid).
  void BuildCommands();
  // Word Substitution (33197): TRUE when it ran over the current program (after the warning unless the
  // settings switch it off); not while live, nor without a list.
  bool RunWordSubstitution(CFormGridCore& g);

private:
  CConfiguration* Config() const;

  CQuilloApp& m_app;
  CCapFormView& m_view;
};
