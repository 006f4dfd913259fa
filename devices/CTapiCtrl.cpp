// The dial-up line over an AT-command modem.
#include "devices/CTapiCtrl.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "devices/TapiDialingCodes.h"
#include "platform/CSettingsStore.h"
#include "platform/Clock.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

struct TapiErrorText {
  int nId;
  const char* pszText;
};

// ShowError falls back to these texts when the reporter has none for the id. An id that is set as
// m_nError but is missing here and in the reporter would show an empty message.
constexpr TapiErrorText kErrors[] = {
    {9900, "Error initializing TAPI"},
    {9901, "No valid TAPI modem was found installed in the system."},
    {9902, "An invalid phone number was specified."},
    {9903, "An error occurred making the specified call."},
    {9904, "Modem line is busy"},
    {9905, "The active modem connected was disconnected."},
    {9906, "TAPI needs to re-initialize.\n\nClose all applications using the modem and try again."},
    {9907, "The modem line is out of service"},
    {9908, "The modem line is out for maintenance."},
    {9909, "Error getting the port handle from the connected modem."},
    {9910, "The modem line is already in use"},
    {9911, "Error setting the TAPI device configuration."},
};

// The status code is the index, so the order is fixed: code 13 gives "Connected".
// GetCallStatusText accepts 0 to 14, a bound that must change together with the length of this
// table.
const char* const kStatusTexts[] = {
    "",
    "Dialtone detected",
    "Dialing...",
    "Proceeding...",
    "Ringback",
    "Line is busy",
    "Disconnected",
    "Special info termination",
    "Disconnected",
    "Ringing...",
    "Re-initializing...",
    "Line is out of service",
    "Line is out for maintenance",
    "Connected",
    "Line already in use",
};

struct Reason {
  uint32_t nBit;
  const char* text;
};

constexpr Reason kReasons[] = {
    {0x1, "Remote Party Disconnected"}, {0x2, "Unknown reason"}, {0x4, "Remote Party rejected call"},
    {0x8, "Local phone picked up"},     {0x10, "Forwarded"},     {0x20, "Busy"},
    {0x40, "No Answer"},                {0x80, "Bad Address"},   {0x100, "Unreachable"},
    {0x200, "Congestion"},              {0x400, "Incompatible"}, {0x800, "Unavail"},
    {0x1000, "No Dial Tone"},
};

}  // namespace

// A small scanner for flat records rather than a full JSON parser. Each "{" starts a fresh record,
// each "}" stores it, and whatever is not a quoted string is stepped over. A record with alpha_2
// "DE", name "Germany" and numeric "276" becomes out["DE"] = {"Germany", 276}. An unterminated
// string ends the scan, and the countries read so far are returned.
std::map<std::string, std::pair<std::string, uint32_t>> CTapiCtrl::ParseIsoCountries(std::string_view s) {
  std::map<std::string, std::pair<std::string, uint32_t>> out;
  size_t i = 0;
  // The value of the four hexadecimal digits of an escape at k, or -1 when they are not there.
  auto hex4 = [&](size_t k) -> long {
    if (k + 4 > s.size()) return -1;
    long v = 0;
    for (size_t j = k; j < k + 4; ++j) {
      const int d = HexDigitValue(static_cast<unsigned char>(s[j]));
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    return v;
  };
  // Expects i on the opening quote and leaves it just past the closing one. FALSE means the input
  // ended inside the string.
  auto readString = [&](std::string& v) -> bool {
    // s[i] == '"'
    v.clear();
    for (++i; i < s.size(); ++i) {
      char c = s[i];
      if (c == '"') {
        ++i;
        return true;
      }
      if (c == '\\' && i + 1 < s.size()) {
        char e = s[++i];
        // Here i is on the "u" and the four digits are at i + 1 to i + 4. Adding 4 leaves i on the
        // last digit, because the loop's own increment steps past it.
        if (e == 'u' && i + 4 < s.size()) {
          // A high surrogate joins the low surrogate of the escape after it; a half alone becomes U+FFFD.
          std::u16string units(1, static_cast<char16_t>(std::max(hex4(i + 1), 0L)));
          i += 4;
          // The second escape is only looked at here and is consumed, by the 6 added below, when
          // it completes the pair. D83D followed by DE00 gives the one character U+1F600; D83D
          // followed by 0041 leaves the second escape to be read normally as "A".
          const long low = i + 2 < s.size() && s[i + 1] == '\\' && s[i + 2] == 'u' ? hex4(i + 3) : -1;
          if (units[0] >= 0xD800 && units[0] <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
            units.push_back(static_cast<char16_t>(low));
            i += 6;
          }
          v += Utf16ToUtf8(units);
        } else {
          v.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
        }
        continue;
      }
      v.push_back(c);
    }
    return false;
  };
  std::map<std::string, std::string> obj;
  bool inObj = false;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '{') {
      obj.clear();
      inObj = true;
      ++i;
    } else if (c == '}') {
      // A record without alpha_2 is dropped, and a repeated code replaces the earlier entry. When
      // "numeric" is absent the lookup yields an empty string and so the number 0, which
      // Countries() later skips.
      if (inObj && obj.count("alpha_2") != 0) {
        const std::string name = obj.count("common_name") != 0 ? obj["common_name"] : obj["name"];
        out[obj["alpha_2"]] = {name, static_cast<uint32_t>(std::strtoul(obj["numeric"].c_str(), nullptr, 10))};
      }
      inObj = false;
      ++i;
    } else if (c == '"' && inObj) {
      std::string key, value;
      if (!readString(key)) break;
      while (i < s.size() && (s[i] == ' ' || s[i] == ':' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
      // When the value is not a string, the key is forgotten and the main loop walks over the
      // value. That is how the key of an outer list is passed before the records inside it.
      if (i < s.size() && s[i] == '"') {
        if (!readString(value)) break;
        obj[key] = value;
      }
    } else if (c == '"') {
      // A string outside a record is read as a whole, so that a brace inside it is not taken for
      // the start or end of a record.
      std::string skip;
      if (!readString(skip)) break;
    } else {
      ++i;
    }
  }
  return out;
}

namespace {

// The ISO country list: name and numeric code by alpha-2 code.
std::map<std::string, std::pair<std::string, uint32_t>> ReadIsoCountries(const std::string& path) {
  // A file that cannot be opened gives an empty map, and Countries() then finds no match and stays
  // empty.
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  std::stringstream ss;
  ss << f.rdbuf();
  return CTapiCtrl::ParseIsoCountries(ss.str());
}

std::string DigitsOnly(const std::string& s) {
  std::string d;
  for (char c : s)
    if (c >= '0' && c <= '9') d.push_back(c);
  return d;
}

}  // namespace

// ---- The transport over a connected call ---------------------------------------------------------------

bool CTapiModemLink::Write(const uint8_t* bytes, size_t count) {
  // The lock is held for the whole write, so EndCall and HangUp cannot release the port in the
  // middle of it. The monitor also waits here before its next read.
  std::lock_guard<std::mutex> lock(m_tapi.m_portMutex);
  if (!m_tapi.IsConnected() || m_tapi.m_pPort == nullptr) {
    m_nFailure = 9;   // EBADF
    return false;
  }
  // Allows 100 ms per byte plus 2 seconds: 50 bytes get 7000 ms. The count is capped at 100000
  // before the multiplication so that the result, at most 10002000, fits an int.
  const int timeout = static_cast<int>(count > 100000 ? 100000 : count) * 100 + 2000;
  const int rc = m_tapi.m_pPort->Write(bytes, count, timeout);
  m_nFailure = static_cast<uint32_t>(rc);
  return rc == 0;
}

bool CTapiModemLink::ReadByte(uint8_t& byte, int timeoutMs) { return m_tapi.ReadData(byte, timeoutMs); }

void CTapiModemLink::Drain() { m_tapi.DrainData(); }

// Opens nothing itself: the call must already have been set up by Dial, and the block and the flag
// are ignored.
int CTapiModemLink::Open(const CaptionDeviceBlock&, bool) { return m_tapi.IsConnected() ? 0 : 3; }

// ---- Life --------------------------------------------------------------------------------------------------

CTapiCtrl::CTapiCtrl() = default;

// The monitor thread must be joined before the members go, since destroying a joinable std::thread
// terminates the program. This also holds for a call that ended by itself, whose finished thread
// is still joinable.
CTapiCtrl::~CTapiCtrl() {
  m_bShuttingDown = false;
  HangUp();
  StopMonitor();
}

const char* CTapiCtrl::ErrorText(int nId) {
  for (const TapiErrorText& e : kErrors)
    if (e.nId == nId) return e.pszText;
  return "";
}

const std::string& CTapiCtrl::GetCallStatusText(int nCode) {
  // One string shared by all callers: the returned reference changes with the next call, so a
  // caller that keeps the text has to copy it.
  static std::string text;
  text = (nCode >= 0 && nCode <= 14) ? kStatusTexts[nCode] : "";
  return text;
}

const std::string& CTapiCtrl::GetDisconnectText(uint32_t nMode) {
  static std::string text;
  text = "???";
  for (const Reason& r : kReasons)
    if (r.nBit == nMode) text = r.text;
  return text;
}

// TRUE tells that an error is set, even when batch mode or an absent reporter keeps the box from
// being shown. The error stays set afterwards; Init and Dial reset it.
bool CTapiCtrl::ShowError() {
  const int id = m_nError.load();
  if (id == 0) return false;
  if (m_pReporter != nullptr && !m_pReporter->IsBatchMode()) {
    std::string text = m_pReporter->StringText(id);
    if (text.empty()) text = ErrorText(id);
    m_pReporter->Message(text, ReportIcon::Error);
  }
  return true;
}

// ---- Settings ------------------------------------------------------------------------------------------

void CTapiCtrl::LoadSettings(const CSettingsStore& store) {
  // A value is taken over only when the store has it, so absent keys keep what the object already
  // holds. The device number has no upper check here, since the lines are not known before Init;
  // Dial replaces a number that is too high.
  int n = m_nCurrentDevice;
  if (store.GetInt(kSection, "CurDevice", n)) m_nCurrentDevice = n < 0 ? 0 : n;
  n = m_nCurLocation;
  if (store.GetInt(kSection, "CurLocation", n)) m_nCurLocation = n;
  int64_t c = m_nCurCountry;
  // The country is an ISO numeric code, which has at most three digits, not a calling code. A
  // value outside 1 to 999 leaves the present country in place.
  if (store.GetInt(kSection, "CurCountry", c) && c > 0 && c < 1000) m_nCurCountry = static_cast<uint32_t>(c);
  store.GetString(kSection, "AreaCode", m_strAreaCode);
  store.GetString(kSection, "PhoneNum", m_strPhoneNumber);
  store.GetString(kSection, "ModemPorts", m_strModemPorts);
  store.GetString(kSection, "OutsideLinePrefix", m_strOutsideLinePrefix);
  store.GetString(kSection, "ModemInitString", m_strModemInitString);
  store.GetString(kSection, "CityCode", m_strCityCode);
}

void CTapiCtrl::SaveSettings(CSettingsStore& store) const {
  store.SetInt(kSection, "CurDevice", m_nCurrentDevice);
  store.SetInt(kSection, "CurLocation", m_nCurLocation);
  store.SetInt(kSection, "CurCountry", m_nCurCountry);
  store.SetString(kSection, "AreaCode", m_strAreaCode);
  store.SetString(kSection, "PhoneNum", m_strPhoneNumber);
  store.SetString(kSection, "ModemPorts", m_strModemPorts);
  store.SetString(kSection, "OutsideLinePrefix", m_strOutsideLinePrefix);
  store.SetString(kSection, "ModemInitString", m_strModemInitString);
  store.SetString(kSection, "CityCode", m_strCityCode);
}

// ---- Lines ---------------------------------------------------------------------------------------------

std::vector<int> CTapiCtrl::ConfiguredPorts() const {
  // Splits the setting at commas and keeps the digits of each item, in order and without
  // duplicates: "COM3, 5,COM3" gives 3 and 5. Items with no digits, with more than three, or with
  // the value 0 are dropped.
  std::vector<int> ports;
  std::string cur;
  auto flush = [&] {
    const std::string d = DigitsOnly(cur);
    if (!d.empty() && d.size() <= 3) {
      const int n = std::atoi(d.c_str());
      if (n >= 1 && std::find(ports.begin(), ports.end(), n) == ports.end()) ports.push_back(n);
    }
    cur.clear();
  };
  for (char c : m_strModemPorts) {
    if (c == ',') flush();
    else cur.push_back(c);
  }
  // The last item has no comma after it and would be lost without this call.
  flush();
  return ports;
}

// Returns a configured port with empty buffers, or null. The port is not stored here: the caller's
// pointer keeps it open, so Init closes each probed port simply by letting it go.
std::shared_ptr<CSerialPort> CTapiCtrl::OpenPort(int nComPort) {
  CComPortMap defaults;
  const std::string node = (m_pPorts != nullptr ? m_pPorts : &defaults)->NodeFor(nComPort);
  auto port = std::make_shared<CSerialPort>();
  if (port->Open(node) != 0) return nullptr;
  SerialPortSettings s = m_portSettings;
  // Software flow control would take the bytes 0x11 and 0x13 out of the stream as XON and XOFF,
  // although they can be ordinary data once the call is connected.
  s.bXonXoffIn = s.bXonXoffOut = false;
  if (port->Configure(s) != 0) {
    // The modem's command interpreter takes 8 data bits without parity at any rate.
    s.nDataBits = 8;
    s.nParity = 0;
    s.nStopBits = 1;
    if (port->Configure(s) != 0) return nullptr;
  }
  // Leftover bytes from earlier use must not be read as the answer to the first command.
  port->PurgeInput();
  port->PurgeOutput();
  return port;
}

// A port counts as a modem when "AT" is answered with OK within m_nProbeMs. The echo and other
// text pass through the scanner without ending the wait, and 4096 bytes without an OK end it
// early.
bool CTapiCtrl::Probe(CSerialPort& port) {
  static const uint8_t at[] = {'A', 'T', '\r'};
  if (port.Write(at, sizeof at, 1000) != 0) return false;
  CModemResultScanner scan;
  const uint64_t deadline = MonotonicMilliseconds() + static_cast<uint64_t>(m_nProbeMs);
  size_t seen = 0;
  while (MonotonicMilliseconds() < deadline && seen < 4096) {
    uint8_t buf[64];
    const uint64_t now = MonotonicMilliseconds();
    // The time left is computed afresh for each read, so a device that sends a few bytes at a time
    // cannot stretch the probe by a full time-out per read.
    const int r = port.Read(buf, sizeof buf, static_cast<int>(deadline > now ? deadline - now : 0));
    if (r < 0) return false;
    for (int i = 0; i < r; ++i)
      if (scan.Feed(buf[i]) == ModemResult::Ok) return true;
    seen += static_cast<size_t>(r > 0 ? r : 0);
  }
  return false;
}

// Success is remembered and later calls return at once, until Shutdown clears it. A failure is not
// remembered, so the next call probes each configured port again and may wait up to m_nProbeMs for
// each silent one.
bool CTapiCtrl::Init() {
  m_nError = 0;
  if (m_bInitialised) return true;
  m_lines.clear();
  for (int com : ConfiguredPorts()) {
    std::shared_ptr<CSerialPort> port = OpenPort(com);
    if (port == nullptr || !Probe(*port)) continue;
    char name[48];
    std::snprintf(name, sizeof name, "Modem on COM%d", com);
    // The position in m_lines is the device number used elsewhere, not the COM number. With ports
    // 3 and 5 configured and only COM5 answering, device 0 is COM5.
    m_lines.push_back({com, name});
  }
  if (m_lines.empty()) {
    m_nError = 9900;
    return false;
  }
  m_bInitialised = true;
  RefreshCurrentLocation();
  return true;
}

// The call is ended before the lines are forgotten, and the next Init probes the ports anew. The
// m_bShuttingDown flag keeps a nested call from running the same steps twice.
bool CTapiCtrl::Shutdown() {
  if (!m_bInitialised || m_bShuttingDown) {
    if (m_bInUse) HangUp();
    return true;
  }
  m_bShuttingDown = true;
  HangUp();
  m_bInitialised = false;
  m_lines.clear();
  m_bShuttingDown = false;
  return true;
}

// The numbers are the ones SetCurrentDevice takes. With no known lines this runs Init, so it can
// block while the ports are probed.
bool CTapiCtrl::ListLines(std::vector<std::string>& names, std::vector<int>& numbers) {
  names.clear();
  numbers.clear();
  if (!m_bInitialised && !Init()) return false;
  for (size_t i = 0; i < m_lines.size(); ++i) {
    names.push_back(m_lines[i].strName);
    numbers.push_back(static_cast<int>(i));
  }
  return !names.empty();
}

bool CTapiCtrl::FindUsableLine(int* pDevice) {
  if (!m_bInitialised && !Init()) return false;
  if (m_lines.empty()) return false;
  if (pDevice != nullptr) *pDevice = 0;
  return true;
}

bool CTapiCtrl::SetCurrentDevice(int nDevice) {
  // The hang-up comes before the checks, so a call in progress ends even when the new number is
  // then refused.
  HangUp();
  if (nDevice < 0) return false;
  // Before the lines are known any number is kept; the dial checks it.
  if (m_bInitialised && nDevice >= static_cast<int>(m_lines.size())) return false;
  m_nCurrentDevice = nDevice;
  return true;
}

bool CTapiCtrl::IsLineInUse() {
  if (m_bInUse) return true;
  return false;   // a modem port is free whenever no call of this program holds it
}

// ---- Locations and countries -----------------------------------------------------------------------------

namespace {
// A borrowed pointer: the object has to outlive its use by Countries() and Translate.
const ITapiDialingCodes* g_pDialingCodes = nullptr;
}  // namespace

void SetTapiDialingCodes(const ITapiDialingCodes* pCodes) { g_pDialingCodes = pCodes; }
const ITapiDialingCodes* GetTapiDialingCodes() { return g_pDialingCodes; }

// The list is built once, at the first call, and kept for the life of the program.
// SetTapiDialingCodes therefore has to come before it; with no codes at that moment the list stays
// empty.
const std::vector<TapiCountry>& CTapiCtrl::Countries() {
  static const std::vector<TapiCountry> list = [] {
    std::vector<TapiCountry> v;
    const auto iso = ReadIsoCountries("/usr/share/iso-codes/json/iso_3166-1.json");
    const ITapiDialingCodes* codes = GetTapiDialingCodes();
    if (codes == nullptr) return v;
    for (const auto& [r, code] : codes->RegionCallingCodes()) {
      if (code <= 0) continue;
      auto it = iso.find(r);
      if (it == iso.end() || it->second.second == 0) continue;   // only the ISO list's countries
      // Joins both sources on the region code. For "DE" the id is 276 from the ISO list and the
      // dial code 49 from the calling codes; settings and lookups use the id, because several
      // countries share a dial code.
      v.push_back({it->second.first, it->second.second, static_cast<uint32_t>(code), r});
    }
    std::sort(v.begin(), v.end(), [](const TapiCountry& a, const TapiCountry& b) { return a.strName < b.strName; });
    return v;
  }();
  return list;
}

const TapiCountry* CTapiCtrl::FindCountry(uint32_t nId) {
  for (const TapiCountry& c : Countries())
    if (c.nId == nId) return &c;
  return nullptr;
}

int CTapiCtrl::RefreshCurrentLocation() { return m_nCurLocation; }

// There is one fixed location with id 0, so SetCurrentLocation refuses other ids and
// RefreshCurrentLocation has nothing to read.
bool CTapiCtrl::ListLocations(std::vector<std::string>& names, std::vector<int>& ids) {
  names.assign(1, kLocationName);
  ids.assign(1, 0);
  return true;
}

bool CTapiCtrl::SetCurrentLocation(int nId) {
  if (nId != 0) return false;
  m_nCurLocation = 0;
  return true;
}

bool CTapiCtrl::SetCurrentLocationByName(const std::string& name) {
  return name == kLocationName && SetCurrentLocation(0);
}

// The two lists run in parallel, and *pCurrent is an index into them, or -1 when the current
// country is not listed. It is matched by id, since the dial codes returned here need not be
// unique.
bool CTapiCtrl::ListCountries(std::vector<std::string>& names, std::vector<int>& codes, int* pCurrent) {
  names.clear();
  codes.clear();
  if (pCurrent != nullptr) *pCurrent = -1;
  for (const TapiCountry& c : Countries()) {
    if (pCurrent != nullptr && *pCurrent < 0 && c.nId == m_nCurCountry) *pCurrent = static_cast<int>(names.size());
    names.push_back(c.strName);
    codes.push_back(static_cast<int>(c.nDialCode));
  }
  return !names.empty();
}

// Suppose an outside prefix "0,", a current country with dial code 49 and trunk prefix 0, and city
// code 30. Then "+49 (30) 1234" gives "0,1234", "+49 (89) 1234" gives "0,0891234", and "+44 (20)
// 1234" with the international prefix 00 gives "0,0044201234".
std::string CTapiCtrl::Translate(const std::string& canonical) const {
  // "+CC (AREA) NUMBER" or "+CC NUMBER"; anything else is dialled as it stands.
  if (canonical.empty() || canonical[0] != '+') return canonical;
  size_t i = 1;
  std::string cc;
  while (i < canonical.size() && canonical[i] >= '0' && canonical[i] <= '9') cc.push_back(canonical[i++]);
  std::string area, rest;
  const size_t open = canonical.find('(', i);
  size_t restFrom = i;
  if (open != std::string::npos) {
    const size_t close = canonical.find(')', open);
    if (close == std::string::npos) return canonical;
    area = DigitsOnly(canonical.substr(open + 1, close - open - 1));
    restFrom = close + 1;
  }
  // The number keeps its digits and the modem's modifiers.
  for (size_t k = restFrom; k < canonical.size(); ++k) {
    const char c = canonical[k];
    if ((c >= '0' && c <= '9') || c == '*' || c == '#' || c == 'W' || c == 'w' || c == '@' || c == '$' ||
        c == '?' || c == ',' || c == '!')
      rest.push_back(c);
  }
  if (cc.empty()) return canonical;
  const TapiCountry* here = FindCountry(m_nCurCountry);
  const ITapiDialingCodes* codes = GetTapiDialingCodes();
  std::string out = m_strOutsideLinePrefix;
  if (here != nullptr && std::to_string(here->nDialCode) == cc) {
    // The area is left out only for a call within the own city. Without parentheses in the number
    // area is empty, so no trunk prefix is added and the digits are dialled as given.
    if (!area.empty() && area != DigitsOnly(m_strCityCode)) {
      out += codes->TrunkPrefix(here->strRegion) + area;
    }
    out += rest;
    return out;
  }
  // Another country: the international prefix of this one, as the metadata formats a call from here.
  std::string idd = "00";
  if (here != nullptr) {
    const std::string national = DigitsOnly(area + rest);
    // Only the part before the first space of the formatted text is used, so the number itself may
    // be 0 when it is empty or too long. Up to 17 digits fit std::stoull; more could make it
    // throw.
    const std::string formatted = codes->FormatFromRegion(
        std::atoi(cc.c_str()), national.empty() || national.size() > 17 ? 0 : std::stoull(national), here->strRegion);
    const size_t at = formatted.find(' ');
    // A text such as "011 44 20 1234" gives "011". A text that starts with "+" or has no space
    // names no prefix, and "00" stays.
    if (at != std::string::npos && formatted[0] != '+') idd = DigitsOnly(formatted.substr(0, at));
  }
  out += idd + cc + area + rest;
  return out;
}

const std::string& CTapiCtrl::GetDialableString(const std::string& canonical) {
  m_strDialable = Translate(canonical);
  return m_strDialable;
}

const std::string& CTapiCtrl::GetDisplayableString(const std::string& canonical) {
  m_strDisplayable = Translate(canonical);
  return m_strDisplayable;
}

// The editor works on copies, so a cancelled dialog changes nothing. An unknown country is ignored
// while the other two fields are still taken; the city code is reduced to digits.
bool CTapiCtrl::DialingPropertiesDialog(const std::string&, const LocationEditor& edit) {
  if (!edit) return false;
  uint32_t country = m_nCurCountry;
  std::string area = m_strCityCode, prefix = m_strOutsideLinePrefix;
  if (!edit(country, area, prefix)) return false;
  if (FindCountry(country) != nullptr) m_nCurCountry = country;
  m_strCityCode = DigitsOnly(area);
  m_strOutsideLinePrefix = prefix;
  RefreshCurrentLocation();
  return true;
}

// An empty string is allowed: Dial then sends only its reset command.
bool CTapiCtrl::DevicePropertiesDialog(const InitEditor& edit) {
  if (!edit) return false;
  std::string init = m_strModemInitString;
  if (!edit(init)) return false;
  // One command line: no line breaks in it.
  init.erase(std::remove_if(init.begin(), init.end(), [](char c) { return c == '\r' || c == '\n'; }), init.end());
  m_strModemInitString = init;
  return true;
}

// ---- Calls ---------------------------------------------------------------------------------------------

void CTapiCtrl::PostStatus(int nCode, uint32_t nReason) {
  m_nLastStatus = nCode;
  if (nCode == kTapiStatusDisconnected) m_nLastReason = nReason;
  const CMessageQueue::HWND h = m_hStatusWnd.load();
  if (h != 0 && m_pQueue != nullptr)
    m_pQueue->PostMessage(h, WM_TAPI_CALL_STATE, nCode, nCode == kTapiStatusDisconnected ? nReason : 0);
}

// Sends the text as it stands, so a command's caller adds the carriage return. It takes
// m_portMutex, which must not be held by the caller already.
bool CTapiCtrl::WriteText(const std::string& s) {
  std::lock_guard<std::mutex> lock(m_portMutex);
  if (m_pPort == nullptr) return false;
  return m_pPort->Write(reinterpret_cast<const uint8_t*>(s.data()), s.size(), 2000) == 0;
}

// Sends one command line and waits for its final result. The answer arrives through the monitor
// thread, which queues results only while m_bCommandPhase is set, so both the thread and the flag
// must be in place first.
bool CTapiCtrl::Command(const std::string& text, ModemResult* pResult) {
  {
    // A late answer to an earlier command must not be taken for the answer to this one.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_results.clear();
  }
  std::string line = text;
  line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }), line.end());
  if (!WriteText(line + "\r")) return false;
  std::unique_lock<std::mutex> lock(m_mutex);
  // One deadline covers the whole command; echoes and information texts do not extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nWaitMs);
  for (;;) {
    while (!m_results.empty()) {
      const ModemResult r = m_results.front();
      m_results.pop_front();
      if (r == ModemResult::Other || r == ModemResult::Ring) continue;   // echoes, information texts
      if (pResult != nullptr) *pResult = r;
      return r == ModemResult::Ok;
    }
    if (m_bStopMonitor) return false;
    // The queue is looked at again after a time-out, so a result that arrives at the last moment
    // still counts.
    if (m_cv.wait_until(lock, deadline) == std::cv_status::timeout && m_results.empty()) return false;
  }
}

// Returns once the number has been sent, not when the call is connected: the outcome follows as
// WM_TAPI_CALL_STATE messages from the monitor. Errors found on the way are collected in m_nError
// and lead to one HangUp at the end, which undoes whatever had been set up.
bool CTapiCtrl::Dial(const std::string& dialable, const std::string& displayable) {
  m_nError = 0;
  m_strDialable = dialable;
  m_strDisplayable = displayable;
  if (m_bInUse) return false;
  PostStatus(kTapiStatusNone);
  m_nHangupStatus = 0;
  if (!Init()) return false;
  // Only the characters of a dial string reach the modem: a line break or another command in the number
  // would let it run commands of its own.
  static constexpr const char* kDialChars = "0123456789*#,WwPpTt@$!?ABCDabcd";
  const bool clean = dialable.find_first_not_of(kDialChars) == std::string::npos;
  if (dialable.empty() || !clean) {
    m_nError = 9902;
  } else if (m_nCurrentDevice < 0 || m_nCurrentDevice >= static_cast<int>(m_lines.size())) {
    int first = 0;
    if (FindUsableLine(&first)) m_nCurrentDevice = first;
    else m_nError = 9901;
  }
  if (m_nError == 0) {
    // A call that ended on the monitor thread leaves that thread finished but not joined, and
    // assigning a new thread to a joinable std::thread terminates the program.
    StopMonitor();
    m_bInUse = true;
    m_bConnected = false;
    std::shared_ptr<CSerialPort> port = OpenPort(m_lines[static_cast<size_t>(m_nCurrentDevice)].nComPort);
    if (port == nullptr) {
      m_nError = 9903;
    } else {
      {
        std::lock_guard<std::mutex> lock(m_portMutex);
        m_pPort = port;
      }
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_results.clear();
        m_received.clear();
        // Set before the thread starts, so that the answer to the first command goes to Command
        // and not to OnResult.
        m_bCommandPhase = true;
      }
      // Ending the previous call left this flag set, and Monitor checks it before its first read.
      m_bStopMonitor = false;
      m_monitor = std::thread([this] { Monitor(); });
      // The reset comes first because it would discard the settings made by the user's
      // initialisation string.
      if (!Command("ATZ", nullptr) || (!m_strModemInitString.empty() && !Command(m_strModemInitString, nullptr))) {
        m_nError = 9903;
      } else {
        const std::vector<ModemDialPart> parts = SplitDialString(dialable, kModemDialCaps, true);
        for (size_t i = 0; i < parts.size() && m_nError == 0; ++i) {
          if (i + 1 < parts.size()) {
            // The modem stays in command mode after a dial that ends with ";".
            if (!Command("ATD" + parts[i].strDigits, nullptr)) {
              m_nError = 9903;
              break;
            }
            if (!parts[i].strPrompt.empty()) {
              if (m_prompt) m_prompt("Dialing Paused", parts[i].strPrompt);
              else if (m_pReporter != nullptr) m_pReporter->Message(parts[i].strPrompt, ReportIcon::Information);
            }
            if (!m_bInUse) m_nError = 9903;   // hung up meanwhile
          } else {
            {
              // Command phase ends before the final dial is sent; otherwise a quick BUSY or
              // CONNECT would sit in m_results with nobody waiting for it. The time is set before
              // m_bDialing, which starts the silence check in Monitor.
              std::lock_guard<std::mutex> lock(m_mutex);
              m_bCommandPhase = false;
              m_nLastHeard = MonotonicMilliseconds();
              m_bDialing = true;
            }
            if (!WriteText("ATD" + parts[i].strDigits + "\r")) m_nError = 9903;
            else PostStatus(kTapiStatusDialing);
          }
        }
      }
    }
  }
  if (m_nError != 0) HangUp();
  return m_bInUse;
}

// The one reader of the port during a call. Every byte goes through the result scanner, and after
// CONNECT also into m_received for ReadData. Results go to the waiting Command in command phase
// and to OnResult afterwards.
void CTapiCtrl::Monitor() {
  CModemResultScanner scan;
  bool skipLineFeed = false;
  for (;;) {
    if (m_bStopMonitor) break;
    // The local copy keeps the port alive during the read even if m_pPort is reset meanwhile. The
    // read lasts at most 20 ms without data, which bounds how long StopMonitor waits for it.
    std::shared_ptr<CSerialPort> port;
    {
      std::lock_guard<std::mutex> lock(m_portMutex);
      port = m_pPort;
    }
    if (port == nullptr) break;
    uint8_t buf[256];
    const int r = port->Read(buf, sizeof buf, 20);
    if (r < 0) {
      if (m_bInUse && !m_bStopMonitor) EndCall(9903);
      break;
    }
    // Kept from byte to byte because one read can hold the end of the CONNECT line and the first
    // data after it. The byte that completes CONNECT is handled with the old value and so is not
    // stored as data.
    bool connected = m_bConnected;
    for (int i = 0; i < r && !m_bStopMonitor; ++i) {
      // The line feed that ends the "CONNECT" line is the modem's, not the device's.
      if (skipLineFeed) {
        skipLineFeed = false;
        if (buf[i] == '\n') continue;
      }
      if (connected) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // When the buffer is full the new byte is dropped and the older ones stay.
        if (m_received.size() < kMaxReceived) m_received.push_back(buf[i]);
        m_cv.notify_all();
      }
      // The scanner is fed during the connection too, since NO CARRIER arrives in the same stream
      // as the data.
      const ModemResult res = scan.Feed(buf[i]);
      if (res == ModemResult::None) continue;
      bool command;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nLastHeard = MonotonicMilliseconds();
        command = m_bCommandPhase;
        if (command) {
          m_results.push_back(res);
          m_cv.notify_all();
        }
      }
      // Called with m_mutex released, because OnResult can reach EndCall, which locks it;
      // std::mutex cannot be locked twice by one thread.
      if (!command) OnResult(res);
      if (!connected && m_bConnected) skipLineFeed = true;
      connected = m_bConnected;
    }
    // Gives up a dial when no result has been recognised for m_nWaitMs. Each result restarts the
    // period, so this limits silence and not the total dialling time.
    if (m_bDialing && !m_bConnected && !m_bStopMonitor) {
      uint64_t heard;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        heard = m_nLastHeard;
      }
      if (MonotonicMilliseconds() - heard > static_cast<uint64_t>(m_nWaitMs)) {
        PostStatus(kTapiStatusDisconnected, 0x2);
        EndCall(9903);
      }
    }
  }
}

void CTapiCtrl::OnResult(ModemResult r) {
  // Read before EndCall clears the flag: the reconnect message is meant for an established call
  // that dropped, not for a dial that failed.
  const bool connected = m_bConnected;
  switch (r) {
    case ModemResult::Connect:
      if (!connected) {
        m_bDialing = false;
        m_bConnected = true;
        PostStatus(kTapiStatusConnected);
      }
      break;
    case ModemResult::Busy:
      PostStatus(kTapiStatusBusy);
      EndCall(9904);
      break;
    case ModemResult::NoCarrier:
      PostStatus(kTapiStatusDisconnected, kTapiDisconnectNormal);
      EndCall(9905);
      if (connected && m_bNotifyMainWindow && m_pQueue != nullptr && m_hMainWnd != 0)
        m_pQueue->PostMessage(m_hMainWnd, WM_DEVICE_RECONNECT, 0, 0);
      break;
    case ModemResult::NoAnswer:
      // After CONNECT these words can only be part of the received data, so they do not end the
      // call.
      if (connected) break;
      PostStatus(kTapiStatusDisconnected, kTapiDisconnectNoAnswer);
      EndCall(9905);
      break;
    case ModemResult::NoDialtone:
      if (connected) break;
      PostStatus(kTapiStatusDisconnected, kTapiDisconnectNoDialtone);
      EndCall(9905);
      break;
    case ModemResult::Error:
      if (connected) break;
      PostStatus(kTapiStatusDisconnected, 0x2);
      EndCall(9903);
      break;
    default:
      break;
  }
}

void CTapiCtrl::EndCall(int nError) {
  // On the monitor thread: the port is released and the call forgotten; the thread ends after this.
  m_nError = nError;
  // The thread cannot join itself, so it only marks its end here; StopMonitor joins it later from
  // another thread.
  m_bStopMonitor = true;
  m_bDialing = false;
  {
    std::lock_guard<std::mutex> lock(m_portMutex);
    m_pPort.reset();
  }
  // Cleared before the wake-up below, so that a waiting ReadData finds the connection gone and
  // returns FALSE instead of waiting on.
  m_bConnected = false;
  m_bInUse = false;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_received.clear();
  m_cv.notify_all();
}

void CTapiCtrl::StopMonitor() {
  m_bStopMonitor = true;
  m_cv.notify_all();
  // The thread id is compared because a thread that joins itself would deadlock.
  if (m_monitor.joinable() && m_monitor.get_id() != std::this_thread::get_id()) m_monitor.join();
}

void CTapiCtrl::HangUp() {
  // Guards against a nested call while the first one is still sleeping or writing.
  if (m_bHangingUp) return;
  if (m_bInUse) {
    m_bHangingUp = true;
    m_nHangupStatus = m_nLastStatus;
    if (m_bConnected) {
      // Back to command mode, then on hook.
      SleepMilliseconds(m_nGuardMs);
      WriteText("+++");
      SleepMilliseconds(m_nGuardMs);
      WriteText("ATH0\r");
    } else {
      WriteText("\r");   // any character ends a dial in progress
    }
    // The monitor is joined before the port is released, so its copy of the pointer is gone and
    // the reset below drops the port for good. The 500 ms let the last command leave first.
    StopMonitor();
    {
      std::lock_guard<std::mutex> lock(m_portMutex);
      if (m_pPort != nullptr) m_pPort->DrainOutput(500);
      m_pPort.reset();
    }
  } else {
    StopMonitor();
  }
  m_bInUse = false;
  m_bConnected = false;
  m_bDialing = false;
  m_bHangingUp = false;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_received.clear();
  m_results.clear();
}

// Bytes already stored are returned even with a time-out of 0; a negative one counts as 0. FALSE
// means that nothing came in time or that the call has ended, which IsConnected tells apart.
bool CTapiCtrl::ReadData(uint8_t& b, int nTimeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs < 0 ? 0 : nTimeoutMs);
  while (m_received.empty()) {
    if (!m_bConnected) return false;
    if (m_cv.wait_until(lock, deadline) == std::cv_status::timeout && m_received.empty()) return false;
  }
  b = m_received.front();
  m_received.pop_front();
  return true;
}

// Discards only what the monitor has already stored; bytes still in the port arrive afterwards as
// usual.
void CTapiCtrl::DrainData() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_received.clear();
}
