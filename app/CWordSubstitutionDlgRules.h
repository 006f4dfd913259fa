// The rules of the "Configure Word Substitution" dialog (322) and the "Edit Word Substitution" dialog (323):
// a working copy of the list, its lines as the sorted list box shows them, Add, Edit and Remove, and the
// edit dialog's checks. No widgets: the Qt dialogs (app/CWordSubstitutionDlg) show this state.
#pragma once

#include <string>
#include <vector>

#include "document/CWordSubstitutionList.h"

class CWordSubstitutionDlgRules {
public:
  // The working copy starts from the list; the check boxes from the two settings.
  CWordSubstitutionDlgRules(const CWordSubstitutionList& list, bool bMatchCase, bool bDisableWarning);

  // One line of the list box: the find and replacement texts cut to 25 characters (then "..."), laid out as
  // an entry, and the index of the entry it shows.
  struct Line {
    std::u16string text;
    int nEntry;
  };
  // The lines sorted as the list box sorts them (the entries keep their order in the list).
  std::vector<Line> Lines() const;
  static std::u16string LineText(const CWordSubstitutionList::Entry& e);

  // Add: FALSE with the message when the list is full; the edit dialog checks the entry first.
  bool CanAdd(std::string& strError) const;
  bool Add(const CWordSubstitutionList::Entry& e);
  bool Replace(int nEntry, const CWordSubstitutionList::Entry& e);
  bool Remove(int nEntry);
  // The edit dialog's OK: "" when the entry is accepted (TABs then removed from both texts), else the error.
  static std::string CheckEntry(CWordSubstitutionList::Entry& e);

  CWordSubstitutionList m_list;
  bool m_bMatchCase;
  bool m_bDisableWarning;
  bool m_bModified = false;
};
