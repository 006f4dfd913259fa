// The first-frame time code dialog and the time-code mode dialog: callers set the members of the rules
// (ui/core/TimecodeChoices.h), run DoModal and read the members back on IDOK.
#pragma once

#include <QDialog>

#include "ui/core/TimecodeChoices.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CTimeCodeOffsetDlg : public QDialog, public CTimeCodeOffsetChoice {
public:
  explicit CTimeCodeOffsetDlg(QWidget* pParent = nullptr);
  // IDOK or IDCANCEL.
  int DoModal();
  // Builds the controls from the members (DoModal does it first).
  void InitDialog();
  void accept() override;
  QRadioButton* m_pChoices[4] = {};
  QLineEdit* m_pManual = nullptr;
  QLabel *m_pFileLabel = nullptr, *m_pSettingsLabel = nullptr;
  QPushButton* m_pOk = nullptr;
  std::string m_strLastMessage;

private:
  QButtonGroup* m_pGroup = nullptr;
};

class CTimeCodeModeDlg : public QDialog, public CTimeCodeModeChoice {
public:
  explicit CTimeCodeModeDlg(QWidget* pParent = nullptr);
  int DoModal();
  void InitDialog();
  void accept() override;
  QLabel *m_pDocMode = nullptr, *m_pDocRate = nullptr, *m_pFileRate = nullptr, *m_pFileDrop = nullptr;
  QLabel* m_pConvertLabel = nullptr;
  QRadioButton* m_pImportModes[4] = {};
  QRadioButton* m_pConvertModes[4] = {};
  QComboBox* m_pRate = nullptr;
  QCheckBox* m_pConvert = nullptr;
  QPushButton* m_pOk = nullptr;

private:
  void UpdateEnabling();
};
