// Subtitles burnt into video: writers through the media layer (see BurnInVideoFile.h).
#include "formats/broadcast/BurnInVideoFile.h"

#include "formats/common/IMediaCaptionLayer.h"

namespace {

// Export-only format records that pass a burnt-in video job on to the media layer. The export id
// is a template argument because a record holds a plain function pointer, which leaves no place to
// carry the id at run time.
template <int Id>
int WriteBurnIn(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  // Without a media layer in the context the export ends here and the sink gets nothing.
  return ctx.pMedia ? ctx.pMedia->SaveBurnInVideo(Id, doc, options, sink, ctx) : kErrFormatNotAvailable;
}

constexpr uint32_t kBurnInCaps = FormatCap_None;

}  // namespace

const FormatFunctions g_BurnInAviFunctions = {nullptr, nullptr, WriteBurnIn<39>, kBurnInCaps, 0};
const FormatFunctions g_BurnInQuickTimeFunctions = {nullptr, nullptr, WriteBurnIn<103>, kBurnInCaps, 0};
const FormatFunctions g_BurnInOpenCaptionFunctions = {nullptr, nullptr, WriteBurnIn<108>, kBurnInCaps, 0};
const FormatFunctions g_BurnInOverlayFunctions = {nullptr, nullptr, WriteBurnIn<121>, kBurnInCaps, 0};
