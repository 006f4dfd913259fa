// Transport streams through libavformat (see TransportStreamMux.h).
#include "media/outside/TransportStreamMux.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"
#include "video/FfmpegHandles.h"

namespace {


void SetWhy(std::string* pWhy, const std::string& text) {
  if (pWhy) *pWhy = text;
}

std::string ErrorText(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

// Opens a file with the named demultiplexer (any when null) and reads its stream facts.
int OpenInput(const std::string& strPath, const char* pszFormat, InputPtr& out, std::string* pWhy) {
  // The library's own complaints would reach standard error; what fails is reported by the caller.
  if (av_log_get_level() > AV_LOG_FATAL) av_log_set_level(AV_LOG_FATAL);
  const AVInputFormat* fmt = pszFormat ? av_find_input_format(pszFormat) : nullptr;
  AVFormatContext* ctx = nullptr;
  // A pipe or a device is refused before the demultiplexer opens it: opening a pipe waits for a writer.
  if (std::string why; !CheckRegularFile(strPath, &why)) {
    SetWhy(pWhy, "cannot open " + strPath + ": " + why);
    return Ts_OpenFailed;
  }
  const int err = avformat_open_input(&ctx, strPath.c_str(), fmt, nullptr);
  if (err < 0) {
    SetWhy(pWhy, "cannot open " + strPath + ": " + ErrorText(err));
    return Ts_OpenFailed;
  }
  out.reset(ctx);
  if (avformat_find_stream_info(ctx, nullptr) < 0) {
    SetWhy(pWhy, "cannot read the streams of " + strPath);
    return Ts_OpenFailed;
  }
  return Ts_Ok;
}

// The transport stream_type of a codec as a transport stream multiplexer writes it.
int StreamTypeOf(const AVCodecParameters& par) {
  struct Row {
    AVCodecID id;
    int type;
  };
  static constexpr Row kTypes[] = {
      {AV_CODEC_ID_MPEG1VIDEO, 0x01}, {AV_CODEC_ID_MPEG2VIDEO, 0x02}, {AV_CODEC_ID_MP2, 0x04},
      {AV_CODEC_ID_MP3, 0x04},        {AV_CODEC_ID_AAC, 0x0F},        {AV_CODEC_ID_AAC_LATM, 0x11},
      {AV_CODEC_ID_MPEG4, 0x10},      {AV_CODEC_ID_H264, 0x1B},       {AV_CODEC_ID_HEVC, 0x24},
      {AV_CODEC_ID_AC3, 0x81},        {AV_CODEC_ID_EAC3, 0x87},       {AV_CODEC_ID_DTS, 0x82},
      {AV_CODEC_ID_SCTE_35, 0x86},
  };
  for (const Row& r : kTypes)
    if (r.id == par.codec_id) return r.type;
  return 0x06;
}

int KindOf(const AVCodecParameters& par) {
  if (par.codec_type == AVMEDIA_TYPE_VIDEO) return 1;
  if (par.codec_type == AVMEDIA_TYPE_AUDIO) return 2;
  return -1;
}

int FindStreamByPid(const AVFormatContext& ctx, int nPid) {
  for (unsigned i = 0; i < ctx.nb_streams; ++i)
    if (ctx.streams[i]->id == nPid) return static_cast<int>(i);
  return -1;
}

// Output through an AVIOContext into the caller's sink.
int WriteToSink(void* opaque, uint8_t* buf, int n) {
  static_cast<CByteSink*>(opaque)->Write(buf, static_cast<size_t>(n));
  return n;
}

}  // namespace

bool LooksLikeTransportStream(const std::string& strPath) {
  std::FILE* f = std::fopen(strPath.c_str(), "rb");
  if (!f) return false;
  uint8_t buf[188 * 4];
  const size_t got = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  if (got < 188 * 2) return false;
  for (size_t at = 0; at < got; at += 188)
    if (buf[at] != 0x47) return false;
  return true;
}

int ProbeTransportStream(const std::string& strPath, TransportStreamInfo& info, std::string* pWhy) {
  info = TransportStreamInfo{};
  if (!LooksLikeTransportStream(strPath)) {
    SetWhy(pWhy, strPath + " is not a transport stream");
    return Ts_OpenFailed;
  }
  InputPtr in;
  if (const int r = OpenInput(strPath, "mpegts", in, pWhy); r != Ts_Ok) return r;
  const AVFormatContext& ctx = *in;
  if (ctx.bit_rate > 0 && ctx.bit_rate <= INT32_MAX) info.nTransportRate = static_cast<int>(ctx.bit_rate);
  if (ctx.duration > 0) {
    const int64_t s = ctx.duration / AV_TIME_BASE;
    info.nDurationHours = static_cast<int>(s / 3600);
    info.nDurationMinutes = static_cast<int>(s / 60 % 60);
    info.nDurationSeconds = static_cast<int>(s % 60);
  }
  // The first program, or every stream when the stream names none.
  const AVProgram* prog = ctx.nb_programs > 0 ? ctx.programs[0] : nullptr;
  if (prog) {
    info.nProgramNumber = prog->program_num;
    info.nPmtPid = prog->pmt_pid;
    info.nPcrPid = prog->pcr_pid;
  }
  const unsigned count = prog ? prog->nb_stream_indexes : ctx.nb_streams;
  for (unsigned k = 0; k < count && info.nStreams < TransportStreamInfo::kMaxStreams; ++k) {
    const unsigned i = prog ? prog->stream_index[k] : k;
    if (i >= ctx.nb_streams) continue;
    const AVStream& st = *ctx.streams[i];
    TransportStreamInfo::Stream& s = info.streams[info.nStreams++];
    s.nPid = st.id;
    s.nStreamType = StreamTypeOf(*st.codecpar);
    s.nKind = KindOf(*st.codecpar);
    s.nLibIndex = static_cast<int>(i);
  }
  return Ts_Ok;
}

int DemuxVideoElementaryStream(const std::string& strTs, int nPid, const std::string& strOut, std::string* pWhy) {
  InputPtr in;
  if (const int r = OpenInput(strTs, "mpegts", in, pWhy); r != Ts_Ok) return r;
  const int index = FindStreamByPid(*in, nPid);
  if (index < 0 || in->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
    SetWhy(pWhy, "no video stream with PID " + std::to_string(nPid));
    return Ts_NoStream;
  }
  for (unsigned i = 0; i < in->nb_streams; ++i)
    if (static_cast<int>(i) != index) in->streams[i]->discard = AVDISCARD_ALL;
  std::FILE* f = std::fopen(strOut.c_str(), "wb");
  if (!f) {
    SetWhy(pWhy, "cannot create " + strOut + ": " + std::strerror(errno));
    return Ts_WriteFailed;
  }
  PacketPtr pkt(av_packet_alloc());
  if (!pkt) {
    std::fclose(f);
    return Ts_NoMemory;
  }
  bool bOk = true;
  int nError = 0;
  int64_t written = 0;
  while (av_read_frame(in.get(), pkt.get()) >= 0) {
    if (pkt->stream_index == index && pkt->size > 0) {
      bOk = std::fwrite(pkt->data, 1, static_cast<size_t>(pkt->size), f) == static_cast<size_t>(pkt->size);
      if (!bOk) nError = errno;
      written += pkt->size;
    }
    av_packet_unref(pkt.get());
    if (!bOk) break;
  }
  if (std::fclose(f) != 0 && bOk) {
    bOk = false;
    nError = errno;
  }
  if (!bOk) {
    SetWhy(pWhy, "cannot write " + strOut + ": " + std::strerror(nError));
    return Ts_WriteFailed;
  }
  if (written == 0) {
    SetWhy(pWhy, "the video stream with PID " + std::to_string(nPid) + " holds no data");
    return Ts_NoStream;
  }
  return Ts_Ok;
}

int RemuxTransportStream(const std::string& strTs, const std::string& strVideoEs, const TransportRemuxPlan& plan,
                         CByteSink& out, IReporter* pReporter, std::string* pWhy) {
  InputPtr in, es;
  if (const int r = OpenInput(strTs, "mpegts", in, pWhy); r != Ts_Ok) return r;
  const int videoIn = FindStreamByPid(*in, plan.nInputVideoPid);
  // The new pictures are of the old video's kind: MPEG-2 video or an H.264 byte stream.
  const bool bH264 = videoIn >= 0 && in->streams[videoIn]->codecpar->codec_id == AV_CODEC_ID_H264;
  if (const int r = OpenInput(strVideoEs, bH264 ? "h264" : "mpegvideo", es, pWhy); r != Ts_Ok) return r;
  if (videoIn < 0 || es->nb_streams != 1) {
    SetWhy(pWhy, "no video stream with PID " + std::to_string(plan.nInputVideoPid));
    return Ts_NoStream;
  }
  // Output stream of every input stream (-1: left out).
  std::vector<int> map(in->nb_streams, -1);
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "mpegts", nullptr) < 0 || !raw) return Ts_NoMemory;
  OutputPtr mux(raw);
  auto addStream = [&](int inIndex, int nPid) -> bool {
    AVStream* src = in->streams[inIndex];
    AVStream* dst = avformat_new_stream(mux.get(), nullptr);
    if (!dst || avcodec_parameters_copy(dst->codecpar, src->codecpar) < 0) return false;
    dst->codecpar->codec_tag = 0;
    dst->id = nPid >= 0 ? nPid : src->id;
    dst->time_base = src->time_base;
    map[static_cast<size_t>(inIndex)] = dst->index;
    return true;
  };
  bool bOk = addStream(videoIn, plan.nOutputVideoPid);
  for (const TransportRemuxPlan::Audio& a : plan.audios) {
    const int i = FindStreamByPid(*in, a.nInputPid);
    if (i < 0 || in->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
      SetWhy(pWhy, "no audio stream with PID " + std::to_string(a.nInputPid));
      return Ts_NoStream;
    }
    if (bOk) bOk = addStream(i, a.nOutputPid);
  }
  if (!bOk) return Ts_NoMemory;
  const AVProgram* prog = in->nb_programs > 0 ? in->programs[0] : nullptr;
  AVDictionary* opts = nullptr;
  const int nProgram = plan.nProgramNumber >= 0 ? plan.nProgramNumber : prog ? prog->program_num : -1;
  const int nPmt = plan.nPmtPid >= 0 ? plan.nPmtPid : prog ? prog->pmt_pid : -1;
  if (nProgram >= 0) av_dict_set_int(&opts, "mpegts_service_id", nProgram, 0);
  if (nPmt >= 0) av_dict_set_int(&opts, "mpegts_pmt_start_pid", nPmt, 0);
  if (plan.nRate > 0) av_dict_set_int(&opts, "muxrate", plan.nRate, 0);
  av_dict_set_int(&opts, "mpegts_copyts", 1, 0);
  const int outVideoPid = mux->streams[0]->id;
  if (pReporter) {
    if (plan.nPcrPid >= 0 && plan.nPcrPid != outVideoPid)
      pReporter->Log("Transport stream: the PCR goes with the video PID " + std::to_string(outVideoPid) +
                     ", not PID " + std::to_string(plan.nPcrPid) + ".");
    for (const std::string& d : plan.unplaced) pReporter->Log("Transport stream: descriptor not written: " + d);
  }
  constexpr int kIoSize = 65536;
  auto* ioBuf = static_cast<uint8_t*>(av_malloc(kIoSize));
  if (!ioBuf) {
    av_dict_free(&opts);
    return Ts_NoMemory;
  }
  mux->pb = avio_alloc_context(ioBuf, kIoSize, 1, &out, nullptr, WriteToSink, nullptr);
  if (!mux->pb) {
    av_free(ioBuf);
    av_dict_free(&opts);
    return Ts_NoMemory;
  }
  int err = avformat_write_header(mux.get(), &opts);
  av_dict_free(&opts);
  if (err < 0) {
    SetWhy(pWhy, "the multiplexer refused the streams: " + ErrorText(err));
    return Ts_MuxFailed;
  }
  PacketPtr pkt(av_packet_alloc()), pic(av_packet_alloc());
  if (!pkt || !pic) return Ts_NoMemory;
  int64_t pictures = 0, adjusted = 0;
  std::vector<int64_t> lastDts(mux->nb_streams, AV_NOPTS_VALUE);
  int result = Ts_Ok;
  while (result == Ts_Ok && av_read_frame(in.get(), pkt.get()) >= 0) {
    const int si = pkt->stream_index;
    const int oi = si >= 0 && static_cast<size_t>(si) < map.size() ? map[static_cast<size_t>(si)] : -1;
    if (oi < 0) {
      av_packet_unref(pkt.get());
      continue;
    }
    AVStream* src = in->streams[si];
    AVStream* dst = mux->streams[oi];
    if (si == videoIn) {
      // The next picture of the new elementary stream with this picture's timing.
      if (av_read_frame(es.get(), pic.get()) < 0) {
        SetWhy(pWhy, "the captioned video has fewer pictures than the input");
        result = Ts_Mismatch;
        break;
      }
      ++pictures;
      pic->pts = pkt->pts;
      pic->dts = pkt->dts;
      pic->duration = pkt->duration;
      pic->flags = pkt->flags;
      pic->pos = -1;
      av_packet_unref(pkt.get());
      av_packet_move_ref(pkt.get(), pic.get());
    }
    av_packet_rescale_ts(pkt.get(), src->time_base, dst->time_base);
    pkt->stream_index = oi;
    pkt->pos = -1;
    // A stream whose timestamps step back (a splice, a wrapped clock) goes on one tick after its last.
    int64_t& last = lastDts[static_cast<size_t>(oi)];
    if (pkt->dts != AV_NOPTS_VALUE) {
      if (last != AV_NOPTS_VALUE && pkt->dts <= last) {
        pkt->dts = last + 1;
        if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < pkt->dts) pkt->pts = pkt->dts;
        ++adjusted;
      }
      last = pkt->dts;
    }
    err = av_interleaved_write_frame(mux.get(), pkt.get());
    if (err < 0) {
      SetWhy(pWhy, "the multiplexer refused a packet: " + ErrorText(err));
      result = Ts_MuxFailed;
    }
  }
  if (result == Ts_Ok && av_read_frame(es.get(), pic.get()) >= 0) {
    SetWhy(pWhy, "the captioned video has more pictures than the input (" + std::to_string(pictures) + ")");
    result = Ts_Mismatch;
  }
  if (adjusted > 0 && pReporter)
    pReporter->Log("Transport stream: " + std::to_string(adjusted) + " packets with timestamps stepping back moved on.");
  if (result == Ts_Ok && av_write_trailer(mux.get()) < 0) result = Ts_MuxFailed;
  if (mux->pb) avio_flush(mux->pb);
  return result;
}
