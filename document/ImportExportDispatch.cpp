// Import and export dispatch by format id (see ImportExportDispatch.h).
#include "document/ImportExportDispatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include "document/CNativeFile.h"
#include "document/CQuilloDoc.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"

namespace {

DocFormatReadFn ReaderOf(const IDocFormatTable* pFormats, int nFormatId, const FormatContext& ctx) {
  if (pFormats) {
    if (DocFormatReadFn f = pFormats->FindReader(nFormatId, ctx)) return f;
  }
  // The native file is the document's own, also without a table.
  if (nFormatId == CNativeFile::kFormatNative || nFormatId == CNativeFile::kFormatNative1xx) return ReadNativeDocument;
  return nullptr;
}

DocFormatWriteFn WriterOf(const IDocFormatTable* pFormats, int nFormatId, const FormatContext& ctx) {
  if (pFormats) {
    if (DocFormatWriteFn f = pFormats->FindWriter(nFormatId, ctx)) return f;
  }
  if (nFormatId == CNativeFile::kFormatNative) return WriteNativeDocument;
  if (nFormatId == CNativeFile::kFormatNative1xx) return WriteNativeDocument1xx;
  return nullptr;
}

// Sets a flag of the document for the length of a scope.
struct FlagScope {
  bool& flag;
  explicit FlagScope(bool& f) : flag(f) { flag = true; }
  ~FlagScope() { flag = false; }
};

// Moves the current program's rows of `from` into `to` before row `nRow`, re-pointing their trigger ids
// to equal entries of the target program's pools.
void InsertImportedRows(CQuilloDoc& from, CQuilloDoc& to, int nRow) {
  CGridData& src = *from.GetProgram(-1);
  CGridData& dst = *to.GetProgram(-1);
  if (nRow < 1) nRow = 1;
  if (nRow > dst.GetRowCount() + 1) nRow = dst.GetRowCount() + 1;
  std::vector<std::unique_ptr<CGridRow>> rows;
  if (src.GetRowCount() > 0) src.RemoveRows(1, src.GetRowCount(), &rows);
  for (auto& r : rows) {
    if (r->m_wWebTVLink) {
      uint16_t id = 0;
      std::u16string link = src.m_webTVTriggers.GetLinkText(r->m_wWebTVLink);
      r->m_wWebTVLink = dst.m_webTVTriggers.FindOrAdd(link, id) ? id : 0;
    }
    if (r->m_wVChipTrigger) {
      uint16_t id = 0;
      const CVChipTrigger* t = src.m_vchipTriggers.FindById(r->m_wVChipTrigger);
      r->m_wVChipTrigger = (t && dst.m_vchipTriggers.FindOrAdd(*t, id)) ? id : 0;
    }
    std::vector<uint16_t> wink;
    for (uint16_t w : r->m_vecWinkTriggers) {
      CWinkTrigger t;
      uint16_t id = 0;
      if (src.m_winkTriggers.GetById(w, t) && dst.m_winkTriggers.FindOrAdd(t, id)) wink.push_back(id);
    }
    r->m_vecWinkTriggers = std::move(wink);
    // Start times are stored in the target's mode.
    if (r->HasStartTime() && from.GetTimeCodeMode() != to.GetTimeCodeMode()) {
      r->m_strStartTime = CTimecode(r->m_strStartTime, to.GetTimeCodeMode()).GetText();
    }
    dst.InsertRowObject(nRow++, std::move(r));
  }
}

// Makes `to` what `from` holds, moving the rows instead of copying them; `from` is left without rows.
void TakeDocument(CQuilloDoc& to, CQuilloDoc& from) {
  std::array<CGridRowArray, kProgramCount> rows;
  for (int p = 0; p < kProgramCount; ++p) from.GetProgram(p)->SwapRows(rows[p]);
  to = from;
  for (int p = 0; p < kProgramCount; ++p) to.GetProgram(p)->SwapRows(rows[p]);
}

// Copies everything of `from` but its rows (they are set aside for the copy and put back).
void CopyWithoutRows(CQuilloDoc& to, CQuilloDoc& from) {
  std::array<CGridRowArray, kProgramCount> rows;
  for (int p = 0; p < kProgramCount; ++p) from.GetProgram(p)->SwapRows(rows[p]);
  to = from;
  for (int p = 0; p < kProgramCount; ++p) from.GetProgram(p)->SwapRows(rows[p]);
}

// A file too large for the memory left fails the import with its error id rather than ending the program.
int ReadCatchingAllocationFailure(DocFormatReadFn read, CByteSource& source, const ImportOptions& options,
                                  CQuilloDoc& doc, const FormatContext& ctx) {
  try {
    return read(source, options, doc, ctx);
  } catch (const std::bad_alloc&) {
    ctx.Reporter().Log("Import failed: not enough memory");
    ctx.strFailureReason = "not enough memory to read the file";
    return kErrImportFailed;
  }
}

}  // namespace

int ImportDocument(CQuilloDoc& doc, const IDocFormatTable* pFormats, int nFormatId, CByteSource& source,
                   const ImportOptions& options, const FormatContext& ctx, ImportPlacement placement, int nInsertRow) {
  ctx.Reporter().BeginStoppableRun();
  ctx.bKeepRowsOfFailedImport = false;
  DocFormatReadFn read = ReaderOf(pFormats, nFormatId, ctx);
  if (!read) {
    doc.m_nErrorId = kErrImportFailed;
    return kErrImportFailed;
  }
  int err = 0;
  if (placement == ImportPlacement::IntoDocument) {
    // The reader works on the open document; a failure restores what it held.
    CQuilloDoc before(doc);
    {
      FlagScope running(doc.m_bImportRunning);
      err = ReadCatchingAllocationFailure(read, source, options, doc, ctx);
    }
    if (err != 0 && !ctx.bKeepRowsOfFailedImport) {
      const std::string path = doc.GetPathName();
      doc = before;
      doc.SetPathName(path);
    }
    doc.NotifyChange({DocumentChange::Kind::DocumentReplaced, doc.GetCurrentProgram(), 0, 0});
  } else {
    // The reader fills a document of its own that starts like the open one: the same services, the same
    // time-code mode and break settings, and one program of no rows to append to.
    CQuilloDoc work;
    CopyWithoutRows(work, doc);
    if (placement == ImportPlacement::NewDocument) {
      work.DeleteContents();
      for (int p = 0; p < kProgramCount; ++p) work.GetProgram(p)->RemoveAllRows();
      work.SetTimeCodeMode(doc.GetTimeCodeMode());
      work.m_nBreakOption = doc.m_nBreakOption;
      work.m_nCharsPerLine = doc.m_nCharsPerLine;
      work.m_nLinesPerCell = doc.m_nLinesPerCell;
      work.m_szEndOnChar = doc.m_szEndOnChar;
      work.m_szStartOnChar = doc.m_szStartOnChar;
      work.m_bUseRowChars = doc.m_bUseRowChars;
    }
    {
      FlagScope running(doc.m_bImportRunning);
      work.m_bImportRunning = true;
      err = ReadCatchingAllocationFailure(read, source, options, work, ctx);
      work.m_bImportRunning = false;
    }
    if (err == 0 && ctx.bRefuseImportWithoutRows) {
      int rows = 0;
      for (int p = 0; p < kProgramCount; ++p) rows += work.GetRowCount(p);
      if (rows == 0) err = kErrImportNoRows;
    }
    if (err == 0 || ctx.bKeepRowsOfFailedImport) {
      if (placement == ImportPlacement::NewDocument) {
        // Programs a foreign file left without rows get the rows of a new document; the native file
        // says itself what every program holds.
        const bool native = nFormatId == CNativeFile::kFormatNative || nFormatId == CNativeFile::kFormatNative1xx;
        for (int p = 0; p < kProgramCount && !native; ++p) {
          if (work.GetRowCount(p) == 0) work.ClearProgram(p);
        }
        const std::string path = doc.GetPathName();
        TakeDocument(doc, work);  // the rows move, the open document's old ones go with `work`
        doc.SetPathName(path);
        doc.SetModifiedFlag(false);
        doc.NotifyChange({DocumentChange::Kind::DocumentReplaced, doc.GetCurrentProgram(), 0, 0});
      } else {
        const int before = doc.GetRowCount();
        const int first = std::min(std::max(nInsertRow, 1), before + 1);
        InsertImportedRows(work, doc, nInsertRow);
        doc.SetModifiedFlag(true);
        doc.NotifyRows(DocumentChange::Kind::RowsInserted, -1, first, doc.GetRowCount() - before);
      }
    }
  }
  doc.m_nErrorId = err;
  return err;
}

int ImportDocumentFile(CQuilloDoc& doc, const IDocFormatTable* pFormats, int nFormatId, const std::string& strPath,
                       const ImportOptions& options, const FormatContext& ctx, ImportPlacement placement,
                       int nInsertRow) {
  ctx.strFailureReason.clear();
  if (pFormats && pFormats->ReaderOpensPath(nFormatId)) {
    // A reader that opens its path itself is not given one that names a pipe, a device or a folder: a pipe is
    // never waited on. A path that names nothing is the reader's to judge (the trigger list's is its text).
    std::string why;
    struct stat st {};
    if (::stat(strPath.c_str(), &st) == 0 && !CheckRegularFile(strPath, &why)) {
      ctx.Reporter().Log("Import from " + strPath + " failed: " + why);
      ctx.strFailureReason = why;
      doc.m_nErrorId = kErrImportFailed;
      return kErrImportFailed;
    }
    CByteSource none;
    return ImportDocument(doc, pFormats, nFormatId, none, options, ctx, placement, nInsertRow);
  }
  // A reader that reads its file front to back takes it open; any other gets its bytes whole.
  const bool bReadsFile = pFormats && pFormats->ReaderReadsFile(nFormatId);
  CInputFile file;
  std::string bytes, why;
  if (bReadsFile ? !file.Open(strPath, &why) : !ReadWholeFile(strPath, bytes, &why)) {
    ctx.Reporter().Log("Import from " + strPath + " failed: " + why);
    ctx.strFailureReason = why;
    doc.m_nErrorId = kErrImportFailed;
    return kErrImportFailed;
  }
  CByteSource source = bReadsFile ? CByteSource(file) : CByteSource(bytes);
  return ImportDocument(doc, pFormats, nFormatId, source, options, ctx, placement, nInsertRow);
}

int ExportDocument(const CQuilloDoc& doc, const IDocFormatTable* pFormats, int nFormatId,
                   const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  ctx.strFailureReason.clear();
  ctx.nCompletedWithError = 0;
  DocFormatWriteFn write = WriterOf(pFormats, nFormatId, ctx);
  if (!write) return kErrExportFailed;
  // The file the writer reads besides the document is checked as an import file is: a pipe is never waited
  // on, a device never read without end, a folder never handed on. A path that names nothing is the writer's
  // to judge.
  if (const std::string& input = options.ExportInputFile;
      pFormats && !input.empty() && pFormats->WriterReadsInput(nFormatId)) {
    std::string why;
    struct stat st {};
    if (::stat(input.c_str(), &st) == 0 && !CheckRegularFile(input, &why)) {
      ctx.Reporter().Log("Export input " + input + " refused: " + why);
      ctx.Reporter().Message("Error opening the export's input file.\n\n" + input + ": " + why, ReportIcon::Error);
      return kErrFormatInputFile;
    }
  }
  ctx.Reporter().BeginStoppableRun();
  try {
    return write(doc, options, sink, ctx);
  } catch (const std::bad_alloc&) {
    ctx.Reporter().Log("Export failed: not enough memory");
    ctx.strFailureReason = "not enough memory to write the file";
    sink.Bytes().clear();
    sink.Bytes().shrink_to_fit();
    return kErrExportFailed;
  }
}

int ExportDocumentFile(const CQuilloDoc& doc, const IDocFormatTable* pFormats, int nFormatId,
                       const std::string& strPath, const ExportOptions& options, const FormatContext& ctx) {
  CByteSink sink;
  std::string why;
  sink.SpoolTo(strPath);  // when it cannot, the save below says why
  int err = ExportDocument(doc, pFormats, nFormatId, options, sink, ctx);
  if (err == kFormatNoOutput) return 0;  // ended quietly: no file
  if (err != 0) return err;
  if (!sink.SaveAs(strPath, &why)) {
    ctx.Reporter().Log("Export to " + strPath + " failed: " + why);
    return kErrExportFailed;
  }
  for (const CByteSink::SideFile& side : sink.SideFiles()) {
    const std::string path = CByteSink::SidePath(strPath, side.strExtension);
    if (!CAtomicFile::SaveWholeFile(path, side.bytes, &why)) {
      ctx.Reporter().Log("Export to " + path + " failed: " + why);
      return kErrExportFailed;
    }
  }
  return 0;
}

int OpenDocumentFile(CQuilloDoc& doc, const IDocFormatTable* pFormats, int nOpenFormat, const std::string& strPath,
                     const ImportOptions& options, const FormatContext& ctx) {
  const int err =
      ImportDocumentFile(doc, pFormats, nOpenFormat, strPath, options, ctx, ImportPlacement::NewDocument);
  if (err == 0) {
    doc.SetPathName(strPath);
    doc.SetModifiedFlag(false);
  }
  return err;
}

int GuessImportType(const IDocFormatTable* pFormats, const std::string& strPath, const CByteSource& head) {
  if (CNativeFile::Probe(head)) return CNativeFile::kFormatNative;
  return pFormats ? pFormats->GuessImportFormat(strPath, head) : -1;
}
