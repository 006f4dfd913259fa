// The word substitution dialogs on Qt.
#include "app/CWordSubstitutionDlg.h"

#include <QFileDialog>
#include <QListWidget>

#include "app/CStringTable.h"
#include "app/resources/ControlIds.h"
#include "platform/TextEncoding.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"

namespace {

// Two dialogs for editing word substitutions: one shows the list with its options, the other edits
// a single entry. Both work on copies, and their static Run functions hand results back to the
// caller only after OK. In the list dialog, commands change m_rules and then refill the list
// widget from it, so the widget never holds data of its own. Each list item carries its entry
// number, which ties the selection back to the rules.
QListWidget* EntryList(const CDialog& d) { return qobject_cast<QListWidget*>(d.GetDlgItem(IDC_CONFIGURE_WORD_SUBSTITUTION_FIND_TREPLACE_WITH_TFLAGS_LIST)); }

// Error boxes with the texts of the program's string table.
class CDialogReporter : public CShowingReporter {
public:
  using CShowingReporter::CShowingReporter;
  std::string StringText(int id) const override {
    // An id without a text gives an empty string; building a std::string from a null pointer is
    // undefined.
    const char* s = LoadStringText(id);
    return s ? s : std::string();
  }
};

}  // namespace

// The caller's entry is overwritten only after OK; on Cancel it stays as it was.
bool CWordSubstitutionEditDlg::Run(CWordSubstitutionList::Entry& e, QWidget* pParent) {
  CWordSubstitutionEditDlg dlg(e, pParent);
  if (dlg.DoModal() != IDOK) return false;
  e = dlg.m_entry;
  return true;
}

CWordSubstitutionEditDlg::CWordSubstitutionEditDlg(const CWordSubstitutionList::Entry& e, QWidget* pParent)
    : CDialog(IDD_EDIT_WORD_SUBSTITUTION, pParent), m_entry(e) {}

void CWordSubstitutionEditDlg::OnInitDialog() {
  SetControlText(IDC_EDIT_WORD_SUBSTITUTION_FIND_EDIT, Utf16ToUtf8(m_entry.strFind));
  SetControlText(IDC_EDIT_WORD_SUBSTITUTION_REPLACE_WITH_EDIT, Utf16ToUtf8(m_entry.strReplace));
  SetCheck(IDC_EDIT_WORD_SUBSTITUTION_MATCH_WHOLE_WORD_CHECK, m_entry.bMatchWholeWord);
  SetCheck(IDC_EDIT_WORD_SUBSTITUTION_NO_NORMAL_IGNORE_THIS_CHECK, m_entry.bNoNorm);
  SetCheck(IDC_EDIT_WORD_SUBSTITUTION_NO_LIVE_IGNORE_THIS_CHECK, m_entry.bNoLive);
}

// The fields are gathered in a fresh entry and checked before m_entry changes. On an error the
// dialog stays open with the user's input, because EndDialog is not reached.
void CWordSubstitutionEditDlg::OnOK() {
  CWordSubstitutionList::Entry e;
  e.strFind = Utf8ToUtf16(GetControlText(IDC_EDIT_WORD_SUBSTITUTION_FIND_EDIT));
  e.strReplace = Utf8ToUtf16(GetControlText(IDC_EDIT_WORD_SUBSTITUTION_REPLACE_WITH_EDIT));
  e.bMatchWholeWord = GetCheck(IDC_EDIT_WORD_SUBSTITUTION_MATCH_WHOLE_WORD_CHECK) != 0;
  e.bNoNorm = GetCheck(IDC_EDIT_WORD_SUBSTITUTION_NO_NORMAL_IGNORE_THIS_CHECK) != 0;
  e.bNoLive = GetCheck(IDC_EDIT_WORD_SUBSTITUTION_NO_LIVE_IGNORE_THIS_CHECK) != 0;
  const std::string error = CWordSubstitutionDlgRules::CheckEntry(e);
  if (!error.empty()) {
    ShowMessageBox(this, error, ReportButtons::Ok, ReportIcon::Error);
    return;
  }
  m_entry = e;
  EndDialog(IDOK);
}

// After OK both options are written back even when the result is false. True means that the list
// was modified as well and has been copied to the caller, so false does not always mean Cancel.
bool CWordSubstitutionDlg::Run(CWordSubstitutionList& list, int& nMatchCase, int& nDisableWarning, QWidget* pParent) {
  CWordSubstitutionDlg dlg(list, nMatchCase != 0, nDisableWarning != 0, pParent);
  if (dlg.DoModal() != IDOK) return false;
  nMatchCase = dlg.m_rules.m_bMatchCase ? 1 : 0;
  nDisableWarning = dlg.m_rules.m_bDisableWarning ? 1 : 0;
  if (!dlg.m_rules.m_bModified) return false;
  list.CopyFrom(dlg.m_rules.m_list);
  return true;
}

CWordSubstitutionDlg::CWordSubstitutionDlg(const CWordSubstitutionList& list, bool bMatchCase, bool bDisableWarning,
                                           QWidget* pParent)
    : CDialog(IDD_CONFIGURE_WORD_SUBSTITUTION, pParent), m_rules(list, bMatchCase, bDisableWarning) {
  // OnCommand reaches the entry dialog and the file choosers only through these two function
  // members. A cancelled chooser gives an empty path.
  m_editEntry = [this](CWordSubstitutionList::Entry& e) { return CWordSubstitutionEditDlg::Run(e, this); };
  m_choosePath = [this](bool bSave) {
    const QString path =
        bSave ? QFileDialog::getSaveFileName(this, "Save Quillora Word Substitution File", {},
                                             "Quillora Word Substitution Files (*.txt);;All Files (*.*)")
              : QFileDialog::getOpenFileName(this, "Load Quillora Word Substitution File", {},
                                             "Quillora Word Substitution Files (*.txt *.dat);;All Files (*.*)");
    return path.toStdString();
  };
  if (QListWidget* list = EntryList(*this)) {
    QObject::connect(list, &QListWidget::currentRowChanged, this, [this](int) { UpdateButtons(); });
    // A double click goes through the Edit command, so both ways share the same selection test.
    QObject::connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { OnCommand(IDC_CONFIGURE_WORD_SUBSTITUTION_EDIT_BUTTON); });
  }
}

void CWordSubstitutionDlg::OnInitDialog() {
  SetCheck(IDC_CONFIGURE_WORD_SUBSTITUTION_MATCH_CASE_WHEN_PERFORMING_CHECK, m_rules.m_bMatchCase);
  SetCheck(IDC_CONFIGURE_WORD_SUBSTITUTION_DISABLE_THE_WARNING_DIALOG_CHECK, m_rules.m_bDisableWarning);
  FillList();
}

void CWordSubstitutionDlg::FillList() {
  QListWidget* list = EntryList(*this);
  if (!list) return;
  {
    // Keeps currentRowChanged from running UpdateButtons during the refill; the single call after
    // this block brings the buttons up to date.
    const QSignalBlocker block(list);
    list->clear();
    for (const CWordSubstitutionDlgRules::Line& line : m_rules.Lines()) {
      auto* item = new QListWidgetItem(QString::fromStdString(Utf16ToUtf8(line.text)));
      // The entry number is stored with the item so that a selection is resolved by that number
      // and not by its row.
      item->setData(Qt::UserRole, line.nEntry);
      list->addItem(item);
    }
    // Each refill ends without a selection, which leaves Edit and Remove disabled until a row is
    // chosen.
    list->setCurrentRow(-1);
  }
  UpdateButtons();
}

int CWordSubstitutionDlg::SelectedEntry() const {
  const QListWidget* list = EntryList(*this);
  const QListWidgetItem* item = list ? list->currentItem() : nullptr;
  // In Qt the current item need not be selected, so both are tested; -1 stands for no selection.
  return item && item->isSelected() ? item->data(Qt::UserRole).toInt() : -1;
}

void CWordSubstitutionDlg::UpdateButtons() {
  const bool bSel = SelectedEntry() >= 0;
  EnableDlgItem(IDC_CONFIGURE_WORD_SUBSTITUTION_EDIT_BUTTON, bSel);
  EnableDlgItem(IDC_CONFIGURE_WORD_SUBSTITUTION_REMOVE_BUTTON, bSel);
}

void CWordSubstitutionDlg::OnCommand(int nID) {
  switch (nID) {
    case IDC_CONFIGURE_WORD_SUBSTITUTION_ADD_BUTTON: {  // add
      std::string error;
      // Asked before the entry dialog opens, so that the user does not fill in an entry that
      // cannot be added.
      if (!m_rules.CanAdd(error)) {
        ShowMessageBox(this, error, ReportButtons::Ok, ReportIcon::Error);
        break;
      }
      CWordSubstitutionList::Entry e;
      if (m_editEntry(e) && m_rules.Add(e)) FillList();
      break;
    }
    case IDC_CONFIGURE_WORD_SUBSTITUTION_EDIT_BUTTON: {  // edit the selected entry
      const int n = SelectedEntry();
      if (n < 0) break;
      CWordSubstitutionList::Entry e = CWordSubstitutionList::ParseEntry(m_rules.m_list.GetEntry(n));
      // Evaluated from left to right: Cancel leaves the rules untouched, and the list is refilled
      // only when the change was accepted.
      if (m_editEntry(e) && m_rules.Replace(n, e)) FillList();
      break;
    }
    case IDC_CONFIGURE_WORD_SUBSTITUTION_REMOVE_BUTTON:  // remove the selected entry, at once
      if (m_rules.Remove(SelectedEntry())) FillList();
      break;
    case IDC_CONFIGURE_WORD_SUBSTITUTION_LOAD_FILE_BUTTON: {  // load a file in place of the entries
      const std::string path = m_choosePath(false);
      if (path.empty()) break;
      CDialogReporter reporter(this);
      m_rules.m_list.Load(path, &reporter, true);
      // Load works directly on the list inside m_rules, so the flag is set here by hand. Without
      // it Run would return false and the loaded entries would not reach the caller.
      m_rules.m_bModified = true;
      FillList();
      break;
    }
    case IDC_CONFIGURE_WORD_SUBSTITUTION_SAVE_FILE_BUTTON: {  // save the entries to a file
      const std::string path = m_choosePath(true);
      if (path.empty()) break;
      CDialogReporter reporter(this);
      // Writes the working copy, including changes not yet confirmed with OK.
      m_rules.m_list.Save(path, &reporter);
      break;
    }
    default: break;
  }
}

// Only the two options are read here; changes to the entries are already in m_rules, and Run
// copies them out after the dialog closes.
void CWordSubstitutionDlg::OnOK() {
  m_rules.m_bMatchCase = GetCheck(IDC_CONFIGURE_WORD_SUBSTITUTION_MATCH_CASE_WHEN_PERFORMING_CHECK) != 0;
  m_rules.m_bDisableWarning = GetCheck(IDC_CONFIGURE_WORD_SUBSTITUTION_DISABLE_THE_WARNING_DIALOG_CHECK) != 0;
  EndDialog(IDOK);
}
