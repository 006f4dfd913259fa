// The Dial-Up dialog's rules.
#include "devices/CTapiDialLogic.h"

#include "platform/CSettingsStore.h"

// Carries a Dial-Up window's choices to the telephony object and its call states back. BeginRun
// must succeed before the window opens; OnInitDialog then fills the lists, and EndRun stores the
// choices afterwards. The selections are list indexes, with -1 for none. OnDial pushes them to the
// telephony object, has the canonical number translated and dials, and OnCallState turns the
// states that follow into status text until the call connects or is aborted.
bool CTapiDialLogic::BeginRun() {
  if (!m_tapi.Init()) {
    m_tapi.ShowError();
    return false;
  }
  m_tapi.SetNotifyMainWindow(false);
  m_strStatus.clear();
  m_strPhoneNumber = m_tapi.m_strPhoneNumber;
  m_strAreaCode = m_tapi.m_strAreaCode.empty() ? m_tapi.m_strCityCode : m_tapi.m_strAreaCode;
  m_tapi.ListLines(m_lineNames, m_lineNumbers);
  return true;
}

// The area code and number go back even when the dialog is cancelled. Only a run without a call
// shuts telephony down, as a connected call still has to carry the captions.
void CTapiDialLogic::EndRun(bool bOk, CSettingsStore* pStore) {
  m_tapi.UnregisterStatusWindow();
  m_tapi.m_strAreaCode = m_strAreaCode;
  m_tapi.m_strPhoneNumber = m_strPhoneNumber;
  if (pStore != nullptr) m_tapi.SaveSettings(*pStore);
  if (!bOk) m_tapi.Shutdown();
  m_tapi.SetNotifyMainWindow(true);
}

void CTapiDialLogic::OnInitDialog(CMessageQueue::HWND hWnd) {
  int current = -1;
  m_tapi.ListCountries(m_countryNames, m_countryCodes, &current);
  m_nCountrySel = current;
  m_tapi.ListLocations(m_locationNames, m_locationIds);
  const int loc = m_tapi.RefreshCurrentLocation();
  m_nLocationSel = -1;
  for (size_t i = 0; i < m_locationIds.size(); ++i)
    if (m_locationIds[i] == loc) m_nLocationSel = static_cast<int>(i);
  // The first line is the fallback when the current device is not listed; ApplySelections then
  // makes it the current one.
  m_nLineSel = m_lineNames.empty() ? -1 : 0;
  for (size_t i = 0; i < m_lineNumbers.size(); ++i)
    if (m_lineNumbers[i] == m_tapi.GetCurrentDevice()) m_nLineSel = static_cast<int>(i);
  Enable();
  m_tapi.RegisterStatusWindow(hWnd);
}

void CTapiDialLogic::OnDestroy() { m_tapi.UnregisterStatusWindow(); }

CTapiDialLogic::Enables CTapiDialLogic::Enable() {
  const bool inCall = m_tapi.IsInUse();
  const bool lines = !m_lineNames.empty();
  const bool busy = lines && m_tapi.IsLineInUse();
  Enables e{};
  e.modemList = !inCall;
  e.hangup = inCall;
  e.dial = !inCall && !busy && lines && !m_strPhoneNumber.empty();
  e.dialingProperties = !inCall && !busy;
  if (busy && !inCall) m_strStatus = "Line is already in use";
  return e;
}

// Code 1, area "212" and number "5550100" give "+1 (212) 5550100"; an empty area code drops the
// parentheses.
std::string CTapiDialLogic::CanonicalNumber() const {
  std::string s = "+";
  if (m_nCountrySel >= 0 && m_nCountrySel < static_cast<int>(m_countryCodes.size()))
    s += std::to_string(static_cast<unsigned long>(m_countryCodes[static_cast<size_t>(m_nCountrySel)]));
  if (!m_strAreaCode.empty()) s += " (" + m_strAreaCode + ")";
  return s + " " + m_strPhoneNumber;
}

void CTapiDialLogic::SelectModem(int nIndex) {
  if (nIndex < 0 || nIndex >= static_cast<int>(m_lineNumbers.size())) return;
  m_nLineSel = nIndex;
  m_tapi.SetCurrentDevice(m_lineNumbers[static_cast<size_t>(nIndex)]);
}

void CTapiDialLogic::SelectCountry(int nIndex) {
  if (nIndex >= 0 && nIndex < static_cast<int>(m_countryNames.size())) m_nCountrySel = nIndex;
}

void CTapiDialLogic::ApplySelections() {
  if (m_nLineSel >= 0 && m_nLineSel < static_cast<int>(m_lineNumbers.size()))
    m_tapi.SetCurrentDevice(m_lineNumbers[static_cast<size_t>(m_nLineSel)]);
  if (m_nLocationSel >= 0 && m_nLocationSel < static_cast<int>(m_locationIds.size()))
    m_tapi.SetCurrentLocation(m_locationIds[static_cast<size_t>(m_nLocationSel)]);
  m_strCanonical = CanonicalNumber();
}

void CTapiDialLogic::OnDial() {
  // Must come first: it builds the m_strCanonical that both translations read.
  ApplySelections();
  const std::string dialable = m_tapi.GetDialableString(m_strCanonical);
  const std::string displayable = m_tapi.GetDisplayableString(m_strCanonical);
  // Cleared before Dial, or OnCallState would drop the new call's states after an earlier hang-up.
  m_bAborted = false;
  m_tapi.Dial(dialable, displayable);
  Enable();
}

void CTapiDialLogic::OnHangup() {
  // Set before HangUp so that late call states cannot replace the text below.
  m_bAborted = true;
  m_tapi.HangUp();
  m_strStatus = "Call aborted by user";
  Enable();
}

bool CTapiDialLogic::OnCallState(int nCode, uint32_t nReason) {
  if (m_bAborted) return false;
  m_strStatus = CTapiCtrl::GetCallStatusText(nCode);
  if (nCode == kTapiStatusDisconnected) m_strStatus += "  (" + CTapiCtrl::GetDisconnectText(nReason) + ")";
  Enable();
  return nCode == kTapiStatusConnected;
}
