// The import options record: the format and options every import reads, chosen in the import wizard or on
// the command line; most of it is kept in the settings section "Settings\Import Options".
#pragma once

#include <string>

class CSettingsStore;

inline constexpr const char* kImportOptionsSection = "Settings\\Import Options";

// Line-breaking bits of BreakOptions.
enum ImportBreakOption : int {
  IMPORT_BREAK_COMMA = 1,          // end a row with a comma or semicolon where applicable
  IMPORT_BREAK_SENTENCE = 2,       // end a row with end-of-sentence punctuation
  IMPORT_BREAK_LINES_PER_CELL = 4, // each row is made of LinesPerCell lines
  IMPORT_BREAK_SQUARE_UP = 8,      // square up text of more than one line
  IMPORT_BREAK_CHARS_PER_LINE = 16,// limit lines to CharsPerLine characters
  IMPORT_BREAK_NOT_FREE_FORM = 32, // the text file type is not free form
  IMPORT_BREAK_BOTTOM_HEAVY = 64,  // multi-line blocks bottom-heavy
};

struct ImportOptions {
  int ImportFileType = 13;
  std::string ImportFile;
  int CurGroup = 1;
  int WordProcGroupType = 13;
  int CapFormatGroupType = 0;
  int DvdGroupType = 20;
  int BreakOptions = 94;
  int CharsPerLine = 26;
  int LinesPerCell = 2;
  int StripCRLF = 1;
  int AsciiFileType = 0;  // 0 free form, 1 TAB delimited, 2 translate, 3 LINE delimited
  int AsciiDelimType = 0;
  int AsciiFields = 1;
  int ImportIntoCurrent = 0;
  int TransSofniChars = 1;
  int NleGroupType = 33;
  int DisplayMode = 0;
  std::string EndRowOnChar;    // at most one character
  std::string StartRowOnChar;  // at most one character
  int DvGroupType = 42;
  int HdGroupType = 52;
  int ImportService = 0;  // 0-3 CC1-CC4, 4-9 708 services 1-6, 50 teletext
  int CurrentNleImportType = 1;
  int NleImportPrimaryRow = 1;
  int WebCastGroupType = 29;
  std::string ImportFormatText;
  std::string ImportFormatFilter;
  std::string ImportDialogFilter;
  int SmpteImportNoRaw = 0;
  int ImportFrameRate = 1;  // VideoFrameRate index
  int SmpteImport16x9 = 0;
  int Correct608OverIndent = 0;
  int ImportTeletextPage = 888;
  // The trigger list import's two time codes: the command line's ExportStartTimeCode and ExportEndTimeCode
  // (never stored).
  std::string ExportStartTimeCode;
  std::string ExportEndTimeCode;
  int Assume16x9Padding = 0;
  int SmpteImportIgnoreFontFamily = 1;
  int SmpteImportIgnoreFontSize = 1;
  int SmpteImportIgnoreFontColor = 1;
  int SmpteImportIgnoreFontOutline = 1;
  int SmpteImportIgnoreBackground = 1;
  int SmpteImportIgnoreVideoMode = 1;
  int Import3FrameCompensation = 0;
  int AsciiImportMode = 0;  // 0 ANSI (Windows-1252), 1 UTF-8, 2 UTF-16 LE, 3 UTF-16 BE
  int AsciiImportUseBom = 1;
  // The command line's ImportTimeCodeMode and VideoFrameRate of a batch run (-1 when not given); not stored.
  int BatchTimeCodeMode = -1;
  int BatchVideoFrameRate = -1;

  // Command-line values of a batch run that some imports read (never stored).
  std::string ImportStartTimeCode;  // ImportStartTimeCode: the start a media retrieval is told of
  int TriggerExportType = -1;       // the CC4 trigger import's ExportType, UseManzanita, ExportInFile and
  int TriggerUseManzanita = 0;      // TempFolder: what relative trigger times need
  std::string TriggerMpegFile;
  std::string TriggerTempFolder;

  // Reads every stored field; absent values keep their defaults; AsciiImportMode outside 0 to 3 becomes 0;
  // EndRowOnChar and StartRowOnChar keep at most one character.
  void Load(const CSettingsStore& store);
  void Save(CSettingsStore& store) const;
};
