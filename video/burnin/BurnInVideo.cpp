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

int RunBurnIn(const BurnInRequest& rq, CBurnInCaptions& captions, IReporter& reporter, BurnInStats& stats) {
  stats = BurnInStats{};
  InputPtr in;
  const BurnInOpen opened = OpenInput(rq.strInput, in);
  if (opened == BurnInOpen::NotOpened || opened == BurnInOpen::NoMovie) return kBurnInInputOpen;
  if (opened == BurnInOpen::NoVideo) return kBurnInNoVideo;
  const int vIndex = FirstVideoStream(in.get());
  AVStream* ivs = in->streams[vIndex];

  // Decoder.
  const AVCodec* dec = avcodec_find_decoder(ivs->codecpar->codec_id);
  if (!dec) return kBurnInDecoder;
  CodecPtr dctx(avcodec_alloc_context3(dec));
  if (!dctx || avcodec_parameters_to_context(dctx.get(), ivs->codecpar) < 0) return kBurnInDecoder;
  dctx->pkt_timebase = ivs->time_base;
  dctx->thread_count = 0;
  if (avcodec_open2(dctx.get(), dec, nullptr) < 0) return kBurnInDecoder;

  AVRational rate = ivs->avg_frame_rate.num > 0 ? ivs->avg_frame_rate : ivs->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = {30000, 1001};

  // Output and its video encoder.
  Output out;
  if (avformat_alloc_output_context2(&out.p, nullptr, rq.strMuxer.c_str(), rq.strOutput.c_str()) < 0 || !out.p)
    return kBurnInOutput;
  const AVCodec* enc = avcodec_find_encoder_by_name(rq.strEncoder.c_str());
  if (!enc || enc->type != AVMEDIA_TYPE_VIDEO) {
    stats.strError = "no encoder " + rq.strEncoder;
    return kBurnInEncoder;
  }
  const AVPixelFormat srcFmt = static_cast<AVPixelFormat>(ivs->codecpar->format);
  const AVPixelFormat encFmt = EncoderFormat(enc, srcFmt, rq.strMuxer);
  CodecPtr ectx(avcodec_alloc_context3(enc));
  if (!ectx) return kBurnInEncoder;
  ectx->width = ivs->codecpar->width;
  ectx->height = ivs->codecpar->height;
  ectx->pix_fmt = encFmt;
  ectx->sample_aspect_ratio = ivs->codecpar->sample_aspect_ratio;
  ectx->framerate = rate;
  ectx->time_base = rq.bFrameNumbered ? av_inv_q(rate) : ivs->time_base;
  ectx->color_range = ivs->codecpar->color_range;
  ectx->colorspace = ivs->codecpar->color_space;
  ectx->color_primaries = ivs->codecpar->color_primaries;
  ectx->color_trc = ivs->codecpar->color_trc;
  ectx->field_order = ivs->codecpar->field_order;
  ectx->thread_count = 0;
  if (out.p->oformat->flags & AVFMT_GLOBALHEADER) ectx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (enc->id == AV_CODEC_ID_H264) av_opt_set(ectx->priv_data, "preset", "fast", 0);
  if (rq.bOverlayFilter) {
    if (enc->id == AV_CODEC_ID_H264) av_opt_set(ectx->priv_data, "profile", "main", 0);
    if (enc->id == AV_CODEC_ID_PRORES) av_opt_set(ectx->priv_data, "profile", "standard", 0);  // 'apcn'
    if (rq.nBitRate > 0) ectx->bit_rate = rq.nBitRate;
  }
  int err = avcodec_open2(ectx.get(), enc, nullptr);
  if (err < 0) {
    stats.strError = AvError(err);
    return kBurnInEncoder;
  }

  std::vector<int> map(in->nb_streams, -1);
  AVStream* ovs = avformat_new_stream(out.p, nullptr);
  if (!ovs || avcodec_parameters_from_context(ovs->codecpar, ectx.get()) < 0) return kBurnInOutput;
  ovs->time_base = ectx->time_base;
  ovs->avg_frame_rate = rate;
  av_dict_copy(&ovs->metadata, ivs->metadata, 0);
  map[static_cast<size_t>(vIndex)] = ovs->index;
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    AVStream* is = in->streams[i];
    if (static_cast<int>(i) == vIndex || !WantStream(is, rq.bCopyAllTracks)) continue;
    const bool bTmcd = is->codecpar->codec_tag == kTmcdTag;
    if (bTmcd) {
      // The time-code track goes in as its start time code on the video stream, from which libavformat
      // writes a time-code track of its own, attached to the video, with the drop-frame flag the time code
      // states (a copied track would lose that flag, and with it its reading).
      if (const AVDictionaryEntry* t = av_dict_get(is->metadata, "timecode", nullptr, 0))
        av_dict_set(&ovs->metadata, "timecode", t->value, 0);
      continue;
    }
    if (!bTmcd && avformat_query_codec(out.p->oformat, is->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
      reporter.Log("Burn-in: stream " + std::to_string(i) + " (" + avcodec_get_name(is->codecpar->codec_id) +
                   ") is not carried by the " + rq.strMuxer + " container and is left out.");
      continue;
    }
    AVStream* os = avformat_new_stream(out.p, nullptr);
    if (!os || avcodec_parameters_copy(os->codecpar, is->codecpar) < 0) return kBurnInOutput;
    if (!bTmcd) os->codecpar->codec_tag = 0;
    os->time_base = is->time_base;
    // A time-code track runs at the video's rate.
    os->avg_frame_rate = bTmcd && is->avg_frame_rate.num <= 0 ? rate : is->avg_frame_rate;
    os->disposition = is->disposition;
    av_dict_copy(&os->metadata, is->metadata, 0);
    map[i] = os->index;
  }

  if (!(out.p->oformat->flags & AVFMT_NOFILE) && (err = avio_open(&out.p->pb, rq.strOutput.c_str(), AVIO_FLAG_WRITE)) < 0) {
    stats.strError = AvError(err);
    return kBurnInOutput;
  }
  if (rq.bFrameNumbered) out.p->avoid_negative_ts = 0;
  if ((err = avformat_write_header(out.p, nullptr)) < 0) {
    stats.strError = AvError(err);
    return kBurnInOutput;
  }

  // The blend's layout: the encoder's when it can be written, else the decoder's, else planar 4:4:4.
  PacketPtr pkt(av_packet_alloc()), opkt(av_packet_alloc());
  FramePtr frame(av_frame_alloc()), work(av_frame_alloc()), encoded(av_frame_alloc());
  if (!pkt || !opkt || !frame || !work || !encoded) return kBurnInOutput;
  ScalePtr toWork, toEnc;
  AVPixelFormat workFmt = AV_PIX_FMT_NONE;
  ColourMap colours;

  const int64_t duration = in->duration > 0 ? in->duration : 0;
  const bool bProgress = reporter.BeginProgress(0, 100, 191);
  int lastPercent = -1;
  int64_t index = 0, nextPts = 0;
  // Frame-numbered output counts from the video's first presentation time; the copied streams keep their
  // times against it, and the muxer shifts nothing (a shift of the copied sound by less than a frame would
  // move the pictures by a whole slot).
  const int64_t videoStart = ivs->start_time != AV_NOPTS_VALUE ? ivs->start_time : 0;
  bool bAborted = false;
  int status = kBurnInOk;

  auto writeEncoded = [&](AVFrame* f) -> bool {
    int e = avcodec_send_frame(ectx.get(), f);
    if (e < 0) {
      stats.strError = AvError(e);
      return false;
    }
    for (;;) {
      e = avcodec_receive_packet(ectx.get(), opkt.get());
      if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return true;
      if (e < 0) {
        stats.strError = AvError(e);
        return false;
      }
      if (opkt->duration <= 0 && rq.bFrameNumbered) opkt->duration = 1;  // one slot
      av_packet_rescale_ts(opkt.get(), ectx->time_base, ovs->time_base);
      opkt->stream_index = ovs->index;
      e = av_interleaved_write_frame(out.p, opkt.get());
      if (e < 0) {
        stats.strError = AvError(e);
        return false;
      }
    }
  };

  OverlayGraph overlay;
  FramePtr capFrame(av_frame_alloc()), filtered(av_frame_alloc());
  if (!capFrame || !filtered) return kBurnInOutput;
  if (rq.bOverlayFilter) {
    capFrame->format = AV_PIX_FMT_BGRA;
    capFrame->width = ectx->width;
    capFrame->height = ectx->height;
    if (av_frame_get_buffer(capFrame.get(), 0) < 0) return kBurnInOutput;
    for (int y = 0; y < capFrame->height; ++y)
      std::fill_n(capFrame->data[0] + static_cast<ptrdiff_t>(y) * capFrame->linesize[0], capFrame->width * 4, 0);
  }
  BurnInBox lastBox;
  bool bCapDrawn = false;
  // Frames the graph gives back go to the encoder.
  auto drainGraph = [&]() -> int {
    for (;;) {
      const int e = AvFilterApi::Get().sink_get_frame(overlay.sink, filtered.get());
      if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return kBurnInOk;
      if (e < 0) return kBurnInEncoder;
      filtered->pict_type = AV_PICTURE_TYPE_NONE;
      const bool ok = writeEncoded(filtered.get());
      av_frame_unref(filtered.get());
      if (!ok) return kBurnInEncoder;
      ++stats.nFrames;
    }
  };
  auto overlayFrame = [&](AVFrame* f, int64_t n, int64_t pts) -> int {
    if (!overlay.graph &&
        !overlay.Build(f->width, f->height, static_cast<AVPixelFormat>(f->format), ectx->time_base,
                       f->sample_aspect_ratio, encFmt))
      return kBurnInEncoder;
    // The caption frame: the due caption turned top-down, transparent elsewhere.
    if (av_frame_make_writable(capFrame.get()) < 0) return kBurnInEncoder;
    BurnInBox box;
    const uint32_t* caption = captions.Due(n, box);
    if (bCapDrawn) {
      for (int y = lastBox.top; y < lastBox.bottom; ++y)
        std::fill_n(capFrame->data[0] + static_cast<ptrdiff_t>(y) * capFrame->linesize[0] + lastBox.left * 4,
                    (lastBox.right - lastBox.left) * 4, 0);
      bCapDrawn = false;
    }
    if (caption) {
      const int w = capFrame->width, h = capFrame->height;
      box.left = std::clamp(box.left, 0, w);
      box.right = std::clamp(box.right, 0, w);
      box.top = std::clamp(box.top, 0, h);
      box.bottom = std::clamp(box.bottom, 0, h);
      for (int y = box.top; y < box.bottom; ++y) {
        const uint32_t* src = caption + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w);
        uint8_t* dst = capFrame->data[0] + static_cast<ptrdiff_t>(y) * capFrame->linesize[0];
        for (int x = box.left; x < box.right; ++x) {
          const uint32_t p = src[x];
          dst[4 * x] = static_cast<uint8_t>(p);
          dst[4 * x + 1] = static_cast<uint8_t>(p >> 8);
          dst[4 * x + 2] = static_cast<uint8_t>(p >> 16);
          dst[4 * x + 3] = static_cast<uint8_t>(p >> 24);
        }
      }
      lastBox = box;
      bCapDrawn = true;
      ++stats.nCaptionFrames;
    }
    f->pts = pts;
    capFrame->pts = pts;
    const AvFilterApi& api = AvFilterApi::Get();
    if (api.src_add_frame_flags(overlay.main, f, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
        api.src_add_frame_flags(overlay.captions, capFrame.get(), AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
      return kBurnInEncoder;
    return drainGraph();
  };

  auto processFrame = [&](AVFrame* f) -> int {
    const AVPixelFormat fmt = static_cast<AVPixelFormat>(f->format);
    if (workFmt == AV_PIX_FMT_NONE) {
      workFmt = Blendable(encFmt) ? encFmt : Blendable(fmt) ? fmt : AV_PIX_FMT_YUV444P;
      const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(workFmt);
      colours.bYuv = !(d->flags & AV_PIX_FMT_FLAG_RGB);
      colours.bFull = f->color_range == AVCOL_RANGE_JPEG || workFmt == AV_PIX_FMT_YUVJ420P ||
                      workFmt == AV_PIX_FMT_YUVJ422P || workFmt == AV_PIX_FMT_YUVJ444P;
      colours.b709 = f->colorspace == AVCOL_SPC_BT709 || (f->colorspace == AVCOL_SPC_UNSPECIFIED && f->height > 576);
    }
    int64_t pts = f->best_effort_timestamp;
    if (rq.bFrameNumbered) {
      // The frame's slot at the stream's rate from its presentation time (from the video's first), so that a
      // decoder's reordering delay leaves no hole; slots only grow.
      int64_t slot = index;
      if (pts != AV_NOPTS_VALUE) {
        slot = av_rescale_q_rnd(pts - videoStart, ivs->time_base, ectx->time_base,
                                static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
      }
      pts = std::max(slot, nextPts);
      nextPts = pts + 1;
    } else {
      if (pts == AV_NOPTS_VALUE) pts = nextPts;
      nextPts = pts + (f->pkt_duration > 0 ? f->pkt_duration : 1);
    }
    // The caption frame shown: the slot's for numbered frames, else the frame's count.
    const int64_t n = rq.nStartFrame + (rq.bFrameNumbered ? pts : index);
    ++index;
    if (rq.bOverlayFilter) return overlayFrame(f, n, pts);
    AVFrame* cur = f;
    if (fmt != workFmt || f->width != ectx->width || f->height != ectx->height) {
      if (!Convert(toWork, f, work.get(), workFmt, ectx->width, ectx->height)) return kBurnInEncoder;
      cur = work.get();
    } else if (av_frame_make_writable(f) < 0) {
      return kBurnInEncoder;
    }
    BurnInBox box;
    if (const uint32_t* caption = captions.Due(n, box)) {
      BlendCaption(cur, caption, box, colours);
      ++stats.nCaptionFrames;
    }
    if (workFmt != encFmt) {
      if (!Convert(toEnc, cur, encoded.get(), encFmt, ectx->width, ectx->height)) return kBurnInEncoder;
      cur = encoded.get();
    }
    cur->pts = pts;
    cur->pict_type = AV_PICTURE_TYPE_NONE;
    if (!writeEncoded(cur)) return kBurnInEncoder;
    ++stats.nFrames;
    return kBurnInOk;
  };

  auto drainDecoder = [&]() -> int {
    for (;;) {
      const int e = avcodec_receive_frame(dctx.get(), frame.get());
      if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return kBurnInOk;
      if (e < 0) return kBurnInOk;  // a broken frame is dropped as players drop it
      const int r = processFrame(frame.get());
      av_frame_unref(frame.get());
      if (r != kBurnInOk) return r;
    }
  };

  bool bReadFailed = false;
  for (;;) {
    err = av_read_frame(in.get(), pkt.get());
    if (err < 0) {
      bReadFailed = err != AVERROR_EOF;
      break;
    }
    const int si = pkt->stream_index;
    if (si == vIndex) {
      avcodec_send_packet(dctx.get(), pkt.get());  // a packet the decoder refuses is dropped
      status = drainDecoder();
      if (bProgress && duration > 0 && pkt->pts != AV_NOPTS_VALUE) {
        const int64_t t = av_rescale_q(pkt->pts - (ivs->start_time != AV_NOPTS_VALUE ? ivs->start_time : 0),
                                       ivs->time_base, AV_TIME_BASE_Q);
        const int percent = static_cast<int>(std::clamp<int64_t>(t * 100 / duration, 0, 100));
        if (percent != lastPercent) reporter.ProgressStep(lastPercent = percent);
      }
    } else if (si >= 0 && static_cast<size_t>(si) < map.size() && map[static_cast<size_t>(si)] >= 0) {
      AVStream* os = out.p->streams[map[static_cast<size_t>(si)]];
      if (rq.bFrameNumbered) {
        const int64_t shift = av_rescale_q(videoStart, ivs->time_base, in->streams[si]->time_base);
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= shift;
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts -= shift;
      }
      av_packet_rescale_ts(pkt.get(), in->streams[si]->time_base, os->time_base);
      pkt->stream_index = os->index;
      pkt->pos = -1;
      if ((err = av_interleaved_write_frame(out.p, pkt.get())) < 0) {
        stats.strError = AvError(err);
        status = kBurnInOutput;
      } else {
        ++stats.nCopiedPackets;
      }
    }
    av_packet_unref(pkt.get());
    if (status != kBurnInOk) break;
    if (reporter.EscapePressed() &&
        reporter.Ask("Abort export subtitles into video file ?", ReportButtons::YesNo, ReportAnswer::No) ==
            ReportAnswer::Yes) {
      bAborted = true;
      break;
    }
  }
  if (status == kBurnInOk && !bAborted) {
    avcodec_send_packet(dctx.get(), nullptr);
    status = drainDecoder();
  }
  if (status == kBurnInOk && !bAborted && overlay.graph) {
    // End of both inputs: the graph gives back what it holds.
    if (AvFilterApi::Get().src_add_frame_flags(overlay.main, nullptr, 0) < 0 ||
        AvFilterApi::Get().src_add_frame_flags(overlay.captions, nullptr, 0) < 0)
      status = kBurnInEncoder;
    else
      status = drainGraph();
  }
  if (status == kBurnInOk && !bAborted && !writeEncoded(nullptr)) status = kBurnInEncoder;
  if (bProgress) reporter.ProgressEnd();
  if (bAborted) return kBurnInAborted;
  if (status != kBurnInOk) return status;
  // A movie cut short (or damaged) is not passed off as a whole copy: the frames decoded fall short of the
  // ones its container lists, or a read failed before the end.
  const int64_t listed = ivs->nb_frames;
  if (bReadFailed || (listed > 0 && index < listed)) {
    stats.strError = bReadFailed ? AvError(err)
                                 : std::to_string(index) + " of " + std::to_string(listed) + " frames could be read";
    return kBurnInInputCut;
  }
  if ((err = av_write_trailer(out.p)) < 0) {
    stats.strError = AvError(err);
    return kBurnInOutput;
  }
  return kBurnInOk;
}
