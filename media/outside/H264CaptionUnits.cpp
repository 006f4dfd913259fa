// The H.264 units caption reading needs (see H264CaptionUnits.h).
#include "media/outside/H264CaptionUnits.h"

#include <algorithm>
#include <cstring>

namespace {

// The payload of a unit with its emulation prevention bytes taken out, at most nMax bytes of it.
std::vector<uint8_t> Rbsp(const uint8_t* p, size_t n, size_t nMax) {
  std::vector<uint8_t> out(std::min(n, nMax));
  size_t k = 0;
  // Runs between emulation prevention bytes are copied whole: a 03 byte goes when the two bytes before it are
  // zeros that came after the last one taken out.
  size_t copyFrom = 0, after = 0, scan = 0;
  // Both the run and the room left in `out` bound the copy, so a long payload is cut at nMax bytes
  // instead of overrunning the buffer.
  auto copyTo = [&](size_t end) {
    const size_t take = std::min(end - copyFrom, out.size() - k);
    std::memcpy(out.data() + k, p + copyFrom, take);
    k += take;
  };
  while (k < out.size()) {
    const void* hit = scan < n ? std::memchr(p + scan, 0x03, n - scan) : nullptr;
    if (!hit) {
      copyTo(n);
      break;
    }
    const size_t j = static_cast<size_t>(static_cast<const uint8_t*>(hit) - p);
    scan = j + 1;
    // With 00 00 03 00 00 03, the bytes at 2 and 5 both go and four zeros remain. The test on `j`
    // comes first, so a 03 in the first two bytes never reads before the payload.
    if (j < after + 2 || p[j - 1] != 0 || p[j - 2] != 0) continue;
    copyTo(j);
    copyFrom = after = j + 1;
  }
  out.resize(k);
  return out;
}

// Bits of a payload, most significant first; a read past the end marks the reader bad and gives 0.
class CBits {
public:
  // Keeps a pointer only, so the payload must outlive the reader.
  CBits(const uint8_t* p, size_t n) : m_p(p), m_nBits(n * 8) {}
  uint32_t U(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 1 | Bit();
    return v;
  }
  // An Exp-Golomb code: count the zeros before the first 1 bit, then read that many more bits. For
  // 00101 there are two zeros, giving 4 - 1 + 1 = 4. Over 31 zeros marks the reader bad, which
  // keeps the result within 32 bits.
  uint32_t Ue() {
    int zeros = 0;
    while (!m_bBad && Bit() == 0)
      if (++zeros > 31) m_bBad = true;
    if (m_bBad) return 0;
    return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + U(zeros));
  }
  // Odd codes are positive and even ones negative or zero: 3 gives 2, 4 gives -2.
  int32_t Se() {
    const uint32_t k = Ue();
    return (k & 1) != 0 ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
  }
  bool Bad() const { return m_bBad; }

private:
  uint32_t Bit() {
    // The position stays put once the end is reached, so later reads give 0 too. Callers can read
    // a series of fields and test Bad() once after it.
    if (m_nAt >= m_nBits) {
      m_bBad = true;
      return 0;
    }
    const uint32_t b = (m_p[m_nAt >> 3] >> (7 - (m_nAt & 7))) & 1;
    ++m_nAt;
    return b;
  }
  const uint8_t* m_p;
  size_t m_nBits;
  size_t m_nAt = 0;
  bool m_bBad = false;
};

// The bits of a payload before its stop bit.
size_t PayloadBits(const std::vector<uint8_t>& b) {
  size_t n = b.size();
  while (n > 0 && b[n - 1] == 0) --n;
  if (n == 0) return 0;
  int trailing = 0;
  while (((b[n - 1] >> trailing) & 1) == 0) ++trailing;
  // The lowest set bit of the last nonzero byte is the stop bit. If that byte is A8, `trailing` is
  // 3 and the 4 bits above the stop bit count as payload.
  return (n - 1) * 8 + static_cast<size_t>(7 - trailing);
}

// The profiles whose parameter set carries the chroma format, bit depths and scaling lists. A
// wrong answer here would put every later field at the wrong bit.
bool HighProfile(uint32_t profile) {
  switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135:
      return true;
    default:
      return false;
  }
}

void SkipScalingList(CBits& b, int nSize) {
  int32_t last = 8, next = 8;
  for (int j = 0; j < nSize && !b.Bad(); ++j) {
    // Once `next` is 0 the rest of the list repeats `last` and takes no bits. A first delta of -8
    // gives (8 - 8 + 256) % 256 = 0, so nothing more is read for that list.
    if (next != 0) next = (last + b.Se() + 256) % 256;
    last = next == 0 ? last : next;
  }
}

void SkipHrd(CBits& b) {
  const uint32_t count = b.Ue() + 1;
  if (count > 32) {
    b.U(64);  // beyond the standard's 32: left to mark the reader bad
    return;
  }
  b.U(8);
  for (uint32_t i = 0; i < count && !b.Bad(); ++i) {
    b.Ue();
    b.Ue();
    b.U(1);
  }
  b.U(20);
}

// Fills a local set and stores it only at the end, so a refused unit leaves the table's earlier
// entry for that id as it was. `table` must have 32 entries.
bool ReadSps(const uint8_t* p, size_t n, H264Sps* table) {
  const std::vector<uint8_t> rb = Rbsp(p, n, 4096);
  CBits b(rb.data(), rb.size());
  const uint32_t profile = b.U(8);
  b.U(16);
  const uint32_t id = b.Ue();
  if (b.Bad() || id > 31) return false;
  H264Sps s;
  if (HighProfile(profile)) {
    const uint32_t chroma = b.Ue();
    if (chroma > 3) return false;
    s.nChromaArrayType = static_cast<int>(chroma);
    // Colour planes coded separately count as no chroma: the slice header then has a two-bit plane
    // number and no chroma weights, which SliceHeader must know to stay in step.
    if (chroma == 3 && (s.bSeparateColourPlane = b.U(1) != 0)) s.nChromaArrayType = 0;
    b.Ue();
    b.Ue();
    b.U(1);
    // The first six lists have 16 entries, the others 64. They are walked only to reach the fields
    // behind them.
    if (b.U(1) != 0)
      for (int i = 0; i < (chroma != 3 ? 8 : 12) && !b.Bad(); ++i)
        if (b.U(1) != 0) SkipScalingList(b, i < 6 ? 16 : 64);
  }
  const uint32_t log2FrameMinus4 = b.Ue();  // checked before the 4 is added: a huge value would wrap
  if (log2FrameMinus4 > 12) return false;
  const uint32_t log2Frame = log2FrameMinus4 + 4;
  s.nLog2MaxFrameNum = static_cast<int>(log2Frame);
  const uint32_t pocType = b.Ue();
  if (pocType > 2) return false;
  s.nPocType = static_cast<int>(pocType);
  if (pocType == 0) {
    const uint32_t log2LsbMinus4 = b.Ue();
    if (log2LsbMinus4 > 12) return false;
    const uint32_t log2Lsb = log2LsbMinus4 + 4;
    s.nLog2MaxPocLsb = static_cast<int>(log2Lsb);
  } else if (pocType == 1) {
    s.bDeltaPicOrderAlwaysZero = b.U(1) != 0;
    b.Se();
    b.Se();
    const uint32_t cycle = b.Ue();
    if (cycle > 255) return false;
    for (uint32_t i = 0; i < cycle && !b.Bad(); ++i) b.Se();
  }
  b.Ue();
  b.U(1);
  b.Ue();
  b.Ue();
  s.bFrameMbsOnly = b.U(1) != 0;
  if (!s.bFrameMbsOnly) b.U(1);
  b.U(1);
  if (b.U(1) != 0)
    for (int i = 0; i < 4; ++i) b.Ue();
  // A set cut short before this point is refused. Damage further on, within the VUI, costs only
  // the reordering limit.
  if (b.Bad()) return false;
  if (b.U(1) != 0) {  // the VUI, read as far as the bitstream restriction
    // Value 255 means an explicit aspect ratio, two 16-bit numbers, follows.
    if (b.U(1) != 0 && b.U(8) == 255) b.U(32);
    if (b.U(1) != 0) b.U(1);
    if (b.U(1) != 0) {
      b.U(4);
      if (b.U(1) != 0) b.U(24);
    }
    if (b.U(1) != 0) {
      b.Ue();
      b.Ue();
    }
    if (b.U(1) != 0) {
      b.U(32);
      b.U(32);
      b.U(1);
    }
    const bool nal = b.U(1) != 0;
    if (nal) SkipHrd(b);
    const bool vcl = b.U(1) != 0;
    if (vcl) SkipHrd(b);
    if (nal || vcl) b.U(1);
    b.U(1);
    if (b.U(1) != 0) {
      b.U(1);
      for (int i = 0; i < 4; ++i) b.Ue();
      const uint32_t reorder = b.Ue();
      b.Ue();
      // A count above 16 is ignored and bRestriction stays false, so CH264HeaderOrder falls back
      // to its own limit of 16 frames.
      if (!b.Bad() && reorder <= 16) {
        s.bRestriction = true;
        s.nReorderFrames = static_cast<int>(reorder);
      }
    }
    // A VUI cut short leaves the stream's own reordering unknown.
    if (b.Bad()) s.bRestriction = false;
  }
  s.bSet = true;
  // The bytes as they came, emulation prevention bytes included.
  s.raw.assign(reinterpret_cast<const char*>(p), n);
  table[id] = std::move(s);
  return true;
}

// Stores the set even when its sequence parameter set is not known yet; SliceHeader checks that
// when a slice uses it. `table` must have 256 entries.
bool ReadPps(const uint8_t* p, size_t n, H264Pps* table) {
  const std::vector<uint8_t> rb = Rbsp(p, n, 256);
  CBits b(rb.data(), rb.size());
  const uint32_t id = b.Ue();
  const uint32_t sps = b.Ue();
  if (b.Bad() || id > 255 || sps > 31) return false;
  H264Pps s;
  s.nSps = static_cast<int>(sps);
  b.U(1);
  s.bBottomFieldPicOrder = b.U(1) != 0;
  if (b.Ue() != 0) {
    // The fields after the slice groups are left unread, but the set is still stored. A slice
    // naming it then ends without bHeader, rather than being read with an older set of the same
    // id.
    s.bSupported = false;
  } else {
    // num_ref_idx_l0 and l1_default_active_minus1, read whole before they are counted (at most 31 each).
    const uint32_t ref0 = b.Ue(), ref1 = b.Ue();
    // The cap comes before the 1 is added, so a huge value becomes 33 and is refused below instead
    // of turning negative in the cast.
    s.nRefIdx[0] = static_cast<int>(std::min<uint32_t>(ref0, 32)) + 1;
    s.nRefIdx[1] = static_cast<int>(std::min<uint32_t>(ref1, 32)) + 1;
    s.bWeightedPred = b.U(1) != 0;
    s.nWeightedBipred = static_cast<int>(b.U(2));
    b.Se();
    b.Se();
    b.Se();
    b.U(2);
    s.bRedundantPicCnt = b.U(1) != 0;
    if (b.Bad() || s.nRefIdx[0] > 32 || s.nRefIdx[1] > 32) return false;
  }
  s.bSet = true;
  table[id] = s;
  return true;
}

}  // namespace

bool CH264Units::ReadExtradata(const uint8_t* p, size_t n) {
  if (n == 0) return true;
  // Only the parameter sets matter here; whatever else the units put into this picture is dropped.
  H264Picture none;
  if (p[0] != 1) {
    Read(p, n, none);
    return true;
  }
  // avcC: version, profile, compatibility, level, length size, then the counted SPS and PPS.
  if (n < 7) return false;
  // From here on Read splits by lengths instead of start codes. The low two bits hold the size
  // less one: 3 means four-byte lengths.
  m_nLengthSize = (p[4] & 3) + 1;
  size_t at = 5;
  for (int kind = 0; kind < 2; ++kind) {
    if (at >= n) return false;
    // The SPS count has only the low five bits of its byte, the PPS count all eight.
    const int count = kind == 0 ? (p[at] & 0x1f) : p[at];
    ++at;
    for (int i = 0; i < count; ++i) {
      if (at + 2 > n) return false;
      const size_t len = static_cast<size_t>(p[at]) << 8 | p[at + 1];
      at += 2;
      if (len > n - at) return false;
      if (len > 0) Unit(p + at, len, none);
      at += len;
    }
  }
  return true;
}

bool CH264Units::Read(const uint8_t* p, size_t n, H264Picture& pic) {
  // Starts afresh, so nothing carries over from the last access unit; the parameter sets do, being
  // members. On FALSE the units before the bad length have already been taken in.
  pic = H264Picture();
  if (m_nLengthSize > 0) {
    size_t at = 0;
    while (at < n) {
      if (n - at < static_cast<size_t>(m_nLengthSize)) return false;
      size_t len = 0;
      for (int i = 0; i < m_nLengthSize; ++i) len = len << 8 | p[at + i];
      at += m_nLengthSize;
      if (len > n - at) return false;
      if (len > 0) Unit(p + at, len, pic);
      at += len;
    }
    return true;
  }
  size_t at = 0;
  while (at + 3 <= n && !(p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1)) ++at;
  while (at + 3 <= n) {
    const size_t body = at + 3;
    // A unit ends at 00 00 01 or 00 00 00. In 00 00 01 67 AA 00 00 00 01 the body is 67 AA, and
    // the search for the next start code then steps over the extra zero.
    size_t end = body;
    while (end + 3 <= n && !(p[end] == 0 && p[end + 1] == 0 && (p[end + 2] == 1 || p[end + 2] == 0))) ++end;
    // Fewer than three bytes left cannot hold a start code, so they belong to this unit.
    if (end + 3 > n) end = n;
    size_t last = end;
    while (last > body && p[last - 1] == 0) --last;
    if (last > body) Unit(p + body, last - body, pic);
    at = end;
    while (at + 3 <= n && !(p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1)) ++at;
  }
  return true;
}

const H264Sps* CH264Units::SpsOf(const H264Picture& pic) const {
  return pic.nSps >= 0 && pic.nSps < 32 && m_sps[pic.nSps].bSet ? &m_sps[pic.nSps] : nullptr;
}

void CH264Units::Unit(const uint8_t* p, size_t n, H264Picture& pic) {
  if (n < 1 || (p[0] & 0x80) != 0) return;
  const int type = p[0] & 0x1f;
  const int refIdc = (p[0] >> 5) & 3;
  switch (type) {
    case 1:
    case 5:
      SliceHeader(p + 1, n - 1, type, refIdc, pic);
      break;
    case 6:
      // Tested before Sei runs: the late unit's captions are still gathered, but marked as
      // doubtful.
      if (pic.nSlices > 0) pic.bCaptionsUnclear = true;
      Sei(p + 1, n - 1, pic);
      break;
    case 7:
      ReadSps(p + 1, n - 1, m_sps);
      break;
    case 8:
      ReadPps(p + 1, n - 1, m_pps);
      break;
    default:
      break;
  }
}

// Walks the header field by field, since each field's place depends on those before it. Every
// early return leaves bHeader false; only reaching the end with a good reader sets it.
void CH264Units::SliceHeader(const uint8_t* p, size_t n, int nNalType, int nRefIdc, H264Picture& pic) {
  ++pic.nSlices;
  const std::vector<uint8_t> rb = Rbsp(p, n, 512);
  CBits b(rb.data(), rb.size());
  const uint32_t firstMb = b.Ue();
  const uint32_t sliceType = b.Ue();
  if (b.Bad() || sliceType > 9) return;
  if (firstMb != 0) return;
  // A second picture in the unit is counted, but the header fields stay those of the first.
  if (++pic.nFirstSlices > 1) return;
  pic.nNalType = nNalType;
  pic.nRefIdc = nRefIdc;
  const int kind = static_cast<int>(sliceType % 5);
  pic.nSliceType = kind;
  const uint32_t ppsId = b.Ue();
  if (b.Bad() || ppsId > 255 || !m_pps[ppsId].bSet || !m_pps[ppsId].bSupported) return;
  const H264Pps& pps = m_pps[ppsId];
  if (!m_sps[pps.nSps].bSet) return;
  const H264Sps& sps = m_sps[pps.nSps];
  // Set before the rest is read, so SpsOf can answer even when the header turns out damaged.
  pic.nSps = pps.nSps;
  if (sps.bSeparateColourPlane) b.U(2);
  pic.nFrameNum = b.U(sps.nLog2MaxFrameNum);
  if (!sps.bFrameMbsOnly && (pic.bField = b.U(1) != 0)) pic.bBottom = b.U(1) != 0;
  if (nNalType == 5) b.Ue();
  if (sps.nPocType == 0) {
    pic.nPocLsb = b.U(sps.nLog2MaxPocLsb);
    if (pps.bBottomFieldPicOrder && !pic.bField) pic.nDeltaBottom = b.Se();
  } else if (sps.nPocType == 1 && !sps.bDeltaPicOrderAlwaysZero) {
    b.Se();
    if (pps.bBottomFieldPicOrder && !pic.bField) b.Se();
  }
  if (pps.bRedundantPicCnt) b.Ue();
  const bool bP = kind == 0 || kind == 3, bB = kind == 1;
  if (bB) b.U(1);
  uint32_t refs[2] = {static_cast<uint32_t>(pps.nRefIdx[0]), static_cast<uint32_t>(pps.nRefIdx[1])};
  if ((bP || bB) && b.U(1) != 0) {
    refs[0] = b.Ue() + 1;
    if (bB) refs[1] = b.Ue() + 1;
  }
  // Also bounds the weight loops below.
  if (refs[0] > 32 || refs[1] > 32) return;
  for (int list = 0; list < (bB ? 2 : bP ? 1 : 0); ++list) {
    if (b.U(1) == 0) continue;
    for (int k = 0; k < 100 && !b.Bad(); ++k) {
      const uint32_t idc = b.Ue();
      if (idc == 3) break;
      if (idc > 5) return;
      b.Ue();
    }
  }
  // Explicit weights only: value 2 for B slices means implicit weights, which have no table in the
  // header.
  if ((pps.bWeightedPred && bP) || (pps.nWeightedBipred == 1 && bB)) {
    b.Ue();
    if (sps.nChromaArrayType != 0) b.Ue();
    for (int list = 0; list < (bB ? 2 : 1); ++list)
      for (uint32_t i = 0; i < refs[list] && !b.Bad(); ++i) {
        if (b.U(1) != 0) {
          b.Se();
          b.Se();
        }
        if (sps.nChromaArrayType != 0 && b.U(1) != 0)
          for (int j = 0; j < 4; ++j) b.Se();
      }
  }
  // The marking is present only in reference pictures. An IDR picture has two flags instead of the
  // list of operations.
  if (nRefIdc != 0) {
    if (nNalType == 5) {
      pic.bNoOutputOfPriorPics = b.U(1) != 0;
      b.U(1);
    } else if (b.U(1) != 0) {
      for (int k = 0; k < 100 && !b.Bad(); ++k) {
        const uint32_t op = b.Ue();
        if (op == 0) break;
        if (op > 6) return;
        if (op == 5) pic.bMmco5 = true;
        // Operation 3 takes two operands, operation 5 none, the others one; a wrong count would
        // misread the operations after it.
        if (op == 1 || op == 2 || op == 3 || op == 4 || op == 6) b.Ue();
        if (op == 3) b.Ue();
      }
    }
  }
  pic.bHeader = !b.Bad();
}

void CH264Units::Sei(const uint8_t* p, size_t n, H264Picture& pic) {
  const std::vector<uint8_t> rb = Rbsp(p, n, n);
  const size_t nBits = PayloadBits(rb);
  size_t at = 0;  // the reader's byte position
  // More than two bytes must be left, and two zero bytes are taken as padding that ends the
  // messages.
  while (nBits > at * 8 + 16 && (rb[at] != 0 || rb[at + 1] != 0)) {
    uint32_t type = 0, size = 0;
    for (;;) {
      if (at >= rb.size()) return void(pic.bCaptionsUnclear = true);
      // Type and size are sums of bytes that go on while they are FF: FF 05 is 260.
      type += rb[at];
      if (rb[at++] != 0xFF) break;
    }
    for (;;) {
      if (at >= rb.size()) return void(pic.bCaptionsUnclear = true);
      size += rb[at];
      if (rb[at++] != 0xFF) break;
    }
    // The first test keeps the subtraction in the second from wrapping.
    if (nBits < at * 8 || size > (nBits - at * 8) / 8) return void(pic.bCaptionsUnclear = true);
    const uint8_t* m = rb.data() + at;
    if (type == 6) {
      pic.bRecoveryPoint = true;
    } else if (type == 4 && size >= 7) {
      // A country code of FF has an extension byte, which moves the provider code and "GA94" along
      // by one.
      const size_t skip = m[0] == 0xFF ? 1 : 0;
      if (size >= 7 + skip && m[3 + skip] == 'G' && m[4 + skip] == 'A' && m[5 + skip] == '9' && m[6 + skip] == '4') {
        const uint8_t* u = m + 7 + skip;
        const size_t len = size - 7 - skip;
        // user_data_type_code 3, process_cc_data_flag, cc_count, a reserved byte, the triplets and the
        // marker byte: anything shorter the decoder refuses.
        if (len < 3) return void(pic.bCaptionsUnclear = true);
        const size_t count = u[1] & 0x1f;
        if (u[0] == 3 && (u[1] & 0x40) != 0 && count > 0) {
          // The marker byte needs room as well: two triplets need a `len` of at least 10, and with
          // 9 the test 6 >= 6 rejects them.
          if (count * 3 >= len - 3) return void(pic.bCaptionsUnclear = true);
          pic.cc.insert(pic.cc.end(), u + 3, u + 3 + count * 3);
        }
      }
    } else if (type == 4) {
      return void(pic.bCaptionsUnclear = true);
    }
    at += size;
  }
}

bool CH264PocCounter::Next(const H264Sps& sps, const H264Picture& pic, int64_t& nPoc) {
  // Refused before any state changes.
  if (pic.bField || pic.bMmco5 || sps.nPocType == 1) return false;
  const bool bIdr = pic.nNalType == 5;
  if (sps.nPocType == 2) {
    const int64_t maxFrame = int64_t{1} << sps.nLog2MaxFrameNum;
    // A frame number below the last one means it wrapped. With maxFrame 16, going from 15 to 0
    // makes the offset 16 and the count 32 for a reference picture.
    const int64_t offset = bIdr ? 0 : m_nPrevFrameNum > pic.nFrameNum ? m_nPrevFrameNumOffset + maxFrame : m_nPrevFrameNumOffset;
    nPoc = bIdr ? 0 : 2 * (offset + pic.nFrameNum) - (pic.nRefIdc == 0 ? 1 : 0);
    m_nPrevFrameNumOffset = offset;
    m_nPrevFrameNum = pic.nFrameNum;
    return true;
  }
  if (bIdr) m_nPrevMsb = m_nPrevLsb = 0;
  const int64_t maxLsb = int64_t{1} << sps.nLog2MaxPocLsb;
  const int64_t lsb = pic.nPocLsb;
  int64_t msb = m_nPrevMsb;
  // A jump of half the range or more is taken as a wrap. With maxLsb 16, going from 14 to 2 adds
  // 16 and gives 18; going from 2 back to 14 takes 16 off.
  if (lsb < m_nPrevLsb && m_nPrevLsb - lsb >= maxLsb / 2)
    msb = m_nPrevMsb + maxLsb;
  else if (lsb > m_nPrevLsb && lsb - m_nPrevLsb > maxLsb / 2)
    msb = m_nPrevMsb - maxLsb;
  const int64_t top = msb + lsb;
  // A frame counts as the earlier of its two fields.
  nPoc = std::min(top, top + pic.nDeltaBottom);
  // Only reference pictures become the base for the next count.
  if (pic.nRefIdc != 0) {
    m_nPrevMsb = msb;
    m_nPrevLsb = lsb;
  }
  return true;
}
