// The media layer's caption calls until the media workflows are built (see CMediaCaptionStandIn.h).
#include "media/CMediaCaptionStandIn.h"

#include "media/mpeg/MpegDocEntries.h"
#include "media/mxf/MxfDocEntries.h"
#include "platform/Reporter.h"

int CMediaCaptionStandIn::Extract(const std::string&, const std::string&, int, IReporter&) {
  return kMediaGeneralFailure;
}

int CMediaCaptionStandIn::Insert(const std::string&, const std::string&, const std::string&, int, int64_t,
                                 IReporter&) {
  return kMediaGeneralFailure;
}

int CMediaCaptionStandIn::GetMediaInfo(const std::string&, MediaFileInfo&) { return kMediaGeneralFailure; }

int CMediaCaptionStandIn::RunEmbedCaptionsWorkflow(const std::string&, const std::string&, const std::string&,
                                                   const char*) {
  return kMediaGeneralFailure;
}

bool CMediaCaptionStandIn::FindMpegId(IReporter& reporter) {
  reporter.Message("Unable to find the Manzanita software (MPEGID.EXE).", ReportIcon::Error);
  return false;
}

int CMediaCaptionStandIn::RunMpegId(const std::string&, const std::string&, MpegStreamStart&) {
  return kMediaGeneralFailure;
}

int CMediaCaptionStandIn::LoadMpegCaptions(int nFormatId, const ImportOptions& options, CQuilloDoc& doc,
                                           const FormatContext& ctx) {
  return ::LoadMpegCaptions(nFormatId, options, doc, ctx);
}

int CMediaCaptionStandIn::SaveMpegCaptions(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options,
                                           CByteSink& sink, const FormatContext& ctx) {
  return ::SaveMpegCaptions(nFormatId, doc, options, sink, ctx);
}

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
