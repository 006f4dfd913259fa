// "Morvane Cloud Login": the cloud speech account's user name and password. While the account holds its keys
// only Logout (which clears them) and Cancel are usable. The values reach the settings object only on OK.
#pragma once

#include <string>

#include "ui/core/Resources.h"
#include "ui/qt/CDialog.h"

class CConfiguration;

inline constexpr int IDD_SPEECH_ENGINE_CFG = 426;

class CSpeechEngineCfgDlg : public CDialog {
public:
  CSpeechEngineCfgDlg(CConfiguration& cfg, QWidget* pParent = nullptr);

  // TRUE on OK, with the user name stored in the settings and the password kept for the run.
  static bool Run(CConfiguration& cfg, QWidget* pParent = nullptr);

  std::string m_strUserName;
  std::string m_strPassword;

protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int nID) override;

private:
  CConfiguration& m_cfg;
};
