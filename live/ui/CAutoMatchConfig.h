// "Configure Auto Match Text with Audio": the caption-sync account's sub-account name and authorization
// code, two text fields without checks.
#pragma once

#include <string>

#include "ui/core/Resources.h"
#include "live/ui/LiveControlIds.h"
#include "ui/qt/CDialog.h"

class CConfiguration;

inline constexpr int IDD_AUTOMATCH_CONFIG = 252;

class CAutoMatchConfig : public CDialog {
public:
  explicit CAutoMatchConfig(QWidget* pParent = nullptr) : CDialog(IDD_AUTOMATCH_CONFIG, pParent) {}
  ~CAutoMatchConfig() override = default;

  // Fills the fields from the settings, runs the window and on OK writes them back; TRUE on OK.
  static bool OnConfigure(CConfiguration& cfg, QWidget* pParent);

  std::string m_strSubAccountName;
  std::string m_strAuthorizationKey;

protected:
  void DoDataExchange(CDataExchange& dx) override {
    DDX_Text(dx, IDC_AMCONFIG_SUB_ACCOUNT_EDIT, m_strSubAccountName);
    DDX_Text(dx, IDC_AMCONFIG_AUTHORIZATION_EDIT, m_strAuthorizationKey);
  }
};
