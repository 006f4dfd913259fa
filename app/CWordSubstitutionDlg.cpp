// The word substitution dialogs on Qt.
#include "app/CWordSubstitutionDlg.h"

#include <QFileDialog>
#include <QListWidget>

#include "app/CStringTable.h"
#include "platform/TextEncoding.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"

namespace {

QListWidget* EntryList(const CDialog& d) { return qobject_cast<QListWidget*>(d.GetDlgItem(1908)); }

// Error boxes with the texts of the program's string table.
class CDialogReporter : public CShowingReporter {
public:
  using CShowingReporter::CShowingReporter;
  std::string StringText(int id) const override {
    const char* s = LoadStringText(id);
    return s ? s : std::string();
  }
};

}  // namespace

bool CWordSubstitutionEditDlg::Run(CWordSubstitutionList::Entry& e, QWidget* pParent) {
  CWordSubstitutionEditDlg dlg(e, pParent);
  if (dlg.DoModal() != IDOK) return false;
  e = dlg.m_entry;
  return true;
}

CWordSubstitutionEditDlg::CWordSubstitutionEditDlg(const CWordSubstitutionList::Entry& e, QWidget* pParent)
    : CDialog(323, pParent), m_entry(e) {}

void CWordSubstitutionEditDlg::OnInitDialog() {
  SetControlText(1909, Utf16ToUtf8(m_entry.strFind));
  SetControlText(1910, Utf16ToUtf8(m_entry.strReplace));
  SetCheck(1976, m_entry.bMatchWholeWord);
  SetCheck(1977, m_entry.bNoNorm);
  SetCheck(1978, m_entry.bNoLive);
}

void CWordSubstitutionEditDlg::OnOK() {
  CWordSubstitutionList::Entry e;
  e.strFind = Utf8ToUtf16(GetControlText(1909));
  e.strReplace = Utf8ToUtf16(GetControlText(1910));
  e.bMatchWholeWord = GetCheck(1976) != 0;
  e.bNoNorm = GetCheck(1977) != 0;
  e.bNoLive = GetCheck(1978) != 0;
  const std::string error = CWordSubstitutionDlgRules::CheckEntry(e);
  if (!error.empty()) {
    ShowMessageBox(this, error, ReportButtons::Ok, ReportIcon::Error);
    return;
  }
  m_entry = e;
  EndDialog(IDOK);
}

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
    : CDialog(322, pParent), m_rules(list, bMatchCase, bDisableWarning) {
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
    QObject::connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { OnCommand(1912); });
  }
}

void CWordSubstitutionDlg::OnInitDialog() {
  SetCheck(1916, m_rules.m_bMatchCase);
  SetCheck(1917, m_rules.m_bDisableWarning);
  FillList();
}

void CWordSubstitutionDlg::FillList() {
  QListWidget* list = EntryList(*this);
  if (!list) return;
  {
    const QSignalBlocker block(list);
    list->clear();
    for (const CWordSubstitutionDlgRules::Line& line : m_rules.Lines()) {
      auto* item = new QListWidgetItem(QString::fromStdString(Utf16ToUtf8(line.text)));
      item->setData(Qt::UserRole, line.nEntry);
      list->addItem(item);
    }
    list->setCurrentRow(-1);
  }
  UpdateButtons();
}

int CWordSubstitutionDlg::SelectedEntry() const {
  const QListWidget* list = EntryList(*this);
  const QListWidgetItem* item = list ? list->currentItem() : nullptr;
  return item && item->isSelected() ? item->data(Qt::UserRole).toInt() : -1;
}

void CWordSubstitutionDlg::UpdateButtons() {
  const bool bSel = SelectedEntry() >= 0;
  EnableDlgItem(1912, bSel);
  EnableDlgItem(1913, bSel);
}

void CWordSubstitutionDlg::OnCommand(int nID) {
  switch (nID) {
    case 1911: {  // add
      std::string error;
      if (!m_rules.CanAdd(error)) {
        ShowMessageBox(this, error, ReportButtons::Ok, ReportIcon::Error);
        break;
      }
      CWordSubstitutionList::Entry e;
      if (m_editEntry(e) && m_rules.Add(e)) FillList();
      break;
    }
    case 1912: {  // edit the selected entry
      const int n = SelectedEntry();
      if (n < 0) break;
      CWordSubstitutionList::Entry e = CWordSubstitutionList::ParseEntry(m_rules.m_list.GetEntry(n));
      if (m_editEntry(e) && m_rules.Replace(n, e)) FillList();
      break;
    }
    case 1913:  // remove the selected entry, at once
      if (m_rules.Remove(SelectedEntry())) FillList();
      break;
    case 1914: {  // load a file in place of the entries
      const std::string path = m_choosePath(false);
      if (path.empty()) break;
      CDialogReporter reporter(this);
      m_rules.m_list.Load(path, &reporter, true);
      m_rules.m_bModified = true;
      FillList();
      break;
    }
    case 1915: {  // save the entries to a file
      const std::string path = m_choosePath(true);
      if (path.empty()) break;
      CDialogReporter reporter(this);
      m_rules.m_list.Save(path, &reporter);
      break;
    }
    default: break;
  }
}

void CWordSubstitutionDlg::OnOK() {
  m_rules.m_bMatchCase = GetCheck(1916) != 0;
  m_rules.m_bDisableWarning = GetCheck(1917) != 0;
  EndDialog(IDOK);
}
