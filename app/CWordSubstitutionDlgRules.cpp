// The word substitution dialogs' rules.
#include "app/CWordSubstitutionDlgRules.h"

#include <algorithm>

namespace {

// A text of exactly 25 UTF-16 units stays whole; one of 26 shows as its first 25 plus "...", 28
// units in all.
std::u16string Cut(const std::u16string& s) { return s.size() > 25 ? s.substr(0, 25) + u"..." : s; }

// The list box's sorting: letter case ignored, as a sorted list box compares.
std::u16string SortKey(const std::u16string& s) {
  std::u16string k = s;
  // Only A to Z are folded ('A', 65, becomes 'a', 97); accented letters keep their case and sort
  // by code unit.
  for (char16_t& c : k)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return k;
}

}  // namespace

CWordSubstitutionDlgRules::CWordSubstitutionDlgRules(const CWordSubstitutionList& list, bool bMatchCase,
                                                     bool bDisableWarning)
    : m_list(std::string{}), m_bMatchCase(bMatchCase), m_bDisableWarning(bDisableWarning) {
  m_list.CopyFrom(list);
}

std::u16string CWordSubstitutionDlgRules::LineText(const CWordSubstitutionList::Entry& e) {
  // The cut is made on a copy, so the entry itself keeps its full texts.
  CWordSubstitutionList::Entry cut = e;
  cut.strFind = Cut(e.strFind);
  cut.strReplace = Cut(e.strReplace);
  return CWordSubstitutionList::FormatEntry(cut);
}

std::vector<CWordSubstitutionDlgRules::Line> CWordSubstitutionDlgRules::Lines() const {
  std::vector<Line> lines;
  // Each line takes its entry index before the sort, which is how a sorted row leads back to
  // m_list. Remove can shift the indexes, so lines built earlier must not be used after it.
  for (int i = 0; i < m_list.GetCount(); ++i)
    lines.push_back({LineText(CWordSubstitutionList::ParseEntry(m_list.GetEntry(i))), i});
  // Lines whose keys are equal, such as "ABC" and "abc", stay in list order because the sort is
  // stable.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const Line& a, const Line& b) { return SortKey(a.text) < SortKey(b.text); });
  return lines;
}

bool CWordSubstitutionDlgRules::CanAdd(std::string& strError) const {
  if (m_list.GetCount() < CWordSubstitutionList::MaxWordSubstitutions) return true;
  strError =
      "Error:\nThe maximum number of substitutions has been reached.\n\nYou must remove a substitution before you "
      "can add another one.";
  return false;
}

bool CWordSubstitutionDlgRules::Add(const CWordSubstitutionList::Entry& e) {
  // A change the list refuses leaves m_bModified as it was.
  if (!m_list.Add(e)) return false;
  m_bModified = true;
  return true;
}

bool CWordSubstitutionDlgRules::Replace(int nEntry, const CWordSubstitutionList::Entry& e) {
  if (!m_list.SetAt(nEntry, e)) return false;
  m_bModified = true;
  return true;
}

bool CWordSubstitutionDlgRules::Remove(int nEntry) {
  if (!m_list.RemoveAt(nEntry)) return false;
  m_bModified = true;
  return true;
}

std::string CWordSubstitutionDlgRules::CheckEntry(CWordSubstitutionList::Entry& e) {
  // TABs separate the parts of an entry: they are taken out first, so a find text of TABs only is empty.
  CWordSubstitutionList::Entry clean = e;
  std::erase(clean.strFind, u'\t');
  std::erase(clean.strReplace, u'\t');
  if (clean.strFind.empty()) return "Invalid \"Find\" entry.";
  // The comparison is exact and runs on the texts without TABs: "a", TAB, "b" against "ab" is
  // refused, while "Ab" against "ab" passes.
  if (clean.strFind == clean.strReplace) return "Error: \"Find\" and \"Replace With\" are identical.";
  // The caller's entry is written only after both checks, so a refused one keeps its TABs.
  e = clean;
  return {};
}
