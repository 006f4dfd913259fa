// CConfiguration: the application settings object. Created once at start-up with every value at its default,
// loaded from the settings store, read by every part of the program, saved at exit (never in batch mode).
// The plain values are listed once in document/ConfigurationSettings.inc: each is the member m_<name>.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "document/RichTextFormat.h"

class CSettingsStore;
class IReporter;
class ISecretVault;

inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kAutoRepeatSection = "Settings\\AutoRepeat";
inline constexpr const char* kAutoMatchSection = "Settings\\AutoMatch";
inline constexpr const char* kDocDefaultsSection = "Settings\\Doc Defaults";
inline constexpr const char* kFormatOptionsSection = "Settings\\Format Options";
inline constexpr const char* kColumnWidthsSection = "Settings\\Column Widths";
inline constexpr const char* kVisibleColumnsSection = "Settings\\Visible Columns";
inline constexpr const char* kPrintColumnsSection = "Settings\\Print Columns";
inline constexpr const char* kDeviceAttribsSectionPrefix = "Device Attribs\\";

class CConfiguration {
public:
  CConfiguration();

#define QUILLO_SETTING_INT(section, name, def) int m_##name = def;
#define QUILLO_SETTING_STR(section, name, def) std::string m_##name = def;
#define QUILLO_SETTING_SECRET(section, name) std::string m_##name;
#include "document/ConfigurationSettings.inc"
#undef QUILLO_SETTING_INT
#undef QUILLO_SETTING_STR
#undef QUILLO_SETTING_SECRET

  // The option records (sections "Settings\Export Options", "...\WebCast", "ExportCols", "Settings\Import
  // Options").
  ExportOptions m_ExportOptions;
  ImportOptions m_ImportOptions;

  // Grid column lists, one value per grid column 0 to 28 (value names kGridColumnNames). A width of 0 means
  // the column's default width.
  int m_ColumnWidths[kGridColumnCount] = {};
  int m_VisibleColumns[kGridColumnCount];
  int m_PrintColumns[kGridColumnCount];

  // "ImageCharFormat" (section "Settings\Format Options"): the default font of rendered subtitle images.
  CHARFORMATW m_ImageCharFormat;

  // Values that live only for the run (never stored).
  bool m_bRightToLeft = false;              // right-to-left display
  std::string m_strCloudPassword;           // set by the cloud login
  std::string m_strCloudStatus;             // cloud account status text
  std::string m_strSpeechJobVideoFile;      // speech job's video file
  std::string m_strSpeechJobName;           // speech job's name
  bool m_bOpenMovieRunning = false;         // the frame's Open Movie command runs the video settings
  bool m_bAutoRowSelectJustEnabled = false; // one-shot: automatic row selection was just switched on
  bool m_bPreserveTempFiles = false;        // command-line PreserveTempFiles
  int m_nCaptionDecoderOptions = 0;         // option word imports hand to the caption decoder
  bool m_bAnchorActive = false;             // the current anchor switch (from EnaAnchorEdit / ...AutoSync)
  bool m_bAnyWpmLevel = false;              // derived: some reading-speed level is on

  // Loads every value from the settings file (the default path when empty). A missing file keeps the
  // defaults; a damaged one keeps them too and reports one log line (through pReporter when given, and in
  // LastLoadMessage()). Returns FALSE only for a damaged file.
  bool Load(const std::string& strPath = {}, IReporter* pReporter = nullptr);
  // Writes every value to the settings file (the default path when empty). In batch mode nothing is
  // written and TRUE is returned.
  bool Save(const std::string& strPath = {}, IReporter* pReporter = nullptr) const;

  // The same against a store in memory.
  void LoadFrom(const CSettingsStore& store);
  void SaveTo(CSettingsStore& store) const;

  void SetBatchMode(bool bBatch) { m_bBatchMode = bBatch; }
  // Where secret settings are kept when it is available (the desktop secret service); without one, or while
  // it is not available, they are sealed into the settings file. The settings file then holds only the
  // mark "secretservice:" for a secret the vault keeps.
  void SetSecretVault(ISecretVault* pVault) { m_pSecretVault = pVault; }
  bool IsBatchMode() const { return m_bBatchMode; }
  const std::string& LastLoadMessage() const { return m_strLoadMessage; }

  // Default attribute block of new documents for a device type, kept as the document serialises it (section
  // "Device Attribs\<type>", value "Attribs"). GetDeviceAttribs is FALSE when none was stored.
  void SetDeviceAttribs(int nDeviceType, std::string_view block);
  bool GetDeviceAttribs(int nDeviceType, std::string& block) const;

  // "SubPadding" as four integers (left, top, right, bottom); missing numbers read as 0.
  void GetSubPadding(int& nLeft, int& nTop, int& nRight, int& nBottom) const;
  void SetSubPadding(int nLeft, int nTop, int nRight, int nBottom);
  // "LastVertPosOtherValue" as a float.
  float GetLastVertPosOtherValue() const;
  void SetLastVertPosOtherValue(float f);

  // The folder for temporary files: "DefInputTempFolder", or the system's when that is empty.
  std::string GetTempFolder() const;
  // The program folder: "ExePath", or the folder of the running program when that is empty.
  std::string GetProgramFolder() const;

  // Recomputes the derived flag m_bAnyWpmLevel from the four reading-speed levels.
  void UpdateAnyWpmLevel();

private:
  void ApplyLoadRules();

  std::map<int, std::string> m_deviceAttribs;
  bool m_bBatchMode = false;
  mutable std::string m_strLoadMessage;
  ISecretVault* m_pSecretVault = nullptr;
  // Secrets whose file value names the vault but that could not be read from it at load (no service in this
  // session, or a locked keyring): a save keeps them where they are.
  std::set<std::string> m_unreadVaultSecrets;
};
