// The extraction library's media input and decoder (see BwkMedia.h).
#include "media/outside/BwkMedia.h"

#include <cmath>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "document/CTimecode.h"
#include "platform/CAtomicFile.h"

namespace {

// The time-code text of the input: the video stream's, the container's, or a data track's (QuickTime 'tmcd').
std::string TimecodeTag(const AVFormatContext* fmt, int nVideo) {
  if (const AVDictionaryEntry* e = av_dict_get(fmt->streams[nVideo]->metadata, "timecode", nullptr, 0)) return e->value;
  if (const AVDictionaryEntry* e = av_dict_get(fmt->metadata, "timecode", nullptr, 0)) return e->value;
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    if (const AVDictionaryEntry* e = av_dict_get(fmt->streams[i]->metadata, "timecode", nullptr, 0)) return e->value;
  return {};
}

}  // namespace

int64_t TimecodeTextFrames(const std::string& s, int fps, bool& bDrop) {
  bDrop = false;
  unsigned h = 0, m = 0, sec = 0, f = 0;
  char sep = 0;
  if (fps <= 0 || std::sscanf(s.c_str(), "%2u:%2u:%2u%c%3u", &h, &m, &sec, &sep, &f) != 5) return -1;
  if (sep != ':' && sep != ';' && sep != '.' && sep != ',') return -1;
  if (m > 59 || sec > 59 || f >= static_cast<unsigned>(fps)) return -1;
  bDrop = sep == ';' || sep == '.' || sep == ',';
  if (bDrop && fps == 30) {
    CTimecode tc;
    tc.Init(1);
    if (tc.SetHMSF(h, m, sec, f, 1)) return tc.GetFrames();
  }
  if (bDrop && fps == 60) {
    // 59.94 drop frame: four frame numbers dropped each minute except every tenth.
    const int64_t minutes = int64_t(h) * 60 + m;
    return (minutes * 60 + sec) * 60 + f - 4 * (minutes - minutes / 10);
  }
  return ((int64_t(h) * 60 + m) * 60 + sec) * fps + f;
}

CBwkMediaInput::~CBwkMediaInput() {
  if (m_pFormat) avformat_close_input(&m_pFormat);
}

int CBwkMediaInput::Open(const std::string& strPath) {
  // What fails is reported through the result codes, not on standard error.
  if (av_log_get_level() > AV_LOG_FATAL) av_log_set_level(AV_LOG_FATAL);
  // A pipe or a device is refused before the demuxer opens it: opening a pipe waits for a writer.
  if (!CheckRegularFile(strPath)) return kMediaOpenFailed;
  if (avformat_open_input(&m_pFormat, strPath.c_str(), nullptr, nullptr) < 0) {
    m_pFormat = nullptr;
    return kMediaOpenFailed;
  }
  if (avformat_find_stream_info(m_pFormat, nullptr) < 0) return kMediaReadFailed;
  m_nVideo = av_find_best_stream(m_pFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (m_nVideo < 0) {
    m_nVideo = -1;
    return 0;
  }
  const AVStream* st = m_pFormat->streams[m_nVideo];
  AVRational rate = st->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = st->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = {0, 1};
  m_info.nRateNumerator = rate.num;
  m_info.nRateDenominator = rate.den;
  if (st->nb_frames > 0) {
    m_info.nDurationFrames = st->nb_frames;
  } else if (rate.num > 0) {
    double seconds = 0;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
      seconds = static_cast<double>(st->duration) * av_q2d(st->time_base);
    else if (m_pFormat->duration > 0)
      seconds = static_cast<double>(m_pFormat->duration) / AV_TIME_BASE;
    m_info.nDurationFrames = static_cast<int64_t>(std::llround(seconds * av_q2d(rate)));
  }
  const std::string tag = TimecodeTag(m_pFormat, m_nVideo);
  if (!tag.empty() && rate.num > 0) {
    const int fps = static_cast<int>(std::lround(av_q2d(rate)));
    bool bDrop = false;
    const int64_t frames = TimecodeTextFrames(tag, fps, bDrop);
    if (frames >= 0) {
      m_info.nFirstFrame = frames;
      m_info.bDropFrame = bDrop;
    }
  }
  return 0;
}

std::string CBwkMediaInput::FormatName() const {
  return m_pFormat && m_pFormat->iformat && m_pFormat->iformat->name ? m_pFormat->iformat->name : "";
}

CBwkDecoder::~CBwkDecoder() {
  av_frame_free(&m_pFrame);
  avcodec_free_context(&m_pCodec);
}

int CBwkDecoder::Open(const AVStream* st, bool bFast) {
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return kMediaCodecUnsupported;
  m_pCodec = avcodec_alloc_context3(codec);
  m_pFrame = av_frame_alloc();
  if (!m_pCodec || !m_pFrame) return kMediaGeneralFailure;
  if (avcodec_parameters_to_context(m_pCodec, st->codecpar) < 0) return kMediaCodecUnsupported;
  m_pCodec->pkt_timebase = st->time_base;
  m_pCodec->thread_count = 0;
  if (bFast) {
    m_pCodec->skip_loop_filter = AVDISCARD_ALL;
    m_pCodec->skip_idct = AVDISCARD_ALL;
    m_pCodec->flags2 |= AV_CODEC_FLAG2_FAST;
  }
  if (avcodec_open2(m_pCodec, codec, nullptr) < 0) return kMediaCodecUnsupported;
  return 0;
}

int CBwkDecoder::Send(const AVPacket* pkt, const FrameFn& fn) {
  int r = avcodec_send_packet(m_pCodec, pkt);
  // A damaged packet is skipped as players skip it; only a failure of the decoder itself ends the stream.
  if (r < 0 && r != AVERROR_INVALIDDATA && r != AVERROR_EOF && r != AVERROR(EAGAIN)) return -1;
  for (;;) {
    r = avcodec_receive_frame(m_pCodec, m_pFrame);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
    if (r == AVERROR_INVALIDDATA) continue;
    if (r < 0) return -1;
    fn(m_pFrame);
    av_frame_unref(m_pFrame);
  }
}
