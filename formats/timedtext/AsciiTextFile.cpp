// ASCII text document descriptor.
#include "formats/timedtext/AsciiTextFile.h"

#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/timedtext/TextExport.h"
#include "formats/timedtext/TextImport.h"

namespace {

// Converts the general import options to those of the shared text loader and passes its result
// back unchanged.
int ReadAsciiText(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return LoadTextDocument(source, true, doc, TextImportOptionsFrom(doc, options, ctx), ctx.Reporter());
}

int WriteAsciiText(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return SaveRtf(doc, true, false, TextExportOptionsFrom(doc, options, ctx), sink, ctx.Reporter());
}

}  // namespace

// Entries are matched to FormatFunctions by position, so a change to that struct's order must be
// followed here. The first slot stays null, and no capability or option flags are set.
const FormatFunctions g_AsciiTextFunctions = {nullptr, ReadAsciiText, WriteAsciiText,
                                            FormatCap_None,
                                            FormatOpt_None};
