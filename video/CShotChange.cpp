// Shot-change detection: decoding through libavcodec and libswscale, the histogram ring and the
// classification of cuts and gradual transitions.
#include "video/CShotChange.h"

#include "platform/Reporter.h"
#include "video/FfmpegScale.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {
// The code decodes a movie's best video stream from start to end, turns the pictures into small
// colour histograms and lists the cuts and gradual transitions it finds. DetectShotChanges owns
// the FFmpeg objects and fills one record per picture with the distances to the three before it,
// using a ring of four histograms. Classify then works on the finished records, because both of
// its tests need means that include later frames. It marks the frame types first and joins them
// into items afterwards. The caller's list is replaced after the whole scan has succeeded or the
// user has stopped it.
constexpr int kCountWidth = 160;  // the widest picture counted at its own size
}  // namespace

// Compares all 192 bins, 64 for each of the three colours. Identical pictures give 1 instead of 0,
// which keeps the means that Classify divides by above zero once a second frame exists.
float CShotChange::Distance(const int32_t* a, const int32_t* b) {
  float d = 0;
  for (int i = 0; i < 192; ++i) {
    const float diff = static_cast<float>(a[i] - b[i]);
    d += diff * diff;
  }
  return d == 0.0f ? 1.0f : d;
}

// Works in two passes: the first writes a type into the records, the second turns runs of equal
// types into items appended to pItems. The records may outnumber n, and those past n count neither
// in the means nor in the items.
void CShotChange::Classify(std::vector<ShotChangeFrameStats>& stats, int32_t n, std::vector<ShotChangeItem>* pItems,
                           int32_t nHalfWindow) {
  if (n <= 0) return;
  float sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += stats[static_cast<size_t>(i)].d1;
  const float mean = sum / static_cast<float>(n);
  // The cut test measures each frame against the mean difference of the frames about it (the window of
  // nHalfWindow frames each side): the whole movie's mean rises with every moving shot, and a hard cut in
  // footage with motion stands out only against its neighbours.
  nHalfWindow = std::max<int32_t>(1, nHalfWindow);
  // Running sums make each local mean one subtraction, whatever the window's width. They are
  // doubles because the difference of two large float sums would lose the small distances.
  std::vector<double> prefix(static_cast<size_t>(n) + 1, 0.0);
  for (int32_t i = 0; i < n; ++i) prefix[static_cast<size_t>(i) + 1] = prefix[static_cast<size_t>(i)] + stats[static_cast<size_t>(i)].d1;
  auto localMean = [&](int32_t i) {
    // The window is cut off at the movie's ends and divided by the frames really in it: with a
    // half window of 12, frame 0 is averaged over frames 0 to 12, which is 13 frames.
    const int32_t lo = std::max<int32_t>(0, i - nHalfWindow), hi = std::min<int32_t>(n - 1, i + nHalfWindow);
    return static_cast<float>((prefix[static_cast<size_t>(hi) + 1] - prefix[static_cast<size_t>(lo)]) / (hi - lo + 1));
  };
  // The looser test for the neighbours of a transition's core frame: a quarter of the mean is
  // enough, and the older frames need only be no nearer than the previous one.
  auto qualifies = [&](int32_t k) {
    const ShotChangeFrameStats& s = stats[static_cast<size_t>(k)];
    const float a = s.d1 / mean, b = s.d2 / mean, c = s.d3 / mean;
    return static_cast<double>(a) >= 0.25 && a <= b && a <= c;
  };
  for (int32_t i = 0; i < n; ++i) {
    const ShotChangeFrameStats& s = stats[static_cast<size_t>(i)];
    const float a = s.d1 / mean * 100.0f, b = s.d2 / mean * 100.0f, c = s.d3 / mean * 100.0f;
    const double da = a, db = b, dc = c;
    // In a gradual change the picture moves further away with each frame back. With a mean of 100,
    // distances of 40, 90 and 130 pass, since 90 is at least 80 and 130 at least 120.
    if (da >= 25.0 && db >= 2.0 * da && dc >= 3.0 * da) {
      int32_t back = 0, fwd = 0;
      // Frame 0 has no predecessor to differ from, so the backward walk ends at frame 1.
      for (int32_t k = i - 1; k >= 1 && qualifies(k); --k) ++back;
      for (int32_t k = i + 1; k <= n - 1 && qualifies(k); ++k) ++fwd;
      // Three qualifying neighbours plus the frame itself make four frames the shortest
      // transition; a shorter run falls through to the cut test.
      if (back + fwd >= 3) {
        for (int32_t k = i - back; k <= i + fwd; ++k) stats[static_cast<size_t>(k)].type = 2;
        // Jumps to the run's last frame, and the loop's own increment then moves past it, so the
        // rest of the transition is not tested for cuts.
        i += fwd;
        continue;
      }
    }
    const float local = localMean(i);
    // A movie of one frame has a window holding nothing but the 0 of that frame, which cannot
    // serve as divisor.
    if (local <= 0.0f) continue;
    const double la = s.d1 / local * 100.0f, lb = s.d2 / local * 100.0f, lc = s.d3 / local * 100.0f;
    // A cut must be ten times the local mean against all three earlier frames. The spike is itself
    // part of that mean: among 24 neighbours at 1, a distance of 16 gives a mean of 1.6 and just
    // passes. The mark goes on the following record, so the size check guards callers whose vector
    // ends at n.
    if (la >= 1000.0 && lb >= 1000.0 && lc >= 1000.0 && static_cast<size_t>(i + 1) < stats.size())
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
      // Takes back the one-frame shift of the cut marks: a spike at frame 40 was marked on record
      // 41 and is listed as 40 to 40.
      if (item.m_nFirstFrame > 0) --item.m_nFirstFrame;
      if (item.m_nLastFrame > 0) --item.m_nLastFrame;
    }
    pItems->push_back(item);
    i = last + 1;
  }
}

// Returns 1 when the file cannot be opened and 2 for later failures. The do block runs once, so a
// break from any step leads to the shared cleanup at the end.
int CShotChange::DetectShotChanges(const std::string& strMovie, std::vector<ShotChangeItem>* pItems, bool,
                                   IReporter* pReporter) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, strMovie.c_str(), nullptr, nullptr) < 0) return 1;
  int result = 2;
  AVCodecContext* dec = nullptr;
  CScaledPicture picture;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<ShotChangeFrameStats> stats;
  // Four slots hold the current histogram and the three before it; frame 5 goes into slot 1 and is
  // compared with slots 0, 3 and 2.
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
      // Room for the longest scan is taken before decoding starts, so a lack of memory shows at
      // once and the vector does not grow during the scan.
      stats.assign(kMaxFrames, ShotChangeFrameStats{});
    } catch (const std::bad_alloc&) {
      if (pReporter != nullptr)
        pReporter->Message("Error: Insufficient memory available to perform the requested operation.", ReportIcon::Error);
      break;
    }
    // Without a known duration the progress assumes 20 seconds, which also keeps the divisor above
    // zero.
    duration = fmt->duration > 0 ? fmt->duration : 20 * AV_TIME_BASE;
    if (pReporter != nullptr) {
      pReporter->EndProgress();
      progress = pReporter->BeginProgress(0, 100, 232);
      pReporter->DiscardEscape();  // a press from before the scan does not count
    }
    auto count = [&](const AVFrame* f) {
      // Pictures wider than 160 pixels are counted at 1/k of their size, k the whole factor that brings
      // the width to at most 160 (an area average: every source pixel counts).
      const int k = std::max(1, (f->width + kCountWidth - 1) / kCountWidth);
      if (!picture.Convert(f, std::max(1, f->width / k), std::max(1, f->height / k), AV_PIX_FMT_BGR24,
                           k > 1 ? SWS_AREA : SWS_BICUBIC))
        return false;
      std::array<int32_t, 192>& slot = ring[static_cast<size_t>(n % 4)];
      slot.fill(0);
      const AVFrame* bgr = picture.Frame();
      for (int y = 0; y < bgr->height; ++y) {
        const uint8_t* row = bgr->data[0] + static_cast<ptrdiff_t>(y) * bgr->linesize[0];
        for (int x = 0; x < bgr->width; ++x, row += 3) {
          // Dividing by 4 maps 0..255 to bins 0..63. Red starts at 0, green at 64 and blue at 128,
          // so the highest index is 191.
          ++slot[128 + row[0] / 4];  // blue
          ++slot[64 + row[1] / 4];   // green
          ++slot[row[2] / 4];        // red
        }
      }
      ShotChangeFrameStats& s = stats[static_cast<size_t>(n)];
      s.d1 = n >= 1 ? Distance(slot.data(), ring[static_cast<size_t>((n - 1) % 4)].data()) : 0;
      s.d2 = n >= 2 ? Distance(slot.data(), ring[static_cast<size_t>((n - 2) % 4)].data()) : 0;
      s.d3 = n >= 3 ? Distance(slot.data(), ring[static_cast<size_t>((n - 3) % 4)].data()) : 0;
      // The index stops at the last record, so a longer movie cannot write past the vector;
      // further pictures reuse that record, which lies outside the n frames classified.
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
        // One packet may yield no picture or several, so the decoder is emptied before the next
        // packet is sent.
        while (ok && avcodec_receive_frame(dec, frame) >= 0) {
          ok = count(frame);
          av_frame_unref(frame);
        }
      }
      av_packet_unref(pkt);
    }
    if (ok && !aborted) {
      // A null packet puts the decoder into draining mode, which releases the pictures it still
      // holds back for reordering.
      avcodec_send_packet(dec, nullptr);
      while (ok && avcodec_receive_frame(dec, frame) >= 0) {
        ok = count(frame);
        av_frame_unref(frame);
      }
    }
    if (!ok) break;
    // An aborted run is classified over the frames seen so far.
    std::vector<ShotChangeItem> items;
    // The cut test's window: about one second of frames around each one.
    const AVRational fps = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
    const double rate = fps.num > 0 && fps.den > 0 ? av_q2d(fps) : 25.0;
    // Half the rate goes to each side: 30 frames a second give 15, 25 give 13 because 12.5 rounds
    // up, and 240 are limited to 60.
    Classify(stats, n, &items, std::clamp(static_cast<int32_t>(std::lround(rate / 2)), 1, 60));
    *pItems = std::move(items);
    result = 0;
  } while (false);
  // A true progress implies a reporter, so the pointer needs no test here.
  if (progress) pReporter->EndProgress();
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  return result;
}

// The whole text must be a number: "30" gives 30, while "30%", "0.5" and an empty text give 25.
double ShotChangeThresholdFromText(const std::string& strText) {
  char* end = nullptr;
  const double v = std::strtod(strText.c_str(), &end);
  if (strText.empty() || end == strText.c_str() || *end != '\0' || v < 1.0 || v > 250.0) return 25.0;
  return v;
}

bool ShotChangeThresholdValid(double dValue) { return dValue >= 1.0 && dValue <= 250.0; }
