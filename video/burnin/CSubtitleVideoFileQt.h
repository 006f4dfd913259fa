// Subtitle burn-in into a QuickTime or MP4 copy of a movie: every video frame decoded, the due caption
// rendered at the frame size and blended in, the frame compressed with the chosen compressor; sound,
// time-code, caption ('c608') and text tracks copied unchanged. Export 108 restyles the captions as
// broadcast closed captions (white bold monospaced text on black).
#pragma once

#include <cstdint>
#include <string>

#include "video/burnin/BurnInVideo.h"

class CByteSink;
class CQuilloDoc;
class IReporter;
struct ExportOptions;
struct FormatContext;

class CSubtitleVideoFileQt {
public:
  // The burn-in of export nExportType (103 or 108) of strInput into the sink (the container by the
  // extension of strOutputName: mp4, m4v, 3gp, else mov). 0, kFormatNoOutput or a job result.
  int SubtitleVideoFileQt(const std::string& strInput, const std::string& strOutputName, const CQuilloDoc& doc,
                          int nExportType, CByteSink& sink, const FormatContext& ctx);
  // The frame size of a movie: 0 done; 1 the file cannot be opened; 2 no movie can be made from it; 3 it has
  // no video track (each after its message).
  static int GetInfoQt(const std::string& strInput, int32_t& nWidth, int32_t& nHeight, IReporter& reporter);

  // The muxer of an output name's extension.
  static const char* MuxerOf(const std::string& strOutputName);

  BurnInStats m_stats;  // what the last run did
};
