// Caption device facade: its settings in the settings store: one port profile line and one delta line per
// device type, the common caption and subtitle settings of the current block, the facade's own settings,
// the subtitle card's fonts and colours, and the user fonts. Passwords are kept sealed.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "devices/CCaptionControl.h"
#include "devices/ICaptionDeviceHost.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "platform/CSettingsStore.h"
#include "platform/ProtectedText.h"

namespace {

// Moves the facade's settings between the settings store and memory. Single values go through a
// table whose rows give a section, a key, a kind and a member; LoadSetting and SaveSetting turn
// the kind into the right parse, clamp, clear or seal. Lines of several numbers, such as port
// profiles, fonts and colours, have a reader and a writer that must agree on field order.
// LoadSettings edits a local copy of the device block, hands it over if a profile or delta line
// was found, and selects the device last.
constexpr const char* kDevices = "Caption/Subtitle Devices";
constexpr const char* kDeltas = "Pop/Clear Deltas";
constexpr const char* kCommon = "Caption/Subtitle Common";
constexpr const char* kCaption = "Caption Settings";
// What a sealed password of these settings is bound to: its section and name.
std::string SecretBinding(const char* pszName) { return std::string(kCaption) + "\\" + pszName; }
constexpr const char* kSubtitle = "Subtitle Settings";
constexpr const char* kUserFonts = "Subtitle Settings\\User Fonts";

// Reads up to nMax comma-separated integers; stops at the first that is not a number. Returns the count.
int ParseNumbers(const std::string& s, long long* out, int nMax) {
  const char* p = s.c_str();
  int n = 0;
  while (n < nMax) {
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    // strtoll reports overflow through errno but never resets it, so an ERANGE left from earlier
    // would end the reading at a good number.
    errno = 0;
    long long v = std::strtoll(p, &end, 10);
    // Missing digits and a number too large for long long both end the reading here, with nothing
    // stored for them. "5,7x,9" stores 5 and 7, stops at the x and returns 2, so callers must
    // check the count before they read out.
    if (end == p || errno == ERANGE) break;
    out[n++] = v;
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != ',') break;
    ++p;
  }
  return n;
}

// Holds the value at the nearest limit instead of cutting bits: 5000000000 becomes 2147483647, not
// 705032704.
int32_t Clamp32(long long v) {
  return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Zeroes the whole field first, so nothing of a longer old text stays behind the new one. At most
// size - 1 bytes are copied, which keeps a terminator; size must be at least 1, or size - 1 wraps
// around.
void CopyText(char* out, size_t size, const std::string& s, size_t nMax) {
  std::memset(out, 0, size);
  const size_t n = std::min({s.size(), nMax, size - 1});
  std::memcpy(out, s.data(), n);
}

// strnlen stops at the end of the array, so a field filled to its last byte needs no terminator.
std::string FieldText(const char* p, size_t size) { return std::string(p, strnlen(p, size)); }

// Brings a device number into 0 to 49: 60 becomes 49 and -1 becomes 0.
int32_t Limited(long long v) { return static_cast<int32_t>(std::clamp<long long>(v, 0, 49)); }

// "%s,%d,%d,%d,%d,%d": face name, type flags, height, edge type, edge size, style.
void ParseFont(const std::string& s, CodiFontRecord& f) {
  // The first comma ends the face name. "Arial,2,30,1,3,0" gives the name Arial, type 2, height
  // 30, edge type 1, edge size 3 and style 0. A line without a comma is a bare face name, and its
  // five numbers become 0.
  const size_t comma = s.find(',');
  long long v[5] = {0, 0, 0, 0, 0};
  std::string name = s.substr(0, comma);
  if (comma != std::string::npos) {
    long long got[5];
    const int n = ParseNumbers(s.substr(comma + 1), got, 5);
    if (n != 5) return;   // a malformed font line keeps the font as it was
    std::copy(got, got + 5, v);
  }
  CopyText(f.Name, sizeof f.Name, name, 59);
  f.FontType = static_cast<int16_t>(v[0]);
  f.Height = static_cast<uint16_t>(v[1]);
  f.EdgeType = static_cast<int16_t>(v[2]);
  f.EdgeSize = static_cast<int16_t>(v[3]);
  f.Style = static_cast<int16_t>(v[4]);
}

// Writes the fields in the order ParseFont reads them; change the two together.
std::string FontText(const CodiFontRecord& f) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s,%d,%d,%d,%d,%d", FieldText(f.Name, sizeof f.Name).c_str(), f.FontType,
                f.Height, f.EdgeType, f.EdgeSize, f.Style);
  return buf;
}

void ParseColour(const std::string& s, CapDevRgb& c) {
  long long v[3];
  // Fewer than three numbers leave the colour as it was, and a fourth is not read.
  if (s.empty() || ParseNumbers(s, v, 3) != 3) return;
  c = {static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2])};
}

std::string ColourText(const CapDevRgb& c) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%d,%d,%d", c.R, c.G, c.B);
  return buf;
}

// fmt must hold exactly one conversion, for an int: "Font%d" with 3 gives "Font3".
std::string Numbered(const char* fmt, int n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, fmt, n);
  return buf;
}

// The single values of the settings (devices/CaptionControlSettings.inc): where each lives and how it reads.
enum class SettingKind { Int, U16, Bool, Positive, Device, Field, ClearedField, String, Secret, SecretField };
// The member of a value (in the facade or in the device block) with its size.
using SettingMember = std::pair<void*, size_t> (*)(CCaptionControl& c, CaptionDeviceBlock& b);
// One row of the table. The member's address travels as void*, and eKind alone decides which type
// it is cast back to, so a row whose kind and member type disagree would read or write the wrong
// memory.
struct DeviceSetting {
  const char* pszSection;
  const char* pszName;
  SettingKind eKind;
  SettingMember member;
  size_t nMax;  // the longest text of a fixed field
};

constexpr const char* COMMON = kCommon;
constexpr const char* CAPTION = kCaption;
constexpr const char* SUBTITLE = kSubtitle;

// The lambda captures nothing, so it converts to the plain function pointer SettingMember.
// Assigning the address to a type* makes the compiler reject a member whose type does not fit the
// kind. The casts to void quiet warnings about whichever parameter the member expression leaves
// unused.
#define QUILLO_DEVICE_MEMBER(type, member)                                       \
  [](CCaptionControl& c, CaptionDeviceBlock& b) -> std::pair<void*, size_t> { \
    (void)c;                                                                   \
    (void)b;                                                                   \
    type* p = &(member);                                                       \
    return {p, sizeof(member)};                                                \
  }
// The member must be a real array: sizeof then gives its full length, which CopyText and memset
// rely on. For a pointer it would give the pointer's size.
#define QUILLO_DEVICE_ARRAY(member)                                              \
  [](CCaptionControl& c, CaptionDeviceBlock& b) -> std::pair<void*, size_t> { \
    (void)c;                                                                   \
    char* p = member;                                                          \
    return {p, sizeof(member)};                                                \
  }
// The store key is the row's name argument turned into text by #name, so renaming it in the list
// changes the key and values stored under the old one are no longer found.
#define QUILLO_DEVICE_INT(sec, name, member) {sec, #name, SettingKind::Int, QUILLO_DEVICE_MEMBER(int32_t, member), 0},
#define QUILLO_DEVICE_U16(sec, name, member) {sec, #name, SettingKind::U16, QUILLO_DEVICE_MEMBER(uint16_t, member), 0},
#define QUILLO_DEVICE_BOOL(sec, name, member) {sec, #name, SettingKind::Bool, QUILLO_DEVICE_MEMBER(bool, member), 0},
#define QUILLO_DEVICE_POSITIVE(sec, name, member) \
  {sec, #name, SettingKind::Positive, QUILLO_DEVICE_MEMBER(bool, member), 0},
#define QUILLO_DEVICE_DEVICE(sec, name, member) \
  {sec, #name, SettingKind::Device, QUILLO_DEVICE_MEMBER(int32_t, member), 0},
#define QUILLO_DEVICE_FIELD(sec, name, member, max) \
  {sec, #name, SettingKind::Field, QUILLO_DEVICE_ARRAY(member), max},
#define QUILLO_DEVICE_CLEARED_FIELD(sec, name, member, max) \
  {sec, #name, SettingKind::ClearedField, QUILLO_DEVICE_ARRAY(member), max},
#define QUILLO_DEVICE_STRING(sec, name, member) \
  {sec, #name, SettingKind::String, QUILLO_DEVICE_MEMBER(std::string, member), 0},
#define QUILLO_DEVICE_SECRET(sec, name, member) \
  {sec, #name, SettingKind::Secret, QUILLO_DEVICE_MEMBER(std::string, member), 0},
#define QUILLO_DEVICE_SECRET_FIELD(sec, name, member, max) \
  {sec, #name, SettingKind::SecretField, QUILLO_DEVICE_ARRAY(member), max},
// The same rows drive loading and saving, in list order, so a value added to the list is handled
// both ways.
const DeviceSetting kDeviceSettings[] = {
#include "devices/CaptionControlSettings.inc"
};
#undef QUILLO_DEVICE_INT
#undef QUILLO_DEVICE_U16
#undef QUILLO_DEVICE_BOOL
#undef QUILLO_DEVICE_POSITIVE
#undef QUILLO_DEVICE_DEVICE
#undef QUILLO_DEVICE_FIELD
#undef QUILLO_DEVICE_CLEARED_FIELD
#undef QUILLO_DEVICE_STRING
#undef QUILLO_DEVICE_SECRET
#undef QUILLO_DEVICE_SECRET_FIELD
#undef QUILLO_DEVICE_MEMBER
#undef QUILLO_DEVICE_ARRAY

// For the number kinds a missing value leaves the member as it is. The text kinds differ in what a
// missing or empty value does, as noted at their cases.
void LoadSetting(const CSettingsStore& st, const DeviceSetting& d, CCaptionControl& c, CaptionDeviceBlock& b) {
  const auto [pv, nSize] = d.member(c, b);
  int64_t n = 0;
  std::string text;
  switch (d.eKind) {
    case SettingKind::Int:
      if (st.GetInt(d.pszSection, d.pszName, n)) *static_cast<int32_t*>(pv) = Clamp32(n);
      break;
    case SettingKind::U16:
      // Keeps the low 16 bits instead of clamping: 65537 is read as 1.
      if (st.GetInt(d.pszSection, d.pszName, n)) *static_cast<uint16_t*>(pv) = static_cast<uint16_t>(n);
      break;
    case SettingKind::Bool:
      if (st.GetInt(d.pszSection, d.pszName, n)) *static_cast<bool*>(pv) = n != 0;
      break;
    case SettingKind::Positive:
      // Differs from Bool for negative numbers: -1 is false here and true there.
      if (st.GetInt(d.pszSection, d.pszName, n)) *static_cast<bool*>(pv) = n > 0;
      break;
    case SettingKind::Device:
      if (st.GetInt(d.pszSection, d.pszName, n)) *static_cast<int32_t*>(pv) = Limited(n);
      break;
    case SettingKind::ClearedField:
      // Emptied before the lookup, so a missing or empty value leaves the field blank. A plain
      // Field, which enters below, keeps its present text in that case.
      std::memset(pv, 0, nSize);
      [[fallthrough]];
    case SettingKind::Field:
      if (st.GetString(d.pszSection, d.pszName, text) && !text.empty())
        CopyText(static_cast<char*>(pv), nSize, text, d.nMax);
      break;
    case SettingKind::String: {
      std::string& v = *static_cast<std::string*>(pv);
      // Cleared first, so that text from before the load does not outlive a value the store lacks.
      v.clear();
      st.GetString(d.pszSection, d.pszName, v);
      break;
    }
    case SettingKind::Secret: {
      std::string& v = *static_cast<std::string*>(pv);
      std::string plain;
      v.clear();
      // The password stays empty when the value is missing or cannot be unsealed. The binding must
      // be built exactly as in SaveSetting.
      if (st.GetString(d.pszSection, d.pszName, text) && UnprotectText(text, SecretBinding(d.pszName), plain))
        v = plain;
      break;
    }
    case SettingKind::SecretField: {
      std::string plain;
      if (st.GetString(d.pszSection, d.pszName, text) && !text.empty()) {
        // Cleared only once a sealed text is present: a missing or empty value keeps the present
        // password, while one that fails to unseal leaves the field blank.
        std::memset(pv, 0, nSize);
        if (UnprotectText(text, SecretBinding(d.pszName), plain))
          CopyText(static_cast<char*>(pv), nSize, plain, d.nMax);
      }
      break;
    }
  }
}

// Writes the member back by its kind. The store receives clamped or converted values, not the text
// once read: a Positive setting loaded from -1 is saved as 0.
void SaveSetting(CSettingsStore& st, const DeviceSetting& d, CCaptionControl& c, CaptionDeviceBlock& b) {
  const auto [pv, nSize] = d.member(c, b);
  switch (d.eKind) {
    case SettingKind::Int:
    case SettingKind::Device: st.SetInt(d.pszSection, d.pszName, *static_cast<int32_t*>(pv)); break;
    case SettingKind::U16: st.SetInt(d.pszSection, d.pszName, *static_cast<uint16_t*>(pv)); break;
    case SettingKind::Bool:
    case SettingKind::Positive: st.SetInt(d.pszSection, d.pszName, *static_cast<bool*>(pv)); break;
    case SettingKind::Field:
    case SettingKind::ClearedField:
      st.SetString(d.pszSection, d.pszName, FieldText(static_cast<char*>(pv), nSize));
      break;
    case SettingKind::String: st.SetString(d.pszSection, d.pszName, *static_cast<std::string*>(pv)); break;
    case SettingKind::Secret:
      // Sealed under the section and name that LoadSetting passes when it opens the text.
      st.SetString(d.pszSection, d.pszName, ProtectText(*static_cast<std::string*>(pv), SecretBinding(d.pszName)));
      break;
    case SettingKind::SecretField:
      st.SetString(d.pszSection, d.pszName,
                   ProtectText(FieldText(static_cast<char*>(pv), nSize), SecretBinding(d.pszName)));
      break;
  }
}

}  // namespace

bool CCaptionControl::LoadSettings(const CSettingsStore& st) {
  // A true value also proves that m_pHost is set, which the BatchExportType call near the end
  // relies on.
  const bool batch = m_pHost != nullptr && m_pHost->IsBatchMode();
  m_comPorts.Load(st);
  m_tapi.LoadSettings(st);

  // Fonts folder: "ExePath", else the program's folder; its "Fonts" sub-folder when there is one.
  std::string folder = m_CodiFontFolder;
  st.GetString("Settings", "ExePath", folder);
  if (folder.empty() && m_pHost != nullptr) folder = m_pHost->ExecutableFolder();
  std::error_code ec;
  // A folder that does not exist is dropped, which leaves m_CodiFontFolder empty.
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) folder.clear();
  m_CodiFontFolder = folder;
  if (!folder.empty()) {
    std::string fonts = folder;
    if (fonts.back() != '/') fonts += '/';
    fonts += "Fonts";
    if (std::filesystem::is_directory(fonts, ec)) m_CodiFontFolder = fonts;
  }

  // Block values are collected in this copy. Members of the facade itself are written directly, so
  // they change even when the copy is dropped at the end.
  CaptionDeviceBlock b;
  GetDeviceBlock(&b);
  bool found = false;
  for (int t = 0; t < kCapDevTypeCount; ++t) {
    const char* name = CapDevGetName(static_cast<unsigned>(t));
    std::string line;
    if (st.GetString(kDevices, name, line) && !line.empty()) {
      found = true;
      // Starts from the present profile, so fields beyond the end of a short line keep their
      // values.
      CaptionDeviceProfile p = m_profiles[t];
      long long v[14];
      const int n = ParseNumbers(line, v, 14);
      // Position in the line to profile field. Null entries are skipped: 0 is the type number, 2
      // is the 16-bit IoAddress set in the loop, and 11 and 13 are written as 0 by SaveSettings.
      // "4,2,768,5" sets ComPort 2, IoAddress 768 and Irq 5.
      int32_t* fields[] = {nullptr, &p.ComPort, nullptr, &p.Irq, &p.Baud, &p.Parity, &p.DataBits, &p.StopBits,
                           &p.ByteDelay, &p.ByteWise, &p.TapiDevice, nullptr, &p.Transport, nullptr};
      for (int i = 0; i < n; ++i) {
        if (i == 2) p.IoAddress = static_cast<uint16_t>(v[i]);
        else if (fields[i] != nullptr) *fields[i] = Clamp32(v[i]);
      }
      // A line written before the modem and TCP links existed has ten numbers.
      if (n <= 10) {
        p.TapiDevice = 0;
        p.Transport = 0;
      }
      p.Type = t;   // the line's own type number never moves a profile to another type
      // These two types get Transport 2 whatever the line says; for the others a value outside 0
      // to 2 falls back to 0.
      if (t == kCapDevCavenaStu || t == kCapDevFleetmoorLive) p.Transport = 2;
      if (p.Transport < 0 || p.Transport > 2) p.Transport = 0;
      // The copy brought along the running state of the present profile, which is no setting, so
      // it is reset.
      p.Handle = 0;
      p.IsOpen = 0;
      p.Socket = 0;
      SetProfile(&p, t);
      // The block was copied before this loop and still holds the old profile of the current type.
      // Without this, SetDeviceBlock would be handed the old one.
      if (t == m_nDeviceType) b.Profile = p;
    }
    std::string delta;
    if (st.GetString(kDeltas, name, delta) && !delta.empty()) {
      found = true;
      long long v[4];
      const int n = ParseNumbers(delta, v, 4);
      // Both deltas are needed: "3,5,0,0" sets pop 3 and clear 5, while "3" alone changes neither.
      if (n >= 2) {
        m_popDelta[t] = Clamp32(v[0]);
        m_clearDelta[t] = Clamp32(v[1]);
      }
    }
  }

  // The type selected when the store has no CurDevice.
  int32_t cur = 33;
  { int64_t n; if (st.GetInt(kCommon, "CurDevice", n)) cur = Limited(n); }
  for (const DeviceSetting& d : kDeviceSettings) LoadSetting(st, d, *this, b);
  // Must follow the table loop, so that a stored padding cannot take effect in a batch run.
  if (batch) b.Padding16x9 = 0;
  // Unknown channel bits go first; if none is left, CC1 is set, so the mask is never empty.
  b.Channel &= kCapChanAll;
  if (b.Channel == 0) b.Channel = kCapChanCC1;
  // Set after the table has been read, so it is true after each load.
  m_bAutoAdvance = true;

  for (int n = 1; n <= 8; ++n) {
    std::string s;
    // Keys count from 1 and the arrays from 0: Font1 fills CardFonts[0] and Font8 fills
    // CardFonts[7].
    if (st.GetString(kSubtitle, Numbered("Font%d", n), s) && !s.empty()) ParseFont(s, b.CardFonts[n - 1]);
    s.clear();
    if (st.GetString(kSubtitle, Numbered("Color%d", n), s)) ParseColour(s, b.CardColors[n - 1]);
    s.clear();
    if (st.GetString(kSubtitle, Numbered("EdgeColor%d", n), s)) ParseColour(s, b.CardEdgeColors[n - 1]);
  }
  for (int n = 1; n <= 8; ++n) {
    st.GetString(kUserFonts, Numbered("UserFontPath%d", n), m_CodiFontPaths[n - 1]);
    std::string s;
    if (st.GetString(kUserFonts, Numbered("UserExpected%d", n), s) && !s.empty()) ParseFont(s, m_CodiUserFonts[n - 1]);
  }

  // Without a profile or delta line the collected block is discarded and the facade keeps its
  // present one.
  if (found) SetDeviceBlock(&b);
  int type = cur;
  // A batch run ignores the stored device and picks between two types by the export type.
  if (batch) type = (m_pHost->BatchExportType() == 89) ? kCapDevLinkHde3000 : kCapDevVirtualEncoder;
  // Comes last, when the profiles, the deltas and the block are in place.
  SelectDevice(type, false);
  return found;
}

// Writes a profile and a delta line for every device type, configured or not, and always returns
// true.
bool CCaptionControl::SaveSettings(CSettingsStore& st) const {
  m_tapi.SaveSettings(st);
  char buf[200];
  for (int t = 0; t < kCapDevTypeCount; ++t) {
    const CaptionDeviceProfile& p = m_profiles[t];
    // The fourteen values must keep the order of the fields table in LoadSettings. Writing more
    // than ten also tells the loader that TapiDevice and Transport are present. The casts give %lu
    // the type it expects.
    std::snprintf(buf, sizeof buf, "%d,%d,%u,%d,%lu,%d,%d,%d,%d,%d,%d,%d,%d,%d", t, p.ComPort, p.IoAddress, p.Irq,
                  static_cast<unsigned long>(static_cast<uint32_t>(p.Baud)), p.Parity, p.DataBits, p.StopBits,
                  p.ByteDelay, p.ByteWise, p.TapiDevice, 0, p.Transport, 0);
    st.SetString(kDevices, CapDevGetName(static_cast<unsigned>(t)), buf);
  }
  for (int t = 0; t < kCapDevTypeCount; ++t) {
    // The loader uses the first two numbers; the zeros fill the line up to four.
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", m_popDelta[t], m_clearDelta[t], 0, 0);
    st.SetString(kDeltas, CapDevGetName(static_cast<unsigned>(t)), buf);
  }
  // The card's fonts and colours and the table's block values are taken from this copy of the
  // current block.
  CaptionDeviceBlock b;
  GetDeviceBlock(&b);
  st.SetInt(kCommon, "CurDevice", b.Profile.Type);
  // The list's members are only read here.
  for (const DeviceSetting& d : kDeviceSettings) SaveSetting(st, d, const_cast<CCaptionControl&>(*this), b);
  for (int n = 1; n <= 8; ++n) st.SetString(kSubtitle, Numbered("Font%d", n), FontText(b.CardFonts[n - 1]));
  for (int n = 1; n <= 8; ++n) {
    st.SetString(kSubtitle, Numbered("Color%d", n), ColourText(b.CardColors[n - 1]));
    st.SetString(kSubtitle, Numbered("EdgeColor%d", n), ColourText(b.CardEdgeColors[n - 1]));
  }
  for (int n = 1; n <= 8; ++n) {
    st.SetString(kUserFonts, Numbered("UserFontPath%d", n), m_CodiFontPaths[n - 1]);
    st.SetString(kUserFonts, Numbered("UserExpected%d", n), FontText(m_CodiUserFonts[n - 1]));
  }
  return true;
}
