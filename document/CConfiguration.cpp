// The settings object: defaults, load rules, and loading and saving through the settings store.
#include "document/CConfiguration.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/CSettingsStore.h"
#include "platform/Folders.h"
#include "platform/ProtectedText.h"
#include "platform/Reporter.h"
#include "platform/SecretVault.h"
#include "platform/TextEncoding.h"

namespace {

constexpr const char* S = kSettingsSection;
constexpr const char* SAR = kAutoRepeatSection;
constexpr const char* SAM = kAutoMatchSection;
constexpr const char* SDD = kDocDefaultsSection;
constexpr const char* SFO = kFormatOptionsSection;
constexpr const char* SEO = kExportOptionsSection;

enum class Kind { Int, Text, Secret };

// One row of the table that drives both loading and saving. The kind decides which member pointer
// is used: Int rows carry pInt, Text and Secret rows carry pText, and the other pointer is null,
// so it must not be followed before the kind is checked.
struct Setting {
  const char* pszSection;
  const char* pszName;
  Kind eKind;
  int CConfiguration::*pInt;
  std::string CConfiguration::*pText;
};

// The settings file's value of a secret the vault keeps.
constexpr std::string_view kSecretInVault = "secretservice:";

// What a sealed secret is bound to: its setting's section and name.
std::string SecretBinding(const Setting& s) { return std::string(s.pszSection) + "\\" + s.pszName; }

// The settings file's value of a secret: the vault's mark when the vault keeps it, else the sealed secret.
std::string StoredSecret(ISecretVault* pVault, const std::set<std::string>& unreadInVault, const Setting& s,
                         const std::string& plain) {
  const std::string binding = SecretBinding(s);
  // A secret the vault holds but did not give at load stays there, unless a new one was set.
  if (plain.empty() && unreadInVault.count(binding)) return std::string(kSecretInVault);
  // With a working vault, an empty secret deletes the vault's entry and leaves an empty value in
  // the file. If the vault refuses to store a non-empty one, control falls through to the sealed
  // form below, so the secret is still saved.
  if (pVault && pVault->Available()) {
    if (plain.empty()) {
      pVault->Remove(s.pszSection, s.pszName);
      return {};
    }
    if (pVault->Store(s.pszSection, s.pszName, plain)) return std::string(kSecretInVault);
  }
  // LoadFrom passes the same section and name binding to UnprotectText, so the two calls must keep
  // building it the same way.
  return ProtectText(plain, binding);
}

// Each macro turns a line of the included list into a row. The name serves both as the key in the
// file and, after m_, as the member, so renaming a member also changes the key its value is stored
// under. The default argument is not used here.
const Setting kSettings[] = {
#define QUILLO_SETTING_INT(section, name, def) {section, #name, Kind::Int, &CConfiguration::m_##name, nullptr},
#define QUILLO_SETTING_STR(section, name, def) {section, #name, Kind::Text, nullptr, &CConfiguration::m_##name},
#define QUILLO_SETTING_SECRET(section, name) {section, #name, Kind::Secret, nullptr, &CConfiguration::m_##name},
#include "document/ConfigurationSettings.inc"
#undef QUILLO_SETTING_INT
#undef QUILLO_SETTING_STR
#undef QUILLO_SETTING_SECRET
};

// Bit 11 has the value 2048. ApplyLoadRules clears it, so a loaded table of 0xFFF becomes 0x7FF.
constexpr int kJklZeroSpeedBit = 1 << 11;

// The character format record as the settings keep it: its 92 bytes, little-endian fields.
std::string PackCharFormat(const CHARFORMATW& cf) {
  // Six 4-byte fields, two single bytes, 32 name units of two bytes and two bytes of padding give
  // 24 + 2 + 64 + 2 = 92. UnpackCharFormat reads by fixed offsets, so the order here must match
  // it.
  std::string b;
  const auto u32 = [&](uint32_t v) {
    // The lowest byte goes first whatever the machine's byte order: 400, which is 0x190, becomes
    // 90 01 00 00.
    for (int i = 0; i < 4; ++i) b.push_back(char((v >> (8 * i)) & 0xFF));
  };
  u32(cf.cbSize);
  u32(cf.dwMask);
  u32(cf.dwEffects);
  u32(static_cast<uint32_t>(cf.yHeight));
  u32(static_cast<uint32_t>(cf.yOffset));
  u32(cf.crTextColor);
  b.push_back(char(cf.bCharSet));
  b.push_back(char(cf.bPitchAndFamily));
  for (int i = 0; i < LF_FACESIZE; ++i) {
    b.push_back(char(cf.szFaceName[i] & 0xFF));
    b.push_back(char(cf.szFaceName[i] >> 8));
  }
  b.append(2, '\0');  // alignment padding of the record
  return b;
}

bool UnpackCharFormat(const std::string& b, CHARFORMATW& cf) {
  // The last two of the 92 bytes are padding and are not read, so 90 are enough. A shorter block
  // leaves the caller's format untouched, because the result is built in a local record and copied
  // at the end.
  if (b.size() < 90) return false;
  const auto u32 = [&](size_t at) {
    uint32_t v = 0;
    // The cast to an unsigned byte comes first because a signed char of 0x80 or more would extend
    // its sign and set the higher bits of the result.
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(b[at + i])) << (8 * i);
    return v;
  };
  CHARFORMATW r;
  r.cbSize = u32(0);
  r.dwMask = u32(4);
  r.dwEffects = u32(8);
  r.yHeight = static_cast<int32_t>(u32(12));
  r.yOffset = static_cast<int32_t>(u32(16));
  r.crTextColor = u32(20);
  r.bCharSet = static_cast<uint8_t>(b[24]);
  r.bPitchAndFamily = static_cast<uint8_t>(b[25]);
  // The name begins at byte 26, after the 24 bytes of fields and the two single bytes. Unit 1 is
  // therefore read from bytes 28 and 29, low byte first.
  for (int i = 0; i < LF_FACESIZE; ++i)
    r.szFaceName[i] = char16_t(static_cast<uint8_t>(b[26 + 2 * i]) | (static_cast<uint8_t>(b[27 + 2 * i]) << 8));
  r.szFaceName[LF_FACESIZE - 1] = 0;  // always terminated
  cf = r;
  return true;
}

CHARFORMATW DefaultImageCharFormat() {
  CHARFORMATW cf;
  cf.dwMask = 0xE8000007;
  cf.dwEffects = 0x40000000;
  cf.yHeight = 400;  // 20 points
  cf.crTextColor = 0xFFFFFF;
  cf.SetFaceName(u"Arial");
  return cf;
}

}  // namespace

CConfiguration::CConfiguration() : m_ImageCharFormat(DefaultImageCharFormat()) {
  std::fill(std::begin(m_VisibleColumns), std::end(m_VisibleColumns), 1);
  std::fill(std::begin(m_PrintColumns), std::end(m_PrintColumns), 1);
  UpdateAnyWpmLevel();
}

// The flag is a stored summary of the four level switches, so it goes stale when one of them
// changes until this runs again.
void CConfiguration::UpdateAnyWpmLevel() {
  m_bAnyWpmLevel = m_ErrorColorWpmEnabled1 || m_ErrorColorWpmEnabled2 || m_ErrorColorWpmEnabled3 ||
                   m_ErrorColorWpmEnabled4;
}

void CConfiguration::ApplyLoadRules() {
  // Values outside a range move to its nearer end, so a time offset of 45 loads as 30 and one of
  // -45 as -30.
  m_VpedalReleaseBackSeconds = std::clamp(m_VpedalReleaseBackSeconds, 0, 100);
  m_YouTubeTimeOffset = std::clamp(m_YouTubeTimeOffset, -30, 30);
  m_WaveformWinZoom = std::clamp(m_WaveformWinZoom, 0, 24);
  // Whatever the file held is overridden. SaveTo writes 1 for this setting as well, so the file
  // agrees.
  m_AutoSplitRowsRollupLinesPerCell = 1;
  m_JklSpeedsTable &= ~kJklZeroSpeedBit;
  UpdateAnyWpmLevel();
}

void CConfiguration::LoadFrom(const CSettingsStore& store) {
  // Marks from an earlier load would make a later save keep vault entries that this load has
  // nothing to say about.
  m_unreadVaultSecrets.clear();
  for (const Setting& s : kSettings) {
    switch (s.eKind) {
      case Kind::Int: store.GetInt(s.pszSection, s.pszName, this->*s.pInt); break;
      case Kind::Text: store.GetString(s.pszSection, s.pszName, this->*s.pText); break;
      case Kind::Secret: {
        std::string stored, plain;
        // A secret with no stored value keeps what the member already holds.
        if (!store.GetString(s.pszSection, s.pszName, stored)) break;
        if (stored == kSecretInVault) {
          // A failed lookup, or no vault at all, leaves the member empty but records the binding.
          // StoredSecret then writes the vault mark back instead of taking the empty text as a
          // wish to delete the entry.
          const bool read = m_pSecretVault && m_pSecretVault->Lookup(s.pszSection, s.pszName, plain);
          if (!read) m_unreadVaultSecrets.insert(SecretBinding(s));
          this->*s.pText = read ? plain : std::string();
        } else {
          this->*s.pText = UnprotectText(stored, SecretBinding(s), plain) ? plain : std::string();
        }
        break;
      }
    }
  }
  m_ExportOptions.Load(store);
  m_ImportOptions.Load(store);
  for (int c = 0; c < kGridColumnCount; ++c) {
    // Widths and flags are stored under the column's name, not its index, so the name table and
    // the three arrays must share one column order.
    store.GetInt(kColumnWidthsSection, kGridColumnNames[c], m_ColumnWidths[c]);
    store.GetInt(kVisibleColumnsSection, kGridColumnNames[c], m_VisibleColumns[c]);
    store.GetInt(kPrintColumnsSection, kGridColumnNames[c], m_PrintColumns[c]);
  }
  std::string bytes;
  if (store.GetBinary(kFormatOptionsSection, "ImageCharFormat", bytes)) UnpackCharFormat(bytes, m_ImageCharFormat);
  m_deviceAttribs.clear();
  const std::string prefix = kDeviceAttribsSectionPrefix;
  for (const std::string& section : store.SectionNames()) {
    // The section name must go on past the prefix, since the rest of it is the device type.
    if (section.size() <= prefix.size() || section.compare(0, prefix.size(), prefix) != 0) continue;
    std::string num = section.substr(prefix.size());
    // Only one to four digits pass, so stoi below can neither throw nor overflow: "12" gives type
    // 12, while "12a" and "12345" are skipped.
    if (num.find_first_not_of("0123456789") != std::string::npos || num.size() > 4) continue;
    if (store.GetBinary(section, "Attribs", bytes)) m_deviceAttribs[std::stoi(num)] = bytes;
  }
  // The rules run last because they correct values that the steps above have just loaded.
  ApplyLoadRules();
}

void CConfiguration::SaveTo(CSettingsStore& store) const {
  for (const Setting& s : kSettings) {
    switch (s.eKind) {
      case Kind::Int:
        if (s.pInt == &CConfiguration::m_AutoSplitRowsRollupLinesPerCell) store.SetInt(s.pszSection, s.pszName, 1);
        else store.SetInt(s.pszSection, s.pszName, this->*s.pInt);
        break;
      case Kind::Text: store.SetString(s.pszSection, s.pszName, this->*s.pText); break;
      case Kind::Secret:
        store.SetString(s.pszSection, s.pszName, StoredSecret(m_pSecretVault, m_unreadVaultSecrets, s, this->*s.pText));
        break;
    }
  }
  m_ExportOptions.Save(store);
  m_ImportOptions.Save(store);
  for (int c = 0; c < kGridColumnCount; ++c) {
    store.SetInt(kColumnWidthsSection, kGridColumnNames[c], m_ColumnWidths[c]);
    store.SetInt(kVisibleColumnsSection, kGridColumnNames[c], m_VisibleColumns[c]);
    store.SetInt(kPrintColumnsSection, kGridColumnNames[c], m_PrintColumns[c]);
  }
  store.SetBinary(kFormatOptionsSection, "ImageCharFormat", PackCharFormat(m_ImageCharFormat));
  for (const auto& [type, block] : m_deviceAttribs)
    store.SetBinary(kDeviceAttribsSectionPrefix + std::to_string(type), "Attribs", block);
}

bool CConfiguration::Load(const std::string& strPath, IReporter* pReporter) {
  std::string path = strPath.empty() ? CSettingsStore::DefaultFilePath() : strPath;
  CSettingsStore store;
  std::string why;
  CSettingsStore::LoadResult r = store.LoadFile(path, &why);
  m_strLoadMessage.clear();
  if (r == CSettingsStore::LoadResult::Damaged) {
    // Keep the defaults: a half-read file would mix old and default values.
    bool bBatch = m_bBatchMode;
    // The assignment of a fresh object below would also reset the batch flag and the vault
    // pointer, which Save and the secret handling depend on, so both are carried across it.
    ISecretVault* pVault = m_pSecretVault;
    *this = CConfiguration();
    m_bBatchMode = bBatch;
    m_pSecretVault = pVault;
    // Set after the reset, which would otherwise wipe the message.
    m_strLoadMessage = "CConfiguration::Load()  settings file " + path + " not used (" + why + "), defaults taken";
    if (pReporter) pReporter->Log(m_strLoadMessage);
    return false;
  }
  LoadFrom(store);
  return true;
}

bool CConfiguration::Save(const std::string& strPath, IReporter* pReporter) const {
  // Batch mode reports success without touching the file.
  if (m_bBatchMode) return true;
  std::string path = strPath.empty() ? CSettingsStore::DefaultFilePath() : strPath;
  // Values of other settings owners in the same file are kept: read the file, replace ours, write it back.
  CSettingsStore store;
  // Nothing is merged from a damaged file: the store is emptied, and the new file gets just what
  // SaveTo writes.
  if (store.LoadFile(path) == CSettingsStore::LoadResult::Damaged) store.Clear();
  SaveTo(store);
  std::string why;
  if (!store.SaveFile(path, &why)) {
    m_strLoadMessage = "CConfiguration::Save()  " + why;
    if (pReporter) pReporter->Log(m_strLoadMessage);
    return false;
  }
  return true;
}

void CConfiguration::SetDeviceAttribs(int nDeviceType, std::string_view block) {
  m_deviceAttribs[nDeviceType] = std::string(block);
}

bool CConfiguration::GetDeviceAttribs(int nDeviceType, std::string& block) const {
  auto it = m_deviceAttribs.find(nDeviceType);
  if (it == m_deviceAttribs.end()) return false;
  // The block is assigned only when the type is found; otherwise the caller's string stays as it
  // was.
  block = it->second;
  return true;
}

void CConfiguration::GetSubPadding(int& nLeft, int& nTop, int& nRight, int& nBottom) const {
  int v[4] = {0, 0, 0, 0};
  // Reading stops at the first part that does not parse, and the rest stay 0: "5,10" gives left 5,
  // top 10, right 0 and bottom 0.
  std::sscanf(m_SubPadding.c_str(), "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]);
  nLeft = v[0];
  nTop = v[1];
  nRight = v[2];
  nBottom = v[3];
}

void CConfiguration::SetSubPadding(int nLeft, int nTop, int nRight, int nBottom) {
  // Four integers of up to 11 characters, three commas and the terminator need at most 48 bytes.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", nLeft, nTop, nRight, nBottom);
  m_SubPadding = buf;
}

float CConfiguration::GetLastVertPosOtherValue() const {
  float f = 0.0f;
  if (std::sscanf(m_LastVertPosOtherValue.c_str(), "%f", &f) != 1) return 0.0f;
  return f;
}

void CConfiguration::SetLastVertPosOtherValue(float f) {
  char buf[64];
  // Six decimals are kept, so 0.1234567 is stored as 0.123457.
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(f));
  m_LastVertPosOtherValue = buf;
}

std::string CConfiguration::GetTempFolder() const {
  return m_DefInputTempFolder.empty() ? GetSystemTempFolder() : m_DefInputTempFolder;
}

// The leading :: is needed because the plain name would find this method instead of the free
// function.
std::string CConfiguration::GetProgramFolder() const { return ::GetProgramFolder(m_ExePath); }
