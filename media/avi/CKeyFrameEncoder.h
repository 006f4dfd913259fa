// A libavcodec video encoder for the black videos: every picture compressed alone as a key frame (a stored
// frame may stand for many later ones), the caller's pixels converted to the encoder's format.
#pragma once

#include <cstdint>
#include <string>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class CKeyFrameEncoder {
public:
  CKeyFrameEncoder() = default;
  ~CKeyFrameEncoder();
  CKeyFrameEncoder(const CKeyFrameEncoder&) = delete;
  CKeyFrameEncoder& operator=(const CKeyFrameEncoder&) = delete;

  // Opens encoder strName for w x h pictures in nSourceFormat (an AVPixelFormat) at nRate / 100 frames per
  // second. nEncoderFormat: the encoder's pixel format, or -1 for the one closest to the source. FALSE when
  // the encoder is missing or refuses.
  bool Open(const std::string& strName, int w, int h, int nSourceFormat, int nEncoderFormat, int nRate);
  // Compresses one picture (rows of nStride bytes from pRows; a negative stride reads bottom-up pictures
  // from their last row); bKey tells whether the output is a key frame.
  bool Encode(const uint8_t* pRows, int nStride, int64_t nPts, std::string& out, bool& bKey);

  const AVCodecContext* Context() const { return m_ctx; }
  int EncoderFormat() const;
  // The codec's id (an AVCodecID).
  int CodecId() const;

private:
  AVCodecContext* m_ctx = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_packet = nullptr;
  SwsContext* m_sws = nullptr;
};
