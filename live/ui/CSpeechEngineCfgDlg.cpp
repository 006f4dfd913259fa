// The cloud speech login window.
#include "live/ui/CSpeechEngineCfgDlg.h"

#include <QLineEdit>

#include "document/CConfiguration.h"
#include "ui/qt/MessageBox.h"

CSpeechEngineCfgDlg::CSpeechEngineCfgDlg(CConfiguration& cfg, QWidget* pParent)
    : CDialog(IDD_SPEECH_ENGINE_CFG, pParent), m_cfg(cfg) {}

void CSpeechEngineCfgDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, 2099, m_strUserName);
  DDV_MaxChars(dx, 2099, m_strUserName, 100);
  DDX_Text(dx, 2100, m_strPassword);
  DDV_MaxChars(dx, 2100, m_strPassword, 100);
}

void CSpeechEngineCfgDlg::OnInitDialog() {
  if (auto* password = qobject_cast<QLineEdit*>(GetDlgItem(2100))) password->setEchoMode(QLineEdit::Password);
  const bool bConnected = !m_cfg.m_SpeechToTextEngineAccessKey.empty();
  for (int id : {2099, 2100, 2101, 2102, IDOK}) EnableDlgItem(id, !bConnected);
  EnableDlgItem(2110, bConnected);
  FocusControl(bConnected ? IDCANCEL : 2099);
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

void CSpeechEngineCfgDlg::OnCommand(int nID) {
  if (nID != 2110) return;
  m_cfg.m_SpeechToTextEngineAccessKey.clear();
  m_cfg.m_SpeechToTextEngineSecretKey.clear();
  EndDialog(IDCANCEL);
}

bool CSpeechEngineCfgDlg::Run(CConfiguration& cfg, QWidget* pParent) {
  CSpeechEngineCfgDlg dlg(cfg, pParent);
  dlg.m_strUserName = cfg.m_SpeechToTextEngineUserName;
  dlg.m_strPassword = cfg.m_strCloudPassword;
  if (dlg.DoModal() != IDOK) return false;
  cfg.m_SpeechToTextEngineUserName = dlg.m_strUserName;
  cfg.m_strCloudPassword = dlg.m_strPassword;
  return true;
}
