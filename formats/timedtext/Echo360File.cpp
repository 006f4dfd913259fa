// Echo360 caption file descriptor.
#include "formats/timedtext/Echo360File.h"

#include "document/ExportOptions.h"
#include "formats/timedtext/SubRipFile.h"

namespace {

int WriteEcho360(CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, IReporter& reporter) {
  SaveSrt(doc, SrtKind::Echo360, SrtExportOptionsFrom(doc, options), sink, reporter);
  return 0;
}

}  // namespace

const FormatDescriptor g_Echo360Format = {114, "Webcast - Echo360", "*.echo", nullptr, nullptr, WriteEcho360,
                                          FormatCap_Text | FormatCap_StartTimes | FormatCap_StopTimes,
                                          FormatOpt_None};
