// Echo360 caption file descriptor.
#include "formats/timedtext/Echo360File.h"

#include "document/ExportOptions.h"
#include "formats/timedtext/SubRipFile.h"

namespace {

// Passes the export options to the shared SubRip writer with the Echo360 kind and returns its
// result; the table below makes it callable as a format.
int WriteEcho360(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return SaveSrt(doc, SrtKind::Echo360, SrtExportOptionsFrom(options, ctx), sink, ctx.Reporter());
}

}  // namespace

const FormatFunctions g_Echo360Functions = {nullptr, nullptr, WriteEcho360, FormatCap_None,
                                          FormatOpt_None};
