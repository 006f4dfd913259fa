// YouTube video subtitle script descriptor.
#include "formats/timedtext/YouTubeFile.h"

#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/timedtext/SrtVttReader.h"
#include "formats/timedtext/SubRipFile.h"

namespace {

// The cue type passed here is what sets this reader apart; options are first reduced to the cue
// reader's own set.
int ReadYouTube(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return LoadSrtWebVtt(source, CueFormat::YouTube, doc, CueImportOptionsFrom(options), ctx.Reporter());
}

// The writer is the SubRip one with its YouTube kind, so a change to SaveSrt can alter this format
// as well.
int WriteYouTube(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return SaveSrt(doc, SrtKind::YouTube, SrtExportOptionsFrom(options, ctx), sink, ctx.Reporter());
}

}  // namespace

const FormatFunctions g_YouTubeFunctions = {
    nullptr, ReadYouTube, WriteYouTube, FormatCap_None, FormatOpt_None,
    true};
