// The "Configure Word Substitution" dialog (template 322) and the "Edit Word Substitution" dialog (323) on
// Qt, over their rules (app/CWordSubstitutionDlgRules).
#pragma once

#include <functional>
#include <string>

#include "app/CWordSubstitutionDlgRules.h"
#include "ui/qt/CDialog.h"

class CWordSubstitutionEditDlg : public CDialog {
public:
  // Edits the entry in place; TRUE on an accepted OK (TABs removed from both texts).
  static bool Run(CWordSubstitutionList::Entry& e, QWidget* pParent);
  CWordSubstitutionEditDlg(const CWordSubstitutionList::Entry& e, QWidget* pParent);
  CWordSubstitutionList::Entry m_entry;

protected:
  void OnInitDialog() override;
  void OnOK() override;
};

class CWordSubstitutionDlg : public CDialog {
public:
  // Edits a working copy of the list and the two settings. OK with a change: the list takes the copy and
  // the result is TRUE. OK writes the check boxes into the settings; Cancel changes nothing.
  static bool Run(CWordSubstitutionList& list, int& nMatchCase, int& nDisableWarning, QWidget* pParent);
  CWordSubstitutionDlg(const CWordSubstitutionList& list, bool bMatchCase, bool bDisableWarning, QWidget* pParent);

  CWordSubstitutionDlgRules m_rules;
  // The entry editor (the edit dialog; tests put a script in its place).
  std::function<bool(CWordSubstitutionList::Entry&)> m_editEntry;
  // The file dialogs: the chosen path, empty when cancelled.
  std::function<std::string(bool bSave)> m_choosePath;
  void FillList();
  // The entry of the selected line, -1 without a selection.
  int SelectedEntry() const;
  void OnCommand(int nID) override;

protected:
  void OnInitDialog() override;
  void OnOK() override;

private:
  void UpdateButtons();
};
