// The user key map and its file.
#include "app/CKeystrokeMap.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "app/CStringTable.h"
#include "ui/core/CommandIds.h"
#include "platform/CAtomicFile.h"
#include "platform/UserFileSave.h"
#include "platform/CSettingsStore.h"
#include "platform/Folders.h"
#include "platform/Reporter.h"
#include "ui/core/VirtualKeys.h"

namespace {

// Keeps the bindings of key combinations to commands in four parallel vectors, where one index is
// one binding, and moves them to and from a small binary file. Bindings enter through AddBinding,
// which checks the key, clears what the combination held and appends the command and then its
// caption or subtitle twin, so one combination may own two records. Load picks a path, hands the
// bytes to Parse and fills gaps from the forced table, even after an error. Save passes the output
// of Serialize to SaveUserFile. Whether transcription commands count as active depends on one flag
// shared by all maps.
constexpr char kHeader[] = "Quillo KeyMap File";
constexpr size_t kHeaderLength = sizeof(kHeader) - 1;  // 18, no terminator in the file
constexpr uint8_t kMarker = 0x1A;
constexpr uint16_t kVersion = 1;

constexpr int kErrCreate = 9600, kErrWrite = 9601, kErrRead = 9602, kErrOpen = 9603, kErrInvalid = 9604;

// Shared by all maps, because IsCommandActive is static. Transcription commands stay inactive
// until SetTranscriptionEditMode turns it on.
std::atomic<bool> s_bTranscriptionEditMode{false};

struct KeyName {
  uint16_t nKey;
  const char* pszName;
};
// A key made bindable in IsBindableKey needs a name here or in KeyNameOf, or its binding text
// comes out empty.
constexpr KeyName kKeyNames[] = {
    {0x08, "BackSpace"}, {0x0D, "Enter"}, {0x20, "Space"}, {0x21, "PgUp"}, {0x22, "PgDn"}, {0x23, "End"},
    {0x24, "Home"},      {0x25, "Left"},  {0x26, "Up"},    {0x27, "Right"}, {0x28, "Down"}, {0x2C, ","},
    {0x2D, "Insert"},    {0x2E, "Del"},   {0x2F, "/"},     {0x3B, ";"},     {0x3D, "="},    {0x5B, "["},
    {0x5D, "]"},         {0x6B, "Keypad Plus (+)"},        {0x6D, "Keypad Minus (-)"},
    {0x6E, "Keypad Period"},              {0x6F, "Keypad Divide (/)"},
};

// Runs of codes are indexed from their first code, so 'C' (0x43) gives index 2 of the letters.
// Other keys are searched in kKeyNames; null means the key has no name.
const char* KeyNameOf(uint16_t nKey) {
  static const char* const kFunctionKeys[] = {"F1", "F2", "F3", "F4", "F5", "F6",
                                              "F7", "F8", "F9", "F10", "F11", "F12"};
  static const char* const kKeypad[] = {"Keypad 0", "Keypad 1", "Keypad 2", "Keypad 3", "Keypad 4",
                                        "Keypad 5", "Keypad 6", "Keypad 7", "Keypad 8", "Keypad 9"};
  if (nKey >= '0' && nKey <= '9') {
    static const char* const kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    return kDigits[nKey - '0'];
  }
  if (nKey >= 'A' && nKey <= 'Z') {
    static const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                           "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    return kLetters[nKey - 'A'];
  }
  if (nKey >= VK_NUMPAD0 && nKey <= VK_NUMPAD9) return kKeypad[nKey - VK_NUMPAD0];
  if (nKey >= VK_F1 && nKey <= VK_F12) return kFunctionKeys[nKey - VK_F1];
  for (const KeyName& k : kKeyNames)
    if (k.nKey == nKey) return k.pszName;
  return nullptr;
}

struct Binding {
  uint16_t nModifiers, nKey, nCommand;
};
// SetDefaultBindings adds the rows in order and AddBinding clears a combination before filling it,
// so a later row for the same combination replaces an earlier one.
constexpr Binding kDefaultBindings[] = {
#define QUILLO_DEFAULT_KEY(m, k, c) {m, static_cast<uint16_t>(k), c},
#define QUILLO_TRANSCRIPTION_KEY(m, k, c) {m, static_cast<uint16_t>(k), c},
#include "app/resources/DefaultKeys.inc"
#undef QUILLO_DEFAULT_KEY
#undef QUILLO_TRANSCRIPTION_KEY
};
// These rows go through EnsureBinding, so here the earlier row wins and a binding already in the
// map is not displaced.
constexpr Binding kForcedBindings[] = {
#define QUILLO_FORCED_KEY(m, k, c) {m, static_cast<uint16_t>(k), c},
#define QUILLO_TRANSCRIPTION_KEY(m, k, c) {m, static_cast<uint16_t>(k), c},
#include "app/resources/DefaultKeys.inc"
#undef QUILLO_FORCED_KEY
#undef QUILLO_TRANSCRIPTION_KEY
};

// Each row pairs a caption command with the subtitle command that shares its key. GetTwinCommand
// returns the first match in either column, so a command belongs in one row only.
constexpr uint16_t kTwins[][2] = {
    {ID_CAPTION_DEVICE, ID_SUBTITLE_DEVICE}, {ID_CAPTION_PROPERTIES, ID_SUBTITLE_PROPERTIES}, {ID_SEND_CAPTION_LINES, ID_SEND_SUBTITLE_LINES}, {ID_CAPTION_AUTOSYNC, ID_SUBTITLE_AUTOSYNC}, {ID_CAPTION_DISPLAY_PREVIEW_IMAGE, ID_SUBTITLE_DISPLAY_PREVIEW_IMAGE},
    {ID_HIGHLIGHT_ROWS_DURING_AUTOSYNC, ID_HIGHLIGHT_ROWS_DURING_AUTOPREVIEW}, {ID_BLINKING_AUTOSYNC_STATUS, ID_BLINKING_AUTOPREVIEW_STATUS}, {ID_CAPTION_PREVIEW_IMAGE_MATCHES_LINES_SENT, ID_SUBTITLE_PREVIEW_IMAGE_MATCHES_LINES_SENT}, {ID_CAPTION_FINAL_CHECKING, ID_SUBTITLE_FINAL_CHECKING}, {ID_CLEAR_CAPTION, ID_CLEAR_SUBTITLE},
    {ID_CAPTION_AUTOPREVIEW, ID_SUBTITLE_AUTOPREVIEW}, {ID_CAPTION_INITIALIZE_DEVICE, ID_SUBTITLE_INITIALIZE_DEVICE}, {ID_SEND_CAPTION_ERASE, ID_SEND_SUBTITLE_ERASE}, {ID_CAPTION_JUMP_TO_NEXT_TIMING_ERROR, ID_SUBTITLE_JUMP_TO_NEXT_TIMING_ERROR}, {ID_CAPTION_JUMP_TO_PREVIOUS_TIMING_ERROR, ID_SUBTITLE_JUMP_TO_PREVIOUS_TIMING_ERROR},
};

// Low byte first whatever the host's byte order: 0x1234 is written as 34 12.
void PutU16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}

// The error_code overload keeps a failed lookup from throwing; such a path counts as missing.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// An empty folder gives an empty path, not a file name at the root.
std::string JoinPath(const std::string& folder, const char* name) {
  if (folder.empty()) return {};
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

void ShowError(IReporter* pReporter, int nError) {
  if (pReporter && nError) pReporter->Message(FormatErrorCode(nError), ReportIcon::Error);
}

}  // namespace

CKeystrokeMap::CKeystrokeMap() {
  std::string folder = GetUserDocumentsFolder();
  // Without a documents folder the map lives in the per-user configuration folder (the installation
  // folder is not the user's to write).
  if (folder.empty()) folder = CSettingsStore::ConfigFolder();
  m_defaultPath = JoinPath(folder, kFileName);
}

std::string CKeystrokeMap::GetInstallationFile() const {
  return JoinPath(m_strInstallFolder.empty() ? GetRunningProgramFolder() : m_strInstallFolder, kFileName);
}

// New bindings enter all four vectors here and leave them together in RemoveAt, so the lengths
// stay equal; GetCount measures m_keys alone.
void CKeystrokeMap::Append(uint16_t nModifiers, uint16_t nKey, uint16_t nCommand) {
  m_keys.push_back(nKey);
  m_modifiers.push_back(nModifiers);
  m_commands.push_back(nCommand);
  m_buttons.push_back(0);
}

// Returns false with the map unchanged for a zero key or command, or for a combination the command
// may not use. Otherwise the combination's old commands are all removed first.
bool CKeystrokeMap::AddBinding(uint16_t nModifiers, uint16_t nKey, uint16_t nCommand) {
  if (nKey == 0 || nCommand == 0) return false;
  const bool bArrow = nKey >= VK_LEFT && nKey <= VK_DOWN;
  if (!IsBindableKey(nModifiers, nKey)) {
    // Plain and Shift arrows fail IsBindableKey but are let through for transcription commands;
    // Shift+Left with an ordinary command is refused.
    if (!(bArrow && (nModifiers == 0 || nModifiers == KEYMOD_SHIFT) && IsTranscriptionCommand(nCommand)))
      return false;
  } else if (nModifiers == KEYMOD_ALT && (nKey == VK_UP || nKey == VK_DOWN || nKey == VK_HOME || nKey == VK_END)) {
    // The test above needs Alt alone, so Ctrl+Alt+Up stays open to any command while Alt+Up is
    // kept for transcription commands.
    if (!IsTranscriptionCommand(nCommand)) return false;
  }
  RemoveKey(nModifiers, nKey);
  Append(nModifiers, nKey, nCommand);
  // The twin goes in second, so FindKey, which returns the first match, finds the command that was
  // asked for.
  if (const uint16_t twin = GetTwinCommand(nCommand)) Append(nModifiers, nKey, twin);
  return true;
}

// Adds only when the command has no key yet and the combination is free, so it fills gaps without
// moving an existing choice.
void CKeystrokeMap::EnsureBinding(uint16_t nModifiers, uint16_t nKey, uint16_t nCommand) {
  if (FindCommand(nCommand) >= 0 || FindKey(nModifiers, nKey) >= 0) return;
  AddBinding(nModifiers, nKey, nCommand);
}

bool CKeystrokeMap::RemoveAt(int nIndex) {
  if (!Valid(nIndex)) return false;
  m_keys.erase(m_keys.begin() + nIndex);
  m_modifiers.erase(m_modifiers.begin() + nIndex);
  m_commands.erase(m_commands.begin() + nIndex);
  m_buttons.erase(m_buttons.begin() + nIndex);
  return true;
}

bool CKeystrokeMap::RemoveKey(uint16_t nModifiers, uint16_t nKey) {
  if (nKey == 0) return false;
  bool bRemoved = false;
  // Runs from the end because RemoveAt shifts later bindings down by one. RemoveAt stands first in
  // the || so that it still runs once bRemoved is true.
  for (int i = GetCount() - 1; i >= 0; --i)
    if (m_keys[i] == nKey && m_modifiers[i] == nModifiers) bRemoved = RemoveAt(i) || bRemoved;
  return bRemoved;
}

void CKeystrokeMap::RemoveAll() {
  m_keys.clear();
  m_modifiers.clear();
  m_commands.clear();
  m_buttons.clear();
}

void CKeystrokeMap::Copy(const CKeystrokeMap& other) {
  m_keys = other.m_keys;
  m_modifiers = other.m_modifiers;
  m_commands = other.m_commands;
  m_buttons = other.m_buttons;
}

int CKeystrokeMap::FindKey(uint16_t nModifiers, uint16_t nKey) const {
  if (nKey == 0) return -1;
  for (int i = 0; i < GetCount(); ++i)
    if (m_keys[i] == nKey && m_modifiers[i] == nModifiers) return i;
  return -1;
}

// Passes over inactive transcription commands and goes on looking, where FindKey stops at the
// first record of the combination.
int CKeystrokeMap::FindActiveKey(uint16_t nModifiers, uint16_t nKey) const {
  if (nKey == 0) return -1;
  for (int i = 0; i < GetCount(); ++i)
    if (m_keys[i] == nKey && m_modifiers[i] == nModifiers && IsCommandActive(m_commands[i])) return i;
  return -1;
}

int CKeystrokeMap::FindCommand(uint16_t nCommand) const {
  if (nCommand == 0) return -1;
  for (int i = 0; i < GetCount(); ++i)
    if (m_commands[i] == nCommand) return i;
  return -1;
}

// Either out pointer may be null, and on false both targets are left untouched. An inactive
// command is returned too.
bool CKeystrokeMap::Lookup(uint16_t nModifiers, uint16_t nKey, uint16_t* pCommand, uint16_t* pButton) const {
  const int i = FindKey(nModifiers, nKey);
  if (i < 0) return false;
  if (pCommand) *pCommand = m_commands[i];
  if (pButton) *pButton = m_buttons[i];
  return true;
}

std::string CKeystrokeMap::GetBindingText(int nIndex) const {
  return Valid(nIndex) ? GetKeyText(m_modifiers[nIndex], m_keys[nIndex]) : std::string();
}

// Ctrl and Shift with 'S' give "Ctrl+Shift+S". A key without a name gives an empty text, not the
// modifiers alone.
std::string CKeystrokeMap::GetKeyText(uint16_t nModifiers, uint16_t nKey) {
  const char* name = KeyNameOf(nKey);
  if (!name) return {};
  std::string s;
  if (nModifiers & KEYMOD_ALT) s += "Alt+";
  if (nModifiers & KEYMOD_CTRL) s += "Ctrl+";
  if (nModifiers & KEYMOD_SHIFT) s += "Shift+";
  return s + name;
}

bool CKeystrokeMap::IsBindableKey(uint16_t nModifiers, uint16_t nKey) {
  if (nModifiers & (KEYMOD_ALT | KEYMOD_CTRL)) {
    if (nKey == 'F' && (nModifiers & KEYMOD_ALT)) return false;
    if (nKey == 0x08 || nKey == 0x0D || (nKey >= 0x20 && nKey <= 0x28) || (nKey >= 0x2C && nKey <= 0x39) ||
        nKey == 0x3B || nKey == 0x3D || (nKey >= 0x41 && nKey <= 0x5B) || nKey == 0x5D)
      return true;
  }
  // These keys need no modifier: the keypad keys named above and F2 to F12 (0x71 to 0x7B). F1 is
  // 0x70 and stays out.
  return (nKey >= 0x60 && nKey <= 0x69) || nKey == 0x6B || (nKey >= 0x6D && nKey <= 0x6F) ||
         (nKey >= 0x71 && nKey <= 0x7B);
}

// Works on an id range, so a new command id placed between the two ends becomes a transcription
// command.
bool CKeystrokeMap::IsTranscriptionCommand(uint16_t nCommand) {
  return nCommand >= ID_NEXT_CELL && nCommand <= ID_MUSIC_NOTE && nCommand != 33239;
}

void CKeystrokeMap::SetTranscriptionEditMode(bool bOn) { s_bTranscriptionEditMode = bOn; }

bool CKeystrokeMap::IsCommandActive(uint16_t nCommand) {
  return s_bTranscriptionEditMode || !IsTranscriptionCommand(nCommand);
}

uint16_t CKeystrokeMap::GetTwinCommand(uint16_t nCommand) {
  for (const auto& t : kTwins) {
    if (t[0] == nCommand) return t[1];
    if (t[1] == nCommand) return t[0];
  }
  return 0;
}

void CKeystrokeMap::ApplyForcedBindings() {
  for (const Binding& b : kForcedBindings) EnsureBinding(b.nModifiers, b.nKey, b.nCommand);
}

void CKeystrokeMap::SetDefaultBindings() {
  RemoveAll();
  for (const Binding& b : kDefaultBindings) AddBinding(b.nModifiers, b.nKey, b.nCommand);
}

// The fixed part takes 18 + 1 + 2 + 2 = 23 bytes and each binding 8, so two bindings make 39.
// Button ids are not stored.
std::string CKeystrokeMap::Serialize() const {
  std::string s(kHeader, kHeaderLength);
  s.push_back(static_cast<char>(kMarker));
  PutU16(s, kVersion);
  PutU16(s, static_cast<uint16_t>(GetCount()));
  for (int i = 0; i < GetCount(); ++i) {
    PutU16(s, m_modifiers[i]);
    PutU16(s, m_keys[i]);
    PutU16(s, m_commands[i]);
    PutU16(s, 0);
  }
  return s;
}

int CKeystrokeMap::Parse(const std::string& bytes) {
  size_t pos = 0;
  // Every read is covered by a length check, so pos cannot pass the end and the unsigned
  // subtraction cannot wrap.
  auto have = [&](size_t n) { return bytes.size() - pos >= n; };
  auto u16 = [&]() {
    // The uint8_t casts keep a byte of 0x80 or more from being sign-extended into the high half.
    const uint16_t v = static_cast<uint16_t>(static_cast<uint8_t>(bytes[pos]) | (static_cast<uint8_t>(bytes[pos + 1]) << 8));
    pos += 2;
    return v;
  };
  if (!have(kHeaderLength)) return kErrRead;
  if (bytes.compare(0, kHeaderLength, kHeader) != 0) return kErrInvalid;
  pos = kHeaderLength;
  if (!have(1)) return kErrRead;
  if (static_cast<uint8_t>(bytes[pos++]) != kMarker) return kErrInvalid;
  if (!have(2)) return kErrRead;
  if (u16() != kVersion) return kErrInvalid;
  if (!have(2)) return kErrRead;
  const uint16_t count = u16();
  // A file cut short is refused whole: the map keeps what it held (checked before anything changes).
  if (bytes.size() - pos < static_cast<size_t>(count) * 8) return kErrRead;
  RemoveAll();
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t mods = u16(), key = u16(), cmd = u16();
    u16();  // reserved
    // A twin pair is stored as two records; the first brings the second, which is then already there
    // (adding it again would turn the pair round at every load).
    const int first = FindKey(mods, key);
    bool bPresent = false;
    for (int j = first; j >= 0 && j < GetCount(); ++j)
      if (m_keys[j] == key && m_modifiers[j] == mods && m_commands[j] == cmd) bPresent = true;
    // When the combination holds an unrelated command, AddBinding replaces it, so the later record
    // stays. A record that AddBinding refuses is dropped without an error.
    if (!bPresent) AddBinding(mods, key, cmd);
  }
  return 0;
}

int CKeystrokeMap::Load(const std::string& strPath, IReporter* pReporter) {
  std::string path = strPath;
  if (path.empty()) path = FileExists(m_defaultPath) ? m_defaultPath : GetInstallationFile();
  // Set before the read, so that it names the file even when loading fails.
  m_strLastLoadPath = path;
  int error = 0;
  std::string bytes;
  // A missing or unreadable file gives 9603; 9602 and 9604 come from Parse.
  if (path.empty() || !FileExists(path) || !ReadWholeFile(path, bytes))
    error = kErrOpen;
  else
    error = Parse(bytes);
  ShowError(pReporter, error);
  ApplyForcedBindings();
  return error;
}

int CKeystrokeMap::Save(const std::string& strPath, IReporter* pReporter) const {
  int error = 0;
  switch (SaveUserFile(strPath, m_defaultPath, GetInstallationFile(), Serialize())) {
    case UserFileSaveResult::Saved: break;
    case UserFileSaveResult::CannotCreate: error = kErrCreate; break;
    case UserFileSaveResult::CannotWrite: error = kErrWrite; break;
  }
  ShowError(pReporter, error);
  return error;
}
