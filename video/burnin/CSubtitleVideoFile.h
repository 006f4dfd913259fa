// Subtitle burn-in into an AVI copy of a video: every frame decoded, the due caption rendered at the frame
// size and blended in, the frame compressed with the chosen compressor (or stored as full frames); the
// sound copied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "video/burnin/BurnInVideo.h"

class CByteSink;
class CQuilloDoc;
struct FormatContext;
struct VideoCompressor;

class CSubtitleVideoFile {
public:
  virtual ~CSubtitleVideoFile() = default;
  // Burns the program's captions into strInput from the time-code frame count nStartFrame on (the first
  // frame's), compressed with the compressor chosen in the compressor dialog from the list (*pIndex
  // preselected, the choice on return). 0, kFormatNoOutput or a job result.
  int SubtitleVideoFile(const std::string& strInput, CByteSink& sink, int64_t nStartFrame, int* pIndex,
                        const std::vector<VideoCompressor>& compressors, const CQuilloDoc& doc,
                        const FormatContext& ctx);

  BurnInStats m_stats;
};
