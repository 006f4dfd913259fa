// The roll-up and pop-on reformat option dialogs.
#include "app/CReformatDlgs.h"

#include <QCheckBox>

#include <algorithm>

#include "app/resources/ControlIds.h"
#include "ui/core/CDataExchange.h"
#include "ui/core/Resources.h"

namespace {
// Runs two modal dialogs that ask how captions are to be reformatted and hands the choices back
// through the caller's references. Each static entry turns a count into a zero-based radio index,
// shows the dialog, and turns the index back into a count after OK. DoDataExchange ties the
// members to the controls, and the frames field follows the force check.
constexpr int kDepthRadio = IDC_REFORMAT_CAPTIONS_TO_ROLL_UP_2_LINE_ROLL_UP_RADIO, kForceCheck = IDC_REFORMAT_CAPTIONS_TO_ROLL_UP_FORCE_A_MINIMUM_CELL_CHECK, kFramesEdit = IDC_REFORMAT_CAPTIONS_TO_ROLL_UP_1423_EDIT, kAdvice = IDC_REFORMAT_CAPTIONS_TO_ROLL_UP_FRAMES_TEXT;
constexpr int kLinesRadio = IDC_REFORMAT_CAPTIONS_TO_POP_ON_1_LINE_PER_CAPTION_RADIO;
}  // namespace

bool CConvertToRollDlg::EditRollUp(QWidget* pParent, int& nDepth, bool& bForceMinimum, int& nMinFrames) {
  CConvertToRollDlg dlg(pParent);
  dlg.m_nDepthIndex = nDepth <= 2 ? 0 : nDepth == 3 ? 1 : 2;
  dlg.m_bForceMinimum = bForceMinimum ? 1 : 0;
  dlg.m_nMinFrames = nMinFrames;
  if (dlg.DoModal() != IDOK) return false;
  // The clamp holds the index to the three radios; a depth of 6 goes in as index 2 and comes back
  // as 4.
  nDepth = std::clamp(dlg.m_nDepthIndex, 0, 2) + 2;
  bForceMinimum = dlg.m_bForceMinimum != 0;
  nMinFrames = dlg.m_nMinFrames;
  return true;
}

CConvertToRollDlg::CConvertToRollDlg(QWidget* pParent) : CDialog(IDD_REFORMAT_CAPTIONS_TO_ROLL_UP, pParent) {
  if (auto* check = qobject_cast<QCheckBox*>(GetDlgItem(kForceCheck)))
    QObject::connect(check, &QCheckBox::toggled, this, [this] {
      // UpdateControls looks at m_bForceMinimum, not at the box, so the new state must reach the
      // member first.
      UpdateData(true);
      UpdateControls();
    });
}

void CConvertToRollDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Radio(dx, kDepthRadio, m_nDepthIndex);
  DDX_Check(dx, kForceCheck, m_bForceMinimum);
  DDX_Text(dx, kFramesEdit, m_nMinFrames);
}

void CConvertToRollDlg::OnInitDialog() {
  SetDlgItemText(kAdvice, "For pop-on captions 30 frames are recommended.\nFor roll-up captions 20 frames are recommended.");
  UpdateControls();
}

void CConvertToRollDlg::UpdateControls() { EnableDlgItem(kFramesEdit, m_bForceMinimum != 0); }

bool CConvertToPopDlg::EditPopOnLines(QWidget* pParent, int& nLines) {
  nLines = std::clamp(nLines, 1, 4);
  CConvertToPopDlg dlg(pParent);
  dlg.m_nLinesIndex = nLines - 1;
  if (dlg.DoModal() != IDOK) return false;
  nLines = std::clamp(dlg.m_nLinesIndex, 0, 3) + 1;
  return true;
}

void CConvertToPopDlg::DoDataExchange(CDataExchange& dx) { DDX_Radio(dx, kLinesRadio, m_nLinesIndex); }
