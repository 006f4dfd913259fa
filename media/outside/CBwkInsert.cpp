// The caption extraction library's insertion (see CBwkExtract.h): a KWV file's caption data frame by frame
// into a copy of a video. QuickTime and MP4 movies get a 'c608' track beside their streams copied by
// libavformat; H.264 and MPEG-2 video byte streams get one caption SEI NAL unit or user data block per
// picture spliced in before the picture's first slice, every other byte copied as it stands. MPEG-2 video is
// read once, in blocks (or packet by packet on its way through a transport stream's remux), each picture's
// display position taken from its headers; an H.264 stream is mapped whole and its display order taken from a
// decode, and in a transport stream it is taken out, spliced and multiplexed back.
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
#include "media/outside/TransportStreamMux.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// The caption triplets of a KWV file, one video frame after the other from the video's first frame.
class CKwvFrameSource {
public:
  // 0, or kMediaReadFailed when the file cannot be read.
  int Open(const std::string& strKwv, int64_t nStartFrame, int nVideoFrameRate) {
    if (m_kwv.OpenAndScanFile(strKwv) != 0) return kMediaReadFailed;
    const bool bHalved = CKwvFile::TwoFramesPerTimecode(nVideoFrameRate);
    const CTimecode start(bHalved ? nStartFrame / 2 : nStartFrame, CKwvFile::WrittenTimeCodeMode(nVideoFrameRate));
    return m_kwv.SyncGetNextFrame(start) < 0 ? kMediaReadFailed : 0;
  }
  // The next frame's triplets (empty when the file has none for it).
  std::vector<uint8_t> Next() {
    std::vector<uint8_t> t;
    Next(t);
    return t;
  }
  // The same; FALSE when the file has no more frames.
  bool Next(std::vector<uint8_t>& t) {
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
std::vector<EsPicture> PlanH264(std::string_view s) {
  const std::vector<H264NalUnit> nals = SplitH264NalUnits(s);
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
    if (std::fwrite(s.data(), 1, s.size(), m_pFile) == s.size()) return true;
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
  static constexpr size_t kBuffer = size_t(1) << 20;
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

// A/53 sends cc_data in every picture: a frame the captions do not reach (before they start, after they end)
// carries padding of the shape of the last frame that had data (608 pairs 0x80 0x80, DTVCC triplets invalid),
// before the first one the shape of the first frame that has data, or of the video rate's count when no frame
// of the video has any.
std::vector<uint8_t> PaddingOf(const std::vector<uint8_t>& t) {
  std::vector<uint8_t> p;
  for (size_t k = 0; k + 3 <= t.size(); k += 3) {
    if ((t[k] & 0x03) <= 1) p.insert(p.end(), {static_cast<uint8_t>(0xFC | (t[k] & 0x03)), 0x80, 0x80});
    else p.insert(p.end(), {0xFA, 0x00, 0x00});
  }
  return p;
}

std::vector<uint8_t> RatePadding(int nVideoRate) {
  std::vector<uint8_t> padding = {0xFC, 0x80, 0x80, 0xFD, 0x80, 0x80};
  for (int k = 2; k < CCdp::CcCountForVideoRate(nVideoRate); ++k) padding.insert(padding.end(), {0xFA, 0x00, 0x00});
  return padding;
}

// H.264: the whole stream mapped and its display order taken from a decode. 0 or a result code.
template <typename ProgressFn>
int SpliceH264Stream(const std::string& strIn, const std::string& strOut, int nVideoRate, CKwvFrameSource& captions,
                     ProgressFn&& progress) {
  CMappedFile in;
  if (!in.Open(strIn)) return kMediaReadFailed;
  const std::string_view s = in.View();
  const std::vector<EsPicture> pics = PlanH264(s);
  if (pics.empty()) return kMediaReadFailed;
  const std::vector<int64_t> display = DisplayOrder(s, pics, AV_CODEC_ID_H264);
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

// The frames of a KWV file with those a look ahead read given back first.
class CAheadFrames {
public:
  explicit CAheadFrames(CKwvFrameSource& source) : m_source(source) {}
  // Reads up to nLimit frames for the first one with data: its position (and *pLeading its padding), -1 when
  // none has data.
  int64_t FindFirstData(int64_t nLimit, std::vector<uint8_t>* pLeading) {
    std::vector<uint8_t> t;
    for (int64_t d = 0; d < nLimit && m_source.Next(t); ++d) {
      if (t.empty()) {
        ++m_nEmpty;
        continue;
      }
      *pLeading = PaddingOf(t);
      m_first = std::move(t);
      m_bFirst = true;
      return d;
    }
    return -1;
  }
  std::vector<uint8_t> Next() {
    if (m_nEmpty > 0) {
      --m_nEmpty;
      return {};
    }
    if (m_bFirst) {
      m_bFirst = false;
      return std::move(m_first);
    }
    return m_source.Next();
  }

private:
  CKwvFrameSource& m_source;
  int64_t m_nEmpty = 0;  // empty frames read ahead
  std::vector<uint8_t> m_first;
  bool m_bFirst = false;
};

// The caption frames in display order, read as the pictures ask for them, with their padding; a frame is
// dropped once the pictures shown over it took all of it. A picture takes the span of the display time it
// shows, in ticks of its stream's timing (a frame lasts nFrameTicks): a picture of one frame's length at a
// frame's start takes that frame as it stands; one that shows three fields of 29.97 takes a frame and a half,
// and one that begins or ends inside a frame takes the 608 pairs and the DTVCC triplets of its part of that
// frame, in proportion, the pairs of its span before the DTVCC triplets.
class CCaptionFrameWindow {
public:
  CCaptionFrameWindow(CAheadFrames& captions, std::vector<uint8_t> leading)
      : m_captions(captions), m_padding(std::move(leading)) {}
  std::vector<uint8_t> Span(int64_t nFrom, int64_t nTo, int nFrameTicks) {
    const int64_t nFirst = nFrom / nFrameTicks, nLast = (nTo - 1) / nFrameTicks;
    while (m_nBase + static_cast<int64_t>(m_frames.size()) <= nLast) {
      std::vector<uint8_t> t = m_captions.Next();
      if (t.empty()) t = m_padding;
      else m_padding = PaddingOf(t);
      m_frames.push_back({std::move(t), nFrameTicks});
    }
    std::vector<uint8_t> pairs, dtvcc;
    for (int64_t k = std::max(nFirst, m_nBase); k <= nLast; ++k) {
      Frame& f = m_frames[static_cast<size_t>(k - m_nBase)];
      const int64_t a = std::max(nFrom, k * nFrameTicks) - k * nFrameTicks;
      const int64_t b = std::min(nTo, (k + 1) * nFrameTicks) - k * nFrameTicks;
      f.nLeft -= static_cast<int>(b - a);
      if (a == 0 && b == nFrameTicks && nFirst == nLast) {
        pairs = f.triplets;
        break;
      }
      std::vector<uint8_t> fp, fd;  // the frame's 608 pairs, its DTVCC triplets
      for (size_t j = 0; j + 3 <= f.triplets.size(); j += 3) {
        std::vector<uint8_t>& into = (f.triplets[j] & 0x03) <= 1 ? fp : fd;
        into.insert(into.end(), f.triplets.begin() + static_cast<std::ptrdiff_t>(j),
                    f.triplets.begin() + static_cast<std::ptrdiff_t>(j + 3));
      }
      auto part = [&](const std::vector<uint8_t>& v, std::vector<uint8_t>& into) {
        const int64_t n = static_cast<int64_t>(v.size() / 3);
        into.insert(into.end(), v.begin() + static_cast<std::ptrdiff_t>(3 * (n * a / nFrameTicks)),
                    v.begin() + static_cast<std::ptrdiff_t>(3 * (n * b / nFrameTicks)));
      };
      part(fp, pairs);
      part(fd, dtvcc);
    }
    pairs.insert(pairs.end(), dtvcc.begin(), dtvcc.end());
    while (!m_frames.empty() && m_frames.front().nLeft <= 0) {
      m_frames.pop_front();
      ++m_nBase;
    }
    return pairs;
  }

private:
  struct Frame {
    std::vector<uint8_t> triplets;
    int nLeft;  // the ticks of it no picture took yet
  };
  CAheadFrames& m_captions;
  std::vector<uint8_t> m_padding;
  std::deque<Frame> m_frames;
  int64_t m_nBase = 0;
};

// The display order of MPEG-2 pictures, from their headers in coded order, as a decoder shows them: a B picture
// at once, an I or P picture when the next one of them comes (or the stream ends). A decoder that starts in the
// stream shows nothing before the first sequence header and no B picture before it holds two reference
// pictures unless the GOP is closed; a reference it lacks is a blank picture, shown in its place with the time
// of the picture that comes with it. The second field of a picture is part of the first one's frame.
class CMpeg2DisplayOrder {
public:
  static constexpr int64_t kNotShown = -1, kPending = -2;
  void Sequence() { m_bSequence = true; }
  void Gop(bool bClosed) { m_bClosedGop = bClosed; }
  // The display position of a picture with its slices (kPending: the next I or P picture tells it); a picture
  // held before has its own through fn(id, position), and a position shown without a picture of its own to
  // carry it (the reference after the blank picture shown in its place) comes as fn(kNotShown, position).
  template <typename Fn>
  int64_t Picture(int nCodingType, int nStructure, int64_t nId, Fn&& fn) {
    if (nStructure == 1 || nStructure == 2) {
      m_bSecondField = !m_bSecondField;
      if (!m_bSecondField) return kNotShown;
    } else {
      m_bSecondField = false;
    }
    if (!m_bSequence || nCodingType < 1 || nCodingType > 3) return kNotShown;
    if (nCodingType == 3) {
      if (m_eLast == Ref::None && !m_bClosedGop) return kNotShown;
      if (m_eLast == Ref::None) m_eLast = Ref::Blank;
      if (m_eNext == Ref::None) m_eNext = Ref::Blank;
      return m_nShown++;
    }
    Ref last = m_eNext;
    if (nCodingType == 2 && last == Ref::None) last = Ref::Blank;
    int64_t result = kPending;
    if (last == Ref::Blank) result = m_nShown++;
    else if (last == Ref::Picture) Release(fn);
    m_eLast = last;
    m_eNext = Ref::Picture;
    m_nNextId = nId;
    m_bNextShown = result >= 0;
    return result;
  }
  template <typename Fn>
  void End(Fn&& fn) {
    if (m_eNext == Ref::Picture) Release(fn);
    m_eNext = Ref::None;
  }
  int64_t Shown() const { return m_nShown; }

private:
  enum class Ref { None, Blank, Picture };
  template <typename Fn>
  void Release(Fn&& fn) {
    fn(m_bNextShown ? kNotShown : m_nNextId, m_nShown);
    ++m_nShown;
  }
  bool m_bSequence = false, m_bClosedGop = false, m_bSecondField = false;
  Ref m_eLast = Ref::None, m_eNext = Ref::None;
  int64_t m_nNextId = -1;
  bool m_bNextShown = false;
  int64_t m_nShown = 0;
};

// MPEG-2 video with one user data block per shown picture spliced in before its first slice, every other byte
// passed on as it stands. The stream comes in pieces of any size (Feed, then Finish) and goes out in order
// through emit(bytes, n, bInput): bytes of the input, or the user data put in. A picture is held from its
// picture start code until its display position is known, which takes the pictures up to the next I or P
// picture; what lies before it goes on at once.
class CMpeg2CaptionSplicer {
public:
  using EmitFn = std::function<bool(const uint8_t*, size_t, bool)>;
  CMpeg2CaptionSplicer(CAheadFrames& captions, std::vector<uint8_t> leading, EmitFn emit)
      : m_frames(captions, std::move(leading)), m_emit(std::move(emit)) {}
  // FALSE when emit failed.
  bool Feed(const uint8_t* p, size_t n) {
    // Bytes before the first one still to be written or searched are dropped first.
    const int64_t nKeep = std::min(m_nWritten, m_nScan);
    m_buf.erase(m_buf.begin(), m_buf.begin() + static_cast<std::ptrdiff_t>(nKeep - m_nBase));
    m_nBase = nKeep;
    m_buf.insert(m_buf.end(), p, p + n);
    return Scan(false);
  }
  bool Finish() {
    if (!Scan(true)) return false;
    if (!m_pending.empty() && !m_pending.back().bClosed) Decide(m_pending.back(), false);
    m_order.End([this](int64_t id, int64_t d) { SetDisplay(id, d); });
    return Flush(m_nBase + static_cast<int64_t>(m_buf.size()));
  }
  bool AnyPicture() const { return m_nPictures > 0; }
  // The caption frames the pictures shown reached.
  int64_t Shown() const { return m_nFrameTicks > 0 ? (m_nTicks + m_nFrameTicks - 1) / m_nFrameTicks : 0; }

private:
  // A picture seen and not written yet; nInsert -1 until its first slice is found.
  struct Pic {
    int64_t nId = 0;
    int64_t nInsert = -1;
    int64_t nDisplay = CMpeg2DisplayOrder::kPending;
    int nType = 0, nStructure = 3, nTopFieldFirst = 0, nRepeatFirstField = 0;
    int64_t nFrom = 0, nTo = 0;  // its display time, in ticks of the stream's timing
    int nFrameTicks = 8;
    bool bClosed = false;  // its first slice, the next picture start code or the end came
  };

  uint8_t At(int64_t pos) const { return m_buf[static_cast<size_t>(pos - m_nBase)]; }
  void SetDisplay(int64_t id, int64_t d) {
    if (id == CMpeg2DisplayOrder::kNotShown) {
      // A frame's time that no caption data goes into.
      Pic blank;
      Place(blank);
      m_frames.Span(blank.nFrom, blank.nTo, blank.nFrameTicks);
      return;
    }
    for (Pic& p : m_pending)
      if (p.nId == id) {
        p.nDisplay = d;
        Place(p);
      }
  }
  // The display time of the picture shown next: the fields it shows (a field picture and the field after it
  // make one frame).
  void Place(Pic& p) {
    const bool bField = p.nStructure == 1 || p.nStructure == 2;
    m_timing.nPictureStructure = 3;
    m_timing.nTopFieldFirst = p.nTopFieldFirst;
    m_timing.nRepeatFirstField = bField ? 0 : p.nRepeatFirstField;
    UpdateMpeg2PictureTiming(m_timing);
    p.nFrom = m_nTicks;
    m_nTicks += m_timing.nTicks;
    p.nTo = m_nTicks;
    p.nFrameTicks = m_nFrameTicks = m_timing.nTicksPerFrame;
  }
  void Decide(Pic& p, bool bSlices) {
    p.bClosed = true;
    p.nDisplay = bSlices ? m_order.Picture(p.nType, p.nStructure, p.nId, [this](int64_t id, int64_t d) { SetDisplay(id, d); })
                         : CMpeg2DisplayOrder::kNotShown;
    if (p.nDisplay >= 0) Place(p);
  }
  bool EmitInput(int64_t nTo) {
    if (nTo <= m_nWritten) return true;
    const bool ok = m_emit(m_buf.data() + (m_nWritten - m_nBase), static_cast<size_t>(nTo - m_nWritten), true);
    m_nWritten = nTo;
    return ok;
  }
  // Writes the pictures whose places are known, and the input up to nLimit where no picture waits before.
  bool Flush(int64_t nLimit) {
    while (!m_pending.empty()) {
      Pic& p = m_pending.front();
      if (!p.bClosed || p.nDisplay == CMpeg2DisplayOrder::kPending) break;
      if (p.nInsert >= 0 && p.nDisplay >= 0) {
        if (!EmitInput(p.nInsert)) return false;
        const std::vector<uint8_t> t = m_frames.Span(p.nFrom, p.nTo, p.nFrameTicks);
        const int n = static_cast<int>(std::min<size_t>(t.size() / 3, 31));
        if (n > 0) {
          const std::string ud = BuildA53Mpeg2UserData(t.data(), n);
          if (!m_emit(reinterpret_cast<const uint8_t*>(ud.data()), ud.size(), false)) return false;
        }
      }
      m_pending.pop_front();
    }
    int64_t nSafe = nLimit;
    for (const Pic& p : m_pending) {
      if (p.nInsert >= 0) nSafe = std::min(nSafe, p.nInsert);
      else if (!p.bClosed) nSafe = std::min(nSafe, m_nScan);
    }
    return EmitInput(nSafe);
  }
  // Finds the start codes in the bytes held (all of them at the end, else those whose headers are held too).
  bool Scan(bool bEnd) {
    const int64_t nEnd = m_nBase + static_cast<int64_t>(m_buf.size());
    // A start code at nCode needs nCode + 3 < the stream's size; its header facts, 16 bytes.
    const int64_t nStop = bEnd ? nEnd - 3 : nEnd - 16;
    for (;;) {
      int64_t nCode = -1;
      for (int64_t j = m_nScan + 2; j < nStop + 2;) {
        const void* hit = std::memchr(m_buf.data() + (j - m_nBase), 1, static_cast<size_t>(nStop + 2 - j));
        if (!hit) break;
        j = static_cast<const uint8_t*>(hit) - m_buf.data() + m_nBase;
        if (At(j - 1) == 0 && At(j - 2) == 0) {
          nCode = j - 2;
          break;
        }
        ++j;
      }
      if (nCode < 0) {
        m_nScan = std::max(m_nScan, nStop);
        return Flush(m_nScan);
      }
      m_nScan = nCode + 4;
      auto byte = [&](int k) -> uint8_t { return nCode + k < nEnd ? At(nCode + k) : 0; };
      const uint8_t code = byte(3);
      Pic* last = m_pending.empty() ? nullptr : &m_pending.back();
      if (code == 0xB3) {
        m_order.Sequence();
        m_timing.nFrameRateCode = byte(7) & 0x0F;
      } else if (code == 0xB8) {
        m_order.Gop((byte(7) & 0x40) != 0);
      } else if (code == 0xB5) {
        if ((byte(4) >> 4) == 1) m_timing.nProgressiveSequence = (byte(5) >> 3) & 1;
        if (last && !last->bClosed && (byte(4) >> 4) == 8) {
          last->nStructure = byte(6) & 0x03;
          last->nTopFieldFirst = byte(7) >> 7;
          last->nRepeatFirstField = (byte(7) >> 1) & 1;
        }
      } else if (code == 0x00) {
        if (last && !last->bClosed) Decide(*last, false);
        Pic p;
        p.nId = m_nPictures++;
        p.nType = (byte(5) >> 3) & 7;
        m_pending.push_back(p);
      } else if (code >= 0x01 && code <= 0xAF && last && !last->bClosed) {
        last->nInsert = nCode;
        Decide(*last, true);
        if (!Flush(m_nScan)) return false;
      }
    }
  }

  CCaptionFrameWindow m_frames;
  EmitFn m_emit;
  CMpeg2DisplayOrder m_order;
  PictureTiming m_timing;  // of the pictures in display order
  int64_t m_nTicks = 0;     // the display time the pictures shown so far reach
  int m_nFrameTicks = 0;
  std::vector<uint8_t> m_buf;  // the input from offset m_nBase on
  int64_t m_nBase = 0, m_nScan = 0, m_nWritten = 0;
  std::deque<Pic> m_pending;
  int64_t m_nPictures = 0;
};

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
    if (codec == AV_CODEC_ID_H264) return SpliceH264Stream(strVideo, strOut, nRate, captions, progress);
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
  if (const int r = SpliceH264Stream(strEs, strSpliced, nRate, captions, progress); r != 0) return r;
  CFileOut out(strOut);
  if (!out.IsOpen()) return writeFailure(out.Why());
  const TransportWriteFn write = [&](const uint8_t* p, size_t n) { return out.Write({reinterpret_cast<const char*>(p), n}); };
  return remuxEnd(RemuxTransportStream(strVideo, strSpliced, plan, write, nullptr, &why), out, why);
}
