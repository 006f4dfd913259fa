// The rules of the device choice ("Caption/Subtitle Device") and the connection dialog ("Device Settings"),
// without widgets: the lists they fill, what a highlight, "&Configure...", "&Restore Defaults" and the
// link radios do, which controls are enabled, the HD warning, and what OK stores. Both work on private
// copies and write the facade only at OK. The windows in devices/ui show them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/capdev/CaptionDeviceBlock.h"

class CCaptionControl;
class CTapiCtrl;
class CTimecodeReader;

struct DeviceListEntry {
  std::string strText;
  int nData = 0;
};

// "Device Settings": how one device type is reached.
class CCapSubConnectionLogic {
public:
  static const std::vector<uint32_t>& BaudRates();   // 1200 ... 115200
  static const std::vector<uint16_t>& IoAddresses(); // the card addresses of type 14
  static std::vector<std::string> PortNames();       // "COM1" ... "COM10"
  static constexpr size_t kLanTextMax = 254;          // characters kept of the LAN texts

  // Loads the copies and the lists; pTapi lists the modem lines (then releases telephony). Null: no lines.
  void Begin(const CaptionDeviceBlock& block, const CaptionDeviceProfile& profile, CTapiCtrl* pTapi);
  // The port list: COM ports in serial mode, the addresses in address mode (type 14; empty for type 30).
  std::vector<std::string> PortList() const;
  const std::string& PortLabel() const;
  bool IsLanOnly() const { return m_nType == 48 || m_nType == 49; }

  struct Enables {
    bool serialRadio, modemRadio, lanRadio;
    bool modemList, modemProperties;
    bool lanAddress;          // IP address and port edits and labels
    bool login, keepAlive;
    bool userAndPassword;
    bool serialSettings;      // port, baud, data bits, parity, stop bits, "&Restore Defaults"
    bool outputVideo, delayCheck, delayEdit, responseCheck;
  };
  Enables GetEnables() const;
  void SelectModem(int nIndex);
  void RestoreDefaults();
  // The delay must be 0 to 999 (the message of the range check otherwise).
  bool Validate(std::string* pMessage) const;
  // OK: the profile and the block's LAN fields from the values; a list without a selection keeps the
  // profile's value.
  void Store(CaptionDeviceBlock& block, CaptionDeviceProfile& profile) const;

  // Values of the controls.
  CaptionDeviceProfile m_profile{};
  int m_nType = 0;
  bool m_bSerialMode = true;
  int m_nLinkKind = 0;
  int m_nDelayMs = 0;
  bool m_bDelay = false;
  int m_nTapiDevice = 0;
  std::string m_strIPAddr, m_strUserName, m_strPassword;
  int m_nIPPort = 0;
  bool m_bLogin = false, m_bNoResponseChecks = false, m_bNoKeepAlive = false, m_bOutputVideo = false;
  int m_nPort = -1, m_nBaud = -1, m_nParity = -1, m_nDataBits = -1, m_nStopBits = -1;
  std::vector<std::string> m_modemNames;
  std::vector<int> m_modemNumbers;
  int m_nModemSel = -1;
  bool m_bModemAvailable = false;
  std::string m_strHeading;

private:
  void LoadSelections();
};

// "Caption/Subtitle Device": which device is current, and the way to its configuration and properties.
class CCapSubDeviceLogic {
public:
  // Copies the facade's block and profiles; remembers the current type and the previous choices.
  void Begin(CCaptionControl& cc, bool bCaptionMode, int nVideoMode);
  // The list of the mode's devices (name, type) and the index of the highlighted type (0 when none).
  const std::vector<DeviceListEntry>& List() const { return m_list; }
  int SelectedIndex() const;
  std::string Title() const;
  std::string PromptText() const;       // control 1042
  std::string PropertiesLabel() const;  // button 1040
  // A selection of the list changed.
  void SelectType(int nType);
  bool ConfigureEnabled() const;
  bool CavenaEnabled() const { return m_nHighlight == 48; }
  bool IsKeyerType() const { return m_nHighlight == 18 || m_nHighlight == 31; }
  // "&Configure...": closes an open device, applies the highlight; the profile the dialog edits.
  CaptionDeviceProfile& BeginConfigure();
  // The connection dialog ended with OK on the working profile: into the block, and the serial settings
  // shared with an Ultech reader on the same port.
  void EndConfigure(CTimecodeReader* pReader);
  // "Caption &Properties": the facade runs the sheet on the working block; then EndProperties.
  std::string PropertiesTitle();
  void BeginProperties();
  void EndProperties(bool bOk);
  // OK: empty to close; else the warning that keeps the dialog open.
  std::string OkWarning() const;
  // Writes the copies into the facade and makes the highlighted type current.
  void Commit();

  int m_nHighlight = 0;
  int m_nPrevCap = 33, m_nPrevSub = 13;
  bool m_bCaptionMode = true;
  int m_nVideoMode = 0;
  CaptionDeviceBlock m_block{};
  std::array<CaptionDeviceProfile, kCapDevTypeCount> m_profiles{};
  CaptionDeviceProfile& WorkingProfile() { return m_profiles[static_cast<size_t>(m_nHighlight)]; }

private:
  void ApplyHighlight();
  CCaptionControl* m_pFacade = nullptr;
  std::vector<DeviceListEntry> m_list;
  CaptionDeviceBlock m_saved{};
};
