// ASCII text document descriptor.
#include "formats/timedtext/AsciiTextFile.h"

#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/timedtext/TextExport.h"
#include "formats/timedtext/TextImport.h"

namespace {

int ReadAsciiText(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, IReporter& reporter) {
  return LoadTextDocument(source, true, doc, TextImportOptionsFrom(doc, options), reporter);
}

int WriteAsciiText(CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, IReporter& reporter) {
  SaveRtf(doc, true, false, TextExportOptionsFrom(doc, options), sink, reporter);
  return 0;
}

}  // namespace

const FormatDescriptor g_AsciiTextFormat = {13, "ASCII Text", "*.txt", nullptr, ReadAsciiText, WriteAsciiText,
                                            FormatCap_Text | FormatCap_StartTimes | FormatCap_StopTimes,
                                            FormatOpt_TextEncoding | FormatOpt_LineBreaking};
