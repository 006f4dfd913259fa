// The subtitle card's General setup page.
#include "devices/ui/CCodiSetupGeneral.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "devices/ui/CCodiSetupControl.h"
#include "ui/qt/MessageBox.h"

// Turns the block's integer flags into bools, so a flag of any nonzero value reads as set and goes
// back as exactly 1 from Store. The frame count is taken over unchecked; its range is tested only
// when Store reads the text back.
void CCodiSetupGeneralRules::Load(const CaptionDeviceBlock& b) {
  m_EnaBlankFrames = b.EnaBlankFrames != 0;
  m_BlankFrames = b.BlankFrames;
  m_UpperCase = b.UpperCase != 0;
  m_MarkTimecode = b.MarkTimecode != 0;
}

bool CCodiSetupGeneralRules::Store(CaptionDeviceBlock& b, bool bBlink, const std::string& framesText, bool bUpper,
                                   bool bMark, std::string* pMessage) {
  int v = 0;
  // Both checks work on the local v before anything is assigned, so a rejected text leaves the
  // members and the block as they were. The text "1000" parses but fails the range check below,
  // while "0" and "999" pass. A caller that passes a null pMessage gets just the FALSE.
  if (!CodiPageReadInt(framesText, v)) {
    if (pMessage != nullptr) *pMessage = "Please enter an integer.";
    return false;
  }
  if (v < 0 || v > 999) {
    if (pMessage != nullptr) *pMessage = "Please enter an integer between 0 and 999.";
    return false;
  }
  m_EnaBlankFrames = bBlink;
  m_BlankFrames = v;
  m_UpperCase = bUpper;
  m_MarkTimecode = bMark;
  b.EnaBlankFrames = bBlink ? 1 : 0;
  b.BlankFrames = v;
  b.UpperCase = bUpper ? 1 : 0;
  b.MarkTimecode = bMark ? 1 : 0;
  return true;
}

CCodiSetupGeneral::CCodiSetupGeneral(QWidget* pParent) : QWidget(pParent) {
  auto* top = new QVBoxLayout(this);
  m_pBlink = new QCheckBox("Blink between pop-on", this);
  m_pFrames = new QLineEdit(this);
  m_pUpper = new QCheckBox("Convert to uppercase", this);
  m_pMark = new QCheckBox(
      "Mark time code when sending subtitle lines.\nThe caption lines are sent by pressing the plus (+) key on the "
      "numeric keypad.",
      this);
  auto* form = new QFormLayout;
  form->addRow(m_pBlink);
  form->addRow("Blink frames:", m_pFrames);
  top->addLayout(form);
  top->addWidget(m_pUpper);
  top->addWidget(m_pMark);
  top->addStretch();
}

void CCodiSetupGeneral::Load(const CaptionDeviceBlock& block) {
  m_rules.Load(block);
  m_pBlink->setChecked(m_rules.m_EnaBlankFrames);
  m_pFrames->setText(QString::number(m_rules.m_BlankFrames));
  m_pUpper->setChecked(m_rules.m_UpperCase);
  m_pMark->setChecked(m_rules.m_MarkTimecode);
}

// The rules can refuse only the frames text, so the focus goes to that field before the message is
// shown. On FALSE the block is unchanged and the caller can let the operator correct the entry.
bool CCodiSetupGeneral::Store(CaptionDeviceBlock& block) {
  std::string message;
  if (m_rules.Store(block, m_pBlink->isChecked(), m_pFrames->text().toStdString(), m_pUpper->isChecked(),
                    m_pMark->isChecked(), &message))
    return true;
  m_pFrames->setFocus();
  ShowMessageBox(this, message, ReportButtons::Ok, ReportIcon::Warning);
  return false;
}

CCodiSetupGeneral* CreateCodiSetupGeneral(QWidget* pParent, const CaptionDeviceBlock& block) {
  auto* p = new CCodiSetupGeneral(pParent);
  p->Load(block);
  return p;
}
