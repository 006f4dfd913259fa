// The caption extraction library's extraction, media information and progress (see CBwkExtract.h); the
// insertion is in CBwkInsert.cpp.
#include "media/outside/CBwkExtract.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "codec/CCdp.h"
#include "document/CTimecode.h"
#include "formats/broadcast/CKwvFile.h"
#include "media/mxf/CMxfFile.h"
#include "media/outside/BwkMedia.h"
#include "media/outside/CaptionSideData.h"
#include "media/outside/H264CaptionUnits.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

constexpr double kMaxSeconds = 24.0 * 3600.0;
constexpr int kUserDataUnsafe = -1000;  // the user data cannot be read without decoding: decode instead

// The cc_data triplets of a 'c708' sample: its 'ccdp' atoms, each a caption distribution packet, as the
// decoders hand them on. A packet that cannot be parsed adds nothing; an atom whose size runs past the sample
// ends the reading.
std::vector<uint8_t> TripletsOfCdpSample(const uint8_t* p, size_t n) {
  std::vector<uint8_t> raw;
  size_t at = 0;
  while (at + 8 <= n) {
    const size_t size = static_cast<size_t>(p[at]) << 24 | static_cast<size_t>(p[at + 1]) << 16 |
                        static_cast<size_t>(p[at + 2]) << 8 | p[at + 3];
    if (size < 8 || size > n - at) break;
    CCdp cdp;
    if (std::string_view(reinterpret_cast<const char*>(p) + at + 4, 4) == "ccdp" && cdp.SetBytes(p + at + 8, size - 8) &&
        CdpCcDataUsable(cdp.Parse()))
      for (int k = 0; k < cdp.m_nTriplets; ++k)
        raw.insert(raw.end(), {cdp.m_triplets[k].m_nMarker, cdp.m_triplets[k].m_nData1, cdp.m_triplets[k].m_nData2});
    at += size;
  }
  return NormaliseCcTriplets(raw.data(), raw.size(), static_cast<int>(raw.size() / 3));
}

// The KWV lines of an extraction: one caption distribution packet per video frame, frames without captions
// as padding, so the frame count of the file follows the video's.
class CKwvFrameWriter {
public:
  CKwvFrameWriter(int nVideoFrameRate, int64_t nStartFrame)
      : m_nRate(nVideoFrameRate), m_nStart(nStartFrame), m_nRateByte(CCdp::FrameRateByteForVideoRate(nVideoFrameRate)) {
    m_kwv.BeginOutput(m_sink, nVideoFrameRate, static_cast<int64_t>(std::time(nullptr)));
  }

  bool Spool(const std::string& strPath) { return m_sink.SpoolTo(strPath); }

  // The frame's triplets at its index (a frame already written or passed goes to the next one).
  void Put(int64_t nIndex, const std::vector<uint8_t>& triplets) {
    if (nIndex < m_nNext) nIndex = m_nNext;
    while (m_nNext < nIndex) Write(nullptr, 0);
    Write(triplets.data(), static_cast<int>(triplets.size() / 3));
    if (TripletsCarryCaptions(triplets.data(), static_cast<int>(triplets.size() / 3))) m_bCaptions = true;
  }

  bool HasCaptions() const { return m_bCaptions; }
  bool Save(const std::string& strPath) {
    m_kwv.EndOutput();
    return m_sink.SaveAs(strPath);
  }

private:
  void Write(const uint8_t* t, int nCount) {
    m_cdp.m_nTriplets = 0;
    for (int i = 0; i < nCount; ++i) m_cdp.AddTriplet(t[3 * i], t[3 * i + 1], t[3 * i + 2]);
    m_cdp.m_nLength = m_cdp.Build(m_nRateByte);
    m_cdp.m_strTimecode = CKwvFile::VideoFrameText(m_nStart + m_nNext, m_nRate);
    m_kwv.WriteCdpLine(m_cdp);
    ++m_nNext;
  }

  CByteSink m_sink;
  CKwvFile m_kwv;
  CCdp m_cdp;
  int m_nRate;
  int64_t m_nStart;
  uint8_t m_nRateByte;
  int64_t m_nNext = 0;
  bool m_bCaptions = false;
};

// The frame index of a timestamp from the stream's start at the video rate.
int64_t FrameIndexOf(int64_t ts, int64_t base, AVRational tb, AVRational rate) {
  if (ts == AV_NOPTS_VALUE || base == AV_NOPTS_VALUE) return -1;
  return av_rescale_q_rnd(ts - base, tb, av_inv_q(rate), static_cast<AVRounding>(AV_ROUND_NEAR_INF));
}

// The CDPs of an MXF file's 436M data elements, one element a frame (a file without 436M elements gives
// none and leaves the decoder's A/53 data to be read). -1 on a read failure, -2 abandoned, else the frames.
template <typename ProgressFn>
int64_t Read436mFrames(const std::string& strPath, CKwvFrameWriter& out, ProgressFn&& progress) {
  CMxfFileInput in;
  if (!in.Open(strPath)) return -1;
  CMxfFile mxf;
  MxfParseContext ctx;
  InitParseContext(ctx, 1);
  const MxfPacketSinks none;
  CMxfWalker walker(in, 0);
  KlvHeader h;
  int64_t nFrame = 0;
  const int64_t size = std::max<int64_t>(in.Size(), 1);
  for (;;) {
    const CMxfWalker::Step step = walker.Next(h);
    if (step == CMxfWalker::End) break;
    if (step == CMxfWalker::Error) return -1;
    if (step == CMxfWalker::BadKey) {
      if (walker.GetStructureErrors() > 1001) return -1;
      continue;
    }
    ctx.packets.clear();
    mxf.ParseAncPacket(ctx, in, h, none);
    if (ctx.nKind != Kind_AncCdp && ctx.nKind != Kind_DataEmpty && ctx.nKind != Kind_DataOther &&
        ctx.nKind != Kind_VbiLine21 && ctx.nKind != Kind_AncLine21)
      continue;
    std::vector<uint8_t> triplets;
    for (const Smpte436Packet& pk : ctx.packets) {
      CCdp cdp;
      if (ctx.nKind != Kind_AncCdp || cdp.FindInAnc(pk.payload.data(), pk.payload.size()) != 0 ||
          !CdpCcDataUsable(cdp.Parse()))
        continue;
      for (int k = 0; k < cdp.m_nTriplets; ++k)
        triplets.insert(triplets.end(), {cdp.m_triplets[k].m_nMarker, cdp.m_triplets[k].m_nData1, cdp.m_triplets[k].m_nData2});
      break;
    }
    out.Put(nFrame++, triplets);
    if (progress(h.End() * 100 / size)) return -2;
  }
  return nFrame;
}

// Pictures handed on in display order: a small heap on their display keys (presentation times, or order
// counts), deep enough for the reordering of B-pictures. A picture whose key does not rise past the last one
// handed on is out of the heap's reach (or the keys are not a display order): the reading gives up.
class CDisplayOrder {
public:
  using PutFn = std::function<bool(int64_t, const std::vector<uint8_t>&)>;

  void Push(int64_t nKey, std::vector<uint8_t> triplets, bool bShown) {
    m_queue.push_back({nKey, std::move(triplets), bShown});
    std::push_heap(m_queue.begin(), m_queue.end(), Later);
  }

  // The pictures whose display turn has come (all of them at the end), the shown ones handed on.
  bool Emit(const PutFn& put, bool bAll) {
    while (m_queue.size() > (bAll ? 0u : kDepth)) {
      std::pop_heap(m_queue.begin(), m_queue.end(), Later);
      Unit u = std::move(m_queue.back());
      m_queue.pop_back();
      if (m_bAny && u.nKey <= m_nLastKey) return false;
      m_bAny = true;
      m_nLastKey = u.nKey;
      if (u.bShown && !put(u.nKey, u.triplets)) return false;
    }
    return true;
  }

private:
  struct Unit {
    int64_t nKey;
    std::vector<uint8_t> triplets;
    bool bShown;
  };
  static bool Later(const Unit& a, const Unit& b) { return a.nKey > b.nKey; }
  static constexpr size_t kDepth = 16;
  std::vector<Unit> m_queue;
  int64_t m_nLastKey = 0;
  bool m_bAny = false;
};

// The captions of a video stream's packets read without decoding them, in display order.
class CCaptionUnitReader {
public:
  virtual ~CCaptionUnitReader() = default;
  // One packet of the video stream; FALSE when the stream cannot be read this way.
  virtual bool Take(const AVPacket& pkt) = 0;
  // The pictures whose turn has come (all of them at the end) handed on.
  virtual bool Emit(const CDisplayOrder::PutFn& put, bool bAll) { return m_order.Emit(put, bAll); }

protected:
  CDisplayOrder m_order;
};

// The A/53 cc_data of an MPEG-2 stream read from each picture's user data without decoding it. A packet is
// one coded picture; its "GA94" user data (type 3, process flag set) is what the decoder hands on as the
// frame's A/53 data. In containers that give every video packet its presentation time the pictures are put
// in display order by those times. In program streams and raw elementary streams, where packets may lack
// them, each picture is handed on when the decoder hands it on: a B-picture at once, an I- or P-picture when
// the next one comes (at once in a low-delay sequence), the last at the end, with the time the decoder gives
// it (its own presentation time, else the decoding time of the packet that brought it out, as libavcodec's
// best-effort timestamp chooses between them). The decoder drops the B-pictures that lead an open first GOP
// (their references are missing) and hands their user data on with the next picture it decodes: the same is
// done here. Anything this reading cannot vouch for (a packet without a presentation time where order comes
// from them, field pictures, other user-data layouts, pictures out of the reorder buffer's reach) gives
// Unsafe, and the caller decodes instead.
class CUserDataReader : public CCaptionUnitReader {
public:
  // bDecoderOrder: pictures handed on in the decoder's order with its times, else by presentation times.
  explicit CUserDataReader(bool bDecoderOrder) : m_bDecoderOrder(bDecoderOrder) {}

  bool Take(const AVPacket& pkt) override {
    if ((!m_bDecoderOrder && pkt.pts == AV_NOPTS_VALUE) || pkt.size <= 0) return false;
    int nPictures = 0, nType = 0;
    std::vector<uint8_t> triplets;
    const uint8_t* p = pkt.data;
    const size_t n = static_cast<size_t>(pkt.size);
    for (size_t i = 0; i + 3 < n; ++i) {
      if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1) continue;
      const uint8_t code = p[i + 3];
      const size_t body = i + 4;
      size_t end = body;
      while (end + 2 < n && !(p[end] == 0 && p[end + 1] == 0 && p[end + 2] == 1)) ++end;
      if (end + 2 >= n) end = n;
      if (code == 0x00) {
        if (++nPictures > 1 || body + 2 > n) return false;
        nType = (p[body + 1] >> 3) & 7;
      } else if (code == 0xB8) {
        if (body + 4 > n) return false;
        m_bClosedGop = (p[body + 3] & 0x40) != 0;
      } else if (code == 0xB5 && body + 3 <= n && (p[body] >> 4) == 8) {
        if ((p[body + 2] & 3) != 3) return false;  // a field picture: the decoder pairs the fields
      } else if (code == 0xB5 && (p[body] >> 4) == 1) {
        if (body + 6 > n) return false;
        m_nLowDelay = p[body + 5] >> 7;  // the sequence extension's low_delay
      } else if (code == 0xB2) {
        const uint8_t* u = p + body;
        const size_t len = end - body;
        if (len >= 6 && u[0] == 'G' && u[1] == 'A' && u[2] == '9' && u[3] == '4' && u[4] == 3) {
          const size_t count = u[5] & 0x1f;
          if ((u[5] & 0x40) != 0 && count > 0 && len >= 7 + count * 3) triplets.insert(triplets.end(), u + 7, u + 7 + count * 3);
        } else if (len >= 2 && ((u[0] == 0x03 && len >= 3) || (u[0] == 'C' && u[1] == 'C'))) {
          return false;  // SCTE-20 or DVD caption layouts: the decoder reads these its own way
        }
      } else if (code >= 0x01 && code <= 0xAF) {
        break;  // the slices: no user data follows
      }
      i = end - 1;
    }
    if (nPictures != 1 || nType < 1 || nType > 3) return false;
    // Before the first I-picture the decoder drops P-pictures, and B-pictures of an open GOP until it
    // holds two references.
    const bool bDropped = (!m_bReference && nType == 2) || (nType == 3 && !m_bAnchorAfterFirst && !m_bClosedGop);
    if (bDropped) {
      m_pending.insert(m_pending.end(), triplets.begin(), triplets.end());
      return true;
    }
    if (!m_bReference && nType != 1) return false;
    if (nType == 1) m_bReference = true;
    if (nType != 3 && m_bSeenFirstAnchor) m_bAnchorAfterFirst = true;
    m_bSeenFirstAnchor = true;
    if (!m_pending.empty()) {
      triplets.insert(triplets.begin(), m_pending.begin(), m_pending.end());
      m_pending.clear();
    }
    if (!m_bDecoderOrder) {
      m_order.Push(pkt.pts, std::move(triplets), (pkt.flags & AV_PKT_FLAG_DISCARD) == 0);
      return true;
    }
    if (m_nLowDelay < 0) return false;  // no sequence extension: not an MPEG-2 sequence
    if (nType == 3 || m_nLowDelay == 1) {
      Out(pkt.pts, pkt.dts, std::move(triplets));
      return true;
    }
    if (m_bHeld) Out(m_held.pts, pkt.dts, std::move(m_held.triplets));
    m_held = {pkt.pts, std::move(triplets)};
    m_bHeld = true;
    return true;
  }

  bool Emit(const CDisplayOrder::PutFn& put, bool bAll) override {
    if (!m_bDecoderOrder) return CCaptionUnitReader::Emit(put, bAll);
    if (bAll && m_bHeld) Out(m_held.pts, AV_NOPTS_VALUE, std::move(m_held.triplets));
    m_bHeld = m_bHeld && !bAll;
    for (auto& [ts, triplets] : m_ready)
      if (!put(ts, triplets)) return false;
    m_ready.clear();
    return true;
  }

private:
  // A picture the decoder hands on: its presentation time, the decoding time of the packet sent when it
  // comes out, and libavcodec's choice between them (the presentation times unless more of them than of
  // the decoding times failed to rise).
  void Out(int64_t pts, int64_t dts, std::vector<uint8_t> triplets) {
    if (dts != AV_NOPTS_VALUE) {
      m_nFaultyDts += dts <= m_nLastDts ? 1 : 0;
      m_nLastDts = dts;
    } else if (pts != AV_NOPTS_VALUE) {
      m_nLastDts = pts;
    }
    if (pts != AV_NOPTS_VALUE) {
      m_nFaultyPts += pts <= m_nLastPts ? 1 : 0;
      m_nLastPts = pts;
    } else if (dts != AV_NOPTS_VALUE) {
      m_nLastPts = dts;
    }
    const bool bPts = (m_nFaultyPts <= m_nFaultyDts || dts == AV_NOPTS_VALUE) && pts != AV_NOPTS_VALUE;
    m_ready.push_back({bPts ? pts : dts, std::move(triplets)});
  }

  struct Held {
    int64_t pts;
    std::vector<uint8_t> triplets;
  };
  const bool m_bDecoderOrder;
  int m_nLowDelay = -1;
  Held m_held;
  bool m_bHeld = false;
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> m_ready;
  int64_t m_nFaultyPts = 0, m_nFaultyDts = 0, m_nLastPts = INT64_MIN, m_nLastDts = INT64_MIN;
  std::vector<uint8_t> m_pending;
  bool m_bReference = false, m_bSeenFirstAnchor = false, m_bAnchorAfterFirst = false, m_bClosedGop = false;
};

// The A/53 cc_data of an H.264 stream read from the SEI units of each access unit without decoding it,
// the units after start codes (transport streams, raw streams) or after lengths (MP4, QuickTime, Matroska).
// The pictures are put in display order by their presentation times, or, in a raw stream, by their picture
// order counts from one IDR picture to the next, and handed on one a frame as the decoder hands them on: it
// shows no picture before the first IDR picture (none before it is an I-picture or carries a recovery point,
// else the decoder's own recovery rules would decide), and none from a packet the container marks discarded.
// Gives up (the caller decodes) on anything the decoder might read otherwise: field pictures, a packet that
// is not one picture, a change of sequence parameters, a picture reordered further than the decoder's delay
// holds, a caption message it would refuse, memory management operation 5 or picture order count type 1 in a
// raw stream.
class CSeiCaptionReader : public CCaptionUnitReader {
public:
  // bRaw: a raw stream, whose pictures are keyed by their order counts.
  CSeiCaptionReader(const AVCodecParameters& par, bool bRaw) : m_bRaw(bRaw), m_nDelay(std::max(par.video_delay, 0)) {
    m_bUsable = m_units.ReadExtradata(par.extradata, static_cast<size_t>(std::max(par.extradata_size, 0)));
  }

  bool Take(const AVPacket& pkt) override {
    if (!m_bUsable || pkt.size <= 0 || (!m_bRaw && pkt.pts == AV_NOPTS_VALUE)) return false;
    H264Picture pic;
    if (!m_units.Read(pkt.data, static_cast<size_t>(pkt.size), pic)) return false;
    return Picture(pic, m_bRaw ? AV_NOPTS_VALUE : pkt.pts, (pkt.flags & AV_PKT_FLAG_DISCARD) == 0);
  }

private:
  // One picture in decoding order; nPts AV_NOPTS_VALUE: keyed by its order count.
  bool Picture(const H264Picture& pic, int64_t nPts, bool bShown) {
    if (pic.nFirstSlices != 1 || pic.nSlices == 0) return false;
    const bool bIdr = pic.nNalType == 5;
    if (!m_bStarted) {
      if (!bIdr) return pic.nSliceType != 2 && pic.nSliceType != 4 && !pic.bRecoveryPoint;  // not shown
      m_bStarted = true;
    }
    const H264Sps* sps = m_units.SpsOf(pic);
    if (!pic.bHeader || sps == nullptr || pic.bField || pic.bCaptionsUnclear) return false;
    if (m_strSps.empty()) {
      m_strSps = sps->raw;
      if (sps->bRestriction) m_nDelay = std::max(m_nDelay, sps->nReorderFrames);
    } else if (sps->raw != m_strSps || (bIdr && pic.bNoOutputOfPriorPics)) {
      return false;
    }
    int64_t nKey = nPts;
    if (nPts == AV_NOPTS_VALUE) {
      int64_t poc = 0;
      if (bIdr) ++m_nPeriod;
      if (!m_poc.Next(*sps, pic, poc) || poc < -(int64_t{1} << 32) || poc >= (int64_t{1} << 32)) return false;
      nKey = (m_nPeriod << 34) + poc;
    }
    // The decoder shows a picture only when no more pictures than its delay came before it in decoding
    // order and after it in display order.
    int later = 0;
    for (int64_t k : m_recent) later += k >= nKey ? 1 : 0;
    if (later > m_nDelay) return false;
    m_recent.push_back(nKey);
    if (m_recent.size() > 32) m_recent.erase(m_recent.begin());
    m_order.Push(nKey, pic.cc, bShown);
    return true;
  }

  CH264Units m_units;
  CH264PocCounter m_poc;
  bool m_bRaw;
  bool m_bUsable = false;
  bool m_bStarted = false;
  int m_nDelay;
  std::string m_strSps;
  int64_t m_nPeriod = 0;
  std::vector<int64_t> m_recent;
};

// TRUE for an input whose video packets are read without decoding: MPEG-2 and H.264 in transport and
// program streams, MP4/QuickTime and Matroska, and raw MPEG-2 and H.264 streams.
bool UserDataReadable(const std::string& strFormat, const AVStream* video) {
  const bool bContainer = strFormat == "mpegts" || strFormat == "mpeg" || strFormat.rfind("mov,", 0) == 0 ||
                          strFormat.rfind("matroska", 0) == 0;
  const AVCodecID codec = video->codecpar->codec_id;
  return (bContainer && (codec == AV_CODEC_ID_MPEG2VIDEO || codec == AV_CODEC_ID_H264)) ||
         (strFormat == "h264" && codec == AV_CODEC_ID_H264) || (strFormat == "mpegvideo" && codec == AV_CODEC_ID_MPEG2VIDEO);
}

}  // namespace

// --- media information ----------------------------------------------------------------------------------

int CBwkExtract::GetMediaInfo(const std::string& strPath, MediaFileInfo& info) {
  CBwkMediaInput in;
  const int r = in.Open(strPath);
  if (r != 0) return r;
  if (in.VideoIndex() < 0) return kMediaFormatUnsupported;
  info = in.Info();
  return 0;
}

int MediaStartTimecodeOf(int nProbeResult, const MediaFileInfo& info, CTimecode& tc, bool& bFound) {
  bFound = false;
  if (nProbeResult != 0) return 9920;
  int nRate = 0, nMode = 0;
  bool bHalved = false;
  if (!MediaRateWindow(info, nRate, nMode, bHalved)) return 9914;
  tc.Init(nMode);
  tc.SetFrames(bHalved ? info.nFirstFrame / 2 : info.nFirstFrame);
  bFound = true;
  return 0;
}

int GetMediaStartTimecode(const std::u16string& strPath, CTimecode& tc, bool& bFound) {
  MediaFileInfo info;
  const int r = CBwkExtract::GetMediaInfo(Utf16ToUtf8(strPath), info);
  return MediaStartTimecodeOf(r, info, tc, bFound);
}

// --- progress ---------------------------------------------------------------------------------------------

int CBwkExtract::ProgressCallback(int nPercent) {
  if (!m_bProgress) return 0;
  m_reporter.StepProgress(nPercent);
  return m_reporter.EscapeAbort("Abort file import ?") ? 1 : 0;
}

// --- extraction -------------------------------------------------------------------------------------------

int CBwkExtract::Extract(const std::string& strVideo, const std::string& strKwv, int nOptions) {
  m_bProgress = !m_reporter.IsBatchMode() && m_reporter.BeginProgress(0, 100, 171);
  int r = m_bDecodeOnly ? kUserDataUnsafe : ExtractOpened(strVideo, strKwv, nOptions, true);
  m_bReadUserData = r != kUserDataUnsafe;
  if (r == kUserDataUnsafe) r = ExtractOpened(strVideo, strKwv, nOptions, false);
  if (m_bProgress) m_reporter.EndProgress();
  m_bProgress = false;
  return r;
}

int CBwkExtract::ExtractOpened(const std::string& strVideo, const std::string& strKwv, int nOptions, bool bUserData) {
  CBwkMediaInput in;
  if (const int r = in.Open(strVideo); r != 0) return r;
  AVFormatContext* fmt = in.Format();
  const int nVideo = in.VideoIndex();
  // A QuickTime caption track ('c608' pairs, else 'c708' caption distribution packets) is read as it stands;
  // else the decoder's A/53 data of each frame.
  int nC608 = -1, nC708 = -1;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    if (fmt->streams[i]->codecpar->codec_id == AV_CODEC_ID_EIA_608) nC608 = static_cast<int>(i);
    if (fmt->streams[i]->codecpar->codec_tag == MKTAG('c', '7', '0', '8')) nC708 = static_cast<int>(i);
  }
  const bool bCdpTrack = nC608 < 0 && nC708 >= 0;
  if (bCdpTrack) nC608 = nC708;
  if (nVideo < 0) return kMediaFormatUnsupported;
  const MediaFileInfo& info = in.Info();
  int nRate = 0, nMode = 0;
  bool bHalved = false;
  if (!MediaRateWindow(info, nRate, nMode, bHalved)) return kMediaRateUnsupported;
  const AVRational rate{info.nRateNumerator, info.nRateDenominator};
  if (static_cast<double>(info.nDurationFrames) * rate.den / rate.num > kMaxSeconds) return kMediaTooLong;
  const int64_t nStart = (nOptions & 4) != 0 ? 0 : info.nFirstFrame;

  CKwvFrameWriter out(nRate, nStart);
  if (!out.Spool(strKwv)) return kMediaKwvWriteFailed;
  const int nMaxTriplets = CCdp::kMaxTriplets;
  AVStream* video = fmt->streams[nVideo];
  const int64_t nTotal = std::max<int64_t>(info.nDurationFrames, 1);
  auto progress = [&](int64_t nFrame) {
    const int pct = static_cast<int>(std::clamp<int64_t>(nFrame * 100 / nTotal, 0, 100));
    return ProgressCallback(pct) != 0;
  };

  std::unique_ptr<AVPacket, void (*)(AVPacket*)> pkt(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  if (!pkt) return kMediaGeneralFailure;
  int64_t nFrames436 = 0;
  if (nC608 >= 0) {
    AVStream* st = fmt->streams[nC608];
    const int64_t base = video->start_time != AV_NOPTS_VALUE
                             ? av_rescale_q(video->start_time, video->time_base, st->time_base)
                             : (st->start_time != AV_NOPTS_VALUE ? st->start_time : 0);
    int nRead;
    while ((nRead = av_read_frame(fmt, pkt.get())) >= 0) {
      if (pkt->stream_index == nC608) {
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        const int64_t index = std::max<int64_t>(FrameIndexOf(ts, base, st->time_base, rate), 0);
        const bool bAtoms = pkt->size >= 8 && (std::string_view(reinterpret_cast<char*>(pkt->data) + 4, 4) == "cdat" ||
                                               std::string_view(reinterpret_cast<char*>(pkt->data) + 4, 4) == "cdt2");
        // A sample may hold the pairs of several frames (its duration spans them): they are spread over its
        // frames in order, as many on each as it takes to place them all, a frame's packet at most full.
        const int nAll = pkt->size;
        const std::vector<uint8_t> all =
            bCdpTrack ? TripletsOfCdpSample(pkt->data, static_cast<size_t>(pkt->size))
            : bAtoms  ? TripletsOfC608Sample(pkt->data, static_cast<size_t>(pkt->size), nAll)
                      : NormaliseCcTriplets(pkt->data, static_cast<size_t>(pkt->size), nAll);
        const int64_t nEnd = pkt->duration > 0 ? FrameIndexOf(ts + pkt->duration, base, st->time_base, rate) : -1;
        const int64_t nSpan = std::max<int64_t>(nEnd - index, 1);
        const size_t nTriplets = all.size() / 3;
        const size_t nEach = std::min<size_t>(std::max<size_t>((nTriplets + nSpan - 1) / nSpan, 1), nMaxTriplets);
        if (nTriplets == 0) out.Put(index, all);
        for (size_t k = 0, f = 0; k < nTriplets; k += nEach, ++f) {
          const size_t n = std::min(nEach, nTriplets - k);
          out.Put(index + static_cast<int64_t>(f),
                  std::vector<uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(3 * k),
                                       all.begin() + static_cast<std::ptrdiff_t>(3 * (k + n))));
        }
        if (progress(index)) {
          av_packet_unref(pkt.get());
          return kMediaAbandoned;
        }
      }
      av_packet_unref(pkt.get());
    }
    if (nRead != AVERROR_EOF) return kMediaReadFailed;
  } else if (in.FormatName() == "mxf" && (nFrames436 = Read436mFrames(strVideo, out, [&](int64_t pct) {
                                            return ProgressCallback(static_cast<int>(pct)) != 0;
                                          })) != 0) {
    if (nFrames436 == -2) return kMediaAbandoned;
    if (nFrames436 < 0) return kMediaReadFailed;
  } else if (bUserData) {
    if (!UserDataReadable(in.FormatName(), video)) return kUserDataUnsafe;
    // A raw H.264 stream's pictures carry no times: the decoder's frames are written one after another.
    const std::string format = in.FormatName();
    const bool bRaw = format == "h264";
    int64_t base = video->start_time;
    std::unique_ptr<CCaptionUnitReader> reader;
    if (video->codecpar->codec_id == AV_CODEC_ID_H264)
      reader = std::make_unique<CSeiCaptionReader>(*video->codecpar, bRaw);
    else
      reader = std::make_unique<CUserDataReader>(format == "mpeg" || format == "mpegvideo");
    bool bAbandoned = false;
    int64_t nShown = 0;
    const CDisplayOrder::PutFn put = [&](int64_t ts, const std::vector<uint8_t>& all) {
      if (bRaw) ts = AV_NOPTS_VALUE;
      if (base == AV_NOPTS_VALUE) base = ts;
      const int64_t index = std::max<int64_t>(FrameIndexOf(ts, base, video->time_base, rate), 0);
      out.Put(index, NormaliseCcTriplets(all.data(), all.size(), nMaxTriplets));
      if (progress(std::max(index, nShown++))) bAbandoned = true;
      return !bAbandoned;
    };
    int nRead;
    while ((nRead = av_read_frame(fmt, pkt.get())) >= 0) {
      const bool bTaken = pkt->stream_index != nVideo || (reader->Take(*pkt) && reader->Emit(put, false));
      av_packet_unref(pkt.get());
      if (bAbandoned) return kMediaAbandoned;
      if (!bTaken) return kUserDataUnsafe;
    }
    if (nRead != AVERROR_EOF) return kUserDataUnsafe;
    if (!reader->Emit(put, true)) return bAbandoned ? kMediaAbandoned : kUserDataUnsafe;
  } else {
    CBwkDecoder dec;
    if (const int r = dec.Open(video); r != 0) return r;
    int64_t base = video->start_time;
    bool bAbandoned = false;
    auto take = [&](AVFrame* frame) {
      const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
      if (base == AV_NOPTS_VALUE) base = ts;
      const int64_t index = std::max<int64_t>(FrameIndexOf(ts, base, video->time_base, rate), 0);
      std::vector<uint8_t> triplets;
      if (const AVFrameSideData* sd = av_frame_get_side_data(frame, AV_FRAME_DATA_A53_CC))
        triplets = NormaliseCcTriplets(sd->data, sd->size, nMaxTriplets);
      out.Put(index, triplets);
      if (progress(index)) bAbandoned = true;
    };
    int nRead;
    while (!bAbandoned && (nRead = av_read_frame(fmt, pkt.get())) >= 0) {
      if (pkt->stream_index == nVideo && dec.Send(pkt.get(), take) != 0) {
        av_packet_unref(pkt.get());
        return kMediaReadFailed;
      }
      av_packet_unref(pkt.get());
    }
    if (bAbandoned) return kMediaAbandoned;
    if (nRead != AVERROR_EOF) return kMediaReadFailed;
    dec.Send(nullptr, take);
    if (bAbandoned) return kMediaAbandoned;
  }
  if (!out.HasCaptions()) return kMediaNoCaptions;
  return out.Save(strKwv) ? 0 : kMediaKwvWriteFailed;
}
