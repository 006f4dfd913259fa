/*
 * Shows an option dialog whose content and decisions belong to a CLiveOptionRules object, which
 * the window holds by reference. Opening it wires the template's buttons and edits to OnCommand;
 * the rules judge each command, and a true result makes the window apply their enabling list
 * again. OK first moves the fields into the rules, then asks for their check, and closes only when
 * that returns no message.
 */
#include "live/ui/CLiveOptionDlg.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>

#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"

CLiveOptionDlg::CLiveOptionDlg(CLiveOptionRules& rules, QWidget* pParent)
    : CDialog(rules.TemplateId(), pParent), m_rules(rules) {
  if (!m_rules.m_browse) {
    m_rules.m_browse = [this](std::string& path) {
      const QString chosen = QFileDialog::getSaveFileName(this, "Log File", QString::fromStdString(path),
                                                          "Text Files (*.txt);;All Files (*.*)");
      // An empty name means the file dialog was cancelled, and path keeps its old value.
      if (chosen.isEmpty()) return false;
      path = chosen.toStdString();
      return true;
    };
  }
}

void CLiveOptionDlg::OnInitDialog() {
  m_rules.OnInitDialog(*this);
  for (const DialogControlRes* c : GetDialogControls(GetTemplateId())) {
    QWidget* w = GetDlgItem(c->nId);
    const int id = c->nId;
    if (c->kind == ControlKind::RadioButton || c->kind == ControlKind::CheckBox) {
      // Qt emits clicked for the user's clicks but not for setChecked, so filling the controls
      // from code does not count as a command.
      if (auto* b = qobject_cast<QAbstractButton*>(w))
        QObject::connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    } else if (c->kind == ControlKind::Edit) {
      if (auto* e = qobject_cast<QLineEdit*>(w))
        QObject::connect(e, &QLineEdit::editingFinished, this, [this, id] { OnCommand(id); });
    }
  }
  ApplyEnabling();
}

void CLiveOptionDlg::OnCommand(int nID) {
  if (m_rules.OnCommand(*this, nID)) ApplyEnabling();
}

void CLiveOptionDlg::ApplyEnabling() {
  for (auto [id, on] : m_rules.Enabling()) EnableDlgItem(id, on);
}

void CLiveOptionDlg::OnOK() {
  // CheckOK receives no dialog, so the typed values must have reached the rules before it runs.
  if (!UpdateData(true)) return;
  const std::string err = m_rules.CheckOK();
  if (!err.empty()) {
    ShowMessageBox(this, err, ReportButtons::Ok, ReportIcon::Error);
    return;
  }
  EndDialog(IDOK);
}
