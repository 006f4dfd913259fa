// Owning handles of FFmpeg's objects: an opened input, an output context with the I/O context the caller gave
// it, an I/O context, a codec context, a frame, a packet and a scaler, each freed by its library call when the handle goes.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

struct FfInputClose {
  void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct FfOutputFree {
  void operator()(AVFormatContext* p) const {
    if (p->pb) {
      av_freep(&p->pb->buffer);
      avio_context_free(&p->pb);
    }
    avformat_free_context(p);
  }
};
// An I/O context of the caller's own with the buffer it was made with.
struct FfIoFree {
  void operator()(AVIOContext* p) const {
    if (p) av_freep(&p->buffer);
    avio_context_free(&p);
  }
};
struct FfCodecFree {
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FfFrameFree {
  void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct FfPacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FfScaleFree {
  void operator()(SwsContext* p) const { sws_freeContext(p); }
};
using InputPtr = std::unique_ptr<AVFormatContext, FfInputClose>;
using OutputPtr = std::unique_ptr<AVFormatContext, FfOutputFree>;
using IoPtr = std::unique_ptr<AVIOContext, FfIoFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, FfCodecFree>;
using FramePtr = std::unique_ptr<AVFrame, FfFrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, FfPacketFree>;
using ScalePtr = std::unique_ptr<SwsContext, FfScaleFree>;
