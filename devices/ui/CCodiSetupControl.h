// The subtitle card's Control setup page (168) of the device setup sheet: the video mode and the horizontal
// shift. The page holds a copy of what it edits: Load before it is shown, Store after the sheet's OK. The
// rules are the plain class; the page widget shows them.
#pragma once

#include <string>

#include <QWidget>

#include "devices/capdev/CaptionDeviceBlock.h"

class QLabel;
class QLineEdit;

class CCodiSetupControlRules {
public:
  void Load(const CaptionDeviceBlock& block);
  // FALSE (and the standard message) for a shift that is not an integer; the block is then unchanged.
  bool Store(CaptionDeviceBlock& block, const std::string& shiftText, std::string* pMessage);
  std::string m_VideoMode;   // "NTSC (30 fps)" or "PAL/SECAM (25 fps)"
  int m_HorizShift = 115;
};

// Reads a number box as the dialogs' data exchange does: FALSE for a text that is not an integer.
bool CodiPageReadInt(const std::string& text, int& value);

class CCodiSetupControl : public QWidget {
public:
  explicit CCodiSetupControl(QWidget* pParent = nullptr);
  void Load(const CaptionDeviceBlock& block);
  bool Store(CaptionDeviceBlock& block);
  CCodiSetupControlRules m_rules;
  QLabel* m_pVideoMode;
  QLineEdit* m_pShift;
};

// The sheet's factory: the page, loaded from the block.
CCodiSetupControl* CreateCodiSetupControl(QWidget* pParent, const CaptionDeviceBlock& block);
