// The device properties sheet's rules, without widgets: which pages the current device kind gets, and the
// load and store of the caption pages ("Control", "General", "Colors") and the subtitle "General" page.
// The subtitle card's pages come from factories the window layer registers (CCapSubSetupSheet).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/capdev/CaptionDeviceBlock.h"

class CCaptionControl;

// The active document's 608-to-708 transcoder maps (null: no document, the lists start at their first
// entry and nothing is written).
struct SetupDocMaps {
  uint32_t* pServiceMap = nullptr;
  uint32_t* pLanguageMap = nullptr;
};

enum class SetupSheetKind { Card, Caption, Subtitle };

// "Control" (dialog 135).
struct CCapSetupControlPage {
  static const std::vector<std::string>& ChannelNames();      // "C1" ... "T4"
  static const std::vector<std::string>& CompatibilityNames();
  static const std::vector<std::string>& ServiceNames();      // "(disabled)", "708 Service 1" ... 6
  static const std::vector<std::string>& LanguageNames();     // "(none)", "English" ...
  static constexpr size_t kInitMax = 20;
  static constexpr const char* kPadWarning =
      "Warning: The \"Pad for 16:9\" option is intended only for testing consumer TV sets and set-top box "
      "hardware. This option should not be selected when delivering to professional broadcast mechanisms and "
      "facilities.";

  void Load(const CaptionDeviceBlock& b, const SetupDocMaps& maps);
  void Store(CaptionDeviceBlock& b, const SetupDocMaps& maps) const;
  bool Field2Enabled() const;
  bool SpecialEnabled() const { return m_nType == 6; }
  bool Validate(std::string* pMessage) const;

  int m_nType = 0;
  int m_nChannel = 0, m_nCompatibility = 0;
  std::string m_strField2, m_strSpecial;
  bool m_bPass1 = false, m_bPass2 = false;
  bool m_bSendCaption = false, m_bSendWebTv = false, m_bSendWink = false, m_bSendVChip = false;
  bool m_bDoubleCodes = false, m_bLineInit = false, m_bNoReset = false, m_bPad16x9 = false;
  int m_service[4] = {}, m_language[4] = {};
};

// "General" (dialog 110).
struct CCapSetupGeneralPage {
  void Load(const CaptionDeviceBlock& b, const CCaptionControl& cc);
  void Store(CaptionDeviceBlock& b, CCaptionControl& cc) const;
  // The ranges of the edits: the message of the first value outside its range.
  bool Validate(std::string* pMessage) const;
  bool m_bBlank = false;
  int m_nBlankFrames = 0, m_nRollUp = 2, m_nIndent = 0, m_nCharsPerLine = 32;
  bool m_bUpperCase = false, m_bMarkTimecode = false;
};

// "Colors" (dialog 136).
struct CCapSetupColorsPage {
  static const std::vector<std::string>& ForegroundNames();   // Blue ... Black (indexes 1 to 8)
  static const std::vector<std::string>& BackgroundNames();   // Black, Blue ... White
  void Load(const CaptionDeviceBlock& b);
  void Store(CaptionDeviceBlock& b) const;
  int m_nForeground = 0, m_nBackground = 0;
  bool m_bTranslucent = false;
};

// The subtitle "General" page (dialog 200).
struct CSubSetupGeneralPage {
  void Load(const CaptionDeviceBlock& b);
  void Store(CaptionDeviceBlock& b) const;
  bool Validate(std::string* pMessage) const;
  bool m_bBlink = false;
  int m_nBlinkFrames = 0;
  bool m_bUpperCase = false, m_bMarkTimecode = false;
};

// The sheet: its kind by the current type, the caption and subtitle pages, OK and the closing of an open
// device after a change. The card pages are the window layer's (their store runs there before End).
class CCapSubSetupLogic {
public:
  static SetupSheetKind KindOf(const CCaptionControl& cc, int nType);
  // Clears the settings-changed flag; loads the pages of the kind.
  void Begin(CCaptionControl& cc, const SetupDocMaps& maps);
  SetupSheetKind Kind() const { return m_kind; }
  std::string Title() const;
  // OK: the pages into the facade's block (the row width capped at 32 for a caption device other than
  // types 33 and 48). Both: an open device is closed when something changed.
  bool Validate(std::string* pMessage) const;
  void End(bool bOk);

  CCapSetupControlPage m_control;
  CCapSetupGeneralPage m_general;
  CCapSetupColorsPage m_colors;
  CSubSetupGeneralPage m_subGeneral;

private:
  CCaptionControl* m_pFacade = nullptr;
  SetupDocMaps m_maps;
  SetupSheetKind m_kind = SetupSheetKind::Caption;
};
