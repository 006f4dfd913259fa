// The caption extraction library's insertion (see CBwkExtract.h): a KWV file's caption data frame by frame
// into a copy of a video. QuickTime and MP4 movies get a 'c608' track beside their streams copied by
// libavformat; H.264 and MPEG-2 video byte streams get one caption SEI NAL unit or user data block per
// picture spliced in before the picture's first slice, every other byte copied as it stands. MPEG-2 video is
// read once, in blocks (or packet by packet on its way through a transport stream's remux), each picture's
// display position taken from its headers; an H.264 stream is mapped whole and its display order taken from
// its pictures' order counts (from a decode where they cannot tell it, and always under DecodeEveryPicture),
// and in a transport stream it is taken out, spliced and multiplexed back.
#include "media/outside/CBwkExtract.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "codec/CCdp.h"
#include "document/CTimecode.h"
#include "formats/broadcast/CKwvFile.h"
#include "media/outside/BwkMedia.h"
#include "media/outside/CaptionSideData.h"
#include "media/outside/H264DisplayOrder.h"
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
      for (int k = 0; k < cdp.m_nTriplets; ++k) {
        t.push_back(cdp.m_triplets[k].m_nMarker);
        t.push_back(cdp.m_triplets[k].m_nData1);
        t.push_back(cdp.m_triplets[k].m_nData2);
      }
      break;  // one packet a frame carries the frame's data
    }
    return true;
  }
  ~CKwvFrameSource() { m_kwv.CloseFile(); }

private:
  CKwvFile m_kwv;
};

// A read-only mapping of a whole file.
class CMappedFile {
public:
  ~CMappedFile() {
    if (m_p && m_p != MAP_FAILED) munmap(m_p, m_n);
    if (m_fd >= 0) close(m_fd);
  }
  bool Open(const std::string& strPath) {
    m_fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (m_fd < 0 || fstat(m_fd, &st) != 0 || st.st_size <= 0) return false;
    m_n = static_cast<size_t>(st.st_size);
    m_p = mmap(nullptr, m_n, PROT_READ, MAP_PRIVATE, m_fd, 0);
    if (m_p == MAP_FAILED) return false;
    madvise(m_p, m_n, MADV_SEQUENTIAL);
    return true;
  }
  std::string_view View() const { return {static_cast<const char*>(m_p), m_n}; }

private:
  int m_fd = -1;
  void* m_p = nullptr;
  size_t m_n = 0;
};

// One picture of a video byte stream: where its access unit starts and where its caption data goes.
struct EsPicture {
  size_t nStart = 0;
  size_t nInsert = 0;
};

// H.264: the access unit of a first slice begins at the first of the non-slice units before it (delimiter,
// parameter sets, SEI) that follow the previous picture's slices.
std::vector<EsPicture> PlanH264(std::string_view s, const std::vector<H264NalUnit>& nals) {
  std::vector<EsPicture> pics;
  size_t nPrefixStart = std::string_view::npos;
  for (const H264NalUnit& u : nals) {
    const bool bVcl = u.nType >= 1 && u.nType <= 5;
    if (IsFirstSliceOfPicture(s, u)) {
      pics.push_back({nPrefixStart != std::string_view::npos ? nPrefixStart : u.nStart, u.nStart});
      nPrefixStart = std::string_view::npos;
    } else if (bVcl) {
      nPrefixStart = std::string_view::npos;
    } else if (nPrefixStart == std::string_view::npos && (u.nType == 6 || u.nType == 7 || u.nType == 8 ||
                                                           u.nType == 9 || (u.nType >= 14 && u.nType <= 18))) {
      nPrefixStart = u.nStart;
    }
  }
  if (!pics.empty()) pics.front().nStart = 0;
  return pics;
}

// The display position of each picture in coded order: the decoder reorders the pictures, each sent with
// its coded index as timestamp; a picture it never shows gets -1.
std::vector<int64_t> DisplayOrder(std::string_view s, const std::vector<EsPicture>& pics, AVCodecID codec) {
  std::vector<int64_t> display(pics.size(), -1);
  AVCodecParameters* par = avcodec_parameters_alloc();
  if (!par) return display;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->codec_id = codec;
  AVStream fake{};
  fake.codecpar = par;
  fake.time_base = {1, 1};
  CBwkDecoder dec;
  if (dec.Open(&fake, true) != 0) {
    avcodec_parameters_free(&par);
    return display;
  }
  int64_t shown = 0;
  auto take = [&](AVFrame* f) {
    const int64_t coded = f->pts;
    if (coded >= 0 && coded < static_cast<int64_t>(display.size()) && display[static_cast<size_t>(coded)] < 0)
      display[static_cast<size_t>(coded)] = shown;
    ++shown;
  };
  AVPacket* pkt = av_packet_alloc();
  for (size_t i = 0; pkt && i < pics.size(); ++i) {
    const size_t end = i + 1 < pics.size() ? pics[i + 1].nStart : s.size();
    if (av_new_packet(pkt, static_cast<int>(end - pics[i].nStart)) < 0) break;
    std::copy(s.begin() + static_cast<std::ptrdiff_t>(pics[i].nStart), s.begin() + static_cast<std::ptrdiff_t>(end),
              pkt->data);
    pkt->pts = pkt->dts = static_cast<int64_t>(i);
    dec.Send(pkt, take);
    av_packet_unref(pkt);
  }
  dec.Send(nullptr, take);
  av_packet_free(&pkt);
  avcodec_parameters_free(&par);
  return display;
}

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

// H.264: the whole stream mapped and its display order taken from the pictures' order counts in their
// headers, or from a decode where the headers cannot tell it (bDecode: always). 0 or a result code.
template <typename ProgressFn>
int SpliceH264Stream(const std::string& strIn, const std::string& strOut, int nVideoRate, CKwvFrameSource& captions,
                     bool bDecode, ProgressFn&& progress) {
  CMappedFile in;
  if (!in.Open(strIn)) return kMediaReadFailed;
  const std::string_view s = in.View();
  const std::vector<H264NalUnit> nals = SplitH264NalUnits(s);
  const std::vector<EsPicture> pics = PlanH264(s, nals);
  if (pics.empty()) return kMediaReadFailed;
  std::vector<int64_t> display;
  if (!bDecode) display = H264DisplayOrderFromHeaders(s, nals);
  if (display.size() != pics.size()) display = DisplayOrder(s, pics, AV_CODEC_ID_H264);
  // The frames in display order take the file's frames one by one.
  const int64_t nShown = *std::max_element(display.begin(), display.end()) + 1;
  std::vector<std::vector<uint8_t>> frames(static_cast<size_t>(std::max<int64_t>(nShown, 0)));
  for (auto& f : frames) f = captions.Next();
  std::vector<uint8_t> padding;
  for (const auto& f : frames)
    if (!f.empty()) {
      padding = PaddingOf(f);
      break;
    }
  if (padding.empty()) padding = RatePadding(nVideoRate);
  for (auto& f : frames) {
    if (f.empty()) f = padding;
    else padding = PaddingOf(f);
  }
  CFileOut out(strOut);
  if (!out.IsOpen()) return kMediaGeneralFailure;
  size_t at = 0;
  for (size_t i = 0; i < pics.size(); ++i) {
    const size_t ins = std::min(pics[i].nInsert, s.size());
    if (!out.Write(s.substr(at, ins - at))) return kMediaGeneralFailure;
    at = ins;
    const int64_t d = display[i];
    if (d >= 0 && ins < s.size()) {
      const std::vector<uint8_t>& t = frames[static_cast<size_t>(d)];
      const int n = static_cast<int>(std::min<size_t>(t.size() / 3, 31));
      if (n > 0 && !out.Write(BuildA53SeiNalUnit(t.data(), n))) return kMediaGeneralFailure;
    }
    if (progress(static_cast<int>(i * 100 / pics.size()))) return kMediaAbandoned;
  }
  if (!out.Write(s.substr(at)) || !out.Close()) return kMediaGeneralFailure;
  return 0;
}

// An elementary stream file spliced into strOut. 0 or a result code; *pShown: the pictures shown.
template <typename ProgressFn>
int SpliceMpeg2File(const std::string& strIn, const std::string& strOut, CAheadFrames& captions,
                    std::vector<uint8_t> leading, int64_t* pShown, std::string* pWhy, ProgressFn&& progress) {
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
  CMpeg2CaptionSplicer splicer(captions, std::move(leading), [&out](const uint8_t* p, size_t n, bool) {
    return out.Write({reinterpret_cast<const char*>(p), n});
  });
  std::vector<uint8_t> block(size_t(1) << 20);
  int64_t nRead = 0;
  for (;;) {
    const size_t got = std::fread(block.data(), 1, block.size(), in.get());
    if (got == 0) break;
    nRead += static_cast<int64_t>(got);
    if (!splicer.Feed(block.data(), got)) return failed();
    if (progress(static_cast<int>(nSize > 0 ? std::min<int64_t>(nRead * 100 / nSize, 100) : 0))) return kMediaAbandoned;
  }
  if (std::ferror(in.get())) return kMediaReadFailed;
  if (!splicer.AnyPicture()) return kMediaReadFailed;
  if (!splicer.Finish() || !out.Close()) return failed();
  *pShown = splicer.Shown();
  return 0;
}

// The MPEG-2 splice with the captions of the KWV file (opened: read from its start; strKwv to read it again).
// The frames before the first one with data are padded as that one, so it is looked for first among the
// video's frames (nLookAhead, from its duration; the file gives empty frames past its end). When the video
// shows fewer pictures than that, or more than were looked at, the splice is made again with what those
// pictures need. run(frames, leading padding, &shown) makes it: 0 or a result code.
template <typename RunFn>
int SpliceMpeg2WithCaptions(CKwvFrameSource& opened, const std::string& strKwv, int64_t nStartFrame, int nVideoRate,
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
  if (format == "h264" || format == "mpegvideo") {
    if (codec == AV_CODEC_ID_H264) return SpliceH264Stream(strVideo, strOut, nRate, captions, m_bDecodeOnly, progress);
    std::string why;
    const int r = SpliceMpeg2WithCaptions(
        captions, strKwv, nStartFrame, nRate, nLookAhead, [&](CAheadFrames& frames, const std::vector<uint8_t>& leading, int64_t* pShown) {
          return SpliceMpeg2File(strVideo, strOut, frames, leading, pShown, &why, progress);
        });
    if (r == kMediaGeneralFailure && !why.empty())
      m_reporter.Message("BwkInsert: the video stream could not be written.\n\n" + why, ReportIcon::Error);
    return r;
  }
  if (format != "mpegts") return kMediaFormatUnsupported;
  TransportStreamInfo ts;
  if (ProbeTransportStream(strVideo, ts) != Ts_Ok) return kMediaReadFailed;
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
  // The end of a remux into the output: closed when whole; a write fault, then a remux fault, as the failure.
  auto remuxEnd = [this, &writeFailure](int r, CFileOut& out, const std::string& why) -> int {
    if (r == Ts_Ok) out.Close();
    if (!out.Why().empty()) return writeFailure(out.Why());
    if (r != Ts_Ok) {
      m_reporter.Log("The transport stream could not be written again: " + why);
      return kMediaGeneralFailure;
    }
    return 0;
  };
  if (codec == AV_CODEC_ID_MPEG2VIDEO) {
    // MPEG-2: the pictures spliced on their way through one remux.
    std::error_code ec;
    const int64_t nSize = static_cast<int64_t>(std::filesystem::file_size(strVideo, ec));
    auto run = [&](CAheadFrames& frames, const std::vector<uint8_t>& leading, int64_t* pShown) -> int {
      CFileOut out(strOut);
      if (!out.IsOpen()) return writeFailure(out.Why());
      std::unique_ptr<CMpeg2CaptionSplicer> splicer;
      int64_t nFed = 0;
      bool bAbandoned = false;
      auto edit = [&](TransportVideoEmitFn emit) {
        splicer = std::make_unique<CMpeg2CaptionSplicer>(frames, leading, std::move(emit));
        return TransportVideoEdit{[&](const uint8_t* p, size_t n) {
                                    nFed += static_cast<int64_t>(n);
                                    if (progress(static_cast<int>(nSize > 0 ? std::min<int64_t>(nFed * 100 / nSize, 100) : 0))) {
                                      bAbandoned = true;
                                      return false;
                                    }
                                    return splicer->Feed(p, n);
                                  },
                                  [&] { return splicer->Finish(); }};
      };
      const TransportWriteFn write = [&](const uint8_t* p, size_t n) {
        return out.Write({reinterpret_cast<const char*>(p), n});
      };
      std::string why;
      const int r = RemuxTransportStreamEdited(strVideo, plan, edit, write, nullptr, &why);
      if (bAbandoned) return kMediaAbandoned;
      if (r == Ts_OpenFailed || r == Ts_NoStream || (r == Ts_Ok && !splicer->AnyPicture())) return kMediaReadFailed;
      if (const int e = remuxEnd(r, out, why); e != 0) return e;
      *pShown = splicer->Shown();
      return 0;
    };
    return SpliceMpeg2WithCaptions(captions, strKwv, nStartFrame, nRate, nLookAhead, run);
  }
  // H.264: its video stream spliced on its own, then multiplexed back with the audio; the work files go beside
  // the caption file.
  const std::string strEs = strKwv + ".es", strSpliced = strKwv + ".spliced";
  struct Remove {
    std::string a, b;
    ~Remove() {
      std::error_code ec;
      std::filesystem::remove(a, ec);
      std::filesystem::remove(b, ec);
    }
  } cleanup{strEs, strSpliced};
  std::string why;
  if (const int r = DemuxVideoElementaryStream(strVideo, plan.nInputVideoPid, strEs, &why); r != Ts_Ok)
    return r == Ts_WriteFailed ? writeFailure(why) : kMediaReadFailed;
  if (const int r = SpliceH264Stream(strEs, strSpliced, nRate, captions, m_bDecodeOnly, progress); r != 0) return r;
  CFileOut out(strOut);
  if (!out.IsOpen()) return writeFailure(out.Why());
  const TransportWriteFn write = [&](const uint8_t* p, size_t n) { return out.Write({reinterpret_cast<const char*>(p), n}); };
  return remuxEnd(RemuxTransportStream(strVideo, strSpliced, plan, write, nullptr, &why), out, why);
}
