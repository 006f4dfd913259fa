// The scan progress, timing-error, 1080 choice and custom NLE dialogs.
#include "formats/ui/WizardDialogs.h"

#include "ui/core/Resources.h"

bool CDialogRules::OnButton(int nId) {
  if (nId == IDOK) {
    if (!UpdateData(true)) return false;
    End(IDOK);
    return true;
  }
  if (nId == IDCANCEL) {
    End(IDCANCEL);
    return true;
  }
  return false;
}

void CDialogRules::Open(const WizardEnvironment* pEnv) {
  if (pEnv) m_ownEnv = *pEnv;
  SetEnvironment(&m_ownEnv);
  m_bEnded = false;
  m_nResult = IDCANCEL;
  Destroy();
  Activate();
}

void CScanFileDlg::BuildControls() {
  m_ctl.Add(CtlKind::Label, 1544, "Static", kCtlWrap | kCtlStretch);
  m_ctl.Add(CtlKind::Progress, 1543, "", kCtlStretch);
  m_ctl.Add(CtlKind::Button, IDOK, "OK");
  m_ctl.Add(CtlKind::Button, IDCANCEL, "Cancel", kCtlSameRow);
  for (int id : {IDOK, IDCANCEL}) {
    m_ctl.Show(id, false);
    m_ctl.Enable(id, false);
  }
}

std::string CSccErrDlg::BuildMessage(const std::string& strRow, const std::string& strTime, int nFrames) {
  return "The caption for row " + strRow + " does not have\nenough time to process the data to be displayed at " +
         strTime + ".\n\nIncrease the time for row " + strRow + " by " + std::to_string(nFrames) +
         " frames and try again.\n\nWould you like Quillora to increase the time for you?";
}

void CSccErrDlg::BuildControls() {
  m_ctl.Add(CtlKind::Label, 1751, "Static", kCtlWrap | kCtlStretch);
  m_ctl.Add(CtlKind::Button, 1749, "Yes");
  m_ctl.Add(CtlKind::Button, 1748, "Yes to All", kCtlSameRow);
  m_ctl.Add(CtlKind::Button, 1750, "No", kCtlSameRow);
  m_ctl.Add(CtlKind::Button, IDOK, "OK", kCtlSameRow);
  m_ctl.Add(CtlKind::Button, IDCANCEL, "Cancel", kCtlSameRow);
  for (int id : {IDOK, IDCANCEL}) {
    m_ctl.Show(id, false);
    m_ctl.Enable(id, false);
  }
}

bool CSccErrDlg::OnButton(int nId) {
  switch (nId) {
    case 1749: End(1); return true;
    case 1748: End(2); return true;
    case 1750: End(0); return true;
    default: return false;  // OK and Cancel are hidden and disabled
  }
}

void CSelect1080Dlg::BuildControls() {
  m_ctl.Add(CtlKind::Label, 5801,
            "To properly export HDE3000 or Blu-ray subtitles for HD 1080 video, you must specify the correct 1080 format.",
            kCtlWrap | kCtlStretch);
  m_ctl.Add(CtlKind::Label, 5802, "Select the correct format:");
  m_ctl.Add(CtlKind::Radio, 1687, "1080 i  or  1080 PsF", kCtlIndent);
  m_ctl.Add(CtlKind::Radio, 1688, "1080 P", kCtlIndent);
  m_ctl.AddRadioGroup({1687, 1688});
  m_ctl.Add(CtlKind::Button, IDOK, "OK");
  m_ctl.Add(CtlKind::Button, IDCANCEL, "Cancel", kCtlSameRow);
  m_ctl.Show(IDCANCEL, false);
  m_ctl.Enable(IDCANCEL, false);
}

bool CSelect1080Dlg::OnButton(int nId) {
  if (nId != IDOK) return false;  // Cancel is hidden and disabled; closing the window is not an answer
  End(m_ctl.Radio(1687) == 1 ? 2 : IDOK);
  return true;
}

void CMyNleDlgRules::BuildControls() {
  m_ctl.Add(CtlKind::Label, 5901, "Primary Row (0-484):");
  m_ctl.Add(CtlKind::Edit, 1573, "", kCtlSameRow);
  m_ctl.Add(CtlKind::Check, 1602, "Secondary Row (0-484):");
  m_ctl.Add(CtlKind::Edit, 1574, "", kCtlSameRow);
  m_ctl.Add(CtlKind::Label, 1622, "Starting Column (14-39):");
  m_ctl.Add(CtlKind::Edit, 1575, "", kCtlSameRow);
  m_ctl.Add(CtlKind::Check, 1576, "Small File (use markers for duplicate frames to reduce file size)", kCtlWrap);
  m_ctl.Add(CtlKind::Button, IDOK, "OK");
  m_ctl.Add(CtlKind::Button, IDCANCEL, "Cancel", kCtlSameRow);
}

void CMyNleDlgRules::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, 1573, m_nPrimaryRow);
  DDV_MinMaxInt(dx, 1573, m_nPrimaryRow, 0, 484);
  if (m_bImportForm) return;  // the import form shows the primary row only
  DDX_Text(dx, 1574, m_nSecondaryRow);
  DDV_MinMaxInt(dx, 1574, m_nSecondaryRow, 0, 484);
  DDX_Check(dx, 1576, m_bSmallFile);
  DDX_Text(dx, 1575, m_nStartColumn);
  DDV_MinMaxInt(dx, 1575, m_nStartColumn, 14, 39);
  DDX_Check(dx, 1602, m_bSecondaryRowEnable);
}

void CMyNleDlgRules::OnInitDialog() {
  if (m_bImportForm) {
    for (int id : {1602, 1574, 1622, 1575, 1576}) {
      m_ctl.Enable(id, false);
      m_ctl.Show(id, false);
    }
  } else {
    m_ctl.Enable(1574, m_ctl.Check(1602) != 0);
  }
}

void CMyNleDlgRules::OnCommand(int nId, CtlEvent ev) {
  if (nId == 1602 && ev == CtlEvent::Clicked) m_ctl.Enable(1574, m_ctl.Check(1602) != 0);
}
