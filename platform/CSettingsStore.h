// The settings store: what the program keeps between runs, in named sections of typed values (integers,
// texts, byte blocks), kept in one text file in the user's configuration folder. Section and value names
// compare without regard to letter case. A file that cannot be read whole is not used at all.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class CSettingsStore {
public:
  enum class ValueType { Int, String, Binary };
  struct Value {
    ValueType eType = ValueType::Int;
    int64_t nValue = 0;
    std::string strValue;  // the text (UTF-8) or the bytes
  };

  enum class LoadResult { Loaded, Missing, Damaged };

  // The configuration folder: $QUILLO_CONFIG_DIR when set and not empty, else $XDG_CONFIG_HOME/quillora,
  // else ~/.config/quillora.
  static std::string ConfigFolder();
  // The settings file in that folder.
  static std::string DefaultFilePath();
  static constexpr const char* kFileName = "settings.conf";

  // Replaces the contents with the file's. A missing file leaves the store empty (Missing); a file that is
  // truncated, garbled or unreadable leaves it empty too (Damaged) and says why in strError.
  LoadResult LoadFile(const std::string& strPath, std::string* pstrError = nullptr);
  // Parses the file text; on any fault the store is left empty and FALSE returned.
  bool Parse(std::string_view text, std::string* pstrError = nullptr);
  // Writes the whole store: to a temporary file in the same folder (created when missing), then renamed
  // over the target, so a failed save leaves the old file as it was. The file is readable by the user only.
  bool SaveFile(const std::string& strPath, std::string* pstrError = nullptr) const;
  std::string Serialize() const;

  bool GetInt(std::string_view section, std::string_view name, int64_t& nOut) const;
  bool GetInt(std::string_view section, std::string_view name, int& nOut) const;
  bool GetString(std::string_view section, std::string_view name, std::string& strOut) const;
  bool GetBinary(std::string_view section, std::string_view name, std::string& bytesOut) const;
  const Value* Find(std::string_view section, std::string_view name) const;
  bool Has(std::string_view section, std::string_view name) const { return Find(section, name) != nullptr; }

  // Names may not be empty, and may not hold a line break, "=" (value names) or "]" (section names);
  // such a call does nothing and returns FALSE.
  bool SetInt(std::string_view section, std::string_view name, int64_t nValue);
  bool SetString(std::string_view section, std::string_view name, std::string_view value);
  bool SetBinary(std::string_view section, std::string_view name, std::string_view bytes);
  bool Remove(std::string_view section, std::string_view name);
  void RemoveSection(std::string_view section);
  void Clear() { m_sections.clear(); }
  bool Empty() const { return m_sections.empty(); }

  std::vector<std::string> SectionNames() const;
  std::vector<std::string> ValueNames(std::string_view section) const;

private:
  struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  using Section = std::map<std::string, Value, NoCaseLess>;
  bool Set(std::string_view section, std::string_view name, Value v);

  std::map<std::string, Section, NoCaseLess> m_sections;
};
