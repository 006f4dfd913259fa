// Rich Text Format document descriptor.
#include "formats/timedtext/RtfFile.h"

#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/timedtext/TextExport.h"
#include "formats/timedtext/TextImport.h"

namespace {

int ReadRtf(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, IReporter& reporter) {
  return LoadTextDocument(source, false, doc, TextImportOptionsFrom(doc, options), reporter);
}

int WriteRtf(CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, IReporter& reporter) {
  SaveRtf(doc, false, false, TextExportOptionsFrom(doc, options), sink, reporter);
  return 0;
}

}  // namespace

const FormatDescriptor g_RtfFormat = {7, "Rich Text Format", "*.rtf", nullptr, ReadRtf, WriteRtf,
                                      FormatCap_Text | FormatCap_StartTimes | FormatCap_StopTimes |
                                          FormatCap_Italic | FormatCap_Underline | FormatCap_Colour,
                                      FormatOpt_LineBreaking};
