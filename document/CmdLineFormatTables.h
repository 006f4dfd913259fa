// The format tables: every import format (62 rows) and export format (108 rows) the command line, the
// wizards and the batch dialog offer, each row with its format id, category bits, file filter and name.
// Id 65 (SubRip) has two rows in each table; every look-up gives the first.
#pragma once

#include <cstdint>

// Category bits of a row (only the low 16 bits are tested).
enum FormatCategory : uint32_t {
  FORMAT_CATEGORY_TEXT = 0x1,      // text documents
  FORMAT_CATEGORY_CAPTION = 0x2,   // caption files
  FORMAT_CATEGORY_SUBTITLE = 0x4,  // subtitle files
  FORMAT_CATEGORY_VIDEO = 0x8,     // video files
  FORMAT_CATEGORY_NLE = 0x10,
  FORMAT_CATEGORY_HD = 0x20,
  FORMAT_CATEGORY_WEB = 0x40,      // web caption files
  FORMAT_CATEGORY_ALL = 127,
};

// Properties of a row beyond its category.
enum FormatRowFlags : uint32_t {
  FORMAT_ROW_BATCH_GREYED = 0x1,    // the batch dialog greys the row
  FORMAT_ROW_NEVER_LISTED = 0x2,    // import: no page of the wizard lists the row
  FORMAT_ROW_PACKAGE = 0x4,         // export: writes a package of files (archive or folder)
  FORMAT_ROW_INPUT_VIDEO = 0x10,    // export: takes a source video as second input
  FORMAT_ROW_INPUT_KWV = 0x20,      // export: takes a KWV file as second input
  FORMAT_ROW_INPUT_SCC = 0x40,      // export: takes an SCC file as second input
  FORMAT_ROW_INPUT_ULT = 0x80,      // export: takes an ULT file as second input
  FORMAT_ROW_INPUT_USF = 0x100,     // export: takes an USF file as second input
};

struct CmdLineFormatRow {
  int32_t nFormatId;
  uint32_t nCategory;
  const char* pszFilter;  // "*.srt", "*.xml;*.ttml", empty when none
  const char* pszName;
  uint32_t nFlags;        // FormatRowFlags

  bool InCategory(uint32_t nWanted) const { return (nCategory & 0xFFFF & nWanted) != 0; }
};

inline constexpr int kCmdLineImportFormatRows = 62;
inline constexpr int kCmdLineExportFormatRows = 108;

extern const CmdLineFormatRow CmdLineImportFormatTable[kCmdLineImportFormatRows];
extern const CmdLineFormatRow CmdLineExportFormatTable[kCmdLineExportFormatRows];

// Index of the first row that holds the id, -1 when none does.
int FindImportFormatRow(int nFormatId);
int FindExportFormatIndex(int nFormatId);
// The first row that holds the id, or null.
const CmdLineFormatRow* FindCmdLineImportFormat(int nFormatId);
const CmdLineFormatRow* FindCmdLineExportFormat(int nFormatId);
