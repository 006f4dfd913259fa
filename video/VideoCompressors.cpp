/*
 * Asks FFmpeg which video encoders a muxer accepts, and finds an entry again by its encoder name.
 * The two functions share one rule: the uncompressed entry is appended after the sort, so the last
 * index doubles as the result of a failed lookup.
 */
#include "video/VideoCompressors.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

std::vector<VideoCompressor> ListVideoCompressors(const char* pszMuxer) {
  std::vector<VideoCompressor> list;
  const AVOutputFormat* muxer = av_guess_format(pszMuxer, nullptr, nullptr);
  void* it = nullptr;
  while (const AVCodec* codec = av_codec_iterate(&it)) {
    if (codec->type != AVMEDIA_TYPE_VIDEO || !av_codec_is_encoder(codec)) continue;
    if (codec->id == AV_CODEC_ID_RAWVIDEO) continue;  // the uncompressed entry stands last
    // Hardware encoders need a device this program does not open; experimental ones are not offered.
    if (codec->capabilities & (AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_EXPERIMENTAL)) continue;
    // An unknown muxer name turns down every codec here, leaving the uncompressed entry alone in
    // the list. A negative answer from the query counts as a refusal too.
    if (!muxer || avformat_query_codec(muxer, codec->id, FF_COMPLIANCE_NORMAL) != 1) continue;
    list.push_back({codec->long_name ? codec->long_name : codec->name, codec->name});
  }
  std::sort(list.begin(), list.end(),
            [](const VideoCompressor& a, const VideoCompressor& b) { return a.strName < b.strName; });
  list.push_back({kFullFramesUncompressed, "rawvideo"});
  return list;
}

int FindVideoCompressor(const std::vector<VideoCompressor>& list, const std::string& strEncoder) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].strEncoder == strEncoder) return static_cast<int>(i);
  }
  // An empty list gives -1, which must not be used as an index.
  return static_cast<int>(list.size()) - 1;
}
