// The subtitle card's General setup page (171) of the device setup sheet: blinking between pop-on captions,
// the blink frames, upper case and time-code marking. Load before it is shown, Store after the sheet's OK.
#pragma once

#include <string>

#include <QWidget>

#include "devices/capdev/CaptionDeviceBlock.h"

class QCheckBox;
class QLineEdit;

class CCodiSetupGeneralRules {
public:
  void Load(const CaptionDeviceBlock& block);
  // FALSE (and the standard message) for blink frames outside 0 to 999 or not a number.
  bool Store(CaptionDeviceBlock& block, bool bBlink, const std::string& framesText, bool bUpper, bool bMark,
             std::string* pMessage);
  bool m_EnaBlankFrames = true, m_UpperCase = false, m_MarkTimecode = true;
  int m_BlankFrames = 2;
};

class CCodiSetupGeneral : public QWidget {
public:
  explicit CCodiSetupGeneral(QWidget* pParent = nullptr);
  void Load(const CaptionDeviceBlock& block);
  bool Store(CaptionDeviceBlock& block);
  CCodiSetupGeneralRules m_rules;
  QCheckBox* m_pBlink;
  QLineEdit* m_pFrames;
  QCheckBox* m_pUpper;
  QCheckBox* m_pMark;
};

// The sheet's factory: the page, loaded from the block.
CCodiSetupGeneral* CreateCodiSetupGeneral(QWidget* pParent, const CaptionDeviceBlock& block);
