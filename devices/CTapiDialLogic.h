// The Dial-Up dialog's rules, without widgets: the country, location and modem lists, the canonical
// number, the enabling of the buttons, the handlers of "Dial", "Hangup" and the call-state messages, and the
// run around the window (telephony up before, the saved choices and the release after).
#pragma once

#include <string>
#include <vector>

#include "devices/CTapiCtrl.h"

class CSettingsStore;

class CTapiDialLogic {
public:
  explicit CTapiDialLogic(CTapiCtrl& tapi) : m_tapi(tapi) {}
  // Before the window: telephony up (FALSE: the error box was shown, no window), the notify flag off, the
  // saved number, the area code (the location's when none is saved) and the lines.
  bool BeginRun();
  // After the window: the choices saved (into the store when given), telephony released without a call.
  void EndRun(bool bOk, CSettingsStore* pStore);
  // The window opened: the lists filled and selected; the window is registered for the call states.
  void OnInitDialog(CMessageQueue::HWND hWnd);
  void OnDestroy();

  struct Enables {
    bool modemList, hangup, dial, dialingProperties;
  };
  // The enabling rule (also sets "Line is already in use").
  Enables Enable();
  // The canonical number of the selections.
  std::string CanonicalNumber() const;
  void SelectModem(int nIndex);
  void SelectCountry(int nIndex);
  // The handlers.
  void ApplySelections();
  void OnDial();
  void OnHangup();
  // WM_TAPI_CALL_STATE: TRUE when the 1 s timer is to start (connected).
  bool OnCallState(int nCode, uint32_t nReason);

  std::string m_strPhoneNumber, m_strAreaCode, m_strStatus;
  std::vector<std::string> m_lineNames, m_countryNames, m_locationNames;
  std::vector<int> m_lineNumbers, m_countryCodes, m_locationIds;
  int m_nLineSel = -1, m_nCountrySel = -1, m_nLocationSel = -1;
  bool m_bAborted = false;
  std::string m_strCanonical;

private:
  CTapiCtrl& m_tapi;
};
