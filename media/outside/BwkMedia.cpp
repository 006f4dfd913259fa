// The extraction library's media input and decoder (see BwkMedia.h).
#include "media/outside/BwkMedia.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "document/CTimecode.h"
#include "media/outside/CaptionSideData.h"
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

// The frames a raw elementary stream shows, counted from its picture headers (its duration is only a guess
// from its bit rate): MPEG-2 by the fields each picture shows, on the rate of its sequence header, as frames
// of `rate`; H.264 by the first slices of its pictures. -1 when the file cannot be read. The start codes are
// found by their 01 byte (memchr), then the two zeros before it are checked.
int64_t ScanElementaryStreamFrames(std::FILE* f, bool bMpeg2, AVRational rate) {
  static constexpr double kCodedRates[] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
  PictureTiming timing;
  uint64_t nTicks = 0, nPictures = 0;
  bool bPending = false;  // a picture whose coding extension may still come
  auto endPicture = [&] {
    if (!bPending) return;
    UpdateMpeg2PictureTiming(timing);
    nTicks += static_cast<uint64_t>(timing.nTicks);
    timing.nPictureStructure = 3;
    timing.nTopFieldFirst = timing.nRepeatFirstField = 0;
    bPending = false;
  };
  std::vector<uint8_t> buf(size_t(1) << 22);
  size_t held = 0;
  constexpr size_t kHeader = 12;  // the bytes of a start code and the header facts read after it
  bool bEof = false;
  while (!bEof) {
    const size_t got = std::fread(buf.data() + held, 1, buf.size() - held, f);
    bEof = got == 0 || std::feof(f);
    const size_t n = held + got;
    const size_t stop = bEof ? n : (n > kHeader ? n - kHeader : 0);
    // Start codes at i < last (00 00 01 at i, i + 1, i + 2, and the code at i + 3).
    const size_t last = stop > 3 ? stop - 3 : 0;
    size_t i = 0;
    while (i < last) {
      const void* hit = std::memchr(buf.data() + i + 2, 1, last - i);
      if (!hit) {
        i = last;
        break;
      }
      const size_t one = static_cast<size_t>(static_cast<const uint8_t*>(hit) - buf.data());
      i = one - 2;
      if (buf[i] != 0 || buf[i + 1] != 0) {
        i = one - 1;
        continue;
      }
      auto at = [&](size_t k) -> uint8_t { return i + k < n ? buf[i + k] : 0; };
      const uint8_t code = at(3);
      if (!bMpeg2) {
        const int type = code & 0x1F;
        if ((type == 1 || type == 5) && (at(4) & 0x80) != 0) ++nPictures;
      } else if (code == 0x00) {
        endPicture();
        bPending = true;
        ++nPictures;
      } else if (code == 0xB3) {
        endPicture();
        timing.nFrameRateCode = at(7) & 0x0F;
      } else if (code == 0xB5 && (at(4) >> 4) == 1) {
        timing.nProgressiveSequence = (at(5) >> 3) & 1;
      } else if (code == 0xB5 && (at(4) >> 4) == 8 && bPending) {
        timing.nPictureStructure = at(6) & 0x03;
        timing.nTopFieldFirst = at(7) >> 7;
        timing.nRepeatFirstField = (at(7) >> 1) & 1;
      }
      i += 3;
    }
    held = n - std::min(i, n);
    std::memmove(buf.data(), buf.data() + (n - held), held);
  }
  if (std::ferror(f)) return -1;
  if (!bMpeg2) return static_cast<int64_t>(nPictures);
  endPicture();
  const int code = timing.nFrameRateCode;
  if (code < 1 || code > 8 || timing.nTicksPerFrame <= 0 || rate.num <= 0) return static_cast<int64_t>(nPictures);
  const double seconds = static_cast<double>(nTicks) / timing.nTicksPerFrame / kCodedRates[code];
  return static_cast<int64_t>(std::llround(seconds * av_q2d(rate)));
}

// The frame rate of the first sequence header of a raw MPEG-2 stream within the file's first megabytes,
// {0, 1} when there is none or it has a rate extension. The demuxer's rate of such a stream is a guess from
// its first pictures, which soft pulldown (pictures showing three fields) puts outside every rate.
AVRational FirstSequenceRate(const std::string& strPath) {
  static constexpr AVRational kCodedRates[] = {{0, 1},  {24000, 1001}, {24, 1},  {25, 1},  {30000, 1001},
                                               {30, 1}, {50, 1},       {60000, 1001}, {60, 1}};
  std::FILE* f = std::fopen(strPath.c_str(), "rb");
  if (!f) return {0, 1};
  std::vector<uint8_t> b(size_t(4) << 20);
  const size_t n = std::fread(b.data(), 1, b.size(), f);
  std::fclose(f);
  for (size_t i = 0; i + 8 <= n; ++i) {
    if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1 || b[i + 3] != 0xB3) continue;
    const int code = b[i + 7] & 0x0F;
    if (code < 1 || code > 8) return {0, 1};
    // The sequence extension, when it follows, must not scale the rate.
    for (size_t k = i + 8; k + 10 <= n && k < i + 200; ++k) {
      if (b[k] != 0 || b[k + 1] != 0 || b[k + 2] != 1) continue;
      if (b[k + 3] == 0xB5 && (b[k + 4] >> 4) == 1 && (b[k + 9] & 0x7F) != 0) return {0, 1};
      break;
    }
    return kCodedRates[code];
  }
  return {0, 1};
}

// The count of the file as it is now: a run that probes a stream and then inserts into it reads it once. The
// last count is kept with the file's identity, size and change time, and a file changed since is read again.
int64_t CountElementaryStreamFrames(const std::string& strPath, bool bMpeg2, AVRational rate) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(strPath.c_str(), "rb"), std::fclose);
  struct stat st {};
  if (!f || fstat(fileno(f.get()), &st) != 0) return -1;
  struct Counted {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    int64_t nChangedNs = 0, nModifiedNs = 0;
    bool bMpeg2 = false;
    AVRational rate{0, 1};
    int64_t nFrames = -1;
    bool Same(const struct stat& s, bool m, AVRational r) const {
      return dev == s.st_dev && ino == s.st_ino && size == s.st_size && nChangedNs == Ns(s.st_ctim) &&
             nModifiedNs == Ns(s.st_mtim) && bMpeg2 == m && av_cmp_q(rate, r) == 0;
    }
    static int64_t Ns(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }
  };
  static std::mutex mutex;
  static Counted last;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (last.Same(st, bMpeg2, rate)) return last.nFrames;
  }
  const int64_t n = ScanElementaryStreamFrames(f.get(), bMpeg2, rate);
  if (n < 0) return n;
  std::lock_guard<std::mutex> lock(mutex);
  last = {st.st_dev, st.st_ino, st.st_size, Counted::Ns(st.st_ctim), Counted::Ns(st.st_mtim), bMpeg2, rate, n};
  return n;
}

// The time code of the first GOP header of MPEG-2 video ("hh:mm:ss:ff", ";" before the frames for drop
// frame) within the file's first megabytes, empty when there is none: what MPEG-2 video carries in place of a
// container's time code.
std::string FirstGopTimecode(const std::string& strPath) {
  std::FILE* f = std::fopen(strPath.c_str(), "rb");
  if (!f) return {};
  std::vector<uint8_t> b(size_t(4) << 20);
  const size_t n = std::fread(b.data(), 1, b.size(), f);
  std::fclose(f);
  for (size_t i = 0; i + 8 <= n; ++i) {
    if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1 || b[i + 3] != 0xB8) continue;
    const uint8_t* t = &b[i + 4];
    if ((t[1] & 0x08) == 0) continue;  // marker bit: no GOP header
    const unsigned h = (t[0] >> 2) & 0x1F, m = ((t[0] & 0x03) << 4) | (t[1] >> 4);
    const unsigned sec = ((t[1] & 0x07) << 3) | (t[2] >> 5), fr = ((t[2] & 0x1F) << 1) | (t[3] >> 7);
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u%c%02u", h, m, sec, (t[0] & 0x80) ? ';' : ':', fr);
    return text;
  }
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
  if (FormatName() == "mpegvideo" && st->codecpar->codec_id == AV_CODEC_ID_MPEG2VIDEO)
    if (const AVRational coded = FirstSequenceRate(strPath); coded.num > 0) rate = coded;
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
  // A raw elementary stream is counted to its end: the rate guess would put captions past its last picture.
  const std::string format = FormatName();
  const AVCodecID codec = st->codecpar->codec_id;
  if ((format == "mpegvideo" && codec == AV_CODEC_ID_MPEG2VIDEO) || (format == "h264" && codec == AV_CODEC_ID_H264)) {
    const int64_t n = CountElementaryStreamFrames(strPath, codec == AV_CODEC_ID_MPEG2VIDEO, rate);
    if (n > 0) m_info.nDurationFrames = n;
  }
  std::string tag = TimecodeTag(m_pFormat, m_nVideo);
  if (tag.empty() && st->codecpar->codec_id == AV_CODEC_ID_MPEG2VIDEO && av_q2d(rate) < 49) tag = FirstGopTimecode(strPath);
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
