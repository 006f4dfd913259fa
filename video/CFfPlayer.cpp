// The movie player on libavformat, libavcodec, libswscale and libswresample: exact seeks, clocked
// forward playback, the sound-track mix and the caption overlay.
#include "video/CFfPlayer.h"

#include "video/FfmpegScale.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>
#include <fstream>

namespace {

constexpr AVRational kHnsBase{1, 10000000};

struct AudioTrack {
  int nStream = -1;
  bool bEnabled = true;
  AVCodecContext* pDec = nullptr;
  SwrContext* pSwr = nullptr;
  std::deque<int16_t> fifo;  // interleaved stereo at 48 kHz
};

}  // namespace

struct CFfPlayer::Impl {
  AVFormatContext* pFmt = nullptr;
  AVCodecContext* pVideo = nullptr;
  AVStream* pStream = nullptr;
  AVFrame* pCurrent = nullptr;   // the frame shown
  AVFrame* pNext = nullptr;      // decoded, after the shown one (valid when bHaveNext)
  bool bHaveNext = false;
  bool bVideoEof = false;        // the decoder gave its last frame
  bool bDemuxEof = false;
  int64_t nStartPts = 0;         // the first frame's time stamp in the stream's time base
  int64_t nLastPts = AV_NOPTS_VALUE;
  AVRational rate{25, 1};        // the frame rate that numbers the frames of a constant-rate movie
  // A movie whose frames come at a varying rate: every frame's time stamp in presentation order, and a
  // frame's number is its place in this list.
  std::vector<int64_t> frameTimes;
  std::vector<AudioTrack> audio;
  bool bAudioActive = false;     // sound tracks are decoded into the sink (1x playback)
  AVPacket* pPacket = nullptr;
  CScaledPicture rgb;            // the shown frame converted for display

  ~Impl() { Release(); }
  void Release() {
    av_frame_free(&pCurrent);
    av_frame_free(&pNext);
    av_packet_free(&pPacket);
    avcodec_free_context(&pVideo);
    for (AudioTrack& a : audio) {
      avcodec_free_context(&a.pDec);
      swr_free(&a.pSwr);
    }
    audio.clear();
    if (pFmt != nullptr) avformat_close_input(&pFmt);
    pStream = nullptr;
  }

  // The frame's time stamp; bUnanchored tells that it had none and no frame before it had one.
  bool bUnanchored = false;
  int64_t FramePts(AVFrame* f) {
    bUnanchored = false;
    int64_t pts = f->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = f->pts;
    if (pts == AV_NOPTS_VALUE) {
      // A frame without a time stamp follows the one before it.
      const int64_t step = FrameStep();
      bUnanchored = nLastPts == AV_NOPTS_VALUE;
      pts = bUnanchored ? nStartPts : nLastPts + step;
    }
    nLastPts = pts;
    // The frame keeps the time stamp it was given, so that its number can be told later.
    f->best_effort_timestamp = pts;
    return pts;
  }
  int64_t FrameStep() const {
    return std::max<int64_t>(1, av_rescale_q_rnd(1, av_inv_q(rate), pStream->time_base, AV_ROUND_NEAR_INF));
  }

  // The rate of the frames: the stream's base rate when the average agrees with it (it is the exact
  // fraction, 30000/1001, where the average of a movie in milliseconds is not), else the average.
  static AVRational ChooseRate(const AVStream* s) {
    const AVRational r = s->r_frame_rate, a = s->avg_frame_rate;
    const bool rOk = r.num > 0 && r.den > 0, aOk = a.num > 0 && a.den > 0;
    if (rOk && aOk) return std::fabs(av_q2d(a) / av_q2d(r) - 1.0) <= 0.01 ? r : a;
    if (aOk) return a;
    if (rOk) return r;
    return AVRational{25, 1};
  }
  // TRUE when the container itself fixes every frame's time at one rate, so that the frames are numbered
  // by rate without a scan: AVI and DV (one frame per period of the stream's rate by construction), MXF
  // (one frame per edit unit), and a QuickTime or MP4 file whose sample table (all in memory) gives every
  // sample the same duration. Matroska, WebM, transport and program streams and the others carry only
  // each packet's own time stamp: their rates say nothing about gaps.
  bool RateVouched() const {
    const std::string name = pFmt->iformat->name != nullptr ? pFmt->iformat->name : "";
    if (name == "avi" || name == "dv" || name == "mxf") return true;
    if (name.rfind("mov,", 0) != 0) return false;
    const int count = avformat_index_get_entries_count(pStream);
    if (count < 2 || pStream->nb_frames != count) return false;
    const AVIndexEntry* first = avformat_index_get_entry(pStream, 0);
    const AVIndexEntry* second = avformat_index_get_entry(pStream, 1);
    if (first == nullptr || second == nullptr) return false;
    const int64_t step = second->timestamp - first->timestamp;
    int64_t last = second->timestamp;
    for (int i = 2; i < count; ++i) {
      const AVIndexEntry* e = avformat_index_get_entry(pStream, i);
      if (e == nullptr || e->timestamp - last != step) return false;
      last = e->timestamp;
    }
    return step > 0;
  }
  // TRUE when the listed frame times (sorted) are one frame period apart throughout, within the rounding
  // of the stream's time base (a Matroska file's milliseconds give 29.97 fps frames 33 and 34 apart).
  bool TimesAtRate() const {
    const double step = av_q2d(av_div_q(av_inv_q(rate), pStream->time_base));
    const double slack = std::max(1.0, step * 0.01);
    for (size_t i = 1; i < frameTimes.size(); ++i) {
      if (std::fabs(static_cast<double>(frameTimes[i] - frameTimes[i - 1]) - step) > slack) return false;
    }
    return true;
  }
  // Reads the time stamps of all video packets (the other streams are skipped) into frameTimes. A
  // stream whose packets do not all carry a time stamp keeps numbering by rate.
  void ReadFrameTimes() {
    frameTimes.clear();
    std::vector<AVDiscard> saved(pFmt->nb_streams);
    for (unsigned i = 0; i < pFmt->nb_streams; ++i) {
      saved[i] = pFmt->streams[i]->discard;
      if (pFmt->streams[i] != pStream) pFmt->streams[i]->discard = AVDISCARD_ALL;
    }
    bool ok = true;
    // Time stamps that go back by more than a second (a stream joined to another, a clock that restarts)
    // order no frames: such a stream keeps numbering by rate.
    const int64_t second = av_rescale_q(1, AVRational{1, 1}, pStream->time_base);
    int64_t latest = AV_NOPTS_VALUE;
    while (av_read_frame(pFmt, pPacket) >= 0) {
      if (pPacket->stream_index == pStream->index && (pPacket->flags & AV_PKT_FLAG_DISCARD) == 0) {
        if (pPacket->pts == AV_NOPTS_VALUE || (latest != AV_NOPTS_VALUE && pPacket->pts < latest - second)) {
          ok = false;
        } else {
          frameTimes.push_back(pPacket->pts);
          latest = std::max(latest, pPacket->pts);
        }
      }
      av_packet_unref(pPacket);
      if (!ok) break;
    }
    for (unsigned i = 0; i < pFmt->nb_streams; ++i) pFmt->streams[i]->discard = saved[i];
    if (!ok || frameTimes.size() < 2) frameTimes.clear();
    std::sort(frameTimes.begin(), frameTimes.end());
    frameTimes.erase(std::unique(frameTimes.begin(), frameTimes.end()), frameTimes.end());
    av_seek_frame(pFmt, pStream->index, nStartPts, AVSEEK_FLAG_BACKWARD);
  }

  // The number of the frame with this time stamp (the frame whose interval holds it).
  int64_t IndexOfPts(int64_t pts, bool bNearest) const {
    if (!frameTimes.empty()) {
      const auto it = std::upper_bound(frameTimes.begin(), frameTimes.end(), pts);
      return std::max<int64_t>(0, (it - frameTimes.begin()) - 1);
    }
    return av_rescale_q_rnd(pts - nStartPts, pStream->time_base, av_inv_q(rate),
                            bNearest ? AV_ROUND_NEAR_INF : AV_ROUND_DOWN);
  }
  // A position in 100 ns inside frame n's interval (its middle).
  int64_t HnsOfIndex(int64_t n) const {
    if (n < 0) n = 0;
    if (!frameTimes.empty()) {
      n = std::min<int64_t>(n, static_cast<int64_t>(frameTimes.size()) - 1);
      const int64_t a = frameTimes[static_cast<size_t>(n)] - nStartPts;
      const int64_t b = static_cast<size_t>(n) + 1 < frameTimes.size() ? frameTimes[static_cast<size_t>(n) + 1] - nStartPts
                                                                      : a + FrameStep();
      // The middle, rounded up so that the way back to the stream's time base lands in the interval.
      return av_rescale_q_rnd(a + b, AVRational{pStream->time_base.num, 2 * pStream->time_base.den}, kHnsBase,
                              AV_ROUND_UP);
    }
    return av_rescale_q_rnd(2 * n + 1, AVRational{rate.den, 2 * rate.num}, kHnsBase, AV_ROUND_NEAR_INF);
  }

  void DecodeAudioPacket(AudioTrack& a, const AVPacket* pkt, AVFrame* work) {
    if (a.pDec == nullptr || avcodec_send_packet(a.pDec, pkt) < 0) return;
    while (avcodec_receive_frame(a.pDec, work) >= 0) {
      if (a.pSwr == nullptr) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&a.pSwr, &stereo, AV_SAMPLE_FMT_S16, IAudioSink::kRate, &work->ch_layout,
                                static_cast<AVSampleFormat>(work->format), work->sample_rate, 0, nullptr) < 0 ||
            swr_init(a.pSwr) < 0) {
          swr_free(&a.pSwr);
          av_frame_unref(work);
          continue;
        }
      }
      const int out = swr_get_out_samples(a.pSwr, work->nb_samples);
      std::vector<int16_t> buf(static_cast<size_t>(std::max(out, 0)) * 2 + 64);
      uint8_t* dst = reinterpret_cast<uint8_t*>(buf.data());
      const int got = swr_convert(a.pSwr, &dst, static_cast<int>(buf.size() / 2),
                                  const_cast<const uint8_t**>(work->extended_data), work->nb_samples);
      if (got > 0) a.fifo.insert(a.fifo.end(), buf.begin(), buf.begin() + got * 2);
      av_frame_unref(work);
    }
  }

  // Sends what every enabled track has ready, summed with saturation.
  void MixInto(IAudioSink* pSink) {
    size_t ready = SIZE_MAX;
    bool any = false;
    for (const AudioTrack& a : audio) {
      if (!a.bEnabled || a.pDec == nullptr) continue;
      ready = std::min(ready, a.fifo.size() / 2);
      any = true;
    }
    if (!any || ready == 0 || ready == SIZE_MAX) return;
    std::vector<int16_t> mix(ready * 2, 0);
    std::vector<int32_t> sum(ready * 2, 0);
    for (AudioTrack& a : audio) {
      if (!a.bEnabled || a.pDec == nullptr) continue;
      for (size_t i = 0; i < ready * 2; ++i) sum[i] += a.fifo[i];
      a.fifo.erase(a.fifo.begin(), a.fifo.begin() + static_cast<std::ptrdiff_t>(ready * 2));
    }
    for (size_t i = 0; i < sum.size(); ++i) mix[i] = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
    pSink->Write(mix.data(), ready);
  }

  // The next video frame in presentation order into *out; FALSE at the end of the stream.
  bool DecodeNextVideo(AVFrame* out, IAudioSink* pSink) {
    if (pVideo == nullptr) return false;
    AVFrame* work = nullptr;
    for (;;) {
      const int r = avcodec_receive_frame(pVideo, out);
      if (r >= 0) {
        av_frame_free(&work);
        return true;
      }
      if (r == AVERROR_EOF) {
        bVideoEof = true;
        av_frame_free(&work);
        return false;
      }
      if (bDemuxEof) {
        avcodec_send_packet(pVideo, nullptr);
        continue;
      }
      const int rr = av_read_frame(pFmt, pPacket);
      if (rr < 0) {
        bDemuxEof = true;
        avcodec_send_packet(pVideo, nullptr);
        continue;
      }
      if (pPacket->stream_index == pStream->index) {
        // A corrupt packet is skipped; the decoder goes on with the next one.
        avcodec_send_packet(pVideo, pPacket);
      } else if (bAudioActive) {
        for (AudioTrack& a : audio) {
          if (a.nStream == pPacket->stream_index && a.bEnabled) {
            if (work == nullptr) work = av_frame_alloc();
            DecodeAudioPacket(a, pPacket, work);
          }
        }
        MixInto(pSink);
      }
      av_packet_unref(pPacket);
    }
  }

  // Reads packets for the sound tracks only (movies without video) up to the stream time in hns.
  void PumpAudioOnly(int64_t nUntilHns, IAudioSink* pSink) {
    AVFrame* work = av_frame_alloc();
    while (!bDemuxEof) {
      if (av_read_frame(pFmt, pPacket) < 0) {
        bDemuxEof = true;
        break;
      }
      AVStream* s = pFmt->streams[pPacket->stream_index];
      const int64_t pts = pPacket->pts == AV_NOPTS_VALUE ? 0 : pPacket->pts;
      const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
      const int64_t hns = av_rescale_q(pts - start, s->time_base, kHnsBase);
      for (AudioTrack& a : audio) {
        if (a.nStream == pPacket->stream_index && a.bEnabled && bAudioActive) DecodeAudioPacket(a, pPacket, work);
      }
      av_packet_unref(pPacket);
      MixInto(pSink);
      if (hns > nUntilHns) break;
    }
    av_frame_free(&work);
  }

  void FlushDecoders() {
    if (pVideo != nullptr) avcodec_flush_buffers(pVideo);
    for (AudioTrack& a : audio) {
      if (a.pDec != nullptr) avcodec_flush_buffers(a.pDec);
      a.fifo.clear();
      if (a.pSwr != nullptr) swr_free(&a.pSwr);
    }
    bHaveNext = false;
    bVideoEof = false;
    bDemuxEof = false;
    nLastPts = AV_NOPTS_VALUE;
  }

  // Shows the frame whose presentation interval holds the stream time stamp `target`: seeks to a key
  // frame at or before it and decodes forward. The frames a decoder gives before the first key frame,
  // and those timed before it (leading pictures of an open group), are not trusted.
  bool SeekExact(int64_t target, IAudioSink* pSink) {
    int64_t margin = 0;
    bool bByteSeek = false;
    const int64_t second = av_rescale_q(1, AVRational{1, 1}, pStream->time_base);
    for (int attempt = 0; attempt < 24; ++attempt) {
      const int64_t seekTs = std::max(nStartPts, target - margin);
      const bool fromStart = seekTs <= nStartPts;
      int r = -1;
      // From the start, when a time-stamp search landed past the first frame (a program stream's search
      // may skip the first group), a stream that can seek by bytes starts over at its first byte.
      if (fromStart && bByteSeek) r = av_seek_frame(pFmt, -1, 0, AVSEEK_FLAG_BYTE);
      if (r < 0) r = av_seek_frame(pFmt, pStream->index, seekTs, AVSEEK_FLAG_BACKWARD);
      if (r < 0) r = avformat_seek_file(pFmt, pStream->index, INT64_MIN, seekTs, seekTs, 0);
      if (r < 0) return false;
      FlushDecoders();
      AVFrame* f = av_frame_alloc();
      AVFrame* best = nullptr;
      bool seenKey = false;
      int64_t keyPts = 0;
      bool retry = false;
      int decoded = 0;
      while (DecodeNextVideo(f, pSink)) {
        const int64_t pts = FramePts(f);
        ++decoded;
        if (bUnanchored && !fromStart) {
          // A frame of unknown time (the last frames of an AVI file with B-frames): decoded again from an
          // earlier key frame, it follows a frame whose time is known.
          retry = true;
          break;
        }
        if (!seenKey) {
          const bool key = f->key_frame != 0 || f->pict_type == AV_PICTURE_TYPE_I;
          if (!key && !fromStart) {
            av_frame_unref(f);
            if (decoded > 2000) break;   // no key frame in sight: try further back
            continue;
          }
          seenKey = true;
          keyPts = pts;
          if (pts > target && !fromStart) {
            retry = true;
            break;
          }
        }
        if (pts < keyPts && !fromStart) {
          av_frame_unref(f);
          continue;
        }
        if (pts <= target || best == nullptr) {
          if (pts > target && best == nullptr && !fromStart) {
            retry = true;
            break;
          }
          if (best == nullptr) best = av_frame_alloc();
          av_frame_unref(best);
          av_frame_move_ref(best, f);
          if (pts > target) break;   // the first frame of the movie lies after the target
          continue;
        }
        // The first frame after the target: kept for playback.
        av_frame_unref(pNext);
        av_frame_move_ref(pNext, f);
        bHaveNext = true;
        break;
      }
      av_frame_free(&f);
      if ((retry || (!seenKey && !fromStart)) && !fromStart) {
        av_frame_free(&best);
        margin = margin == 0 ? second : margin * 2;
        continue;
      }
      // (A decoder that reorders frames may give the first frame the time stamp of a packet or two
      // later: that is no skipped group.)
      const int64_t reorderSlack = std::max(4, pVideo->has_b_frames + 2) * FrameStep();
      if (fromStart && !bByteSeek && best != nullptr && (pFmt->iformat->flags & AVFMT_NO_BYTE_SEEK) == 0 &&
          best->best_effort_timestamp > std::max(target, nStartPts + reorderSlack)) {
        av_frame_free(&best);
        bByteSeek = true;
        continue;
      }
      // From the start, a time-stamp search that landed after the stream's only key frame (a transport
      // stream remuxed from MP4 or Matroska: one IDR picture at the start) decodes nothing: a stream that
      // can seek by bytes starts over at its first byte.
      if (fromStart && !bByteSeek && best == nullptr && (pFmt->iformat->flags & AVFMT_NO_BYTE_SEEK) == 0) {
        bByteSeek = true;
        continue;
      }
      if (best == nullptr) return false;
      av_frame_unref(pCurrent);
      av_frame_move_ref(pCurrent, best);
      av_frame_free(&best);
      return true;
    }
    return false;
  }
};

CFfPlayer::CFfPlayer(IClock* pClock, IAudioSink* pSink)
    : m_p(std::make_unique<Impl>()), m_pClock(pClock != nullptr ? pClock : &m_defaultClock),
      m_pSink(pSink != nullptr ? pSink : &m_nullSink) {
  // The player reports its own failures; the libraries' warnings about damaged input stay quiet.
  av_log_set_level(AV_LOG_FATAL);
}

CFfPlayer::~CFfPlayer() { ShutDown(); }

void CFfPlayer::SetTrace(bool bEnable, const std::string& strPath) {
  m_strTracePath = strPath;
  m_bTrace = bEnable && !strPath.empty();
}

void CFfPlayer::Trace(const std::string& line) {
  if (m_trace.size() >= 200) m_trace.erase(m_trace.begin());
  m_trace.push_back(line);
  if (!m_bTrace) return;
  char stamp[64];
  const std::time_t now = std::time(nullptr);
  std::tm tmv{};
  localtime_r(&now, &tmv);
  std::strftime(stamp, sizeof stamp, "%m/%d/%y %H:%M:%S ", &tmv);
  char tick[16];
  std::snprintf(tick, sizeof tick, "%05d ", static_cast<int>(MonotonicMilliseconds() & 0xFFFF));
  std::ofstream out(m_strTracePath, std::ios::app | std::ios::binary);
  out << stamp << tick << line.substr(0, 2048) << "\r\n";
}

int32_t CFfPlayer::OpenURL(const std::string& strPath) {
  Close();
  Trace("CFfPlayer::OpenURL() URL = " + strPath);
  m_strError.clear();
  Impl& p = *m_p;
  auto fail = [&](const std::string& why) {
    m_strError = why;
    Trace("CFfPlayer::OpenURL() failed: " + why);
    Close();
    m_state = kPlayerClosed;
    return kErrOpenFailed;
  };
  m_state = kPlayerOpenPending;
  if (avformat_open_input(&p.pFmt, strPath.c_str(), nullptr, nullptr) < 0) return fail("the file cannot be opened");
  if (avformat_find_stream_info(p.pFmt, nullptr) < 0) return fail("the file's streams cannot be read");
  p.pPacket = av_packet_alloc();
  p.pCurrent = av_frame_alloc();
  p.pNext = av_frame_alloc();

  // The video stream: the first one that is not a cover picture.
  for (unsigned i = 0; i < p.pFmt->nb_streams; ++i) {
    AVStream* s = p.pFmt->streams[i];
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (s->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 &&
        s->codecpar->width > 0) {
      const AVCodec* c = avcodec_find_decoder(s->codecpar->codec_id);
      if (c == nullptr) continue;
      AVCodecContext* ctx = avcodec_alloc_context3(c);
      if (ctx == nullptr || avcodec_parameters_to_context(ctx, s->codecpar) < 0) {
        avcodec_free_context(&ctx);
        continue;
      }
      // The decoder's own threads, as many as the machine has: frames come out as from one thread.
      ctx->thread_count = 0;
      ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
      if (avcodec_open2(ctx, c, nullptr) < 0) {
        avcodec_free_context(&ctx);
        continue;
      }
      p.pVideo = ctx;
      p.pStream = s;
      m_nVideoStream = static_cast<int32_t>(i);
      break;
    }
  }
  for (unsigned i = 0; i < p.pFmt->nb_streams; ++i) {
    AVStream* s = p.pFmt->streams[i];
    if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    AudioTrack a;
    a.nStream = static_cast<int>(i);
    if (const AVCodec* c = avcodec_find_decoder(s->codecpar->codec_id)) {
      a.pDec = avcodec_alloc_context3(c);
      if (a.pDec == nullptr || avcodec_parameters_to_context(a.pDec, s->codecpar) < 0 ||
          avcodec_open2(a.pDec, c, nullptr) < 0)
        avcodec_free_context(&a.pDec);
    }
    p.audio.push_back(std::move(a));
  }
  if (p.pVideo == nullptr && p.audio.empty()) return fail("the file holds no video and no sound");

  if (p.pStream != nullptr) {
    p.nStartPts = p.pStream->start_time != AV_NOPTS_VALUE ? p.pStream->start_time : 0;
    int64_t d = 0;
    if (p.pStream->duration != AV_NOPTS_VALUE && p.pStream->duration > 0)
      d = av_rescale_q(p.pStream->duration, p.pStream->time_base, kHnsBase);
    else if (p.pFmt->duration != AV_NOPTS_VALUE && p.pFmt->duration > 0)
      d = av_rescale_q(p.pFmt->duration, AVRational{1, AV_TIME_BASE}, kHnsBase);
    m_nDurationHns = d;
    p.rate = Impl::ChooseRate(p.pStream);
    // Frame N is the N-th picture the decoder gives: a movie whose container does not vouch for one rate
    // has its packet times listed, and is counted when they show gaps or a varying rate.
    if ((p.pFmt->iformat->flags & AVFMT_NOTIMESTAMPS) == 0 && !p.RateVouched()) {
      p.ReadFrameTimes();
      if (p.TimesAtRate()) p.frameTimes.clear();
    }
    // The first frame: a movie whose video cannot be decoded at all does not open.
    if (!p.SeekExact(p.nStartPts, m_pSink)) return fail("no frame of the video can be decoded");
    // Frames are numbered from the first frame's own time stamp: a stream's first time stamp may belong
    // to no frame (a decoder that holds back frames for reordering gives its first one a later one).
    p.nStartPts = p.pCurrent->best_effort_timestamp;
  } else {
    m_nDurationHns = p.pFmt->duration != AV_NOPTS_VALUE && p.pFmt->duration > 0
                         ? av_rescale_q(p.pFmt->duration, AVRational{1, AV_TIME_BASE}, kHnsBase)
                         : 0;
  }
  m_state = kPlayerOpened;
  m_fRate = 1.0f;
  // Opened: started at rate 0 on the first frame.
  SynchronousSetRate(0.0f);
  SynchronousStart(0);
  Trace("CFfPlayer::OpenURL() done");
  return 0;
}

void CFfPlayer::Close() {
  m_pSink->SetActive(false);
  m_p->Release();
  m_p->bAudioActive = false;
  m_nVideoStream = -1;
  m_nDurationHns = 0;
  m_nAnchorHns = 0;
  m_bOverlayShown = false;
  m_overlay.clear();
  m_overlay.shrink_to_fit();
}

int32_t CFfPlayer::ShutDown() {
  if (m_state == kPlayerClosed || m_state == kPlayerReady) {
    Close();
    return 0;
  }
  m_state = kPlayerClosing;
  Close();
  m_state = kPlayerClosed;
  return 0;
}

int64_t CFfPlayer::ClockPosition() const {
  if (m_state != kPlayerStarted || m_fRate == 0.0f) return m_nAnchorHns;
  const uint64_t now = m_pClock->NowMilliseconds();
  const double elapsed = static_cast<double>(now - m_nAnchorMs) * 10000.0 * m_fRate;
  int64_t pos = m_nAnchorHns + static_cast<int64_t>(elapsed);
  if (m_nDurationHns > 0 && pos > m_nDurationHns) pos = m_nDurationHns;
  return pos;
}

int32_t CFfPlayer::GetCurrentPosition(int64_t* pHns) {
  if (pHns == nullptr) return kErrPointer;
  if (m_state < kPlayerOpened || m_state == kPlayerClosing) return kErrNoClock;
  *pHns = ClockPosition();
  return 0;
}

int32_t CFfPlayer::GetDuration(int64_t* pHns) const {
  if (pHns == nullptr) return kErrPointer;
  *pHns = m_nDurationHns;
  return m_nDurationHns == 0 ? kErrNoDuration : 0;
}

int32_t CFfPlayer::SynchronousSetRate(float fRate) {
  char line[96];
  std::snprintf(line, sizeof line, "SynchronousSetRate %.3f", static_cast<double>(fRate));
  Trace(line);
  // The position so far runs at the old rate.
  m_nAnchorHns = ClockPosition();
  m_nAnchorMs = m_pClock->NowMilliseconds();
  m_fRate = fRate;
  const bool bSound = m_state == kPlayerStarted && fRate == 1.0f;
  if (bSound != m_p->bAudioActive) {
    m_p->bAudioActive = bSound;
    m_pSink->SetActive(bSound);
  }
  return 0;
}

int32_t CFfPlayer::SynchronousStart(int64_t nHns) {
  if (m_state != kPlayerOpened && m_state != kPlayerStarted && m_state != kPlayerPaused && m_state != kPlayerStopped)
    return kErrInvalidRequest;
  if (m_p->pFmt == nullptr) return kErrUnexpected;
  char line[96];
  std::snprintf(line, sizeof line, "SynchronousStart %lld", static_cast<long long>(nHns));
  Trace(line);
  if (nHns >= 0) {
    if (m_nDurationHns > 0 && nHns > m_nDurationHns) nHns = m_nDurationHns;
    if (m_p->pStream != nullptr) {
      const int64_t target = m_p->nStartPts + av_rescale_q_rnd(nHns, kHnsBase, m_p->pStream->time_base, AV_ROUND_DOWN);
      if (!m_p->SeekExact(target, m_pSink)) {
        // The picture stays on the last good frame.
        Trace("SynchronousStart: no frame at the position");
      }
    } else {
      const int64_t ts = av_rescale_q(nHns, kHnsBase, AVRational{1, AV_TIME_BASE});
      if (avformat_seek_file(m_p->pFmt, -1, INT64_MIN, ts, ts, 0) >= 0) m_p->FlushDecoders();
    }
    m_nAnchorHns = nHns;
  } else {
    m_nAnchorHns = ClockPosition();
  }
  m_nAnchorMs = m_pClock->NowMilliseconds();
  m_state = kPlayerStarted;
  const bool bSound = m_fRate == 1.0f;
  if (bSound != m_p->bAudioActive) {
    m_p->bAudioActive = bSound;
    m_pSink->SetActive(bSound);
  }
  return 0;
}

int32_t CFfPlayer::SynchronousStop() {
  if (m_state != kPlayerStarted && m_state != kPlayerPaused) return kErrInvalidRequest;
  if (m_p->pFmt == nullptr) return kErrUnexpected;
  Trace("SynchronousStop");
  m_nAnchorHns = ClockPosition();
  m_state = kPlayerStopped;
  if (m_p->bAudioActive) {
    m_p->bAudioActive = false;
    m_pSink->SetActive(false);
  }
  return 0;
}

int32_t CFfPlayer::SetRate(float fRate) {
  const float r = m_fRate;
  if ((r <= 0 && fRate > 1) || (r > 1 && fRate < 1)) {
    const int32_t hr = SetRate2(1.0f);
    if (hr < 0) return hr;
    return SetRate2(fRate);
  }
  if ((r >= 0 && fRate < -1) || (r < -1 && fRate > -1)) {
    const int32_t hr = SetRate2(-1.0f);
    if (hr < 0) return hr;
    return SetRate2(fRate);
  }
  return SetRate2(fRate);
}

int32_t CFfPlayer::SetRate2(float fRate) {
  if (m_p->pFmt == nullptr) return kErrInvalidRequest;
  if (!IsRateSupported(fRate)) return kErrRateUnsupported;
  const float r = m_fRate;
  bool bRestart = false;
  int64_t nSaved = -1;
  if ((r <= 0 && fRate > 0) || (r >= 0 && fRate < 0) || (r != 0 && fRate == 0)) {
    int64_t pos = 0;
    nSaved = GetCurrentPosition(&pos) >= 0 ? pos : -1;
    bRestart = true;
    SynchronousStop();
  }
  SynchronousSetRate(fRate);
  if (bRestart) SynchronousStart(nSaved);
  return 0;
}

int32_t CFfPlayer::SetPositionHNS(int64_t nHns) {
  if (nHns < 0) nHns = 0;
  return SynchronousStart(nHns);
}

void CFfPlayer::Tick() {
  if (m_state != kPlayerStarted || m_fRate == 0.0f || m_p->pFmt == nullptr) return;
  const int64_t pos = ClockPosition();
  Impl& p = *m_p;
  if (p.pStream == nullptr) {
    p.PumpAudioOnly(pos, m_pSink);
  } else {
    const int64_t target = p.nStartPts + av_rescale_q_rnd(pos, kHnsBase, p.pStream->time_base, AV_ROUND_DOWN);
    for (;;) {
      if (!p.bHaveNext) {
        if (p.bVideoEof) break;
        if (!p.DecodeNextVideo(p.pNext, m_pSink)) break;
        p.FramePts(p.pNext);
        p.bHaveNext = true;
      }
      const int64_t nextPts = p.pNext->best_effort_timestamp != AV_NOPTS_VALUE ? p.pNext->best_effort_timestamp
                                                                               : p.nLastPts;
      if (nextPts > target) break;
      av_frame_unref(p.pCurrent);
      av_frame_move_ref(p.pCurrent, p.pNext);
      p.bHaveNext = false;
    }
  }
  if (m_nDurationHns > 0 && pos >= m_nDurationHns) {
    // End of presentation: stopped on the last frame.
    Trace("end of presentation");
    m_nAnchorHns = m_nDurationHns;
    m_state = kPlayerStopped;
    if (p.bAudioActive) {
      p.bAudioActive = false;
      m_pSink->SetActive(false);
    }
  }
}

int32_t CFfPlayer::SetBitmapImage(bool bShow, const uint32_t* pArgb, size_t nPixels, const PixelRect& src,
                                  const NormalizedRect& dest) {
  if (m_state != kPlayerStarted && m_state != kPlayerPaused && m_state != kPlayerStopped) return kErrFail;
  if (!bShow) return ClearBitmapImage();
  // The rows 0 .. bottom - 1 and columns 0 .. right - 1 of the array are copied: the rectangle must fit the
  // surface and the array must hold right x bottom pixels.
  if (pArgb == nullptr || src.right <= 0 || src.bottom <= 0 || src.right > kOverlayWidth ||
      src.bottom > kOverlayHeight || src.left < 0 || src.top < 0 || src.left >= src.right || src.top >= src.bottom ||
      nPixels < static_cast<size_t>(src.right) * static_cast<size_t>(src.bottom))
    return kErrFail;
  if (m_overlay.empty()) m_overlay.assign(static_cast<size_t>(kOverlayWidth) * kOverlayHeight, 0);
  for (int32_t y = 0; y < src.bottom; ++y)
    std::copy(pArgb + static_cast<size_t>(y) * src.right, pArgb + static_cast<size_t>(y + 1) * src.right,
              m_overlay.begin() + static_cast<std::ptrdiff_t>(y) * kOverlayWidth);
  m_overlaySrc = src;
  m_overlayDest = dest;
  m_bOverlayShown = true;
  return Repaint();
}

int32_t CFfPlayer::ClearBitmapImage() {
  m_bOverlayShown = false;
  return 0;
}

void CFfPlayer::GetSoundTracks(CMovieTrackList* pList) const {
  pList->RemoveAll();
  for (const AudioTrack& a : m_p->audio) pList->Add(CMovieTrack{a.nStream + 1, a.bEnabled, {}});
}

bool CFfPlayer::SetSoundTracks(const CMovieTrackList& list) {
  if (m_p->pFmt == nullptr) return false;
  for (const CMovieTrack& t : list.Tracks()) {
    for (AudioTrack& a : m_p->audio) {
      if (a.nStream + 1 == t.m_nTrack && a.bEnabled != t.m_bEnabled) {
        a.bEnabled = t.m_bEnabled;
        a.fifo.clear();
      }
    }
  }
  return true;
}

double CFfPlayer::GetStreamFrameRate() const {
  if (m_p->pStream == nullptr) return 0;
  return av_q2d(m_p->rate);
}

bool CFfPlayer::IsVariableFrameRate() const { return m_p->pStream != nullptr && !m_p->frameTimes.empty(); }

int64_t CFfPlayer::FrameCount() const {
  if (m_p->pStream == nullptr) return 0;
  if (!m_p->frameTimes.empty()) return static_cast<int64_t>(m_p->frameTimes.size());
  return m_nDurationHns > 0 ? av_rescale_q_rnd(m_nDurationHns, kHnsBase, av_inv_q(m_p->rate), AV_ROUND_NEAR_INF) : 0;
}

int64_t CFfPlayer::FramePositionHns(int64_t nFrame) const {
  if (m_p->pStream == nullptr) return 0;
  return m_p->HnsOfIndex(nFrame);
}

int64_t CFfPlayer::FrameAtHns(int64_t nHns) const {
  if (m_p->pStream == nullptr) return 0;
  const int64_t target =
      m_p->nStartPts + av_rescale_q_rnd(std::max<int64_t>(0, nHns), kHnsBase, m_p->pStream->time_base, AV_ROUND_DOWN);
  return m_p->IndexOfPts(target, false);
}

bool CFfPlayer::GetPicture(DecodedPicture* pPicture) const {
  const AVFrame* f = m_p->pCurrent;
  if (f == nullptr || f->width <= 0 || f->data[0] == nullptr) return false;
  pPicture->nWidth = f->width;
  pPicture->nHeight = f->height;
  const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(f->format));
  pPicture->strPixelFormat = name != nullptr ? name : "";
  pPicture->nPts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
  pPicture->nFrameIndex = m_p->IndexOfPts(pPicture->nPts, true);
  return true;
}

bool CFfPlayer::GetRawPicture(std::string* pBytes) const {
  const AVFrame* f = m_p->pCurrent;
  if (f == nullptr || f->width <= 0 || f->data[0] == nullptr) return false;
  const AVPixelFormat fmt = static_cast<AVPixelFormat>(f->format);
  const int size = av_image_get_buffer_size(fmt, f->width, f->height, 1);
  if (size <= 0) return false;
  pBytes->assign(static_cast<size_t>(size), '\0');
  return av_image_copy_to_buffer(reinterpret_cast<uint8_t*>(pBytes->data()), size, f->data, f->linesize, fmt,
                                 f->width, f->height, 1) >= 0;
}

bool CFfPlayer::GetRgbPicture(std::vector<uint32_t>* pPixels, int32_t* pWidth, int32_t* pHeight, int32_t nWantWidth,
                              int32_t nWantHeight) const {
  const AVFrame* f = m_p->pCurrent;
  if (f == nullptr || f->width <= 0 || f->data[0] == nullptr) return false;
  const int w = nWantWidth > 0 ? nWantWidth : f->width;
  const int h = nWantHeight > 0 ? nWantHeight : f->height;
  if (!m_p->rgb.Convert(f, w, h, AV_PIX_FMT_BGRA, SWS_BICUBIC)) return false;
  pPixels->assign(static_cast<size_t>(w) * h, 0);
  m_p->rgb.CopyTo(reinterpret_cast<uint8_t*>(pPixels->data()), w * 4);
  *pWidth = w;
  *pHeight = h;
  return true;
}
