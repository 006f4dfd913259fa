// The caption-sync job window.
#include "live/ui/CNewAutoMatchJobDlg.h"

#include <QComboBox>
#include <QFileDialog>

namespace {

QComboBox* Combo(const CDialog& dlg, int nID) { return qobject_cast<QComboBox*>(dlg.GetDlgItem(nID)); }

}  // namespace

void CNewAutoMatchJobDlg::OnInitDialog() {
  setWindowTitle(QString::fromStdString(m_strTitle));
  SetControlText(1475, m_strJobId);
  SetControlText(1471, m_strTextFile);
  SetControlText(1473, m_strAudioFile);
  if (QComboBox* mode = Combo(*this, 1477)) {
    mode->addItems({"Pop-On, 2 Lines", "Roll-Up, 2 Lines", "Roll-Up, 3 Lines"});
    mode->setCurrentIndex(m_nDisplayMode >= 0 && m_nDisplayMode < 3 ? m_nDisplayMode : 0);
  }
  if (QComboBox* pos = Combo(*this, 1476)) {
    pos->addItems({"Bottom", "Top"});
    pos->setCurrentIndex(m_nPosition == 1 ? 1 : 0);
  }
}

void CNewAutoMatchJobDlg::OnOK() {
  if (QComboBox* mode = Combo(*this, 1477)) m_nDisplayMode = mode->currentIndex();
  if (QComboBox* pos = Combo(*this, 1476)) m_nPosition = pos->currentIndex();
  m_strTextFile = GetControlText(1471);
  m_strAudioFile = GetControlText(1473);
  EndDialog(IDOK);
}

void CNewAutoMatchJobDlg::OnCommand(int nID) {
  const bool bText = nID == 1472;
  if (!bText && nID != 1474) return;
  const QString path = QFileDialog::getOpenFileName(
      this, bText ? "Select Text File for Auto Match Job" : "Select Audio File for Auto Match Job", QString(),
      bText ? "Text Files (*.txt);;All Files (*)" : "Audio Files (*.wav *.mp3);;All Files (*)");
  if (!path.isEmpty()) SetControlText(bText ? 1471 : 1473, path.toStdString());
}
