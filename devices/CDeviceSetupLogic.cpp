// The device properties sheet's rules.
#include "devices/CDeviceSetupLogic.h"

#include <algorithm>
#include <cstring>

#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceLib.h"

namespace {

template <size_t N>
std::string FieldText(const char (&f)[N]) {
  return std::string(f, strnlen(f, N));
}

// Cuts the text to the smaller of nMax and the field's room; clearing first supplies the closing
// zero and removes older text.
template <size_t N>
void SetField(char (&f)[N], const std::string& s, size_t nMax) {
  std::memset(f, 0, N);
  std::memcpy(f, s.data(), std::min({s.size(), nMax, N - 1}));
}

// Both limits are allowed. For 5 with limits 2 and 4 the message reads "Please enter an integer
// between 2 and 4."; on success *pMessage is left untouched.
bool InRange(int v, int lo, int hi, std::string* pMessage) {
  if (v >= lo && v <= hi) return true;
  if (pMessage != nullptr)
    *pMessage = "Please enter an integer between " + std::to_string(lo) + " and " + std::to_string(hi) + ".";
  return false;
}

}  // namespace

// ---- Control -----------------------------------------------------------------------------------------------

const std::vector<std::string>& CCapSetupControlPage::ChannelNames() {
  // The position is the bit number in the block's Channel mask: T1 is entry 4 and is stored as
  // 0x10. Reordering the names would change what is stored.
  static const std::vector<std::string> v = {"C1", "C2", "C3", "C4", "T1", "T2", "T3", "T4"};
  return v;
}

const std::vector<std::string>& CCapSetupControlPage::CompatibilityNames() {
  static const std::vector<std::string> v = {"EIA 608", "TeleCap I", "TeleCap II", "EIA 608 (No TeleCap)"};
  return v;
}

const std::vector<std::string>& CCapSetupControlPage::ServiceNames() {
  // Load and Store limit a service to 0 to 6, the positions of this list, so a new entry needs
  // both limits raised.
  static const std::vector<std::string> v = {"(disabled)",    "708 Service 1", "708 Service 2", "708 Service 3",
                                             "708 Service 4", "708 Service 5", "708 Service 6"};
  return v;
}

const std::vector<std::string>& CCapSetupControlPage::LanguageNames() {
  // The same holds here with the limit 9.
  static const std::vector<std::string> v = {"(none)", "English", "Spanish", "French", "Portuguese",
                                             "German", "Danish",  "Italian", "Finnish", "Swedish"};
  return v;
}

void CCapSetupControlPage::Load(const CaptionDeviceBlock& b, const SetupDocMaps& maps) {
  m_nType = b.Profile.Type;
  m_nChannel = 0;   // a mask that is not one of the eight shows C1
  for (int i = 0; i < 8; ++i)
    if (b.Channel == (1u << i)) m_nChannel = i;
  // A value beyond the four names shows as the first one, and Store then writes 0.
  m_nCompatibility = b.Compatibility <= 3 ? b.Compatibility : 0;
  m_strField2 = FieldText(b.Field2Str);
  m_strSpecial = FieldText(b.ChannelInit);
  // One bit of a group is enough to show its box as checked, but Store writes the whole group: a
  // mask of 0x01 comes back as 0x33.
  m_bPass1 = (b.PassthroughMask & 0x33) != 0;
  m_bPass2 = (b.PassthroughMask & 0xCC) != 0;
  m_bSendCaption = b.SendCaptionData != 0;
  m_bSendWebTv = b.SendWebTv != 0;
  m_bSendWink = b.SendWink != 0;
  m_bSendVChip = b.SendVChip != 0;
  m_bDoubleCodes = b.DoubleCodes != 0;
  m_bLineInit = b.EnaLineInit != 0;
  m_bNoReset = b.SupressEncoderReset != 0;
  m_bPad16x9 = b.Padding16x9 != 0;
  for (int i = 0; i < 4; ++i) {
    m_service[i] = 0;
    m_language[i] = 0;
    // Each map packs four entries, one per byte with the lowest first: 0x0281 gives 1, 2, 0, 0.
    // The 0x3F drops the 0x80 that Store adds to the lowest byte, and too large a number is cut to
    // the last list entry. A null map leaves its entries at 0.
    if (maps.pServiceMap != nullptr) m_service[i] = std::min<int>(6, (*maps.pServiceMap >> (8 * i)) & 0x3F);
    if (maps.pLanguageMap != nullptr) m_language[i] = std::min<int>(9, (*maps.pLanguageMap >> (8 * i)) & 0x3F);
  }
}

// Possible only on C3, C4, T3 and T4 (positions 2, 3, 6 and 7), and then only for a type not
// excluded below; a type missing from that list counts as enabled.
bool CCapSetupControlPage::Field2Enabled() const {
  if (m_nChannel != 2 && m_nChannel != 3 && m_nChannel != 6 && m_nChannel != 7) return false;
  const int t = m_nType;
  const bool excluded = t == 1 || t == 2 || t == 4 || t == 5 || (t >= 7 && t <= 12) || (t >= 21 && t <= 23) ||
                        t == 25 || t == 26 || t == 32 || t == 33 || (t >= 35 && t <= 38) || (t >= 42 && t <= 45) ||
                        (t >= 47 && t <= 49);
  return !excluded;
}

// Without this check SetField would cut a longer text silently in Store.
bool CCapSetupControlPage::Validate(std::string* pMessage) const {
  if (m_strField2.size() > kInitMax || m_strSpecial.size() > kInitMax) {
    if (pMessage != nullptr) *pMessage = "Enter no more than 20 characters.";
    return false;
  }
  return true;
}

void CCapSetupControlPage::Store(CaptionDeviceBlock& b, const SetupDocMaps& maps) const {
  // The clamp keeps the shift within the eight channel bits; position 2 (C3) gives 0x04.
  b.Channel = static_cast<uint16_t>(1u << std::clamp(m_nChannel, 0, 7));
  b.Compatibility = static_cast<uint16_t>(m_nCompatibility);
  SetField(b.Field2Str, m_strField2, kInitMax);
  SetField(b.ChannelInit, m_strSpecial, kInitMax);
  b.PassthroughMask = static_cast<uint16_t>((m_bPass1 ? 0x33 : 0) + (m_bPass2 ? 0xCC : 0));
  b.SendCaptionData = m_bSendCaption;
  b.SendWebTv = m_bSendWebTv;
  b.SendWink = m_bSendWink;
  b.SendVChip = m_bSendVChip;
  b.DoubleCodes = m_bDoubleCodes;
  b.EnaLineInit = m_bLineInit;
  b.SupressEncoderReset = m_bNoReset;
  b.Padding16x9 = m_bPad16x9;
  // Load reads either map alone, but they are written only when both are present. Services 1, 2,
  // 0, 0 pack to 0x0201 and are stored as 0x0281; with all four disabled the map is 0x80, not 0.
  if (maps.pServiceMap != nullptr && maps.pLanguageMap != nullptr) {
    uint32_t s = 0, l = 0;
    for (int i = 0; i < 4; ++i) {
      s |= static_cast<uint32_t>(std::clamp(m_service[i], 0, 6)) << (8 * i);
      l |= static_cast<uint32_t>(std::clamp(m_language[i], 0, 9)) << (8 * i);
    }
    *maps.pServiceMap = s | 0x80;
    *maps.pLanguageMap = l | 0x80;
  }
}

// ---- General -----------------------------------------------------------------------------------------------

void CCapSetupGeneralPage::Load(const CaptionDeviceBlock& b, const CCaptionControl& cc) {
  m_bBlank = b.EnaBlankFrames != 0;
  m_nBlankFrames = b.BlankFrames;
  m_nRollUp = b.RollUpLines;
  m_nIndent = b.LeftIndent;
  // The characters per line live in the facade and not in the block, which is why this page needs
  // both.
  m_nCharsPerLine = cc.m_nLiveCharsPerLine;
  m_bUpperCase = b.UpperCase != 0;
  m_bMarkTimecode = b.MarkTimecode != 0;
}

// Stops at the first value out of range, so the message is about that one. The blank frames are
// checked even when blanking is off.
bool CCapSetupGeneralPage::Validate(std::string* pMessage) const {
  return InRange(m_nBlankFrames, 0, 999, pMessage) && InRange(m_nRollUp, 2, 4, pMessage) &&
         InRange(m_nIndent, 0, 20, pMessage) && InRange(m_nCharsPerLine, 12, 37, pMessage);
}

void CCapSetupGeneralPage::Store(CaptionDeviceBlock& b, CCaptionControl& cc) const {
  b.EnaBlankFrames = m_bBlank;
  b.BlankFrames = m_nBlankFrames;
  b.RollUpLines = static_cast<uint16_t>(m_nRollUp);
  b.LeftIndent = static_cast<uint16_t>(m_nIndent);
  cc.m_nLiveCharsPerLine = m_nCharsPerLine;
  b.UpperCase = m_bUpperCase;
  b.MarkTimecode = m_bMarkTimecode;
  // No control shows this flag; each OK on a caption device switches it off.
  b.EnaBlockRollUp = 0;
}

// ---- Colors ------------------------------------------------------------------------------------------------

const std::vector<std::string>& CCapSetupColorsPage::ForegroundNames() {
  // The block's value is the position plus 1, so Blue is 1 and White is 7, the same numbers as in
  // the background list. Only Black differs: 8 here, 0 there.
  static const std::vector<std::string> v = {"Blue", "Cyan", "Green", "Magenta", "Red", "Yellow", "White", "Black"};
  return v;
}

const std::vector<std::string>& CCapSetupColorsPage::BackgroundNames() {
  static const std::vector<std::string> v = {"Black", "Blue", "Cyan", "Green", "Magenta", "Red", "Yellow", "White"};
  return v;
}

void CCapSetupColorsPage::Load(const CaptionDeviceBlock& b) {
  // A stored 0 would give -1 and is raised to 0, so it shows as Blue and goes back as 1 after OK.
  m_nForeground = std::clamp(b.DefForgndIndex - 1, 0, 7);
  m_nBackground = std::clamp(b.DefBckgndIndex, 0, 7);
  // Only the value 1 shows as translucent; any other value is stored as 0 after OK.
  m_bTranslucent = b.TransparentBckgnd == 1;
}

void CCapSetupColorsPage::Store(CaptionDeviceBlock& b) const {
  b.DefForgndIndex = m_nForeground + 1;
  b.DefBckgndIndex = m_nBackground;
  b.TransparentBckgnd = m_bTranslucent ? 1 : 0;
}

// ---- Subtitle General ----------------------------------------------------------------------------------------

void CSubSetupGeneralPage::Load(const CaptionDeviceBlock& b) {
  // Blinking uses the same two block fields as the blanking on the caption page, so a change of
  // their meaning affects both pages.
  m_bBlink = b.EnaBlankFrames != 0;
  m_nBlinkFrames = b.BlankFrames;
  m_bUpperCase = b.UpperCase != 0;
  m_bMarkTimecode = b.MarkTimecode != 0;
}

bool CSubSetupGeneralPage::Validate(std::string* pMessage) const { return InRange(m_nBlinkFrames, 0, 999, pMessage); }

void CSubSetupGeneralPage::Store(CaptionDeviceBlock& b) const {
  b.EnaBlankFrames = m_bBlink;
  b.BlankFrames = m_nBlinkFrames;
  b.UpperCase = m_bUpperCase;
  b.MarkTimecode = m_bMarkTimecode;
}

// ---- Sheet ---------------------------------------------------------------------------------------------------

SetupSheetKind CCapSubSetupLogic::KindOf(const CCaptionControl& cc, int t) {
  // Tested before the facade is asked, so these three types are cards whatever IsCaptionDevice
  // says of them.
  if (t == 13 || t == 14 || t == 30) return SetupSheetKind::Card;
  return cc.IsCaptionDevice(t) ? SetupSheetKind::Caption : SetupSheetKind::Subtitle;
}

// Keeps the facade pointer and the map pointers until End, so what they point to must live that
// long. Only the pages of the device's kind are loaded; a card loads none.
void CCapSubSetupLogic::Begin(CCaptionControl& cc, const SetupDocMaps& maps) {
  m_pFacade = &cc;
  m_maps = maps;
  // Reset here so that End reacts only to changes made while this sheet is up.
  cc.m_CodiSettingsChanged = 0;
  const CaptionDeviceBlock& b = cc.GetBlock();
  m_kind = KindOf(cc, b.Profile.Type);
  if (m_kind == SetupSheetKind::Caption) {
    m_control.Load(b, maps);
    m_general.Load(b, cc);
    m_colors.Load(b);
  } else if (m_kind == SetupSheetKind::Subtitle) {
    m_subGeneral.Load(b);
  }
}

std::string CCapSubSetupLogic::Title() const {
  return std::string("Properties for") + " " +
         CapDevGetName(static_cast<unsigned>(m_pFacade != nullptr ? m_pFacade->GetBlock().Profile.Type : 0));
}

// Stops at the first page that fails, leaving its message. The color page has nothing to check,
// and a card passes at once. End stores without asking, so this comes first.
bool CCapSubSetupLogic::Validate(std::string* pMessage) const {
  if (m_kind == SetupSheetKind::Caption) return m_control.Validate(pMessage) && m_general.Validate(pMessage);
  if (m_kind == SetupSheetKind::Subtitle) return m_subGeneral.Validate(pMessage);
  return true;
}

void CCapSubSetupLogic::End(bool bOk) {
  if (m_pFacade == nullptr) return;
  CCaptionControl& cc = *m_pFacade;
  if (bOk) {
    // Set on every OK, even if no value differs, so an open device is closed below.
    cc.m_CodiSettingsChanged = 1;
    CaptionDeviceBlock& b = cc.GetBlock();
    if (m_kind == SetupSheetKind::Caption) {
      m_control.Store(b, m_maps);
      m_general.Store(b, cc);
      m_colors.Store(b);
      const int t = b.Profile.Type;
      // The General page accepts up to 37 characters, but only types 33 and 48 keep more than 32
      // among caption devices: 37 entered for type 5 becomes 32. This has to follow
      // m_general.Store, which writes the entered number.
      if (cc.m_nLiveCharsPerLine > 32 && cc.IsCaptionDevice(t) && t != 33 && t != 48) cc.m_nLiveCharsPerLine = 32;
    } else if (m_kind == SetupSheetKind::Subtitle) {
      m_subGeneral.Store(b);
    }
  }
  // Stands outside the OK branch, so a change flagged while the sheet was up closes the device
  // after Cancel too.
  if (cc.m_CodiSettingsChanged != 0 && cc.IsDeviceOpen()) cc.CloseDevice();
}
