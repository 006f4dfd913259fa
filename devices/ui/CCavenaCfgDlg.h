// "Cavena STU Device Settings" (432): the five settings of the Cavena subtitle link (device type 48), kept
// in the settings object. CCavenaCfgRules holds the values and their checks without widgets;
// CCavenaCfgDlg is the window over it.
#pragma once

#include <string>

#include <QDialog>

class CCaptionControl;
class CConfiguration;
class QLineEdit;
class QRadioButton;

class CCavenaCfgRules {
public:
  static constexpr int IDC_TIMEOUT = 2115, IDC_PRIORITY = 2105, IDC_SETTING = 2116, IDC_LANGUAGE = 2117,
                       IDC_OPEN = 2118, IDC_CLOSED = 2119;
  void Load(const CConfiguration& cfg);
  void Store(CConfiguration& cfg) const;
  // Checks the texts of the number boxes and the language: 0 when all are accepted, else the control id
  // of the first refused value with the standard message in *pMessage; the values are taken only then.
  int Accept(const std::string& timeOut, const std::string& priority, const std::string& setting,
             const std::string& language, int subtitleType, std::string* pMessage);

  int m_TimeOut = 3000, m_WritePriority = 6, m_Setting = 1, m_SubtitleType = 0;
  std::string m_Language = "ENG";
};

class CCavenaCfgDlg : public QDialog {
public:
  CCavenaCfgDlg(CCavenaCfgRules& rules, QWidget* pParent = nullptr);
  // Validates and keeps the dialog open on a refused value (the message is shown).
  void accept() override;
  // Runs the dialog for device type 48 only (FALSE at once for another type); on OK the settings object
  // takes the five values.
  static bool Run(QWidget* pParent, const CCaptionControl& facade, CConfiguration& cfg);

  QLineEdit* m_pTimeOut;
  QLineEdit* m_pPriority;
  QLineEdit* m_pSetting;
  QLineEdit* m_pLanguage;
  QRadioButton* m_pOpen;
  QRadioButton* m_pClosed;
  std::string m_strLastMessage;

private:
  CCavenaCfgRules& m_rules;
};

// The window as the device selection dialog's Cavena button runs it.
bool RunCavenaSettings(QWidget* pParent, const CCaptionControl& facade, CConfiguration& cfg);
