// Command-line option record: the option table (derived from the option list), the value kinds and the
// Linux argument rule.
#include "app/CMyCmdLineInfo.h"

#include <cctype>

namespace {

// Matches command-line arguments against a static table and stores their values in the record's
// fields through pointers to members. ParseCommandLine hands the arguments on in order to
// ParseArgument, which strips the leading mark and passes a known option to ParseParam; anything
// else may become the file to open. Name lookups go through FindOption, so parsing and the lookups
// by name share one table. Arguments build on one another: a later option overwrites an earlier
// one, but the first path stays.
struct OptionEntry {
  const char* pszName;
  CmdLineValueKind nKind;
  // Exactly one of the two pointers is set in a table entry, and the other is null; the code tests
  // pText or pInt to learn the field's type.
  int CMyCmdLineInfo::*pInt;
  std::string CMyCmdLineInfo::*pText;
};

constexpr OptionEntry Entry(const char* name, CmdLineValueKind kind, int CMyCmdLineInfo::*p) {
  return {name, kind, p, nullptr};
}
constexpr OptionEntry Entry(const char* name, CmdLineValueKind kind, std::string CMyCmdLineInfo::*p) {
  return {name, kind, nullptr, p};
}

// The field's own type selects the Entry overload, so an option added to the list gets its table
// row with no change here.
#define QUILLO_CMDLINE_ENTRY(name, kind) Entry(#name, CmdLineValueKind::kind, &CMyCmdLineInfo::name),
const OptionEntry s_options[] = {QUILLO_CMDLINE_OPTIONS(QUILLO_CMDLINE_ENTRY)};
#undef QUILLO_CMDLINE_ENTRY

bool EqualsNoCase(std::string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    // The name is a view without a terminator while b has one, so b's end is tested before its
    // character is compared.
    if (b[i] == '\0') return false;
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  // Rejects a mere beginning of a name: "Font" does not match "FontName".
  return b[i] == '\0';
}

const OptionEntry* FindOption(std::string_view name) {
  for (const OptionEntry& e : s_options)
    if (EqualsNoCase(name, e.pszName)) return &e;
  return nullptr;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly count digits from the front and ignores what follows; value is written only on
// success, so a failed read leaves the caller's number alone.
bool ReadDigits(std::string_view text, size_t count, int& value) {
  if (text.size() < count) return false;
  int v = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!IsDigit(text[i])) return false;
    v = v * 10 + (text[i] - '0');
  }
  value = v;
  return true;
}

// The name part of "Name=value", or empty when the argument has no usable name.
std::string_view OptionName(std::string_view param) {
  size_t eq = param.find('=');
  // A name needs two characters or more, so "a=1" gives an empty name. Only the first equals sign
  // splits, so a text value may contain others.
  if (eq == std::string_view::npos || eq == 0 || eq < 2) return {};
  return param.substr(0, eq);
}

}  // namespace

bool CMyCmdLineInfo::ReadValue(CmdLineValueKind kind, std::string_view text, int& value) {
  switch (kind) {
    case CmdLineValueKind::Text:
      return false;
    case CmdLineValueKind::Digit:
      return ReadDigits(text, 1, value);
    case CmdLineValueKind::TwoDigits:
      return ReadDigits(text, 2, value);
    case CmdLineValueKind::ThreeDigits:
      return ReadDigits(text, 3, value);
    case CmdLineValueKind::FourDigits:
      return ReadDigits(text, 4, value);
    case CmdLineValueKind::TwoOrThreeDigits:
      // The longer form is tried first: "123" gives 123, while "12x" falls through to the
      // two-digit read and gives 12. "5" fits neither.
      if (text.size() >= 3 && IsDigit(text[2]) && ReadDigits(text, 3, value)) return true;
      return ReadDigits(text, 2, value);
    case CmdLineValueKind::DigitOrTwoDigits:
      if (text.size() >= 2 && IsDigit(text[1]) && ReadDigits(text, 2, value)) return true;
      return ReadDigits(text, 1, value);
  }
  return false;
}

// How many characters of `text` a value of the kind takes: 0 when it does not fit.
size_t CMyCmdLineInfo::ReadLength(CmdLineValueKind kind, std::string_view text) {
  int v = 0;
  if (!ReadValue(kind, text, v)) return 0;
  switch (kind) {
    case CmdLineValueKind::Text: return text.size();
    case CmdLineValueKind::Digit: return 1;
    case CmdLineValueKind::TwoDigits: return 2;
    case CmdLineValueKind::ThreeDigits: return 3;
    case CmdLineValueKind::FourDigits: return 4;
    // Must make the same choice of length as ReadValue, or the notes on unread values would quote
    // the wrong part.
    case CmdLineValueKind::TwoOrThreeDigits: return text.size() >= 3 && IsDigit(text[2]) ? 3 : 2;
    case CmdLineValueKind::DigitOrTwoDigits: return text.size() >= 2 && IsDigit(text[1]) ? 2 : 1;
  }
  return 0;
}

bool CMyCmdLineInfo::IsOptionName(std::string_view name) { return FindOption(name) != nullptr; }

bool CMyCmdLineInfo::ParseParam(std::string_view param) {
  std::string_view name = OptionName(param);
  if (name.empty()) return false;
  const OptionEntry* e = FindOption(name);
  if (!e) return false;
  std::string_view value = param.substr(name.size() + 1);
  if (e->pText) {
    this->*(e->pText) = std::string(value);
    // An empty language equals the field's default, so this flag is what records that the option
    // was given.
    if (e->pText == &CMyCmdLineInfo::ExportXmlLanguage) XmlLanguageGiven = 1;
  } else {
    int v = 0;
    if (ReadValue(e->nKind, value, v)) this->*(e->pInt) = v;
    // "FontSize=12pt" stores 12 and has a read length of 2 out of 4, so a note quotes "12". A
    // length of 0 means that nothing was stored.
    if (const size_t n = ReadLength(e->nKind, value); n == 0 || n != value.size())
      m_unreadValues.push_back(n == 0 ? "-" + std::string(param) + ": the value is not read; the option keeps its earlier value."
                                      : "-" + std::string(param) + ": only \"" + std::string(value.substr(0, n)) +
                                            "\" of the value is read.");
  }
  return true;
}

bool CMyCmdLineInfo::ParseArgument(std::string_view arg) {
  std::string_view param = arg;
  if (param.size() >= 2 && param[0] == '-' && param[1] == '-')
    param.remove_prefix(2);
  else if (!param.empty() && (param[0] == '-' || param[0] == '/'))
    param.remove_prefix(1);
  if (param.size() != arg.size()) {
    // A leading slash may also begin a Linux path, so the argument counts as an option only if its
    // name is in the table; "/home/a=b" stays a path.
    std::string_view name = OptionName(param);
    if (!name.empty() && IsOptionName(name)) return ParseParam(param);
  }
  // Anything else is a path: the first one becomes the file to open.
  if (m_strFileName.empty() && !arg.empty()) {
    // The whole argument is kept, with its leading mark. Later paths are ignored.
    m_strFileName = std::string(arg);
    m_nShellCommand = ShellCommand::FileOpen;
  }
  return false;
}

void CMyCmdLineInfo::ParseCommandLine(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) ParseArgument(argv[i]);
}

void CMyCmdLineInfo::ParseCommandLine(const std::vector<std::string>& args) {
  for (const std::string& a : args) ParseArgument(a);
}

int CMyCmdLineInfo::IntOption(std::string_view name) const {
  const OptionEntry* e = FindOption(name);
  // An entry for a text option has a null pInt, so asking for it here gives -1, the same as an
  // unset number.
  return e && e->pInt ? this->*(e->pInt) : -1;
}

std::string CMyCmdLineInfo::TextOption(std::string_view name) const {
  const OptionEntry* e = FindOption(name);
  return e && e->pText ? this->*(e->pText) : std::string();
}

bool CMyCmdLineInfo::HasOptions() const {
  for (const OptionEntry& e : s_options) {
    if (e.pInt == &CMyCmdLineInfo::YouTubeLive) continue;
    if (e.pText == &CMyCmdLineInfo::ExportXmlLanguage) continue;
    // A number given as 0 counts as an option because unset is -1; a text option given empty does
    // not count.
    if (e.pText ? !(this->*(e.pText)).empty() : this->*(e.pInt) != -1) return true;
  }
  return XmlLanguageGiven != 0;
}
