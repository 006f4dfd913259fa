// The scan progress, timing-error, 1080 choice and custom NLE dialogs.
#include "formats/ui/WizardDialogs.h"

#include "formats/ui/WizardControlIds.h"
#include "ui/core/Resources.h"

// Runs four small dialogs on the page model of the wizards, from building their controls to
// recording the result that closes them. Open() supplies the environment, resets the result and
// activates the page, which builds the controls, loads the fields into them and then runs
// OnInitDialog(). Button presses arrive in OnButton(), where End() stores the result the caller
// reads through Result(). Values a dialog shows must therefore be set before Open(), and edited
// values reach the fields only when OK passes its data exchange.
bool CDialogRules::OnButton(int nId) {
  if (nId == IDOK) {
    // A rejected value leaves the dialog open: UpdateData() has already shown the message and
    // focused the control, and End() is not reached.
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

// Copies the environment, so the caller's object may go away while the dialog is open; a null
// pointer keeps the copy from an earlier call. Destroy() must precede Activate(): it makes a
// reopened dialog load its fields and run OnInitDialog() again, while the controls themselves are
// built only once.
void CDialogRules::Open(const WizardEnvironment* pEnv) {
  if (pEnv) m_ownEnv = *pEnv;
  SetEnvironment(&m_ownEnv);
  m_bEnded = false;
  m_nResult = IDCANCEL;
  Destroy();
  Activate();
}

void CScanFileDlg::BuildControls() {
  m_ctl.Add(CtlKind::Label, IDC_SCAN_MESSAGE_TEXT, "Static", kCtlWrap | kCtlStretch);
  m_ctl.Add(CtlKind::Progress, IDC_SCAN_PROGRESS, "", kCtlStretch);
  m_ctl.Add(CtlKind::Button, IDOK, "OK");
  m_ctl.Add(CtlKind::Button, IDCANCEL, "Cancel", kCtlSameRow);
  // OK and Cancel are declared but can't be pressed, so the operator has no button to end the scan
  // window with.
  for (int id : {IDOK, IDCANCEL}) {
    m_ctl.Show(id, false);
    m_ctl.Enable(id, false);
  }
}

// Only builds the text; the caller puts it in m_strMessage before Open(). Row "12" with 15 frames
// gives "Increase the time for row 12 by 15 frames and try again."
std::string CSccErrDlg::BuildMessage(const std::string& strRow, const std::string& strTime, int nFrames) {
  return "The caption for row " + strRow + " does not have\nenough time to process the data to be displayed at " +
         strTime + ".\n\nIncrease the time for row " + strRow + " by " + std::to_string(nFrames) +
         " frames and try again.\n\nWould you like Quillora to increase the time for you?";
}

void CSccErrDlg::BuildControls() {
  m_ctl.Add(CtlKind::Label, IDC_SCCERR_MESSAGE_TEXT, "Static", kCtlWrap | kCtlStretch);
  m_ctl.Add(CtlKind::Button, IDC_SCCERR_YES_BUTTON, "Yes");
  m_ctl.Add(CtlKind::Button, IDC_SCCERR_YES_ALL_BUTTON, "Yes to All", kCtlSameRow);
  m_ctl.Add(CtlKind::Button, IDC_SCCERR_NO_BUTTON, "No", kCtlSameRow);
  m_ctl.Add(CtlKind::Button, IDOK, "OK", kCtlSameRow);
  m_ctl.Add(CtlKind::Button, IDCANCEL, "Cancel", kCtlSameRow);
  for (int id : {IDOK, IDCANCEL}) {
    m_ctl.Show(id, false);
    m_ctl.Enable(id, false);
  }
}

// Replaces the base handling entirely: the answers carry no field to validate, so each one ends
// the dialog directly with its own number.
bool CSccErrDlg::OnButton(int nId) {
  switch (nId) {
    case IDC_SCCERR_YES_BUTTON:
      End(1);
      return true;
    case IDC_SCCERR_YES_ALL_BUTTON:
      End(2);
      return true;
    case IDC_SCCERR_NO_BUTTON:
      End(0);
      return true;
    default: return false;  // OK and Cancel are hidden and disabled
  }
}

void CSelect1080Dlg::BuildControls() {
  m_ctl.Add(
      CtlKind::Label, IDC_SEL1080_PROMPT_TEXT,
      "To properly export HDE3000 or Blu-ray subtitles for HD 1080 video, you must specify the correct 1080 format.",
      kCtlWrap | kCtlStretch);
  m_ctl.Add(CtlKind::Label, IDC_SEL1080_SELECT_TEXT, "Select the correct format:");
  m_ctl.Add(CtlKind::Radio, IDC_SEL1080_INTERLACED_RADIO, "1080 i  or  1080 PsF", kCtlIndent);
  m_ctl.Add(CtlKind::Radio, IDC_SEL1080_PROGRESSIVE_RADIO, "1080 P", kCtlIndent);
  // The order in the group fixes the numbers OnButton() reads: interlaced is 0, progressive is 1.
  m_ctl.AddRadioGroup({IDC_SEL1080_INTERLACED_RADIO, IDC_SEL1080_PROGRESSIVE_RADIO});
  m_ctl.Add(CtlKind::Button, IDOK, "OK");
  m_ctl.Add(CtlKind::Button, IDCANCEL, "Cancel", kCtlSameRow);
  m_ctl.Show(IDCANCEL, false);
  m_ctl.Enable(IDCANCEL, false);
}

bool CSelect1080Dlg::OnButton(int nId) {
  if (nId != IDOK) return false;  // Cancel is hidden and disabled; closing the window is not an answer
  // Radio position 1 (1080 P) ends with 2; position 0, which OnInitDialog() preselects, ends with
  // IDOK, which is 1.
  End(m_ctl.Radio(IDC_SEL1080_INTERLACED_RADIO) == 1 ? 2 : IDOK);
  return true;
}

void CMyNleDlgRules::BuildControls() {
  m_ctl.Add(CtlKind::Label, IDC_MYNLE_PRIMARY_ROW_LABEL, "Primary Row (0-484):");
  m_ctl.Add(CtlKind::Edit, IDC_MYNLE_PRIMARY_ROW_EDIT, "", kCtlSameRow);
  m_ctl.Add(CtlKind::Check, IDC_MYNLE_SECONDARY_ROW_CHECK, "Secondary Row (0-484):");
  m_ctl.Add(CtlKind::Edit, IDC_MYNLE_SECONDARY_ROW_EDIT, "", kCtlSameRow);
  m_ctl.Add(CtlKind::Label, IDC_MYNLE_STARTING_COLUMN_LABEL, "Starting Column (14-39):");
  m_ctl.Add(CtlKind::Edit, IDC_MYNLE_STARTING_COLUMN_EDIT, "", kCtlSameRow);
  m_ctl.Add(CtlKind::Check, IDC_MYNLE_SMALL_FILE_CHECK,
            "Small File (use markers for duplicate frames to reduce file size)", kCtlWrap);
  m_ctl.Add(CtlKind::Button, IDOK, "OK");
  m_ctl.Add(CtlKind::Button, IDCANCEL, "Cancel", kCtlSameRow);
}

// Serves both directions, loading on activation and saving on OK. Each range check follows the
// transfer of its own field, so on saving it tests the value just typed: 484 passes as a row, 485
// does not.
void CMyNleDlgRules::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IDC_MYNLE_PRIMARY_ROW_EDIT, m_nPrimaryRow);
  DDV_MinMaxInt(dx, IDC_MYNLE_PRIMARY_ROW_EDIT, m_nPrimaryRow, 0, 484);
  // The fields below keep the values the caller gave them, as their controls are hidden in this
  // form.
  if (m_bImportForm) return;  // the import form shows the primary row only
  DDX_Text(dx, IDC_MYNLE_SECONDARY_ROW_EDIT, m_nSecondaryRow);
  DDV_MinMaxInt(dx, IDC_MYNLE_SECONDARY_ROW_EDIT, m_nSecondaryRow, 0, 484);
  DDX_Check(dx, IDC_MYNLE_SMALL_FILE_CHECK, m_bSmallFile);
  DDX_Text(dx, IDC_MYNLE_STARTING_COLUMN_EDIT, m_nStartColumn);
  DDV_MinMaxInt(dx, IDC_MYNLE_STARTING_COLUMN_EDIT, m_nStartColumn, 14, 39);
  DDX_Check(dx, IDC_MYNLE_SECONDARY_ROW_CHECK, m_bSecondaryRowEnable);
}

void CMyNleDlgRules::OnInitDialog() {
  if (m_bImportForm) {
    for (int id : {IDC_MYNLE_SECONDARY_ROW_CHECK, IDC_MYNLE_SECONDARY_ROW_EDIT, IDC_MYNLE_STARTING_COLUMN_LABEL,
                   IDC_MYNLE_STARTING_COLUMN_EDIT, IDC_MYNLE_SMALL_FILE_CHECK}) {
      m_ctl.Enable(id, false);
      m_ctl.Show(id, false);
    }
  } else {
    // The check box already holds m_bSecondaryRowEnable here, because Activate() loads the fields
    // before it calls OnInitDialog().
    m_ctl.Enable(IDC_MYNLE_SECONDARY_ROW_EDIT, m_ctl.Check(IDC_MYNLE_SECONDARY_ROW_CHECK) != 0);
  }
}

// Keeps the secondary row edit in step with its check box after the initial state set in
// OnInitDialog(). Disabling it doesn't clear the number, which is still exchanged and
// range-checked on OK.
void CMyNleDlgRules::OnCommand(int nId, CtlEvent ev) {
  if (nId == IDC_MYNLE_SECONDARY_ROW_CHECK && ev == CtlEvent::Clicked)
    m_ctl.Enable(IDC_MYNLE_SECONDARY_ROW_EDIT, m_ctl.Check(IDC_MYNLE_SECONDARY_ROW_CHECK) != 0);
}
