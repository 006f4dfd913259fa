// The shell's small option dialogs: each copies its values in from their owner (the settings, the caption
// device block, a value kept for the run), runs modally with data exchange and range validation, and on OK
// copies them back and returns TRUE; Cancel changes nothing. The mappings between stored words and the
// controls are plain functions the tests drive.
#pragma once

#include <string>

#include "ui/qt/CDialog.h"

struct CaptionDeviceBlock;

// "Blank Frames" (template 151): the device block's blank-frame count and its between-pop-on-lines flag.
class CBlankFramesDlg : public CDialog {
public:
  explicit CBlankFramesDlg(QWidget* pParent = nullptr) : CDialog(151, pParent) {}
  static bool EditBlankFrames(CaptionDeviceBlock& block, QWidget* pParent);
  int m_bBetweenPopOn = 0;
  int m_nBlankFrames = 0;

protected:
  void DoDataExchange(CDataExchange& dx) override;
};

// The WebTV link of the selected rows, with their start and stop times shown.
class CWebTVLinkDlg : public CDialog {
public:
  explicit CWebTVLinkDlg(QWidget* pParent = nullptr) : CDialog(330, pParent) {}
  static bool EditLink(QWidget* pParent, std::u16string& strLink, const std::string& strStart,
                       const std::string& strStop);
  std::string m_strLink, m_strStart, m_strStop;

protected:
  void DoDataExchange(CDataExchange& dx) override;
};
