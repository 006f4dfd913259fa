// The DV caption formats: reader and writer through the media layer (see DvCaptionFile.h).
#include "formats/broadcast/DvCaptionFile.h"

#include "formats/common/IMediaCaptionLayer.h"

namespace {

// Forwards DV caption reading and writing to the context's media layer and returns its result
// unchanged, or kErrFormatNotAvailable when the context has none.
int ReadDv(CByteSource&, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return ctx.pMedia ? ctx.pMedia->LoadDvCaptions(options, doc, ctx) : kErrFormatNotAvailable;
}

int WriteDv(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return ctx.pMedia ? ctx.pMedia->SaveDvCaptions(doc, options, sink, ctx) : kErrFormatNotAvailable;
}

constexpr uint32_t kDvCaps = FormatCap_Channels;
constexpr uint32_t kDvOptions = FormatOpt_None;

}  // namespace

// Both records use the same functions, so the media layer is not told here which container was
// chosen.
const FormatFunctions g_DvQuickTimeFunctions = {nullptr, ReadDv, WriteDv, kDvCaps, kDvOptions};
const FormatFunctions g_DvAviFunctions = {nullptr, ReadDv, WriteDv, kDvCaps, kDvOptions};
