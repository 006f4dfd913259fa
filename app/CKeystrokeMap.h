// The user key map: which key combination issues which command. One map for the whole run; the frame's
// accelerators, the menu key texts, the view's key dispatch and its tool tips read it. Stored in the key map
// file "ZozEvoZov.dat": the text "Quillo KeyMap File", 0x1A, version 1, the count and one record of four
// little-endian u16 (modifiers, key, command, reserved) per binding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IReporter;

class CKeystrokeMap {
public:
  // Sets the default file: the user's documents folder, else the per-user configuration folder.
  CKeystrokeMap();
  // A map whose default file is the given one (empty: none).
  explicit CKeystrokeMap(std::string strDefaultPath) : m_defaultPath(std::move(strDefaultPath)) {}

  bool AddBinding(uint16_t nModifiers, uint16_t nKey, uint16_t nCommand);
  void EnsureBinding(uint16_t nModifiers, uint16_t nKey, uint16_t nCommand);
  bool RemoveAt(int nIndex);
  bool RemoveKey(uint16_t nModifiers, uint16_t nKey);
  void RemoveAll();
  // Replaces all bindings (button ids too) by the other map's; the default file stays.
  void Copy(const CKeystrokeMap& other);
  int FindKey(uint16_t nModifiers, uint16_t nKey) const;
  int FindActiveKey(uint16_t nModifiers, uint16_t nKey) const;
  int FindCommand(uint16_t nCommand) const;
  bool Lookup(uint16_t nModifiers, uint16_t nKey, uint16_t* pCommand, uint16_t* pButton) const;
  int GetCount() const { return static_cast<int>(m_keys.size()); }
  uint16_t GetKey(int nIndex) const { return Valid(nIndex) ? m_keys[nIndex] : 0; }
  uint16_t GetModifiers(int nIndex) const { return Valid(nIndex) ? m_modifiers[nIndex] : 0; }
  uint16_t GetCommand(int nIndex) const { return Valid(nIndex) ? m_commands[nIndex] : 0; }
  uint16_t GetButton(int nIndex) const { return Valid(nIndex) ? m_buttons[nIndex] : 0; }
  void SetButton(int nIndex, uint16_t nButton) {
    if (Valid(nIndex)) m_buttons[nIndex] = nButton;
  }
  std::string GetBindingText(int nIndex) const;

  static std::string GetKeyText(uint16_t nModifiers, uint16_t nKey);
  static bool IsBindableKey(uint16_t nModifiers, uint16_t nKey);
  static bool IsTranscriptionCommand(uint16_t nCommand);
  // Whether transcription commands are active: the "TranscriptionMode2" setting, set by its owner.
  static void SetTranscriptionEditMode(bool bOn);
  static bool IsCommandActive(uint16_t nCommand);
  // The twin of a caption or subtitle command (0 when none).
  static uint16_t GetTwinCommand(uint16_t nCommand);

  // Loads a file (empty: the default file when it exists, else the installation file). A refused file,
  // one cut short included, leaves the bindings as they were; the forced bindings are applied either way.
  // Returns 0 or the error id (9602 read, 9603 open, 9604 not a key map file); with pReporter the error
  // box is shown.
  int Load(const std::string& strPath, IReporter* pReporter);
  // Saves through a temporary file (empty: the default file, else the installation file); 0, 9600 or 9601.
  int Save(const std::string& strPath, IReporter* pReporter) const;
  // Empties the map and adds the default bindings.
  void SetDefaultBindings();

  const std::string& GetDefaultPath() const { return m_defaultPath; }
  // The installation folder ("ExePath", else the program folder) that loading falls back to.
  void SetInstallationFolder(const std::string& s) { m_strInstallFolder = s; }
  std::string GetInstallationFile() const;
  // The file the last Load read or tried (for the start-up's rename of a bad file).
  const std::string& GetLastLoadPath() const { return m_strLastLoadPath; }

  // The file's bytes for the bindings, and the reading of bytes into a map (used by Load and Save).
  std::string Serialize() const;
  int Parse(const std::string& bytes);

  static constexpr const char* kFileName = "ZozEvoZov.dat";

private:
  bool Valid(int n) const { return n >= 0 && n < GetCount(); }
  void Append(uint16_t nModifiers, uint16_t nKey, uint16_t nCommand);
  void ApplyForcedBindings();

  std::vector<uint16_t> m_keys;
  std::vector<uint16_t> m_modifiers;
  std::vector<uint16_t> m_commands;
  std::vector<uint16_t> m_buttons;
  std::string m_defaultPath;
  std::string m_strInstallFolder;
  std::string m_strLastLoadPath;
};
