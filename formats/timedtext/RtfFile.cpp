// Rich Text Format document descriptor.
#include "formats/timedtext/RtfFile.h"

#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/timedtext/TextExport.h"
#include "formats/timedtext/TextImport.h"

namespace {

// Connects RTF documents to the shared text import and export: each function converts the general
// options into text options, passes the document, stream and reporter on, and returns the result
// code unchanged.
int ReadRtf(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return LoadTextDocument(source, false, doc, TextImportOptionsFrom(doc, options, ctx), ctx.Reporter());
}

int WriteRtf(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return SaveRtf(doc, false, false, TextExportOptionsFrom(doc, options, ctx), sink, ctx.Reporter());
}

}  // namespace

// The first slot is null: RTF has no probe function.
const FormatFunctions g_RtfFunctions = {nullptr, ReadRtf, WriteRtf,
                                      FormatCap_None,
                                      FormatOpt_None};
