// The media layer's caption calls until the media workflows are built (see CMediaCaptionStandIn.h).
#include "media/CMediaCaptionStandIn.h"

#include "media/avi/NleBlackVideo.h"
#include "media/avi/Yuy2Avi.h"
#include "document/ExportOptions.h"
#include "media/avi/Nle720Avi.h"
#include "media/mpeg/MpegDocEntries.h"
#include "media/mxf/MxfDocEntries.h"
#include "media/outside/Mpeg422Captions.h"
#include "media/outside/TransportStreamConfig.h"
#include "media/outside/TransportStreamMux.h"
#include "platform/Reporter.h"

// Refuses extraction, insertion, the media probe and the embedding workflow with
// kMediaGeneralFailure, but identifies transport streams and reads and writes the media formats by
// calling free functions. The format id is the first argument where an entry needs one: for MPEG
// it chooses between two families of functions, and for the black videos it is moved into the
// options. The methods use no members, so they can be called in any order, and the result of the
// free function goes back to the caller unchanged.
int CMediaCaptionStandIn::Extract(const std::string&, const std::string&, int, IReporter&) {
  return kMediaGeneralFailure;
}

int CMediaCaptionStandIn::Insert(const std::string&, const std::string&, const std::string&, int, int64_t,
                                 IReporter&) {
  return kMediaGeneralFailure;
}

// The info structure is not filled, so its contents mean nothing after this call.
int CMediaCaptionStandIn::GetMediaInfo(const std::string&, MediaFileInfo&) { return kMediaGeneralFailure; }

int CMediaCaptionStandIn::RunEmbedCaptionsWorkflow(const std::string&, const std::string&, const std::string&,
                                                   const char*) {
  return kMediaGeneralFailure;
}

// The stream identification runs in process (media/outside/): it is always there.
bool CMediaCaptionStandIn::FindMpegId(IReporter&) { return true; }

int CMediaCaptionStandIn::RunMpegId(const std::string& strInput, const std::string&, MpegStreamStart& start) {
  TransportStreamInfo info;
  // A failed probe returns before start is touched; the duration and the description are set only
  // together.
  if (ProbeTransportStream(strInput, info) != Ts_Ok) return kMediaOpenFailed;
  start.nHours = info.nDurationHours;
  start.nMinutes = info.nDurationMinutes;
  start.nSeconds = info.nDurationSeconds;
  const std::string text = CTransportStreamConfig().BuildConfig(info, {}, {}, {}, {}, false);
  start.strDescription.assign(text.begin(), text.end());
  return 0;
}

// Ids 71 and 79 go to the 4:2:2 waveform reader and every other id to the MPEG reader, so 52
// reaches ::LoadMpegCaptions. The leading :: is essential: without it the name would find this
// method, which would call itself without end.
int CMediaCaptionStandIn::LoadMpegCaptions(int nFormatId, const ImportOptions& options, CQuilloDoc& doc,
                                           const FormatContext& ctx) {
  if (nFormatId == 71 || nFormatId == 79) return LoadMpeg422Captions(nFormatId, options, doc, ctx);
  return ::LoadMpegCaptions(nFormatId, options, doc, ctx);
}

// Splits the ids as LoadMpegCaptions does; the two must agree, or a format would be written by one
// family and read by the other.
int CMediaCaptionStandIn::SaveMpegCaptions(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options,
                                           CByteSink& sink, const FormatContext& ctx) {
  if (nFormatId == 71 || nFormatId == 79) return SaveMpeg422Captions(nFormatId, doc, options, sink, ctx);
  return ::SaveMpegCaptions(nFormatId, doc, options, sink, ctx);
}

// The :: selects the free function of the same name, here and in the methods below.
int CMediaCaptionStandIn::LoadMxfCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return ::LoadMxfCaptions(options, doc, ctx);
}

int CMediaCaptionStandIn::SaveMxfCaptions(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options,
                                          CByteSink& sink, const FormatContext& ctx) {
  return ::SaveMxfCaptions(nFormatId, doc, options, sink, ctx);
}

int CMediaCaptionStandIn::SaveAvidAaf(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options,
                                      CByteSink& sink, const FormatContext& ctx) {
  return ::SaveAvidAaf(nFormatId, doc, options, sink, ctx);
}

// The free function takes no id argument but reads the format from the options, so the id is set
// in a copy and the caller's const options stay unchanged.
int CMediaCaptionStandIn::SaveNleBlackVideo(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options,
                                            CByteSink& sink, const FormatContext& ctx) {
  ExportOptions run = options;
  run.ExportFileType = nFormatId;
  return ::SaveNleBlackVideo(doc, run, sink, ctx, 0);
}

int CMediaCaptionStandIn::LoadYuy2AviCaptions(const ImportOptions& options, CQuilloDoc& doc,
                                              const FormatContext& ctx) {
  return ::LoadYuy2AviCaptions(options, doc, ctx);
}

int CMediaCaptionStandIn::SaveYuy2AviCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                                              const FormatContext& ctx) {
  return ::SaveYuy2AviCaptions(doc, options, sink, ctx);
}

int CMediaCaptionStandIn::LoadNleAviCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return ::LoadNleAviCaptions(options, doc, ctx);
}

int CMediaCaptionStandIn::SaveNleAviCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                                             const FormatContext& ctx) {
  return ::SaveNleAviCaptions(doc, options, sink, ctx);
}
