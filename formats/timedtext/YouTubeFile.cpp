// YouTube video subtitle script descriptor.
#include "formats/timedtext/YouTubeFile.h"

#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/timedtext/SrtVttReader.h"
#include "formats/timedtext/SubRipFile.h"

namespace {

int ReadYouTube(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, IReporter& reporter) {
  return LoadSrtWebVtt(source, CueFormat::YouTube, doc, CueImportOptionsFrom(options), reporter);
}

int WriteYouTube(CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, IReporter& reporter) {
  SaveSrt(doc, SrtKind::YouTube, SrtExportOptionsFrom(doc, options), sink, reporter);
  return 0;
}

}  // namespace

const FormatDescriptor g_YouTubeFormat = {
    59, "Webcast - Google/YouTube Video Subtitle Script", "*.srt", nullptr, ReadYouTube, WriteYouTube,
    FormatCap_Text | FormatCap_StartTimes | FormatCap_StopTimes, FormatOpt_None};
