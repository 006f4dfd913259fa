// The format registry: one descriptor per format id, ascending, and the two format tables of the wizards and
// the command line (import 62 rows, export 108 rows) as ordered lists of references to descriptors. Id 65
// (SubRip) stands twice in each table, its second row the subtitle row; a look-up by id finds the first row.
// Batch mode, the wizards, the batch dialog and the document's dispatchers all read formats here.
//
// Adding a format: its file pair (formats/broadcast/ or formats/timedtext/) exports one FormatFunctions
// record, and its descriptor in FormatRegistry.cpp points at it. A media format's code is the media layer's:
// its descriptor points at a record without functions, and the media layer's table (media/
// CMediaCaptionLayer.cpp) gives its reader and writer. What the wizards' pages offer for it is in its
// descriptor too (FormatFacts). Nothing in app/, document/ or formats/ui/ changes (docs/architecture.md lists
// the files a new text format touches).
#pragma once

#include <span>
#include <string>

#include "document/ImportExportDispatch.h"
#include "formats/common/FormatDescriptor.h"

// A row of a format table: the descriptor and which of its rows (65 has a second one).
struct FormatTableRow {
  const FormatDescriptor* pFormat;
  bool bSecond;  // the descriptor's second row

  int Id() const { return pFormat->nId; }
};

// Every descriptor, ascending by id.
std::span<const FormatDescriptor* const> GetFormatRegistry();
// The descriptor of a format id, or null when the id names no format.
const FormatDescriptor* FindFormat(int nId);
// The descriptor of a format id, or for an id that names no format a descriptor without facts (the wizards'
// pages ask it what a format offers).
const FormatDescriptor& FormatFacts(int nId);
// The highest format id.
int LastFormatId();
// The descriptor of a format id that this build imports (exports), or null.
const FormatDescriptor* FindImportFormat(int nId);
const FormatDescriptor* FindExportFormat(int nId);

// The import table (62 rows) and the export table (108 rows) in the order the wizards list them.
std::span<const FormatTableRow> ImportFormatTable();
std::span<const FormatTableRow> ExportFormatTable();
// The texts of a table row.
const FormatRowText& ImportRowText(const FormatTableRow& row);
const FormatRowText& ExportRowText(const FormatTableRow& row);
// Index of the first row that holds the id, -1 when none does.
int FindImportFormatRow(int nId);
int FindExportFormatIndex(int nId);
// The texts of the first row that holds the id, or null.
const FormatRowText* FindImportRow(int nId);
const FormatRowText* FindExportRow(int nId);

// The registry as the document's import and export dispatchers see it.
class CFormatTable : public IDocFormatTable {
public:
  // The descriptor's own functions, or for a media format the media layer's (ctx.pMedia); a media format
  // that the run's layer lacks (none in the converter) fails with kErrFormatNotAvailable.
  DocFormatReadFn FindReader(int nFormatId, const FormatContext& ctx) const override;
  DocFormatWriteFn FindWriter(int nFormatId, const FormatContext& ctx) const override;
  // The native file by content, then the descriptors' probes (among the import rows whose filter takes the
  // file's extension, or every format with a probe when none does), then the first import row whose filter
  // takes the extension; -1 when nothing fits.
  int GuessImportFormat(const std::string& strPath, const CByteSource& head) const override;
  // The media retrievals and the trigger list: their reader takes ImportFile itself.
  bool ReaderOpensPath(int nFormatId) const override;
  bool ReaderReadsFile(int nFormatId) const override;
  // The exports with a second input (a video, a KWV, SCC, ULT or USF file) or an input rule of batch mode.
  bool WriterReadsInput(int nFormatId) const override;
};

// The one table object the document's dispatchers are given.
const IDocFormatTable& GetDocFormatTable();

// TRUE when a filter ("*.srt", "*.xml;*.ttml", "*.*") takes a file name's extension (case-insensitive).
bool FilterMatchesPath(const char* pszFilter, const std::string& strPath);
