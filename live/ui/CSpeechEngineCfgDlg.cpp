// The cloud speech login window.
#include "live/ui/CSpeechEngineCfgDlg.h"

#include <QLineEdit>

#include "document/CConfiguration.h"
#include "live/ui/LiveControlIds.h"
#include "ui/qt/MessageBox.h"

CSpeechEngineCfgDlg::CSpeechEngineCfgDlg(CConfiguration& cfg, QWidget* pParent)
    : CDialog(IDD_SPEECH_ENGINE_CFG, pParent), m_cfg(cfg) {}

// Each length check comes after the transfer of its own field, because it tests the value just
// taken from the control.
void CSpeechEngineCfgDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IDC_CLOUDLOGIN_USER_NAME_EDIT, m_strUserName);
  DDV_MaxChars(dx, IDC_CLOUDLOGIN_USER_NAME_EDIT, m_strUserName, 100);
  DDX_Text(dx, IDC_CLOUDLOGIN_PASSWORD_EDIT, m_strPassword);
  DDV_MaxChars(dx, IDC_CLOUDLOGIN_PASSWORD_EDIT, m_strPassword, 100);
}

void CSpeechEngineCfgDlg::OnInitDialog() {
  // The echo mode changes only what is painted; the line edit still holds the real text.
  if (auto* password = qobject_cast<QLineEdit*>(GetDlgItem(IDC_CLOUDLOGIN_PASSWORD_EDIT)))
    password->setEchoMode(QLineEdit::Password);
  // The access key alone decides whether the account counts as connected; the secret key is not
  // looked at.
  const bool bConnected = !m_cfg.m_SpeechToTextEngineAccessKey.empty();
  for (int id : {IDC_CLOUDLOGIN_USER_NAME_EDIT, IDC_CLOUDLOGIN_PASSWORD_EDIT, IDC_CLOUDLOGIN_USER_NAME_TEXT,
                 IDC_CLOUDLOGIN_PASSWORD_TEXT, IDOK})
    EnableDlgItem(id, !bConnected);
  EnableDlgItem(IDC_CLOUDLOGIN_LOGOUT_BUTTON, bConnected);
  // The user name edit has just been disabled when connected, so the focus goes to Cancel instead.
  FocusControl(bConnected ? IDCANCEL : IDC_CLOUDLOGIN_USER_NAME_EDIT);
}

void CSpeechEngineCfgDlg::OnOK() {
  if (!UpdateData(true)) return;
  if (m_strUserName.empty()) {
    ShowMessageBox(this, "You must enter a User Name.", ReportButtons::Ok, ReportIcon::Error);
    return;
  }
  if (m_strPassword.empty()) {
    ShowMessageBox(this, "You must enter a Password.", ReportButtons::Ok, ReportIcon::Error);
    return;
  }
  EndDialog(IDOK);
}

// Logout changes the settings at once instead of waiting for OK. It then closes with IDCANCEL, so
// Run returns false and leaves the stored user name and password alone.
void CSpeechEngineCfgDlg::OnCommand(int nID) {
  if (nID != IDC_CLOUDLOGIN_LOGOUT_BUTTON) return;
  m_cfg.m_SpeechToTextEngineAccessKey.clear();
  m_cfg.m_SpeechToTextEngineSecretKey.clear();
  EndDialog(IDCANCEL);
}

bool CSpeechEngineCfgDlg::Run(CConfiguration& cfg, QWidget* pParent) {
  CSpeechEngineCfgDlg dlg(cfg, pParent);
  dlg.m_strUserName = cfg.m_SpeechToTextEngineUserName;
  dlg.m_strPassword = cfg.m_strCloudPassword;
  // False covers Cancel and Logout alike; a caller that must tell them apart has to look at the
  // access key.
  if (dlg.DoModal() != IDOK) return false;
  cfg.m_SpeechToTextEngineUserName = dlg.m_strUserName;
  cfg.m_strCloudPassword = dlg.m_strPassword;
  return true;
}
