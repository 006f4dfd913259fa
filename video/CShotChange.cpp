// Shot-change detection: decoding through libavcodec and libswscale, the histogram ring and the
// classification of cuts and gradual transitions.
#include "video/CShotChange.h"

#include "platform/Reporter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <cstdlib>

float CShotChange::Distance(const int32_t* a, const int32_t* b) {
  float d = 0;
  for (int i = 0; i < 192; ++i) {
    const float diff = static_cast<float>(a[i] - b[i]);
    d += diff * diff;
  }
  return d == 0.0f ? 1.0f : d;
}

void CShotChange::Classify(std::vector<ShotChangeFrameStats>& stats, int32_t n, std::vector<ShotChangeItem>* pItems) {
  if (n <= 0) return;
  float sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += stats[static_cast<size_t>(i)].d1;
  const float mean = sum / static_cast<float>(n);
  auto qualifies = [&](int32_t k) {
    const ShotChangeFrameStats& s = stats[static_cast<size_t>(k)];
    const float a = s.d1 / mean, b = s.d2 / mean, c = s.d3 / mean;
    return static_cast<double>(a) >= 0.25 && a <= b && a <= c;
  };
  for (int32_t i = 0; i < n; ++i) {
    const ShotChangeFrameStats& s = stats[static_cast<size_t>(i)];
    const float a = s.d1 / mean * 100.0f, b = s.d2 / mean * 100.0f, c = s.d3 / mean * 100.0f;
    const double da = a, db = b, dc = c;
    if (da >= 25.0 && db >= 2.0 * da && dc >= 3.0 * da) {
      int32_t back = 0, fwd = 0;
      for (int32_t k = i - 1; k >= 1 && qualifies(k); --k) ++back;
      for (int32_t k = i + 1; k <= n - 1 && qualifies(k); ++k) ++fwd;
      if (back + fwd >= 3) {
        for (int32_t k = i - back; k <= i + fwd; ++k) stats[static_cast<size_t>(k)].type = 2;
        i += fwd;
        continue;
      }
    }
    if (da >= 1000.0 && db >= 1000.0 && dc >= 1000.0 && static_cast<size_t>(i + 1) < stats.size())
      stats[static_cast<size_t>(i + 1)].type = 1;
  }
  for (int32_t i = 0; i < n;) {
    const int32_t type = stats[static_cast<size_t>(i)].type;
    if (type == 0) {
      ++i;
      continue;
    }
    int32_t last = i;
    while (last + 1 < n && stats[static_cast<size_t>(last + 1)].type == type) ++last;
    ShotChangeItem item{type, i, last};
    if (type == 1) {
      if (item.m_nFirstFrame > 0) --item.m_nFirstFrame;
      if (item.m_nLastFrame > 0) --item.m_nLastFrame;
    }
    pItems->push_back(item);
    i = last + 1;
  }
}

int CShotChange::DetectShotChanges(const std::string& strMovie, std::vector<ShotChangeItem>* pItems, bool,
                                   IReporter* pReporter) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, strMovie.c_str(), nullptr, nullptr) < 0) return 1;
  int result = 2;
  AVCodecContext* dec = nullptr;
  SwsContext* sws = nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<ShotChangeFrameStats> stats;
  std::vector<uint8_t> rgb;
  std::array<std::array<int32_t, 192>, 4> ring{};
  int32_t n = 0;
  bool aborted = false;
  bool progress = false;
  int64_t duration = 0;
  do {
    if (avformat_find_stream_info(fmt, nullptr) < 0) break;
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) break;
    AVStream* st = fmt->streams[stream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (codec == nullptr || (dec = avcodec_alloc_context3(codec)) == nullptr ||
        avcodec_parameters_to_context(dec, st->codecpar) < 0 || avcodec_open2(dec, codec, nullptr) < 0)
      break;
    try {
      stats.assign(kMaxFrames, ShotChangeFrameStats{});
    } catch (const std::bad_alloc&) {
      if (pReporter != nullptr)
        pReporter->Message("Error: Insufficient memory available to perform the requested operation.", ReportIcon::Error);
      break;
    }
    duration = fmt->duration > 0 ? fmt->duration : 20 * AV_TIME_BASE;
    if (pReporter != nullptr) {
      pReporter->EndProgress();
      progress = pReporter->BeginProgress(0, 100, 232);
      pReporter->DiscardEscape();  // a press from before the scan does not count
    }
    auto count = [&](const AVFrame* f) {
      const int w = f->width, h = f->height;
      sws = sws_getCachedContext(sws, w, h, static_cast<AVPixelFormat>(f->format), w, h, AV_PIX_FMT_BGR24,
                                 SWS_BICUBIC, nullptr, nullptr, nullptr);
      if (sws == nullptr) return false;
      rgb.resize(static_cast<size_t>(w) * h * 3);
      uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
      int stride[4] = {w * 3, 0, 0, 0};
      sws_scale(sws, f->data, f->linesize, 0, h, dst, stride);
      std::array<int32_t, 192>& slot = ring[static_cast<size_t>(n % 4)];
      slot.fill(0);
      for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        ++slot[128 + rgb[i] / 4];      // blue
        ++slot[64 + rgb[i + 1] / 4];   // green
        ++slot[rgb[i + 2] / 4];        // red
      }
      ShotChangeFrameStats& s = stats[static_cast<size_t>(n)];
      s.d1 = n >= 1 ? Distance(slot.data(), ring[static_cast<size_t>((n - 1) % 4)].data()) : 0;
      s.d2 = n >= 2 ? Distance(slot.data(), ring[static_cast<size_t>((n - 2) % 4)].data()) : 0;
      s.d3 = n >= 3 ? Distance(slot.data(), ring[static_cast<size_t>((n - 3) % 4)].data()) : 0;
      if (n < kMaxFrames - 1) ++n;
      if (progress && f->best_effort_timestamp != AV_NOPTS_VALUE) {
        const int64_t t = av_rescale_q(f->best_effort_timestamp, st->time_base, AVRational{1, AV_TIME_BASE});
        pReporter->StepProgress(static_cast<int>(std::min<int64_t>(100, t * 100 / duration)));
      }
      if (pReporter != nullptr && pReporter->EscapeAbort("Abort shot change detection ?")) aborted = true;
      return true;
    };
    bool ok = true;
    while (ok && !aborted && av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == stream && avcodec_send_packet(dec, pkt) >= 0) {
        while (ok && avcodec_receive_frame(dec, frame) >= 0) {
          ok = count(frame);
          av_frame_unref(frame);
        }
      }
      av_packet_unref(pkt);
    }
    if (ok && !aborted) {
      avcodec_send_packet(dec, nullptr);
      while (ok && avcodec_receive_frame(dec, frame) >= 0) {
        ok = count(frame);
        av_frame_unref(frame);
      }
    }
    if (!ok) break;
    // An aborted run is classified over the frames seen so far.
    std::vector<ShotChangeItem> items;
    Classify(stats, n, &items);
    *pItems = std::move(items);
    result = 0;
  } while (false);
  if (progress) pReporter->EndProgress();
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  return result;
}

double ShotChangeThresholdFromText(const std::string& strText) {
  char* end = nullptr;
  const double v = std::strtod(strText.c_str(), &end);
  if (strText.empty() || end == strText.c_str() || *end != '\0' || v < 1.0 || v > 250.0) return 25.0;
  return v;
}

bool ShotChangeThresholdValid(double dValue) { return dValue >= 1.0 && dValue <= 250.0; }
