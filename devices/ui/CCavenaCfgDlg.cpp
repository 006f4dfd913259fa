// The Cavena STU device settings window.
#include "devices/ui/CCavenaCfgDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "devices/ui/CCodiSetupControl.h"
#include "document/CConfiguration.h"
#include "ui/qt/MessageBox.h"

// Edits the Cavena settings in a working copy, so the configuration changes only after OK. Run
// loads a CCavenaCfgRules from the configuration and opens the dialog, whose boxes are filled from
// it. On OK the dialog hands its texts to CCavenaCfgRules::Accept, which either takes the values
// together or names the control to correct. Run then stores the copy back.
void CCavenaCfgRules::Load(const CConfiguration& cfg) {
  m_TimeOut = cfg.m_CavenaTimeOut;
  m_WritePriority = cfg.m_CavenaWritePriority;
  m_Setting = cfg.m_CavenaSetting;
  m_Language = cfg.m_CavenaLOanguage;
  m_SubtitleType = cfg.m_CavenaSubtitleType;
}

void CCavenaCfgRules::Store(CConfiguration& cfg) const {
  cfg.m_CavenaTimeOut = m_TimeOut;
  cfg.m_CavenaWritePriority = m_WritePriority;
  cfg.m_CavenaSetting = m_Setting;
  cfg.m_CavenaLOanguage = m_Language;
  cfg.m_CavenaSubtitleType = m_SubtitleType;
}

// The members are assigned only after the last check, so a refusal leaves the old values whole.
// Boxes are tested in the order listed and the first bad one ends the call.
int CCavenaCfgRules::Accept(const std::string& timeOut, const std::string& priority, const std::string& setting,
                            const std::string& language, int subtitleType, std::string* pMessage) {
  // text refers to the caller's string and value receives the parsed number, so one loop serves
  // the three boxes, each with its own range.
  struct Box {
    int nId;
    const std::string& text;
    int nMin, nMax;
    int value = 0;
  } boxes[] = {{IDC_TIMEOUT, timeOut, 100, 10000}, {IDC_PRIORITY, priority, 1, 9}, {IDC_SETTING, setting, 1, 16}};
  for (Box& b : boxes) {
    if (!CodiPageReadInt(b.text, b.value)) {
      if (pMessage != nullptr) *pMessage = "Please enter an integer.";
      return b.nId;
    }
    // Both limits are allowed: a priority of 9 passes, while 12 is refused with "between 1 and 9".
    if (b.value < b.nMin || b.value > b.nMax) {
      if (pMessage != nullptr)
        *pMessage = "Please enter an integer between " + std::to_string(b.nMin) + " and " + std::to_string(b.nMax) + ".";
      return b.nId;
    }
  }
  // This counts bytes, while the edit box limits characters. The dialog passes UTF-8, so 200
  // accented letters of two bytes each fit the box but are refused here as 400.
  if (language.size() > 255) {
    if (pMessage != nullptr) *pMessage = "Please enter no more than 255 characters.";
    return IDC_LANGUAGE;
  }
  m_TimeOut = boxes[0].value;
  m_WritePriority = boxes[1].value;
  m_Setting = boxes[2].value;
  m_Language = language;
  // Anything other than 1 is stored as 0, the value shown as Open.
  m_SubtitleType = subtitleType == 1 ? 1 : 0;
  return 0;
}

// Keeps a reference to the rules, so they must outlive the dialog.
CCavenaCfgDlg::CCavenaCfgDlg(CCavenaCfgRules& rules, QWidget* pParent) : QDialog(pParent), m_rules(rules) {
  setWindowTitle("Cavena STU Device Settings");
  auto* form = new QFormLayout;
  auto box = [&](const std::string& text) {
    auto* e = new QLineEdit(QString::fromStdString(text), this);
    return e;
  };
  m_pTimeOut = box(std::to_string(rules.m_TimeOut));
  auto* timeRow = new QHBoxLayout;
  timeRow->addWidget(m_pTimeOut);
  timeRow->addWidget(new QLabel("mS", this));
  form->addRow("End Caption Time Out:", timeRow);
  m_pPriority = box(std::to_string(rules.m_WritePriority));
  form->addRow("Write Priority:", m_pPriority);
  m_pSetting = box(std::to_string(rules.m_Setting));
  form->addRow("Setting:", m_pSetting);
  m_pLanguage = box(rules.m_Language);
  m_pLanguage->setMaxLength(255);
  form->addRow("Language", m_pLanguage);
  // Both buttons have the dialog as parent, which makes Qt treat them as exclusive: checking one
  // clears the other.
  m_pOpen = new QRadioButton("Open", this);
  m_pClosed = new QRadioButton("Closed", this);
  (rules.m_SubtitleType == 1 ? m_pClosed : m_pOpen)->setChecked(true);
  auto* typeRow = new QHBoxLayout;
  typeRow->addWidget(m_pOpen);
  typeRow->addWidget(m_pClosed);
  form->addRow("Subtitling Type:", typeRow);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CCavenaCfgDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CCavenaCfgDlg::reject);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addWidget(buttons);
}

void CCavenaCfgDlg::accept() {
  m_strLastMessage.clear();
  const int refused = m_rules.Accept(m_pTimeOut->text().toStdString(), m_pPriority->text().toStdString(),
                                     m_pSetting->text().toStdString(), m_pLanguage->text().toStdString(),
                                     m_pClosed->isChecked() ? 1 : 0, &m_strLastMessage);
  if (refused != 0) {
    // The two arrays are matched by index, so a box and its id must keep the same position for the
    // focus to land on the refused value.
    QLineEdit* boxes[] = {m_pTimeOut, m_pPriority, m_pSetting, m_pLanguage};
    const int ids[] = {CCavenaCfgRules::IDC_TIMEOUT, CCavenaCfgRules::IDC_PRIORITY, CCavenaCfgRules::IDC_SETTING,
                       CCavenaCfgRules::IDC_LANGUAGE};
    for (int i = 0; i < 4; ++i)
      if (ids[i] == refused) boxes[i]->setFocus();
    ShowMessageBox(this, m_strLastMessage, ReportButtons::Ok, ReportIcon::Warning);
    // Returning without QDialog::accept keeps the window open with the typed texts in place.
    return;
  }
  QDialog::accept();
}

bool CCavenaCfgDlg::Run(QWidget* pParent, const CCaptionControl& facade, CConfiguration& cfg) {
  if (facade.GetDeviceIndex() != kCapDevCavenaStu) return false;
  CCavenaCfgRules rules;
  rules.Load(cfg);
  CCavenaCfgDlg dlg(rules, pParent);
  // Cancel ends here, before Store, so cfg keeps its values and the caller gets false, as it does
  // for another device type.
  if (dlg.exec() != QDialog::Accepted) return false;
  rules.Store(cfg);
  return true;
}

bool RunCavenaSettings(QWidget* pParent, const CCaptionControl& facade, CConfiguration& cfg) {
  return CCavenaCfgDlg::Run(pParent, facade, cfg);
}
