// The media file and decoder of the caption extraction library on libavformat and libavcodec: an input
// opened with its video stream's rate, length and start time code, and a video decoder that hands every
// decoded frame to a callback.
#pragma once

#include <functional>
#include <string>

#include "formats/common/IMediaCaptionLayer.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

class CBwkMediaInput {
public:
  CBwkMediaInput() = default;
  ~CBwkMediaInput();
  CBwkMediaInput(const CBwkMediaInput&) = delete;
  CBwkMediaInput& operator=(const CBwkMediaInput&) = delete;

  // 0, kMediaOpenFailed or kMediaReadFailed (the streams cannot be read).
  int Open(const std::string& strPath);
  AVFormatContext* Format() const { return m_pFormat; }
  // The video stream's index, -1 when there is none.
  int VideoIndex() const { return m_nVideo; }
  // The video's facts: rate (average, else the stream's base rate), frames (counted by the container, else
  // duration times rate), first frame from the time code the container or a time-code track carries.
  const MediaFileInfo& Info() const { return m_info; }
  // The container's name as libavformat knows it ("mov,mp4,m4a,3gp,3g2,mj2", "mpegts", "h264").
  std::string FormatName() const;

private:
  AVFormatContext* m_pFormat = nullptr;
  int m_nVideo = -1;
  MediaFileInfo m_info;
};

// The frame count of a time-code text ("hh:mm:ss:ff", ";" or "." before the frames for drop frame) at a rate
// of nFramesPerSecond nominal frames; -1 when it is no time code.
int64_t TimecodeTextFrames(const std::string& strText, int nFramesPerSecond, bool& bDrop);

class CBwkDecoder {
public:
  using FrameFn = std::function<void(AVFrame*)>;
  CBwkDecoder() = default;
  ~CBwkDecoder();
  CBwkDecoder(const CBwkDecoder&) = delete;
  CBwkDecoder& operator=(const CBwkDecoder&) = delete;

  // 0, or kMediaCodecUnsupported when the stream's codec has no decoder or it does not open. bFast: the
  // pictures are not needed (loop filter and inverse transforms skipped).
  int Open(const AVStream* pStream, bool bFast = false);
  // Sends a packet (null: drain) and passes every frame that comes out. 0, or -1 on a decoding failure
  // that ends the stream.
  int Send(const AVPacket* pPacket, const FrameFn& fn);

private:
  AVCodecContext* m_pCodec = nullptr;
  AVFrame* m_pFrame = nullptr;
};
