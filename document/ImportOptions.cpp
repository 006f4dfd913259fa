// The import options record: loading and saving of its stored fields.
#include "document/ImportOptions.h"

#include "platform/CSettingsStore.h"
#include "platform/TextEncoding.h"

namespace {

// Moves the import options between the settings store and the record through one table that pairs
// each stored name with an int member. Load and Save both walk that table, so a new int option
// needs one entry there to be read and written alike. The two row-break strings are handled by
// name in both methods, because the table holds only ints. A field in neither place, such as
// ImportFrameRate, is left untouched by Load and is not written by Save.
struct IntField {
  const char* pszName;
  // Names a member of the record, not an address, so the constant table works for any
  // ImportOptions through this->*.
  int ImportOptions::*pMember;
};

// Stored fields of "Settings\Import Options", in record order.
const IntField kIntFields[] = {
    {"ImportFileType", &ImportOptions::ImportFileType},
    {"CurGroup", &ImportOptions::CurGroup},
    {"WordProcGroupType", &ImportOptions::WordProcGroupType},
    {"CapFormatGroupType", &ImportOptions::CapFormatGroupType},
    {"DvdGroupType", &ImportOptions::DvdGroupType},
    {"BreakOptions", &ImportOptions::BreakOptions},
    {"CharsPerLine", &ImportOptions::CharsPerLine},
    {"LinesPerCell", &ImportOptions::LinesPerCell},
    {"StripCRLF", &ImportOptions::StripCRLF},
    {"AsciiFileType", &ImportOptions::AsciiFileType},
    {"AsciiDelimType", &ImportOptions::AsciiDelimType},
    {"AsciiFields", &ImportOptions::AsciiFields},
    {"ImportIntoCurrent", &ImportOptions::ImportIntoCurrent},
    {"TransSofniChars", &ImportOptions::TransSofniChars},
    {"NleGroupType", &ImportOptions::NleGroupType},
    {"DisplayMode", &ImportOptions::DisplayMode},
    {"DvGroupType", &ImportOptions::DvGroupType},
    {"HdGroupType", &ImportOptions::HdGroupType},
    {"CurrentNleImportType", &ImportOptions::CurrentNleImportType},
    {"NleImportPrimaryRow", &ImportOptions::NleImportPrimaryRow},
    {"WebCastGroupType", &ImportOptions::WebCastGroupType},
    {"SmpteImportNoRaw", &ImportOptions::SmpteImportNoRaw},
    {"ImportTeletextPage", &ImportOptions::ImportTeletextPage},
    {"Assume16x9Padding", &ImportOptions::Assume16x9Padding},
    {"SmpteImportIgnoreFontFamily", &ImportOptions::SmpteImportIgnoreFontFamily},
    {"SmpteImportIgnoreFontSize", &ImportOptions::SmpteImportIgnoreFontSize},
    {"SmpteImportIgnoreFontColor", &ImportOptions::SmpteImportIgnoreFontColor},
    {"SmpteImportIgnoreFontOutline", &ImportOptions::SmpteImportIgnoreFontOutline},
    {"SmpteImportIgnoreBackground", &ImportOptions::SmpteImportIgnoreBackground},
    {"SmpteImportIgnoreVideoMode", &ImportOptions::SmpteImportIgnoreVideoMode},
    {"Import3FrameCompensation", &ImportOptions::Import3FrameCompensation},
    {"AsciiImportMode", &ImportOptions::AsciiImportMode},
    {"AsciiImportUseBom", &ImportOptions::AsciiImportUseBom},
};

// A row-break character is one character: keep the first of the stored text.
std::string FirstCharacter(const std::string& s) {
  if (s.empty()) return s;
  std::u16string u = Utf8ToUtf16(s);
  // Counts in UTF-16 units: a high surrogate with a unit after it keeps both, so U+1F600 (D83D
  // DE00) stays whole, while "ab" keeps one unit and gives "a".
  size_t n = (u.size() >= 2 && u[0] >= 0xD800 && u[0] <= 0xDBFF) ? 2 : 1;
  return Utf16ToUtf8(u.substr(0, n));
}

}  // namespace

void ImportOptions::Load(const CSettingsStore& store) {
  for (const IntField& f : kIntFields) store.GetInt(kImportOptionsSection, f.pszName, this->*f.pMember);
  // The text is cut only when the store reports a value; otherwise the member is not reassigned
  // here.
  if (store.GetString(kImportOptionsSection, "EndRowOnChar", EndRowOnChar)) EndRowOnChar = FirstCharacter(EndRowOnChar);
  if (store.GetString(kImportOptionsSection, "StartRowOnChar", StartRowOnChar))
    StartRowOnChar = FirstCharacter(StartRowOnChar);
  // Runs after the table loop, which is what fills this field: a stored 4 or -1 ends as 0, while 3
  // is kept.
  if (AsciiImportMode < 0 || AsciiImportMode > 3) AsciiImportMode = 0;
}

void ImportOptions::Save(CSettingsStore& store) const {
  // Values go out as they stand; the range check and the cut to one character belong to Load.
  for (const IntField& f : kIntFields) store.SetInt(kImportOptionsSection, f.pszName, this->*f.pMember);
  store.SetString(kImportOptionsSection, "EndRowOnChar", EndRowOnChar);
  store.SetString(kImportOptionsSection, "StartRowOnChar", StartRowOnChar);
}
