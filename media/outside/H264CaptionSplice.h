// The H.264 half of the caption embedding: an Annex B byte stream taken in pieces of any size and given back
// with one A/53 caption SEI NAL unit before the first slice of each shown picture, every other byte as it
// stands. The pictures' display positions come from their headers as the stream goes (a few pictures held
// back until they are known), or from a list made beforehand (by a decode, where the headers cannot tell).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "media/outside/H264DisplayOrder.h"
#include "media/outside/Mpeg2CaptionSplice.h"

// The NAL units of an Annex B stream fed in pieces, each reported whole once the next start code (or the
// end) closes it, at the same offsets whatever the pieces (SplitH264NalUnits is the stream in one piece). The bytes not released are
// held, from the start of the unit still open at least; a unit longer than any picture can be (kMaxUnit) is
// a damaged stream, not held.
class CH264UnitScanner {
public:
  static constexpr int64_t kMaxUnit = int64_t(64) << 20;

  struct Unit {
    int64_t nStart = 0;   // of its start code, or of the zero byte before it
    int64_t nHeader = 0;  // of its header byte
    int64_t nEnd = 0;     // of its last byte, trailing zero bytes left out
    int nType = 0;
    bool bFirstSlice = false;  // IsFirstSliceOfPicture
    const uint8_t* p = nullptr;  // the bytes from nHeader to nEnd
  };
  using UnitFn = std::function<bool(const Unit&)>;

  // Appends a piece and reports the units it closes (stopping when fn returns FALSE, as Feed then does).
  // FALSE too, for good, once the open unit grew past kMaxUnit (Damaged).
  bool Feed(const uint8_t* p, size_t n, const UnitFn& fn);
  bool Damaged() const { return m_bDamaged; }
  // The end of the stream: the last unit is reported.
  bool Finish(const UnitFn& fn);
  int64_t End() const { return m_nBase + static_cast<int64_t>(m_buf.size()); }
  // Bytes before this are of reported units (or before the first): where the open unit starts, else three
  // bytes before the end (a start code and a zero byte may begin there).
  int64_t Settled() const { return m_bOpen ? m_open.nStart : std::max<int64_t>(m_nBase, End() - 3); }
  // A held byte (offset from the stream's start, not released).
  const uint8_t* At(int64_t nOffset) const { return m_buf.data() + (nOffset - m_nBase); }
  // The bytes before nUpTo are not needed any more.
  void Release(int64_t nUpTo);

private:
  bool Close(int64_t nNextCode, const UnitFn& fn);

  std::vector<uint8_t> m_buf;
  int64_t m_nBase = 0;     // the offset of m_buf[0]
  int64_t m_nScan = 2;     // the next offset where a start code's 01 byte is looked for
  int64_t m_nRelease = 0;  // bytes before this may go
  bool m_bOpen = false;
  bool m_bDamaged = false;
  Unit m_open;
};

// Writes the spliced stream: a piece of it and whether it is the input's own bytes (FALSE for a new unit).
using H264SpliceEmitFn = std::function<bool(const uint8_t* p, size_t n, bool bInput)>;

class CH264CaptionSplicer {
public:
  // captions: the frames in display order, those before the first with data padded as `leading`; display:
  // the pictures' display positions in coded order (-1: not shown) when known beforehand, else none (from
  // the headers).
  CH264CaptionSplicer(CAheadFrames& captions, std::vector<uint8_t> leading,
                      std::optional<std::vector<int64_t>> display, H264SpliceEmitFn emit);
  // FALSE when a write failed or the headers could not tell the order (NeedsDecode): the output so far is
  // not to be kept.
  bool Feed(const uint8_t* p, size_t n);
  bool Finish();
  bool NeedsDecode() const { return m_bNeedsDecode; }
  // The stream is not one a picture can come from (a unit past CH264UnitScanner::kMaxUnit).
  bool Damaged() const { return m_scanner.Damaged(); }
  bool AnyPicture() const { return m_nPictures > 0; }
  // The frames the pictures showed (the caption frames read).
  int64_t Shown() const { return m_nShown; }

private:
  static constexpr int64_t kPending = -2;
  struct Picture {
    int64_t nInsert;   // where its caption unit goes
    int64_t nDisplay;  // its display position; -1 not shown; kPending not known yet
  };
  bool OnUnit(const CH264UnitScanner::Unit& u);
  // The display places the header order found since it was last asked.
  void TakePlaced();
  bool Pump(bool bEnd);
  bool EmitTo(int64_t nTo);
  const std::vector<uint8_t>& Frame(int64_t nDisplay);
  void Took(int64_t nDisplay);

  CH264UnitScanner m_scanner;
  CH264HeaderOrder m_order;
  const bool m_bFromHeaders;
  std::vector<int64_t> m_display;  // given beforehand
  std::vector<bool> m_shownOnce;   // given beforehand: a picture takes that frame
  H264SpliceEmitFn m_emit;
  CAheadFrames& m_captions;
  CFramePadding m_padding;
  std::deque<Picture> m_pictures;  // found, not written yet
  int64_t m_nFirstPicture = 0;     // the coded index of m_pictures.front()
  int64_t m_nPictures = 0;
  int64_t m_nEmitted = 0;
  int64_t m_nShown = 0;
  struct Held {
    std::vector<uint8_t> triplets;
    bool bTaken = false;
  };
  std::deque<Held> m_frames;  // caption frames read, from m_nFrameBase on
  int64_t m_nFrameBase = 0;
  bool m_bNeedsDecode = false;
  bool m_bFailed = false;
};
