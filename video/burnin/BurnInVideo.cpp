// The burn-in loop (see BurnInVideo.h).
#include "video/burnin/BurnInVideo.h"

#include "platform/Reporter.h"
#include "video/burnin/MovTimeCode.h"
#include "video/FfmpegHandles.h"

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// The output context, closed (and its file) however the run ends.
struct Output {
  AVFormatContext* p = nullptr;
  ~Output() {
    if (!p) return;
    if (!(p->oformat->flags & AVFMT_NOFILE) && p->pb) avio_closep(&p->pb);
    avformat_free_context(p);
  }
};

std::string AvError(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

int FirstVideoStream(const AVFormatContext* fc) {
  for (unsigned i = 0; i < fc->nb_streams; ++i) {
    const AVStream* s = fc->streams[i];
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
      return static_cast<int>(i);
  }
  return -1;
}

BurnInOpen OpenInput(const std::string& path, InputPtr& in) {
  // Failures come back as results; libav's own lines would only reach the terminal.
  if (av_log_get_level() > AV_LOG_FATAL) av_log_set_level(AV_LOG_FATAL);
  if (std::FILE* f = std::fopen(path.c_str(), "rb"))
    std::fclose(f);
  else
    return BurnInOpen::NotOpened;
  AVFormatContext* fc = nullptr;
  if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0) return BurnInOpen::NoMovie;
  in.reset(fc);
  if (avformat_find_stream_info(fc, nullptr) < 0) return BurnInOpen::NoMovie;
  return FirstVideoStream(fc) < 0 ? BurnInOpen::NoVideo : BurnInOpen::Ok;
}

// A pixel layout the blend writes into: 8-bit components, packed or planar, RGB or YUV.
bool Blendable(AVPixelFormat f) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
  if (!d || d->nb_components < 3 || (d->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL |
                                                AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_FLOAT)))
    return false;
  for (int c = 0; c < 3; ++c)
    if (d->comp[c].depth != 8 || d->comp[c].shift != 0) return false;
  // Semi-planar chroma (NV12) shares a plane: not handled here, it is converted first.
  if (!(d->flags & AV_PIX_FMT_FLAG_RGB) && d->comp[1].plane == d->comp[2].plane) return false;
  return true;
}

// The caption colour in the frame's components (RGB as it stands; YUV by BT.601 or BT.709, limited or full
// range), 8 bits each.
struct ColourMap {
  bool bYuv = false, bFull = false, b709 = false;
  void Map(uint32_t argb, int out[3]) const {
    const int r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
    if (!bYuv) {
      out[0] = r;
      out[1] = g;
      out[2] = b;
      return;
    }
    // Fixed point (x 65536) luma and colour-difference weights.
    const int kr = b709 ? 13933 : 19595, kg = b709 ? 46871 : 38470, kb = b709 ? 4732 : 7471;
    const int y = (kr * r + kg * g + kb * b + 32768) >> 16;
    const int cb = (b - y) * (b709 ? 35098 : 36962) / 65536;  // (B - Y) / (2 (1 - Kb))
    const int cr = (r - y) * (b709 ? 41292 : 46727) / 65536;  // (R - Y) / (2 (1 - Kr))
    if (bFull) {
      out[0] = y;
      out[1] = std::clamp(cb + 128, 0, 255);
      out[2] = std::clamp(cr + 128, 0, 255);
    } else {
      out[0] = 16 + (y * 219 + 127) / 255;
      out[1] = std::clamp(128 + (cb * 224 + (cb >= 0 ? 127 : -127)) / 255, 16, 240);
      out[2] = std::clamp(128 + (cr * 224 + (cr >= 0 ? 127 : -127)) / 255, 16, 240);
    }
  }
};

inline uint8_t Mix(int frame, int caption, int a) {
  return static_cast<uint8_t>(std::clamp((frame * (255 - a) + caption * a) / 255, 0, 255));
}

// Blends the bottom-up ARGB caption image into the frame inside the box: alpha 0 keeps the frame, 255 takes
// the caption, anything between mixes. Subsampled chroma takes the block's mean alpha and alpha-weighted
// colour.
void BlendCaption(AVFrame* f, const uint32_t* caption, const BurnInBox& box, const ColourMap& map) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
  const int w = f->width, h = f->height;
  const int x0 = std::clamp(box.left, 0, w), x1 = std::clamp(box.right, 0, w);
  const int y0 = std::clamp(box.top, 0, h), y1 = std::clamp(box.bottom, 0, h);
  auto at = [&](int x, int y) { return caption[static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + x]; };
  const bool bSub = map.bYuv && (d->log2_chroma_w || d->log2_chroma_h);
  for (int c = 0; c < 3; ++c) {
    const AVComponentDescriptor& cd = d->comp[c];
    const int sw = (c > 0 && bSub) ? d->log2_chroma_w : 0, sh = (c > 0 && bSub) ? d->log2_chroma_h : 0;
    uint8_t* plane = f->data[cd.plane];
    const int stride = f->linesize[cd.plane];
    if (sw == 0 && sh == 0) {
      for (int y = y0; y < y1; ++y) {
        uint8_t* line = plane + static_cast<ptrdiff_t>(y) * stride + cd.offset;
        for (int x = x0; x < x1; ++x) {
          const uint32_t p = at(x, y);
          const int a = static_cast<int>(p >> 24);
          if (a == 0) continue;
          int v[3];
          map.Map(p, v);
          uint8_t& dst = line[static_cast<ptrdiff_t>(x) * cd.step];
          dst = a == 255 ? static_cast<uint8_t>(v[c]) : Mix(dst, v[c], a);
        }
      }
      continue;
    }
    const int bw = 1 << sw, bh = 1 << sh;
    for (int cy = y0 >> sh; cy <= (y1 - 1) >> sh; ++cy) {
      uint8_t* line = plane + static_cast<ptrdiff_t>(cy) * stride + cd.offset;
      for (int cx = x0 >> sw; cx <= (x1 - 1) >> sw; ++cx) {
        int64_t sumA = 0, sumAV = 0;
        int n = 0;
        for (int yy = cy << sh; yy < std::min(h, (cy + 1) << sh); ++yy)
          for (int xx = cx << sw; xx < std::min(w, (cx + 1) << sw); ++xx) {
            ++n;
            const uint32_t p = at(xx, yy);
            const int a = static_cast<int>(p >> 24);
            if (a == 0) continue;
            int v[3];
            map.Map(p, v);
            sumA += a;
            sumAV += int64_t(a) * v[c];
          }
        if (sumA == 0 || n == 0) continue;
        (void)bw;
        (void)bh;
        const int a = static_cast<int>(sumA / n);
        const int v = static_cast<int>(sumAV / sumA);
        uint8_t& dst = line[static_cast<ptrdiff_t>(cx) * cd.step];
        dst = a == 255 ? static_cast<uint8_t>(v) : Mix(dst, v, a);
      }
    }
  }
}

// The encoder's pixel layout nearest the decoder's.
AVPixelFormat EncoderFormat(const AVCodec* enc, AVPixelFormat src, const std::string& muxer) {
  if (enc->id == AV_CODEC_ID_RAWVIDEO) return muxer == "avi" ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_RGB24;
  if (!enc->pix_fmts) return src;
  for (const AVPixelFormat* p = enc->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
    if (*p == src) return src;
  return avcodec_find_best_pix_fmt_of_list(enc->pix_fmts, src, 0, nullptr);
}

// Copies what the container takes of a stream that is not the burnt video: sound always, and with
// bAllTracks time code, captions, text and other data.
bool WantStream(const AVStream* s, bool bAllTracks) {
  const AVMediaType t = s->codecpar->codec_type;
  if (t == AVMEDIA_TYPE_AUDIO) return true;
  return bAllTracks && (t == AVMEDIA_TYPE_SUBTITLE || t == AVMEDIA_TYPE_DATA);
}

constexpr uint32_t kTmcdTag = MKTAG('t', 'm', 'c', 'd');

// The frame in another layout (and size), into dst's own buffer.
bool Convert(ScalePtr& sws, const AVFrame* src, AVFrame* dst, AVPixelFormat fmt, int w, int h) {
  sws.reset(sws_getCachedContext(sws.release(), src->width, src->height, static_cast<AVPixelFormat>(src->format), w,
                                 h, fmt, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                 nullptr));
  av_frame_unref(dst);
  dst->format = fmt;
  dst->width = w;
  dst->height = h;
  if (!sws || av_frame_get_buffer(dst, 0) < 0) return false;
  sws_scale(sws.get(), src->data, src->linesize, 0, src->height, dst->data, dst->linesize);
  av_frame_copy_props(dst, src);
  return true;
}

// libavfilter, loaded when the first composited export runs: linked in, its many dependencies would load
// with every start of the program.
struct AvFilterApi {
  const AVFilter* (*get_by_name)(const char*) = nullptr;
  AVFilterGraph* (*graph_alloc)() = nullptr;
  AVFilterContext* (*graph_alloc_filter)(AVFilterGraph*, const AVFilter*, const char*) = nullptr;
  void (*graph_free)(AVFilterGraph**) = nullptr;
  int (*init_dict)(AVFilterContext*, AVDictionary**) = nullptr;
  int (*link)(AVFilterContext*, unsigned, AVFilterContext*, unsigned) = nullptr;
  int (*graph_config)(AVFilterGraph*, void*) = nullptr;
  AVBufferSrcParameters* (*src_parameters_alloc)() = nullptr;
  int (*src_parameters_set)(AVFilterContext*, AVBufferSrcParameters*) = nullptr;
  int (*src_add_frame_flags)(AVFilterContext*, AVFrame*, int) = nullptr;
  int (*sink_get_frame)(AVFilterContext*, AVFrame*) = nullptr;
  bool bLoaded = false;

  static const AvFilterApi& Get() {
    static const AvFilterApi api = [] {
      AvFilterApi a;
      const std::string name = "libavfilter.so." + std::to_string(LIBAVFILTER_VERSION_MAJOR);
      void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!h) return a;
      auto sym = [h](auto& fn, const char* n) { fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, n)); return fn != nullptr; };
      a.bLoaded = sym(a.get_by_name, "avfilter_get_by_name") && sym(a.graph_alloc, "avfilter_graph_alloc") &&
                  sym(a.graph_alloc_filter, "avfilter_graph_alloc_filter") && sym(a.graph_free, "avfilter_graph_free") &&
                  sym(a.init_dict, "avfilter_init_dict") && sym(a.link, "avfilter_link") &&
                  sym(a.graph_config, "avfilter_graph_config") &&
                  sym(a.src_parameters_alloc, "av_buffersrc_parameters_alloc") &&
                  sym(a.src_parameters_set, "av_buffersrc_parameters_set") &&
                  sym(a.src_add_frame_flags, "av_buffersrc_add_frame_flags") &&
                  sym(a.sink_get_frame, "av_buffersink_get_frame");
      return a;
    }();
    return api;
  }
};

// The compositing graph: the movie's frames on the overlay filter's main input, the caption frames (BGRA,
// transparent where there is no caption) on its second, the result in the encoder's layout. Built filter by
// filter with typed options.
struct OverlayGraph {
  AVFilterGraph* graph = nullptr;
  AVFilterContext *main = nullptr, *captions = nullptr, *sink = nullptr;
  ~OverlayGraph() {
    if (graph) AvFilterApi::Get().graph_free(&graph);
  }

  static AVFilterContext* Source(AVFilterGraph* g, const char* name, int w, int h, AVPixelFormat fmt, AVRational tb,
                                 AVRational sar) {
    const AvFilterApi& api = AvFilterApi::Get();
    AVFilterContext* c = api.graph_alloc_filter(g, api.get_by_name("buffer"), name);
    if (!c) return nullptr;
    AVBufferSrcParameters* par = api.src_parameters_alloc();
    if (!par) return nullptr;
    par->format = fmt;
    par->width = w;
    par->height = h;
    par->time_base = tb;
    par->sample_aspect_ratio = sar.num > 0 ? sar : AVRational{1, 1};
    const int e = api.src_parameters_set(c, par);
    av_free(par);
    if (e < 0 || api.init_dict(c, nullptr) < 0) return nullptr;
    return c;
  }

  bool Build(int w, int h, AVPixelFormat srcFmt, AVRational tb, AVRational sar, AVPixelFormat outFmt) {
    const AvFilterApi& api = AvFilterApi::Get();
    if (!api.bLoaded) return false;
    graph = api.graph_alloc();
    if (!graph) return false;
    main = Source(graph, "main", w, h, srcFmt, tb, sar);
    captions = Source(graph, "captions", w, h, AV_PIX_FMT_BGRA, tb, {1, 1});
    AVFilterContext* overlay = api.graph_alloc_filter(graph, api.get_by_name("overlay"), "overlay");
    sink = api.graph_alloc_filter(graph, api.get_by_name("buffersink"), "out");
    if (!main || !captions || !overlay || !sink) return false;
    if (av_opt_set(overlay, "format", "auto", AV_OPT_SEARCH_CHILDREN) < 0 ||
        av_opt_set(overlay, "eof_action", "pass", AV_OPT_SEARCH_CHILDREN) < 0 || api.init_dict(overlay, nullptr) < 0)
      return false;
    const AVPixelFormat fmts[] = {outFmt, AV_PIX_FMT_NONE};
    if (av_opt_set_int_list(sink, "pix_fmts", fmts, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN) < 0 ||
        api.init_dict(sink, nullptr) < 0)
      return false;
    // The sink takes only the encoder's layout: libavfilter puts the conversion in front of it.
    return api.link(main, 0, overlay, 0) == 0 && api.link(captions, 0, overlay, 1) == 0 &&
           api.link(overlay, 0, sink, 0) == 0 && api.graph_config(graph, nullptr) >= 0;
  }
};

}  // namespace

int FrameRateCode(double r, double* pNorm) {
  struct Window {
    double lo, hi, value;
    int code;
  };
  static const Window kWindows[] = {{29.95, 29.99, 29.97, 1},   {24.98, 25.02, 25.0, 2},
                                    {23.985, 24.15, 24.0, 3},   {23.97, 23.99, 23.98, 4},
                                    {59.92, 59.96, 59.94, 6},   {49.985, 50.15, 50.0, 5},
                                    {59.985, 60.15, 60.0, 7}};
  for (const Window& w : kWindows)
    if (r >= w.lo && r <= w.hi) {
      if (pNorm) *pNorm = w.value;
      return w.code;
    }
  if (pNorm) *pNorm = r;
  return -1;
}

int VideoFactorOfCode(int nCode) {
  switch (nCode) {
    case 3: case 4: return 10;
    case 5: case 6: case 7: return 4;
    default: return 8;
  }
}

std::string WhyMovieUnreadable(const std::string& strPath) {
  CMovFileBytes bytes;
  errno = 0;
  if (!bytes.Open(strPath)) return std::string(std::strerror(errno ? errno : EIO)) + ".";
  if (bytes.Size() == 0) return "The file is empty.";
  std::string why = DescribeMovAtoms(bytes);
  if (!why.empty()) return why;
  if (av_log_get_level() > AV_LOG_FATAL) av_log_set_level(AV_LOG_FATAL);
  AVFormatContext* fc = nullptr;
  int r = avformat_open_input(&fc, strPath.c_str(), nullptr, nullptr);
  if (r >= 0) {
    r = avformat_find_stream_info(fc, nullptr);
    avformat_close_input(&fc);
    if (r >= 0) return {};
  }
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(r, text, sizeof text);
  return std::string("It is not a movie file that can be read (") + text + ").";
}

BurnInOpen InspectBurnInMovie(const std::string& strPath, BurnInMovieInfo& info) {
  info = BurnInMovieInfo{};
  InputPtr in;
  const BurnInOpen r = OpenInput(strPath, in);
  if (r != BurnInOpen::Ok) return r;
  const AVStream* v = in->streams[FirstVideoStream(in.get())];
  info.bHasVideo = true;
  info.nWidth = v->codecpar->width;
  info.nHeight = v->codecpar->height;
  AVRational rate = v->avg_frame_rate.num > 0 ? v->avg_frame_rate : v->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = {30000, 1001};
  info.nRateNum = rate.num;
  info.nRateDen = rate.den;
  info.nFrames = v->nb_frames;
  CMovFileBytes bytes;
  MovTimeCodeTrack tc;
  if (bytes.Open(strPath) && ReadMovTimeCode(bytes, tc) == MovScanResult::Ok) {
    info.bHasTimeCode = true;
    info.nTcHours = tc.nHours;
    info.nTcMinutes = tc.nMinutes;
    info.nTcSeconds = tc.nSeconds;
    info.nTcFrames = tc.nFrames;
    info.nTcMode = tc.nMode;
  }
  return BurnInOpen::Ok;
}

namespace {

// One run of the burn-in loop: the movie read, its decoder, the output and its encoder, the frames and the
// compositing graph it keeps from the first packet to the trailer. The members are declared in the order the
// run makes them, so that they are released in the reverse order (the encoder before the output it writes,
// the output before the input).
class CBurnInRun {
public:
  CBurnInRun(const BurnInRequest& rq, CBurnInCaptions& captions, IReporter& reporter, BurnInStats& stats)
      : m_rq(rq), m_captions(captions), m_reporter(reporter), m_stats(stats) {}

  int Run();

private:
  int OpenDecoder();
  int OpenOutput();
  int AddStreams();
  int PrepareFrames();
  bool WriteEncoded(AVFrame* f);
  int DrainGraph();
  int OverlayFrame(AVFrame* f, int64_t n, int64_t pts);
  int ProcessFrame(AVFrame* f);
  int DrainDecoder();
  void CopyPacket(int si);
  int Finish();

  const BurnInRequest& m_rq;
  CBurnInCaptions& m_captions;
  IReporter& m_reporter;
  BurnInStats& m_stats;

  InputPtr m_in;
  int m_vIndex = -1;
  AVStream* m_ivs = nullptr;
  CodecPtr m_dctx;
  AVRational m_rate{30000, 1001};
  Output m_out;
  const AVCodec* m_enc = nullptr;
  AVPixelFormat m_encFmt = AV_PIX_FMT_NONE;
  CodecPtr m_ectx;
  int m_err = 0;
  std::vector<int> m_map;
  AVStream* m_ovs = nullptr;
  PacketPtr m_pkt, m_opkt;
  FramePtr m_frame, m_work, m_encoded;
  ScalePtr m_toWork, m_toEnc;
  // The blend's layout: the encoder's when it can be written, else the decoder's, else planar 4:4:4.
  AVPixelFormat m_workFmt = AV_PIX_FMT_NONE;
  ColourMap m_colours;
  int64_t m_duration = 0;
  bool m_bProgress = false;
  int m_lastPercent = -1;
  int64_t m_index = 0, m_nextPts = 0;
  // Frame-numbered output counts from the video's first presentation time; the copied streams keep their
  // times against it, and the muxer shifts nothing (a shift of the copied sound by less than a frame would
  // move the pictures by a whole slot).
  int64_t m_videoStart = 0;
  bool m_bAborted = false;
  int m_status = kBurnInOk;
  OverlayGraph m_overlay;
  FramePtr m_capFrame, m_filtered;
  BurnInBox m_lastBox;
  bool m_bCapDrawn = false;
  bool m_bReadFailed = false;
};

int CBurnInRun::OpenDecoder() {
  const BurnInOpen opened = OpenInput(m_rq.strInput, m_in);
  if (opened == BurnInOpen::NotOpened || opened == BurnInOpen::NoMovie) return kBurnInInputOpen;
  if (opened == BurnInOpen::NoVideo) return kBurnInNoVideo;
  m_vIndex = FirstVideoStream(m_in.get());
  m_ivs = m_in->streams[m_vIndex];

  const AVCodec* dec = avcodec_find_decoder(m_ivs->codecpar->codec_id);
  if (!dec) return kBurnInDecoder;
  m_dctx.reset(avcodec_alloc_context3(dec));
  if (!m_dctx || avcodec_parameters_to_context(m_dctx.get(), m_ivs->codecpar) < 0) return kBurnInDecoder;
  m_dctx->pkt_timebase = m_ivs->time_base;
  m_dctx->thread_count = 0;
  if (avcodec_open2(m_dctx.get(), dec, nullptr) < 0) return kBurnInDecoder;

  m_rate = m_ivs->avg_frame_rate.num > 0 ? m_ivs->avg_frame_rate : m_ivs->r_frame_rate;
  if (m_rate.num <= 0 || m_rate.den <= 0) m_rate = {30000, 1001};
  return kBurnInOk;
}

// The output and its video encoder.
int CBurnInRun::OpenOutput() {
  const AVStream* ivs = m_ivs;
  if (avformat_alloc_output_context2(&m_out.p, nullptr, m_rq.strMuxer.c_str(), m_rq.strOutput.c_str()) < 0 ||
      !m_out.p)
    return kBurnInOutput;
  m_enc = avcodec_find_encoder_by_name(m_rq.strEncoder.c_str());
  if (!m_enc || m_enc->type != AVMEDIA_TYPE_VIDEO) {
    m_stats.strError = "no encoder " + m_rq.strEncoder;
    return kBurnInEncoder;
  }
  const AVPixelFormat srcFmt = static_cast<AVPixelFormat>(ivs->codecpar->format);
  m_encFmt = EncoderFormat(m_enc, srcFmt, m_rq.strMuxer);
  m_ectx.reset(avcodec_alloc_context3(m_enc));
  if (!m_ectx) return kBurnInEncoder;
  AVCodecContext* ectx = m_ectx.get();
  ectx->width = ivs->codecpar->width;
  ectx->height = ivs->codecpar->height;
  ectx->pix_fmt = m_encFmt;
  ectx->sample_aspect_ratio = ivs->codecpar->sample_aspect_ratio;
  ectx->framerate = m_rate;
  ectx->time_base = m_rq.bFrameNumbered ? av_inv_q(m_rate) : ivs->time_base;
  ectx->color_range = ivs->codecpar->color_range;
  ectx->colorspace = ivs->codecpar->color_space;
  ectx->color_primaries = ivs->codecpar->color_primaries;
  ectx->color_trc = ivs->codecpar->color_trc;
  ectx->field_order = ivs->codecpar->field_order;
  ectx->thread_count = 0;
  if (m_out.p->oformat->flags & AVFMT_GLOBALHEADER) ectx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (m_enc->id == AV_CODEC_ID_H264) av_opt_set(ectx->priv_data, "preset", "fast", 0);
  if (m_rq.bOverlayFilter) {
    if (m_enc->id == AV_CODEC_ID_H264) av_opt_set(ectx->priv_data, "profile", "main", 0);
    if (m_enc->id == AV_CODEC_ID_PRORES) av_opt_set(ectx->priv_data, "profile", "standard", 0);  // 'apcn'
    if (m_rq.nBitRate > 0) ectx->bit_rate = m_rq.nBitRate;
  }
  m_err = avcodec_open2(ectx, m_enc, nullptr);
  if (m_err < 0) {
    m_stats.strError = AvError(m_err);
    return kBurnInEncoder;
  }
  return kBurnInOk;
}

// The burnt video's stream and the streams copied beside it, the output file and its header.
int CBurnInRun::AddStreams() {
  m_map.assign(m_in->nb_streams, -1);
  m_ovs = avformat_new_stream(m_out.p, nullptr);
  if (!m_ovs || avcodec_parameters_from_context(m_ovs->codecpar, m_ectx.get()) < 0) return kBurnInOutput;
  m_ovs->time_base = m_ectx->time_base;
  m_ovs->avg_frame_rate = m_rate;
  av_dict_copy(&m_ovs->metadata, m_ivs->metadata, 0);
  m_map[static_cast<size_t>(m_vIndex)] = m_ovs->index;
  for (unsigned i = 0; i < m_in->nb_streams; ++i) {
    AVStream* is = m_in->streams[i];
    if (static_cast<int>(i) == m_vIndex || !WantStream(is, m_rq.bCopyAllTracks)) continue;
    const bool bTmcd = is->codecpar->codec_tag == kTmcdTag;
    if (bTmcd) {
      // The time-code track goes in as its start time code on the video stream, from which libavformat
      // writes a time-code track of its own, attached to the video, with the drop-frame flag the time code
      // states (a copied track would lose that flag, and with it its reading).
      if (const AVDictionaryEntry* t = av_dict_get(is->metadata, "timecode", nullptr, 0))
        av_dict_set(&m_ovs->metadata, "timecode", t->value, 0);
      continue;
    }
    if (!bTmcd && avformat_query_codec(m_out.p->oformat, is->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
      m_reporter.Log("Burn-in: stream " + std::to_string(i) + " (" + avcodec_get_name(is->codecpar->codec_id) +
                     ") is not carried by the " + m_rq.strMuxer + " container and is left out.");
      continue;
    }
    AVStream* os = avformat_new_stream(m_out.p, nullptr);
    if (!os || avcodec_parameters_copy(os->codecpar, is->codecpar) < 0) return kBurnInOutput;
    if (!bTmcd) os->codecpar->codec_tag = 0;
    os->time_base = is->time_base;
    // A time-code track runs at the video's rate.
    os->avg_frame_rate = bTmcd && is->avg_frame_rate.num <= 0 ? m_rate : is->avg_frame_rate;
    os->disposition = is->disposition;
    av_dict_copy(&os->metadata, is->metadata, 0);
    m_map[i] = os->index;
  }

  if (!(m_out.p->oformat->flags & AVFMT_NOFILE) &&
      (m_err = avio_open(&m_out.p->pb, m_rq.strOutput.c_str(), AVIO_FLAG_WRITE)) < 0) {
    m_stats.strError = AvError(m_err);
    return kBurnInOutput;
  }
  if (m_rq.bFrameNumbered) m_out.p->avoid_negative_ts = 0;
  if ((m_err = avformat_write_header(m_out.p, nullptr)) < 0) {
    m_stats.strError = AvError(m_err);
    return kBurnInOutput;
  }
  return kBurnInOk;
}

int CBurnInRun::PrepareFrames() {
  m_pkt.reset(av_packet_alloc());
  m_opkt.reset(av_packet_alloc());
  m_frame.reset(av_frame_alloc());
  m_work.reset(av_frame_alloc());
  m_encoded.reset(av_frame_alloc());
  if (!m_pkt || !m_opkt || !m_frame || !m_work || !m_encoded) return kBurnInOutput;

  m_duration = m_in->duration > 0 ? m_in->duration : 0;
  m_bProgress = m_reporter.BeginProgress(0, 100, 191);
  m_videoStart = m_ivs->start_time != AV_NOPTS_VALUE ? m_ivs->start_time : 0;

  m_capFrame.reset(av_frame_alloc());
  m_filtered.reset(av_frame_alloc());
  if (!m_capFrame || !m_filtered) return kBurnInOutput;
  if (m_rq.bOverlayFilter) {
    AVFrame* cap = m_capFrame.get();
    cap->format = AV_PIX_FMT_BGRA;
    cap->width = m_ectx->width;
    cap->height = m_ectx->height;
    if (av_frame_get_buffer(cap, 0) < 0) return kBurnInOutput;
    for (int y = 0; y < cap->height; ++y)
      std::fill_n(cap->data[0] + static_cast<ptrdiff_t>(y) * cap->linesize[0], cap->width * 4, 0);
  }
  return kBurnInOk;
}

bool CBurnInRun::WriteEncoded(AVFrame* f) {
  int e = avcodec_send_frame(m_ectx.get(), f);
  if (e < 0) {
    m_stats.strError = AvError(e);
    return false;
  }
  for (;;) {
    e = avcodec_receive_packet(m_ectx.get(), m_opkt.get());
    if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return true;
    if (e < 0) {
      m_stats.strError = AvError(e);
      return false;
    }
    if (m_opkt->duration <= 0 && m_rq.bFrameNumbered) m_opkt->duration = 1;  // one slot
    av_packet_rescale_ts(m_opkt.get(), m_ectx->time_base, m_ovs->time_base);
    m_opkt->stream_index = m_ovs->index;
    e = av_interleaved_write_frame(m_out.p, m_opkt.get());
    if (e < 0) {
      m_stats.strError = AvError(e);
      return false;
    }
  }
}

// Frames the graph gives back go to the encoder.
int CBurnInRun::DrainGraph() {
  for (;;) {
    const int e = AvFilterApi::Get().sink_get_frame(m_overlay.sink, m_filtered.get());
    if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return kBurnInOk;
    if (e < 0) return kBurnInEncoder;
    m_filtered->pict_type = AV_PICTURE_TYPE_NONE;
    const bool ok = WriteEncoded(m_filtered.get());
    av_frame_unref(m_filtered.get());
    if (!ok) return kBurnInEncoder;
    ++m_stats.nFrames;
  }
}

int CBurnInRun::OverlayFrame(AVFrame* f, int64_t n, int64_t pts) {
  if (!m_overlay.graph &&
      !m_overlay.Build(f->width, f->height, static_cast<AVPixelFormat>(f->format), m_ectx->time_base,
                       f->sample_aspect_ratio, m_encFmt))
    return kBurnInEncoder;
  // The caption frame: the due caption turned top-down, transparent elsewhere.
  AVFrame* cap = m_capFrame.get();
  if (av_frame_make_writable(cap) < 0) return kBurnInEncoder;
  BurnInBox box;
  const uint32_t* caption = m_captions.Due(n, box);
  if (m_bCapDrawn) {
    for (int y = m_lastBox.top; y < m_lastBox.bottom; ++y)
      std::fill_n(cap->data[0] + static_cast<ptrdiff_t>(y) * cap->linesize[0] + m_lastBox.left * 4,
                  (m_lastBox.right - m_lastBox.left) * 4, 0);
    m_bCapDrawn = false;
  }
  if (caption) {
    const int w = cap->width, h = cap->height;
    box.left = std::clamp(box.left, 0, w);
    box.right = std::clamp(box.right, 0, w);
    box.top = std::clamp(box.top, 0, h);
    box.bottom = std::clamp(box.bottom, 0, h);
    for (int y = box.top; y < box.bottom; ++y) {
      const uint32_t* src = caption + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w);
      uint8_t* dst = cap->data[0] + static_cast<ptrdiff_t>(y) * cap->linesize[0];
      for (int x = box.left; x < box.right; ++x) {
        const uint32_t p = src[x];
        dst[4 * x] = static_cast<uint8_t>(p);
        dst[4 * x + 1] = static_cast<uint8_t>(p >> 8);
        dst[4 * x + 2] = static_cast<uint8_t>(p >> 16);
        dst[4 * x + 3] = static_cast<uint8_t>(p >> 24);
      }
    }
    m_lastBox = box;
    m_bCapDrawn = true;
    ++m_stats.nCaptionFrames;
  }
  f->pts = pts;
  cap->pts = pts;
  const AvFilterApi& api = AvFilterApi::Get();
  if (api.src_add_frame_flags(m_overlay.main, f, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
      api.src_add_frame_flags(m_overlay.captions, cap, AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
    return kBurnInEncoder;
  return DrainGraph();
}

int CBurnInRun::ProcessFrame(AVFrame* f) {
  const AVPixelFormat fmt = static_cast<AVPixelFormat>(f->format);
  if (m_workFmt == AV_PIX_FMT_NONE) {
    m_workFmt = Blendable(m_encFmt) ? m_encFmt : Blendable(fmt) ? fmt : AV_PIX_FMT_YUV444P;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(m_workFmt);
    m_colours.bYuv = !(d->flags & AV_PIX_FMT_FLAG_RGB);
    m_colours.bFull = f->color_range == AVCOL_RANGE_JPEG || m_workFmt == AV_PIX_FMT_YUVJ420P ||
                      m_workFmt == AV_PIX_FMT_YUVJ422P || m_workFmt == AV_PIX_FMT_YUVJ444P;
    m_colours.b709 = f->colorspace == AVCOL_SPC_BT709 || (f->colorspace == AVCOL_SPC_UNSPECIFIED && f->height > 576);
  }
  int64_t pts = f->best_effort_timestamp;
  if (m_rq.bFrameNumbered) {
    // The frame's slot at the stream's rate from its presentation time (from the video's first), so that a
    // decoder's reordering delay leaves no hole; slots only grow.
    int64_t slot = m_index;
    if (pts != AV_NOPTS_VALUE) {
      slot = av_rescale_q_rnd(pts - m_videoStart, m_ivs->time_base, m_ectx->time_base,
                              static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    }
    pts = std::max(slot, m_nextPts);
    m_nextPts = pts + 1;
  } else {
    if (pts == AV_NOPTS_VALUE) pts = m_nextPts;
    m_nextPts = pts + (f->pkt_duration > 0 ? f->pkt_duration : 1);
  }
  // The caption frame shown: the slot's for numbered frames, else the frame's count.
  const int64_t n = m_rq.nStartFrame + (m_rq.bFrameNumbered ? pts : m_index);
  ++m_index;
  if (m_rq.bOverlayFilter) return OverlayFrame(f, n, pts);
  AVFrame* cur = f;
  const int w = m_ectx->width, h = m_ectx->height;
  if (fmt != m_workFmt || f->width != w || f->height != h) {
    if (!Convert(m_toWork, f, m_work.get(), m_workFmt, w, h)) return kBurnInEncoder;
    cur = m_work.get();
  } else if (av_frame_make_writable(f) < 0) {
    return kBurnInEncoder;
  }
  BurnInBox box;
  if (const uint32_t* caption = m_captions.Due(n, box)) {
    BlendCaption(cur, caption, box, m_colours);
    ++m_stats.nCaptionFrames;
  }
  if (m_workFmt != m_encFmt) {
    if (!Convert(m_toEnc, cur, m_encoded.get(), m_encFmt, w, h)) return kBurnInEncoder;
    cur = m_encoded.get();
  }
  cur->pts = pts;
  cur->pict_type = AV_PICTURE_TYPE_NONE;
  if (!WriteEncoded(cur)) return kBurnInEncoder;
  ++m_stats.nFrames;
  return kBurnInOk;
}

int CBurnInRun::DrainDecoder() {
  for (;;) {
    const int e = avcodec_receive_frame(m_dctx.get(), m_frame.get());
    if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return kBurnInOk;
    if (e < 0) return kBurnInOk;  // a broken frame is dropped as players drop it
    const int r = ProcessFrame(m_frame.get());
    av_frame_unref(m_frame.get());
    if (r != kBurnInOk) return r;
  }
}

// A packet of a stream copied beside the video, in the output's time base.
void CBurnInRun::CopyPacket(int si) {
  AVPacket* pkt = m_pkt.get();
  AVStream* os = m_out.p->streams[m_map[static_cast<size_t>(si)]];
  if (m_rq.bFrameNumbered) {
    const int64_t shift = av_rescale_q(m_videoStart, m_ivs->time_base, m_in->streams[si]->time_base);
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= shift;
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts -= shift;
  }
  av_packet_rescale_ts(pkt, m_in->streams[si]->time_base, os->time_base);
  pkt->stream_index = os->index;
  pkt->pos = -1;
  if ((m_err = av_interleaved_write_frame(m_out.p, pkt)) < 0) {
    m_stats.strError = AvError(m_err);
    m_status = kBurnInOutput;
  } else {
    ++m_stats.nCopiedPackets;
  }
}

// After the last packet: the decoder, the graph and the encoder give back what they hold, and the trailer.
int CBurnInRun::Finish() {
  if (m_status == kBurnInOk && !m_bAborted) {
    avcodec_send_packet(m_dctx.get(), nullptr);
    m_status = DrainDecoder();
  }
  if (m_status == kBurnInOk && !m_bAborted && m_overlay.graph) {
    // End of both inputs: the graph gives back what it holds.
    if (AvFilterApi::Get().src_add_frame_flags(m_overlay.main, nullptr, 0) < 0 ||
        AvFilterApi::Get().src_add_frame_flags(m_overlay.captions, nullptr, 0) < 0)
      m_status = kBurnInEncoder;
    else
      m_status = DrainGraph();
  }
  if (m_status == kBurnInOk && !m_bAborted && !WriteEncoded(nullptr)) m_status = kBurnInEncoder;
  if (m_bProgress) m_reporter.ProgressEnd();
  if (m_bAborted) return kBurnInAborted;
  if (m_status != kBurnInOk) return m_status;
  // A movie cut short (or damaged) is not passed off as a whole copy: the frames decoded fall short of the
  // ones its container lists, or a read failed before the end.
  const int64_t listed = m_ivs->nb_frames;
  if (m_bReadFailed || (listed > 0 && m_index < listed)) {
    m_stats.strError = m_bReadFailed
                           ? AvError(m_err)
                           : std::to_string(m_index) + " of " + std::to_string(listed) + " frames could be read";
    return kBurnInInputCut;
  }
  if ((m_err = av_write_trailer(m_out.p)) < 0) {
    m_stats.strError = AvError(m_err);
    return kBurnInOutput;
  }
  return kBurnInOk;
}

int CBurnInRun::Run() {
  m_stats = BurnInStats{};
  int r = OpenDecoder();
  if (r == kBurnInOk) r = OpenOutput();
  if (r == kBurnInOk) r = AddStreams();
  if (r == kBurnInOk) r = PrepareFrames();
  if (r != kBurnInOk) return r;

  for (;;) {
    m_err = av_read_frame(m_in.get(), m_pkt.get());
    if (m_err < 0) {
      m_bReadFailed = m_err != AVERROR_EOF;
      break;
    }
    const int si = m_pkt->stream_index;
    if (si == m_vIndex) {
      avcodec_send_packet(m_dctx.get(), m_pkt.get());  // a packet the decoder refuses is dropped
      m_status = DrainDecoder();
      if (m_bProgress && m_duration > 0 && m_pkt->pts != AV_NOPTS_VALUE) {
        const int64_t t = av_rescale_q(m_pkt->pts - (m_ivs->start_time != AV_NOPTS_VALUE ? m_ivs->start_time : 0),
                                       m_ivs->time_base, AV_TIME_BASE_Q);
        const int percent = static_cast<int>(std::clamp<int64_t>(t * 100 / m_duration, 0, 100));
        if (percent != m_lastPercent) m_reporter.ProgressStep(m_lastPercent = percent);
      }
    } else if (si >= 0 && static_cast<size_t>(si) < m_map.size() && m_map[static_cast<size_t>(si)] >= 0) {
      CopyPacket(si);
    }
    av_packet_unref(m_pkt.get());
    if (m_status != kBurnInOk) break;
    if (m_reporter.EscapePressed() &&
        m_reporter.Ask("Abort export subtitles into video file ?", ReportButtons::YesNo, ReportAnswer::No) ==
            ReportAnswer::Yes) {
      m_bAborted = true;
      break;
    }
  }
  return Finish();
}

}  // namespace

int RunBurnIn(const BurnInRequest& rq, CBurnInCaptions& captions, IReporter& reporter, BurnInStats& stats) {
  return CBurnInRun(rq, captions, reporter, stats).Run();
}
