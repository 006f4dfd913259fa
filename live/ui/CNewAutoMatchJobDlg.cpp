// The caption-sync job window.
#include "live/ui/CNewAutoMatchJobDlg.h"

#include "live/ui/LiveControlIds.h"

#include <QComboBox>
#include <QFileDialog>

namespace {

// Gives null when the control is not a combo box, so callers test the result before use.
QComboBox* Combo(const CDialog& dlg, int nID) { return qobject_cast<QComboBox*>(dlg.GetDlgItem(nID)); }

}  // namespace

void CNewAutoMatchJobDlg::OnInitDialog() {
  setWindowTitle(QString::fromStdString(m_strTitle));
  SetControlText(IDC_NEWJOB_JOB_ID_TEXT, m_strJobId);
  SetControlText(IDC_NEWJOB_TEXT_FILE_EDIT, m_strTextFile);
  SetControlText(IDC_NEWJOB_AUDIO_FILE_EDIT, m_strAudioFile);
  if (QComboBox* mode = Combo(*this, IDC_NEWJOB_DISPLAY_MODE_COMBO)) {
    mode->addItems({"Pop-On, 2 Lines", "Roll-Up, 2 Lines", "Roll-Up, 3 Lines"});
    // The stored value is an index into the three items just added: 2 selects "Roll-Up, 3 Lines",
    // while 3 or -1 falls back to 0, "Pop-On, 2 Lines".
    mode->setCurrentIndex(m_nDisplayMode >= 0 && m_nDisplayMode < 3 ? m_nDisplayMode : 0);
  }
  if (QComboBox* pos = Combo(*this, IDC_NEWJOB_POSITION_COMBO)) {
    pos->addItems({"Bottom", "Top"});
    // Only 1 selects "Top"; every other value gives "Bottom".
    pos->setCurrentIndex(m_nPosition == 1 ? 1 : 0);
  }
}

// Copies the controls into the public fields, where the caller finds them after IDOK. The job id
// is not read back, and a combo that is not found leaves its field as it was.
void CNewAutoMatchJobDlg::OnOK() {
  if (QComboBox* mode = Combo(*this, IDC_NEWJOB_DISPLAY_MODE_COMBO)) m_nDisplayMode = mode->currentIndex();
  if (QComboBox* pos = Combo(*this, IDC_NEWJOB_POSITION_COMBO)) m_nPosition = pos->currentIndex();
  m_strTextFile = GetControlText(IDC_NEWJOB_TEXT_FILE_EDIT);
  m_strAudioFile = GetControlText(IDC_NEWJOB_AUDIO_FILE_EDIT);
  EndDialog(IDOK);
}

// Both browse buttons share this path, with bText choosing the wording, the filter and the target.
// The chosen name goes into the edit control only; the field receives it in OnOK.
void CNewAutoMatchJobDlg::OnCommand(int nID) {
  const bool bText = nID == IDC_NEWJOB_TEXT_BROWSE_BUTTON;
  if (!bText && nID != IDC_NEWJOB_AUDIO_BROWSE_BUTTON) return;
  const QString path = QFileDialog::getOpenFileName(
      this, bText ? "Select Text File for Auto Match Job" : "Select Audio File for Auto Match Job", QString(),
      bText ? "Text Files (*.txt);;All Files (*)" : "Audio Files (*.wav *.mp3);;All Files (*)");
  // A cancelled file dialog gives an empty path, and the text already in the edit stays.
  if (!path.isEmpty())
    SetControlText(bText ? IDC_NEWJOB_TEXT_FILE_EDIT : IDC_NEWJOB_AUDIO_FILE_EDIT, path.toStdString());
}
