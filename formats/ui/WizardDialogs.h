// Four small dialogs of imports, exports and scans: the scan progress window, the timing-error question of
// the DVD caption file export, the 1080 scan-type choice of HD image subtitles and the custom NLE caption
// placement. Their rules are plain classes on the control model like the wizard pages; the Qt mirror shows
// them (formats/ui/WizardQt.h).
#pragma once

#include <string>

#include "formats/ui/WizardPage.h"

// A dialog's rules: a page with OK and Cancel. End() records the result that closes it.
class CDialogRules : public CWizardPageRules {
public:
  using CWizardPageRules::CWizardPageRules;
  // The operator pressed a button of the dialog (OK, Cancel or another): TRUE when the dialog closes.
  virtual bool OnButton(int nId);
  int Result() const { return m_nResult; }
  bool IsEnded() const { return m_bEnded; }
  // Initialises the dialog outside a sheet.
  void Open(const WizardEnvironment* pEnv = nullptr);

protected:
  void OnSetActive() override {}
  void End(int nResult) {
    m_nResult = nResult;
    m_bEnded = true;
  }

private:
  int m_nResult = 2;
  bool m_bEnded = false;
  WizardEnvironment m_ownEnv;
};

// "Scanning File": a modeless progress window; its owner sets the message and moves the bar.
class CScanFileDlg : public CDialogRules {
public:
  CScanFileDlg() : CDialogRules(265, "Scanning File") {}
  void SetMessageText(const std::string& s) { m_ctl.SetText(1544, s); }
  void SetProgressRange(int, int nUpper) { m_ctl.SetRange(1543, 0, nUpper); }
  void SetProgressPos(int n) { m_ctl.SetPos(1543, n); }

protected:
  void BuildControls() override;
};

// The three-way question of a caption without enough time: 1 Yes, 2 Yes to All, 0 No.
class CSccErrDlg : public CDialogRules {
public:
  CSccErrDlg() : CDialogRules(297, "Quillora DVD Caption File Export Timing Error") {}
  std::string m_strMessage;
  bool OnButton(int nId) override;
  // The question of row texts, the time code and the frames short (string 9082 and its addition).
  static std::string BuildMessage(const std::string& strRow, const std::string& strTime, int nFrames);

protected:
  void BuildControls() override;
  void OnInitDialog() override { m_ctl.SetText(1751, m_strMessage); }
};

// The 1080 scan type: 1 (OK) for "1080 i  or  1080 PsF", 2 for "1080 P".
class CSelect1080Dlg : public CDialogRules {
public:
  CSelect1080Dlg() : CDialogRules(283, "Export HDE3000/Blu-ray Subtitles") {}
  bool OnButton(int nId) override;

protected:
  void BuildControls() override;
  void OnInitDialog() override { m_ctl.SetRadio(1687, 0); }
};

// The custom NLE placement: the caller sets the fields, shows the dialog and reads them after OK.
class CMyNleDlgRules : public CDialogRules {
public:
  CMyNleDlgRules() : CDialogRules(271, "Configure MY NLE settings") {}
  int m_nPrimaryRow = 0;
  int m_nSecondaryRow = 482;
  int m_bSmallFile = 1;
  int m_nStartColumn = 24;
  int m_bSecondaryRowEnable = 0;
  int m_bImportForm = 0;
  void OnCommand(int nId, CtlEvent ev) override;

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
};
