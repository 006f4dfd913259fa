// Merge export and import (see MergeFile.h).
#include "formats/MergeFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"

// Merges a translated text file into a captioned document, and writes the text file for
// translation. The memory object holds one record per timed row of the base document, and under it
// the position, justification and display mode of that row and the untimed rows after it.
// CMergeOptsRules keeps the dialog's state: Begin loads it, SelectRow and OnOK change and check
// it, Commit copies it back. MergeImport fills the memory before it replaces any row, then puts
// times and layout back by counting timed rows, so records must stay in document order.
int CMergeImportMemory::AddRecord(int nKey) {
  m_records.emplace_back();
  m_records.back().nKey = nKey;
  return GetRecordCount() - 1;
}

// An index outside the records gives 0 here, whereas AddRowInfo throws for one.
int CMergeImportMemory::GetRecordKey(int n) const {
  return n >= 0 && n < GetRecordCount() ? m_records[static_cast<size_t>(n)].nKey : 0;
}

// Returns the new row's index within record n; n must come from an earlier AddRecord.
int CMergeImportMemory::AddRowInfo(int n, float fHorz, float fVert, short nJustify, short nDisplayMode) {
  if (n < 0 || n >= GetRecordCount()) throw std::invalid_argument("no merge record " + std::to_string(n));
  auto& rows = m_records[static_cast<size_t>(n)].rows;
  CMergeImportRowInfo info;
  info.fHorzPos = fHorz;
  info.fVertPos = fVert;
  info.nJustify = nJustify;
  // The mode passes through a signed short and back without losing bits: 0x8000 arrives as -32768
  // and is stored as 0x8000 again.
  info.nDisplayMode = static_cast<uint16_t>(nDisplayMode);
  rows.push_back(info);
  return static_cast<int>(rows.size()) - 1;
}

// Fills all four outputs on every path, so a caller may pass uninitialised variables.
void CMergeImportMemory::GetRowInfo(int n, int m, float& fHorz, float& fVert, short& nJustify,
                                    unsigned short& nDisplayMode) const {
  const CMergeImportRowInfo defaults;
  fHorz = defaults.fHorzPos;
  fVert = defaults.fVertPos;
  nJustify = defaults.nJustify;
  nDisplayMode = defaults.nDisplayMode;
  if (n < 0 || n >= GetRecordCount() || m < 0) return;
  const auto& rows = m_records[static_cast<size_t>(n)].rows;
  if (rows.empty()) return;
  // A translated caption may have more rows than its base caption; the extra ones repeat the last
  // stored row. With two rows stored, m = 3 reads index 1.
  const CMergeImportRowInfo& r = rows[std::min(static_cast<size_t>(m), rows.size() - 1)];
  fHorz = r.fHorzPos;
  fVert = r.fVertPos;
  nJustify = r.nJustify;
  nDisplayMode = r.nDisplayMode;
}

// Callers use the result without a null check, so each id listed in Types() needs a descriptor in
// the registry.
const FormatDescriptor* MergeType::Format() const { return FindFormat(nFormatId); }

const std::vector<MergeType>& CMergeOptsRules::Types() {
  // WordPerfect documents get no extension of their own (the filter names two).
  static const std::vector<MergeType> kTypes = {{5, ".doc"}, {6, nullptr}, {7, ".rtf"}, {13, ".txt"}};
  return kTypes;
}

// The pointer refers into the static list and stays valid while the program runs; null means the
// id is no merge type.
const MergeType* CMergeOptsRules::FindType(int nFormatId) {
  for (const MergeType& t : Types())
    if (t.nFormatId == nFormatId) return &t;
  return nullptr;
}

// For a filter the pattern follows the text between bars, as in "Name (*.rtf)|*.rtf||"; a row out
// of range gives an empty string.
std::string CMergeOptsRules::GetMergeTypeText(int nRow, bool bForFilter) {
  if (nRow < 0 || nRow >= static_cast<int>(Types().size())) return {};
  const FormatRowText* row = Types()[static_cast<size_t>(nRow)].Format()->Row();
  std::string text = std::string(row->pszName) + " (" + row->pszFilter + ")";
  if (bForFilter) text += std::string("|") + row->pszFilter + "||";
  return text;
}

void CMergeOptsRules::Begin(const ImportOptions& options) {
  m_bImport = true;
  // An id that is no merge type falls back to 13, so m_nFormatId matches a row of Types() from
  // here on.
  m_nFormatId = FindType(options.ImportFileType) ? options.ImportFileType : 13;
  m_strFileName = options.ImportFile;
}

void CMergeOptsRules::Begin(const ExportOptions& options) {
  m_bImport = false;
  m_nFormatId = FindType(options.ExportFileType) ? options.ExportFileType : 13;
  m_strFileName = options.ExportFile;
}

// Format 7, for example, is row 2.
int CMergeOptsRules::SelectedRow() const {
  for (size_t i = 0; i < Types().size(); ++i)
    if (Types()[i].nFormatId == m_nFormatId) return static_cast<int>(i);
  return 0;
}

// A row out of range leaves the selection as it was.
void CMergeOptsRules::SelectRow(int nRow) {
  if (nRow >= 0 && nRow < static_cast<int>(Types().size())) m_nFormatId = Types()[static_cast<size_t>(nRow)].nFormatId;
}

bool CMergeOptsRules::OnOK(IReporter& reporter) {
  namespace fs = std::filesystem;
  const fs::path path(m_strFileName);
  const fs::path folder = path.parent_path();
  std::error_code ec;
  if (!m_bImport && !folder.empty() && !fs::exists(folder, ec)) {
    const ReportAnswer a = reporter.Ask(
        "The specified output directory does not exist. \n\nDo you wish to create the directory?\n\n",
        ReportButtons::YesNo, ReportAnswer::No, ReportIcon::Question);
    if (a == ReportAnswer::Yes && !fs::create_directories(folder, ec)) return false;
  }
  const MergeType* type = FindType(m_nFormatId);
  // The extension must be added before the overwrite question, which has to ask about the final
  // name: "show" with format 13 becomes "show.txt". Format 6 has no default extension, so its name
  // stays as typed.
  if (!m_strFileName.empty() && !path.has_extension() && type && type->pszDefaultExtension)
    m_strFileName += type->pszDefaultExtension;
  if (!m_bImport && !m_strFileName.empty() && fs::exists(m_strFileName, ec)) {
    const ReportAnswer a =
        reporter.AskTitled("Overwrite File?", m_strFileName + " already exists.\n\nDo you want to replace it?",
                           ReportButtons::YesNo, ReportAnswer::No, ReportIcon::Question);
    // Any answer but Yes returns false; an extension added above stays in m_strFileName.
    if (a != ReportAnswer::Yes) return false;
  }
  return true;
}

void CMergeOptsRules::Commit(ImportOptions& options) const {
  options.ImportFileType = m_nFormatId;
  options.ImportFile = m_strFileName;
  options.AsciiFileType = 2;
}

void CMergeOptsRules::Commit(ExportOptions& options) const {
  options.TranslationMode = 1;
  options.ExportFileType = m_nFormatId;
  options.ExportFile = m_strFileName;
}

// The writer fills a memory sink, and the file is saved only when it reports no error, so a failed
// translation never reaches the output file. A run with nothing to write counts as success and
// shows no message.
int MergeExport(const CQuilloDoc& doc, const ExportOptions& options, const FormatContext& ctx) {
  const MergeType* type = CMergeOptsRules::FindType(options.ExportFileType);
  if (!type || !type->Format()->CanExport()) return kErrExportFailed;
  ExportOptions o = options;
  o.TranslationMode = 1;
  CByteSink sink;
  int error = type->Format()->Writer()(doc, o, sink, ctx);
  if (error == 0 && !CAtomicFile::SaveWholeFile(o.ExportFile, sink.Bytes())) error = kErrExportFailed;
  if (error != 0 && error != kFormatNoOutput && !ctx.Reporter().IsBatchMode())
    ctx.Reporter().Message("Error exporting file.\n\n" + o.ExportFile, ReportIcon::Error);
  return error == kFormatNoOutput ? 0 : error;
}

namespace {

// The merge's own readers by type, for the import dispatcher.
class CMergeFormatTable final : public IDocFormatTable {
public:
  // Offers the dispatcher the merge types alone; any other id gives null.
  DocFormatReadFn FindReader(int nFormatId, const FormatContext&) const override {
    const MergeType* t = CMergeOptsRules::FindType(nFormatId);
    return t ? t->Format()->Reader() : nullptr;
  }
  DocFormatWriteFn FindWriter(int nFormatId, const FormatContext&) const override {
    const MergeType* t = CMergeOptsRules::FindType(nFormatId);
    return t ? t->Format()->Writer() : nullptr;
  }
};

}  // namespace

// Works in three passes: remember the base rows' times and layout, replace the rows with the
// imported ones, then lay the remembered values over them. An empty chooseOptions means the given
// options are used unasked.
int MergeImport(CQuilloDoc& doc, const ImportOptions& options, const FormatContext& ctx, CMergeImportMemory& memory,
                const std::function<bool(ImportOptions&)>& chooseOptions) {
  IReporter& reporter = ctx.Reporter();
  memory.RemoveAll();
  int current = -1;
  for (int r = 1; r <= doc.GetRowCount(); ++r) {
    CTimecode start;
    // A row with a start time opens a record, and untimed rows below it join that record. Rows
    // above the first timed row belong to none and are skipped.
    if (doc.GetStartTime(r, start)) current = memory.AddRecord(start.GetFrames());
    if (current < 0) continue;
    // The getters' results are not checked, so these values are what gets stored if a getter
    // leaves its argument alone.
    float h = -1.0f, v = -2.0f;
    int16_t j = 2;
    uint16_t mode = 0;
    doc.GetHorzPos(r, h);
    doc.GetVertPos(r, v);
    doc.GetJustify(r, j);
    doc.GetDisplayMode(r, mode);
    memory.AddRowInfo(current, h, v, j, static_cast<short>(mode));
  }
  if (memory.GetRecordCount() == 0) {
    reporter.Message("No valid time code rows were found.\n\nThe Merge operation was aborted.", ReportIcon::Warning);
    memory.RemoveAll();
    return kFormatNoOutput;
  }
  ImportOptions o = options;
  // The callback edits the copy, and a refusal ends the merge while the document is still
  // untouched.
  if (chooseOptions && !chooseOptions(o)) {
    memory.RemoveAll();
    return kFormatNoOutput;
  }
  // The translation comes back as one line per caption: four lines per cell, a TAB starts a new line.
  o.AsciiFileType = 2;
  // Set after chooseOptions has run, so these layout values override whatever it chose.
  o.BreakOptions = 36;
  o.LinesPerCell = 4;
  o.CharsPerLine = ctx.device.bCaptionDevice ? 32 : 50;
  // The file is read as a document of its own; its rows then replace the current program's rows, and the
  // document's other programs and settings stay as they were.
  CMergeFormatTable table;
  CQuilloDoc work(doc);
  const int error =
      ImportDocumentFile(work, &table, o.ImportFileType, o.ImportFile, o, ctx, ImportPlacement::NewDocument);
  // The current rows are removed only after a successful read; on an error the document keeps
  // them.
  if (error == 0) {
    doc.GetProgram()->RemoveAllRows();
    for (int r = 1; r <= work.GetRowCount(); ++r) {
      CGridRow* row = doc.AddRow();
      if (row) *row = *work.GetRow(r);
    }
  }
  if (error != 0) {
    if (!reporter.IsBatchMode())
      reporter.Message(reporter.StringText(error) + "\n\n" + o.ImportFile, ReportIcon::Error);
    memory.RemoveAll();
    return error;
  }
  // Record keys are plain frame counts and need the document's time code mode to become time codes
  // again.
  const int mode = doc.GetTimeCodeMode();
  int k = -1, inRecord = 0, imported = 0;
  for (int r = 1; r <= doc.GetRowCount(); ++r) {
    CTimecode start;
    if (doc.GetStartTime(r, start)) {
      ++k;
      inRecord = 0;
      ++imported;
      // The nth timed row of the import takes the nth base time, whatever time the file gave. With
      // base keys 100 and 200 and three timed rows, the third has k = 2, keeps its own time and
      // gets the default layout from GetRowInfo.
      if (k < memory.GetRecordCount()) doc.SetStartTime(r, CTimecode(memory.GetRecordKey(k), mode));
    }
    if (k < 0) continue;
    float h, v;
    short j;
    unsigned short m;
    memory.GetRowInfo(k, inRecord++, h, v, j, m);
    doc.SetHorzPos(r, h);
    doc.SetVertPos(r, v);
    doc.SetJustify(r, j);
    doc.SetDisplayMode(r, m);
  }
  // A mismatch only warns: the merged rows stay and the result is still 0.
  if (imported != memory.GetRecordCount()) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "The total number of valid time code values in the\nimported file do not match the number of time "
                  "code values\nfrom the base file.\n\nTotal time code values in imported file: %d\nTotal time code "
                  "values in base file: %d\n",
                  imported, memory.GetRecordCount());
    reporter.Message(text, ReportIcon::Warning);
  }
  memory.RemoveAll();
  return 0;
}
