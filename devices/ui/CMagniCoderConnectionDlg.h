// "MagniCoder Pro Settings" (161): the keyer's port (in a copy of the device's port profile), its model,
// video image and key window offsets. CMagniCoderConnectionRules holds and checks the values;
// CMagniCoderConnectionDlg is the window.
#pragma once

#include <string>

#include <QDialog>

#include "devices/capdev/CaptionDeviceBlock.h"

class CMagniCoder;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CMagniCoderConnectionRules {
public:
  void Load(const CaptionDeviceProfile& profile, const CMagniCoder& keyer);
  // "&Restore Default": the port of the profile's type, the other fields again from the keyer.
  void RestoreDefault(const CMagniCoder& keyer);
  // The two video labels of a model.
  static std::string NtscLabel(int devType);
  static std::string PalLabel(int devType);
  // The boxes as typed: width, height, left, top, right, bottom. 0 when accepted (the values are kept),
  // else the index + 1 of the first refused box and the standard message.
  int Accept(int portIndex, int devType, int sizeType, const std::string boxes[6], std::string* pMessage);
  void Store(CaptionDeviceProfile& profile, CMagniCoder& keyer) const;

  CaptionDeviceProfile m_Profile{};
  int m_PortIndex = 0;   // "COM1" = 0 .. "COM8" = 7
  int m_DevType = 0, m_SizeType = 0;
  int m_Width = 640, m_Height = 480;
  int m_Left = 0, m_Top = 0, m_Right = 0, m_Bottom = 0;
};

class CMagniCoderConnectionDlg : public QDialog {
public:
  CMagniCoderConnectionDlg(CMagniCoderConnectionRules& rules, const CMagniCoder& keyer, QWidget* pParent = nullptr);
  void accept() override;
  // Copies the profile in, runs the window and on OK stores the values and copies the profile back.
  static bool Run(QWidget* pParent, CaptionDeviceProfile& profile, CMagniCoder& keyer);

  QComboBox* m_pPort;
  QRadioButton* m_pModel[2];
  QRadioButton* m_pSize[3];
  QLineEdit* m_pBoxes[6];

private:
  void Show();
  void Relabel();
  CMagniCoderConnectionRules& m_rules;
  const CMagniCoder& m_keyer;
};
