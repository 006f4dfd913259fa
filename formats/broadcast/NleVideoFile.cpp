// Caption videos for editing systems: format records through the media layer (see NleVideoFile.h).
#include "formats/broadcast/NleVideoFile.h"

#include "document/ExportOptions.h"
#include "formats/common/IMediaCaptionLayer.h"

namespace {

// Connects the editing-system caption videos to the media layer in ctx.pMedia. The black videos
// share one writer template and are told apart by the id it passes on; the YUY2 AVI has its own
// reader and writer, which need no id. Without a media layer each of them returns
// kErrFormatNotAvailable.
template <int Id>
int WriteNleBlack(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return ctx.pMedia ? ctx.pMedia->SaveNleBlackVideo(Id, doc, options, sink, ctx)
                    : kErrFormatNotAvailable;
}

int ReadYuy2(CByteSource&, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return ctx.pMedia ? ctx.pMedia->LoadYuy2AviCaptions(options, doc, ctx) : kErrFormatNotAvailable;
}

int WriteYuy2(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return ctx.pMedia ? ctx.pMedia->SaveYuy2AviCaptions(doc, options, sink, ctx) : kErrFormatNotAvailable;
}

// Line-21 records, and the YUY2 AVI, offer caption channels; the subtitle and teletext videos
// below have none, so a new record has to pick the set that fits its payload.
constexpr uint32_t kCcCaps = FormatCap_Channels;
constexpr uint32_t kSubCaps = FormatCap_None;

}  // namespace

// The black videos are export only, hence the null reader.
const FormatFunctions g_NleBlack37Functions = {nullptr, nullptr, WriteNleBlack<37>, kCcCaps, 0};
const FormatFunctions g_NleBlack38Functions = {nullptr, nullptr, WriteNleBlack<38>, kCcCaps, 0};
const FormatFunctions g_NleBlack44Functions = {nullptr, nullptr, WriteNleBlack<44>, kSubCaps, 0};
const FormatFunctions g_NleBlack45Functions = {nullptr, nullptr, WriteNleBlack<45>, kSubCaps, 0};
const FormatFunctions g_NleBlack88Functions = {nullptr, nullptr, WriteNleBlack<88>, kSubCaps, 0};
const FormatFunctions g_NleBlack89Functions = {nullptr, nullptr, WriteNleBlack<89>, kSubCaps, 0};
const FormatFunctions g_NleBlack106Functions = {nullptr, nullptr, WriteNleBlack<106>, kSubCaps, 0};
const FormatFunctions g_Yuy2AviFunctions = {nullptr, ReadYuy2, WriteYuy2, kCcCaps, FormatOpt_None};
