// The black videos' key-frame encoder (see CKeyFrameEncoder.h).
#include "media/avi/CKeyFrameEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

// Turns single pictures into compressed key frames through libavcodec, with libswscale converting
// the pixels on the way. Open allocates the codec context, frame, packet and scaler, and must have
// returned true before Encode is called; Encode then reuses them for each picture. The destructor
// also copes with an Open that stopped halfway, since these free functions accept null.
CKeyFrameEncoder::~CKeyFrameEncoder() {
  sws_freeContext(m_sws);
  av_frame_free(&m_frame);
  av_packet_free(&m_packet);
  avcodec_free_context(&m_ctx);
}

bool CKeyFrameEncoder::Open(const std::string& strName, int w, int h, int nSourceFormat, int nEncoderFormat,
                            int nRate) {
  const AVCodec* codec = avcodec_find_encoder_by_name(strName.c_str());
  if (!codec) return false;
  m_ctx = avcodec_alloc_context3(codec);
  m_frame = av_frame_alloc();
  m_packet = av_packet_alloc();
  if (!m_ctx || !m_frame || !m_packet) return false;
  const AVPixelFormat source = static_cast<AVPixelFormat>(nSourceFormat);
  AVPixelFormat fmt = nEncoderFormat >= 0 ? static_cast<AVPixelFormat>(nEncoderFormat) : source;
  // Without a requested format the encoder's own list decides; with no list either, the source
  // format stays.
  if (nEncoderFormat < 0 && codec->pix_fmts) fmt = avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, source, 0, nullptr);
  m_ctx->width = w;
  m_ctx->height = h;
  m_ctx->pix_fmt = fmt;
  // One tick is one picture: nRate 2997 gives 100/2997 of a second, so nPts counts pictures.
  m_ctx->time_base = AVRational{100, nRate};
  m_ctx->framerate = AVRational{nRate, 100};
  m_ctx->gop_size = 1;  // every picture a key frame
  m_ctx->max_b_frames = 0;
  if (avcodec_open2(m_ctx, codec, nullptr) < 0) return false;
  m_frame->format = fmt;
  m_frame->width = w;
  m_frame->height = h;
  if (av_frame_get_buffer(m_frame, 0) < 0) return false;
  m_sws = sws_getContext(w, h, source, w, h, fmt, SWS_POINT, nullptr, nullptr, nullptr);
  return m_sws != nullptr;
}

int CKeyFrameEncoder::EncoderFormat() const { return m_ctx ? m_ctx->pix_fmt : -1; }
int CKeyFrameEncoder::CodecId() const { return m_ctx ? m_ctx->codec_id : 0; }

bool CKeyFrameEncoder::Encode(const uint8_t* pRows, int nStride, int64_t nPts, std::string& out, bool& bKey) {
  // The encoder may still hold the last picture's buffer; this gives the frame its own copy before
  // it is overwritten.
  if (!m_ctx || av_frame_make_writable(m_frame) < 0) return false;
  const int h = m_ctx->height;
  // With a stride of -2160 and 486 rows, reading starts 2160 * 485 bytes in, at the last row, and
  // steps backwards.
  const uint8_t* src[1] = {nStride < 0 ? pRows + size_t(-nStride) * size_t(h - 1) : pRows};
  const int stride[1] = {nStride};
  sws_scale(m_sws, src, stride, 0, h, m_frame->data, m_frame->linesize);
  m_frame->pts = nPts;
  m_frame->pict_type = AV_PICTURE_TYPE_I;
  if (avcodec_send_frame(m_ctx, m_frame) < 0) return false;
  out.clear();
  bKey = true;
  while (true) {
    const int r = avcodec_receive_packet(m_ctx, m_packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
    if (r < 0) return false;
    out.append(reinterpret_cast<const char*>(m_packet->data), size_t(m_packet->size));
    bKey = bKey && (m_packet->flags & AV_PKT_FLAG_KEY);
    av_packet_unref(m_packet);
  }
  // An encoder that holds the picture back yields no bytes, which counts as failure.
  return !out.empty();
}
