// The MXF caption format: reader through the media layer (see MxfCaptionFile.h).
#include "formats/broadcast/MxfCaptionFile.h"

#include "formats/common/IMediaCaptionLayer.h"

namespace {

// Forwards MXF and AAF caption work to the media layer in ctx.pMedia, or returns
// kErrFormatNotAvailable when the context has none. The reader serves a single id and so passes
// none on, while the writers are templates whose id tells the layer which export is wanted.
int ReadMxf(CByteSource&, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return ctx.pMedia ? ctx.pMedia->LoadMxfCaptions(options, doc, ctx) : kErrFormatNotAvailable;
}

template <int Id>
int WriteMxf(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return ctx.pMedia ? ctx.pMedia->SaveMxfCaptions(Id, doc, options, sink, ctx) : kErrFormatNotAvailable;
}

template <int Id>
int WriteAaf(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return ctx.pMedia ? ctx.pMedia->SaveAvidAaf(Id, doc, options, sink, ctx) : kErrFormatNotAvailable;
}

constexpr uint32_t kMxfCaps = FormatCap_Channels;
constexpr uint32_t kMxfOptions = FormatOpt_None;

}  // namespace

const FormatFunctions g_MxfFunctions = {nullptr, ReadMxf, WriteMxf<72>, kMxfCaps, kMxfOptions | FormatOpt_Cea708Service};
// A null reader marks an export-only record; of the records here only the one for 72 can import.
const FormatFunctions g_MxfKwvFunctions = {nullptr, nullptr, WriteMxf<99>, kMxfCaps, FormatOpt_Cea708Service};
const FormatFunctions g_MxfTeletextFunctions = {nullptr, nullptr, WriteMxf<101>, kMxfCaps, 0};
// The AAF records share the MXF capability flags but go through SaveAvidAaf, not SaveMxfCaptions.
const FormatFunctions g_AvidAafFunctions = {nullptr, nullptr, WriteAaf<73>, kMxfCaps, FormatOpt_Progressive};
const FormatFunctions g_AvidAafKwvFunctions = {nullptr, nullptr, WriteAaf<74>, kMxfCaps, FormatOpt_Progressive};
const FormatFunctions g_AvidAafSccFunctions = {nullptr, nullptr, WriteAaf<94>, kMxfCaps, FormatOpt_Progressive};
