// Merge export and import: a caption program goes out for translation as a document (a sequence number and
// the caption text per caption, as Word, WordPerfect, RTF or text) and comes back in place of its rows,
// each caption taking the start time and each row the layout of the caption at the same position in the
// program as it stood before. The merge memory keeps that timing and layout for one import; the merge
// options' rules (what the options dialog offers and checks) are a plain class the dialog drives.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "document/ImportExportDispatch.h"
#include "formats/common/FormatDescriptor.h"

class CQuilloDoc;
class IReporter;
struct ExportOptions;
struct ImportOptions;

// One remembered row layout; the defaults are those of a new row.
struct CMergeImportRowInfo {
  virtual ~CMergeImportRowInfo() = default;
  float fHorzPos = -1.0f;
  float fVertPos = -2.0f;
  int16_t nJustify = 2;
  uint16_t nDisplayMode = 0;
};

// One time-coded caption of the base program: its start frame and the layouts of its rows.
struct CMergeImportMemoryRecord {
  virtual ~CMergeImportMemoryRecord() = default;
  int nKey = 0;
  std::vector<CMergeImportRowInfo> rows;
};

class CMergeImportMemory {
public:
  virtual ~CMergeImportMemory() = default;
  void RemoveAll() { m_records.clear(); }
  int GetRecordCount() const { return static_cast<int>(m_records.size()); }
  // Appends a record with no row layouts; its index.
  int AddRecord(int nKey);
  // The key of record n; 0 out of range.
  int GetRecordKey(int n) const;
  // Appends a row layout to record n; its index within the record. Throws std::invalid_argument for an n
  // that names no record.
  int AddRowInfo(int n, float fHorz, float fVert, short nJustify, short nDisplayMode);
  // Row layout m of record n; the defaults when n is out of range, the record has none, or m is negative; a
  // row beyond the last gives the last.
  void GetRowInfo(int n, int m, float& fHorz, float& fVert, short& nJustify, unsigned short& nDisplayMode) const;

private:
  std::vector<CMergeImportMemoryRecord> m_records;
};

// The four document types of the merge: the text-document rows of the import table (their names and
// filters), and the extension a file name without one gets.
struct MergeType {
  int nFormatId;
  const char* pszDefaultExtension;  // null: none
  const FormatDescriptor* Format() const;
};

class CMergeOptsRules {
public:
  static const std::vector<MergeType>& Types();
  // "Word Document (*.doc)"; with bForFilter followed by "|", the filter and "||".
  static std::string GetMergeTypeText(int nRow, bool bForFilter);
  static const MergeType* FindType(int nFormatId);

  // The dialog's start: the type and file name of the options (a type not offered becomes 13).
  void Begin(const ImportOptions& options);
  void Begin(const ExportOptions& options);
  bool IsImport() const { return m_bImport; }
  // The list entry to select: the chosen type's, else the first.
  int SelectedRow() const;
  void SelectRow(int nRow);
  int m_nFormatId = 0;
  std::string m_strFileName;

  // OK: export asks to create a missing folder (string 601) and to replace an existing file; a name
  // without an extension gets the type's. FALSE keeps the dialog open. Replacing deletes nothing: the
  // export puts its file in place only once it was written.
  bool OnOK(IReporter& reporter);
  // What OK stores: import ImportFileType, ImportFile and AsciiFileType 2; export TranslationMode 1,
  // ExportFileType and ExportFile.
  void Commit(ImportOptions& options) const;
  void Commit(ExportOptions& options) const;

private:
  bool m_bImport = false;
};

// The document's merge export: the current program in the translation layout to ExportFile, saved only
// once it was written whole. 0 or an error id.
int MergeExport(const CQuilloDoc& doc, const ExportOptions& options, const FormatContext& ctx);

// The document's merge import of ImportFile (ImportFileType): the base program's timing and layouts are
// remembered, the file replaces the rows, and the imported captions take the base times and layouts.
// kFormatNoOutput when the base program has no start time (nothing changes); otherwise 0 or the import's
// error id. `chooseOptions` (the editor's options dialog) runs once the base program is remembered and may
// change the type and file of the run; FALSE from it (Cancel) ends the import with kFormatNoOutput and no change.
int MergeImport(CQuilloDoc& doc, const ImportOptions& options, const FormatContext& ctx, CMergeImportMemory& memory,
                const std::function<bool(ImportOptions&)>& chooseOptions = {});
