// Transport streams through libavformat (see TransportStreamMux.h).
#include "media/outside/TransportStreamMux.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include "media/outside/FfmpegByteInput.h"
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

// Opens a file with the named demultiplexer (any when null) and reads its stream facts. nFlags: the
// demultiplexer's flags (AVFMT_FLAG_NOPARSE: packets as the container holds them, not split into pictures).
int OpenInput(const std::string& strPath, const char* pszFormat, InputPtr& out, std::string* pWhy, int nFlags = 0) {
  // The library's own complaints would reach standard error; what fails is reported by the caller.
  if (av_log_get_level() > AV_LOG_FATAL) av_log_set_level(AV_LOG_FATAL);
  const AVInputFormat* fmt = pszFormat ? av_find_input_format(pszFormat) : nullptr;
  // A pipe or a device is refused before the demultiplexer opens it: opening a pipe waits for a writer.
  if (std::string why; !CheckRegularFile(strPath, &why)) {
    SetWhy(pWhy, "cannot open " + strPath + ": " + why);
    return Ts_OpenFailed;
  }
  AVFormatContext* ctx = avformat_alloc_context();
  if (!ctx) return Ts_NoMemory;
  ctx->flags |= nFlags;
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
  DescribeTransportStream(*in, info);
  return Ts_Ok;
}

void DescribeTransportStream(const AVFormatContext& ctx, TransportStreamInfo& info) {
  info = TransportStreamInfo{};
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
}

int DemuxVideoElementaryStream(const std::string& strTs, int nPid, const std::string& strOut, std::string* pWhy) {
  return DemuxVideoElementaryStream(strTs, nPid, strOut, TransportGrowthFn(), pWhy);
}

namespace {

// The transport stream opened for the bytes of one video PID as they stand (the PES packets' payloads, not
// parsed into pictures), every other stream discarded. Ts_Ok or a TransportResult; *pIndex: the stream.
int OpenVideoPid(const std::string& strTs, int nPid, InputPtr& in, int* pIndex, std::string* pWhy) {
  if (const int r = OpenInput(strTs, "mpegts", in, pWhy, AVFMT_FLAG_NOPARSE); r != Ts_Ok) return r;
  const int index = FindStreamByPid(*in, nPid);
  if (index < 0 || in->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
    SetWhy(pWhy, "no video stream with PID " + std::to_string(nPid));
    return Ts_NoStream;
  }
  for (unsigned i = 0; i < in->nb_streams; ++i)
    if (static_cast<int>(i) != index) in->streams[i]->discard = AVDISCARD_ALL;
  *pIndex = index;
  return Ts_Ok;
}

}  // namespace

int ReadVideoElementaryStream(const std::string& strTs, int nPid, const TransportWriteFn& take, std::string* pWhy) {
  InputPtr in;
  int index = -1;
  if (const int r = OpenVideoPid(strTs, nPid, in, &index, pWhy); r != Ts_Ok) return r;
  PacketPtr pkt(av_packet_alloc());
  if (!pkt) return Ts_NoMemory;
  int64_t read = 0;
  while (av_read_frame(in.get(), pkt.get()) >= 0) {
    bool bGoOn = true;
    if (pkt->stream_index == index && pkt->size > 0) {
      read += pkt->size;
      bGoOn = take(pkt->data, static_cast<size_t>(pkt->size));
    }
    av_packet_unref(pkt.get());
    if (!bGoOn) {
      SetWhy(pWhy, "stopped");
      return Ts_Stopped;
    }
  }
  if (read == 0) {
    SetWhy(pWhy, "the video stream with PID " + std::to_string(nPid) + " holds no data");
    return Ts_NoStream;
  }
  return Ts_Ok;
}

int DemuxVideoElementaryStream(const std::string& strTs, int nPid, const std::string& strOut,
                               const TransportGrowthFn& grew, std::string* pWhy) {
  InputPtr in;
  int index = -1;
  if (const int r = OpenVideoPid(strTs, nPid, in, &index, pWhy); r != Ts_Ok) return r;
  std::FILE* f = std::fopen(strOut.c_str(), "wb");
  if (!f) {
    SetWhy(pWhy, "cannot create " + strOut + ": " + std::strerror(errno));
    return Ts_WriteFailed;
  }
  // The stream is written in large blocks (the buffer outlives the file, which every path closes below).
  std::unique_ptr<char[]> buffer(new char[size_t(1) << 20]);
  std::setvbuf(f, buffer.get(), _IOFBF, size_t(1) << 20);
  PacketPtr pkt(av_packet_alloc());
  if (!pkt) {
    std::fclose(f);
    return Ts_NoMemory;
  }
  bool bOk = true, bStopped = false;
  int nError = 0;
  int64_t written = 0, told = 0;
  // A reader is told of the bytes every 256 KiB, once they are in the file.
  constexpr int64_t kTellEvery = int64_t(1) << 18;
  while (av_read_frame(in.get(), pkt.get()) >= 0) {
    if (pkt->stream_index == index && pkt->size > 0) {
      bOk = std::fwrite(pkt->data, 1, static_cast<size_t>(pkt->size), f) == static_cast<size_t>(pkt->size);
      if (!bOk) nError = errno;
      written += pkt->size;
      if (bOk && grew && written - told >= kTellEvery) {
        if (std::fflush(f) != 0) {
          bOk = false;
          nError = errno;
        } else if (!grew(told = written)) {
          bStopped = true;
        }
      }
    }
    av_packet_unref(pkt.get());
    if (!bOk || bStopped) break;
  }
  if (std::fclose(f) != 0 && bOk) {
    bOk = false;
    nError = errno;
  }
  if (bOk && bStopped) {
    SetWhy(pWhy, "stopped");
    return Ts_Stopped;
  }
  if (bOk && grew && written > told) grew(written);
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

namespace {

// Output through an AVIOContext into a write function; a failed write stops the multiplexer.
int WriteToFunction(void* opaque, uint8_t* buf, int n) {
  return (*static_cast<const TransportWriteFn*>(opaque))(buf, static_cast<size_t>(n)) ? n : AVERROR(EIO);
}

// The input transport stream and the output multiplexer of a remux: the plan's streams, its numbers, and the
// packets written with their timestamps kept stepping forward.
class CTransportRemux {
public:
  int Open(const std::string& strTs, const TransportRemuxPlan& plan, const TransportWriteFn& write,
           IReporter* pReporter, std::string* pWhy) {
    if (const int r = OpenInput(strTs, "mpegts", m_in, pWhy); r != Ts_Ok) return r;
    m_nVideoIn = FindStreamByPid(*m_in, plan.nInputVideoPid);
    if (m_nVideoIn < 0) {
      SetWhy(pWhy, "no video stream with PID " + std::to_string(plan.nInputVideoPid));
      return Ts_NoStream;
    }
    m_map.assign(m_in->nb_streams, -1);
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "mpegts", nullptr) < 0 || !raw) return Ts_NoMemory;
    m_mux.reset(raw);
    auto addStream = [&](int inIndex, int nPid) -> bool {
      AVStream* src = m_in->streams[inIndex];
      AVStream* dst = avformat_new_stream(m_mux.get(), nullptr);
      if (!dst || avcodec_parameters_copy(dst->codecpar, src->codecpar) < 0) return false;
      dst->codecpar->codec_tag = 0;
      dst->id = nPid >= 0 ? nPid : src->id;
      dst->time_base = src->time_base;
      m_map[static_cast<size_t>(inIndex)] = dst->index;
      return true;
    };
    bool bOk = addStream(m_nVideoIn, plan.nOutputVideoPid);
    for (const TransportRemuxPlan::Audio& a : plan.audios) {
      const int i = FindStreamByPid(*m_in, a.nInputPid);
      if (i < 0 || m_in->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        SetWhy(pWhy, "no audio stream with PID " + std::to_string(a.nInputPid));
        return Ts_NoStream;
      }
      if (bOk) bOk = addStream(i, a.nOutputPid);
    }
    if (!bOk) return Ts_NoMemory;
    const AVProgram* prog = m_in->nb_programs > 0 ? m_in->programs[0] : nullptr;
    AVDictionary* opts = nullptr;
    const int nProgram = plan.nProgramNumber >= 0 ? plan.nProgramNumber : prog ? prog->program_num : -1;
    const int nPmt = plan.nPmtPid >= 0 ? plan.nPmtPid : prog ? prog->pmt_pid : -1;
    if (nProgram >= 0) av_dict_set_int(&opts, "mpegts_service_id", nProgram, 0);
    if (nPmt >= 0) av_dict_set_int(&opts, "mpegts_pmt_start_pid", nPmt, 0);
    if (plan.nRate > 0) av_dict_set_int(&opts, "muxrate", plan.nRate, 0);
    av_dict_set_int(&opts, "mpegts_copyts", 1, 0);
    const int outVideoPid = m_mux->streams[0]->id;
    if (pReporter) {
      if (plan.nPcrPid >= 0 && plan.nPcrPid != outVideoPid)
        pReporter->Log("Transport stream: the PCR goes with the video PID " + std::to_string(outVideoPid) +
                       ", not PID " + std::to_string(plan.nPcrPid) + ".");
      for (const std::string& d : plan.unplaced) pReporter->Log("Transport stream: descriptor not written: " + d);
    }
    // Written in large pieces (a file output writes them through, past its own buffer).
    constexpr int kIoSize = 1 << 20;
    auto* ioBuf = static_cast<uint8_t*>(av_malloc(kIoSize));
    if (!ioBuf) {
      av_dict_free(&opts);
      return Ts_NoMemory;
    }
    m_mux->pb = avio_alloc_context(ioBuf, kIoSize, 1, const_cast<TransportWriteFn*>(&write), nullptr,
                                   WriteToFunction, nullptr);
    if (!m_mux->pb) {
      av_free(ioBuf);
      av_dict_free(&opts);
      return Ts_NoMemory;
    }
    const int err = avformat_write_header(m_mux.get(), &opts);
    av_dict_free(&opts);
    if (err < 0) {
      SetWhy(pWhy, "the multiplexer refused the streams: " + ErrorText(err));
      return Ts_MuxFailed;
    }
    m_lastDts.assign(m_mux->nb_streams, AV_NOPTS_VALUE);
    return Ts_Ok;
  }
  AVFormatContext* Input() const { return m_in.get(); }
  int VideoIndex() const { return m_nVideoIn; }
  // The output stream of an input stream, -1 when it is left out.
  int OutputOf(int nInput) const {
    return nInput >= 0 && static_cast<size_t>(nInput) < m_map.size() ? m_map[static_cast<size_t>(nInput)] : -1;
  }
  // Writes a packet of input stream nInput (its timestamps in the input's time base). Ts_Ok or Ts_MuxFailed.
  int Write(AVPacket* pkt, int nInput, std::string* pWhy) {
    return Write(pkt, nInput, m_in->streams[nInput]->time_base, pWhy);
  }
  // The same with the time base of the input stream given (the input may be read on another thread).
  int Write(AVPacket* pkt, int nInput, AVRational inputTimeBase, std::string* pWhy) {
    const int oi = OutputOf(nInput);
    AVStream* dst = m_mux->streams[oi];
    av_packet_rescale_ts(pkt, inputTimeBase, dst->time_base);
    pkt->stream_index = oi;
    pkt->pos = -1;
    // A stream whose timestamps step back (a splice, a wrapped clock) goes on one tick after its last.
    int64_t& last = m_lastDts[static_cast<size_t>(oi)];
    if (pkt->dts != AV_NOPTS_VALUE) {
      if (last != AV_NOPTS_VALUE && pkt->dts <= last) {
        pkt->dts = last + 1;
        if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < pkt->dts) pkt->pts = pkt->dts;
        ++m_nAdjusted;
      }
      last = pkt->dts;
    }
    const int err = av_interleaved_write_frame(m_mux.get(), pkt);
    if (err < 0) {
      SetWhy(pWhy, "the multiplexer refused a packet: " + ErrorText(err));
      return Ts_MuxFailed;
    }
    return Ts_Ok;
  }
  int Finish(int result, IReporter* pReporter) {
    if (m_nAdjusted > 0 && pReporter)
      pReporter->Log("Transport stream: " + std::to_string(m_nAdjusted) +
                     " packets with timestamps stepping back moved on.");
    if (result == Ts_Ok && av_write_trailer(m_mux.get()) < 0) result = Ts_MuxFailed;
    if (m_mux->pb) avio_flush(m_mux->pb);
    return result;
  }

private:
  InputPtr m_in;
  OutputPtr m_mux;
  int m_nVideoIn = -1;
  std::vector<int> m_map;
  std::vector<int64_t> m_lastDts;
  int64_t m_nAdjusted = 0;
};

}  // namespace

int RemuxTransportStream(const std::string& strTs, const std::string& strVideoEs, const TransportRemuxPlan& plan,
                         CByteSink& out, IReporter* pReporter, std::string* pWhy) {
  const TransportWriteFn write = [&out](const uint8_t* p, size_t n) {
    out.Write(p, n);
    return true;
  };
  return RemuxTransportStream(strTs, strVideoEs, plan, write, pReporter, pWhy);
}

namespace {

// The video elementary stream of a remux, read from a file or from a read function (io then owns the reader's
// context, which must outlive the demultiplexer: it is declared before it).
using OpenVideoFn = std::function<int(const char* pszFormat, IoPtr& io, InputPtr& es, std::string* pWhy)>;

int RemuxPictures(const std::string& strTs, const OpenVideoFn& openVideo, const TransportRemuxPlan& plan,
                  const TransportWriteFn& write, IReporter* pReporter, std::string* pWhy);

}  // namespace

int RemuxTransportStream(const std::string& strTs, const std::string& strVideoEs, const TransportRemuxPlan& plan,
                         const TransportWriteFn& write, IReporter* pReporter, std::string* pWhy) {
  const OpenVideoFn open = [&strVideoEs](const char* pszFormat, IoPtr&, InputPtr& es, std::string* pWhy2) {
    return OpenInput(strVideoEs, pszFormat, es, pWhy2);
  };
  return RemuxPictures(strTs, open, plan, write, pReporter, pWhy);
}

int RemuxTransportStream(const std::string& strTs, const TransportReadFn& readVideo, const TransportRemuxPlan& plan,
                         const TransportWriteFn& write, IReporter* pReporter, std::string* pWhy) {
  const OpenVideoFn open = [&readVideo](const char* pszFormat, IoPtr& io, InputPtr& es, std::string* pWhy2) {
    // The raw demultiplexer hands the parser the bytes in large pieces (its pictures do not depend on the pieces).
    AVDictionary* opts = nullptr;
    av_dict_set_int(&opts, "raw_packet_size", 1 << 18, 0);
    const int err = OpenInputFromFunction(readVideo, pszFormat, &opts, io, es);
    av_dict_free(&opts);
    if (err == AVERROR(ENOMEM)) return static_cast<int>(Ts_NoMemory);
    if (err < 0) {
      SetWhy(pWhy2, "cannot read the captioned video: " + ErrorText(err));
      return static_cast<int>(Ts_OpenFailed);
    }
    if (avformat_find_stream_info(es.get(), nullptr) < 0) {
      SetWhy(pWhy2, "cannot read the streams of the captioned video");
      return static_cast<int>(Ts_OpenFailed);
    }
    return static_cast<int>(Ts_Ok);
  };
  return RemuxPictures(strTs, open, plan, write, pReporter, pWhy);
}

namespace {

// The packets of the streams kept (all when keep is empty) of a demultiplexer, read on a thread of their own,
// in order, a few hundred packets (4 MiB) ahead at most. Only that thread uses the demultiplexer while the
// reader lives.
class CPacketReader {
public:
  struct Item {
    PacketPtr pkt;
    int nInput = -1;
    AVRational timeBase{0, 1};
  };
  CPacketReader(AVFormatContext* in, std::function<bool(int)> keep) : m_in(in), m_keep(std::move(keep)) {
    m_thread = std::thread([this] { Run(); });
  }
  ~CPacketReader() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bStop = true;
    }
    m_cv.notify_all();
    m_thread.join();
  }
  // The next packet; FALSE at the end of the input (*pResult Ts_NoMemory when the reader ran out of memory).
  bool Next(Item& item, int* pResult) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return !m_items.empty() || m_bEnded; });
    if (m_items.empty()) {
      *pResult = m_nResult;
      return false;
    }
    item = std::move(m_items.front());
    m_items.pop_front();
    m_nBytes -= static_cast<size_t>(item.pkt->size);
    // The reader waiting for room is woken once half of it is free, not for each packet.
    if (m_bFull && m_items.size() <= kMaxHeld / 2 && m_nBytes <= kMaxBytes / 2) {
      m_bFull = false;
      m_cv.notify_all();
    }
    return true;
  }

private:
  static constexpr size_t kMaxHeld = 256, kMaxBytes = size_t(4) << 20;
  void Run() {
    int result = Ts_Ok;
    try {
      AVFormatContext* in = m_in;
      for (;;) {
        Item item;
        item.pkt.reset(av_packet_alloc());
        if (!item.pkt) {
          result = Ts_NoMemory;
          break;
        }
        if (av_read_frame(in, item.pkt.get()) < 0) break;
        item.nInput = item.pkt->stream_index;
        if (m_keep && !m_keep(item.nInput)) continue;
        item.timeBase = in->streams[item.nInput]->time_base;
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_items.size() >= kMaxHeld || m_nBytes >= kMaxBytes) {
          m_bFull = true;
          m_cv.wait(lock, [this] { return !m_bFull || m_bStop; });
        }
        if (m_bStop) break;
        m_nBytes += static_cast<size_t>(item.pkt->size);
        m_items.push_back(std::move(item));
        // The taker waits only for an empty queue.
        if (m_items.size() == 1) m_cv.notify_all();
      }
    } catch (const std::bad_alloc&) {
      result = Ts_NoMemory;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nResult = result;
    m_bEnded = true;
    m_cv.notify_all();
  }
  AVFormatContext* m_in;
  std::function<bool(int)> m_keep;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Item> m_items;
  size_t m_nBytes = 0;
  bool m_bEnded = false, m_bStop = false, m_bFull = false;
  int m_nResult = Ts_Ok;
  std::thread m_thread;
};

int RemuxPictures(const std::string& strTs, const OpenVideoFn& openVideo, const TransportRemuxPlan& plan,
                  const TransportWriteFn& write, IReporter* pReporter, std::string* pWhy) {
  CTransportRemux remux;
  if (const int r = remux.Open(strTs, plan, write, pReporter, pWhy); r != Ts_Ok) return r;
  // The new pictures are of the old video's kind: MPEG-2 video or an H.264 byte stream.
  const bool bH264 = remux.Input()->streams[remux.VideoIndex()]->codecpar->codec_id == AV_CODEC_ID_H264;
  IoPtr io;
  InputPtr es;
  if (const int r = openVideo(bH264 ? "h264" : "mpegvideo", io, es, pWhy); r != Ts_Ok) return r;
  if (es->nb_streams != 1) {
    SetWhy(pWhy, "no video stream with PID " + std::to_string(plan.nInputVideoPid));
    return Ts_NoStream;
  }
  int64_t pictures = 0;
  int result = Ts_Ok;
  // The input and the new pictures are read on threads of their own while the packets are written here.
  CPacketReader reader(remux.Input(), [&remux](int nInput) { return remux.OutputOf(nInput) >= 0; });
  CPacketReader pictureReader(es.get(), {});
  CPacketReader::Item item, picture;
  int readResult = Ts_Ok, pictureResult = Ts_Ok;
  while (result == Ts_Ok && reader.Next(item, &readResult)) {
    const int si = item.nInput;
    PacketPtr& pkt = item.pkt;
    if (si == remux.VideoIndex()) {
      // The next picture of the new elementary stream with this picture's timing.
      if (!pictureReader.Next(picture, &pictureResult)) {
        SetWhy(pWhy, pictureResult != Ts_Ok ? "out of memory" : "the captioned video has fewer pictures than the input");
        result = pictureResult != Ts_Ok ? pictureResult : Ts_Mismatch;
        break;
      }
      AVPacket* pic = picture.pkt.get();
      ++pictures;
      pic->pts = pkt->pts;
      pic->dts = pkt->dts;
      pic->duration = pkt->duration;
      pic->flags = pkt->flags;
      pic->pos = -1;
      av_packet_unref(pkt.get());
      av_packet_move_ref(pkt.get(), pic);
    }
    result = remux.Write(pkt.get(), si, item.timeBase, pWhy);
  }
  if (result == Ts_Ok && readResult != Ts_Ok) {
    SetWhy(pWhy, "out of memory");
    result = readResult;
  }
  if (result == Ts_Ok && pictureReader.Next(picture, &pictureResult)) {
    SetWhy(pWhy, "the captioned video has more pictures than the input (" + std::to_string(pictures) + ")");
    result = Ts_Mismatch;
  } else if (result == Ts_Ok && pictureResult != Ts_Ok) {
    SetWhy(pWhy, "out of memory");
    result = pictureResult;
  }
  return remux.Finish(result, pReporter);
}

}  // namespace

int RemuxTransportStreamEdited(const std::string& strTs, const TransportRemuxPlan& plan,
                               const TransportVideoEditFactory& makeEdit, const TransportWriteFn& write,
                               IReporter* pReporter, std::string* pWhy) {
  CTransportRemux remux;
  if (const int r = remux.Open(strTs, plan, write, pReporter, pWhy); r != Ts_Ok) return r;
  // The packets read and not written yet, in the order read: a video packet waits for its new bytes, which
  // are complete once the edit's output has passed its input's end.
  struct Waiting {
    PacketPtr pkt;
    int nInput = -1;
    int64_t nInputEnd = -1;  // video: the end of its bytes in the elementary stream; -1 otherwise
    PacketPtr out;           // video: the packet its new bytes go into, nOut of them so far
    size_t nOut = 0;
  };
  // The new bytes go straight into the packet that is written (grown when the edit adds more than room was
  // left for).
  auto append = [](Waiting& w, const uint8_t* p, size_t n) {
    const size_t room = static_cast<size_t>(w.out->size);
    if (w.nOut + n > room) {
      const size_t grow = std::max(w.nOut + n - room, room / 2);
      if (grow > static_cast<size_t>(INT32_MAX) - room || av_grow_packet(w.out.get(), static_cast<int>(grow)) < 0)
        return false;
    }
    std::memcpy(w.out->data + w.nOut, p, n);
    w.nOut += n;
    return true;
  };
  std::deque<Waiting> queue;
  int64_t nFed = 0, nEmitted = 0;  // input bytes fed to the edit, and passed out again
  auto emit = [&](const uint8_t* p, size_t n, bool bInput) {
    for (Waiting& w : queue) {
      if (w.nInputEnd < 0 || (n > 0 && bInput && nEmitted >= w.nInputEnd)) continue;
      if (!bInput) {
        if (nEmitted >= w.nInputEnd) continue;
        return append(w, p, n);
      }
      const size_t take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), w.nInputEnd - nEmitted));
      if (!append(w, p, take)) return false;
      nEmitted += static_cast<int64_t>(take);
      p += take;
      n -= take;
      if (n == 0) return true;
    }
    return n == 0;  // output past the input read is a fault of the edit
  };
  TransportVideoEdit edit = makeEdit(emit);
  // Writes the packets at the front of the queue that are ready.
  auto drain = [&]() -> int {
    while (!queue.empty()) {
      Waiting& w = queue.front();
      if (w.nInputEnd >= 0) {
        if (nEmitted < w.nInputEnd) break;
        PacketPtr pic = std::move(w.out);
        av_shrink_packet(pic.get(), static_cast<int>(w.nOut));
        pic->pts = w.pkt->pts;
        pic->dts = w.pkt->dts;
        pic->duration = w.pkt->duration;
        pic->flags = w.pkt->flags;
        w.pkt = std::move(pic);
      }
      if (const int r = remux.Write(w.pkt.get(), w.nInput, pWhy); r != Ts_Ok) return r;
      queue.pop_front();
    }
    return Ts_Ok;
  };
  int result = Ts_Ok;
  bool bAnyVideo = false;
  const int64_t nInputSize = remux.Input()->pb ? avio_size(remux.Input()->pb) : -1;
  for (;;) {
    PacketPtr pkt(av_packet_alloc());
    if (!pkt) return Ts_NoMemory;
    if (av_read_frame(remux.Input(), pkt.get()) < 0) break;
    if (edit.read && !edit.read(avio_tell(remux.Input()->pb), nInputSize)) {
      SetWhy(pWhy, "stopped");
      result = Ts_Stopped;
      break;
    }
    const int si = pkt->stream_index;
    if (remux.OutputOf(si) < 0) continue;
    Waiting w;
    w.nInput = si;
    const bool bVideo = si == remux.VideoIndex();
    if (bVideo) {
      nFed += pkt->size;
      w.nInputEnd = nFed;
      w.out.reset(av_packet_alloc());
      // Room for the packet's bytes and what an edit adds to a picture (a caption block).
      if (!w.out || av_new_packet(w.out.get(), pkt->size + 256) < 0) return Ts_NoMemory;
    }
    w.pkt = std::move(pkt);
    queue.push_back(std::move(w));
    if (bVideo && queue.back().pkt->size > 0) {
      bAnyVideo = true;
      if (!edit.feed(queue.back().pkt->data, static_cast<size_t>(queue.back().pkt->size))) {
        SetWhy(pWhy, "the video could not be edited");
        result = Ts_WriteFailed;
        break;
      }
    }
    if ((result = drain()) != Ts_Ok) break;
  }
  if (result == Ts_Ok && !bAnyVideo) {
    SetWhy(pWhy, "the video stream with PID " + std::to_string(plan.nInputVideoPid) + " holds no data");
    result = Ts_NoStream;
  }
  if (result == Ts_Ok && !edit.finish()) {
    SetWhy(pWhy, "the video could not be edited");
    result = Ts_WriteFailed;
  }
  if (result == Ts_Ok) result = drain();
  return remux.Finish(result, pReporter);
}
