// The shell's small option dialogs.
#include "app/CShellDialogs.h"

#include "devices/capdev/CaptionDeviceBlock.h"
#include "platform/TextEncoding.h"
#include "ui/core/CDataExchange.h"
#include "ui/core/Resources.h"

bool CBlankFramesDlg::EditBlankFrames(CaptionDeviceBlock& block, QWidget* pParent) {
  CBlankFramesDlg dlg(pParent);
  dlg.m_bBetweenPopOn = block.EnaBlankFrames ? 1 : 0;
  dlg.m_nBlankFrames = block.BlankFrames;
  if (dlg.DoModal() != IDOK) return false;
  block.EnaBlankFrames = dlg.m_bBetweenPopOn;
  block.BlankFrames = dlg.m_nBlankFrames;
  return true;
}

void CBlankFramesDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Check(dx, 1019, m_bBetweenPopOn);
  DDX_Text(dx, 1012, m_nBlankFrames);
}

bool CWebTVLinkDlg::EditLink(QWidget* pParent, std::u16string& strLink, const std::string& strStart,
                             const std::string& strStop) {
  CWebTVLinkDlg dlg(pParent);
  dlg.m_strLink = Utf16ToUtf8(strLink);
  dlg.m_strStart = strStart;
  dlg.m_strStop = strStop;
  if (dlg.DoModal() != IDOK) return false;
  strLink = Utf8ToUtf16(dlg.m_strLink);
  return true;
}

void CWebTVLinkDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, 3301, m_strStart);
  DDX_Text(dx, 3302, m_strStop);
  DDX_Text(dx, 3303, m_strLink);
}
