// The 720 x 486 AVI caption format: reader and writer through the media layer (see NleAviCaptionFile.h).
#include "formats/broadcast/NleAviCaptionFile.h"

#include "formats/common/IMediaCaptionLayer.h"

namespace {

int ReadNleAvi(CByteSource&, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return ctx.pMedia ? ctx.pMedia->LoadNleAviCaptions(options, doc, ctx) : kErrFormatNotAvailable;
}

int WriteNleAvi(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return ctx.pMedia ? ctx.pMedia->SaveNleAviCaptions(doc, options, sink, ctx) : kErrFormatNotAvailable;
}

constexpr uint32_t kNleAviCaps = FormatCap_Channels;

}  // namespace

const FormatFunctions g_NleAviFunctions = {nullptr, ReadNleAvi, WriteNleAvi, kNleAviCaps, FormatOpt_None};
