// The shell's small option dialogs.
#include "app/CShellDialogs.h"

#include "devices/capdev/CaptionDeviceBlock.h"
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
