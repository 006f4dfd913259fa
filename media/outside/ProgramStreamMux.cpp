// DVD program streams through libavformat (see ProgramStreamMux.h).
#include "media/outside/ProgramStreamMux.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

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

int OpenProgramStream(const std::string& strIn, InputPtr& in, std::string* pWhy) {
  AVFormatContext* raw = nullptr;
  int err = avformat_open_input(&raw, strIn.c_str(), av_find_input_format("mpeg"), nullptr);
  if (err < 0) {
    Fail(pWhy, "cannot open " + strIn + ": " + ErrorText(err));
    return err;
  }
  in.reset(raw);
  if ((err = avformat_find_stream_info(in.get(), nullptr)) < 0) Fail(pWhy, "cannot read the streams: " + ErrorText(err));
  return err;
}

// The earliest decoding time of the first packets of the streams copied, in microseconds (0 when none).
int64_t FirstDecodingTime(AVFormatContext* in, const std::vector<int>& map) {
  PacketPtr pkt(av_packet_alloc());
  int64_t first = AV_NOPTS_VALUE;
  std::vector<bool> seen(map.size(), false);
  size_t nSeen = 0, nWanted = 0;
  for (int m : map) nWanted += m >= 0 ? 1 : 0;
  for (int n = 0; pkt && nSeen < nWanted && n < 10000 && av_read_frame(in, pkt.get()) >= 0; ++n) {
    const int si = pkt->stream_index;
    if (si >= 0 && static_cast<size_t>(si) < map.size() && map[static_cast<size_t>(si)] >= 0 && pkt->dts != AV_NOPTS_VALUE) {
      const int64_t t = av_rescale_q(pkt->dts, in->streams[si]->time_base, AVRational{1, 1000000});
      if (first == AV_NOPTS_VALUE || t < first) first = t;
      if (!seen[static_cast<size_t>(si)]) {
        seen[static_cast<size_t>(si)] = true;
        ++nSeen;
      }
    }
    av_packet_unref(pkt.get());
  }
  return first == AV_NOPTS_VALUE || first < 0 ? 0 : first;
}

}  // namespace

bool RepackDvdProgramStream(const std::string& strIn, CByteSink& out, std::string* pWhy) {
  if (av_log_get_level() > AV_LOG_FATAL) av_log_set_level(AV_LOG_FATAL);
  InputPtr in;
  int err = OpenProgramStream(strIn, in, pWhy);
  if (err < 0) return false;

  AVFormatContext* mraw = nullptr;
  if (avformat_alloc_output_context2(&mraw, nullptr, "dvd", nullptr) < 0 || !mraw) return Fail(pWhy, "no DVD multiplexer");
  OutputPtr mux(mraw);
  // Video, audio and subtitles are copied; the navigation packs are the multiplexer's own.
  std::vector<int> map(in->nb_streams, -1);
  int64_t first = 0;  // the earliest decoding time, in microseconds
  int nVideo = 0;
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVStream* src = in->streams[i];
    const AVMediaType type = src->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE) continue;
    AVStream* dst = avformat_new_stream(mux.get(), nullptr);
    if (!dst || avcodec_parameters_copy(dst->codecpar, src->codecpar) < 0) return Fail(pWhy, "out of memory");
    dst->codecpar->codec_tag = 0;
    dst->id = src->id;  // the stream ids (0xE0, 0xBD sub-streams, 0xC0) stay
    dst->time_base = src->time_base;
    map[i] = dst->index;
    if (type == AVMEDIA_TYPE_VIDEO) ++nVideo;
  }
  if (nVideo != 1) return Fail(pWhy, "the program stream holds " + std::to_string(nVideo) + " video streams");
  // The multiplexer puts its start delay before every timestamp: the input's first decoding time serves as
  // the delay, so the timestamps come out as they went in.
  first = FirstDecodingTime(in.get(), map);
  if (OpenProgramStream(strIn, in, pWhy) < 0) return false;
  AVDictionary* opts = nullptr;
  av_dict_set_int(&opts, "preload", first, 0);
  if (in->bit_rate > 0) av_dict_set_int(&opts, "muxrate", in->bit_rate, 0);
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
  const int64_t shift = first;
  while ((err = av_read_frame(in.get(), pkt.get())) >= 0) {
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
    if ((err = av_interleaved_write_frame(mux.get(), pkt.get())) < 0)
      return Fail(pWhy, "the DVD multiplexer refused a packet: " + ErrorText(err));
  }
  if (err != AVERROR_EOF) return Fail(pWhy, "cannot read " + strIn + ": " + ErrorText(err));
  if ((err = av_write_trailer(mux.get())) < 0) return Fail(pWhy, "the DVD stream could not be ended: " + ErrorText(err));
  avio_flush(mux->pb);
  return true;
}
