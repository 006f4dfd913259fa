// The subtitle card's Control setup page.
#include "devices/ui/CCodiSetupControl.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "ui/qt/MessageBox.h"

// Parses typed integers and runs the page that shows the video mode and edits the horizontal
// shift. The parser takes one optional sign and a run of digits with spaces around them, and
// leaves its output alone on failure: " +12 " gives 12, while "1 2" fails. The page's Store passes
// the box text through it and changes the block only when it succeeds.
bool CodiPageReadInt(const std::string& s, int& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  const size_t digits = i;
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    // Tested after each digit, so a long run of digits stops here before v itself can overflow.
    if (v > 0x7FFFFFFF) return false;
  }
  // No digit followed the spaces and sign, as in "-" or an empty box.
  if (i == digits) return false;
  while (i < s.size() && s[i] == ' ') ++i;
  // Refuses trailing text such as "12a".
  if (i != s.size()) return false;
  out = static_cast<int>(neg ? -v : v);
  return true;
}

void CCodiSetupControlRules::Load(const CaptionDeviceBlock& b) {
  m_VideoMode = b.EnaNTSC ? "NTSC (30 fps)" : "PAL/SECAM (25 fps)";
  m_HorizShift = b.HorizShift;
}

bool CCodiSetupControlRules::Store(CaptionDeviceBlock& b, const std::string& shiftText, std::string* pMessage) {
  int v = 0;
  if (!CodiPageReadInt(shiftText, v)) {
    if (pMessage != nullptr) *pMessage = "Please enter an integer.";
    return false;
  }
  m_HorizShift = v;
  b.HorizShift = v;
  // Set on every successful store, even when the shift is unchanged.
  b.FixVideo = 1;
  return true;
}

CCodiSetupControl::CCodiSetupControl(QWidget* pParent) : QWidget(pParent) {
  auto* form = new QFormLayout(this);
  m_pVideoMode = new QLabel(this);
  m_pShift = new QLineEdit(this);
  form->addRow("Video mode:", m_pVideoMode);
  form->addRow("Horizontal Shift:", m_pShift);
}

void CCodiSetupControl::Load(const CaptionDeviceBlock& block) {
  m_rules.Load(block);
  m_pVideoMode->setText(QString::fromStdString(m_rules.m_VideoMode));
  m_pShift->setText(QString::number(m_rules.m_HorizShift));
}

bool CCodiSetupControl::Store(CaptionDeviceBlock& block) {
  std::string message;
  if (m_rules.Store(block, m_pShift->text().toStdString(), &message)) return true;
  m_pShift->setFocus();
  ShowMessageBox(this, message, ReportButtons::Ok, ReportIcon::Warning);
  return false;
}

CCodiSetupControl* CreateCodiSetupControl(QWidget* pParent, const CaptionDeviceBlock& block) {
  auto* p = new CCodiSetupControl(pParent);
  p->Load(block);
  return p;
}
