// Captions into the MPEG-2 video of a transport stream (the ATSC exports with UseManzanita): the stream is
// described, its video elementary stream demultiplexed into a private folder of the run, captioned there as
// an elementary stream and multiplexed again with the audio packets copied, keeping PIDs, program number,
// PMT PID and timestamps, or taking them from the remux configuration or template.
#pragma once

#include <string>

class CByteSink;
class CCaptionCache;
struct CaptionEmbedSettings;
struct ExportOptions;
struct FormatContext;

// 0 or an error id (formats/common/IMediaCaptionLayer.h); the reason of a failure is logged or shown.
int SaveMpegTransportCaptions(int nTarget, const ExportOptions& options, const CCaptionCache& cache,
                              int nTimeCodeMode, const std::string& strStartTimeCode,
                              const CaptionEmbedSettings& settings, CByteSink& sink, const FormatContext& ctx,
                              int64_t* pEndFrame = nullptr);
