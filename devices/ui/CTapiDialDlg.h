// The "Dial-Up" window (220): country, area code, number, location and modem; "Dial", "Hangup", the call
// states as they arrive, and OK one second after the call connected. Its rules are CTapiDialLogic; the two
// small windows standing for the dialing location's and the modem's properties are here too.
#pragma once

#include <QDialog>
#include <memory>

#include "devices/CTapiCtrl.h"
#include "devices/CTapiDialLogic.h"

class CSettingsStore;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class CTapiDialDlg : public QDialog {
public:
  static constexpr int kConnectedCloseMs = 1000;   // timer 16
  CTapiDialDlg(CTapiCtrl& tapi, QWidget* pParent = nullptr);
  ~CTapiDialDlg() override;
  // TRUE when the call connected (the window ended with OK). The "Tapi" section goes into pStore.
  static bool Run(CTapiCtrl& tapi, QWidget* pParent = nullptr, CSettingsStore* pStore = nullptr);

  // The controls, for the window's tests.
  QPushButton* DialButton() const { return m_pDial; }
  QPushButton* HangupButton() const { return m_pHangup; }
  QLineEdit* PhoneEdit() const { return m_pPhone; }
  QLabel* StatusLabel() const { return m_pStatus; }
  CTapiDialLogic& Logic() { return m_logic; }

private:
  void Refresh();
  void TakeValues();
  void FillLocations();
  CTapiCtrl& m_tapi;
  CTapiDialLogic m_logic;
  CMessageQueue m_queue;
  CMessageQueue* m_pSavedQueue = nullptr;
  std::unique_ptr<CCmdTarget> m_pTarget;
  CMessageQueue::HWND m_hWnd = 0;
  QComboBox *m_pCountry, *m_pLocation, *m_pModem;
  QLineEdit *m_pArea, *m_pPhone;
  QLabel* m_pStatus;
  QPushButton *m_pDial, *m_pHangup, *m_pDialingProps, *m_pDeviceProps;
};

// The device facade's Dial-Up window.
class CTapiDialUi : public ITapiDialUi {
public:
  explicit CTapiDialUi(QWidget* pParent = nullptr, CSettingsStore* pStore = nullptr)
      : m_pParent(pParent), m_pStore(pStore) {}
  void SetParent(QWidget* p) { m_pParent = p; }
  bool RunDial(CTapiCtrl& tapi) override { return CTapiDialDlg::Run(tapi, m_pParent, m_pStore); }

private:
  QWidget* m_pParent;
  CSettingsStore* m_pStore;
};

namespace TapiDialogs {
// The dialing location (country, area code, outside-line prefix) and the modem's init command.
bool EditLocation(QWidget* pParent, uint32_t& nCountryId, std::string& strAreaCode, std::string& strPrefix);
bool EditInitString(QWidget* pParent, std::string& strInit);
}  // namespace TapiDialogs
