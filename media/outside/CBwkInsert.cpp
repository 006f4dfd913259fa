// The caption extraction library's insertion (see CBwkExtract.h): a KWV file's caption data frame by frame
// into a copy of a video. QuickTime and MP4 movies get a 'c608' track beside their streams copied by
// libavformat; H.264 and MPEG-2 video byte streams get one caption SEI NAL unit or user data block per
// picture spliced in before the picture's first slice, every other byte copied as it stands. The video is
// read once, in blocks (or packet by packet on its way through a transport stream's remux), each picture's
// display position taken from its headers; an H.264 stream whose headers cannot tell it (or every one under
// DecodeEveryPicture) is decoded first for its display order and spliced with that.
#include "media/outside/CBwkExtract.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "codec/CCdp.h"
#include "document/CTimecode.h"
#include "formats/broadcast/CKwvFile.h"
#include "media/outside/BwkMedia.h"
#include "media/outside/CaptionSideData.h"
#include "media/outside/H264CaptionSplice.h"
#include "media/outside/Mpeg2CaptionSplice.h"
#include "media/outside/TransportStreamMux.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// The caption triplets of a KWV file, one video frame after the other from the video's first frame.
class CKwvFrameSource : public ICaptionFrameSource {
public:
  // 0, or kMediaReadFailed when the file cannot be read.
  int Open(const std::string& strKwv, int64_t nStartFrame, int nVideoFrameRate) {
    if (m_kwv.OpenAndScanFile(strKwv) != 0) return kMediaReadFailed;
    const bool bHalved = CKwvFile::TwoFramesPerTimecode(nVideoFrameRate);
    const CTimecode start(bHalved ? nStartFrame / 2 : nStartFrame, CKwvFile::WrittenTimeCodeMode(nVideoFrameRate));
    return m_kwv.SyncGetNextFrame(start) < 0 ? kMediaReadFailed : 0;
  }
  using ICaptionFrameSource::Next;
  bool Next(std::vector<uint8_t>& t) override {
    t.clear();
    if (m_kwv.NextFrame() != 0) return false;
    for (int i = 0; i < m_kwv.FramePacketCount(); ++i) {
      CCdp cdp;
      if (cdp.FindInAnc(m_kwv.FramePacket(i), static_cast<size_t>(m_kwv.FramePacketLength(i))) != 0) continue;
      if (!CdpCcDataUsable(cdp.Parse())) continue;
      t.resize(3 * static_cast<size_t>(std::max(cdp.m_nTriplets, 0)));
      for (int k = 0; k < cdp.m_nTriplets; ++k) {
        t[3 * static_cast<size_t>(k)] = cdp.m_triplets[k].m_nMarker;
        t[3 * static_cast<size_t>(k) + 1] = cdp.m_triplets[k].m_nData1;
        t[3 * static_cast<size_t>(k) + 2] = cdp.m_triplets[k].m_nData2;
      }
      break;  // one packet a frame carries the frame's data
    }
    return true;
  }
  ~CKwvFrameSource() { m_kwv.CloseFile(); }

private:
  CKwvFile m_kwv;
};

// The display position of each picture in coded order from a decode: the stream's access units sent to the
// decoder one by one as they come, each with its coded index as timestamp; a picture it never shows gets -1.
// An access unit begins at the first of the non-slice units before its first slice (delimiter, parameter
// sets, SEI) that follow the previous picture's slices; the first one at the stream's start.
class CH264DecodedOrder {
public:
  CH264DecodedOrder() : m_pkt(av_packet_alloc()) {}
  ~CH264DecodedOrder() {
    av_packet_free(&m_pkt);
    avcodec_parameters_free(&m_par);
  }
  // FALSE when there is no decoder.
  bool Open() {
    m_par = avcodec_parameters_alloc();
    if (!m_par || !m_pkt) return false;
    m_par->codec_type = AVMEDIA_TYPE_VIDEO;
    m_par->codec_id = AV_CODEC_ID_H264;
    m_fake.codecpar = m_par;
    m_fake.time_base = {1, 1};
    return m_dec.Open(&m_fake, true) == 0;
  }
  void Feed(const uint8_t* p, size_t n) {
    if (!m_scanner.Feed(p, n, [this](const CH264UnitScanner::Unit& u) { return OnUnit(u); })) m_bStopped = true;
  }
  // A stream no picture can come from (a unit past CH264UnitScanner::kMaxUnit).
  bool Damaged() const { return m_scanner.Damaged(); }
  std::vector<int64_t> Finish() {
    if (!m_bStopped) m_scanner.Finish([this](const CH264UnitScanner::Unit& u) { return OnUnit(u); });
    if (!m_bStopped && m_nPictures > 0) Send(m_nUnitStart, m_scanner.End());
    m_dec.Send(nullptr, [this](AVFrame* f) { Take(f); });
    m_display.resize(static_cast<size_t>(m_nPictures), -1);
    return std::move(m_display);
  }

private:
  bool OnUnit(const CH264UnitScanner::Unit& u) {
    if (u.bFirstSlice) {
      const int64_t start = m_nPictures == 0 ? 0 : m_nPrefix >= 0 ? m_nPrefix : u.nStart;
      if (m_nPictures > 0 && !Send(m_nUnitStart, start)) return false;
      m_nUnitStart = start;
      ++m_nPictures;
      m_nPrefix = -1;
    } else if (u.nType >= 1 && u.nType <= 5) {
      m_nPrefix = -1;
    } else if (m_nPrefix < 0 && (u.nType == 6 || u.nType == 7 || u.nType == 8 || u.nType == 9 ||
                                 (u.nType >= 14 && u.nType <= 18))) {
      m_nPrefix = u.nStart;
    }
    return true;
  }
  // The access unit [nFrom, nTo), the picture before the last one found. FALSE when no packet can be made
  // (the pictures left are not shown).
  bool Send(int64_t nFrom, int64_t nTo) {
    if (av_new_packet(m_pkt, static_cast<int>(nTo - nFrom)) < 0) {
      m_bStopped = true;
      return false;
    }
    std::memcpy(m_pkt->data, m_scanner.At(nFrom), static_cast<size_t>(nTo - nFrom));
    m_pkt->pts = m_pkt->dts = m_nPictures - 1;
    m_dec.Send(m_pkt, [this](AVFrame* f) { Take(f); });
    av_packet_unref(m_pkt);
    m_scanner.Release(nTo);
    return true;
  }
  void Take(AVFrame* f) {
    const int64_t coded = f->pts;
    if (coded >= 0 && coded < m_nPictures) {
      if (static_cast<int64_t>(m_display.size()) <= coded) m_display.resize(static_cast<size_t>(coded) + 1, -1);
      if (m_display[static_cast<size_t>(coded)] < 0) m_display[static_cast<size_t>(coded)] = m_nShown;
    }
    ++m_nShown;
  }

  CH264UnitScanner m_scanner;
  AVCodecParameters* m_par = nullptr;
  AVStream m_fake{};
  CBwkDecoder m_dec;
  AVPacket* m_pkt;
  int64_t m_nPictures = 0, m_nUnitStart = 0, m_nPrefix = -1, m_nShown = 0;
  bool m_bStopped = false;
  std::vector<int64_t> m_display;
};

// An output file written through a large buffer, removed unless it was closed whole.
class CFileOut {
public:
  explicit CFileOut(const std::string& strPath)
      : m_strPath(strPath), m_pFile(std::fopen(strPath.c_str(), "wb")), m_buffer(new char[kBuffer]) {
    if (!m_pFile) m_nError = errno;
    else std::setvbuf(m_pFile, m_buffer.get(), _IOFBF, kBuffer);
  }
  ~CFileOut() {
    if (m_pFile) std::fclose(m_pFile);
    if (!m_bKeep) {
      std::error_code ec;
      std::filesystem::remove(m_strPath, ec);
    }
  }
  bool IsOpen() const { return m_pFile != nullptr; }
  bool Write(std::string_view s) {
    if (std::fwrite(s.data(), 1, s.size(), m_pFile) == s.size()) {
      WriteBack(s.size());
      return true;
    }
    if (m_nError == 0) m_nError = errno;
    return false;
  }
  bool Close() {
    const bool bOk = std::fclose(m_pFile) == 0;
    if (!bOk && m_nError == 0) m_nError = errno;
    m_pFile = nullptr;
    m_bKeep = bOk;
    return bOk;
  }
  // Why the file could not be made or written ("" when it was).
  std::string Why() const {
    return m_nError == 0 ? std::string() : "cannot write " + m_strPath + ": " + std::strerror(m_nError);
  }

private:
  // Every few megabytes written are handed to the disk without waiting for them, so the flush of the output's
  // save waits only for the last of them (the bytes still in the buffer go at the next step).
  void WriteBack(size_t n) {
#ifdef __linux__
    m_nWritten += n;
    if (m_nWritten - m_nWrittenBack < kWriteBackStep) return;
    const uint64_t from = m_nWrittenBack > kBuffer ? m_nWrittenBack - kBuffer : 0;
    ::sync_file_range(fileno(m_pFile), static_cast<off64_t>(from), static_cast<off64_t>(m_nWritten - from),
                      SYNC_FILE_RANGE_WRITE);
    m_nWrittenBack = m_nWritten;
#else
    (void)n;
#endif
  }

  static constexpr size_t kBuffer = size_t(1) << 20;
  static constexpr uint64_t kWriteBackStep = uint64_t(8) << 20;
  uint64_t m_nWritten = 0, m_nWrittenBack = 0;
  std::string m_strPath;
  std::FILE* m_pFile;
  std::unique_ptr<char[]> m_buffer;  // the file's buffer, closed before it goes
  bool m_bKeep = false;
  int m_nError = 0;
};

}  // namespace

int CBwkExtract::Insert(const std::string& strVideo, const std::string& strKwv, const std::string& strOut,
                        int64_t nStartFrame, int nMode) {
  m_bProgress = m_reporter.BeginProgress(0, 100, 191);
  const int r = InsertOpened(strVideo, strKwv, strOut, nStartFrame, nMode);
  if (m_bProgress) m_reporter.EndProgress();
  m_bProgress = false;
  return r;
}

namespace {

std::vector<uint8_t> RatePadding(int nVideoRate) {
  std::vector<uint8_t> padding = {0xFC, 0x80, 0x80, 0xFD, 0x80, 0x80};
  for (int k = 2; k < CCdp::CcCountForVideoRate(nVideoRate); ++k) padding.insert(padding.end(), {0xFA, 0x00, 0x00});
  return padding;
}

// Internal: the H.264 headers could not tell the display order, a decode must.
constexpr int kOrderNeedsDecode = -1;

// A splicer of either kind behind one face.
class ICaptionSplicer {
public:
  virtual ~ICaptionSplicer() = default;
  virtual bool Feed(const uint8_t* p, size_t n) = 0;
  virtual bool Finish() = 0;
  virtual bool AnyPicture() const = 0;
  virtual int64_t Shown() const = 0;
  // The splice failed for the display order a decode must give.
  virtual bool NeedsDecode() const = 0;
  // The splice failed on a stream no picture can come from.
  virtual bool Damaged() const = 0;
};

template <typename Splicer>
class CSplicerOf final : public ICaptionSplicer {
public:
  template <typename... Args>
  explicit CSplicerOf(Args&&... args) : m_splicer(std::forward<Args>(args)...) {}
  bool Feed(const uint8_t* p, size_t n) override { return m_splicer.Feed(p, n); }
  bool Finish() override { return m_splicer.Finish(); }
  bool AnyPicture() const override { return m_splicer.AnyPicture(); }
  int64_t Shown() const override { return m_splicer.Shown(); }
  bool NeedsDecode() const override {
    if constexpr (std::is_same_v<Splicer, CH264CaptionSplicer>) return m_splicer.NeedsDecode();
    else return false;
  }
  bool Damaged() const override {
    if constexpr (std::is_same_v<Splicer, CH264CaptionSplicer>) return m_splicer.Damaged();
    else return false;
  }

private:
  Splicer m_splicer;
};

// A file passed to take in blocks: 0 or kMediaReadFailed.
template <typename TakeFn>
int ReadFileInBlocks(const std::string& strPath, TakeFn&& take) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(strPath.c_str(), "rb"), std::fclose);
  if (!in) return kMediaReadFailed;
  std::vector<uint8_t> block(size_t(1) << 20);
  for (size_t got; (got = std::fread(block.data(), 1, block.size(), in.get())) > 0;) take(block.data(), got);
  return std::ferror(in.get()) ? kMediaReadFailed : 0;
}

template <typename MakeFn, typename ProgressFn>
int SpliceFile(const std::string& strIn, const std::string& strOut, MakeFn&& make, int64_t* pShown,
               std::string* pWhy, ProgressFn&& progress) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(strIn.c_str(), "rb"), std::fclose);
  if (!in) return kMediaReadFailed;
  struct stat st {};
  const int64_t nSize = fstat(fileno(in.get()), &st) == 0 ? st.st_size : 0;
  CFileOut out(strOut);
  auto failed = [&] {
    *pWhy = out.Why();
    return kMediaGeneralFailure;
  };
  if (!out.IsOpen()) return failed();
  const std::unique_ptr<ICaptionSplicer> splicer =
      make([&out](const uint8_t* p, size_t n, bool) { return out.Write({reinterpret_cast<const char*>(p), n}); });
  std::vector<uint8_t> block(size_t(1) << 20);
  int64_t nRead = 0;
  for (;;) {
    const size_t got = std::fread(block.data(), 1, block.size(), in.get());
    if (got == 0) break;
    nRead += static_cast<int64_t>(got);
    if (!splicer->Feed(block.data(), got))
      return splicer->NeedsDecode() ? kOrderNeedsDecode : splicer->Damaged() ? kMediaReadFailed : failed();
    if (progress(static_cast<int>(nSize > 0 ? std::min<int64_t>(nRead * 100 / nSize, 100) : 0))) return kMediaAbandoned;
  }
  if (std::ferror(in.get())) return kMediaReadFailed;
  if (!splicer->Finish())
    return splicer->NeedsDecode() ? kOrderNeedsDecode : splicer->Damaged() ? kMediaReadFailed : failed();
  if (!splicer->AnyPicture()) return kMediaReadFailed;
  if (!out.Close()) return failed();
  *pShown = splicer->Shown();
  return 0;
}

// A splice with the captions of the KWV file (opened: read from its start; strKwv to read it again).
// The frames before the first one with data are padded as that one, so it is looked for first among the
// video's frames (nLookAhead, from its duration; the file gives empty frames past its end). When the video
// shows fewer pictures than that, or more than were looked at, the splice is made again with what those
// pictures need. run(frames, leading padding, &shown) makes it: 0 or a result code.
template <typename RunFn>
int SpliceWithCaptions(CKwvFrameSource& opened, const std::string& strKwv, int64_t nStartFrame, int nVideoRate,
                            int64_t nLookAhead, RunFn&& run) {
  std::unique_ptr<CKwvFrameSource> again;
  CKwvFrameSource* pSource = &opened;
  int64_t nLooked = nLookAhead;
  bool bFind = true;  // the first frame with data is looked for
  for (bool bFirstPass = true;; bFirstPass = false) {
    if (!bFirstPass) {
      again = std::make_unique<CKwvFrameSource>();
      if (const int r = again->Open(strKwv, nStartFrame, nVideoRate); r != 0) return r;
      pSource = again.get();
    }
    CAheadFrames frames(*pSource);
    std::vector<uint8_t> leading = RatePadding(nVideoRate);
    const int64_t nFirstData = bFind ? frames.FindFirstData(nLooked, &leading) : -1;
    int64_t nShown = 0;
    if (const int r = run(frames, leading, &nShown); r != 0) return r;
    if (nFirstData >= 0) {
      if (nShown > nFirstData) return 0;
      bFind = false;  // no picture reached it: none had data
      continue;
    }
    if (!bFind || nShown <= nLooked) return 0;
    nLooked = nShown;
  }
}

// The movie copied by libavformat with a 'c608' track of the file's 608 pairs added (a caption track the
// movie had is left out): 0 or a result code.
template <typename ProgressFn>
int InsertC608Track(CBwkMediaInput& in, CKwvFrameSource& captions, const std::string& strOut,
                    ProgressFn&& progress) {
  AVFormatContext* src = in.Format();
  const MediaFileInfo& info = in.Info();
  const AVRational frameTb{info.nRateDenominator, info.nRateNumerator};
  AVFormatContext* dst = nullptr;
  if (avformat_alloc_output_context2(&dst, nullptr, "mov", strOut.c_str()) < 0 || !dst) return kMediaGeneralFailure;
  struct Closer {
    AVFormatContext* p;
    bool bKeep = false;
    std::string path;
    ~Closer() {
      if (p->pb) avio_closep(&p->pb);
      avformat_free_context(p);
      if (!bKeep) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
      }
    }
  } closer{dst, false, strOut};
  std::vector<int> map(src->nb_streams, -1);
  // A time-code track is made again by the muxer from the video's "timecode" tag (its samples cannot be
  // copied as a stream): the tag of the track goes on the video when the video has none of its own.
  std::string strTimecode;
  for (unsigned i = 0; i < src->nb_streams; ++i) {
    const AVStream* st = src->streams[i];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_DATA || st->codecpar->codec_tag != MKTAG('t', 'm', 'c', 'd'))
      continue;
    if (const AVDictionaryEntry* e = av_dict_get(st->metadata, "timecode", nullptr, 0)) strTimecode = e->value;
  }
  for (unsigned i = 0; i < src->nb_streams; ++i) {
    const AVStream* st = src->streams[i];
    if (st->codecpar->codec_id == AV_CODEC_ID_EIA_608) continue;
    if (st->codecpar->codec_type == AVMEDIA_TYPE_DATA && st->codecpar->codec_tag == MKTAG('t', 'm', 'c', 'd')) continue;
    AVStream* o = avformat_new_stream(dst, nullptr);
    if (!o || avcodec_parameters_copy(o->codecpar, st->codecpar) < 0) return kMediaGeneralFailure;
    o->codecpar->codec_tag = 0;
    o->time_base = st->time_base;
    o->avg_frame_rate = st->avg_frame_rate;
    o->r_frame_rate = st->r_frame_rate;
    av_dict_copy(&o->metadata, st->metadata, 0);
    if (static_cast<int>(i) == in.VideoIndex()) {
      // The time code's rate is the video's, as the input's time-code track counts it.
      if (o->avg_frame_rate.num <= 0 || o->avg_frame_rate.den <= 0) o->avg_frame_rate = av_inv_q(frameTb);
      if (!strTimecode.empty() && !av_dict_get(o->metadata, "timecode", nullptr, 0))
        av_dict_set(&o->metadata, "timecode", strTimecode.c_str(), 0);
    }
    map[i] = o->index;
  }
  AVStream* cc = avformat_new_stream(dst, nullptr);
  if (!cc) return kMediaGeneralFailure;
  cc->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
  cc->codecpar->codec_id = AV_CODEC_ID_EIA_608;
  cc->time_base = frameTb;
  const AVStream* video = src->streams[in.VideoIndex()];
  const int64_t videoStart = video->start_time != AV_NOPTS_VALUE ? video->start_time : 0;
  if (avio_open(&dst->pb, strOut.c_str(), AVIO_FLAG_WRITE) < 0) return kMediaGeneralFailure;
  if (avformat_write_header(dst, nullptr) < 0) return kMediaGeneralFailure;
  // The muxer sets the track's own time base: the samples are timed in it on the video's frames.
  const int64_t ccStart = av_rescale_q(videoStart, video->time_base, cc->time_base);
  auto frameTime = [&](int64_t nFrame) { return ccStart + av_rescale_q(nFrame, frameTb, cc->time_base); };
  int64_t nNext = 0;
  AVPacket* cpkt = av_packet_alloc();
  AVPacket* pkt = av_packet_alloc();
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> h1(cpkt, [](AVPacket* p) { av_packet_free(&p); });
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> h2(pkt, [](AVPacket* p) { av_packet_free(&p); });
  if (!cpkt || !pkt) return kMediaGeneralFailure;
  // The caption samples of the frames before frame nUpTo.
  auto captionsTo = [&](int64_t nUpTo) {
    for (; nNext < nUpTo; ++nNext) {
      std::vector<uint8_t> t = captions.Next();
      std::string pairs;
      for (size_t k = 0; k + 3 <= t.size(); k += 3)
        if ((t[k] & 0x04) != 0 && (t[k] & 0x03) <= 1) pairs.append(reinterpret_cast<const char*>(&t[k]), 3);
      if (pairs.empty()) continue;
      if (av_new_packet(cpkt, static_cast<int>(pairs.size())) < 0) return false;
      std::copy(pairs.begin(), pairs.end(), cpkt->data);
      cpkt->stream_index = cc->index;
      cpkt->pts = cpkt->dts = frameTime(nNext);
      cpkt->duration = frameTime(nNext + 1) - cpkt->pts;
      cpkt->flags |= AV_PKT_FLAG_KEY;
      if (av_interleaved_write_frame(dst, cpkt) < 0) return false;
    }
    return true;
  };
  const int64_t nTotal = std::max<int64_t>(info.nDurationFrames, 1);
  int nRead;
  while ((nRead = av_read_frame(src, pkt)) >= 0) {
    const int idx = pkt->stream_index;
    if (idx < 0 || idx >= static_cast<int>(map.size()) || map[static_cast<size_t>(idx)] < 0) {
      av_packet_unref(pkt);
      continue;
    }
    if (idx == in.VideoIndex() && pkt->pts != AV_NOPTS_VALUE) {
      const int64_t frame = av_rescale_q(pkt->pts - videoStart, video->time_base, frameTb);
      if (!captionsTo(frame + 1)) return kMediaGeneralFailure;
      if (progress(static_cast<int>(std::clamp<int64_t>(frame * 100 / nTotal, 0, 100)))) return kMediaAbandoned;
    }
    const AVStream* ist = src->streams[idx];
    AVStream* ost = dst->streams[map[static_cast<size_t>(idx)]];
    av_packet_rescale_ts(pkt, ist->time_base, ost->time_base);
    pkt->stream_index = ost->index;
    pkt->pos = -1;
    if (av_interleaved_write_frame(dst, pkt) < 0) return kMediaGeneralFailure;
  }
  if (nRead != AVERROR_EOF) return kMediaReadFailed;
  if (!captionsTo(info.nDurationFrames)) return kMediaGeneralFailure;
  if (av_write_trailer(dst) < 0 || avio_closep(&dst->pb) < 0) return kMediaGeneralFailure;
  closer.bKeep = true;
  return 0;
}

}  // namespace

int CBwkExtract::InsertOpened(const std::string& strVideo, const std::string& strKwv, const std::string& strOut,
                              int64_t nStartFrame, int nMode) {
  CBwkMediaInput in;
  if (const int r = in.Open(strVideo); r != 0) return r;
  if (in.VideoIndex() < 0) return kMediaFormatUnsupported;
  int nRate = 0, nTcMode = 0;
  bool bHalved = false;
  if (!MediaRateWindow(in.Info(), nRate, nTcMode, bHalved)) return kMediaRateUnsupported;
  CKwvFrameSource captions;
  if (const int r = captions.Open(strKwv, nStartFrame, nRate); r != 0) return r;
  auto progress = [this](int pct) { return ProgressCallback(pct) != 0; };
  const AVCodecID codec = in.Format()->streams[in.VideoIndex()]->codecpar->codec_id;
  const std::string format = in.FormatName();
  if (nMode == kInsertQuickTime608) {
    if (format.find("mov") == std::string::npos) return kMediaFormatUnsupported;
    return InsertC608Track(in, captions, strOut, progress);
  }
  if (codec != AV_CODEC_ID_H264 && codec != AV_CODEC_ID_MPEG2VIDEO) return kMediaCodecUnsupported;
  const int64_t nLookAhead = 2 * std::max<int64_t>(in.Info().nDurationFrames, 0) + 1000;
  const bool bH264 = codec == AV_CODEC_ID_H264;
  // The splice of every route: the captions' frames looked through first (SpliceWithCaptions), then made by
  // run(frames, leading padding, display order, &shown). An H.264 stream's display order comes from its
  // headers as it goes; where they cannot tell it (or under DecodeEveryPicture), from a decode made first
  // by decode(order), and the splice is made again with that.
  using Display = std::optional<std::vector<int64_t>>;
  auto splice = [&](auto&& run, auto&& decode) -> int {
    Display display;
    auto decoded = [&]() -> int {
      CH264DecodedOrder order;
      if (!order.Open()) return kMediaCodecUnsupported;
      if (const int r = decode(order); r != 0) return r;
      display = order.Finish();
      if (order.Damaged()) return kMediaReadFailed;
      return 0;
    };
    if (bH264 && m_bDecodeOnly)
      if (const int r = decoded(); r != 0) return r;
    auto withDisplay = [&](CAheadFrames& frames, const std::vector<uint8_t>& leading, int64_t* pShown) {
      return run(frames, leading, display, pShown);
    };
    int r = SpliceWithCaptions(captions, strKwv, nStartFrame, nRate, nLookAhead, withDisplay);
    if (r != kOrderNeedsDecode) return r;
    if ((r = decoded()) != 0) return r;
    CKwvFrameSource again;
    if ((r = again.Open(strKwv, nStartFrame, nRate)) != 0) return r;
    r = SpliceWithCaptions(again, strKwv, nStartFrame, nRate, nLookAhead, withDisplay);
    return r == kOrderNeedsDecode ? kMediaReadFailed : r;
  };
  // The splicer of the video's kind writing through emit.
  auto splicer = [bH264](CAheadFrames& frames, const std::vector<uint8_t>& leading, const Display& display,
                         auto emit) -> std::unique_ptr<ICaptionSplicer> {
    if (bH264) return std::make_unique<CSplicerOf<CH264CaptionSplicer>>(frames, leading, display, std::move(emit));
    return std::make_unique<CSplicerOf<CMpeg2CaptionSplicer>>(frames, leading, std::move(emit));
  };
  if (format == "h264" || format == "mpegvideo") {
    std::string why;
    const int r = splice(
        [&](CAheadFrames& frames, const std::vector<uint8_t>& leading, const Display& display, int64_t* pShown) {
          return SpliceFile(
              strVideo, strOut, [&](auto emit) { return splicer(frames, leading, display, std::move(emit)); },
              pShown, &why, progress);
        },
        [&](CH264DecodedOrder& order) {
          return ReadFileInBlocks(strVideo, [&](const uint8_t* p, size_t n) { order.Feed(p, n); });
        });
    if (r == kMediaGeneralFailure && !why.empty())
      m_reporter.Message("BwkInsert: the video stream could not be written.\n\n" + why, ReportIcon::Error);
    return r;
  }
  if (format != "mpegts") return kMediaFormatUnsupported;
  // The streams as the movie's probe read them (a transport stream from its first packet on).
  if (!LooksLikeTransportStream(strVideo)) return kMediaReadFailed;
  TransportStreamInfo ts;
  DescribeTransportStream(*in.Format(), ts);
  TransportRemuxPlan plan;
  for (int i = 0; i < ts.nStreams; ++i) {
    const TransportStreamInfo::Stream& st = ts.streams[i];
    if (st.nKind == 1 && plan.nInputVideoPid < 0) plan.nInputVideoPid = st.nPid;
    if (st.nKind == 2) plan.audios.push_back({st.nPid, -1});
  }
  if (plan.nInputVideoPid < 0) return kMediaFormatUnsupported;
  // A full temporary folder is a write failure, not a bad input.
  auto writeFailure = [this](const std::string& why) -> int {
    m_reporter.Message("BwkInsert: the video stream could not be written.\n\n" + why, ReportIcon::Error);
    return kMediaGeneralFailure;
  };
  // The pictures spliced on their way through one remux.
  auto run = [&](CAheadFrames& frames, const std::vector<uint8_t>& leading, const Display& display,
                 int64_t* pShown) -> int {
    CFileOut out(strOut);
    if (!out.IsOpen()) return writeFailure(out.Why());
    std::unique_ptr<ICaptionSplicer> spliced;
    bool bAbandoned = false;
    int nShownPercent = -1;
    auto edit = [&](TransportVideoEmitFn emit) {
      spliced = splicer(frames, leading, display, std::move(emit));
      return TransportVideoEdit{[&](const uint8_t* p, size_t n) { return spliced->Feed(p, n); },
                                [&] { return spliced->Finish(); },
                                // The share of the input read, told when it moves on.
                                [&](int64_t nRead, int64_t nInputSize) {
                                  const int pct = nInputSize > 0 ? static_cast<int>(std::clamp<int64_t>(
                                                                       nRead * 100 / nInputSize, 0, 100))
                                                                 : 0;
                                  if (pct == nShownPercent) return true;
                                  nShownPercent = pct;
                                  bAbandoned = progress(pct);
                                  return !bAbandoned;
                                }};
    };
    const TransportWriteFn write = [&](const uint8_t* p, size_t n) {
      return out.Write({reinterpret_cast<const char*>(p), n});
    };
    std::string why;
    const int r = RemuxTransportStreamEdited(strVideo, plan, edit, write, nullptr, &why);
    if (bAbandoned) return kMediaAbandoned;
    if (spliced && spliced->NeedsDecode()) return kOrderNeedsDecode;
    if (spliced && spliced->Damaged()) return kMediaReadFailed;
    if (r == Ts_OpenFailed || r == Ts_NoStream || (r == Ts_Ok && !spliced->AnyPicture())) return kMediaReadFailed;
    // Closed when whole; a write fault, then a remux fault, as the failure.
    if (r == Ts_Ok) out.Close();
    if (!out.Why().empty()) return writeFailure(out.Why());
    if (r != Ts_Ok) {
      m_reporter.Log("The transport stream could not be written again: " + why);
      return kMediaGeneralFailure;
    }
    *pShown = spliced->Shown();
    return 0;
  };
  return splice(run, [&](CH264DecodedOrder& order) {
    std::string why;
    const int r = ReadVideoElementaryStream(strVideo, plan.nInputVideoPid, [&](const uint8_t* p, size_t n) {
      order.Feed(p, n);
      return true;
    }, &why);
    return r == Ts_Ok ? 0 : kMediaReadFailed;
  });
}
