// Probe and test helper: the A/53 cc_data of each picture of a video file, taken through FFmpeg's
// libraries (the decoder hands each picture's caption data out as frame side data), in presentation order
// with the picture's frame number from the first picture.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

struct A53Picture {
  int64_t m_nFrame = 0;
  std::vector<uint8_t> m_ccData;  // cc_count triplets: marker, data 1, data 2
};

struct A53CaptionData {
  double m_fFrameRate = 0;
  std::vector<A53Picture> m_pictures;  // only pictures that carry caption data
};

// FALSE when the file cannot be opened or has no video stream.
inline bool ReadA53CaptionData(const std::string& strPath, A53CaptionData& out) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, strPath.c_str(), nullptr, nullptr) < 0) return false;
  bool bOk = false;
  AVCodecContext* ctx = nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  do {
    if (avformat_find_stream_info(fmt, nullptr) < 0) break;
    const AVCodec* codec = nullptr;
    const int nStream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (nStream < 0 || !codec) break;
    AVStream* st = fmt->streams[nStream];
    ctx = avcodec_alloc_context3(codec);
    if (!ctx || avcodec_parameters_to_context(ctx, st->codecpar) < 0) break;
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, nullptr) < 0) break;
    const AVRational rate = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
    out.m_fFrameRate = rate.den ? double(rate.num) / rate.den : 0;
    int64_t nFirst = AV_NOPTS_VALUE;
    int64_t nCounter = 0;
    auto drain = [&]() {
      while (avcodec_receive_frame(ctx, frame) == 0) {
        int64_t ts = frame->best_effort_timestamp;
        int64_t nFrame = nCounter;
        if (ts != AV_NOPTS_VALUE && rate.num) {
          if (nFirst == AV_NOPTS_VALUE) nFirst = ts;
          // frames = (ts - first) * time_base * rate, rounded
          nFrame = av_rescale_q_rnd(ts - nFirst, st->time_base, av_inv_q(rate),
                                    static_cast<AVRounding>(AV_ROUND_NEAR_INF));
        }
        ++nCounter;
        if (AVFrameSideData* sd = av_frame_get_side_data(frame, AV_FRAME_DATA_A53_CC)) {
          A53Picture pic;
          pic.m_nFrame = nFrame;
          pic.m_ccData.assign(sd->data, sd->data + sd->size - sd->size % 3);
          out.m_pictures.push_back(std::move(pic));
        }
        av_frame_unref(frame);
      }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == nStream && avcodec_send_packet(ctx, pkt) >= 0) drain();
      av_packet_unref(pkt);
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    bOk = true;
  } while (false);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  avformat_close_input(&fmt);
  return bOk;
}
