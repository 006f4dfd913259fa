// The device choice and connection dialogs' rules.
#include "devices/CDeviceDialogLogic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devices/CCaptionControl.h"
#include "devices/CTapiCtrl.h"
#include "devices/CTimecodeReader.h"
#include "devices/capdev/CaptionDeviceLib.h"

namespace {

// A LAN text into its field: cut to 254 characters, always terminated.
template <size_t N>
void StoreText(char (&field)[N], const std::string& s) {
  // Clearing the whole field supplies the closing zero and removes the tail of a longer earlier
  // text.
  std::memset(field, 0, N);
  const size_t n = std::min({s.size(), CCapSubConnectionLogic::kLanTextMax, N - 1});
  std::memcpy(field, s.data(), n);
}

// strnlen stops at the field's end, so a field without a closing zero is not read beyond its N
// characters.
template <size_t N>
std::string LoadText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

}  // namespace

// ---- Connection --------------------------------------------------------------------------------------------

const std::vector<uint32_t>& CCapSubConnectionLogic::BaudRates() {
  // m_nBaud is an index into this list (9600 is 3), and both LoadSelections and Store translate
  // through it.
  static const std::vector<uint32_t> v = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  return v;
}

const std::vector<uint16_t>& CCapSubConnectionLogic::IoAddresses() {
  static const std::vector<uint16_t> v = {0x128, 0x188, 0x1A8, 0x1E8, 0x228, 0x2E8, 0x348};
  return v;
}

// Entry i is port i + 1, the shift that LoadSelections and Store apply to ComPort.
std::vector<std::string> CCapSubConnectionLogic::PortNames() {
  std::vector<std::string> v;
  for (int i = 1; i <= 10; ++i) v.push_back("COM" + std::to_string(i));
  return v;
}

// Fills the control values from copies of the block and profile; the caller's data changes only in
// Store. The order matters: the type decides the mode, and the mode decides which lists
// LoadSelections can select from.
void CCapSubConnectionLogic::Begin(const CaptionDeviceBlock& block, const CaptionDeviceProfile& profile,
                                   CTapiCtrl* pTapi) {
  m_profile = profile;
  m_nType = profile.Type;
  m_nLinkKind = profile.Transport;
  m_nTapiDevice = profile.TapiDevice;
  m_nIPPort = block.IPPort;
  m_strIPAddr = LoadText(block.IPAddr);
  m_bLogin = block.LanLogin != 0;
  m_strUserName = LoadText(block.LanUserName);
  m_strPassword = LoadText(block.LanPassword);
  m_bNoResponseChecks = block.DisableEncoderResponseChecks != 0;
  m_bNoKeepAlive = block.DisableEncoderKeepAlive != 0;
  m_bOutputVideo = m_nType == 8 && block.RetrieveFromOutputVideo != 0;
  // The LAN-only types 48 and 49 are forced to link kind 2 and lose login, user name and password
  // here, so a later Store writes these fields back blank.
  if (IsLanOnly()) {
    m_nLinkKind = 2;
    m_bLogin = false;
    m_strUserName.clear();
    m_strPassword.clear();
    m_bOutputVideo = m_bNoResponseChecks = m_bNoKeepAlive = false;
  }
  m_bSerialMode = !(m_nType == 14 || m_nType == 30);
  m_strHeading = LoadText(profile.Name);

  m_modemNames.clear();
  m_modemNumbers.clear();
  if (pTapi != nullptr) {
    pTapi->ListLines(m_modemNames, m_modemNumbers);
    pTapi->Shutdown();
  }
  m_bModemAvailable = !m_modemNames.empty();
  m_nModemSel = -1;
  if (m_bModemAvailable) {
    // TapiDevice counts from 1 and the modem numbers from 0: device 3 looks for number 2, while 0
    // and 1 both look for number 0. Without a match the first modem shows as selected, but
    // m_nTapiDevice keeps its value until SelectModem is called.
    const int want = std::max(0, m_nTapiDevice - 1);
    m_nModemSel = 0;
    for (size_t i = 0; i < m_modemNumbers.size(); ++i)
      if (m_modemNumbers[i] == want) m_nModemSel = static_cast<int>(i);
  } else if (m_nLinkKind == 1) {
    // With no modem line to choose, a modem link falls back to the serial one, so link kind 1
    // implies a filled modem list after Begin.
    m_nLinkKind = 0;
  }
  LoadSelections();
  m_nDelayMs = profile.ByteDelay;
  m_bDelay = !IsLanOnly() && profile.ByteWise != 0;
}

// Turns profile values into list positions: ComPort 3 becomes 2, 9600 baud becomes 3, 7 data bits
// become 0. A value outside its list stays at -1, which Store takes as "leave the profile alone",
// so ComPort 12 survives an OK untouched.
void CCapSubConnectionLogic::LoadSelections() {
  m_nPort = m_nBaud = m_nParity = m_nDataBits = m_nStopBits = -1;
  const CaptionDeviceProfile& p = m_profile;
  if (m_bSerialMode) {
    if (p.ComPort >= 1 && p.ComPort <= 10) m_nPort = p.ComPort - 1;
    const auto& rates = BaudRates();
    auto it = std::find(rates.begin(), rates.end(), static_cast<uint32_t>(p.Baud));
    if (it != rates.end()) m_nBaud = static_cast<int>(it - rates.begin());
    if (p.Parity >= 0 && p.Parity <= 2) m_nParity = p.Parity;
    if (p.DataBits == 7 || p.DataBits == 8) m_nDataBits = p.DataBits - 7;
    if (p.StopBits == 1 || p.StopBits == 2) m_nStopBits = p.StopBits - 1;
  } else if (m_nType == 14) {
    const auto& a = IoAddresses();
    auto it = std::find(a.begin(), a.end(), p.IoAddress);
    if (it != a.end()) m_nPort = static_cast<int>(it - a.begin());
  }
}

std::vector<std::string> CCapSubConnectionLogic::PortList() const {
  if (m_bSerialMode) return PortNames();
  std::vector<std::string> v;
  if (m_nType == 14)
    for (uint16_t a : IoAddresses()) {
      // Three hex digits, so 0x1A8 shows as "1A8"; eight characters hold any 16-bit value and its
      // closing zero.
      char buf[8];
      std::snprintf(buf, sizeof buf, "%03X", a);
      v.push_back(buf);
    }
  return v;
}

const std::string& CCapSubConnectionLogic::PortLabel() const {
  static const std::string port = "Port:", address = "I/O address:";
  return m_bSerialMode ? port : address;
}

// Derives everything from the type, the link kind (0 serial, 1 modem, 2 LAN) and the check boxes,
// so it has to be asked again after any of them changes. For type 48 straight after Begin, only
// the LAN radio and the LAN address are enabled.
CCapSubConnectionLogic::Enables CCapSubConnectionLogic::GetEnables() const {
  Enables e{};
  const bool lanOnly = IsLanOnly();
  e.serialRadio = !lanOnly;
  e.modemRadio = !lanOnly && m_bModemAvailable;
  e.lanRadio = true;
  e.modemList = m_nLinkKind == 1 && m_bModemAvailable;
  e.modemProperties = m_nLinkKind == 1;
  e.lanAddress = m_nLinkKind == 2;
  e.login = m_nLinkKind == 2 && !lanOnly;
  e.keepAlive = m_nLinkKind == 2 && !lanOnly;
  e.userAndPassword = m_nLinkKind == 2 && m_bLogin;
  e.serialSettings = m_nLinkKind == 0;
  e.outputVideo = m_nType == 8 && !lanOnly;
  e.delayCheck = !lanOnly;
  e.delayEdit = !lanOnly && m_bDelay;
  e.responseCheck = !lanOnly;
  return e;
}

void CCapSubConnectionLogic::SelectModem(int nIndex) {
  if (nIndex < 0 || nIndex >= static_cast<int>(m_modemNumbers.size())) return;
  m_nModemSel = nIndex;
  // The inverse of the search in Begin: modem number 2 is stored as device 3. An index outside the
  // list changes nothing.
  m_nTapiDevice = m_modemNumbers[static_cast<size_t>(nIndex)] + 1;
}

// Takes the defaults from a scratch block set to the current type and copies only the port, line
// and delay fields, so the link kind, modem and LAN values stay. The lists are selected anew from
// the result, and nothing reaches the caller before Store.
void CCapSubConnectionLogic::RestoreDefaults() {
  CaptionDeviceBlock scratch;
  CapDevInit(&scratch);
  CapDevSetType(&scratch, static_cast<unsigned>(m_nType));
  const CaptionDeviceProfile& d = scratch.Profile;
  m_profile.ComPort = d.ComPort;
  m_profile.IoAddress = d.IoAddress;
  m_profile.Irq = d.Irq;
  m_profile.Baud = d.Baud;
  m_profile.Parity = d.Parity;
  m_profile.DataBits = d.DataBits;
  m_profile.StopBits = d.StopBits;
  m_profile.ByteDelay = d.ByteDelay;
  m_nDelayMs = d.ByteDelay;
  // The delay check box follows the default delay here, whereas Begin takes it from ByteWise.
  m_bDelay = d.ByteDelay > 0;
  LoadSelections();
}

// Store does not check the delay, so this has to pass first. The range applies even while the
// delay check box is off.
bool CCapSubConnectionLogic::Validate(std::string* pMessage) const {
  if (m_nDelayMs < 0 || m_nDelayMs > 999) {
    if (pMessage != nullptr) *pMessage = "Please enter an integer between 0 and 999.";
    return false;
  }
  return true;
}

void CCapSubConnectionLogic::Store(CaptionDeviceBlock& block, CaptionDeviceProfile& profile) const {
  // Starting from the loaded profile carries over the fields that no control shows.
  CaptionDeviceProfile p = m_profile;
  if (m_bSerialMode) {
    if (m_nPort >= 0 && m_nPort < 10) p.ComPort = m_nPort + 1;
    if (m_nBaud >= 0 && m_nBaud < static_cast<int>(BaudRates().size()))
      p.Baud = static_cast<int32_t>(BaudRates()[static_cast<size_t>(m_nBaud)]);
    if (m_nParity >= 0 && m_nParity <= 2) p.Parity = m_nParity;
    if (m_nDataBits >= 0 && m_nDataBits <= 1) p.DataBits = m_nDataBits + 7;
    if (m_nStopBits >= 0 && m_nStopBits <= 1) p.StopBits = m_nStopBits + 1;
  } else if (m_nType == 14) {
    if (m_nPort >= 0 && m_nPort < static_cast<int>(IoAddresses().size()))
      p.IoAddress = IoAddresses()[static_cast<size_t>(m_nPort)];
  } else {
    // This branch is reached by type 30, which has no address list to choose from.
    p.IoAddress = 0;
  }
  p.ByteDelay = m_nDelayMs;
  p.ByteWise = m_bDelay ? 1 : 0;
  // Devices count from 1, so an unset 0 is stored as 1.
  p.TapiDevice = std::max(1, m_nTapiDevice);
  p.Transport = IsLanOnly() ? 2 : m_nLinkKind;
  profile = p;
  // The LAN fields are written whatever the link kind, so an address entered earlier is kept when
  // the user switches to serial.
  block.IPPort = static_cast<uint16_t>(m_nIPPort);
  StoreText(block.IPAddr, m_strIPAddr);
  StoreText(block.LanUserName, m_strUserName);
  StoreText(block.LanPassword, m_strPassword);
  block.LanLogin = m_bLogin ? 1 : 0;
  block.DisableEncoderResponseChecks = m_bNoResponseChecks ? 1 : 0;
  block.DisableEncoderKeepAlive = m_bNoKeepAlive ? 1 : 0;
  // Other types leave the block's own flag as it was.
  if (m_nType == 8) block.RetrieveFromOutputVideo = m_bOutputVideo ? 1 : 0;
}

// ---- Device choice -----------------------------------------------------------------------------------------

void CCapSubDeviceLogic::Begin(CCaptionControl& cc, bool bCaptionMode, int nVideoMode) {
  m_pFacade = &cc;
  m_bCaptionMode = bCaptionMode;
  m_nVideoMode = nVideoMode;
  cc.GetDeviceBlock(&m_block);
  for (int t = 0; t < kCapDevTypeCount; ++t) cc.GetProfile(&m_profiles[static_cast<size_t>(t)], t);
  m_nPrevCap = cc.m_nPrevCapDevice;
  m_nPrevSub = cc.m_nPrevSubDevice;
  m_nHighlight = bCaptionMode ? m_nPrevCap : m_nPrevSub;
  // A remembered type outside the table falls back to the type now in the block.
  if (m_nHighlight < 0 || m_nHighlight >= kCapDevTypeCount) m_nHighlight = m_block.Profile.Type;
  ApplyHighlight();
  m_list.clear();
  for (int t = 0; t < kCapDevTypeCount; ++t)
    if (bCaptionMode ? cc.IsCaptionDevice(t) : cc.IsSubtitleDevice(t))
      m_list.push_back({LoadText(m_profiles[static_cast<size_t>(t)].Name), t});
  // A highlight that is not in the list becomes the list's first entry.
  if (!m_list.empty() && SelectedIndex() < 0) SelectType(m_list.front().nData);
}

// Gives -1 when the highlighted type is not in the list, which Begin uses to detect that it must
// pick another.
int CCapSubDeviceLogic::SelectedIndex() const {
  for (size_t i = 0; i < m_list.size(); ++i)
    if (m_list[i].nData == m_nHighlight) return static_cast<int>(i);
  return -1;
}

std::string CCapSubDeviceLogic::Title() const { return m_bCaptionMode ? "Caption Device" : "Subtitle Device"; }

std::string CCapSubDeviceLogic::PromptText() const {
  return m_bCaptionMode ? "Use the button below to modify the caption mode properties."
                        : "Use the button below to modify the subtitle mode properties.";
}

std::string CCapSubDeviceLogic::PropertiesLabel() const {
  return m_bCaptionMode ? "Caption &Properties" : "Subtitle &Properties";
}

// Puts the highlighted type's profile into the working block. If the type is unchanged the block
// keeps its own profile, with its IsOpen state. Otherwise an open device is closed at once, not at
// Commit, and IsOpen is cleared because the new type has not been opened.
void CCapSubDeviceLogic::ApplyHighlight() {
  if (m_nHighlight == m_block.Profile.Type) return;
  if (m_pFacade != nullptr && m_pFacade->IsDeviceOpen()) m_pFacade->CloseDevice();
  m_block.Profile = m_profiles[static_cast<size_t>(m_nHighlight)];
  m_block.Profile.IsOpen = 0;
}

void CCapSubDeviceLogic::SelectType(int nType) {
  if (nType < 0 || nType >= kCapDevTypeCount) return;
  m_nHighlight = nType;
  ApplyHighlight();
  // Each mode remembers its own last choice, so selecting a subtitle device leaves the caption
  // choice alone.
  if (m_bCaptionMode) m_nPrevCap = nType;
  else m_nPrevSub = nType;
}

bool CCapSubDeviceLogic::ConfigureEnabled() const {
  // Every type is configurable except those in this table.
  static constexpr int kFileOnly[] = {15, 16, 17, 19, 39, 40, 41, 46};
  return std::find(std::begin(kFileOnly), std::end(kFileOnly), m_nHighlight) == std::end(kFileOnly);
}

CaptionDeviceProfile& CCapSubDeviceLogic::BeginConfigure() {
  // Needed besides ApplyHighlight, which returns early and leaves the device open when the type
  // has not changed.
  if (m_pFacade != nullptr && m_pFacade->IsDeviceOpen()) m_pFacade->CloseDevice();
  ApplyHighlight();
  return WorkingProfile();
}

// Works on the type highlighted now, so the highlight must not change after BeginConfigure. The
// block takes over the edited profile but keeps its own IsOpen.
void CCapSubDeviceLogic::EndConfigure(CTimecodeReader* pReader) {
  const CaptionDeviceProfile& p = WorkingProfile();
  const int32_t open = m_block.Profile.IsOpen;
  m_block.Profile = p;
  m_block.Profile.IsOpen = open;
  if (IsKeyerType() || pReader == nullptr) return;
  // An Ultech encoder and its reader share one port: the reader takes the encoder's serial settings.
  const int readerType = m_nHighlight == 9 ? 7 : m_nHighlight == 2 ? 10 : -1;
  if (readerType < 0) return;
  TcDeviceInfo info;
  if (!pReader->LoadReaderConfig(readerType, &info)) return;
  // Only a reader saved on the encoder's own COM port follows it: with both on port 3 the reader
  // takes the encoder's baud rate, parity, data bits and stop bits, and on different ports it
  // keeps its own.
  if (static_cast<int>(info.port) != p.ComPort) return;
  info.baudRate = static_cast<uint32_t>(p.Baud);
  info.parity = static_cast<uint8_t>(p.Parity);
  info.dataBits = static_cast<uint8_t>(p.DataBits);
  info.stopBits = static_cast<uint8_t>(p.StopBits);
  pReader->SaveReaderConfig(&info, false);
}

std::string CCapSubDeviceLogic::PropertiesTitle() {
  return std::string("Properties for") + " " + CapDevGetName(static_cast<unsigned>(m_block.Profile.Type));
}

// The sheet edits the facade's block, so that block is saved and the working one put in its place.
// EndProperties must follow to put it back.
void CCapSubDeviceLogic::BeginProperties() {
  if (m_pFacade == nullptr) return;
  m_pFacade->SelectDevice(m_nHighlight, true);
  m_pFacade->GetDeviceBlock(&m_saved);
  m_pFacade->SetDeviceBlock(&m_block);
}

void CCapSubDeviceLogic::EndProperties(bool bOk) {
  if (m_pFacade == nullptr) return;
  // The result has to be fetched before the saved block overwrites it; on Cancel it is simply
  // dropped.
  if (bOk) m_pFacade->GetDeviceBlock(&m_block);
  m_pFacade->SetDeviceBlock(&m_saved);
}

// Only subtitle mode with video mode 3, 4 or 5 can warn, and types 40, 41 and 46 pass there too.
// Type 13 in mode 4 gets the HD1080 text. Commit does not repeat this test, so the caller asks
// first.
std::string CCapSubDeviceLogic::OkWarning() const {
  if (m_bCaptionMode) return {};
  if (m_nVideoMode != 3 && m_nVideoMode != 4 && m_nVideoMode != 5) return {};
  if (m_nHighlight == 40 || m_nHighlight == 41 || m_nHighlight == 46) return {};
  const char* mode = m_nVideoMode == 3   ? "(Current Video Mode = HD720)\n\n"
                     : m_nVideoMode == 4 ? "(Current Video Mode = HD1080)\n\n"
                                         : "(Current Video Mode = UHD-1)\n\n";
  return std::string("ERROR!!\n\n") + "The device you selected does not support HD video modes.\n\n" + mode +
         "To select this device,\n" + "you must first select an SD video mode.";
}

void CCapSubDeviceLogic::Commit() {
  if (m_pFacade == nullptr) return;
  m_pFacade->SetDeviceBlock(&m_block);
  for (int t = 0; t < kCapDevTypeCount; ++t) m_pFacade->SetProfile(&m_profiles[static_cast<size_t>(t)], t);
  m_pFacade->SelectDevice(m_nHighlight, true);
  // Written after SelectDevice so that the dialog's choices stand whatever that call leaves in
  // these two fields.
  m_pFacade->m_nPrevCapDevice = m_nPrevCap;
  m_pFacade->m_nPrevSubDevice = m_nPrevSub;
}
