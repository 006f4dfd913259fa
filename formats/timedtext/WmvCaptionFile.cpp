// The Windows Media script-command caption format: reader and writer through the media layer (see
// WmvCaptionFile.h).
#include "formats/timedtext/WmvCaptionFile.h"

#include "formats/common/IMediaCaptionLayer.h"

namespace {

int ReadWmv(CByteSource&, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return ctx.pMedia ? ctx.pMedia->LoadWmvCaptions(options, doc, ctx) : kErrFormatNotAvailable;
}

int WriteWmv(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return ctx.pMedia ? ctx.pMedia->SaveWmvCaptions(doc, options, sink, ctx) : kErrFormatNotAvailable;
}

constexpr uint32_t kWmvCaps = FormatCap_None;

}  // namespace

const FormatFunctions g_WmvCaptionFunctions = {nullptr, ReadWmv, WriteWmv, kWmvCaps, 0};
