// DVD program streams through libavformat (see ProgramStreamMux.h).
#include "media/outside/ProgramStreamMux.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include "media/outside/FfmpegByteInput.h"
#include "platform/ByteIO.h"
#include "video/FfmpegHandles.h"

namespace {

constexpr int kPackSize = 2048;

std::string ErrorText(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

int WriteToSink(void* opaque, uint8_t* buf, int n) {
  static_cast<CByteSink*>(opaque)->Write(buf, static_cast<size_t>(n));
  return n;
}

bool Fail(std::string* pWhy, const std::string& text) {
  if (pWhy) *pWhy = text;
  return false;
}

}  // namespace

bool HasDvdPacks(const std::string& strPath) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(strPath.c_str(), "rb"), std::fclose);
  if (!f) return false;
  // The file is whole 2048-byte packs: it ends on a boundary, and its first packs (as many as the first
  // megabytes hold) each begin on one.
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return false;
  const long nSize = std::ftell(f.get());
  if (nSize <= 0 || nSize % kPackSize != 0) return false;
  const long nChecked = std::min<long>(nSize / kPackSize, 1024);
  uint8_t head[4];
  for (long k = 0; k < nChecked; ++k) {
    if (std::fseek(f.get(), k * kPackSize, SEEK_SET) != 0 || std::fread(head, 1, 4, f.get()) != 4) return false;
    if (head[0] != 0 || head[1] != 0 || head[2] != 1 || head[3] != 0xBA) return false;
  }
  return true;
}

namespace {

// DVD-Video's mux rate, in bits per second (25200 units of 50 bytes a second in every pack header).
constexpr int64_t kDvdMuxRate = 10080000;

// The mux rate the first pack header of the file declares, in bits per second (0 when there is none).
int64_t DeclaredMuxRate(const std::string& strPath) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(strPath.c_str(), "rb"), std::fclose);
  uint8_t h[14];
  if (!f || std::fread(h, 1, sizeof h, f.get()) != sizeof h) return 0;
  if (h[0] != 0 || h[1] != 0 || h[2] != 1 || h[3] != 0xBA) return 0;
  int64_t units;
  if ((h[4] & 0xC0) == 0x40)  // MPEG-2: the rate follows the 6 bytes of clock
    units = (int64_t(h[10]) << 14) | (int64_t(h[11]) << 6) | (h[12] >> 2);
  else if ((h[4] & 0xF0) == 0x20)  // MPEG-1: a marker bit, then the rate after the 5 bytes of clock
    units = (int64_t(h[9] & 0x7F) << 15) | (int64_t(h[10]) << 7) | (h[11] >> 1);
  else
    return 0;
  return units * 50 * 8;
}

// The program stream demultiplexer on the bytes `read` gives (io holds the reader's context, which must
// outlive the demultiplexer: it is declared before it).
int OpenCaptionedStream(const ProgramStreamReadFn& read, IoPtr& io, InputPtr& in, std::string* pWhy) {
  int err = OpenInputFromFunction(read, "mpeg", nullptr, io, in);
  if (err < 0) {
    Fail(pWhy, "cannot open the captioned stream: " + ErrorText(err));
    return err;
  }
  if ((err = avformat_find_stream_info(in.get(), nullptr)) < 0) Fail(pWhy, "cannot read the streams: " + ErrorText(err));
  return err;
}

// The streams a repack copies: video, audio and subtitles.
bool IsCopied(const AVStream* st) {
  const AVMediaType type = st->codecpar->codec_type;
  return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_SUBTITLE;
}

// The first packets of the streams copied, read until each has given a decoding time (10000 at most): the
// earliest of those times in microseconds (0 when none). The packets read wait in `ahead`; a read that failed
// or ended leaves its result in *pErr.
int64_t FirstDecodingTime(AVFormatContext* in, std::deque<PacketPtr>& ahead, int* pErr) {
  int64_t first = AV_NOPTS_VALUE;
  std::vector<bool> seen(in->nb_streams, false);
  size_t nSeen = 0, nWanted = 0;
  for (unsigned i = 0; i < in->nb_streams; ++i) nWanted += IsCopied(in->streams[i]) ? 1 : 0;
  for (int n = 0; nSeen < nWanted && n < 10000; ++n) {
    PacketPtr pkt(av_packet_alloc());
    if (!pkt) {
      *pErr = AVERROR(ENOMEM);
      break;
    }
    if ((*pErr = av_read_frame(in, pkt.get())) < 0) break;
    const int si = pkt->stream_index;
    if (si >= 0 && static_cast<unsigned>(si) < in->nb_streams && IsCopied(in->streams[si]) &&
        pkt->dts != AV_NOPTS_VALUE) {
      const int64_t t = av_rescale_q(pkt->dts, in->streams[si]->time_base, AVRational{1, 1000000});
      if (first == AV_NOPTS_VALUE || t < first) first = t;
      if (!seen[static_cast<size_t>(si)]) {
        seen[static_cast<size_t>(si)] = true;
        ++nSeen;
      }
    }
    ahead.push_back(std::move(pkt));
  }
  return first == AV_NOPTS_VALUE || first < 0 ? 0 : first;
}

}  // namespace

bool RepackDvdProgramStream(const std::string& strSource, const ProgramStreamReadFn& read, CByteSink& out,
                            std::string* pWhy) {
  if (av_log_get_level() > AV_LOG_FATAL) av_log_set_level(AV_LOG_FATAL);
  IoPtr io;
  InputPtr in;
  int err = OpenCaptionedStream(read, io, in, pWhy);
  if (err < 0) return false;
  // The multiplexer puts its start delay before every timestamp: the stream's first decoding time serves as
  // the delay, so the timestamps come out as they went in. The packets read to find it are copied first.
  std::deque<PacketPtr> ahead;
  int readErr = 0;
  const int64_t first = FirstDecodingTime(in.get(), ahead, &readErr);

  AVFormatContext* mraw = nullptr;
  if (avformat_alloc_output_context2(&mraw, nullptr, "dvd", nullptr) < 0 || !mraw) return Fail(pWhy, "no DVD multiplexer");
  OutputPtr mux(mraw);
  // Video, audio and subtitles are copied; the navigation packs are the multiplexer's own.
  std::vector<int> map(in->nb_streams, -1);
  int nVideo = 0;
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVStream* src = in->streams[i];
    if (!IsCopied(src)) continue;
    AVStream* dst = avformat_new_stream(mux.get(), nullptr);
    if (!dst || avcodec_parameters_copy(dst->codecpar, src->codecpar) < 0) return Fail(pWhy, "out of memory");
    dst->codecpar->codec_tag = 0;
    dst->id = src->id;  // the stream ids (0xE0, 0xBD sub-streams, 0xC0) stay
    dst->time_base = src->time_base;
    map[i] = dst->index;
    if (src->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) ++nVideo;
  }
  if (nVideo != 1) return Fail(pWhy, "the program stream holds " + std::to_string(nVideo) + " video streams");
  AVDictionary* opts = nullptr;
  av_dict_set_int(&opts, "preload", first, 0);
  // The rate the source declares; a lower one would hold packets in the multiplexer past their decoding time.
  av_dict_set_int(&opts, "muxrate", std::max(DeclaredMuxRate(strSource), kDvdMuxRate), 0);
  constexpr int kIoSize = 65536;
  auto* ioBuf = static_cast<uint8_t*>(av_malloc(kIoSize));
  if (!ioBuf) {
    av_dict_free(&opts);
    return Fail(pWhy, "out of memory");
  }
  mux->pb = avio_alloc_context(ioBuf, kIoSize, 1, &out, nullptr, WriteToSink, nullptr);
  if (!mux->pb) {
    av_free(ioBuf);
    av_dict_free(&opts);
    return Fail(pWhy, "out of memory");
  }
  err = avformat_write_header(mux.get(), &opts);
  av_dict_free(&opts);
  if (err < 0) return Fail(pWhy, "the DVD multiplexer refused the streams: " + ErrorText(err));
  PacketPtr pkt(av_packet_alloc());
  if (!pkt) return Fail(pWhy, "out of memory");
  const auto next = [&] {
    if (ahead.empty()) return readErr < 0 ? readErr : av_read_frame(in.get(), pkt.get());
    av_packet_move_ref(pkt.get(), ahead.front().get());
    ahead.pop_front();
    return 0;
  };
  const int64_t shift = first;
  // The multiplexer takes only rising decoding times, but the demultiplexer can give two sound packets one
  // time: the packet with a frame that began in the packet before takes that packet's time, and the next one
  // has it again. Each sound packet is held until the next one of its stream is read: held at the time the
  // next one repeats, it goes back one frame where there is room since the last. A time that still does not
  // rise is moved one tick past the last.
  std::vector<int64_t> lastDts(mux->nb_streams, AV_NOPTS_VALUE);
  std::vector<PacketPtr> held(mux->nb_streams);
  const auto write = [&](AVPacket* p) {
    int64_t& last = lastDts[static_cast<size_t>(p->stream_index)];
    if (p->dts != AV_NOPTS_VALUE) {
      if (last != AV_NOPTS_VALUE && p->dts <= last) {
        if (p->pts != AV_NOPTS_VALUE && p->pts >= p->dts) p->pts = std::max(p->pts, last + 1);
        p->dts = last + 1;
      }
      last = p->dts;
    }
    return av_interleaved_write_frame(mux.get(), p);
  };
  while ((err = next()) >= 0) {
    const int si = pkt->stream_index;
    const int oi = si >= 0 && static_cast<size_t>(si) < map.size() ? map[static_cast<size_t>(si)] : -1;
    if (oi < 0) {
      av_packet_unref(pkt.get());
      continue;
    }
    const AVStream* src = in->streams[si];
    const int64_t back = av_rescale_q(shift, AVRational{1, 1000000}, src->time_base);
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= back;
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts -= back;
    av_packet_rescale_ts(pkt.get(), src->time_base, mux->streams[oi]->time_base);
    pkt->stream_index = oi;
    pkt->pos = -1;
    if (src->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
      if ((err = write(pkt.get())) < 0) return Fail(pWhy, "the DVD multiplexer refused a packet: " + ErrorText(err));
      continue;
    }
    PacketPtr& h = held[static_cast<size_t>(oi)];
    if (h) {
      const int64_t last = lastDts[static_cast<size_t>(oi)];
      if (h->dts != AV_NOPTS_VALUE && pkt->dts != AV_NOPTS_VALUE && pkt->dts <= h->dts && h->duration > 0 &&
          h->pts == h->dts && (last == AV_NOPTS_VALUE || pkt->dts - h->duration > last)) {
        h->dts = h->pts = pkt->dts - h->duration;
      }
      if ((err = write(h.get())) < 0) return Fail(pWhy, "the DVD multiplexer refused a packet: " + ErrorText(err));
    } else if (!(h = PacketPtr(av_packet_alloc()))) {
      return Fail(pWhy, "out of memory");
    }
    av_packet_move_ref(h.get(), pkt.get());
  }
  if (err != AVERROR_EOF) return Fail(pWhy, "cannot read the captioned stream: " + ErrorText(err));
  for (PacketPtr& h : held)
    if (h && h->data && (err = write(h.get())) < 0)
      return Fail(pWhy, "the DVD multiplexer refused a packet: " + ErrorText(err));
  if ((err = av_write_trailer(mux.get())) < 0) return Fail(pWhy, "the DVD stream could not be ended: " + ErrorText(err));
  avio_flush(mux->pb);
  return true;
}
