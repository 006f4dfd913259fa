// The import and export dispatchers: where every reader and writer plugs in by format id. The readers and
// writers live above the document (formats/), so the dispatchers reach them through IDocFormatTable, which
// the format table implements; the native document file (ids 0 and 1) is the document's own.
//
// An import never leaves a half-read document behind: a reader works on a copy, and only a successful
// import replaces the document's contents (a new document) or goes into it at a row (insertion), so a
// failed import leaves the open document's rows as they were.
#pragma once

#include <string>

#include "document/FormatContext.h"

// The readers and writers by format id.
class IDocFormatTable {
public:
  virtual ~IDocFormatTable() = default;
  // Null when the format is not imported (exported). The run's context gives the services where a format's
  // code lives (the media layer's formats).
  virtual DocFormatReadFn FindReader(int nFormatId, const FormatContext& ctx) const = 0;
  virtual DocFormatWriteFn FindWriter(int nFormatId, const FormatContext& ctx) const = 0;
  // The import format of a file from its name and first bytes, or -1 when the table cannot tell.
  virtual int GuessImportFormat(const std::string& strPath, const CByteSource& head) const { return -1; }
  // TRUE when the reader of the format takes the import path from its options itself (a media file, or a
  // trigger list given in place of a file): the dispatcher then reads no bytes and hands it an empty source.
  virtual bool ReaderOpensPath(int nFormatId) const { return false; }
  // TRUE when the reader takes the import file open and reads it front to back, so that it is never held
  // whole (CByteSource::File).
  virtual bool ReaderReadsFile(int nFormatId) const { return false; }
  // TRUE when the writer of the format reads a file besides the document (ExportOptions::ExportInputFile: the
  // video it embeds into, a KWV, SCC, ULT or USF file): the dispatcher checks that path as it checks an
  // import file.
  virtual bool WriterReadsInput(int nFormatId) const { return false; }
};

// The import format of a dropped file: the native caption document by its content, else what the table
// guesses from the name and content; -1 when nothing fits.
int GuessImportType(const IDocFormatTable* pFormats, const std::string& strPath, const CByteSource& head);

// Where an import goes.
enum class ImportPlacement {
  NewDocument,   // the file becomes the document (the previous contents are replaced)
  InsertAtRow,   // the file's rows go into the current program before a row of the open document
  IntoDocument,  // the reader works on the open document itself (a report that marks its rows)
};

// Imports `source` with the reader of the format id. Returns the reader's error id (0 success), which is
// also kept as the document's error id. `nInsertRow` is the row before which an insertion goes (0 or 1 at
// the top; beyond the row count at the end). The document's import flag is set for the run.
int ImportDocument(CQuilloDoc& doc, const IDocFormatTable* pFormats, int nFormatId, CByteSource& source,
                   const ImportOptions& options, const FormatContext& ctx, ImportPlacement placement,
                   int nInsertRow = 0);
// The same from a file; a file that cannot be read gives kErrImportFailed (a reader that opens the path
// itself is given an empty source).
int ImportDocumentFile(CQuilloDoc& doc, const IDocFormatTable* pFormats, int nFormatId, const std::string& strPath,
                       const ImportOptions& options, const FormatContext& ctx, ImportPlacement placement,
                       int nInsertRow = 0);

// Opens a file as the document (the framework's open): the application's open format chooses the reader
// (the native file whatever its layout for ids 0 and 1). On success the document takes the path and is
// unmodified; on failure it is left as it was. Returns the error id, also kept in the document.
int OpenDocumentFile(CQuilloDoc& doc, const IDocFormatTable* pFormats, int nOpenFormat, const std::string& strPath,
                     const ImportOptions& options, const FormatContext& ctx);

// Exports the document with the writer of the format id into `sink`. Returns the writer's error id.
int ExportDocument(const CQuilloDoc& doc, const IDocFormatTable* pFormats, int nFormatId,
                   const ExportOptions& options, CByteSink& sink, const FormatContext& ctx);
// The same into a file, saved through a temporary file: a failed export leaves the old file as it was; an
// export that ends quietly (kFormatNoOutput) writes no file and returns 0.
int ExportDocumentFile(const CQuilloDoc& doc, const IDocFormatTable* pFormats, int nFormatId,
                       const std::string& strPath, const ExportOptions& options, const FormatContext& ctx);
