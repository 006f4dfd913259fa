// The MPEG-2 video caption formats: reader and writer through the media layer (see MpegCaptionFile.h).
#include "formats/broadcast/MpegCaptionFile.h"

#include "formats/common/IMediaCaptionLayer.h"

namespace {

// Binds each MPEG-2 caption id to a reader and writer that differ only in the id, a template
// argument handed on to the media layer in ctx.pMedia. Import ignores the byte source: only the
// options, the document and the context go on. With no media layer in the context, both directions
// return kErrFormatNotAvailable and leave the document and the sink untouched.
template <int Id>
int ReadAs(CByteSource&, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return ctx.pMedia ? ctx.pMedia->LoadMpegCaptions(Id, options, doc, ctx) : kErrFormatNotAvailable;
}

template <int Id>
int WriteAs(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return ctx.pMedia ? ctx.pMedia->SaveMpegCaptions(Id, doc, options, sink, ctx) : kErrFormatNotAvailable;
}

constexpr uint32_t kMpegCaps = FormatCap_Channels;
constexpr uint32_t kMpegOptions = FormatOpt_None;
// The ATSC and 4:2:2 routes carry caption distribution packets with the program's DTVCC service.
constexpr uint32_t kMpegCdpOptions = kMpegOptions | FormatOpt_Cea708Service;

}  // namespace

// The template arguments must match the id the record stands for. Nothing checks this here, and
// the id is all that tells the media layer which MPEG-2 variant is meant.
const FormatFunctions g_MpegDvdFunctions = {nullptr, ReadAs<33>, WriteAs<33>, kMpegCaps, kMpegOptions};
const FormatFunctions g_MpegAtscSdFunctions = {nullptr, ReadAs<51>, WriteAs<51>, kMpegCaps, kMpegCdpOptions};
const FormatFunctions g_MpegAtscHdFunctions = {nullptr, ReadAs<52>, WriteAs<52>, kMpegCaps, kMpegCdpOptions};
const FormatFunctions g_MpegCCubeLinearFunctions = {nullptr, ReadAs<53>, WriteAs<53>, kMpegCaps, kMpegOptions};
const FormatFunctions g_MpegCCubeTemporalFunctions = {nullptr, ReadAs<54>, WriteAs<54>, kMpegCaps, kMpegOptions};
const FormatFunctions g_Mpeg422Functions = {nullptr, ReadAs<71>, WriteAs<71>, kMpegCaps, kMpegCdpOptions};
const FormatFunctions g_MpegTriCasterFunctions = {nullptr, ReadAs<79>, WriteAs<79>, kMpegCaps, kMpegOptions};
