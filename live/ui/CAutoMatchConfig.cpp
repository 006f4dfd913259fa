// The caption-sync account window.
#include "live/ui/CAutoMatchConfig.h"

#include "document/CConfiguration.h"

bool CAutoMatchConfig::OnConfigure(CConfiguration& cfg, QWidget* pParent) {
  CAutoMatchConfig dlg(pParent);
  dlg.m_strSubAccountName = cfg.m_SubAccountName;
  dlg.m_strAuthorizationKey = cfg.m_AuthorizationKeyName;
  // The edits stay in the dialog's own strings until OK, so a cancelled window leaves both
  // settings as they were.
  if (dlg.DoModal() != IDOK) return false;
  cfg.m_SubAccountName = dlg.m_strSubAccountName;
  cfg.m_AuthorizationKeyName = dlg.m_strAuthorizationKey;
  return true;
}
