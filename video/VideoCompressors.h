// The video compressors a container takes, as the video exports offer them: every FFmpeg video encoder the
// muxer accepts, by its long name, and "Full Frames (Uncompressed)" as the last entry.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kFullFramesUncompressed = "Full Frames (Uncompressed)";

struct VideoCompressor {
  std::string strName;     // what the list shows
  std::string strEncoder;  // the FFmpeg encoder's name; "rawvideo" for the uncompressed entry
};

// The compressors muxer pszMuxer ("avi", "mov", "mp4" ...) takes, sorted by name; the uncompressed entry is
// last and always there.
std::vector<VideoCompressor> ListVideoCompressors(const char* pszMuxer);

// The index of the entry whose encoder is strEncoder, else the last (uncompressed) entry.
int FindVideoCompressor(const std::vector<VideoCompressor>& list, const std::string& strEncoder);
