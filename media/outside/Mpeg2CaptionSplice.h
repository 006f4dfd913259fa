// The MPEG-2 half of the caption embedding: caption frames read in display order, and a splicer that takes an
// MPEG-2 video byte stream in pieces of any size and gives it back with one A/53 user data block per shown
// picture, each picture's display position and span taken from its own headers (no decode).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "media/outside/CaptionSideData.h"

// The caption triplets of a video's frames, one frame after the other from its first frame.
class ICaptionFrameSource {
public:
  virtual ~ICaptionFrameSource() = default;
  // The next frame's triplets (empty when there are none for it); FALSE when the source has no more frames.
  virtual bool Next(std::vector<uint8_t>& t) = 0;
  std::vector<uint8_t> Next() {
    std::vector<uint8_t> t;
    Next(t);
    return t;
  }
};

// A/53 sends cc_data in every picture: a frame the captions do not reach (before they start, after they end)
// carries padding of the shape of the last frame that had data (608 pairs 0x80 0x80, DTVCC triplets invalid),
// before the first one the shape of the first frame that has data, or of the video rate's count when no frame
// of the video has any.
inline std::vector<uint8_t> PaddingOf(const std::vector<uint8_t>& t) {
  std::vector<uint8_t> p;
  for (size_t k = 0; k + 3 <= t.size(); k += 3) {
    if ((t[k] & 0x03) <= 1) p.insert(p.end(), {static_cast<uint8_t>(0xFC | (t[k] & 0x03)), 0x80, 0x80});
    else p.insert(p.end(), {0xFA, 0x00, 0x00});
  }
  return p;
}

// The padding of the frames in turn: the shape of the last frame that had data (made only when a frame
// without data asks for it), else the leading padding.
class CFramePadding {
public:
  explicit CFramePadding(std::vector<uint8_t> leading) : m_padding(std::move(leading)) {}
  // A frame's triplets in turn: a frame without data gets the padding.
  void Fill(std::vector<uint8_t>& t) {
    if (!t.empty()) {
      m_last.assign(t.begin(), t.end());
      m_bStale = true;
      return;
    }
    if (m_bStale) m_padding = PaddingOf(m_last);
    m_bStale = false;
    t = m_padding;
  }

private:
  std::vector<uint8_t> m_padding, m_last;
  bool m_bStale = false;  // m_last came after the padding was made
};

// The frames of a caption source with those a look ahead read given back first.
class CAheadFrames {
public:
  explicit CAheadFrames(ICaptionFrameSource& source) : m_source(source) {}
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
  ICaptionFrameSource& m_source;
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
      m_padding.Fill(t);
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
  CFramePadding m_padding;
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

